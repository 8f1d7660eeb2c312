// The content editor's rich text at the sizes an archive meets: a text-only
// text of 5 MB and one of 30 MB that holds ten JPEG pictures; and tables and
// lists at two sizes eight times apart, to show that reading grows no faster than
// Qt's own document does with the same content. Reading and
// writing are measured against Qt's own HTML reader and writer on the same
// document in the same run (its pictures put into the HTML as data addresses,
// as the rich text holds them, so both sides carry them), the pictures' hex
// against QByteArray's, and typing in the page editor against a plain
// QTextEdit holding the same text.
//   bench_richtext [<documents>] [--catalogue <program folder>]
// The sizes are the texts', whatever the number of documents: a content is one
// document's.
#include "Platform/RichText/PageEditor.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"
#include "Platform/RichText/RtfWriter.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QTextList>
#include <QTextTable>

#include <cstdio>

using namespace RichText;

namespace {

volatile qsizetype sink = 0;

const QString Paragraph = QStringLiteral(
    "Заслушав доклад о состоянии дел в учреждении, исполнительный комитет постановляет принять к сведению "
    "и обязать заведующих отделами представить отчёты к следующему заседанию; копию направить в архив. ");

// Paragraphs of Cyrillic text, some with a bold heading: `paragraphs` of them.
void fillParagraphs(RichDocument& doc, qsizetype paragraphs)
{
    QTextCursor c(&doc);
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("Times New Roman")});
    plain.setFontPointSize(12);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    for (qsizetype i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock();
        if (i % 10 == 0)
            c.insertText(QStringLiteral("Протокол № %1. ").arg(i / 10 + 1), bold);
        c.insertText(Paragraph + Paragraph + Paragraph, plain);
    }
}

// As many paragraphs as make `bytes` of rich text.
void fillText(RichDocument& doc, qsizetype bytes)
{
    RichDocument sample;
    fillParagraphs(sample, 100);
    const qsizetype perParagraph = RtfWriter::write(sample).size() / 100;
    fillParagraphs(doc, bytes / perParagraph + 1);
}

// A JPEG of about `bytes`: noise does not compress.
QByteArray noiseJpeg(qsizetype bytes, quint32 seed)
{
    QRandomGenerator random(seed);
    int side = 600;
    for (;;) {
        QImage image(side, side * 3 / 4, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = random.generate();
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 90);
        if (out.size() >= bytes)
            return out;
        side = int(side * 1.25);
    }
}

void addPictures(RichDocument& doc, int count, qsizetype bytes)
{
    QTextCursor c(&doc);
    c.movePosition(QTextCursor::End);
    for (int i = 0; i < count; ++i) {
        const QString name = doc.newPictureName();
        doc.addPicture(name, noiseJpeg(bytes, 1000 + i));
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(400);
        f.setHeight(300);
        f.setProperty(PictureKindProperty, int(PictureKind::Jpeg));
        c.insertBlock();
        c.insertImage(f);
    }
}

