#include "Platform/RichText/PageEditor.h"
#include "Platform/RichText/PageMap.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"
#include "Platform/RichText/RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QScreen>
#include <QVBoxLayout>
#include <QFontInfo>
#include <QMimeData>
#include <QTextBlock>
#include <QPainter>
#include <QTextFrame>
#include <QTextCursor>
#include <QtTest>

#include <algorithm>
#include <cstdlib>

using namespace RichText;

namespace {

// Points of the picture in a colour: red (the caret), dark (text) or blue (links).
int countPixels(const QImage& image, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += match(image.pixelColor(x, y));
    return n;
}

bool isRed(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool isDark(QColor c) { return c.red() < 80 && c.green() < 80 && c.blue() < 80; }
bool isInk(QColor c) { return c.alpha() > 0 && (c.red() < 200 || c.green() < 200 || c.blue() < 200); }

// Points where two pictures of one size differ by more than the shading of a
// glyph's edge: a glyph cut by a repaint's clip may be smoothed a level or two
// apart from the same glyph drawn whole, while a caret or a letter left behind
// differs by far more.
int pixelsApart(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int apart = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q))});
            n += apart > 16;
        }
    return n;
}

// Paragraphs long enough to wrap, some in a larger type, until the text fills
// several pages.
void fillPages(RichDocument& doc, int paragraphs)
{
    QTextCursor c(&doc);
    QTextCharFormat body;
    body.setFontPointSize(12);
    QTextCharFormat heading = body;
    heading.setFontPointSize(19);
    const QString words = QStringLiteral("Заслушав доклад о состоянии дел, комитет постановляет принять его к сведению. ").repeated(6);
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock();
        if (i % 7 == 0)
            c.insertText(QStringLiteral("Протокол %1. ").arg(i), heading);
        c.insertText(words, body);
    }
}

// The text drawn in one band of the pages, at 100 %, on a clear picture.
QImage renderBand(PageEditor& editor, double top, double height)
{
    const double width = editor.pageSize().width();
    QImage image(int(width), int(height), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    editor.scene()->render(&painter, QRectF(0, 0, width, height), QRectF(0, top, width, height));
    return image;
}

// Each paragraph as its alignment and its runs of text with their styles:
// "C|plain |bold:b" for a centred paragraph of a plain and a bold run.
QString describeFormats(const QTextDocument& doc)
{
    QStringList blocks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const Qt::Alignment a = b.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
        QString line = a & Qt::AlignHCenter ? QStringLiteral("C") : a & Qt::AlignRight ? QStringLiteral("R")
                     : a & Qt::AlignJustify ? QStringLiteral("J") : QStringLiteral("L");
        QList<std::pair<QString, QString>> runs; // style, text
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString style;
            if (f.fontWeight() >= QFont::Bold) style += QLatin1Char('b');
            if (f.fontItalic()) style += QLatin1Char('i');
            if (f.fontUnderline()) style += QLatin1Char('u');
            if (runs.isEmpty() || runs.last().first != style)
                runs.append({style, QString()});
            runs.last().second += it.fragment().text();
        }
        for (const auto& [style, text] : runs)
            line += QLatin1Char('|') + text + (style.isEmpty() ? QString() : QLatin1Char(':') + style);
        blocks << line;
    }
    return blocks.join(QLatin1Char('\n'));
}

// The font each character is drawn in, as the system resolves it.
QStringList shownFonts(const QTextDocument& doc)
{
    QStringList fonts;
    QString last;
    int length = 0;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QFontInfo shown(it.fragment().charFormat().font().resolve(doc.defaultFont()));
            const QString font = QStringLiteral("%1 %2").arg(shown.family()).arg(shown.pointSizeF());
            if (font != last && length > 0) {
                fonts << QStringLiteral("%1 x%2").arg(last).arg(length);
                length = 0;
            }
            last = font;
            length += it.fragment().length();
        }
    if (length > 0)
        fonts << QStringLiteral("%1 x%2").arg(last).arg(length);
    return fonts;
}

