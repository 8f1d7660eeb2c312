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

constexpr int MaxWordLength = 32;
constexpr int MaxColumns = 64;
constexpr int MaxColumnWidth = 31680; // twips: 22 inches
constexpr int MaxPictureSide = 20000; // pixels on the page, whatever a picture claims
const QColor LinkColour(0, 0, 255);

struct CharState {
    int font = -1; // the default font
    int halfPoints = 24;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    bool hidden = false;
    int vertical = 0; // 1 superscript, -1 subscript
    int colour = 0;
    int background = 0;
    QString href;
    bool operator==(const CharState&) const = default;
};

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

enum class Dest { Text, Skip, FontTable, ColorTable, Pict, FieldInst, ListText, ListTable, ListOverrideTable, LevelText, Pn };

struct Group {
    CharState ch;
    ParaState para;
    Dest dest = Dest::Text;
    bool ownsDest = false; // this group opened its destination
    int uc = 1;
    int field = -1;
};

struct Font {
    QByteArray name;
    int charset = -1;
    int codepage = 0;
};

struct Picture {
    PictureKind kind = PictureKind::Png;
    bool known = false;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100, meta = 0;
    QByteArray bytes;
    int nibble = -1;
};

struct Field {
    QString instruction;
    QString href;
};

struct ListDef {
    int id = 0;
    struct Level { int nfc = 0; QString text; };
    std::vector<Level> levels;
};

struct CellDef {
    int right = 0;
    int hmerge = 0; // 1 first of a merge, 2 merged into the one before
    int vmerge = 0; // 1 first of a merge, 2 merged into the one above
};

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

QTextListFormat::Style styleOfNfc(int nfc, const QString& levelText)
{
    switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 23:
    case 255:
        if (levelText.contains(QLatin1Char('o')))
            return QTextListFormat::ListCircle;
        if (levelText.contains(QChar(0x25AA)) || levelText.contains(QChar(0xF0A7)))
            return QTextListFormat::ListSquare;
        return QTextListFormat::ListDisc;
    default: return QTextListFormat::ListDecimal;
    }
}

// The marker a reader without lists shows, which tells its kind.
QTextListFormat::Style styleOfMarker(const QString& marker)
{
    const QString m = marker.trimmed();
    if (m.isEmpty())
        return QTextListFormat::ListDisc;
    const QChar c = m.at(0);
    if (c.isDigit())
        return QTextListFormat::ListDecimal;
    if (m.startsWith(QLatin1String("I")) || m.startsWith(QLatin1String("V")) || m.startsWith(QLatin1String("X")))
        return QTextListFormat::ListUpperRoman;
    if (c.isUpper())
        return QTextListFormat::ListUpperAlpha;
    if (c.isLower() && c != QLatin1Char('o'))
        return QTextListFormat::ListLowerAlpha;
    if (c == QLatin1Char('o'))
        return QTextListFormat::ListCircle;
    return QTextListFormat::ListDisc;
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
        if ((u < 0x20 && u != '\t') || u == 0x7F || u == QChar::ObjectReplacementCharacter || u == QChar::ParagraphSeparator
            || u == 0xFDD0 || u == 0xFDD1 || u == 0xFEFF)
            continue;
        kept += c;
    }
    return kept;
}

class Reader {
public:
    Reader(const QByteArray& input, RichDocument& document)
        : m_p(input.constData()), m_end(input.constData() + input.size()), m_doc(document), m_cursor(&document)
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

    // ---- destinations ----
    void setDest(Dest dest);
    void finishDest(Group& closing, Group* parent);
    void finishPicture();
    void finishField(int index);
    bool destination(const QByteArray& name);

    // ---- paragraphs, lists, tables ----
    void place();
    void finishParagraph();
    QTextBlockFormat blockFormat() const;
    void addToList();
    void startTable();
    void endTable();
    void enterCell();

