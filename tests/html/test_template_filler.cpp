// Template filling for the HTML pages: one pass over the template's own text,
// escaped values, Windows-1251 output with references, files written whole.
#include "Platform/Data/TextCodec.h"
#include "Platform/Html/TemplateFiller.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using Html::Markup;
using Html::TemplateFiller;

namespace {

// The two pages a child writes in turn, large enough for a kill to land mid-write.
QByteArray page(char fill) { return "<p>" + QByteArray(4 << 20, fill) + "</p>"; }

// The child's work: the same file written again and again until it is killed.
[[noreturn]] void writeForever(const QString& path)
{
    // Alternates the fill between 'a' and 'b' on each pass; the loop never ends, so the process
    // stops only when it is killed.
    for (char fill = 'a';; fill = fill == 'a' ? 'b' : 'a') {
        TemplateFiller filler("<p>{x}</p>");
        // 4 << 20 is 4194304 letters, the same page that page() builds for the parent to compare
        // against.
        filler.replace("{x}", Markup().markup(QString(4 << 20, QLatin1Char(fill))), TemplateFiller::First);
        // Every pass rewrites the same file, so a kill can land in the middle of any write.
        filler.writeTo(path);
    }
}

} // namespace

// The slots are declared here and defined below. main runs them, or it runs the child writer when
// started with --write-forever.
class TestTemplateFiller : public QObject {
    Q_OBJECT
private slots:
    void fillsInOnePass_data();
    void fillsInOnePass();
    void escapesAndEncodes_data();
    void escapesAndEncodes();
    void keepsTemplateBytes();
    void writesWholeOrNothing();
    void killedWriterLeavesAWholePage();
};

void TestTemplateFiller::fillsInOnePass_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("expected");

    // {list} is replaced with First and so changes only once; {title} is replaced with Every and
    // changes everywhere.
    QTest::newRow("first list, every title") << QByteArray("<h1>{title}</h1>{list}<p>{title}</p>") << "L" << "T"
                                             << QByteArray("<h1>T</h1>L<p>T</p>");
    QTest::newRow("second list stays") << QByteArray("{list}|{list}") << "L" << "T" << QByteArray("L|{list}");
    QTest::newRow("no list: table dropped") << QByteArray("<b>{title}</b>") << "L" << "T" << QByteArray("<b>T</b>");
    // The inserted "{title}" is not searched again, so the result keeps the literal placeholder
    // twice.
    QTest::newRow("title holding {title} goes in once") << QByteArray("{title}-{title}") << "" << "{title}"
                                                      << QByteArray("{title}-{title}");
    // The list value is inserted first, yet the later {title} replacement does not touch the
    // "{title}" inside it: only the template's own text is searched.
    QTest::newRow("value holding a placeholder stays") << QByteArray("{list}{title}") << "x{title}y" << "T"
                                                     << QByteArray("x{title}yT");
    QTest::newRow("no placeholders") << QByteArray("plain") << "L" << "T" << QByteArray("plain");
    // An empty template gives an empty result, whatever the values are.
    QTest::newRow("empty template") << QByteArray() << "L" << "T" << QByteArray();
}

void TestTemplateFiller::fillsInOnePass()
{
    QFETCH(QByteArray, templ);
    QFETCH(QString, list);
    QFETCH(QString, title);
    QFETCH(QByteArray, expected);

    TemplateFiller page(templ);
    // The order matters for the row "value holding a placeholder stays": the list goes in before
    // the title is replaced.
    page.replace("{list}", Markup().markup(list), TemplateFiller::First);
    page.replaceText("{title}", title, TemplateFiller::Every);
    QCOMPARE(page.result(), expected);
}

