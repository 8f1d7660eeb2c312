/*
 * Writes a RichDocument out as RTF in code page 1251. run makes two passes. collect walks every
 * block to gather fonts, colours, lists and picture sizes. header writes the font, colour and list
 * tables from them, plus the page setup. frame then walks the root frame recursively, sending
 * tables to table and paragraphs to block. block groups each paragraph's fragments into runs that
 * share character words, wraps links in HYPERLINK fields, and writes pictures and hidden text as
 * groups of their own. Font, colour and list numbers in the body are positions in the lists
 * collect built, so collect must run before any writing.
 */
#include "Platform/RichText/RtfWriter.h"

#include "Platform/RichText/Cp1251Table.h"
#include "Platform/RichText/RichDocument.h"

#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>

namespace RichText {

namespace {

// Font 0 of the font table, which \deff0 names as the default; familyOf falls back to it when a
// format names no family.
const QString DefaultFont = QString::fromLatin1(DefaultFontFamily);

// Maps a list style to the number written as \levelnfc and \levelnfcn; every style not listed, the
// bullet styles included, gets 23, which isBullet tests for.
int listNfc(QTextListFormat::Style style)
{
    switch (style) {
    case QTextListFormat::ListDecimal: return 0;
    case QTextListFormat::ListUpperRoman: return 1;
    case QTextListFormat::ListLowerRoman: return 2;
    case QTextListFormat::ListUpperAlpha: return 3;
    case QTextListFormat::ListLowerAlpha: return 4;
    default: return 23;
    }
}

bool isBullet(QTextListFormat::Style style) { return listNfc(style) == 23; }

// Only the first family is written; a name left empty after stripping falls back to the default
// font, so every format has an entry in m_fonts.
QString familyOf(const QTextCharFormat& f)
{
    const QStringList families = f.fontFamilies().toStringList();
    // A ";" ends a name in the font table.
    const QString family = families.isEmpty() ? QString() : QString(families.first()).remove(QLatin1Char(';')).trimmed();
    return family.isEmpty() ? DefaultFont : family;
}

// Fills the font, colour and list tables in one pass, then writes the text into m_out; run is for
// one call per Writer, since collect and header only append to the members.
class Writer {
public:
    explicit Writer(const RichDocument& document) : m_doc(document) {}
    QByteArray run();

private:
    void collect();
    // The colour table begins with an empty entry for the default colour, so m_colours[i] is
    // written as number i + 1.
    int colourIndex(const QColor& c) const { return int(m_colours.indexOf(c.rgb())) + 1; }
    void header();
    void frame(const QTextFrame* frame, bool inTable);
    void table(const QTextTable* table);
    void block(const QTextBlock& block, bool inTable, const char* end);
    void paragraphWords(const QTextBlock& block, bool inTable);
    void charWords(const QTextCharFormat& f);
    void text(QStringView s);
    void picture(const QTextImageFormat& f);
    void hex(const QByteArray& bytes);
    void number(const char* word, qint64 n);
    void levelNumber(const QTextListFormat& format);