    const char* m_p;
    const char* m_end;
    RichDocument& m_doc;
    QTextCursor m_cursor;
    RtfReader::Result m_result;

    std::vector<Group> m_stack;
    Group m_cur;
    int m_overflow = 0; // groups opened beyond the depth limit, read as skipped
    bool m_starred = false; // "\*" seen right after "{"
    bool m_groupStart = false;
    int m_skip = 0;

    QByteArray m_bytes;
    QString m_text;

    std::map<int, Font> m_fonts;
    int m_fontEntry = -1;
    int m_defaultFont = 0;
    int m_ansiCodepage = 1252;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;
    std::vector<QColor> m_colours;
    int m_red = -1, m_green = -1, m_blue = -1;

    Picture m_pict;
    std::vector<Field> m_fields;
    std::vector<ListDef> m_listDefs;
    QHash<int, int> m_listOverrides; // \ls -> \listid
    int m_overrideListId = 0;
    QHash<qint64, QTextList*> m_lists;
    QString m_markerText;

    std::vector<CellDef> m_cells;
    CellDef m_pendingCell;
    QTextTable* m_table = nullptr;
    int m_row = 0, m_col = 0;
    bool m_rowPending = false;
    bool m_cellPlaced = false;
    struct Merge { int row, col, rows, cols; };
    std::vector<Merge> m_merges;
    std::vector<int> m_vmergeStart;

    PageSetup m_page;
    bool m_pageBreakPending = false;
    bool m_finished = false; // the last paragraph has its format
    void finishLastParagraph();
};

RtfReader::Result Reader::run()
{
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
            pictHex();
        } else {
            plainBytes();
        }
    }
    flushText();
    while (!m_stack.empty()) // unclosed groups end with the input
        closeGroup();
    if (!m_finished)
        finishLastParagraph();
    if (m_table)
        endTable();
    m_doc.setPageSetup(m_page);
    m_cursor.endEditBlock();
    return m_result;
}

void Reader::openGroup()
{
    flushText();
    m_skip = 0;
    if (m_overflow || int(m_stack.size()) >= RtfReader::MaxDepth) {
        ++m_overflow;
        return;
    }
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
    while (m_p < m_end && *m_p != '\\' && *m_p != '{' && *m_p != '}')
        ++m_p;
    for (const char* q = start; q < m_p; ++q) {
        const char c = *q;
        if (c == '\r' || c == '\n')
            continue;
        if (m_skip > 0) {
            --m_skip;
            continue;
        }
        addByte(c);
    }
    m_groupStart = false;
}

