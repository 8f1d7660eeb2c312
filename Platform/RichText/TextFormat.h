#pragma once

#include <QByteArray>
#include <QString>

namespace RichText {

class RichDocument;

enum class TextKind { Rtf, Html, Plain };

// What a stored text is, from its first bytes (after a UTF-8 byte order mark):
// rich text starts with "{\rtf", HTML with "<" and an html or DOCTYPE tag;
// anything else is plain text.
TextKind detectKind(const QByteArray& stored);

// The text of an HTML file in the encoding its byte order mark or its meta
// charset names; without either, UTF-8 when it is valid UTF-8, else
// Windows-1251, as older Russian pages are written.
QString decodeHtmlFile(const QByteArray& html);

struct LoadResult {
    TextKind kind = TextKind::Plain;
    bool lossy = false; // see RtfReader::Result
};

// Shows a stored text (Windows-1251 when it is not rich text) in the document,
// whatever its kind; raw rich text is never shown as text. The document is
// left unmodified.
LoadResult loadStored(const QByteArray& stored, RichDocument& document);

} // namespace RichText
