/*
 * Reads RTF into a RichDocument in one forward pass. run dispatches braces, control words and
 * plain bytes; a stack of Group values saves character, paragraph and destination state at each
 * "{" and restores it at "}". Bytes gather in m_bytes, are decoded by the current font's codepage
 * into m_text, and are flushed to the active destination. Each paragraph gets its format and list
 * as it ends, and table rows are staged and then inserted whole by endTable. Fonts, colours and
 * lists are looked up when text uses them, so only those read earlier count; content the document
 * cannot keep sets the result's lossy flag.
 */
#include "Platform/RichText/RtfReader.h"

#include "Platform/RichText/RichDocument.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>

#include <QSet>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace RichText {

namespace {

// Longer control word names are read as the unknown name "?".
constexpr int MaxWordLength = 32;
constexpr int MaxColumns = 64;
constexpr int MaxColumnWidth = 31680; // twips: 22 inches
// Caps each side of a placed picture, whatever its goal size and scales multiply to.
constexpr int MaxPictureSide = 20000; // pixels on the page, whatever a picture claims
// Each merge is charged the table's whole cell count against this budget; see endTable.
constexpr qint64 MergeBudget = 20'000'000; // cells Qt may pass over to merge cells
const QColor LinkColour(0, 0, 255);

// The character state of a group, saved on "{" and restored on "}". A font of -1 means the \deff
// font; 24 half points reads as 12 points.
struct CharState {
    int font = -1; // the default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int vertical = 0; // 1 superscript, -1 subscript
    // colour and background index the colour table; index 0, or an index past the table, leaves
    // the colour unset.
    int colour = 0;
    int background = 0;
    // The link target of the field result being read; when it is not empty, the runs become links.
    QString href;
    bool operator==(const CharState&) const = default;
};

// The paragraph state set by \pard and the words after it. Indents and spacing are in twips; ls is
// -1 outside any list override.
struct ParaState {
    int align = 0; // 0 left, 1 centre, 2 right, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    bool inTable = false;
    bool pageBreakBefore = false;
    int ls = -1;
    int ilvl = 0;
    int pnStyle = 0; // a QTextListFormat::Style from old-style numbering, 0 when none
};

enum class Dest {
    Text, Skip, FontTable, ColorTable, Pict, FieldInst, ListText, ListTable, ListOverrideTable, LevelText, Pn,
    Shape,        // a drawing object: only its picture is read
    ShapeName,    // the name of one of its properties
    ShapePicture, // the value of its picture property
};

struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    bool ownsDest = false; // this group opened its destination
    int uc = 1;
    // Index into m_fields, -1 outside a field; inner groups inherit it.
    int field = -1;
};

// A font table entry: its name as read (UTF-8), its charset, and an explicit codepage, 0 when none
// was given.
struct Font {
    QByteArray name;
    int charset = -1;
    int codepage = 0;
};

// A picture being read: its kind and whether a kind word was seen, its sizes and scales as given,
// and its bytes. nibble holds an unpaired hex digit from one pictHex call to the next.
struct Picture {
    PictureKind kind = PictureKind::Png;
    bool known = false;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100, meta = 0;
    QByteArray bytes;
    int nibble = -1;
};

// A field's instruction text and, once its result starts, the link target parsed from it.
struct Field {
    QString instruction;
    QString href;
};

// A \list from the list table: its id, and each level's number format and level text.
struct ListDef {
    int id = 0;
    struct Level { int nfc = 0; QString text; };
    std::vector<Level> levels;
};

// right is the cell's right boundary in twips, from \cellx.
struct CellDef {
    int right = 0;
    int hmerge = 0; // 1 first of a merge, 2 merged into the one before
    int vmerge = 0; // 1 first of a merge, 2 merged into the one above
};

// Which list a paragraph joins, decided when it ends.
struct ListItem {
    bool listed = false;
    qint64 key = 0; // the list and level it continues
    QTextListFormat format;
};

// A table is read whole before it is put into the document: its columns come
// from the cell boundaries of all its rows, and the table is made once at its
// full size (a table grown row by row costs Qt a pass over all its cells for
// every row).
struct StagedParagraph {
    // Text runs with their formats, inserted into the cell when the table is made.
    std::vector<std::pair<QString, QTextCharFormat>> runs;
    QTextBlockFormat format;
    // Set when the paragraph ended with \par or \cell; only then are its format and list applied.
    bool formatted = false;
    ListItem list;
};

struct StagedCell {
    // Every cell starts with one paragraph, as a Qt table cell does.
    std::vector<StagedParagraph> paragraphs{1};
    // True when no paragraph holds text; a cell covered by a merge is then passed over.
    bool empty() const
    {
        return std::all_of(paragraphs.begin(), paragraphs.end(), [](const StagedParagraph& p) { return p.runs.empty(); });
    }
};

struct StagedRow {
    std::vector<CellDef> defs;
    std::vector<StagedCell> cells;
};

// What a list level shows before its items: nothing, a bullet, or a number
// with the text around it.
struct LevelMarker {
    bool none = false;
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    QString prefix, suffix;
};

// The codepage for a font's \fcharset. Charsets not listed, including -1 when none was given, fall
// back to the document's ANSI codepage.
int codepageOfCharset(int charset, int ansi)
{
    switch (charset) {
    case 0: return 1252;
    case 2: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 255: return 437;
    default: return ansi;
    }
}

// The name QStringDecoder is asked for; other codepages are tried as "windows-N", and decoderFor
// falls back when that name is unknown.
QByteArray decoderName(int codepage)
{
    switch (codepage) {
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 437: return "IBM437";
    case 866: return "IBM866";
    case 10000: return "macintosh";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(codepage);
    }
}

// Characters are checked in order: the first that names a circle or a square decides, otherwise
// the list shows a disc.
QTextListFormat::Style styleOfBullet(QStringView glyphs)
{
    for (const QChar c : glyphs) {
        switch (c.unicode()) {
        case u'o': case 0x25E6: case 0x25CB: case 0xF06F: return QTextListFormat::ListCircle;
        case 0x25AA: case 0x25A0: case 0x25A1: case 0xF0A7: case 0xF0A8: case 0xF06E: return QTextListFormat::ListSquare;
        default: break;
        }
    }
    return QTextListFormat::ListDisc;
}

// A level's text is its length, then characters in which codes 0 to 8 stand
// for the numbers of the levels; a level of format 23 (a bullet) or 255 (no
// number) shows only its characters.
LevelMarker markerOfLevel(int nfc, const QString& levelText)
{
    LevelMarker m;
    QStringView text(levelText);
    if (!text.isEmpty()) {
        // The first unit gives the length, clamped to the units that follow: a level text of 5
        // units whose first unit is 9 keeps only the 4 units after it.
        const int length = std::min<int>(text.front().unicode(), text.size() - 1);
        text = text.mid(1, length);
    }
    int first = -1, last = -1;
    QString literal;
    for (int i = 0; i < text.size(); ++i) {
        // Units below 9 are number placeholders. The first and last mark where the prefix ends and
        // the suffix begins, and units between placeholders are dropped.
        if (text[i].unicode() < 9) {
            first = first < 0 ? i : first;
            last = i;
        } else {
            literal += text[i];
        }
    }
    const bool numbered = nfc != 23 && nfc != 255;
    if (!numbered || first < 0) {
        // A numbered level whose text names no number shows its text alone,
        // which is a bullet here as well.
        if (literal.trimmed().isEmpty()) {
            m.none = true;
            return m;
        }
        m.style = styleOfBullet(literal);
        return m;
    }
    // Formats 1 to 4 map to Roman and alphabetic styles, and every other numbered format to
    // decimal.
    switch (nfc) {
    case 1: m.style = QTextListFormat::ListUpperRoman; break;
    case 2: m.style = QTextListFormat::ListLowerRoman; break;
    case 3: m.style = QTextListFormat::ListUpperAlpha; break;
    case 4: m.style = QTextListFormat::ListLowerAlpha; break;
    default: m.style = QTextListFormat::ListDecimal; break;
    }
    // A text of "(", one placeholder and ")" gives prefix "(" and suffix ")".
    m.prefix = text.left(first).toString();
    m.suffix = text.mid(last + 1).toString();
    return m;
}