// Typing at the focus, any letters.
void typeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The document as it reopens after being saved as rich text.
std::unique_ptr<RichDocument> reopened(const RichDocument& doc)
{
    auto back = std::make_unique<RichDocument>();
    RtfReader::read(RtfWriter::write(doc), *back);
    return back;
}

} // namespace

class TestPageEditor : public QObject {
    Q_OBJECT
private slots:
    void typedTextShowsOnThePageWithARedCaret();
    void zoomScalesTheView_data();
    void zoomScalesTheView();
    void landscapeTurnsThePage();
    void droppedFilesAreHandedOnNotInserted();
    void readOnlyRefusesTyping();
    void linesNeverStraddleAPageBreak_data();
    void linesNeverStraddleAPageBreak();
    void pageCountFollowsTheText();
    void pagesFoundAfterAChangeAreThoseOfAFullWalk();
    void clickOnAPagePutsTheCaretInItsText_data();
    void clickOnAPagePutsTheCaretInItsText();
    void formattingKeysFormatAndReopenAsSaved();
    void readOnlyTextIgnoresFormattingKeys();
    void typedTextReopensInTheFontItIsShownIn();
    void viewAfterAnEditIsWhatAFullRepaintShows_data();
    void viewAfterAnEditIsWhatAFullRepaintShows();
};

void TestPageEditor::typedTextShowsOnThePageWithARedCaret()
{
    PageEditor editor;
    editor.resize(600, 500);
    editor.show();
    QApplication::setActiveWindow(&editor);
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    const QImage empty = editor.viewport()->grab().toImage();
    // as a person does: a click on the page, then keys to whatever has the focus
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(200, 100));
    QVERIFY(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Hello, pages"));
    QCOMPARE(editor.document()->toPlainText(), QStringLiteral("Hello, pages"));
    QVERIFY(editor.isModified());
    QCoreApplication::processEvents();
    const QImage typed = editor.viewport()->grab().toImage();
    QVERIFY(countPixels(typed, isDark) > countPixels(empty, isDark) + 20);
    QVERIFY(countPixels(typed, isRed) > 3);
}

void TestPageEditor::zoomScalesTheView_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("mode");
    QTest::newRow("50%") << 50 << int(PageEditor::AutoZoom::Off);
    QTest::newRow("100%") << 100 << int(PageEditor::AutoZoom::Off);
    QTest::newRow("page width") << 100 << int(PageEditor::AutoZoom::PageWidth);
    QTest::newRow("whole page") << 100 << int(PageEditor::AutoZoom::WholePage);
}

void TestPageEditor::zoomScalesTheView()
{
    QFETCH(int, zoom);
    QFETCH(int, mode);
    PageEditor editor;
    editor.resize(500, 400);
    editor.show();
    editor.setZoom(zoom);
    editor.setAutoZoom(PageEditor::AutoZoom(mode));
    const QSizeF page = editor.pageSize();
    const double shownWidth = page.width() * editor.scale();
    const double shownHeight = page.height() * editor.scale();
    const QSize view = editor.viewport()->size();
    switch (PageEditor::AutoZoom(mode)) {
    case PageEditor::AutoZoom::Off: QCOMPARE(editor.scale(), zoom / 100.0); break;
    case PageEditor::AutoZoom::PageWidth: QVERIFY(shownWidth <= view.width() && shownWidth > view.width() * 0.85); break;
    case PageEditor::AutoZoom::WholePage: QVERIFY(shownHeight <= view.height() && shownWidth <= view.width()); break;
    }
}

void TestPageEditor::landscapeTurnsThePage()
{
    PageEditor editor;
    const QSizeF portrait = editor.pageSize();
    QVERIFY(portrait.height() > portrait.width());
    editor.setLandscape(true);
    QVERIFY(editor.isLandscape());
    QCOMPARE(editor.pageSize(), portrait.transposed());
    QCOMPARE(editor.document()->pageSize().width(), portrait.height()); // the lines are as wide as the paper
    QVERIFY(editor.document()->pageSetup().landscape);
    editor.setLandscape(false);
    QCOMPARE(editor.pageSize(), portrait);
}

