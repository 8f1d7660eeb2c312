/*
 * Tests the RTF reader and writer of the rich text library against hand-written RTF fragments,
 * files written by other programs, and hostile input. Most tests read RTF into a RichDocument and
 * then inspect blocks, fragments, tables or page setup through Qt's text classes. Many tests end
 * by writing the document, reading it back and writing it again. This checks that one round trip
 * gives the same document dump and the same bytes. The helpers in the anonymous namespace build
 * inputs (encoded pictures, fonts) and pull out what the tests compare (visible text, the first
 * table).
 */
#include "DocumentDump.h"

#include "Platform/RichText/PlainText.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"
#include "Platform/RichText/RtfWriter.h"
#include "Platform/RichText/TextFormat.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QTextTable>
#include <QtTest>

using namespace RichText;

namespace {

// Encodes a picture of the given size and colour in the named Qt image format and returns the
// encoded bytes. The top-left quarter is painted black, so the picture has two colours.
QByteArray encodedPicture(const char* format, QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QPainter(&image).fillRect(QRect(QPoint(0, 0), size / 2), Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A character format naming one font family at the given point size; the tests start every run
// from it so that the fonts the reader and writer see are explicit.
QTextCharFormat font(const QString& family, double points)
{
    QTextCharFormat f;
    f.setFontFamilies(QStringList{family});
    f.setFontPointSize(points);
    return f;
}

// True when every byte is below 0x80. The cast to unsigned char matters: with a signed char, bytes
// 0x80 to 0xFF are negative and would pass the test.
bool isSevenBit(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text as shown, paragraphs and cells in order, without pictures and hidden runs.
QString visibleText(const RichDocument& doc)
{
    // Each block's visible runs are joined, then line separators inside a block become CRLF, and
    // blocks are joined with CRLF too. So "a\line b" in one paragraph and two paragraphs "a", "b"
    // both give "a\r\nb".
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString text;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().isImageFormat() && it.fragment().charFormat().objectType() != HiddenTextObject)
                text += it.fragment().text();
        blocks << text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
    }
    return blocks.join(QStringLiteral("\r\n"));
}

// Looks only at frames directly under the root frame, so a table nested in a cell is not found;
// returns nullptr when the document has no top-level table.
QTextTable* firstTable(const RichDocument& doc)
{
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* table = qobject_cast<QTextTable*>(it.currentFrame()))
            return table;
    return nullptr;
}

// What is written of a document reads back the same and writes the same again.
void checkWritingIsStable(const RichDocument& doc)
{
    // Two checks: the text read back must dump like the original, and writing it again must give
    // byte-for-byte the same RTF. The second check catches formats that read back equal but are
    // written differently.
    const QByteArray written = RtfWriter::write(doc);
    RichDocument back;
    RtfReader::read(written, back);
    QCOMPARE(dumpDocument(back), dumpDocument(doc));
    QCOMPARE(RtfWriter::write(back), written);
}

// Built by string literal concatenation with a macro set by the build, so the folder is fixed at
// compile time.
QString filesFolder() { return QStringLiteral(VELMORA_SOURCE_DIR "/tests/richtext/files"); }

} // namespace

// QtTest calls each private slot as a test; a slot ending in _data fills a table of rows, and its
// partner slot runs once per row, fetching the columns with QFETCH.
class TestRtf : public QObject {
    Q_OBJECT
private slots:
    void everyFeatureSurvivesWritingAndReading();
    void readsText_data();
    void readsText();
    void readsFormatsOfOtherWriters();
    void picturesKeepTheirBytes();
    void tablesKeepMergedCells();
    void rowsKeepTheirOwnCellEdges();
    void readingTwiceWritesTheSame_data();
    void readingTwiceWritesTheSame();
    void layoutsOfOtherWriters();
    void detectsTheStoredKind_data();
    void detectsTheStoredKind();
    void filesOfOtherProgramsRead_data();
    void filesOfOtherProgramsRead();
    void hostileInputDegradesToText_data();
    void hostileInputDegradesToText();
};