    const RichDocument& m_doc;
    QByteArray m_out;
    QStringList m_fonts;
    QList<QRgb> m_colours;
    QList<const QTextList*> m_lists;
    QHash<const QTextList*, int> m_listNumbers; // a text may hold a list per paragraph
    // A sum of picture sizes, used only to size the output buffer up front.
    qsizetype m_pictureBytes = 0;
};

// Writes a control word and its number with no delimiter, e.g. ("fs", 22) gives \fs22; the caller
// must follow it with another control word or a space before any text.
void Writer::number(const char* word, qint64 n)
{
    m_out += '\\';
    m_out += word;
    m_out += QByteArray::number(n);
}

// A numbered level's text: its length, what stands before the number, the
// number, what stands after it.
void Writer::levelNumber(const QTextListFormat& format)
{
    // Characters the text leaves out would leave the count wrong.
    const auto kept = [](const QString& s) {
        // Keeps at most 100 characters and drops those that text() writes nothing for, so each
        // kept character counts once in the length byte; with both parts full the length is 100 +
        // 1 + 100 = 201, still one byte.
        QString out;
        for (const QChar c : s.left(100))
            if (c.unicode() >= 0x20 && c != QChar::ObjectReplacementCharacter)
                out += c;
        return out;
    };
    const QString prefix = kept(format.numberPrefix());
    const QString suffix =
        kept(format.hasProperty(QTextFormat::ListNumberSuffix) ? format.numberSuffix() : QStringLiteral("."));
    static const char hex[] = "0123456789abcdef";
    const auto byte = [&](int b) {
        m_out += "\\'";
        m_out += hex[(b >> 4) & 15];
        m_out += hex[b & 15];
    };
    // E.g. no prefix and the default suffix "." give \'02\'00. : length 2, the placeholder \'00
    // for the number, then the dot. header has already opened the \leveltext group.
    byte(int(prefix.size() + 1 + suffix.size()));
    text(prefix);
    byte(0);
    text(suffix);
    // Closes \leveltext and writes \levelnumbers, the placeholder's 1-based position in the level
    // text: \'01 when there is no prefix.
    m_out += ";}{\\levelnumbers";
    byte(int(prefix.size() + 1));
    m_out += ";}";
}

QByteArray Writer::run()
{
    // collect must come first, because header and every later step look fonts, colours and lists
    // up in the tables it fills.
    collect();
    header();
    frame(m_doc.rootFrame(), false);
    // Closes the group that header opened with \rtf1.
    m_out += "}\r\n";
    return m_out;
}

void Writer::collect()
{
    // Entry 0 is the default font, so it matches \deff0 even when no text uses it.
    m_fonts.append(DefaultFont);
    for (QTextBlock b = m_doc.begin(); b.isValid(); b = b.next()) {
        // Lists are numbered 1, 2, … in the order their first paragraph appears; that number
        // serves as both \listid and \ls.
        if (const QTextList* list = b.textList(); list && !m_listNumbers.contains(list)) {
            m_lists.append(list);
            m_listNumbers.insert(list, int(m_lists.size()));
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (f.isImageFormat())
                m_pictureBytes += m_doc.pictureBytes(f.toImageFormat().name()).size() * it.fragment().length();
            const QString family = familyOf(f);
            if (!m_fonts.contains(family))
                m_fonts.append(family);
            for (const QBrush& brush : {f.foreground(), f.background()})
                if (brush.style() != Qt::NoBrush && !m_colours.contains(brush.color().rgb()))
                    m_colours.append(brush.color().rgb());
        }
    }
}

void Writer::header()
{
    // Rough reservation: four bytes per character of text, and 2.1 per picture byte, since hex
    // takes two digits per byte plus a line break every 64 bytes (2 + 2/64 ≈ 2.03).
    m_out.reserve(m_doc.characterCount() * 4 + m_pictureBytes * 21 / 10 + 4096);
    m_out += "{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1\r\n{\\fonttbl";
    for (int i = 0; i < m_fonts.size(); ++i) {
        m_out += "{";
        number("f", i);
        m_out += "\\fnil\\fcharset204 ";
        text(m_fonts[i]);
        m_out += ";}";
    }
    m_out += "}\r\n{\\colortbl;";
    for (QRgb c : m_colours) {
        number("red", qRed(c));
        number("green", qGreen(c));
        number("blue", qBlue(c));
        m_out += ';';
    }
    m_out += "}\r\n";
    if (!m_lists.isEmpty()) {
        m_out += "{\\*\\listtable";
        for (int k = 0; k < m_lists.size(); ++k) {
            const QTextListFormat lf = m_lists[k]->format();
            const int nfc = listNfc(lf.style());
            m_out += "\r\n{\\list";
            number("listtemplateid", k + 1);
            // One level per indent step, from 1 to 9. Indent 2 gives levels 0 and 1, indented 720
            // and 1440 twips, both with the same format and marker.
            for (int level = 0; level < std::clamp(lf.indent(), 1, 9); ++level) {
                m_out += "{\\listlevel";
                number("levelnfc", nfc);
                number("levelnfcn", nfc);
                m_out += "\\leveljc0\\levelstartat1{\\leveltext";
                if (lf.style() == QTextListFormat::ListCircle)
                    m_out += "\\'01o;}{\\levelnumbers;}";
                else if (lf.style() == QTextListFormat::ListSquare)
                    m_out += "\\'01\\u9642 ?;}{\\levelnumbers;}";
                else if (isBullet(lf.style()))
                    m_out += "\\'01\\u8226 ?;}{\\levelnumbers;}";
                else
                    levelNumber(lf);
                // A hanging indent of 360 twips puts the marker to the left of the text.
                number("fi", -360);
                number("li", 720 * (level + 1));
                m_out += "}";
            }
            number("listid", k + 1);
            m_out += "}";
        }
        // Each list gets one override whose \ls number equals its \listid; paragraphWords writes
        // that number as \ls.
        m_out += "}\r\n{\\*\\listoverridetable";
        for (int k = 0; k < m_lists.size(); ++k) {
            m_out += "{\\listoverride";
            number("listid", k + 1);
            m_out += "\\listoverridecount0";
            number("ls", k + 1);
            m_out += "}";
        }
        m_out += "}\r\n";
    }
    const PageSetup page = m_doc.pageSetup();
    number("paperw", page.paperWidth);
    number("paperh", page.paperHeight);
    number("margl", page.marginLeft);
    number("margr", page.marginRight);
    number("margt", page.marginTop);
    number("margb", page.marginBottom);
    if (page.landscape)
        m_out += "\\landscape";
    m_out += "\r\n";
}

void Writer::frame(const QTextFrame* f, bool inTable)
{
    // The document's last block gets no \par: each \par starts another paragraph, so one at the
    // end would add an empty paragraph.
    const QTextBlock last = m_doc.lastBlock();
    for (auto it = f->begin(); !it.atEnd(); ++it) {
        if (const QTextFrame* child = it.currentFrame()) {
            // Inside a cell, a nested table is not written as a table. It is walked as a plain
            // frame, so its paragraphs join the cell.
            if (const auto* t = qobject_cast<const QTextTable*>(child); t && !inTable)
                table(t);
            else
                frame(child, inTable); // a frame inside a cell: its paragraphs join the cell
        } else {
            const QTextBlock b = it.currentBlock();
            block(b, inTable, b == last ? "" : "\\par");
        }
    }
}

void Writer::table(const QTextTable* t)
{
    const QTextTableFormat tf = t->format();
    const QList<QTextLength> widths = tf.columnWidthConstraints();
    const PageSetup page = m_doc.pageSetup();
    // The width between the margins, at least 1440 twips. E.g. 12240 paper with 1800 margins gives
    // 8640, so three columns without fixed widths end at 2880, 5760 and 8640.
    const int textWidth = std::max(page.paperWidth - page.marginLeft - page.marginRight, 1440);
    for (int r = 0; r < t->rows(); ++r) {
        // Each row repeats its full row definition, because RTF describes every row by its own
        // cell edges.
        m_out += "\\trowd\\trgaph30\\trleft0";
        int right = 0;
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // A cell reached at a column after its own is covered by a horizontal merge (\clmrg),
            // and its first column starts the merge (\clmgf); rows work the same way with \clvmrg
            // and \clvmgf.
            if (cell.column() < c)
                m_out += "\\clmrg";
            else if (cell.columnSpan() > 1)
                m_out += "\\clmgf";
            if (cell.row() < r)
                m_out += "\\clvmrg";
            else if (cell.rowSpan() > 1)
                m_out += "\\clvmgf";
            m_out += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10";
            const bool fixed = c < widths.size() && widths[c].type() == QTextLength::FixedLength;
            // \cellx is a right edge, so widths add up across the row. Fixed widths are converted
            // from pixels; all other columns share the text width evenly.
            right += fixed ? pixelsToTwips(widths[c].rawValue()) : textWidth / t->columns();
            number("cellx", right);
        }
        m_out += "\r\n";
        for (int c = 0; c < t->columns(); ++c) {
            const QTextTableCell cell = t->cellAt(r, c);
            // Every \cellx needs its own \cell, so each covered position gets an empty paragraph.
            if (cell.row() != r || cell.column() != c) {
                m_out += "\\pard\\intbl\\cell\r\n"; // covered by a merged cell
                continue;
            }
            // The cell's last paragraph ends with \cell instead of \par, which closes the cell.
            const QTextBlock lastInCell = m_doc.findBlock(cell.lastPosition());
            for (auto it = cell.begin(); !it.atEnd(); ++it) {
                if (const QTextFrame* child = it.currentFrame()) {
                    frame(child, true);
                } else {
                    const QTextBlock b = it.currentBlock();
                    block(b, true, b == lastInCell ? "\\cell" : "\\par");
                }
            }
        }
        m_out += "\\row\r\n";
    }
}

void Writer::block(const QTextBlock& b, bool inTable, const char* end)
{
    paragraphWords(b, inTable);
    // runWords and runHref describe the open run; a fragment joins that run only if it writes the
    // same words and the same link.
    QByteArray runWords; // of the run being written, while it is open
    QString runHref;
    bool runOpen = false;
    // Closes the run's group, and for a link also the \fldrslt and \field groups opened around it.
    const auto closeRun = [&] {
        if (!runOpen)
            return;
        m_out += '}';
        if (!runHref.isEmpty())
            m_out += "}}";
        runOpen = false;
    };
    for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat f = fragment.charFormat();
        const QString s = fragment.text();
        // Pictures and hidden text are written as groups of their own, so the open run must close
        // first or they would land inside it.
        if (f.isImageFormat() || f.objectType() == HiddenTextObject)
            closeRun();
        if (f.isImageFormat()) {
            for (int i = 0; i < s.size(); ++i)
                picture(f.toImageFormat());
            continue;
        }
        if (f.objectType() == HiddenTextObject) {
            // Each character of a hidden fragment stands for one piece of hidden text, written as
            // a \v group from HiddenTextProperty with the fragment's character words.
            for (int i = 0; i < s.size(); ++i) {
                m_out += '{';
                charWords(f);
                m_out += "\\v ";
                text(f.property(HiddenTextProperty).toString());
                m_out += '}';
            }
            continue;
        }
        const QString href = f.isAnchor() ? f.anchorHref() : QString();
        // The character words are written and then cut back out, so they can be compared with the
        // open run's before a new run is started.
        const qsizetype mark = m_out.size();
        charWords(f);
        const QByteArray words = m_out.mid(mark);
        m_out.truncate(mark);
        // Runs that differ only in what is not written are one run, as they
        // are when read back.
        if (!(runOpen && words == runWords && href == runHref)) {
            closeRun();
            if (!href.isEmpty()) {
                m_out += "{\\field{\\*\\fldinst HYPERLINK \"";
                // A " would end the quoted link target, so it is written as %22.
                text(QString(href).replace(QLatin1Char('"'), QLatin1String("%22")));
                m_out += "\"}{\\fldrslt";
            }
            m_out += '{';
            m_out += words;
            // The space ends the last control word, so the text that follows is not read as part
            // of it.
            m_out += ' ';
            runWords = words;
            runHref = href;
            runOpen = true;
        }
        text(s);
    }
    closeRun();
    m_out += end;
    m_out += "\r\n";
}