// The marker a reader without lists shows, which tells its kind; none when it
// shows nothing.
LevelMarker markerOfText(const QString& marker)
{
    LevelMarker result;
    const QString m = marker.trimmed();
    if (m.isEmpty()) {
        result.none = true;
        return result;
    }
    // Guesses the style from the first character. A digit gives decimal; I, V or X give upper
    // Roman; other capitals give upper alpha; lower-case letters other than "o" give lower alpha,
    // so "i." reads as alphabetic; anything else is a bullet chosen by styleOfBullet.
    const QChar c = m.at(0);
    if (c.isDigit())
        result.style = QTextListFormat::ListDecimal;
    else if (m.startsWith(QLatin1String("I")) || m.startsWith(QLatin1String("V")) || m.startsWith(QLatin1String("X")))
        result.style = QTextListFormat::ListUpperRoman;
    else if (c.isUpper())
        result.style = QTextListFormat::ListUpperAlpha;
    else if (c.isLower() && c != QLatin1Char('o'))
        result.style = QTextListFormat::ListLowerAlpha;
    else
        result.style = styleOfBullet(m);
    return result;
}

// Characters that carry no text of their own (control characters, the marks
// Qt keeps for objects and paragraph ends) are left out, so that the document
// holds only what the writer can say again.
QString keptCharacters(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Tab is the only control character kept.
        if ((u < 0x20 && u != '\t') || u == 0x7F || u == QChar::ObjectReplacementCharacter || u == QChar::ParagraphSeparator
            || u == 0xFDD0 || u == 0xFDD1 || u == 0xFEFF)
            continue;
        kept += c;
    }
    return kept;
}

// One reading of an RTF input into a document, made by RtfReader::read for a single run.
class Reader {
public:
    // The reread budget starts at the input's size, so rereading marker text adds at most one more
    // pass over the input in total.
    Reader(const QByteArray& input, RichDocument& document)
        : m_p(input.constData()), m_end(input.constData() + input.size()), m_doc(document), m_cursor(&document),
          m_rereadBudget(input.size())
    {
    }

    RtfReader::Result run();

private:
    // ---- tokens ----
    void openGroup();
    void closeGroup();
    void controlWord();
    void word(const QByteArray& name, bool hasParam, int param);
    void symbol(char c);
    void plainBytes();
    void pictHex();
    void binary(int length);

    // ---- text ----
    void addByte(char c);
    void addChar(QChar c);
    void flushBytes();
    void flushText();
    bool skipOne();
    QStringDecoder& decoderFor(int font);
    QTextCharFormat charFormat();
    void insertText(const QString& text);
    void insertRun(const QString& text, const QTextCharFormat& format);

    // ---- destinations ----
    void setDest(Dest dest);
    bool rereadListTextAsText();
    void finishDest(Group& closing, Group* parent);
    void finishPicture();
    void finishField(int index);
    bool destination(const QByteArray& name);

    // ---- paragraphs, lists, tables ----
    void place();
    void finishParagraph();
    void formatParagraph();
    void newParagraph();
    QTextBlockFormat blockFormat() const;
    ListItem listItem() const;
    void addToList(QTextCursor& cursor, const ListItem& item);
    void endRow();
    void endTable();
    void enterCell();
    void fillCell(QTextCursor cursor, const StagedCell& cell, bool append);

    const char* m_p;
    const char* m_end;
    RichDocument& m_doc;
    QTextCursor m_cursor;
    RtfReader::Result m_result;

    std::vector<Group> m_stack;
    Group m_cur;
    int m_overflow = 0; // groups opened beyond the depth limit, read as skipped
    bool m_starred = false; // "\*" seen right after "{"
    // Only words have followed the last "{" so far, so a word here may name a destination.
    bool m_groupStart = false;
    int m_skip = 0;

    // m_bytes holds undecoded bytes of the current run; m_text holds decoded text not yet given to
    // its destination.
    QByteArray m_bytes;
    QString m_text;

    std::map<int, Font> m_fonts;
    // The font table entry being read, -1 between entries.
    int m_fontEntry = -1;
    int m_defaultFont = 0;
    int m_ansiCodepage = 1252;
    // One decoder per codepage, made on first use.
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    std::vector<QColor> m_colours;
    // The parts of the colour table entry being read, -1 until any part of the entry is given.
    int m_red = -1, m_green = -1, m_blue = -1;

    Picture m_pict;
    std::vector<Field> m_fields;
    std::vector<ListDef> m_listDefs;
    QHash<int, int> m_listDefIndex; // \listid -> its definition
    QHash<int, int> m_listOverrides; // \ls -> \listid
    // The \listid of the override being read, given to each \ls that follows it.
    int m_overrideListId = 0;
    // Lists made so far, by the key from listItem, so later paragraphs of the same override and
    // level join them.
    QHash<qint64, QTextList*> m_lists;
    // The current paragraph's marker text, kept until the paragraph ends, for lists without a
    // definition.
    QString m_markerText;

    // The cell definitions of the row being defined, from \trowd on.
    std::vector<CellDef> m_cells;
    CellDef m_pendingCell;
    // Set while rows are staged in m_rows; m_row and m_col are the cell that text goes to.
    bool m_inTable = false;
    std::vector<StagedRow> m_rows;
    int m_row = 0, m_col = 0;
    // A \row was seen; the next row begins when its text is placed.
    bool m_rowPending = false;
    // The current cell has been entered for the text being read.
    bool m_cellPlaced = false;

    // Where the marker text being read began: some writers put the whole
    // paragraph into it, which is then read again as text.
    struct ListTextStart { const char* at = nullptr; std::size_t depth = 0; Group group; };
    ListTextStart m_listTextStart;
    qint64 m_rereadBudget = 0; // bytes that may be read twice, so that reading stays linear

    QString m_shapeProperty;
    bool m_shapePicture = false; // the shape being read gave its picture

    PageSetup m_page;
    // Header and footer distances, and whether a header or footer was met; run uses them to narrow
    // the margins.
    int m_headerY = -1, m_footerY = -1;
    bool m_header = false, m_footer = false;
    // A \page was seen; the next paragraph's format gets a page break before it.
    bool m_pageBreakPending = false;
    bool m_finished = false; // the last paragraph has its format
    void finishLastParagraph();
};

RtfReader::Result Reader::run()
{
    // Nothing is laid out while the text is read: the page set-up at the end
    // lays it out once, when it is shown.
    m_doc.setPageSize(QSizeF(0, 0)); // a null page: the layout waits
    m_cursor.beginEditBlock();
    while (m_p < m_end) {
        const char c = *m_p;
        if (c == '{') {
            ++m_p;
            openGroup();
        } else if (c == '}') {
            ++m_p;
            closeGroup();
        } else if (c == '\\') {
            ++m_p;
            controlWord();
        } else if (m_overflow || m_cur.dest == Dest::Skip) {
            ++m_p;
        } else if (m_cur.dest == Dest::Pict) {
            // Inside \pict, hex digits become the picture's bytes.
            pictHex();
        } else {
            plainBytes();
        }
    }
    // Text still waiting goes out first. Open groups are then closed as if their braces had come,
    // which also finishes destinations such as a picture.
    flushText();
    while (!m_stack.empty()) // unclosed groups end with the input
        closeGroup();
    // When the outer group never closed, the last paragraph still gets its format.
    if (!m_finished)
        finishLastParagraph();
    // A table still staged at the end is inserted.
    if (m_inTable)
        endTable();
    m_cursor.endEditBlock();
    // A header or footer is written inside the page's margin, and the body's
    // margin counts it in: the page's own margin is where the header begins.
    // The header is not kept, so the text takes its room.
    if (m_header && m_headerY >= 0 && m_headerY < m_page.marginTop)
        m_page.marginTop = m_headerY;
    // The same for the footer: \margb1440 with \footery720 and a footer gives a bottom margin of
    // 720.
    if (m_footer && m_footerY >= 0 && m_footerY < m_page.marginBottom)
        m_page.marginBottom = m_footerY;
    // Setting the page set-up also gives back the page size that the null page at the start
    // withheld, so the layout runs from here.
    m_doc.setPageSetup(m_page);
    return m_result;
}

void Reader::openGroup()
{
    // Text before the brace belongs to the outer state, so it is flushed first.
    flushText();
    m_skip = 0;
    // Past MaxDepth, groups are only counted, and their content is dropped until as many braces
    // have closed.
    if (m_overflow || int(m_stack.size()) >= RtfReader::MaxDepth) {
        ++m_overflow;
        return;
    }
    // The inner group starts as a copy of the outer state but does not own the destination it
    // inherits, so closing it does not finish that destination.
    m_stack.push_back(m_cur);
    m_cur.ownsDest = false;
    m_groupStart = true;
    m_starred = false;
}