// A document holding each thing rich text keeps, built as the editor would.
void TestRtf::everyFeatureSurvivesWritingAndReading()
{
    // The paper is wider than it is tall, which matches the landscape flag set below.
    RichDocument doc;
    PageSetup page;
    page.paperWidth = 16838;
    page.paperHeight = 11906;
    page.marginLeft = 1000;
    page.landscape = true;
    doc.setPageSetup(page);
    QTextCursor c(&doc);

    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setTopMargin(12);
    centred.setBottomMargin(6);
    c.setBlockFormat(centred);
    QTextCharFormat title = font(QStringLiteral("Arial"), 16);
    title.setFontWeight(QFont::Bold);
    // The title mixes Cyrillic, guillemets and an em dash. None of these are 7-bit, so the writer
    // must escape them, and the 7-bit check after writing depends on that.
    c.insertText(QStringLiteral("Приказ № 5 «О школе» — 1998"), title);

    QTextBlockFormat body;
    body.setAlignment(Qt::AlignJustify);
    body.setLeftMargin(20);
    body.setRightMargin(10);
    // A negative first-line indent gives a hanging line, so the writer must carry a signed value.
    body.setTextIndent(-8);
    body.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    c.insertBlock(body);
    QTextCharFormat italic = font(QStringLiteral("Times New Roman"), 12);
    italic.setFontItalic(true);
    italic.setFontUnderline(true);
    italic.setForeground(QColor(200, 0, 0));
    // Braces, the backslash and the tab are all RTF syntax, so each must be escaped on writing and
    // restored on reading.
    c.insertText(QStringLiteral("Курсив {скобки} \\ и табуляция\tи разрыв"), italic);
    // The line separator is a line break inside this paragraph, not a new block. The emoji lies
    // outside the Basic Multilingual Plane, so it must be written as a surrogate pair.
    c.insertText(QString(QChar::LineSeparator) + QStringLiteral("Ελληνικά, 中文, 😀"), font(QStringLiteral("Courier New"), 10));
    QTextCharFormat marks = font(QStringLiteral("Times New Roman"), 12);
    marks.setFontStrikeOut(true);
    marks.setBackground(QColor(255, 255, 0));
    c.insertText(QStringLiteral(" зачёркнуто"), marks);
    QTextCharFormat sup = font(QStringLiteral("Times New Roman"), 12);
    sup.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    c.insertText(QStringLiteral("2"), sup);
    QTextCharFormat sub = font(QStringLiteral("Times New Roman"), 12);
    sub.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    c.insertText(QStringLiteral("i"), sub);

    // a link and a hidden run
    QTextBlockFormat fixed;
    // This paragraph covers two more block settings: a fixed line height and a page break before
    // it.
    fixed.setLineHeight(20, QTextBlockFormat::FixedHeight);
    fixed.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(fixed);
    QTextCharFormat link = font(QStringLiteral("Times New Roman"), 12);
    link.setAnchor(true);
    // The target holds a backslash, braces and non-ASCII letters, each of which must survive
    // escaping inside the link field.
    link.setAnchorHref(QStringLiteral("https://example.org/путь\\к?a={1}&b=2"));
    link.setFontUnderline(true);
    link.setForeground(QColor(0, 0, 255));
    c.insertText(QStringLiteral("ссылка"), link);
    QTextCharFormat hidden = font(QStringLiteral("Times New Roman"), 12);
    hidden.setObjectType(HiddenTextObject);
    hidden.setProperty(HiddenTextProperty, QStringLiteral("скрытый текст"));
    // The hidden run is one object replacement character; its text lives in the property above,
    // and visibleText skips it by its object type.
    c.insertText(QString(QChar::ObjectReplacementCharacter), hidden);
    c.insertText(QStringLiteral(" после"), font(QStringLiteral("Times New Roman"), 12));

    // lists
    QTextBlockFormat minimum;
    minimum.setLineHeight(18, QTextBlockFormat::MinimumHeight);
    c.insertBlock(minimum);
    QTextListFormat numbered;
    numbered.setStyle(QTextListFormat::ListDecimal);
    numbered.setIndent(1);
    // createList makes the current block the list's first item; the next block is joined to the
    // same list by add(), giving one list of two items.
    QTextList* list = c.createList(numbered);
    c.insertText(QStringLiteral("первый"), font(QStringLiteral("Times New Roman"), 12));
    c.insertBlock(minimum);
    list->add(c.block());
    c.insertText(QStringLiteral("второй"), font(QStringLiteral("Times New Roman"), 12));
    // Each of these styles gets a new block and its own list at indent 2, so every list marker
    // kind the writer knows is written once.
    for (auto style : {QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare,
                       QTextListFormat::ListUpperRoman, QTextListFormat::ListLowerAlpha}) {
        c.insertBlock(QTextBlockFormat());
        QTextListFormat lf;
        lf.setStyle(style);
        lf.setIndent(2);
        c.createList(lf);
        c.insertText(QStringLiteral("пункт"), font(QStringLiteral("Times New Roman"), 12));
    }

    // pictures
    c.insertBlock(QTextBlockFormat());
    // A null format marks a picture whose bytes are given directly rather than encoded by Qt.
    struct Pic { const char* format; PictureKind kind; QByteArray bytes; };
    const QList<Pic> pictures = {
        {"PNG", PictureKind::Png, encodedPicture("PNG", {40, 30}, Qt::red)},
        {"JPEG", PictureKind::Jpeg, encodedPicture("JPEG", {64, 48}, Qt::green)},
        {nullptr, PictureKind::Wmf, QByteArrayLiteral("\x01\x00\x09\x00\x00\x03 not drawable")},
    };
    for (const Pic& p : pictures) {
        // Each picture gets a fresh name, and its bytes are stored under that name. The image
        // format refers to the bytes only by name.
        const QString name = doc.newPictureName();
        doc.addPicture(name, p.bytes);
        QTextImageFormat f;
        f.setName(name);
        // The shown size (60 by 45) differs from the native size in the properties (40 by 30), so
        // both must be kept apart through writing.
        f.setWidth(60);
        f.setHeight(45);
        f.setProperty(PictureKindProperty, int(p.kind));
        f.setProperty(PictureWidthProperty, 40);
        f.setProperty(PictureHeightProperty, 30);
        f.setProperty(PictureScaleXProperty, 100);
        f.setProperty(PictureScaleYProperty, 100);
        f.setProperty(PictureMetaProperty, p.kind == PictureKind::Wmf ? 8 : 0);
        c.insertImage(f);
    }

    // a table with merged cells and a paragraph after it
    c.insertBlock(QTextBlockFormat());
    c.insertText(QStringLiteral("Таблица:"), font(QStringLiteral("Times New Roman"), 12));
    QTextTableFormat tf;
    // Three fixed column widths, so the writer has explicit cell edges to write.
    tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 100), QTextLength(QTextLength::FixedLength, 150),
                                  QTextLength(QTextLength::FixedLength, 80)});
    tf.setBorder(1);
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setBorderCollapse(true);
    c.insertBlock(QTextBlockFormat());
    QTextTable* table = c.insertTable(3, 3, tf);
    const QStringList cells = {QStringLiteral("№"), QStringLiteral("Заголовок"), QStringLiteral("Дата"),
                               QStringLiteral("1"), QStringLiteral("Устав"), QStringLiteral("1998"),
                               QStringLiteral("2"), QStringLiteral("Приказ"), QStringLiteral("1999")};
    // Cell i fills row i / 3, column i % 3: i = 4 gives row 1, column 1.
    for (int i = 0; i < cells.size(); ++i)
        table->cellAt(i / 3, i % 3).firstCursorPosition().insertText(cells[i], font(QStringLiteral("Times New Roman"), 12));
    // Cell (1,1) gets a second paragraph, so a cell holding more than one block is covered.
    QTextCursor second = table->cellAt(1, 1).lastCursorPosition();
    second.insertBlock(QTextBlockFormat());
    second.insertText(QStringLiteral("вторая строка ячейки"), font(QStringLiteral("Times New Roman"), 12));
    // One horizontal merge across row 0, columns 1 and 2. The next call is a vertical merge down
    // column 0, rows 1 and 2.
    table->mergeCells(0, 1, 1, 2);
    table->mergeCells(1, 0, 2, 1);
    // From the table's last position, NextBlock moves to the block after the table, so the closing
    // paragraph is typed outside it.
    c = table->lastCursorPosition();
    c.movePosition(QTextCursor::NextBlock);
    c.insertText(QStringLiteral("После таблицы."), font(QStringLiteral("Times New Roman"), 12));

    const QByteArray written = RtfWriter::write(doc);
    // The writer must hex-encode pictures rather than use raw \bin data, so the output stays
    // 7-bit.
    QVERIFY(isSevenBit(written));
    QVERIFY(!written.contains("\\bin"));
    RichDocument back;
    const auto result = RtfReader::read(written, back);
    // Everything in this document is something the reader keeps, so nothing may be reported lost.
    QVERIFY(!result.lossy);
    // Setting DUMP writes both dumps and the RTF to files, so a failing comparison can be
    // inspected by hand.
    if (qEnvironmentVariableIsSet("DUMP")) {
        QFile a("/tmp/editor_a.txt"), b("/tmp/editor_b.txt");
        a.open(QIODevice::WriteOnly); a.write(dumpDocument(doc).toUtf8());
        b.open(QIODevice::WriteOnly); b.write(dumpDocument(back).toUtf8());
        QFile w("/tmp/editor_w.rtf"); w.open(QIODevice::WriteOnly); w.write(written);
    }
    QCOMPARE(dumpDocument(back), dumpDocument(doc));
    // The reread document must write back the very same bytes.
    QCOMPARE(RtfWriter::write(back), written);
}

