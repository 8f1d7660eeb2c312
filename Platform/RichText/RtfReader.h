#pragma once

#include <QByteArray>

namespace RichText {

class RichDocument;

// Reads rich text (RTF) into a document, replacing what it held: text in the
// code page each font names (or \uN), character and paragraph formats, lists,
// tables, PNG and JPEG pictures (hex or \bin), metafiles kept as bytes,
// hyperlinks, hidden text, page size, margins and orientation.
//
// The input is not trusted: group depth, numbers, \bin lengths and pictures
// are capped, and whatever is malformed ends up as text or is dropped; reading
// never fails.
class RtfReader {
public:
    struct Result {
        // The text held parts the document cannot keep (headers, footers,
        // footnotes, objects, fields other than links): writing it back loses them.
        bool lossy = false;
    };

    static constexpr int MaxDepth = 1000;

    static Result read(const QByteArray& rtf, RichDocument& document);
};

} // namespace RichText