void Reader::closeGroup()
{
    flushText();
    m_skip = 0;
    m_groupStart = false;
    if (m_overflow) {
        --m_overflow;
        return;
    }
    if (m_stack.empty())
        return; // a stray brace
    if (m_stack.size() == 1 && !m_finished) // the text ends: its last paragraph has no \par
        finishLastParagraph();
    // The outer state comes back before the destination is finished, so a picture closing here is
    // placed in the text around it.
    Group closing = m_cur;
    m_cur = m_stack.back();
    m_stack.pop_back();
    if (closing.ownsDest)
        finishDest(closing, &m_cur);
    if (m_stack.empty())
        m_p = m_end; // the text has ended; what follows is no part of it
}

void Reader::plainBytes()
{
    const char* start = m_p;
    // Reads a whole run of ordinary bytes up to the next backslash or brace in one go.
    while (m_p < m_end && *m_p != '\\' && *m_p != '{' && *m_p != '}')
        ++m_p;
    for (const char* q = start; q < m_p; ++q) {
        const char c = *q;
        // Line breaks in the input are not text.
        if (c == '\r' || c == '\n')
            continue;
        if (m_skip > 0) {
            --m_skip;
            continue;
        }
        addByte(c);
    }
    // After plain text, a following word is no longer at its group's start.
    m_groupStart = false;
}

void Reader::pictHex()
{
    // Pictures are the bulk of large texts: decode the hex in one pass.
    static const auto nibbles = [] {
        // A table from byte to hex value, -1 for anything else, built once.
        std::array<signed char, 256> t{};
        t.fill(-1);
        for (int i = 0; i < 10; ++i)
            t['0' + i] = char(i);
        for (int i = 0; i < 6; ++i) {
            t['a' + i] = char(10 + i);
            t['A' + i] = char(10 + i);
        }
        return t;
    }();
    const char* q = m_p;
    QByteArray& out = m_pict.bytes;
    int nibble = m_pict.nibble;
    while (q < m_end && *q != '\\' && *q != '{' && *q != '}') {
        const int v = nibbles[static_cast<unsigned char>(*q++)];
        // Bytes that are not hex digits, spaces and line breaks included, are passed over.
        if (v < 0)
            continue;
        // Digits pair up into bytes: "4" then "1" gives 0x41. An odd digit waits in m_pict.nibble,
        // so a byte split across a control word still joins.
        if (nibble < 0) {
            nibble = v;
        } else {
            out.append(char((nibble << 4) | v));
            nibble = -1;
        }
    }
    m_pict.nibble = nibble;
    m_p = q;
    m_groupStart = false;
}

void Reader::controlWord()
{
    if (m_p >= m_end)
        return;
    const char c = *m_p;
    // A backslash before anything but a letter is a control symbol, one character long.
    if (!std::isalpha(static_cast<unsigned char>(c))) {
        ++m_p;
        symbol(c);
        return;
    }
    const char* start = m_p;
    while (m_p < m_end && std::isalpha(static_cast<unsigned char>(*m_p)))
        ++m_p;
    // An over-long word is no word we know: read past it and ignore it.
    // The name is looked at, never kept: it stays in the input, not copied.
    const QByteArray name = m_p - start <= MaxWordLength ? QByteArray::fromRawData(start, m_p - start) : QByteArray("?");
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    // A minus sign counts only when a digit follows it.
    if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && std::isdigit(static_cast<unsigned char>(m_p[1]))) {
        negative = true;
        ++m_p;
    }
    while (m_p < m_end && std::isdigit(static_cast<unsigned char>(*m_p))) {
        hasParam = true;
        // The value stops growing once it passes INT_MAX, so a long run of digits cannot overflow,
        // and is then clamped to int: \fs99999999999 reads as INT_MAX.
        if (value < qint64(INT_MAX) + 1)
            value = value * 10 + (*m_p - '0');
        ++m_p;
    }
    if (negative)
        value = -value;
    value = std::clamp<qint64>(value, INT_MIN, INT_MAX);
    // One space after a word only ends the word and is not text.
    if (m_p < m_end && *m_p == ' ')
        ++m_p;
    word(name, hasParam, int(value));
}

void Reader::symbol(char c)
{
    // \* marks the next word as an optional destination.
    if (c == '*') {
        m_starred = true;
        return;
    }
    if (c == '\'') {
        // \'hh: up to two hex digits give one byte in the current codepage.
        int v = 0;
        int digits = 0;
        while (digits < 2 && m_p < m_end && std::isxdigit(static_cast<unsigned char>(*m_p))) {
            const char h = *m_p;
            v = v * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            ++m_p;
            ++digits;
        }
        m_groupStart = false;
        if (m_overflow || digits == 0)
            return;
        // The colour table, pictures and skipped parts take no such bytes.
        if (m_cur.dest == Dest::ColorTable || m_cur.dest == Dest::Pict || m_cur.dest == Dest::Skip)
            return;
        if (skipOne())
            return;
        addByte(char(v));
        return;
    }
    m_groupStart = false;
    if (m_overflow)
        return;
    switch (c) {
    // An escaped brace or backslash is literal text.
    case '\\': case '{': case '}':
        if (!skipOne())
            addByte(c);
        break;
    // No-break space, non-breaking hyphen and soft hyphen.
    case '~': if (!skipOne()) addChar(QChar(0x00A0)); break;
    case '_': if (!skipOne()) addChar(QChar(0x2011)); break;
    case '-': if (!skipOne()) addChar(QChar(0x00AD)); break;
    // A backslash before a line break ends a paragraph; before a tab, it is a tab.
    case '\r': case '\n': word("par", false, 0); break;
    case '\t': word("tab", false, 0); break;
    default: break;
    }
}

// Uses up one fallback character still to skip, and says whether it did.
bool Reader::skipOne()
{
    if (m_skip <= 0)
        return false;
    --m_skip;
    return true;
}

// \binN: the next N raw bytes, clamped to what remains and to 0 for a negative N, are passed over
// unread. Only a picture keeps them.
void Reader::binary(int length)
{
    const int n = int(std::clamp<qint64>(length, 0, m_end - m_p));
    if (!m_overflow && m_cur.dest == Dest::Pict)
        m_pict.bytes.append(m_p, n);
    m_p += n;
}

// ---- text ------------------------------------------------------------------

void Reader::addByte(char c)
{
    // These destinations keep no text.
    if (m_cur.dest == Dest::Skip || m_cur.dest == Dest::Pict || m_cur.dest == Dest::ListTable
        || m_cur.dest == Dest::ListOverrideTable || m_cur.dest == Dest::Pn)
        return;
    // In the colour table, ";" ends an entry. An entry with no part given is the default colour
    // (an invalid QColor); otherwise the parts are clamped to 0..255, so "\red255;" gives (255, 0,
    // 0).
    if (m_cur.dest == Dest::ColorTable) {
        if (c == ';') {
            m_colours.push_back(m_red < 0 ? QColor() : QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255), std::clamp(m_blue, 0, 255)));
            m_red = m_green = m_blue = -1;
        }
        return;
    }
    // In the font table, ";" ends the entry's name after flushing it.
    if (m_cur.dest == Dest::FontTable && c == ';') {
        flushText();
        m_fontEntry = -1;
        return;
    }
    m_bytes.append(c);
}

void Reader::addChar(QChar c)
{
    // Characters given by code reach only destinations that take text. Pending bytes are decoded
    // first, which keeps the order.
    if (m_cur.dest == Dest::Text || m_cur.dest == Dest::FieldInst || m_cur.dest == Dest::ListText
        || m_cur.dest == Dest::LevelText || m_cur.dest == Dest::FontTable || m_cur.dest == Dest::ShapeName) {
        flushBytes();
        m_text.append(c);
    }
}

