#pragma once

#include <QByteArray>

namespace RichText {

class RichDocument;

enum class TextKind { Rtf, Html, Plain };

// What a stored text is, from its first bytes: rich text starts with "{\rtf",
// HTML with "<" and an html or DOCTYPE tag; anything else is plain text.
TextKind detectKind(const QByteArray& stored);

struct LoadResult {
    TextKind kind = TextKind::Plain;
    bool lossy = false; // see RtfReader::Result
};

// Shows a stored text (Windows-1251 when it is not rich text) in the document,
// whatever its kind; raw rich text is never shown as text. The document is
// left unmodified.
LoadResult loadStored(const QByteArray& stored, RichDocument& document);

} // namespace RichText
