#pragma once

#include <QChar>

namespace RichText {

// The Windows-1251 byte of a character, or 0 when it has none (or is ASCII
// control). ASCII maps to itself.
unsigned char cp1251Byte(QChar c);

} // namespace RichText