void Reader::pictHex()
{
    // Pictures are the bulk of large texts: decode the hex in one pass.
    static const auto nibbles = [] {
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
        if (v < 0)
            continue;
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
    if (!std::isalpha(static_cast<unsigned char>(c))) {
        ++m_p;
        symbol(c);
        return;
    }
    const char* start = m_p;
    while (m_p < m_end && std::isalpha(static_cast<unsigned char>(*m_p)))
        ++m_p;
    // An over-long word is no word we know: read past it and ignore it.
    const QByteArray name = m_p - start <= MaxWordLength ? QByteArray(start, m_p - start) : QByteArray("?");
    bool hasParam = false;
    bool negative = false;
    qint64 value = 0;
    if (m_p < m_end && *m_p == '-' && m_p + 1 < m_end && std::isdigit(static_cast<unsigned char>(m_p[1]))) {
        negative = true;
        ++m_p;
    }
    while (m_p < m_end && std::isdigit(static_cast<unsigned char>(*m_p))) {
        hasParam = true;
        if (value < qint64(INT_MAX) + 1)
            value = value * 10 + (*m_p - '0');
        ++m_p;
    }
    if (negative)
        value = -value;
    value = std::clamp<qint64>(value, INT_MIN, INT_MAX);
    if (m_p < m_end && *m_p == ' ')
        ++m_p;
    word(name, hasParam, int(value));
}

void Reader::symbol(char c)
{
    if (c == '*') {
        m_starred = true;
        return;
    }
    if (c == '\'') {
        int v = 0;
        int digits = 0;
        while (digits < 2 && m_p < m_end && std::isxdigit(static_cast<unsigned char>(*m_p))) {
            v = v * 16 + QByteArray(1, *m_p).toInt(nullptr, 16);
            ++m_p;
            ++digits;
        }
        m_groupStart = false;
        if (m_overflow || digits == 0)
            return;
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
    case '\\': case '{': case '}':
        if (!skipOne())
            addByte(c);
        break;
    case '~': if (!skipOne()) addChar(QChar(0x00A0)); break;
    case '_': if (!skipOne()) addChar(QChar(0x2011)); break;
    case '-': if (!skipOne()) addChar(QChar(0x00AD)); break;
    case '\r': case '\n': word("par", false, 0); break;
    case '\t': word("tab", false, 0); break;
    default: break;
    }
}

bool Reader::skipOne()
{
    if (m_skip <= 0)
        return false;
    --m_skip;
    return true;
}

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
    if (m_cur.dest == Dest::Skip || m_cur.dest == Dest::Pict || m_cur.dest == Dest::ListTable
        || m_cur.dest == Dest::ListOverrideTable || m_cur.dest == Dest::Pn)
        return;
    if (m_cur.dest == Dest::ColorTable) {
        if (c == ';') {
            m_colours.push_back(m_red < 0 ? QColor() : QColor(std::clamp(m_red, 0, 255), std::clamp(m_green, 0, 255), std::clamp(m_blue, 0, 255)));
            m_red = m_green = m_blue = -1;
        }
        return;
    }
    if (m_cur.dest == Dest::FontTable && c == ';') {
        flushText();
        m_fontEntry = -1;
        return;
    }
    m_bytes.append(c);
}

void Reader::addChar(QChar c)
{
    if (m_cur.dest == Dest::Text || m_cur.dest == Dest::FieldInst || m_cur.dest == Dest::ListText
        || m_cur.dest == Dest::LevelText || m_cur.dest == Dest::FontTable) {
        flushBytes();
        m_text.append(c);
    }
}

QStringDecoder& Reader::decoderFor(int font)
{
    int codepage = m_ansiCodepage;
    const auto f = m_fonts.find(font < 0 ? m_defaultFont : font);
    if (f != m_fonts.end())
        codepage = f->second.codepage > 0 ? f->second.codepage : codepageOfCharset(f->second.charset, m_ansiCodepage);
    auto& slot = m_decoders[codepage];
    if (!slot) {
        slot = std::make_unique<QStringDecoder>(decoderName(codepage).constData(), QStringConverter::Flag::Stateless);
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
    const int font = m_cur.dest == Dest::FontTable ? m_fontEntry : m_cur.ch.font;
    m_text += decoderFor(font).decode(m_bytes);
    m_bytes.clear();
}

void Reader::flushText()
{
    flushBytes();
    if (m_text.isEmpty())
        return;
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
    default:
        break;
    }
    m_text.clear();
}

QTextCharFormat Reader::charFormat()
{
    const CharState& s = m_cur.ch;
    QTextCharFormat f;
    const auto font = m_fonts.find(s.font < 0 ? m_defaultFont : s.font);
    if (font != m_fonts.end()) {
        QString name = keptCharacters(QString::fromUtf8(font->second.name));
        name.remove(QChar::LineSeparator);
        name.remove(QLatin1Char('\t'));
        name = name.trimmed();
        if (!name.isEmpty())
            f.setFontFamilies(QStringList{name});
    }
    f.setFontPointSize(std::clamp(s.halfPoints, 2, 3276) / 2.0);
    if (s.bold)
        f.setFontWeight(QFont::Bold);
    if (s.italic)
        f.setFontItalic(true);
    if (s.underline || !s.href.isEmpty())
        f.setFontUnderline(true);
    if (s.strike)
        f.setFontStrikeOut(true);
    if (s.vertical)
        f.setVerticalAlignment(s.vertical > 0 ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript);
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
    const QString text = keptCharacters(raw);
    if (text.isEmpty())
        return;
    place();
    QTextCharFormat f = charFormat();
    if (m_cur.ch.hidden) {
        f.setObjectType(HiddenTextObject);
        f.setProperty(HiddenTextProperty, text);
        m_cursor.insertText(QString(QChar::ObjectReplacementCharacter), f);
        return;
    }
    m_cursor.insertText(text, f);
}