void TestPageEditor::droppedFilesAreHandedOnNotInserted()
{
    PageEditor editor;
    editor.resize(400, 300);
    editor.show();
    QList<QUrl> handed;
    connect(&editor, &PageEditor::filesDropped, &editor, [&](const QList<QUrl>& urls) { handed = urls; });
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.doc")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.doc"))});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QCoreApplication::sendEvent(editor.viewport(), &drop);
    QCOMPARE(handed.size(), 2);
    QVERIFY(editor.document()->isEmpty());
}

void TestPageEditor::readOnlyRefusesTyping()
{
    PageEditor editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.setFocus();
    editor.setReadOnly(true);
    QTest::keyClicks(&editor, QStringLiteral("x"));
    QVERIFY(editor.document()->isEmpty());
    editor.setReadOnly(false);
    editor.armEditGuard(true);
    int asked = 0;
    editor.setEditGuard([&] { ++asked; return true; });
    QTest::keyClicks(&editor, QStringLiteral("ab"));
    QCOMPARE(asked, 1);
    QCOMPARE(editor.document()->toPlainText(), QStringLiteral("ab"));
}

void TestPageEditor::linesNeverStraddleAPageBreak_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<bool>("typedOnFirstPage");
    QTest::newRow("portrait") << false << false;
    QTest::newRow("landscape") << true << false;
    QTest::newRow("lines typed on the first page") << false << true;
}

// Between the last line of a page and the first of the next lie the bottom
// margin of the one and the top margin of the other: no line is cut there, so
// nothing is drawn in them, while the page above is filled to its margin.
void TestPageEditor::linesNeverStraddleAPageBreak()
{
    QFETCH(bool, landscape);
    QFETCH(bool, typedOnFirstPage);
    PageEditor editor;
    editor.setLandscape(landscape);
    fillPages(*editor.document(), 60);
    editor.resize(600, 500);
    editor.show();
    QCoreApplication::processEvents();
    if (typedOnFirstPage) {
        // one change at a time, the pages found after each, as when typing
        QTextCursor c(editor.document());
        c.setPosition(200);
        for (int i = 1; i < 16; ++i) {
            c.insertText(QStringLiteral("строка ").repeated(i));
            editor.pages();
            c.insertBlock();
            editor.pages();
        }
    }
    const double pageHeight = editor.pageSize().height();
    const PageSetup setup = editor.document()->pageSetup();
    const double bottomMargin = twipsToPixels(setup.marginBottom);
    const double topMargin = twipsToPixels(setup.marginTop);
    QVERIFY(editor.pages() >= 3);
    for (int page = 1; page < editor.pages(); ++page) {
        const double breakY = page * pageHeight;
        // from the last rows of the page's text area, where a line cut short
        // would leave the rest of its letters, to the top margin of the next
        const QImage margins = renderBand(editor, breakY - bottomMargin - 2, bottomMargin + topMargin + 1);
        QVERIFY2(countPixels(margins, isInk) == 0, qPrintable(QStringLiteral("text in the margins at page %1").arg(page)));
        const QImage lastLines = renderBand(editor, breakY - bottomMargin - 60, 60);
        QVERIFY2(countPixels(lastLines, isInk) > 0, qPrintable(QStringLiteral("page %1 not filled").arg(page)));
    }
}

// The count is that of the pages the text fills on the document's page set-up,
// as the text grows and shrinks.
void TestPageEditor::pageCountFollowsTheText()
{
    PageEditor editor;
    editor.resize(600, 500);
    editor.show();
    QCOMPARE(editor.pages(), 1);
    const auto pagesOnPaper = [&] {
        std::unique_ptr<QTextDocument> paper(editor.document()->clone());
        paper->setPageSize(editor.pageSize());
        paper->rootFrame()->setFrameFormat(editor.document()->rootFrame()->frameFormat());
        return paper->pageCount();
    };
    fillPages(*editor.document(), 60);
    QCoreApplication::processEvents();
    QVERIFY(pagesOnPaper() >= 3);
    QCOMPARE(editor.pages(), pagesOnPaper());
    QTextCursor c(editor.document());
    c.setPosition(editor.document()->characterCount() / 3);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    QCoreApplication::processEvents();
    QCOMPARE(editor.pages(), pagesOnPaper());
}

