#pragma once

#include <QByteArray>

namespace RichText {

class RichDocument;

// Writes a document as rich text (RTF) that RtfReader reads back to the same
// document. The output is 7-bit ASCII: Windows-1251 letters as \'xx, anything
// else as \uN, pictures as hex (never \bin), so it survives any single-byte
// connection. Writing the same document twice gives the same bytes.
class RtfWriter {
public:
    static QByteArray write(const RichDocument& document);
};

} // namespace RichText