QStringDecoder& Reader::decoderFor(int font)
{
    // An explicit \cpg wins over the charset; a font missing from the table uses the ANSI
    // codepage.
    int codepage = m_ansiCodepage;
    const auto f = m_fonts.find(font < 0 ? m_defaultFont : font);
    if (f != m_fonts.end())
        codepage = f->second.codepage > 0 ? f->second.codepage : codepageOfCharset(f->second.charset, m_ansiCodepage);
    auto& slot = m_decoders[codepage];
    if (!slot) {
        // Stateless, so each flushed run is decoded on its own.
        slot = std::make_unique<QStringDecoder>(decoderName(codepage).constData(), QStringConverter::Flag::Stateless);
        // An unknown codepage falls back to windows-1252, then to Latin-1.
        if (!slot->isValid())
            slot = std::make_unique<QStringDecoder>("windows-1252", QStringConverter::Flag::Stateless);
        if (!slot->isValid())
            slot = std::make_unique<QStringDecoder>(QStringConverter::Latin1);
    }
    return *slot;
}

void Reader::flushBytes()
{
    if (m_bytes.isEmpty())
        return;
    // Font names are decoded by their own entry's charset, and text by its run's font.
    const int font = m_cur.dest == Dest::FontTable ? m_fontEntry : m_cur.ch.font;
    m_text += decoderFor(font).decode(m_bytes);
    m_bytes.clear();
}

void Reader::flushText()
{
    flushBytes();
    if (m_text.isEmpty())
        return;
    // Decoded text goes to the active destination; other destinations drop it.
    switch (m_cur.dest) {
    case Dest::Text:
        insertText(m_text);
        break;
    case Dest::FontTable:
        if (m_fontEntry >= 0)
            m_fonts[m_fontEntry].name += m_text.toUtf8();
        break;
    case Dest::FieldInst:
        if (m_cur.field >= 0)
            m_fields[m_cur.field].instruction += m_text;
        break;
    case Dest::ListText:
        m_markerText += m_text;
        break;
    case Dest::LevelText:
        if (!m_listDefs.empty() && !m_listDefs.back().levels.empty())
            m_listDefs.back().levels.back().text += m_text;
        break;
    case Dest::ShapeName:
        m_shapeProperty += m_text;
        break;
    default:
        break;
    }
    m_text.clear();
}