// After a change the pages are found again only from it on: they must be the
// ones a walk over the whole text finds, before, at and after the change.
void TestPageEditor::pagesFoundAfterAChangeAreThoseOfAFullWalk()
{
    PageEditor editor;
    fillPages(*editor.document(), 60);
    RichDocument& doc = *editor.document();
    const PageSetup setup = doc.pageSetup();
    const auto walked = [&] {
        PageMap map;
        map.update(doc, editor.pageSize().height(), twipsToPixels(setup.marginTop), twipsToPixels(setup.marginBottom));
        return map;
    };
    PageMap map = walked();
    QVERIFY(map.pages() >= 3);
    QTextCursor c(&doc);
    int changes = 0;
    const auto change = [&](int at, const std::function<void()>& edit) {
        c.setPosition(at);
        edit();
        QVERIFY(map.updateAfterChange(doc, at, c.position()));
        const PageMap whole = walked();
        QCOMPARE(map.pages(), whole.pages());
        for (int page = 0; page < whole.pages(); ++page) {
            QCOMPARE(map.stretchTop(page), whole.stretchTop(page));
            QCOMPARE(map.stretchBottom(page), whole.stretchBottom(page));
        }
        ++changes;
    };
    for (int i = 1; i < 12; ++i) {
        change(200, [&] { c.insertText(QStringLiteral("строка ").repeated(i)); });
        change(c.position(), [&] { c.insertBlock(); });
    }
    change(doc.characterCount() / 2, [&] { c.insertText(QStringLiteral("в середине ").repeated(40)); });
    change(doc.characterCount() - 1, [&] { c.insertBlock(); c.insertText(QStringLiteral("в конце")); });
    change(300, [&] { c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 3); c.removeSelectedText(); });
    QCOMPARE(changes, 25);
}

void TestPageEditor::clickOnAPagePutsTheCaretInItsText_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("below");
    QTest::addColumn<bool>("landscape");
    QTest::newRow("first line of page 2") << 1 << 4.0 << false;
    QTest::newRow("inside page 3") << 2 << 300.0 << false;
    QTest::newRow("inside page 2, landscape") << 1 << 200.0 << true;
}

// A click on a page puts the caret where Qt's own paged layout of the same
// text has the line under the pointer.
void TestPageEditor::clickOnAPagePutsTheCaretInItsText()
{
    QFETCH(int, page);
    QFETCH(double, below);
    QFETCH(bool, landscape);
    PageEditor editor;
    editor.setLandscape(landscape);
    fillPages(*editor.document(), 60);
    editor.setAutoZoom(PageEditor::AutoZoom::Off);
    editor.setZoom(100);
    editor.resize(900, 600);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    std::unique_ptr<QTextDocument> paper(editor.document()->clone());
    paper->setPageSize(editor.pageSize());
    paper->rootFrame()->setFrameFormat(editor.document()->rootFrame()->frameFormat());
    QVERIFY(paper->pageCount() > page);
    const double top = twipsToPixels(editor.document()->pageSetup().marginTop);
    const QPointF onPage(editor.pageSize().width() / 2, page * editor.pageSize().height() + top + below);
    editor.centerOn(onPage);
    QCoreApplication::processEvents();
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, editor.mapFromScene(onPage));
    const int expected = paper->documentLayout()->hitTest(onPage, Qt::FuzzyHit);
    QCOMPARE(editor.textCursor().position(), expected);
}

