#include "Platform/RichText/Cp1251Table.h"

#include <QStringDecoder>

#include <array>

namespace RichText {

unsigned char cp1251Byte(QChar c)
{
    // The inverse of the code page's decoder, built once: 128 decodes instead of
    // an encoder call per character of a long text.
    static const auto table = [] {
        std::array<unsigned char, 65536> t{};
        for (int b = 0x20; b < 0x80; ++b)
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
    return table[c.unicode()];
}

} // namespace RichText
