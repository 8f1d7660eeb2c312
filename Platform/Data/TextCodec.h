#pragma once

#include <QByteArray>
#include <QString>

namespace Data {

// All stored text is Windows-1251; QString lives only above the data layer.
namespace Cp1251 {
QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);
}

} // namespace Data
