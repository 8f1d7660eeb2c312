/*
 * Turns a RichDocument into plain text for comparison: a PAGE line of its page set-up, then one
 * line per paragraph, run, hidden run, picture, table and cell, with cell contents indented.
 * dumpDocument writes the page line and passes the root frame to dumpFrame, which walks frames and
 * blocks in document order and calls dumpBlock for each paragraph. dumpBlock uses charLine for
 * each run's format. Pictures appear as a short hash of their bytes, so equal pictures give equal
 * lines without their data being printed.
 */
#include "DocumentDump.h"

#include "Platform/RichText/RichDocument.h"

#include <QCryptographicHash>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

using namespace RichText;

namespace {

// One space-separated line of a run's format: family and size always, then only the styles that
// are set, so an unstyled run reads e.g. "Arial 11".
QString charLine(const QTextCharFormat& f)
{
    QStringList parts;
    const QStringList families = f.fontFamilies().toStringList();
    // An unset family or size is written as Times New Roman and 12, so a run with no font reads
    // like one that names these explicitly.
    parts << (families.isEmpty() ? QStringLiteral("Times New Roman") : families.first());
    parts << QString::number(f.fontPointSize() > 0 ? f.fontPointSize() : 12.0);
    if (f.fontWeight() >= QFont::Bold) parts << QStringLiteral("bold");
    if (f.fontItalic()) parts << QStringLiteral("italic");
    if (f.fontUnderline()) parts << QStringLiteral("underline");
    if (f.fontStrikeOut()) parts << QStringLiteral("strike");
    // Sub- and superscript are written by their enum number, e.g. "valign1".
    if (f.verticalAlignment() != QTextCharFormat::AlignNormal) parts << QStringLiteral("valign%1").arg(f.verticalAlignment());
    if (f.foreground().style() != Qt::NoBrush) parts << QStringLiteral("fg") + f.foreground().color().name();
    if (f.background().style() != Qt::NoBrush) parts << QStringLiteral("bg") + f.background().color().name();
    if (f.isAnchor()) parts << QStringLiteral("href=") + f.anchorHref();
    return parts.join(QLatin1Char(' '));
}

// Writes the paragraph line of b, then one line per fragment at two more spaces of indent.
void dumpBlock(QStringList& out, const RichDocument& doc, const QTextBlock& b, const QString& indent)
{
    const QTextBlockFormat f = b.blockFormat();
    // Only the horizontal bits of the alignment are kept; line height is written as value/type.
    QString line = indent + QStringLiteral("P align=%1 li=%2 ri=%3 fi=%4 sb=%5 sa=%6 lh=%7/%8 break=%9")
                                .arg(int(f.alignment() & Qt::AlignHorizontal_Mask))
                                .arg(f.leftMargin()).arg(f.rightMargin()).arg(f.textIndent())
                                .arg(f.topMargin()).arg(f.bottomMargin())
                                .arg(f.lineHeight()).arg(f.lineHeightType())
                                .arg(int(f.pageBreakPolicy()));
    // Only paragraphs in a list get this suffix, with the list's style number and indent level.
    if (const QTextList* list = b.textList())
        line += QStringLiteral(" list=%1/%2").arg(int(list->format().style())).arg(list->format().indent());
    out << line;
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fr = it.fragment();
        const QTextCharFormat cf = fr.charFormat();
        // An image fragment is identified by the first 12 hex digits of the SHA-1 of its bytes;
        // x%7 is the fragment's length in characters.
        if (cf.isImageFormat()) {
            const QTextImageFormat im = cf.toImageFormat();
            const QByteArray bytes = doc.pictureBytes(im.name());
            out << indent + QStringLiteral("  IMG kind=%1 %2x%3 picw=%4 pich=%5 sha=%6 x%7")
                                 .arg(im.property(PictureKindProperty).toInt())
                                 .arg(im.width()).arg(im.height())
                                 .arg(im.property(PictureWidthProperty).toInt())
                                 .arg(im.property(PictureHeightProperty).toInt())
                                 .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(12)))
                                 .arg(fr.length());
        } else if (cf.objectType() == HiddenTextObject) {
            // A hidden-text object is written with its stored hidden string, not the fragment's
            // own text.
            out << indent + QStringLiteral("  HIDDEN [%1] %2").arg(cf.property(HiddenTextProperty).toString(), charLine(cf));
        } else {
            out << indent + QStringLiteral("  [%1] %2").arg(fr.text(), charLine(cf));
        }
    }
}

void dumpFrame(QStringList& out, const RichDocument& doc, const QTextFrame* frame, const QString& indent)
{
    for (auto it = frame->begin(); !it.atEnd(); ++it) {
        // Tables are expanded row by row; other frames are recursed into at the same indent.
        if (const auto* t = qobject_cast<const QTextTable*>(it.currentFrame())) {
            QStringList widths;
            for (const QTextLength& w : t->format().columnWidthConstraints())
                widths << QString::number(w.rawValue());
            out << indent + QStringLiteral("TABLE %1x%2 widths=%3").arg(t->rows()).arg(t->columns()).arg(widths.join(QLatin1Char(',')));
            for (int r = 0; r < t->rows(); ++r)
                for (int c = 0; c < t->columns(); ++c) {
                    const QTextTableCell cell = t->cellAt(r, c);
                    // cellAt returns the spanning cell for every position it covers, so a merged
                    // cell is written only at its top-left position.
                    if (cell.row() != r || cell.column() != c)
                        continue;
                    out << indent + QStringLiteral(" CELL %1,%2 span %3x%4").arg(r).arg(c).arg(cell.rowSpan()).arg(cell.columnSpan());
                    // Only the cell's paragraphs are written; frames inside a cell are passed
                    // over.
                    for (auto ci = cell.begin(); !ci.atEnd(); ++ci)
                        if (!ci.currentFrame())
                            dumpBlock(out, doc, ci.currentBlock(), indent + QStringLiteral("  "));
                }
        } else if (it.currentFrame()) {
            dumpFrame(out, doc, it.currentFrame(), indent);
        } else {
            dumpBlock(out, doc, it.currentBlock(), indent);
        }
    }
}

} // namespace

QString dumpDocument(const RichDocument& document)
{
    const PageSetup p = document.pageSetup();
    QStringList out;
    out << QStringLiteral("PAGE %1x%2 margins %3,%4,%5,%6 landscape=%7")
               .arg(p.paperWidth).arg(p.paperHeight).arg(p.marginLeft).arg(p.marginRight)
               .arg(p.marginTop).arg(p.marginBottom).arg(p.landscape);
    // An empty indent makes top-level paragraphs start at column zero.
    dumpFrame(out, document, document.rootFrame(), QString());
    return out.join(QLatin1Char('\n'));
}
