// Word documents dropped on the content editor, read by what they hold: web
// pages saved under ".doc" as HTML in the encoding they name, binary Word
// files through wvWare when LibreOffice is absent (the default install), and
// through LibreOffice when it is there. The corpus was made with LibreOffice
// (files/word/README) and every file keeps its body text, without field codes,
// headers, footers or notes; a file read without LibreOffice, or a page whose
// pictures stay out, says that parts of it were left out.
#include "Platform/RichText/PlainText.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/TextFormat.h"
#include "Platform/RichText/WordImport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

using namespace RichText;

namespace {

QString corpus(const QString& name) { return QStringLiteral(VELMORA_SOURCE_DIR "/tests/richtext/files/") + name; }

QString expectedText(const QString& name)
{
    QFile file(corpus(name));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(missing %1)").arg(name);
    QString text = QString::fromUtf8(file.readAll());
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The plain text kept of a document, without the blanks an HTML text leaves
// at the ends of its paragraphs and cells.
QString shownText(const RichDocument& document)
{
    static const QRegularExpression trailingBlanks(QStringLiteral(" +(?=\t|\n|$)"));
    QString text = plainText(document);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.remove(trailingBlanks);
}

// The runs of the document in this character format state, as "text" pieces.
QStringList runsWhere(const RichDocument& document, const std::function<bool(const QTextCharFormat&)>& test)
{
    QStringList runs;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (test(it.fragment().charFormat()))
                runs << it.fragment().text().simplified();
    return runs;
}

} // namespace

class TestWordImport : public QObject {
    Q_OBJECT

    QTemporaryDir work;

private slots:
    void init() { WordImport::setPrograms(QString(), QStandardPaths::findExecutable(QStringLiteral("wvWare"))); }

    void readsTheCorpusWithoutLibreOffice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("lossy");
        QTest::addColumn<QString>("bold");
        QTest::addColumn<QString>("link");
        // header, footer, two footnotes, a link field, a table
        QTest::newRow("Word 97 letter") << "word/letter.doc" << "word/letter.txt" << true << "о ремонте" << "https://example.org/smeta";
        QTest::newRow("Word 97 with pictures") << "protocol.doc" << "word/protocol.txt" << true << "Иванов" << QString();
        QTest::newRow("Word 97, text alone") << "small.doc" << "word/small.txt" << true << QString() << QString();
        QTest::newRow("web page, UTF-8") << "word/web-page-utf8.doc" << "word/web-page-utf8.txt" << false << "о ремонте" << "https://example.org/smeta";
        QTest::newRow("web page, Windows-1251") << "word/web-page-cp1251.doc" << "word/web-page.txt" << false << "Справка" << "https://example.org/fond";
        QTest::newRow("web page, no charset") << "word/web-page-no-charset.doc" << "word/web-page.txt" << false << "Справка" << "https://example.org/fond";
    }

    void readsTheCorpusWithoutLibreOffice()
    {
        QFETCH(QString, file);
        QFETCH(QString, expected);
        QFETCH(bool, lossy);
        QFETCH(QString, bold);
        QFETCH(QString, link);
        const auto converted = WordImport::convert(corpus(file), work.path());
        QVERIFY(converted);
        RichDocument document;
        QCOMPARE(WordImport::load(*converted, document), lossy);
        QCOMPARE(shownText(document), expectedText(expected));
        if (!bold.isEmpty())
            QVERIFY(runsWhere(document, [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::Bold; }).join(QLatin1Char('|')).contains(bold));
        if (!link.isEmpty())
            QVERIFY(!runsWhere(document, [&](const QTextCharFormat& f) { return f.anchorHref() == link; }).isEmpty());
        QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A file no converter can read, or no converter at all, gives nothing.
    void unreadableFilesGiveNothing_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("converter");
        QTest::newRow("broken Word file") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x01') << true;
        QTest::newRow("no converter installed") << QByteArray() << false;
        QTest::newRow("neither Word nor a page") << QByteArray("Просто текст, не документ.") << true;
    }

    void unreadableFilesGiveNothing()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, converter);
        QString path = corpus(QStringLiteral("word/letter.doc"));
        if (!bytes.isEmpty()) {
            path = work.filePath(QStringLiteral("broken.doc"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        if (!converter)
            WordImport::setPrograms(QString(), QString());
        QVERIFY(!WordImport::convert(path, work.path()));
        if (!bytes.isEmpty())
            QFile::remove(path);
        QVERIFY(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // With LibreOffice the letter keeps its formatting; its header, footer and
    // notes cannot be kept by the editor, which is said.
    void readsWithLibreOffice()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        WordImport::setPrograms(office, QString());
        const auto converted = WordImport::convert(corpus(QStringLiteral("word/letter.doc")), work.path());
        QVERIFY(converted);
        QVERIFY(!converted->rtf.isEmpty());
        RichDocument document;
        QVERIFY(WordImport::load(*converted, document));
        QVERIFY2(shownText(document).contains(QStringLiteral("сайте управления образования и утверждена")), qPrintable(shownText(document)));
        QVERIFY(!shownText(document).contains(QStringLiteral("колонтитул")));
        QVERIFY(runsWhere(document, [](const QTextCharFormat& f) { return f.fontItalic(); }).contains(QStringLiteral("конкурсу")));
    }

    // A page that starts with a byte order mark is a page all the same.
    void aByteOrderMarkDoesNotHideAPage()
    {
        QCOMPARE(detectKind(QByteArray("\xEF\xBB\xBF<html><body>Текст</body></html>")), TextKind::Html);
        QCOMPARE(decodeHtmlFile(QByteArray("\xEF\xBB\xBF<html><body>\xD0\xA2</body></html>")), QStringLiteral("<html><body>Т</body></html>"));
    }
};

QTEST_MAIN(TestWordImport)
#include "test_word_import.moc"