void TestRtf::readsText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("lossy");
    // Lossy defaults to false; only the rows for content the reader drops or flattens pass true.
    const auto row = [](const char* name, const char* rtf, const QString& text, bool lossy = false) {
        QTest::newRow(name) << QByteArray(rtf) << text << lossy;
    };
    row("cp1251 by ansicpg", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'ea\\'e0\\'e7}", QStringLiteral("Приказ"));
    // The document code page is 1252, but \fcharset238 and \fcharset204 switch the code page per
    // font, so the same kind of \' escape decodes to Polish, Russian or Western letters depending
    // on the current font.
    row("code page by font charset",
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset238 Arial CE;}{\\f2\\fcharset204 Arial Cyr;}}"
        "\\f1 \\'b3\\'f3d\\'9f \\f2 \\'e4\\'e0 \\f0 caf\\'e9}",
        QStringLiteral("łódź да café"));
    row("unicode with skip count", "{\\rtf1\\ansi\\uc1 \\u1071?\\u-3913?{\\uc2 \\u1046\\'3f\\'3fx}y}", QStringLiteral("Я\uF0B7Жxy"));
    // -10179 + 65536 = 0xD83D and -8704 + 65536 = 0xDE00; the two halves must be joined into one
    // character, U+1F600.
    row("surrogate pair", "{\\rtf1\\ansi \\u-10179?\\u-8704?}", QStringLiteral("😀"));
    row("unicode skip of zero", "{\\rtf1\\ansi\\uc0 \\u1071 a}", QStringLiteral("Яa"));
    row("escapes", "{\\rtf1 a\\{b\\}c\\\\d\\~e\\tab f\\line g\\emdash h}", QStringLiteral("a{b}c\\d\u00A0e\tf\r\ng\u2014h"));
    // The newline in the source is not text, and \pard resets only the paragraph format; it does
    // not start a paragraph.
    row("paragraphs", "{\\rtf1 one\\par two\\par\n\\pard three}", QStringLiteral("one\r\ntwo\r\nthree"));
    row("unknown destinations skipped", "{\\rtf1{\\*\\unknown secret}{\\*\\generator x;}{\\info{\\title T}}visible}", QStringLiteral("visible"));
    row("unknown word ignored", "{\\rtf1 \\madeupword12 text}", QStringLiteral("text"));
    row("hidden text is not searched", "{\\rtf1 shown{\\v hidden} again}", QStringLiteral("shown again"));
    // \bin4 takes the next four bytes as data: "{}\}" here. So those braces and that backslash are
    // not syntax, the next brace closes the group, and b is read.
    row("binary outside a picture skipped", "{\\rtf1 a{\\*\\blob\\bin4 {}\\}}b}", QStringLiteral("ab"));
    row("header is lossy", "{\\rtf1{\\header head}body}", QStringLiteral("body"), true);
    row("footnote is lossy", "{\\rtf1 body{\\footnote note}}", QStringLiteral("body"), true);
    row("object is lossy", "{\\rtf1{\\object\\objemb{\\*\\objdata 0102}{\\result x}}body}", QStringLiteral("body"), true);
    // A field the reader does not keep leaves its shown result, but the field itself is lost, so
    // the row is lossy; a hyperlink is kept as a link and is not lossy.
    row("page field keeps its result", "{\\rtf1{\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}}", QStringLiteral("7"), true);
    row("link keeps its text", "{\\rtf1{\\field{\\*\\fldinst{HYPERLINK \"http://a.b/\"}}{\\fldrslt{\\ul site}}}}", QStringLiteral("site"));
    row("starred field result", "{\\rtf1 A {\\field{\\*\\fldinst HYPERLINK \"http://a.b/\"}{\\*\\fldrslt link text}} B}", QStringLiteral("A link text B"));
    row("starred result of another field", "{\\rtf1{\\field{\\*\\fldinst DATE}{\\*\\fldrslt 01.02.1999}}}", QStringLiteral("01.02.1999"), true);
    row("paragraph inside its marker", "{\\rtf1{\\listtext\\pard{\\tab item}{\\par}\n}after}", QStringLiteral("\titem\r\nafter"));
    row("drawing shape is lossy", "{\\rtf1{\\shp{\\*\\shpinst{\\sp{\\sn shapeType}{\\sv 1}}}{\\shprslt x}}body}", QStringLiteral("body"), true);
    // The old-style \pntext marker is text written for other readers, so it is dropped and only
    // the item remains.
    row("old numbering text dropped", "{\\rtf1{\\*\\pn\\pnlvlblt{\\pntxtb \\'b7}}{\\pntext \\'b7\\tab}item\\par}", QStringLiteral("item\r\n"));
    row("table cells and rows", "{\\rtf1\\trowd\\cellx1000\\cellx2000 \\intbl a\\cell b\\cell\\row\\trowd\\cellx1000\\cellx2000\\intbl c\\cell d\\cell\\row\\pard after}",
        QStringLiteral("\r\na\r\nb\r\nc\r\nd\r\nafter")); // a text always starts with a paragraph
    // Reaching the end of input closes any groups still open, so text read so far is kept.
    row("unclosed groups end with the input", "{\\rtf1{\\b bold", QStringLiteral("bold"));
    // Text after the outermost group closes is not part of the document, so b is ignored.
    row("stray closing braces", "{\\rtf1 a}}}b", QStringLiteral("a"));
}