void TestTemplateFiller::escapesAndEncodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");

    // Quotes, angle brackets, ampersands and apostrophes become entities, and the Cyrillic text
    // becomes Windows-1251 bytes.
    QTest::newRow("markup characters") << QString(R"(Указ "О земле" <a> & 'b')")
                                       << Data::Cp1251::encode(u"Указ &quot;О земле&quot; &lt;a&gt; &amp; &#39;b&#39;");
    // Characters outside Windows-1251 become decimal references by code point: Ω is U+03A9, giving
    // 937, and the emoji is U+1F600, giving 128512 as one reference, not two for its surrogate
    // pair.
    QTest::newRow("outside Windows-1251") << QStringLiteral("Ω и 😀") << Data::Cp1251::encode(u"&#937; и &#128512;");
    // №, € and the guillemets exist in Windows-1251, so they stay single bytes.
    QTest::newRow("cp1251's own signs") << QStringLiteral("№ € «»") << Data::Cp1251::encode(u"№ € «»");
}

void TestTemplateFiller::escapesAndEncodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);

    QCOMPARE(Markup().text(text).bytes(), expected);
    // Text the server delivers in Windows-1251 is escaped the same way.
    if (!text.contains(QChar(0x03A9)))
        QCOMPARE(Markup().cp1251Text(Data::Cp1251::encode(text)).bytes(), expected);

    // The placeholder sits both inside an attribute value and in the element's content, and both
    // places get the same escaped bytes.
    TemplateFiller page("<p title=\"{t}\">{t}</p>");
    page.replaceText("{t}", text, TemplateFiller::Every);
    QCOMPARE(page.result(), "<p title=\"" + expected + "\">" + expected + "</p>");
}

void TestTemplateFiller::keepsTemplateBytes()
{
    // The template is copied byte for byte, whatever it holds: never decoded.
    QByteArray templ("\xC0\x98\xFF{x}\r\n\x00!", 10);
    // The literal holds a zero byte, so the sizes are given explicitly. The three bytes of {x}
    // become Я's single byte, so 10 bytes become 8.
    TemplateFiller page(templ);
    page.replace("{x}", Markup().markup(u"Я"), TemplateFiller::First);
    QCOMPARE(page.result(), QByteArray("\xC0\x98\xFF\xDF\r\n\x00!", 8));
}

void TestTemplateFiller::writesWholeOrNothing()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    {
        // The old file is 10000 bytes, longer than the new page, so the comparison also shows that
        // no old tail is left behind.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(10000, 'o'));
    }
    TemplateFiller page("<p>{t}</p>");
    page.replaceText("{t}", u"Фонд", TemplateFiller::First);
    page.writeTo(path);
    QFile written(path);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), Data::Cp1251::encode(u"<p>Фонд</p>"));

    // A folder that cannot be made: nothing written, the error names the file.
    const QString blocked = dir.filePath("page.html/inner.html");
    try {
        page.writeTo(blocked);
        QFAIL("no error");
    } catch (const std::runtime_error& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("inner.html")));
    }
    QVERIFY(!QFile::exists(blocked));
    // Only page.html remains in the folder, so the failed write left no stray file next to it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"page.html"});
}

void TestTemplateFiller::killedWriterLeavesAWholePage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    // A new seed on each run, printed on failure so that run's waits can be repeated.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int kill = 0; kill < 6; ++kill) {
        QProcess child;
        // The test program starts itself as the child; main sends "--write-forever" to
        // writeForever.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-forever"), path});
        QVERIFY(child.waitForStarted());
        // Waits up to 20 s for the first write to exist, so the kill does not land before any file
        // is there.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), 20000);
        // bounded(5, 80) waits 5 to 79 ms, so the kills land at different points in the writes.
        QTest::qWait(int(random.bounded(5, 80)));
        child.kill();
        QVERIFY(child.waitForFinished());
        // The page of one whole write, whichever was last: never a part of one.
        const QByteArray written = [&] {
            QFile file(path);
            // An unreadable file gives an empty array, which then fails the comparison.
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY2(written == page('a') || written == page('b'), qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

int main(int argc, char** argv)
{
    // The child mode is checked before any test object exists. writeForever never returns, so the
    // child never runs the tests.
    if (argc == 3 && qstrcmp(argv[1], "--write-forever") == 0) {
        QCoreApplication app(argc, argv);
        writeForever(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestTemplateFiller test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_template_filler.moc"
