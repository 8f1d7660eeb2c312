#pragma once

#include <QByteArray>

namespace RichText {

class RichDocument;

// Reads rich text (RTF) into a document, replacing what it held: text in the
// code page each font names (or \uN), character and paragraph formats, lists,
// tables (each row by its own cell edges), PNG and JPEG pictures (hex or \bin,
// inline or the picture of a shape), metafiles kept as bytes, hyperlinks, the
// shown result of other fields, hidden text, page size, margins and orientation.
// Reading time grows with the length of the text, tables and lists included;
// only Qt's own upkeep of one long list grows faster (each item it adds to a
// list touches every item before it).
//
// The input is not trusted: group depth, numbers, \bin lengths and pictures
// are capped, and whatever is malformed ends up as text or is dropped; reading
// never fails.
class RtfReader {
public:
    struct Result {
        // The text held parts the document cannot keep (headers, footers,
        // footnotes, comments, objects, drawings and text boxes, the codes of
        // fields other than links): writing it back loses them.
        bool lossy = false;
    };

    static constexpr int MaxDepth = 1000;

    static Result read(const QByteArray& rtf, RichDocument& document);
};

} // namespace RichText