void TestRtf::readsText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, text);
    QFETCH(bool, lossy);
    RichDocument doc;
    // Both the lossy flag and the visible text must match the row.
    QCOMPARE(RtfReader::read(rtf, doc).lossy, lossy);
    QCOMPARE(visibleText(doc), text);
}

void TestRtf::readsFormatsOfOtherWriters()
{
    // As a word processor writes it: a style sheet, \plain resets, \pard
    // resets, a colour table whose first entry is "auto", page in section words.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\froman\\fcharset204 Times New Roman;}{\\f1\\fswiss\\fcharset204 Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}{\\stylesheet{\\s0 Normal;}}"
        "\\paperw11906\\paperh16838\\margl1701\\margr850\\margt1134\\margb1134\\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906"
        "\\pard\\plain\\qc\\sb240\\sa120\\f1\\fs28\\b\\cf1 \\'d3\\'f1\\'f2\\'e0\\'e2\\b0\\par"
        "\\pard\\plain\\li720\\fi-360\\sl360\\slmult1\\f0\\fs24 {\\i \\'f8\\'ea\\'ee\\'eb\\'fb}\\par}";
    // Expected values follow from the units: \fs28 is half points, giving 14 points. \sb240 and
    // \li720 are twips at 15 per pixel, giving 16 and 48. \fi-360 gives -24. \sl360 with \slmult1
    // is 360 / 240 = 1.5 lines, giving 150 percent.
    RichDocument doc;
    RtfReader::read(rtf, doc);
    const PageSetup page = doc.pageSetup();
    // The section's \pgwsxn and \pghsxn win over the document's \paperw and \paperh, which are the
    // other way round.
    QCOMPARE(page.paperWidth, 16838);
    QCOMPARE(page.paperHeight, 11906);
    QVERIFY(page.landscape);
    QCOMPARE(page.marginLeft, 1701);
    const QTextBlock first = doc.begin();
    QCOMPARE(first.text(), QStringLiteral("Устав"));
    QCOMPARE(first.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(first.blockFormat().topMargin(), 16.0);
    const QTextCharFormat heading = first.begin().fragment().charFormat();
    QCOMPARE(heading.fontFamilies().toStringList(), QStringList{QStringLiteral("Arial")});
    QCOMPARE(heading.fontPointSize(), 14.0);
    QVERIFY(heading.fontWeight() >= QFont::Bold);
    // Colour index 1 is red because entry 0 of the colour table is the empty "auto" entry.
    QCOMPARE(heading.foreground().color(), QColor(255, 0, 0));
    const QTextBlock second = first.next();
    QCOMPARE(second.blockFormat().leftMargin(), 48.0);
    QCOMPARE(second.blockFormat().textIndent(), -24.0);
    QCOMPARE(second.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    QCOMPARE(second.blockFormat().lineHeight(), 150.0);
    const QTextCharFormat body = second.begin().fragment().charFormat();
    QVERIFY(body.fontItalic());
    // \plain at the second paragraph clears the first paragraph's bold.
    QVERIFY(body.fontWeight() < QFont::Bold);
    QCOMPARE(body.fontFamilies().toStringList(), QStringList{QStringLiteral("Times New Roman")});
}

void TestRtf::picturesKeepTheirBytes()
{
    const QByteArray png = encodedPicture("PNG", {20, 10}, Qt::blue);
    const QByteArray jpeg = encodedPicture("JPEG", {32, 16}, Qt::yellow);
    // The length is given explicitly because the literal holds zero bytes, which would end a
    // length taken from the string.
    const QByteArray emf("\x01\x00\x00\x00 EMF bytes kept as they are", 32);
    // The PNG sits in \shppict with a WMF fallback in \nonshppict. The JPEG comes as raw bytes
    // after \bin with its exact length. The EMF comes as hex.
    const QByteArray rtf = "{\\rtf1 {\\*\\shppict{\\pict\\pngblip\\picw20\\pich10\\picwgoal600\\pichgoal300 " + png.toHex()
        + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}"
          "{\\pict\\jpegblip\\picscalex50\\picscaley50\\bin" + QByteArray::number(jpeg.size()) + " " + jpeg
        + "}{\\pict\\emfblip\\picw100\\pich50 " + emf.toHex() + "}}";
    RichDocument doc;
    RtfReader::read(rtf, doc);
    QList<QTextImageFormat> images;
    for (auto it = doc.begin().begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat())
            images << it.fragment().charFormat().toImageFormat();
    QCOMPARE(images.size(), 3); // the fallback metafile of the PNG is not a picture of its own
    QCOMPARE(doc.pictureBytes(images[0].name()), png);
    // 600 twips / 15 = 40 pixels, taken from \picwgoal rather than the 20-pixel \picw.
    QCOMPARE(images[0].width(), 40.0); // 600 twips
    QCOMPARE(doc.pictureBytes(images[1].name()), jpeg);
    // \picscalex50 halves the 32-pixel native width: 32 * 50 / 100 = 16.
    QCOMPARE(images[1].width(), 16.0); // 32 pixels at half size
    QCOMPARE(doc.pictureBytes(images[2].name()), emf);
    // PNG and JPEG show as themselves, the metafile as a placeholder
    const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(images[0].name())).value<QImage>();
    QCOMPARE(shown.size(), QSize(20, 10));
    // The EMF cannot be drawn by Qt, yet a resource must still be there, so the document shows a
    // placeholder image.
    QVERIFY(!doc.resource(QTextDocument::ImageResource, QUrl(images[2].name())).value<QImage>().isNull());

    const QByteArray written = RtfWriter::write(doc);
    // The JPEG read from \bin must be written back as hex.
    QVERIFY(!written.contains("\\bin"));
    QVERIFY(written.contains("\\emfblip"));
    // The writer breaks long hex runs with CRLF, so the line breaks are removed before searching
    // for each picture's whole hex string.
    const QByteArray hexOnly = QByteArray(written).replace("\r\n", "");
    QVERIFY(hexOnly.contains(emf.toHex()));
    QVERIFY(hexOnly.contains(jpeg.toHex()));
}