QTextCharFormat Reader::charFormat()
{
    const CharState& s = m_cur.ch;
    QTextCharFormat f;
    auto font = m_fonts.find(s.font < 0 ? m_defaultFont : s.font);
    if (font == m_fonts.end()) // a font the table does not name is the default one
        font = m_fonts.find(m_defaultFont);
    if (font != m_fonts.end()) {
        // Control characters, line breaks and tabs are removed from the name. An empty name leaves
        // the family unset, so the document's default font shows.
        QString name = keptCharacters(QString::fromUtf8(font->second.name));
        name.remove(QChar::LineSeparator);
        name.remove(QLatin1Char('\t'));
        name = name.trimmed();
        if (!name.isEmpty())
            f.setFontFamilies(QStringList{name});
    }
    // Half points, clamped: \fs21 gives 10.5 points.
    f.setFontPointSize(std::clamp(s.halfPoints, 2, 3276) / 2.0);
    if (s.bold)
        f.setFontWeight(QFont::Bold);
    if (s.italic)
        f.setFontItalic(true);
    // A link is underlined, and blue unless it names its own colour.
    if (s.underline || !s.href.isEmpty())
        f.setFontUnderline(true);
    if (s.strike)
        f.setFontStrikeOut(true);
    if (s.vertical)
        f.setVerticalAlignment(s.vertical > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
    // Index 0, or an index past the table, gives an invalid colour, which leaves the format's
    // colour unset.
    const auto colour = [this](int i) { return i > 0 && i < int(m_colours.size()) ? m_colours[i] : QColor(); };
    if (colour(s.colour).isValid())
        f.setForeground(colour(s.colour));
    else if (!s.href.isEmpty())
        f.setForeground(LinkColour);
    if (colour(s.background).isValid())
        f.setBackground(colour(s.background));
    if (!s.href.isEmpty()) {
        f.setAnchor(true);
        f.setAnchorHref(s.href);
    }
    return f;
}

void Reader::insertText(const QString& raw)
{
    // Text made only of dropped characters places nothing, so it neither enters a cell nor ends a
    // table.
    const QString text = keptCharacters(raw);
    if (text.isEmpty())
        return;
    place();
    QTextCharFormat f = charFormat();
    // Hidden text becomes one object character that carries the text as a property and takes no
    // room.
    if (m_cur.ch.hidden) {
        f.setObjectType(HiddenTextObject);
        f.setProperty(HiddenTextProperty, text);
        insertRun(QString(QChar::ObjectReplacementCharacter), f);
        return;
    }
    insertRun(text, f);
}

// Into the document, or into the cell of the table being read.
void Reader::insertRun(const QString& text, const QTextCharFormat& format)
{
    // While a table is staged, runs go to the last paragraph of the current cell, which place has
    // made.
    if (m_inTable)
        m_rows[m_row].cells[m_col].paragraphs.back().runs.emplace_back(text, format);
    else
        m_cursor.insertText(text, format);
}

// ---- control words -----------------------------------------------------------

bool Reader::destination(const QByteArray& name)
{
    // Destinations read in a way of their own, or skipped whole.
    static const QHash<QByteArray, Dest> plain = {
        {"fonttbl", Dest::FontTable}, {"colortbl", Dest::ColorTable}, {"pict", Dest::Pict},
        {"fldinst", Dest::FieldInst}, {"listtable", Dest::ListTable}, {"listoverridetable", Dest::ListOverrideTable},
        {"listtext", Dest::ListText}, {"pntext", Dest::ListText}, {"pn", Dest::Pn}, {"leveltext", Dest::LevelText},
        {"stylesheet", Dest::Skip}, {"info", Dest::Skip}, {"nonshppict", Dest::Skip}, {"levelnumbers", Dest::Skip},
        {"listname", Dest::Skip}, {"revtbl", Dest::Skip}, {"filetbl", Dest::Skip}, {"pgdsctbl", Dest::Skip},
        {"xmlnstbl", Dest::Skip}, {"rsidtbl", Dest::Skip}, {"generator", Dest::Skip}, {"themedata", Dest::Skip},
        {"colorschememapping", Dest::Skip}, {"latentstyles", Dest::Skip}, {"datastore", Dest::Skip},
        {"bkmkstart", Dest::Skip}, {"bkmkend", Dest::Skip}, {"pnseclvl", Dest::Skip}, {"pntxta", Dest::Skip},
        {"pntxtb", Dest::Skip}, {"userprops", Dest::Skip}, {"docvar", Dest::Skip}, {"xe", Dest::Skip},
        {"tc", Dest::Skip}, {"txe", Dest::Skip}, {"fontemb", Dest::Skip}, {"falt", Dest::Skip},
        {"panose", Dest::Skip}, {"blipuid", Dest::Skip}, {"picprop", Dest::Skip}, {"ftnsep", Dest::Skip},
        {"ftnsepc", Dest::Skip}, {"aftnsep", Dest::Skip}, {"aftnsepc", Dest::Skip},
    };
    // Parts that hold content the document cannot keep.
    static const QSet<QByteArray> lossy = {
        "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf", "footnote",
        "annotation", "object", "shpgrp", "do", "shptxt", "macpict", "pmmetafile",
    };
    // Their content is the text itself, read as ordinary groups.
    if (name == "shppict" || name == "fldrslt")
        return false;
    // A shape keeps its picture among its properties: {\sp{\sn pib}{\sv {\pict ...}}}.
    const bool inShape = m_cur.dest == Dest::Shape || m_cur.dest == Dest::ShapeName || m_cur.dest == Dest::ShapePicture;
    if (name == "shp") {
        // A shape anywhere but in the text is skipped.
        if (m_cur.dest != Dest::Text) {
            setDest(Dest::Skip);
            return true;
        }
        setDest(Dest::Shape);
        // Cleared so that the first picture of this shape is taken.
        m_shapePicture = false;
        return true;
    }
    if (inShape) {
        if (name == "sn") {
            setDest(Dest::ShapeName);
            m_shapeProperty.clear();
            return true;
        }
        if (name == "sv") {
            // Only the value of a property named pib, and only while the shape has no picture yet,
            // is read as the picture; other values are skipped.
            setDest(m_shapeProperty.trimmed() == QLatin1String("pib") && !m_shapePicture ? Dest::ShapePicture : Dest::Skip);
            return true;
        }
        if (name == "shprslt") { // what a reader without shapes shows: the picture again
            setDest(Dest::Skip);
            return true;
        }
        if (name == "shpinst" || name == "sp")
            return true; // a part of the shape, read as the shape
    }

    const auto found = plain.find(name);
    if (found != plain.end()) {
        setDest(*found);
        return true;
    }
    // Content the document cannot keep is skipped and marks the read lossy. Headers and footers
    // are also noted, for the margins set in run.
    if (lossy.contains(name)) {
        m_result.lossy = true;
        m_header = m_header || name.startsWith("header");
        m_footer = m_footer || name.startsWith("footer");
        setDest(Dest::Skip);
        return true;
    }
    // Not a destination: the caller reads it as an ordinary word.
    return false;
}

void Reader::setDest(Dest dest)
{
    // The destination belongs to this group and is finished when the group closes.
    m_cur.dest = dest;
    m_cur.ownsDest = true;
    // A new picture starts empty.
    if (dest == Dest::Pict)
        m_pict = Picture();
    if (dest == Dest::ListText) {
        m_markerText.clear();
        // Remembers the input position, depth and state of the marker group, so that it can be
        // read again as text if a \par turns up inside it.
        m_listTextStart = {m_p, m_stack.size(), m_cur};
    }
}

bool Reader::rereadListTextAsText()
{
    // A start is used at most once, so it is cleared before the checks.
    const ListTextStart start = m_listTextStart;
    m_listTextStart = ListTextStart();
    // No reread when it would exceed the remaining budget, or when the group holding the marker is
    // not text.
    if (!start.at || start.group.dest != Dest::ListText || m_p - start.at > m_rereadBudget || start.depth == 0
        || start.depth > m_stack.size() || m_stack[start.depth - 1].dest != Dest::Text)
        return false;
    // Back to where the marker group's content began, with that group's state but as text;
    // everything read since then is dropped and read again. With a budget of 100 bytes, a 60-byte
    // marker may be reread, leaving 40.
    m_rereadBudget -= m_p - start.at;
    m_p = start.at;
    m_stack.resize(start.depth);
    m_cur = start.group;
    m_cur.dest = Dest::Text;
    m_cur.ownsDest = false;
    m_bytes.clear();
    m_text.clear();
    m_markerText.clear();
    m_skip = 0;
    m_groupStart = m_starred = false;
    return true;
}

void Reader::word(const QByteArray& name, bool hasParam, int param)
{
    // Whether this word opens a group or follows \*, read before both flags are cleared.
    const bool atGroupStart = m_groupStart;
    const bool starred = m_starred;
    m_groupStart = false;
    m_starred = false;
    // \bin is handled even in skipped groups, so its raw bytes are never read as words or braces.
    if (name == "bin") {
        binary(hasParam ? param : 0);
        return;
    }
    if (m_overflow || m_cur.dest == Dest::Skip)
        return;
    if (name == "u") {
        flushBytes();
        if (m_skip > 0) { // a \u inside what an earlier \u skips
            --m_skip;
            return;
        }
        const int unit = param < 0 ? param + 65536 : param;
        addChar(unit >= 0 && unit <= 0xFFFF ? QChar(char16_t(unit)) : QChar(u'?'));
        m_skip = m_cur.uc;
        return;
    }
    if (m_skip > 0) { // a control word stands for one skipped character
        --m_skip;
        return;
    }
    // Words that stand for a character join the run they are in.
    static const QHash<QByteArray, char16_t> characters = {
        {"line", QChar::LineSeparator}, {"tab", u'\t'}, {"nestcell", u'\t'}, {"nestrow", QChar::LineSeparator},
        {"emdash", 0x2014}, {"endash", 0x2013}, {"bullet", 0x2022}, {"lquote", 0x2018}, {"rquote", 0x2019},
        {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},
    };
    if (const auto c = characters.find(name); c != characters.end()) {
        const bool lineBreak = *c == QChar::LineSeparator;
        if (!lineBreak || m_cur.dest == Dest::Text) // no line breaks in names and addresses
            addChar(QChar(*c));
        return;
    }
    // Any other word ends the current run, which belongs to the state before the word.
    flushText();
    // A word can name a destination only at a group's start or after \*.
    if ((atGroupStart || starred) && destination(name))
        return;
    if (starred && name != "shppict" && name != "fldinst" && name != "fldrslt") {
        setDest(Dest::Skip); // an optional destination we do not know
        return;
    }

    // A toggle without a parameter, or with any parameter but 0, turns on: \b is on, \b0 is off.
    const bool on = !hasParam || param != 0;
    CharState& ch = m_cur.ch;
    ParaState& pa = m_cur.para;
    switch (m_cur.dest) {
    case Dest::FontTable:
        // \f opens an entry, replacing any earlier entry with the same number.
        if (name == "f") {
            m_fontEntry = param;
            m_fonts[param] = Font();
        } else if (name == "fcharset" && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].charset = param;
        } else if (name == "cpg" && m_fontEntry >= 0) {
            m_fonts[m_fontEntry].codepage = param;
        }
        return;
    case Dest::ColorTable:
        // Giving one part makes the missing parts 0, so an entry of \red255 alone is pure red.
        if (name == "red") m_red = param, m_green = std::max(m_green, 0), m_blue = std::max(m_blue, 0);
        else if (name == "green") m_green = param, m_red = std::max(m_red, 0), m_blue = std::max(m_blue, 0);
        else if (name == "blue") m_blue = param, m_red = std::max(m_red, 0), m_green = std::max(m_green, 0);
        return;
    case Dest::Pict: {
        Picture& p = m_pict;
        if (name == "pngblip") p.kind = PictureKind::Png, p.known = true;
        else if (name == "jpegblip") p.kind = PictureKind::Jpeg, p.known = true;
        else if (name == "wmetafile") p.kind = PictureKind::Wmf, p.known = true, p.meta = param;
        else if (name == "emfblip") p.kind = PictureKind::Emf, p.known = true;
        else if (name == "dibitmap") p.kind = PictureKind::Dib, p.known = true, p.meta = param;
        else if (name == "picw") p.picw = param;
        else if (name == "pich") p.pich = param;
        else if (name == "picwgoal") p.goalw = param;
        else if (name == "pichgoal") p.goalh = param;
        else if (name == "picscalex") p.scalex = param;
        else if (name == "picscaley") p.scaley = param;
        return;
    }
    case Dest::ListTable:
        // Words before the first \list are ignored. Levels join the last list, and for a repeated
        // \listid the first definition is used.
        if (name == "list") m_listDefs.emplace_back();
        else if (m_listDefs.empty()) return;
        else if (name == "listlevel") m_listDefs.back().levels.emplace_back();
        else if ((name == "levelnfc" || name == "levelnfcn") && !m_listDefs.back().levels.empty()) m_listDefs.back().levels.back().nfc = param;
        else if (name == "listid") {
            m_listDefs.back().id = param;
            if (!m_listDefIndex.contains(param)) // the first of a number counts
                m_listDefIndex.insert(param, int(m_listDefs.size()) - 1);
        }
        return;
    case Dest::Shape:
    case Dest::ShapeName:
    case Dest::ShapePicture:
        return; // position, wrapping, lines: the picture is all that is kept
    case Dest::ListOverrideTable:
        // Each \ls maps to the \listid read last in its override.
        if (name == "listid") m_overrideListId = param;
        else if (name == "ls") m_listOverrides.insert(param, m_overrideListId);
        return;
    case Dest::Pn:
        // \pnlvlbody means decimal only when no style was set before it in this group.
        if (name == "pnlvlblt") pa.pnStyle = QTextListFormat::ListDisc;
        else if (name == "pndec" || (name == "pnlvlbody" && !pa.pnStyle)) pa.pnStyle = QTextListFormat::ListDecimal;
        else if (name == "pnucltr") pa.pnStyle = QTextListFormat::ListUpperAlpha;
        else if (name == "pnlcltr") pa.pnStyle = QTextListFormat::ListLowerAlpha;
        else if (name == "pnucrm") pa.pnStyle = QTextListFormat::ListUpperRoman;
        else if (name == "pnlcrm") pa.pnStyle = QTextListFormat::ListLowerRoman;
        return;
    default:
        break;
    }

    // A paragraph that ends inside its marker's text was written there whole.
    if (m_cur.dest == Dest::ListText && name == "par" && rereadListTextAsText())
        return;
    // Paragraph and table words count only in the text itself.
    static const QSet<QByteArray> bodyOnly = {"par", "page", "cell", "row"};
    if (m_cur.dest != Dest::Text && bodyOnly.contains(name))
        return;

    // Document, section, paragraph and character words.
    if (name == "ansicpg") m_ansiCodepage = param > 0 ? param : 1252;
    else if (name == "deff") m_defaultFont = param;
    else if (name == "uc") m_cur.uc = std::clamp(param, 0, 10);
    else if (name == "paperw" || name == "pgwsxn") m_page.paperWidth = std::clamp(param, 1440, 31680 * 2);
    else if (name == "paperh" || name == "pghsxn") m_page.paperHeight = std::clamp(param, 1440, 31680 * 2);
    else if (name == "margl" || name == "marglsxn") m_page.marginLeft = std::clamp(param, 0, 14400);
    else if (name == "margr" || name == "margrsxn") m_page.marginRight = std::clamp(param, 0, 14400);
    else if (name == "margt" || name == "margtsxn") m_page.marginTop = std::clamp(param, 0, 14400);
    else if (name == "margb" || name == "margbsxn") m_page.marginBottom = std::clamp(param, 0, 14400);
    else if (name == "headery") m_headerY = std::clamp(param, 0, 14400);
    else if (name == "footery") m_footerY = std::clamp(param, 0, 14400);
    else if (name == "landscape" || name == "lndscpsxn") m_page.landscape = true;
    else if (name == "field") {
        // Each \field adds an entry; groups inside it inherit its index.
        m_fields.emplace_back();
        m_cur.field = int(m_fields.size()) - 1;
        m_cur.ownsDest = true;
    } else if (name == "fldrslt") {
        if (m_cur.field >= 0) {
            // The instruction is complete once the result starts. It is parsed, and a link target
            // turns the result's text into a link.
            finishField(m_cur.field);
            ch.href = m_fields[m_cur.field].href;
        }
    }
    // characters
    else if (name == "plain") { const QString href = ch.href; ch = CharState(); ch.href = href; }
    else if (name == "b") ch.bold = on;
    else if (name == "i") ch.italic = on;
    else if (name == "ul" || name == "uld" || name == "uldb" || name == "ulw" || name == "uldash" || name == "ulth" || name == "ulwave") ch.underline = on;
    else if (name == "ulnone") ch.underline = false;
    else if (name == "strike" || name == "striked") ch.strike = on;
    else if (name == "super") ch.vertical = 1;
    else if (name == "sub") ch.vertical = -1;
    else if (name == "nosupersub") ch.vertical = 0;
    else if (name == "v") ch.hidden = on;
    else if (name == "f") ch.font = param;
    else if (name == "fs") ch.halfPoints = hasParam ? std::clamp(param, 2, 3276) : 24;
    else if (name == "cf") ch.colour = param;
    else if (name == "cb" || name == "highlight" || name == "chcbpat") ch.background = param;
    // paragraphs
    else if (name == "pard") pa = ParaState();
    else if (name == "ql") pa.align = 0;
    else if (name == "qc") pa.align = 1;
    else if (name == "qr") pa.align = 2;
    else if (name == "qj") pa.align = 3;
    else if (name == "li") pa.li = std::clamp(param, -31680, 31680);
    else if (name == "ri") pa.ri = std::clamp(param, -31680, 31680);
    else if (name == "fi") pa.fi = std::clamp(param, -31680, 31680);
    else if (name == "sb") pa.sb = std::clamp(param, 0, 31680);
    else if (name == "sa") pa.sa = std::clamp(param, 0, 31680);
    else if (name == "sl") pa.sl = std::clamp(param, -31680, 31680);
    else if (name == "slmult") pa.slmult = on;
    else if (name == "pagebb") pa.pageBreakBefore = on;
    else if (name == "ls") pa.ls = param;
    else if (name == "ilvl") pa.ilvl = std::clamp(param, 0, 8);
    else if (name == "intbl") pa.inTable = true;
    else if (name == "itap") pa.inTable = param > 0;
    else if (name == "par") {
        // \par ends the paragraph and then opens the next.
        finishParagraph();
        newParagraph();
    } else if (name == "page") {
        finishParagraph();
        newParagraph();
        // The break goes before the next paragraph and is applied when that paragraph is
        // formatted.
        m_pageBreakPending = true;
    }
    // tables
    else if (name == "trowd") { m_cells.clear(); m_pendingCell = CellDef(); }
    else if (name == "clmgf") m_pendingCell.hmerge = 1;
    else if (name == "clmrg") m_pendingCell.hmerge = 2;
    else if (name == "clvmgf") m_pendingCell.vmerge = 1;
    else if (name == "clvmrg") m_pendingCell.vmerge = 2;
    else if (name == "cellx") {
        // A row keeps at most MaxColumns definitions. Merge flags read before \cellx belong to
        // that cell.
        m_pendingCell.right = std::clamp(param, 0, MaxColumns * MaxColumnWidth);
        if (m_cells.size() < MaxColumns)
            m_cells.push_back(m_pendingCell);
        m_pendingCell = CellDef();
    } else if (name == "cell") {
        // \cell ends a paragraph as part of a table even without \intbl.
        pa.inTable = true;
        place();
        finishParagraph();
        // The next text enters the next cell.
        ++m_col;
        m_cellPlaced = false;
    } else if (name == "row") {
        endRow();
    }
}