QString megabytes(qsizetype bytes) { return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB"); }

// The document as HTML, its pictures in the page itself as data addresses (as
// rich text holds them), so that both sides carry the same content.
QString completeHtml(const RichDocument& doc)
{
    QString html = doc.toHtml();
    for (int i = 1;; ++i) {
        const QString name = QStringLiteral("picture:%1").arg(i);
        const QByteArray bytes = doc.pictureBytes(name);
        if (bytes.isEmpty())
            break;
        html.replace(QLatin1Char('"') + name + QLatin1Char('"'),
                     QStringLiteral("\"data:image/jpeg;base64,") + QString::fromLatin1(bytes.toBase64()) + QLatin1Char('"'));
    }
    return html;
}

// Qt's HTML reader on the kind of document the editor shows: one laid out on
// its page as it is read, as the rich text reader's is. A bare QTextDocument
// has no layout until one is asked for, so setHtml there would measure the
// parsing alone against reading and laying out.
void readHtml(const QString& html)
{
    RichDocument d;
    d.setHtml(html);
    sink = d.characterCount();
}

// Reading and writing one text against setHtml and toHtml of the same document.
void readAndWrite(const QString& what, const QByteArray& rtf, int runs)
{
    RichDocument loaded;
    RtfReader::read(rtf, loaded);
    const QString html = completeHtml(loaded);
    std::printf("%s: %s of rich text, %s of HTML\n", qPrintable(what), qPrintable(megabytes(rtf.size())),
                qPrintable(megabytes(html.toUtf8().size())));
    const Bench::Comparison read = Bench::compareInTurns(
        runs, [&] { RichDocument d; RtfReader::read(rtf, d); sink = d.characterCount(); },
        [&] { readHtml(html); });
    Bench::printRatio(what + QStringLiteral(", read vs QTextDocument::setHtml"), read, "ms", 2.0);
    const Bench::Comparison write = Bench::compareInTurns(
        runs, [&] { sink = RtfWriter::write(loaded).size(); }, [&] {
            // Qt's HTML and the pictures' base64, without the cost of putting them together.
            qsizetype n = loaded.toHtml().size();
            for (int i = 1; !loaded.pictureBytes(QStringLiteral("picture:%1").arg(i)).isEmpty(); ++i)
                n += loaded.pictureBytes(QStringLiteral("picture:%1").arg(i)).toBase64().size();
            sink = n;
        });
    Bench::printRatio(what + QStringLiteral(", write vs QTextDocument::toHtml"), write, "ms", 2.0);
}

// Shapes of text whose reading once grew with the square of their length.
enum class Shape { Table, NumberedList, OneItemLists };

// `count` rows of a three-column table, items of one numbered list, or lists
// of one item each, as the editor writes them.
QByteArray shapedText(Shape shape, int count)
{
    RichDocument doc;
    QTextCursor c(&doc);
    c.beginEditBlock(); // laid out once, not after every cell
    QTextCharFormat plain;
    plain.setFontFamilies({QStringLiteral("Times New Roman")});
    plain.setFontPointSize(12);
    c.insertText(QStringLiteral("Опись дел фонда"), plain);
    if (shape == Shape::Table) {
        QTextTableFormat tf;
        tf.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 60), QTextLength(QTextLength::FixedLength, 400),
                                      QTextLength(QTextLength::FixedLength, 100)});
        QTextTable* table = c.insertTable(count, 3, tf);
        for (int r = 0; r < count; ++r) {
            table->cellAt(r, 0).firstCursorPosition().insertText(QString::number(r + 1), plain);
            table->cellAt(r, 1).firstCursorPosition().insertText(QStringLiteral("Протоколы заседаний исполкома"), plain);
            table->cellAt(r, 2).firstCursorPosition().insertText(QStringLiteral("1946–1950"), plain);
        }
    } else {
        QTextListFormat lf;
        lf.setStyle(QTextListFormat::ListDecimal);
        QTextList* list = nullptr;
        for (int i = 0; i < count; ++i) {
            c.insertBlock();
            if (shape == Shape::OneItemLists || !list)
                list = c.createList(lf);
            else
                list->add(c.block());
            c.insertText(QStringLiteral("Протокол заседания исполкома № %1").arg(i + 1), plain);
        }
    }
    c.endEditBlock();
    return RtfWriter::write(doc);
}

// Reading one shape at two sizes, each against setHtml of the same content,
// and how much longer the larger takes: against linear growth (eight times the
// smaller) and against setHtml's own growth, which is what the target holds.
// Qt's text document grows faster than linearly with some content whoever fills
// it: a list re-marks all its items for every item added, so a long numbered
// list grows with the square of its length, and a long table's growth moves
// between runs (1.3 to 2.1 times linear for setHtml alike). What the reader adds
// on top of the document's own cost is what it answers for.
void readGrowth(const QString& what, Shape shape, int small, int large)
{
    double read[2] = {};
    double html[2] = {};
    for (int i = 0; i < 2; ++i) {
        const int count = i == 0 ? small : large;
        const QByteArray rtf = shapedText(shape, count);
        RichDocument loaded;
        RtfReader::read(rtf, loaded);
        const QString asHtml = loaded.toHtml();
        const Bench::Comparison reading = Bench::compareInTurns(
            5, [&] { RichDocument d; RtfReader::read(rtf, d); sink = d.characterCount(); },
            [&] { readHtml(asHtml); });
        Bench::printRatio(QStringLiteral("%1 of %2, read vs QTextDocument::setHtml").arg(what, Bench::grouped(count)),
                          reading, "ms", 2.0);
        read[i] = reading.subject.fastest;
        html[i] = reading.reference.fastest;
    }
    const double linear = double(large) / small;
    const QString sizes = QStringLiteral("from %1 to %2").arg(Bench::grouped(small), Bench::grouped(large));
    const double asTheDocument = html[1] / html[0];
    Bench::printRatio(QStringLiteral("%1, read time %2 against linear growth").arg(what, sizes), read[1],
                      read[0] * linear, "ms");
    Bench::printRatio(QStringLiteral("%1, setHtml time %2 against linear growth").arg(what, sizes),
                      html[1], html[0] * linear, "ms");
    Bench::printRatio(QStringLiteral("%1, read time %2 against setHtml's growth").arg(what, sizes), read[1],
                      read[0] * asTheDocument, "ms", 1.5);
}