void TestRtf::tablesKeepMergedCells()
{
    // As a word processor writes merges: the merged-away cells are still there, empty.
    const QByteArray rtf =
        "{\\rtf1\\trowd\\clmgf\\cellx1000\\clmrg\\cellx2000\\cellx3000\\intbl wide\\cell\\cell c\\cell\\row"
        "\\trowd\\clvmgf\\cellx1000\\cellx2000\\cellx3000\\intbl tall\\cell e\\cell f\\cell\\row"
        "\\trowd\\clvmrg\\cellx1000\\cellx2000\\cellx3000\\intbl\\cell h\\cell i\\cell\\row\\pard end\\par}";
    // Row 0 merges columns 0 and 1 with \clmgf/\clmrg; column 0 merges rows 1 and 2 with
    // \clvmgf/\clvmrg. The merged-away cells are empty but still take their place.
    RichDocument doc;
    RtfReader::read(rtf, doc);
    QTextTable* table = firstTable(doc);
    QVERIFY(table);
    QCOMPARE(table->rows(), 3);
    QCOMPARE(table->columns(), 3);
    QCOMPARE(table->cellAt(0, 0).columnSpan(), 2);
    QCOMPARE(table->cellAt(1, 0).rowSpan(), 2);
    // The empty merged cell in row 2 keeps its column, so h stays in column 1 instead of sliding
    // left.
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("h"));
    checkWritingIsStable(doc);
}