// Bold, italic and underline turn on and off for what is typed next and for a
// selection (a partly italic one turns wholly italic); the alignment keys set
// the paragraph's alignment, the last one pressed winning. The text saved and
// read again is the text formatted.
void TestPageEditor::formattingKeysFormatAndReopenAsSaved()
{
    PageEditor editor;
    editor.resize(600, 500);
    editor.show();
    QApplication::setActiveWindow(&editor);
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QTest::mouseClick(editor.viewport(), Qt::LeftButton, {}, QPoint(200, 100));
    QWidget* keys = QApplication::focusWidget();
    QVERIFY(keys);
    const auto press = [keys](Qt::Key key) { QTest::keyClick(keys, key, Qt::ControlModifier); };
    const auto select = [&editor](int from, int to) {
        QTextCursor c = editor.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        editor.setTextCursor(c);
    };
    typeText(keys, QStringLiteral("Приказ "));
    press(Qt::Key_B);
    typeText(keys, QStringLiteral("номер"));
    press(Qt::Key_B);
    typeText(keys, QStringLiteral(" 24"));
    press(Qt::Key_E);
    press(Qt::Key_R);
    QTest::keyClick(keys, Qt::Key_Return);
    typeText(keys, QStringLiteral("Второй абзац"));
    press(Qt::Key_J);
    QTest::keyClick(keys, Qt::Key_Return);
    typeText(keys, QStringLiteral("Третий"));
    press(Qt::Key_E);
    press(Qt::Key_L);
    const int second = editor.document()->findBlockByNumber(1).position();
    select(second + 7, second + 12); // "абзац"
    press(Qt::Key_I);
    press(Qt::Key_U);
    select(second, second + 12); // the whole paragraph, partly italic
    press(Qt::Key_I);
    select(0, 6); // "Приказ"
    press(Qt::Key_U);
    press(Qt::Key_U);
    const QString expected = QStringLiteral("R|Приказ |номер:b| 24\nJ|Второй :i|абзац:iu\nL|Третий");
    QCOMPARE(describeFormats(*editor.document()), expected);
    const auto back = reopened(*editor.document());
    QCOMPARE(describeFormats(*back), expected);
    QCOMPARE(shownFonts(*back), shownFonts(*editor.document()));
}

// A read-only text, or one whose edit guard is declined, keeps its formats.
void TestPageEditor::readOnlyTextIgnoresFormattingKeys()
{
    PageEditor editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    QTextCursor(editor.document()).insertText(QStringLiteral("Устав школы"));
    editor.setModified(false);
    editor.setFocus();
    QTextCursor all(editor.document());
    all.select(QTextCursor::Document);
    editor.setTextCursor(all);
    const QString before = describeFormats(*editor.document());
    editor.setReadOnly(true);
    for (Qt::Key key : {Qt::Key_B, Qt::Key_I, Qt::Key_U, Qt::Key_E, Qt::Key_R, Qt::Key_J})
        QTest::keyClick(QApplication::focusWidget(), key, Qt::ControlModifier);
    QCOMPARE(describeFormats(*editor.document()), before);
    editor.setReadOnly(false);
    int asked = 0;
    editor.setEditGuard([&] { ++asked; return false; });
    editor.armEditGuard(true);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::ControlModifier);
    QCOMPARE(asked, 1);
    QCOMPARE(describeFormats(*editor.document()), before);
    QVERIFY(!editor.isModified());
}

// Text typed without choosing a font is shown in the font the saved text
// names for it, and reopens in that font and size.
void TestPageEditor::typedTextReopensInTheFontItIsShownIn()
{
    PageEditor editor;
    editor.show();
    QApplication::setActiveWindow(&editor);
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    editor.setFocus();
    typeText(QApplication::focusWidget(), QStringLiteral("Набранный текст"));
    const QStringList shown = shownFonts(*editor.document());
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shownFonts(*reopened(*editor.document())), shown);
    QCOMPARE(QFontInfo(editor.document()->defaultFont()).family(), QFontInfo(QFont(QString::fromLatin1(DefaultFontFamily))).family());
}

enum class Edit { Type, Enter, Left, LeftReadOnly, DownAcrossPageBreak, Click, FocusAway };

void TestPageEditor::viewAfterAnEditIsWhatAFullRepaintShows_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("zoom");
    QTest::newRow("typing") << int(Edit::Type) << 100;
    QTest::newRow("typing, at 25 %") << int(Edit::Type) << 25;
    QTest::newRow("a new paragraph") << int(Edit::Enter) << 100;
    QTest::newRow("caret to the left, at 25 %") << int(Edit::Left) << 25;
    QTest::newRow("caret to the left, at 10 %") << int(Edit::Left) << 10;
    QTest::newRow("caret to the left, at 300 %") << int(Edit::Left) << 300;
    QTest::newRow("caret to the left in a read-only text") << int(Edit::LeftReadOnly) << 100;
    QTest::newRow("caret down onto the next page") << int(Edit::DownAcrossPageBreak) << 100;
    QTest::newRow("click on another line") << int(Edit::Click) << 100;
    QTest::newRow("focus to another control") << int(Edit::FocusAway) << 100;
}