void Writer::paragraphWords(const QTextBlock& b, bool inTable)
{
    const QTextBlockFormat f = b.blockFormat();
    m_out += "\\pard";
    if (inTable)
        m_out += "\\intbl";
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    // Centre wins over right, and right over justify; anything else, left included, gives \ql.
    m_out += a & Qt::AlignHCenter ? "\\qc" : a & Qt::AlignRight ? "\\qr" : a & Qt::AlignJustify ? "\\qj" : "\\ql";
    if (f.leftMargin()) number("li", pixelsToTwips(f.leftMargin()));
    if (f.rightMargin()) number("ri", pixelsToTwips(f.rightMargin()));
    if (f.textIndent()) number("fi", pixelsToTwips(f.textIndent()));
    if (f.topMargin()) number("sb", pixelsToTwips(f.topMargin()));
    if (f.bottomMargin()) number("sa", pixelsToTwips(f.bottomMargin()));
    switch (f.lineHeightType()) {
    case QTextBlockFormat::ProportionalHeight:
        // Proportional height is a percentage, and with \slmult1 \sl counts 240 as single spacing:
        // 150 gives 360.
        number("sl", std::lround(f.lineHeight() * 240.0 / 100.0));
        m_out += "\\slmult1";
        break;
    case QTextBlockFormat::MinimumHeight:
        number("sl", pixelsToTwips(f.lineHeight()));
        m_out += "\\slmult0";
        break;
    case QTextBlockFormat::FixedHeight:
        // A negative \sl means exactly this height; a positive one, as MinimumHeight writes, means
        // at least this height.
        number("sl", -pixelsToTwips(f.lineHeight()));
        m_out += "\\slmult0";
        break;
    default:
        break;
    }
    if (f.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)
        m_out += "\\pagebb";
    const QTextList* list = b.textList();
    if (list) {
        number("ls", m_listNumbers.value(list));
        // The level is indent - 1, clamped to the levels that header wrote: indent 3 gives \ilvl2.
        number("ilvl", std::clamp(list->format().indent(), 1, 9) - 1);
    }
    m_out += ' ';
    if (list) {
        const QTextListFormat lf = list->format();
        // The marker as text, for readers that know no lists.
        m_out += "{\\listtext ";
        if (isBullet(lf.style()))
            m_out += "\\'95";
        else
            text(list->itemText(b));
        m_out += "\\tab}";
    }
}