// A heading row of one cell over a row of three: the columns are the three,
// and the heading spans them.
void TestRtf::rowsKeepTheirOwnCellEdges()
{
    const QByteArray rtf = "{\\rtf1\\trowd\\cellx9000\\intbl Head\\cell\\row"
                           "\\trowd\\cellx1500\\cellx6000\\cellx9000\\intbl a\\cell b\\cell c\\cell\\row"
                           "\\trowd\\cellx1500\\cellx9000\\intbl d\\cell e\\cell\\row\\pard end\\par}";
    // The union of the rows' cell edges is 1500, 6000, 9000, giving three columns. Widths are
    // 1500, 4500 and 3000 twips, or 100, 300 and 200 at 15 twips per pixel.
    RichDocument doc;
    RtfReader::read(rtf, doc);
    QTextTable* table = firstTable(doc);
    QVERIFY(table);
    QCOMPARE(table->columns(), 3);
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    QCOMPARE(widths.size(), 3);
    QCOMPARE(widths[0].rawValue(), 100.0); // 1500 twips
    QCOMPARE(widths[1].rawValue(), 300.0);
    QCOMPARE(widths[2].rawValue(), 200.0);
    // Row 0 has one edge at 9000, so its cell covers all three columns. Row 2's edges 1500 and
    // 9000 make its second cell span columns 1 and 2.
    QCOMPARE(table->cellAt(0, 0).columnSpan(), 3);
    QCOMPARE(table->cellAt(1, 2).firstCursorPosition().block().text(), QStringLiteral("c"));
    QCOMPARE(table->cellAt(2, 1).columnSpan(), 2);
    QCOMPARE(table->cellAt(2, 1).firstCursorPosition().block().text(), QStringLiteral("e"));
    // Plain text puts a tab before every column, covered ones included, so the one-cell heading
    // row reads "Head\t\t" and row 2 ends with a tab.
    QCOMPARE(plainText(doc), QStringLiteral("\r\nHead\t\t\r\na\tb\tc\r\nd\te\t\r\nend\r\n"));
    checkWritingIsStable(doc);
}

// Texts whose first writing once read back as something that wrote differently.
void TestRtf::readingTwiceWritesTheSame_data()
{
    QTest::addColumn<QByteArray>("rtf");
    // \f5 and \f7 are not in the font table; they must be handled so that writing the reread
    // document gives the same bytes.
    QTest::newRow("fonts the table does not name")
        << QByteArray("{\\rtf1{\\fonttbl{\\f0 Times New Roman;}}{\\f5 A}{\\f0 B}{\\f7 C}}");
    // Both rows have an empty cell beside the vertical merge, each with its own alignment.
    QTest::newRow("empty cell beside a vertical merge")
        << QByteArray("{\\rtf1\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl\\ql tall\\cell\\pard\\intbl\\qc\\cell\\row"
                      "\\trowd\\clvmrg\\cellx1000\\cellx2000\\intbl\\cell\\pard\\intbl\\qr x\\cell\\row\\pard end}");
    // A two-level list whose level texts carry their own punctuation around the number
    // placeholders.
    QTest::newRow("numbers with their own text")
        << QByteArray("{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc4{\\leveltext\\'02\\'00);}}"
                      "{\\listlevel\\levelnfc0{\\leveltext\\'03(\\'01);}}\\listid7}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid7\\ls1}}\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par}");
}

void TestRtf::readingTwiceWritesTheSame()
{
    QFETCH(QByteArray, rtf);
    RichDocument doc;
    RtfReader::read(rtf, doc);
    checkWritingIsStable(doc);
}