// Only what changed is painted again after a keystroke, a click or a change of
// focus: the picture on the screen is then the one a repaint of the whole view
// shows, with one caret, where the text's cursor is, and no trace of it where
// it was.
void TestPageEditor::viewAfterAnEditIsWhatAFullRepaintShows()
{
    QFETCH(int, edit);
    QFETCH(int, zoom);
    QWidget window;
    auto* editor = new PageEditor;
    auto* other = new QLineEdit;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(editor);
    layout->addWidget(other);
    fillPages(*editor->document(), 30);
    editor->setAutoZoom(PageEditor::AutoZoom::Off);
    editor->setZoom(zoom);
    window.resize(700, 600);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(editor->pages() >= 2);
    // The caret a few lines above the first page's break, which is in the
    // middle of the view.
    const double breakAt = editor->pageSize().height();
    const int lastOfPage = editor->document()->documentLayout()->hitTest(
        QPointF(200, breakAt - twipsToPixels(editor->document()->pageSetup().marginBottom) - 40), Qt::FuzzyHit);
    editor->setFocus();
    QTextCursor c(editor->document());
    c.setPosition(lastOfPage);
    editor->setTextCursor(c);
    editor->centerOn(QPointF(editor->pageSize().width() / 2, breakAt));
    const auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    // Both pages at the break are drawn, white in their margins, on grey.
    const QImage centred = editor->viewport()->grab().toImage();
    const PageSetup setup = editor->document()->pageSetup();
    const double middle = editor->pageSize().width() / 2;
    QCOMPARE(centred.pixelColor(editor->mapFromScene(QPointF(middle, breakAt - twipsToPixels(setup.marginBottom) / 2))), QColor(Qt::white));
    QCOMPARE(centred.pixelColor(editor->mapFromScene(QPointF(middle, breakAt + twipsToPixels(setup.marginTop) / 2))), QColor(Qt::white));
    if (zoom < 100)
        QCOMPARE(centred.pixelColor(editor->mapFromScene(QPointF(-8, breakAt))), editor->backgroundBrush().color());
    QWidget* keys = QApplication::focusWidget();
    QCOMPARE(keys, editor);
    const int before = editor->textCursor().position();
    switch (Edit(edit)) {
    case Edit::Type: typeText(keys, QStringLiteral("abc")); break;
    case Edit::Enter: QTest::keyClick(keys, Qt::Key_Return); break;
    case Edit::LeftReadOnly:
        editor->setReadOnly(true);
        settle();
        [[fallthrough]];
    case Edit::Left: QTest::keyClick(keys, Qt::Key_Left); QTest::keyClick(keys, Qt::Key_Left); break;
    case Edit::DownAcrossPageBreak:
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(keys, Qt::Key_Down);
        break;
    case Edit::Click: {
        QWidget* view = editor->viewport();
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() / 3, view->height() / 4));
        break;
    }
    case Edit::FocusAway: other->setFocus(); break;
    }
    settle();
    if (Edit(edit) == Edit::FocusAway)
        QCOMPARE(editor->textCursor().position(), before);
    else
        QVERIFY(editor->textCursor().position() != before);
    const QImage full = editor->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect area(editor->viewport()->mapTo(&window, QPoint(0, 0)), editor->viewport()->size());
    const QImage screen = window.screen()->grabWindow(window.winId()).toImage().copy(area).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen.size(), full.size());
    QCOMPARE(pixelsApart(screen, full), 0);
    QCOMPARE(countPixels(screen, isRed) > 0, Edit(edit) != Edit::FocusAway);
}

QTEST_MAIN(TestPageEditor)
#include "test_page_editor.moc"
