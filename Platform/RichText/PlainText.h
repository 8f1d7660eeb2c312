#pragma once

#include <QString>

class QTextDocument;

namespace RichText {

// The text of a document without formatting, as the searches read it:
// paragraphs and line breaks as "\r\n", table cells separated by a tab and rows
// by "\r\n", pictures and hidden runs left out, and characters Windows-1251
// cannot hold as "?".
QString plainText(const QTextDocument& document);

} // namespace RichText