void TestRtf::layoutsOfOtherWriters()
{
    const QDir dir(filesFolder());
    QFile file(dir.filePath(QStringLiteral("libreoffice-archive.rtf")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    RichDocument doc;
    // The file has a header and footer, which the reader drops, so the result is lossy.
    QVERIFY(RtfReader::read(file.readAll(), doc).lossy); // its header and footer
    // The page's margins, not the body's below the header and above the footer.
    QCOMPARE(doc.pageSetup().marginTop, 850);
    QCOMPARE(doc.pageSetup().marginBottom, 850);
    QCOMPARE(doc.pageSetup().marginLeft, 1417);
    QHash<QString, QTextBlock> blocks;
    // Blocks are keyed by their text; if two blocks share a text, the later one wins.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        blocks.insert(b.text(), b);
    // headings carry an outline level without a marker: no list
    QVERIFY(!blocks.value(QStringLiteral("Протокол заседания исполкома")).textList());
    QVERIFY(!blocks.value(QStringLiteral("Повестка дня")).textList());
    // each level keeps its own marker
    const auto style = [&](const char* text) {
        const QTextList* list = blocks.value(QString::fromUtf8(text)).textList();
        // 0 stands for a block outside any list.
        return list ? int(list->format().style()) : 0;
    };
    QCOMPARE(style("Ремонт школы"), int(QTextListFormat::ListDisc));
    QCOMPARE(style("кровля"), int(QTextListFormat::ListCircle));
    QCOMPARE(style("рамы"), int(QTextListFormat::ListSquare));
    QCOMPARE(style("Слушали Петрова"), int(QTextListFormat::ListDecimal));
    QCOMPARE(style("о смете"), int(QTextListFormat::ListLowerAlpha));
    // The lower-alpha item's marker must be built from its level text, giving "a)".
    QCOMPARE(blocks.value(QStringLiteral("о смете")).textList()->itemText(blocks.value(QStringLiteral("о смете"))), QStringLiteral("a)"));

    QFile abiword(dir.filePath(QStringLiteral("abiword-archive.rtf")));
    QVERIFY(abiword.open(QIODevice::ReadOnly));
    RichDocument other;
    RtfReader::read(abiword.readAll(), other);
    QCOMPARE(other.pageSetup().marginTop, 849);
    bool link = false;
    for (QTextBlock b = other.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            link = link || (it.fragment().text() == QStringLiteral("сайте архива") && it.fragment().charFormat().isAnchor());
    QVERIFY(link);
}

void TestRtf::detectsTheStoredKind_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("rtf") << QByteArray("{\\rtf1 Rich}") << int(TextKind::Rtf) << QStringLiteral("Rich");
    // Blank lines and spaces before the opening brace still count as RTF.
    QTest::newRow("rtf after blanks") << QByteArray("\r\n {\\rtf1 Rich}") << int(TextKind::Rtf) << QStringLiteral("Rich");
    // The HTML body is in code page 1251, and loading must decode it to Cyrillic.
    QTest::newRow("html") << QByteArray("<html><body><p>\xcf\xf0\xe8</p></body></html>") << int(TextKind::Html) << QStringLiteral("При");
    QTest::newRow("doctype") << QByteArray("<!DOCTYPE html><p>x</p>") << int(TextKind::Html) << QStringLiteral("x");
    QTest::newRow("plain cp1251") << QByteArray("\xd3\xf1\xf2\xe0\xe2\r\n<b>") << int(TextKind::Plain) << QStringLiteral("Устав\r\n<b>");
    // A less-than sign not followed by a tag name is plain text. The row's empty text column skips
    // the text comparison.
    QTest::newRow("less-than plain") << QByteArray("<5 лет") << int(TextKind::Plain) << QString();
    QTest::newRow("empty") << QByteArray() << int(TextKind::Plain) << QString();
}

void TestRtf::detectsTheStoredKind()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QCOMPARE(int(detectKind(stored)), kind);
    RichDocument doc;
    loadStored(stored, doc);
    // Loading stored text must not mark the document as changed.
    QVERIFY(!doc.isModified());
    if (!text.isEmpty())
        QCOMPARE(plainText(doc), text);
}

void TestRtf::filesOfOtherProgramsRead_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("pictures");
    const QDir dir(filesFolder());
    QTest::newRow("pandoc") << dir.filePath(QStringLiteral("pandoc.rtf"))
                            << QStringList{QStringLiteral("Постановление"), QStringLiteral("школы"), QStringLiteral("Ёлка")}
                            << 1 << 0;
    QTest::newRow("libreoffice") << dir.filePath(QStringLiteral("libreoffice.rtf"))
                                 << QStringList{QStringLiteral("Протокол заседания"), QStringLiteral("Петрова"), QStringLiteral("Ремонт школы")}
                                 << 1 << 2;
    // Made with the converters of LibreOffice, AbiWord and pandoc from the
    // files under sources/: links, shape pictures, a merged heading row,
    // headings, nested lists, a header and a footer.
    QTest::newRow("libreoffice, shapes and outline") << dir.filePath(QStringLiteral("libreoffice-archive.rtf"))
                                                     << QStringList{QStringLiteral("сайте архива"), QStringLiteral("рамы")} << 1 << 2;
    QTest::newRow("abiword") << dir.filePath(QStringLiteral("abiword-archive.rtf"))
                             << QStringList{QStringLiteral("сайте архива"), QStringLiteral("Ремонт школы")} << 1 << 2;
    QTest::newRow("pandoc, lists and link") << dir.filePath(QStringLiteral("pandoc-resolution.rtf"))
                                            << QStringList{QStringLiteral("сайт района"), QStringLiteral("стеллажи")} << 1 << 1;
}