// Keystrokes in the middle of the text, each until the view has painted it.
void typeKeys(QWidget* view, QWidget* target, int keys)
{
    for (int i = 0; i < keys; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(target, &release);
        view->repaint();
    }
}

} // namespace

int main(int argc, char** argv)
{
    Bench::sizeFromArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = 9;

    // ---- tables and lists at two sizes
    readGrowth(QStringLiteral("table, rows"), Shape::Table, 2000, 16000);
    readGrowth(QStringLiteral("numbered list, items"), Shape::NumberedList, 2000, 16000);
    readGrowth(QStringLiteral("one-item lists, lists"), Shape::OneItemLists, 2000, 16000);

    // ---- a text-only text of 5 MB
    QByteArray textRtf;
    {
        RichDocument doc;
        fillText(doc, 5 * 1024 * 1024);
        textRtf = RtfWriter::write(doc);
    }
    readAndWrite(QStringLiteral("text-only text"), textRtf, runs);

    // ---- 30 MB with ten JPEG pictures
    QByteArray picturesRtf;
    {
        RichDocument doc;
        fillText(doc, 2 * 1024 * 1024);
        addPictures(doc, 10, 1400 * 1024);
        picturesRtf = RtfWriter::write(doc);
    }
    readAndWrite(QStringLiteral("text with ten JPEG pictures"), picturesRtf, runs);

    // ---- the pictures' hex alone, against QByteArray's own
    {
        RichDocument doc;
        addPictures(doc, 10, 1400 * 1024);
        const QByteArray rtf = RtfWriter::write(doc);
        QList<QByteArray> bytes;
        for (int i = 1; i <= 10; ++i)
            bytes << doc.pictureBytes(QStringLiteral("picture:%1").arg(i));
        QList<QByteArray> hex;
        for (const QByteArray& b : bytes)
            hex << b.toHex();
        const Bench::Comparison decode = Bench::compareInTurns(
            runs, [&] { RichDocument d; RtfReader::read(rtf, d); sink = d.characterCount(); },
            [&] { qsizetype n = 0; for (const QByteArray& h : hex) n += QByteArray::fromHex(h).size(); sink = n; });
        Bench::printRatio(QStringLiteral("pictures' hex, read vs QByteArray::fromHex"), decode, "ms", 1.5);
        const Bench::Comparison encode = Bench::compareInTurns(
            runs, [&] { sink = RtfWriter::write(doc).size(); },
            [&] { qsizetype n = 0; for (const QByteArray& b : bytes) n += b.toHex().size(); sink = n; });
        Bench::printRatio(QStringLiteral("pictures' hex, write vs QByteArray::toHex"), encode, "ms", 1.5);
    }

    // ---- typing in the 5 MB text: the page editor against a plain QTextEdit
    {
        PageEditor editor;
        RtfReader::read(textRtf, *editor.document());
        editor.resize(640, 700);
        editor.show();
        editor.setFocus();
        QTextCursor middle(editor.document());
        middle.setPosition(editor.document()->characterCount() / 2);
        editor.setTextCursor(middle);

        QTextEdit plain;
        RichDocument copy;
        RtfReader::read(textRtf, copy);
        plain.setDocument(&copy);
        plain.resize(640, 700);
        plain.show();
        plain.setFocus();
        QTextCursor plainMiddle(&copy);
        plainMiddle.setPosition(copy.characterCount() / 2);
        plain.setTextCursor(plainMiddle);
        plain.ensureCursorVisible();
        QCoreApplication::processEvents();
        // A QTextEdit lays a long text out a part at a time from a timer, and
        // is done a moment after it is shown. No event loop runs here, so its
        // text would stay laid out only down to about the caret, and every
        // keystroke would skip moving the paragraphs below, which the page
        // editor (laid out to the end to count its pages) moves, as does a
        // QTextEdit once that moment has passed. documentSize() finishes the
        // layout.
        sink = qsizetype(copy.documentLayout()->documentSize().height());

        typeKeys(editor.viewport(), &editor, 3); // the first layouts are not typing
        typeKeys(plain.viewport(), plain.viewport(), 3);
        const int keys = 4; // each round
        const Bench::Comparison typing = Bench::perItem(
            Bench::compareInTurns(
                25, [&] { typeKeys(editor.viewport(), &editor, keys); },
                [&] { typeKeys(plain.viewport(), plain.viewport(), keys); }),
            keys);
        Bench::printRatio(QStringLiteral("typing in the 5 MB text, page editor vs QTextEdit"), typing, "ms", 1.5);
        std::printf("keystroke to paint in the page editor: %.2f ms (median)\n", typing.subject.median);
    }
    return 0;
}