// ---- paragraphs ----------------------------------------------------------------

QTextBlockFormat Reader::blockFormat() const
{
    const ParaState& p = m_cur.para;
    QTextBlockFormat f;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    // Indents and spacing in twips become pixels; zero leaves them unset.
    f.setAlignment(aligns[p.align]);
    if (p.li) f.setLeftMargin(twipsToPixels(p.li));
    if (p.ri) f.setRightMargin(twipsToPixels(p.ri));
    if (p.fi) f.setTextIndent(twipsToPixels(p.fi));
    if (p.sb) f.setTopMargin(twipsToPixels(p.sb));
    if (p.sa) f.setBottomMargin(twipsToPixels(p.sa));
    // With \slmult, sl/240 is a proportion, so \sl360 gives 150 percent. A positive \sl alone is a
    // minimum height, and a negative one an exact height.
    if (p.sl > 0 && p.slmult)
        f.setLineHeight(p.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
    else if (p.sl > 0)
        f.setLineHeight(twipsToPixels(p.sl), QTextBlockFormat::MinimumHeight);
    else if (p.sl < 0)
        f.setLineHeight(twipsToPixels(-p.sl), QTextBlockFormat::FixedHeight);
    if (p.pageBreakBefore || m_pageBreakPending)
        f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    return f;
}

void Reader::finishParagraph()
{
    place();
    formatParagraph();
    // The page break and the marker text belong only to the paragraph that ended.
    m_pageBreakPending = false;
    m_markerText.clear();
}

void Reader::finishLastParagraph()
{
    // Marked first, so the work is done once, whether the outer brace closes or the input ends.
    m_finished = true;
    if (m_cur.dest != Dest::Text)
        return;
    place();
    formatParagraph();
}

// The paragraph ends: its format and its list, in the document or in the cell.
void Reader::formatParagraph()
{
    // In a staged table, the format and list are kept with the cell's paragraph and applied when
    // the table is inserted.
    if (m_inTable) {
        StagedParagraph& p = m_rows[m_row].cells[m_col].paragraphs.back();
        p.format = blockFormat();
        p.formatted = true;
        p.list = listItem();
        return;
    }
    m_cursor.setBlockFormat(blockFormat());
    addToList(m_cursor, listItem());
}

void Reader::newParagraph()
{
    if (m_inTable && m_cellPlaced) {
        m_rows[m_row].cells[m_col].paragraphs.emplace_back();
        return;
    }
    // A plain paragraph: one that went on in a list would join it and leave
    // it again, each a pass over the whole list for Qt.
    m_cursor.insertBlock(QTextBlockFormat());
}

ListItem Reader::listItem() const
{
    ListItem item;
    const ParaState& p = m_cur.para;
    // With neither an override nor old-style numbering, the paragraph is in no list.
    if (p.ls < 0 && !p.pnStyle)
        return item;
    LevelMarker marker;
    if (p.ls >= 0) {
        // Resolves \ls to \listid to a definition, giving -1 when any step is unknown. A level
        // past the definition falls back to the \pn style, then to the marker text.
        const int def = m_listDefIndex.value(m_listOverrides.value(p.ls, INT_MIN), -1);
        if (def >= 0 && p.ilvl < int(m_listDefs[def].levels.size()))
            marker = markerOfLevel(m_listDefs[def].levels[p.ilvl].nfc, m_listDefs[def].levels[p.ilvl].text);
        else if (p.pnStyle)
            marker.style = QTextListFormat::Style(p.pnStyle);
        else
            marker = markerOfText(m_markerText);
    } else {
        marker.style = QTextListFormat::Style(p.pnStyle);
    }
    if (marker.none) // a heading's outline level, say: no marker, no list
        return item;
    item.listed = true;
    // The key joins paragraphs of the same override and level: \ls2 at level 1 gives 513.
    item.key = (qint64(p.ls) << 8) | p.ilvl;
    item.format.setStyle(marker.style);
    // Qt indents lists by level, 1 for level 0.
    item.format.setIndent(p.ilvl + 1);
    if (!marker.prefix.isEmpty())
        item.format.setNumberPrefix(marker.prefix);
    // Bullets take no suffix, and a "." suffix is left to Qt's default.
    if (marker.style != QTextListFormat::ListDisc && marker.style != QTextListFormat::ListCircle
        && marker.style != QTextListFormat::ListSquare && marker.suffix != QLatin1String("."))
        item.format.setNumberSuffix(marker.suffix);
    return item;
}

void Reader::addToList(QTextCursor& cursor, const ListItem& item)
{
    if (!item.listed)
        return;
    QTextList* list = m_lists.value(item.key);
    // A paragraph joins the list under its key only when the formats match. Otherwise a new list
    // takes the key, so the numbering restarts after a change of style.
    if (list && list->format() == item.format) {
        list->add(cursor.block());
        return;
    }
    m_lists.insert(item.key, cursor.createList(item.format));
}

// ---- tables --------------------------------------------------------------------

void Reader::place()
{
    // Only text starts or ends tables.
    if (m_cur.dest != Dest::Text)
        return;
    // The first table paragraph starts staging, and its text enters the current cell.
    if (m_cur.para.inTable) {
        if (!m_inTable) {
            m_inTable = true;
            m_rows.assign(1, StagedRow());
            m_row = 0;
            m_col = 0;
            m_rowPending = false;
            m_cellPlaced = false;
        }
        if (m_rowPending) {
            m_rowPending = false;
            if (m_row >= int(m_rows.size())) // rows ended without a cell hold nothing
                m_rows.resize(m_row + 1);
        }
        if (!m_cellPlaced)
            enterCell();
    } else if (m_inTable) {
        // Text outside a table ends the staged one, inserting it before the text.
        endTable();
    }
}

void Reader::enterCell()
{
    if (m_col >= MaxColumns) // keep further cells of an absurd row in its last one
        m_col = MaxColumns - 1;
    std::vector<StagedCell>& cells = m_rows[m_row].cells;
    // Cells up to the current one are made, so cells that were skipped stay empty.
    if (int(cells.size()) <= m_col)
        cells.resize(m_col + 1);
    m_cellPlaced = true;
}

void Reader::endRow()
{
    if (!m_inTable)
        return;
    if (m_row >= int(m_rows.size()))
        m_rows.resize(m_row + 1);
    // The row takes the cell definitions in force, so a row without its own \trowd reuses the
    // previous ones.
    m_rows[m_row].defs = m_cells;
    ++m_row;
    m_col = 0;
    m_rowPending = true;
    m_cellPlaced = false;
}

namespace {

// Where one row's cells stand among the table's columns.
struct RowLayout {
    std::vector<int> start, span; // per cell
};

// Each cell starts after the one before it and ends at the column whose edge matches its right
// boundary, at least one column wide. With edges {1000, 2000, 3000}, cells at \cellx1000 and
// \cellx3000 get starts 0 and 1 and spans 1 and 2.
RowLayout layOutRow(const std::vector<CellDef>& defs, int cells, const std::vector<int>& edges)
{
    RowLayout row;
    int next = 0;
    // Cells beyond the definitions take one column each.
    for (int i = 0; i < std::max<int>(cells, defs.size()); ++i) {
        int end = next + 1;
        if (i < int(defs.size())) {
            const auto edge = std::lower_bound(edges.begin(), edges.end(), defs[i].right);
            end = std::max(end, int(edge - edges.begin()) + 1);
        }
        // Starts and ends are kept within MaxColumns.
        row.start.push_back(std::min(next, MaxColumns - 1));
        row.span.push_back(std::max(1, std::min(end, MaxColumns) - row.start.back()));
        next = end;
    }
    return row;
}

} // namespace

void Reader::endTable()
{
    m_inTable = false;
    std::vector<StagedRow> rows = std::move(m_rows);
    m_rows.clear();
    if (m_row < int(rows.size()) && rows.back().defs.empty())
        rows.back().defs = m_cells; // a last row that no \row ended

    // The columns' edges are those of all rows together: a row of fewer cells
    // (a heading over the whole width) spans the columns its cells cover.
    std::vector<int> edges;
    for (const StagedRow& r : rows)
        for (const CellDef& d : r.defs)
            edges.push_back(d.right);
    // Sorted, with repeats removed: each edge ends a column.
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<RowLayout> layouts;
    // The furthest any row's last cell reaches, and at least 1.
    int columns = 1;
    for (const StagedRow& r : rows) {
        layouts.push_back(layOutRow(r.defs, int(r.cells.size()), edges));
        const RowLayout& l = layouts.back();
        if (!l.start.empty())
            columns = std::max(columns, l.start.back() + l.span.back());
    }
    columns = std::min(columns, MaxColumns);

    QTextTableFormat tf;
    if (!edges.empty()) {
        QList<QTextLength> widths;
        int left = 0;
        for (int c = 0; c < columns; ++c) {
            // Widths are the gaps between edges, so edges 1000 and 3000 give 1000 and 2000 twips.
            // Columns past the edges repeat the width before them, or take 1440 twips when there
            // is none; each width is clamped to 1..MaxColumnWidth.
            const int right = c < int(edges.size()) ? edges[c] : left + (widths.isEmpty() ? 1440 : pixelsToTwips(widths.back().rawValue()));
            widths.append(QTextLength(QTextLength::FixedLength, twipsToPixels(std::clamp(right - left, 1, MaxColumnWidth))));
            left = std::max(left, right);
        }
        tf.setColumnWidthConstraints(widths);
    }
    tf.setBorder(1);
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setBorderCollapse(true);
    // The table has at least one row.
    QTextTable* table = m_cursor.insertTable(std::max<int>(1, rows.size()), columns, tf);
    // The paragraph mark before the table opened an empty paragraph that the
    // table takes the place of (a frame always has a paragraph before it).
    QTextBlock before = m_doc.findBlock(table->firstPosition() - 1);
    // Only when that block is empty, follows the previous block directly, and lies in the same
    // frame outside any table is the previous paragraph's mark deleted, which joins the two.
    if (before.isValid() && before.length() == 1 && before.previous().isValid()
        && before.previous().position() + before.previous().length() == before.position()
        && m_doc.findBlock(before.previous().position()).blockNumber() == before.blockNumber() - 1) {
        QTextBlock prior = before.previous();
        QTextCursor join(&m_doc);
        join.setPosition(prior.position() + prior.length() - 1);
        if (join.currentFrame() == QTextCursor(before).currentFrame() && !join.currentTable())
            join.deleteChar();
    }

    // Merged cells, merged while the cells are still empty.
    struct Merge { int row, col, rows, cols; };
    std::vector<Merge> merges;
    std::vector<int> open(columns, -1); // per column: the merge a cell below may continue
    for (int r = 0; r < int(rows.size()); ++r) {
        const std::vector<CellDef>& defs = rows[r].defs;
        const RowLayout& l = layouts[r];
        std::vector<bool> continued(columns, false);
        for (int i = 0; i < int(defs.size()) && i < int(l.start.size()); ++i) {
            // A cell merged into the one before it is covered by that cell's span.
            if (defs[i].hmerge == 2)
                continue;
            int span = l.span[i];
            // The first cell of a merge spans to the end of the last merged cell after it.
            if (defs[i].hmerge == 1)
                for (int j = i + 1; j < int(defs.size()) && j < int(l.start.size()) && defs[j].hmerge == 2; ++j)
                    span = l.start[j] + l.span[j] - l.start[i];
            const int c = l.start[i];
            span = std::min(span, columns - c);
            // A cell merged into the one above extends that merge only when it spans the same
            // columns and ended in the row just above; otherwise it starts a merge of its own.
            if (defs[i].vmerge == 2 && open[c] >= 0 && merges[open[c]].cols == span
                && merges[open[c]].row + merges[open[c]].rows == r) {
                ++merges[open[c]].rows;
                continued[c] = true;
                continue;
            }
            merges.push_back({r, c, 1, span});
            // Only the first cell of a vertical merge leaves the merge open for the row below.
            open[c] = defs[i].vmerge == 1 ? int(merges.size()) - 1 : -1;
            continued[c] = true;
        }
        // A column that no cell of this row continued closes its open merge.
        for (int c = 0; c < columns; ++c)
            if (!continued[c])
                open[c] = -1;
    }
    // Qt merges cells one at a time, each merge a pass over all the table's
    // cells: past a budget the rest stay unmerged (a span's text then stands
    // in its first column), so that no table takes long.
    qint64 budget = MergeBudget;
    const qint64 cells = qint64(table->rows()) * columns;
    for (const Merge& m : merges) {
        // Single cells, and merges reaching past the table, are skipped.
        if ((m.rows == 1 && m.cols == 1) || m.row + m.rows > table->rows() || m.col + m.cols > table->columns())
            continue;
        // A table of 1000 rows by 10 columns is charged 10000 per merge, so 2000 merges fit in the
        // budget.
        if ((budget -= cells) < 0)
            break;
        table->mergeCells(m.row, m.col, m.rows, m.cols);
    }

    // The cells' text; a cell merged into another adds what it holds to it.
    std::vector<bool> filled(std::size_t(table->rows()) * columns, false);
    for (int r = 0; r < int(rows.size()); ++r) {
        for (int i = 0; i < int(rows[r].cells.size()); ++i) {
            const StagedCell& staged = rows[r].cells[i];
            // A cell whose start is covered by a merge maps to the merged cell.
            const QTextTableCell cell = table->cellAt(r, std::min(layouts[r].start[i], columns - 1));
            if (!cell.isValid())
                continue;
            const bool covered = cell.row() != r || cell.column() != layouts[r].start[i];
            // An empty covered cell adds nothing; a covered cell with text adds it to the merged
            // cell.
            if (covered && staged.empty())
                continue;
            const std::size_t at = std::size_t(cell.row()) * columns + cell.column();
            fillCell(filled[at] ? cell.lastCursorPosition() : cell.firstCursorPosition(), staged, filled[at]);
            filled[at] = true;
        }
    }
    // Reading goes on in the block after the table.
    m_cursor = table->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
}

void Reader::fillCell(QTextCursor cursor, const StagedCell& cell, bool append)
{
    for (std::size_t k = 0; k < cell.paragraphs.size(); ++k) {
        const StagedParagraph& p = cell.paragraphs[k];
        // Each paragraph after the first, or every paragraph when appending, opens a new block
        // first.
        if (k > 0 || append)
            cursor.insertBlock(QTextBlockFormat());
        for (const auto& [text, format] : p.runs)
            cursor.insertText(text, format);
        // Only paragraphs that ended get their format and list.
        if (p.formatted) {
            cursor.setBlockFormat(p.format);
            addToList(cursor, p.list);
        }
    }
}

// ---- ends of destinations ----------------------------------------------------------

void Reader::finishField(int index)
{
    Field& field = m_fields[index];
    const QString inst = field.instruction.trimmed();
    if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
        // Its result stays, its code is lost; a shape field's code holds
        // nothing but its result, the shape.
        if (!inst.isEmpty() && inst.compare(QLatin1String("SHAPE"), Qt::CaseInsensitive) != 0
            && !inst.startsWith(QLatin1String("SHAPE "), Qt::CaseInsensitive))
            m_result.lossy = true;
        return;
    }
    // The target is the instruction's first quoted part, or else its second word: both HYPERLINK
    // "x" and HYPERLINK x give x.
    const int open = inst.indexOf(QLatin1Char('"'));
    const int close = open >= 0 ? inst.indexOf(QLatin1Char('"'), open + 1) : -1;
    QString target;
    if (open >= 0 && close > open) {
        target = inst.mid(open + 1, close - open - 1);
    } else {
        const QStringList parts = inst.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        target = parts.value(1);
    }
    // An address has no line breaks, tabs or control characters.
    target = keptCharacters(target);
    target.remove(QChar::LineSeparator);
    target.remove(QLatin1Char('\t'));
    if (open > 0 && inst.left(open).contains(QLatin1String("\\l"))) // a place inside the text
        target.prepend(QLatin1Char('#'));
    field.href = target;
}

