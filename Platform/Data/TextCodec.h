#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <optional>

namespace Data {

// All stored text is Windows-1251; QString lives only above the data layer.
namespace Cp1251 {
// A character the code page cannot hold becomes "?", one for each character
// (a surrogate pair included), as Windows writes it in its ANSI code page.
QByteArray encode(QStringView text);
QString decode(QByteArrayView bytes);

// The code page's byte of a character, or nothing when it has none.
std::optional<char> byteOf(QChar c);
}

} // namespace Data
