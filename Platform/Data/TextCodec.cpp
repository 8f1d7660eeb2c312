#include "Platform/Data/TextCodec.h"

#include <QStringDecoder>

#include <array>

namespace Data::Cp1251 {
namespace {

// Each character's byte, 0 for none (U+0000 alone has the byte 0): the inverse
// of the code page's decoder, built once. Qt's own encoder is not used for text
// because it writes the substitute control byte 0x1A for a character it cannot
// hold.
const std::array<unsigned char, 65536>& bytes()
{
    static const auto table = [] {
        std::array<unsigned char, 65536> t{};
        for (int b = 0; b < 0x80; ++b)
            t[b] = static_cast<unsigned char>(b);
        QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
        for (int b = 0x80; b < 0x100; ++b) {
            const char byte = char(b);
            const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
            if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter)
                t[decoded.at(0).unicode()] = static_cast<unsigned char>(b);
        }
        return t;
    }();
    return table;
}

} // namespace

std::optional<char> byteOf(QChar c)
{
    const unsigned char byte = bytes()[c.unicode()];
    if (byte == 0 && !c.isNull())
        return std::nullopt;
    return char(byte);
}

QByteArray encode(QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character outside the code page's plane
        out[n++] = byteOf(c).value_or('?');
    }
    out.truncate(n);
    return out;
}

// The converter is costly to create, so each thread keeps one.
QString decode(QByteArrayView bytes)
{
    thread_local QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

} // namespace Data::Cp1251