void TestRtf::filesOfOtherProgramsRead()
{
    QFETCH(QString, file);
    QFETCH(QStringList, words);
    QFETCH(int, tables);
    QFETCH(int, pictures);
    QFile in(file);
    QVERIFY2(in.open(QIODevice::ReadOnly), qPrintable(file));
    RichDocument doc;
    RtfReader::read(in.readAll(), doc);
    const QString text = plainText(doc);
    for (const QString& w : words)
        QVERIFY2(text.contains(w), qPrintable(w + QStringLiteral(" in ") + text));
    // the whole text, as its .txt beside it holds it
    QFile expected(QString(file).replace(QLatin1String(".rtf"), QLatin1String(".txt")));
    QVERIFY(expected.open(QIODevice::ReadOnly));
    QCOMPARE(text, QString::fromUtf8(expected.readAll()));
    int tableCount = 0, pictureCount = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            pictureCount += it.fragment().charFormat().isImageFormat() ? it.fragment().length() : 0;
    // Only top-level tables are counted, as in firstTable.
    for (auto it = doc.rootFrame()->begin(); !it.atEnd(); ++it)
        tableCount += qobject_cast<QTextTable*>(it.currentFrame()) != nullptr;
    QCOMPARE(tableCount, tables);
    QCOMPARE(pictureCount, pictures);
    checkWritingIsStable(doc);
}

void TestRtf::hostileInputDegradesToText_data()
{
    QTest::addColumn<QByteArray>("rtf");
    QTest::addColumn<QString>("contains");
    // 200000 nested groups. The reader must neither fail nor lose the text around them.
    QTest::newRow("deep nesting") << QByteArray("{\\rtf1 a") + QByteArray(200000, '{') + "deep" + QByteArray(200000, '}') + "b}" << QStringLiteral("a");
    // A \bin length far beyond the input must not make the reader take more bytes than there are.
    QTest::newRow("huge bin") << QByteArray("{\\rtf1 x{\\pict\\pngblip\\bin999999999999 abc}}") << QStringLiteral("x");
    // Extreme and negative picture sizes must not stop the text around the picture from reading.
    QTest::newRow("giant picture") << QByteArray("{\\rtf1 x{\\pict\\pngblip\\picw2147483647\\pich2147483647\\picwgoal99999999999\\pichgoal-5 89504e47}y}") << QStringLiteral("xy");
    // Numbers past the int range and negative indexes in font size, indent, cell edge and list
    // words.
    QTest::newRow("bogus numbers") << QByteArray("{\\rtf1\\fs-99999999999999\\li99999999999\\cellx-1\\ls-7\\ilvl99999 text\\par}") << QStringLiteral("text");
    // A control word of 100000 letters, after which the text must still resume.
    QTest::newRow("long word") << QByteArray("{\\rtf1 \\") + QByteArray(100000, 'a') + " tail}" << QStringLiteral("tail");
    QTest::newRow("cell outside a table") << QByteArray("{\\rtf1 a\\cell b\\row c\\nestcell d}") << QStringLiteral("a");
    // One row of 5000 cells, each edge at the same position.
    QTest::newRow("wide row") << QByteArray("{\\rtf1\\trowd") + QByteArray("\\cellx10").repeated(5000) + "\\intbl" + QByteArray("x\\cell ").repeated(5000) + "\\row}" << QStringLiteral("x");
    QTest::newRow("truncated hex escape") << QByteArray("{\\rtf1 ok\\'") << QStringLiteral("ok");
    // The size is given because the literal holds a zero byte; the input ends inside an unfinished
    // \* group.
    QTest::newRow("binary garbage") << QByteArray("{\\rtf1 ok\x00\xff\xfe{\\*", 16) << QStringLiteral("ok");
}

void TestRtf::hostileInputDegradesToText()
{
    QFETCH(QByteArray, rtf);
    QFETCH(QString, contains);
    RichDocument doc;
    RtfReader::read(rtf, doc);
    // Only a fragment of the text is required, since the rest of such input may read in many ways.
    QVERIFY(visibleText(doc).contains(contains));
    const QByteArray written = RtfWriter::write(doc);
    RichDocument back;
    RtfReader::read(written, back);
    // The first writing is compared only with the second, since the hostile input itself cannot be
    // written back.
    QCOMPARE(RtfWriter::write(back), written);
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRtf)
#include "test_rtf.moc"