void Writer::charWords(const QTextCharFormat& f)
{
    // familyOf yields the same name that collect stored, so indexOf finds it.
    number("f", m_fonts.indexOf(familyOf(f)));
    const double points = f.fontPointSize();
    // \fs counts half-points: 10.5 points gives 21, and no size set gives 24, that is 12 points.
    number("fs", points > 0 ? std::lround(points * 2) : 24);
    if (f.fontWeight() >= QFont::Bold) m_out += "\\b";
    if (f.fontItalic()) m_out += "\\i";
    if (f.fontUnderline()) m_out += "\\ul";
    if (f.fontStrikeOut()) m_out += "\\strike";
    if (f.verticalAlignment() == QTextCharFormat::AlignSuperScript) m_out += "\\super";
    else if (f.verticalAlignment() == QTextCharFormat::AlignSubScript) m_out += "\\sub";
    if (f.foreground().style() != Qt::NoBrush) number("cf", colourIndex(f.foreground().color()));
    // The highlight is written as a colour table number, like \cf.
    if (f.background().style() != Qt::NoBrush) number("highlight", colourIndex(f.background().color()));
}

void Writer::text(QStringView s)
{
    // Escapes \, { and }, and writes printable ASCII as it is; tab, line breaks, the non-breaking
    // space, soft hyphen and non-breaking hyphen become control words.
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            m_out += '\\';
            m_out += char(u);
        } else if (u >= 0x20 && u < 0x7F) {
            m_out += char(u);
        } else if (u == '\t') {
            m_out += "\\tab ";
        } else if (u == QChar::LineSeparator || u == '\n') {
            m_out += "\\line ";
        } else if (u == 0x00A0) {
            m_out += "\\~";
        } else if (u == 0x00AD) {
            m_out += "\\-";
        } else if (u == 0x2011) {
            m_out += "\\_";
        } else if (u < 0x20 || u == QChar::ObjectReplacementCharacter) {
            // control characters carry nothing
        } else if (const unsigned char b = cp1251Byte(c); b >= 0x80) {
            static const char hex[] = "0123456789abcdef";
            m_out += "\\'";
            m_out += hex[b >> 4];
            m_out += hex[b & 15];
        } else {
            number("u", qint16(u));
            m_out += '?';
        }
    }
}

