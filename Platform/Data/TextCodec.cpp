#include "Platform/Data/TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace Data::Cp1251 {

// Converters are costly to create, so each thread keeps one of each.
QByteArray encode(QStringView text)
{
    thread_local QStringEncoder encoder("windows-1251", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString decode(QByteArrayView bytes)
{
    thread_local QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace Data::Cp1251
