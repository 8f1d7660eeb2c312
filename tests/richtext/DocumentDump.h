#pragma once

#include <QString>

namespace RichText {
class RichDocument;
}

// Everything rich text keeps of a document, one line per paragraph, run, cell
// and picture, so that two documents compare as text and a difference reads
// as one. A run without a font or size is shown in the writer's default ones.
QString dumpDocument(const RichText::RichDocument& document);