void Reader::finishDest(Group& closing, Group* parent)
{
    switch (closing.dest) {
    case Dest::Pict:
        finishPicture();
        break;
    case Dest::Pn:
        // The \pn group's style goes to the paragraph that contains it.
        parent->para.pnStyle = closing.para.pnStyle;
        break;
    case Dest::Shape:
        if (!m_shapePicture) // a drawing, a text box: nothing of it is kept
            m_result.lossy = true;
        break;
    default:
        break;
    }
}

void Reader::finishPicture()
{
    Picture p = std::move(m_pict);
    m_pict = Picture();
    // Without a known kind or without bytes, no picture is made; bytes of an unknown kind are
    // lost.
    if (!p.known || p.bytes.isEmpty()) {
        if (!p.bytes.isEmpty())
            m_result.lossy = true;
        return;
    }
    // The picture of a shape stands in the text where the shape is anchored.
    const bool ofShape = m_cur.dest == Dest::ShapePicture;
    // A picture anywhere but in the text or in a shape's picture value is dropped.
    if (m_cur.dest != Dest::Text && !ofShape)
        return;
    const int scalex = std::clamp(p.scalex, 1, 1000);
    const int scaley = std::clamp(p.scaley, 1, 1000);
    double width = 0, height = 0; // on the page, in pixels
    // The size on the page comes from the goal size in twips, scaled; otherwise from the image's
    // own pixel size, scaled; otherwise from the metafile size. \picwgoal1440 at scale 50 gives 48
    // pixels.
    if (p.goalw > 0 && p.goalh > 0) {
        width = twipsToPixels(double(p.goalw) * scalex / 100.0);
        height = twipsToPixels(double(p.goalh) * scaley / 100.0);
    } else if (p.kind == PictureKind::Png || p.kind == PictureKind::Jpeg) {
        QBuffer buffer(&p.bytes);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        width = size.width() * scalex / 100.0;
        height = size.height() * scaley / 100.0;
    } else {
        // Metafile sizes are in hundredths of a millimetre.
        width = p.picw * 96.0 / 2540.0 * scalex / 100.0;
        height = p.pich * 96.0 / 2540.0 * scaley / 100.0;
    }
    // A size that cannot be found gives 64 by 64.
    if (width <= 0 || height <= 0)
        width = height = 64;
    width = std::min<double>(width, MaxPictureSide);
    height = std::min<double>(height, MaxPictureSide);

    const QString name = m_doc.newPictureName();
    m_doc.addPicture(name, p.bytes);
    QTextImageFormat f;
    f.setName(name);
    f.setWidth(width);
    f.setHeight(height);
    f.setProperty(PictureKindProperty, int(p.kind));
    f.setProperty(PictureWidthProperty, p.picw);
    f.setProperty(PictureHeightProperty, p.pich);
    f.setProperty(PictureScaleXProperty, scalex);
    f.setProperty(PictureScaleYProperty, scaley);
    f.setProperty(PictureMetaProperty, p.meta);
    // Briefly read as text, so that place puts the picture where the shape is anchored; the
    // shape's destination is then restored.
    if (ofShape) {
        m_shapePicture = true;
        const Dest shape = m_cur.dest;
        m_cur.dest = Dest::Text;
        place();
        m_cur.dest = shape;
    } else {
        place();
    }
    insertRun(QString(QChar::ObjectReplacementCharacter), f);
}

} // namespace

RtfReader::Result RtfReader::read(const QByteArray& rtf, RichDocument& document)
{
    // The text, pictures and page set-up are emptied first.
    document.reset();
    const bool undo = document.isUndoRedoEnabled();
    // No undo steps while reading, and the read document starts unmodified.
    document.setUndoRedoEnabled(false);
    Reader reader(rtf, document);
    const Result result = reader.run();
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    return result;
}

} // namespace RichText