// Pictures are most of a large text: their hex goes straight into the output,
// 64 bytes (128 digits) a line.
void Writer::hex(const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    constexpr qsizetype PerLine = 64;
    // Lines are counted rounding up, and each line, the last too, ends with CR LF: 130 bytes make
    // 3 lines and 130 * 2 + 3 * 2 = 266 characters. The buffer grows once and is then filled
    // through a pointer.
    const qsizetype lines = (bytes.size() + PerLine - 1) / PerLine;
    const qsizetype start = m_out.size();
    m_out.resize(start + bytes.size() * 2 + lines * 2);
    char* out = m_out.data() + start;
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype done = 0; done < bytes.size(); done += PerLine) {
        const qsizetype n = std::min(PerLine, bytes.size() - done);
        for (qsizetype i = 0; i < n; ++i) {
            *out++ = digits[in[done + i] >> 4];
            *out++ = digits[in[done + i] & 15];
        }
        *out++ = '\r';
        *out++ = '\n';
    }
}

void Writer::picture(const QTextImageFormat& f)
{
    QByteArray bytes = m_doc.pictureBytes(f.name());
    PictureKind kind = PictureKind(f.property(PictureKindProperty).toInt());
    int picw = f.property(PictureWidthProperty).toInt();
    int pich = f.property(PictureHeightProperty).toInt();
    if (bytes.isEmpty()) {
        // Put in by pasting: stored as PNG. A picture the document cannot show
        // (named by an address, say) is left out.
        const QVariant image = m_doc.resource(QTextDocument::ImageResource, QUrl(f.name()));
        if (image.typeId() != QMetaType::QImage || image.value<QImage>().isNull())
            return;
        const QImage picture = image.value<QImage>();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        kind = PictureKind::Png;
        picw = picture.width();
        pich = picture.height();
    }
    // Without a scale property the picture is written at 100, unscaled.
    const int scalex = f.hasProperty(PictureScaleXProperty) ? f.property(PictureScaleXProperty).toInt() : 100;
    const int scaley = f.hasProperty(PictureScaleYProperty) ? f.property(PictureScaleYProperty).toInt() : 100;
    const int meta = f.property(PictureMetaProperty).toInt();
    m_out += "{\\pict";
    switch (kind) {
    case PictureKind::Jpeg: m_out += "\\jpegblip"; break;
    // An unset or zero meta value falls back to 8.
    case PictureKind::Wmf: number("wmetafile", meta > 0 ? meta : 8); break;
    case PictureKind::Emf: m_out += "\\emfblip"; break;
    case PictureKind::Dib: number("dibitmap", meta); break;
    default: m_out += "\\pngblip"; break;
    }
    number("picw", picw);
    number("pich", pich);
    if (f.width() > 0 && f.height() > 0) {
        // Goals are sizes before scaling, at 15 twips a pixel, so goal × scale / 100 gives the
        // shown size: 200 pixels at scale 50 give 200 × 15 × 100 / 50 = 6000 twips, shown as 3000
        // twips, i.e. 200 pixels. A zero scale counts as 1.
        number("picwgoal", std::lround(f.width() * 15.0 * 100.0 / std::max(scalex, 1)));
        number("pichgoal", std::lround(f.height() * 15.0 * 100.0 / std::max(scaley, 1)));
    }
    number("picscalex", scalex);
    number("picscaley", scaley);
    m_out += "\r\n";
    hex(bytes);
    m_out += '}';
}

} // namespace

// Each call uses a fresh Writer, so no table carries over from one document to the next.
QByteArray RtfWriter::write(const RichDocument& document) { return Writer(document).run(); }

} // namespace RichText