// ---- control words -----------------------------------------------------------

bool Reader::destination(const QByteArray& name)
{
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
        "annotation", "object", "shp", "shpgrp", "do", "shptxt", "macpict", "pmmetafile",
    };
    if (name == "shppict" || name == "fldrslt")
        return false;
    const auto found = plain.find(name);
    if (found != plain.end()) {
        setDest(*found);
        return true;
    }
    if (lossy.contains(name)) {
        m_result.lossy = true;
        setDest(Dest::Skip);
        return true;
    }
    return false;
}

void Reader::setDest(Dest dest)
{
    m_cur.dest = dest;
    m_cur.ownsDest = true;
    if (dest == Dest::Pict)
        m_pict = Picture();
    if (dest == Dest::ListText)
        m_markerText.clear();
}

void Reader::word(const QByteArray& name, bool hasParam, int param)
{
    const bool atGroupStart = m_groupStart;
    const bool starred = m_starred;
    m_groupStart = false;
    m_starred = false;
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
    flushText();
    if ((atGroupStart || starred) && destination(name))
        return;
    if (starred && name != "shppict" && name != "fldinst") {
        setDest(Dest::Skip); // an optional destination we do not know
        return;
    }

    const bool on = !hasParam || param != 0;
    CharState& ch = m_cur.ch;
    ParaState& pa = m_cur.para;
    switch (m_cur.dest) {
    case Dest::FontTable:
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
        if (name == "list") m_listDefs.emplace_back();
        else if (m_listDefs.empty()) return;
        else if (name == "listlevel") m_listDefs.back().levels.emplace_back();
        else if ((name == "levelnfc" || name == "levelnfcn") && !m_listDefs.back().levels.empty()) m_listDefs.back().levels.back().nfc = param;
        else if (name == "listid") m_listDefs.back().id = param;
        return;
    case Dest::ListOverrideTable:
        if (name == "listid") m_overrideListId = param;
        else if (name == "ls") m_listOverrides.insert(param, m_overrideListId);
        return;
    case Dest::Pn:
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
    else if (name == "landscape" || name == "lndscpsxn") m_page.landscape = true;
    else if (name == "field") {
        m_fields.emplace_back();
        m_cur.field = int(m_fields.size()) - 1;
        m_cur.ownsDest = true;
    } else if (name == "fldrslt") {
        if (m_cur.field >= 0) {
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
        finishParagraph();
        m_cursor.insertBlock();
    } else if (name == "page") {
        finishParagraph();
        m_cursor.insertBlock();
        m_pageBreakPending = true;
    }
    // tables
    else if (name == "trowd") { m_cells.clear(); m_pendingCell = CellDef(); }
    else if (name == "clmgf") m_pendingCell.hmerge = 1;
    else if (name == "clmrg") m_pendingCell.hmerge = 2;
    else if (name == "clvmgf") m_pendingCell.vmerge = 1;
    else if (name == "clvmrg") m_pendingCell.vmerge = 2;
    else if (name == "cellx") {
        m_pendingCell.right = std::clamp(param, 0, MaxColumns * MaxColumnWidth);
        if (m_cells.size() < MaxColumns)
            m_cells.push_back(m_pendingCell);
        m_pendingCell = CellDef();
    } else if (name == "cell") {
        pa.inTable = true;
        place();
        finishParagraph();
        ++m_col;
        m_cellPlaced = false;
    } else if (name == "row") {
        if (m_table) {
            for (int c = 0; c < int(m_cells.size()) && c < m_table->columns(); ++c) {
                const CellDef& d = m_cells[c];
                if (d.hmerge == 1) {
                    int span = 1;
                    while (c + span < int(m_cells.size()) && m_cells[c + span].hmerge == 2)
                        ++span;
                    if (span > 1)
                        m_merges.push_back({m_row, c, 1, span});
                }
                if (int(m_vmergeStart.size()) <= c)
                    m_vmergeStart.resize(c + 1, -1);
                if (d.vmerge == 1) {
                    m_vmergeStart[c] = m_row;
                } else if (d.vmerge == 2 && m_vmergeStart[c] >= 0) {
                    const int start = m_vmergeStart[c];
                    auto it = std::find_if(m_merges.begin(), m_merges.end(), [&](const Merge& m) { return m.row == start && m.col == c && m.cols == 1; });
                    if (it == m_merges.end())
                        m_merges.push_back({start, c, m_row - start + 1, 1});
                    else
                        it->rows = m_row - start + 1;
                } else {
                    m_vmergeStart[c] = -1;
                }
            }
            ++m_row;
            m_col = 0;
            m_rowPending = true;
            m_cellPlaced = false;
        }
    }
}

// ---- paragraphs ----------------------------------------------------------------

QTextBlockFormat Reader::blockFormat() const
{
    const ParaState& p = m_cur.para;
    QTextBlockFormat f;
    static const Qt::Alignment aligns[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify};
    f.setAlignment(aligns[p.align]);
    if (p.li) f.setLeftMargin(twipsToPixels(p.li));
    if (p.ri) f.setRightMargin(twipsToPixels(p.ri));
    if (p.fi) f.setTextIndent(twipsToPixels(p.fi));
    if (p.sb) f.setTopMargin(twipsToPixels(p.sb));
    if (p.sa) f.setBottomMargin(twipsToPixels(p.sa));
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
    m_cursor.setBlockFormat(blockFormat());
    m_pageBreakPending = false;
    addToList();
    m_markerText.clear();
}

void Reader::finishLastParagraph()
{
    m_finished = true;
    if (m_cur.dest != Dest::Text)
        return;
    place();
    m_cursor.setBlockFormat(blockFormat());
    addToList();
}

void Reader::addToList()
{
    const ParaState& p = m_cur.para;
    if (p.ls < 0 && !p.pnStyle)
        return;
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    if (p.ls >= 0) {
        const int listId = m_listOverrides.value(p.ls, INT_MIN);
        const auto def = std::find_if(m_listDefs.begin(), m_listDefs.end(), [&](const ListDef& d) { return d.id == listId; });
        if (def != m_listDefs.end() && p.ilvl < int(def->levels.size()))
            style = styleOfNfc(def->levels[p.ilvl].nfc, def->levels[p.ilvl].text);
        else if (p.pnStyle)
            style = QTextListFormat::Style(p.pnStyle);
        else
            style = styleOfMarker(m_markerText);
    } else {
        style = QTextListFormat::Style(p.pnStyle);
    }
    const qint64 key = (qint64(p.ls) << 8) | p.ilvl;
    QTextList* list = m_lists.value(key);
    if (list && list->format().style() == style) {
        list->add(m_cursor.block());
        return;
    }
    QTextListFormat lf;
    lf.setStyle(style);
    lf.setIndent(p.ilvl + 1);
    m_lists.insert(key, m_cursor.createList(lf));
}

// ---- tables --------------------------------------------------------------------

void Reader::place()
{
    if (m_cur.dest != Dest::Text)
        return;
    if (m_cur.para.inTable) {
        if (!m_table)
            startTable();
        if (m_rowPending) {
            m_rowPending = false;
            if (m_row >= m_table->rows()) // rows ended without a cell hold nothing
                m_table->appendRows(m_row - m_table->rows() + 1);
        }
        if (!m_cellPlaced)
            enterCell();
    } else if (m_table) {
        endTable();
    }
}

void Reader::startTable()
{
    const int columns = std::max<int>(1, m_cells.size());
    QTextTableFormat tf;
    QList<QTextLength> widths;
    int left = 0;
    for (const CellDef& c : m_cells) {
        widths.append(QTextLength(QTextLength::FixedLength, twipsToPixels(std::clamp(c.right - left, 1, MaxColumnWidth))));
        left = std::max(left, c.right);
    }
    if (!widths.isEmpty())
        tf.setColumnWidthConstraints(widths);
    tf.setBorder(1);
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setBorderCollapse(true);
    m_table = m_cursor.insertTable(1, columns, tf);
    // The paragraph mark before the table opened an empty paragraph that the
    // table takes the place of (a frame always has a paragraph before it).
    QTextBlock before = m_doc.findBlock(m_table->firstPosition() - 1);
    if (before.isValid() && before.length() == 1 && before.previous().isValid()
        && before.previous().position() + before.previous().length() == before.position()
        && m_doc.findBlock(before.previous().position()).blockNumber() == before.blockNumber() - 1) {
        QTextBlock prior = before.previous();
        QTextCursor join(&m_doc);
        join.setPosition(prior.position() + prior.length() - 1);
        if (join.currentFrame() == QTextCursor(before).currentFrame() && !join.currentTable())
            join.deleteChar();
    }
    m_row = 0;
    m_col = 0;
    m_rowPending = false;
    m_cellPlaced = false;
    m_merges.clear();
    m_vmergeStart.clear();
}

void Reader::enterCell()
{
    if (m_col >= m_table->columns()) {
        if (m_table->columns() >= MaxColumns) { // keep further cells of an absurd row in its last one
            m_col = m_table->columns() - 1;
        } else {
            m_table->appendColumns(m_col - m_table->columns() + 1);
        }
    }
    const QTextTableCell cell = m_table->cellAt(std::min(m_row, m_table->rows() - 1), m_col);
    if (cell.isValid())
        m_cursor = cell.lastCursorPosition();
    m_cellPlaced = true;
}

void Reader::endTable()
{
    for (const Merge& m : m_merges)
        if (m.row + m.rows <= m_table->rows() && m.col + m.cols <= m_table->columns())
            m_table->mergeCells(m.row, m.col, m.rows, m.cols);
    m_cursor = m_table->lastCursorPosition();
    m_cursor.movePosition(QTextCursor::NextBlock);
    m_table = nullptr;
    m_merges.clear();
}

// ---- ends of destinations ----------------------------------------------------------

void Reader::finishField(int index)
{
    Field& field = m_fields[index];
    const QString inst = field.instruction.trimmed();
    if (!inst.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive)) {
        if (!inst.isEmpty())
            m_result.lossy = true; // its result text stays, its code is lost
        return;
    }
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
        parent->para.pnStyle = closing.para.pnStyle;
        break;
    default:
        break;
    }
}

void Reader::finishPicture()
{
    Picture p = std::move(m_pict);
    m_pict = Picture();
    if (!p.known || p.bytes.isEmpty()) {
        if (!p.bytes.isEmpty())
            m_result.lossy = true;
        return;
    }
    if (m_cur.dest != Dest::Text)
        return;
    const int scalex = std::clamp(p.scalex, 1, 1000);
    const int scaley = std::clamp(p.scaley, 1, 1000);
    double width = 0, height = 0; // on the page, in pixels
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
    place();
    m_cursor.insertImage(f);
}

} // namespace

RtfReader::Result RtfReader::read(const QByteArray& rtf, RichDocument& document)
{
    document.reset();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    Reader reader(rtf, document);
    const Result result = reader.run();
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    return result;
}

} // namespace RichText
