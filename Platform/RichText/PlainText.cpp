/*
 * Flattens a document into plain text by walking its frames recursively. appendFrame visits each
 * block or child frame of a frame, puts a separator before every item but the first, and writes
 * tables row by row with tabs between cells. appendBlock writes one block's characters: line
 * separators become "\r\n", pictures, hidden runs and control characters are dropped, and other
 * characters cp1251Byte rejects become "?". The flag first, passed by reference, keeps a separator
 * from preceding the first item.
 */
#include "Platform/RichText/PlainText.h"

#include "Platform/RichText/Cp1251Table.h"
#include "Platform/RichText/RichDocument.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

namespace RichText {

namespace {

const QString LineBreak = QStringLiteral("\r\n");

void appendBlock(QString& out, const QTextBlock& block)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Pictures and hidden runs add nothing, not even a "?".
        if (fragment.charFormat().isImageFormat() || fragment.charFormat().objectType() == HiddenTextObject)
            continue;
        for (const QChar c : fragment.text()) {
            if (c == QChar::LineSeparator)
                out += LineBreak;
            else if (c == QLatin1Char('\t') || cp1251Byte(c))
                out += c;
            else if (c != QChar::ObjectReplacementCharacter && c.unicode() >= 0x20)
                out += QLatin1Char('?');
        }
    }
}

void appendFrame(QString& out, const QTextFrame* frame, const QString& blockSeparator, bool& first)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        // A nested frame gets a separator before it here, and its own items get separators between
        // them but not before the first.
        if (!first)
            out += blockSeparator;
        first = false;
        if (const auto* table = qobject_cast<const QTextTable*>(it.currentFrame())) {
            for (int r = 0; r < table->rows(); ++r) {
                if (r > 0)
                    out += LineBreak;
                for (int c = 0; c < table->columns(); ++c) {
                    if (c > 0)
                        out += QLatin1Char('\t');
                    const QTextTableCell cell = table->cellAt(r, c);
                    // A position covered by a merged cell returns that cell's anchor; only the
                    // anchor writes text, but the tab is still written, so the columns stay
                    // aligned.
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    // A cell's paragraphs are parted by a blank; empty ones
                    // (a paragraph mark before the cell's end) add none.
                    bool firstInCell = true;
                    for (auto ci = cell.begin(); !ci.atEnd(); ++ci) {
                        // Remembered so that a paragraph adding nothing can also take back the
                        // blank written before it.
                        const qsizetype before = out.size();
                        if (!firstInCell)
                            out += QLatin1Char(' ');
                        const qsizetype start = out.size();
                        if (ci.currentFrame()) {
                            // A frame nested in a cell joins its items with a blank, which keeps
                            // the whole cell on one line.
                            bool nested = true;
                            appendFrame(out, ci.currentFrame(), QStringLiteral(" "), nested);
                        } else {
                            appendBlock(out, ci.currentBlock());
                        }
                        if (out.size() == start)
                            out.truncate(before);
                        else
                            firstInCell = false;
                    }
                }
            }
        } else if (it.currentFrame()) {
            bool nested = true;
            appendFrame(out, it.currentFrame(), blockSeparator, nested);
        } else {
            appendBlock(out, it.currentBlock());
        }
    }
}

} // namespace

QString plainText(const QTextDocument& document)
{
    QString out;
    out.reserve(document.characterCount() + document.blockCount());
    bool first = true;
    appendFrame(out, document.rootFrame(), LineBreak, first);
    return out;
}

} // namespace RichText
