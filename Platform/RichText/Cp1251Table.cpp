/*
 * Gives the Windows-1251 byte of a character, or 0 below space or when byteOf finds none.
 */
#include "Platform/RichText/Cp1251Table.h"

#include "Platform/Data/TextCodec.h"

namespace RichText {

unsigned char cp1251Byte(QChar c)
{
    if (c.unicode() < 0x20)
        return 0;
    return static_cast<unsigned char>(Data::Cp1251::byteOf(c).value_or('\0'));
}

} // namespace RichText
