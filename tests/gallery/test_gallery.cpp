// The web exhibition written from a real catalogue in the embedded server: the
// pages byte for byte from small templates of the test's own, the fitted
// pictures read back from the files, what is refused before anything is
// written, and the templates the program ships.

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/Query.h"
#include "Platform/Html/TemplateFiller.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Tasks/Progress.h"
#include "support/CatalogFixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates every missing parent folder first, so a template, or a file standing where a folder
// should go, can be placed at any depth under the temporary directory.
void writeBytes(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// A missing file reads as the text "<missing>" rather than as empty bytes, so a comparison against
// an expected page fails showing that the file was never written.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Expected text goes through the same Html::Markup::encode call, so every page check compares
// bytes rather than QString values.
QByteArray cp1251(const QString& text) { return Html::Markup::encode(text); }

// A flat, single-colour RGB32 image; the tests only care about its size.
QImage picture(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(120, 90, 60));
    return image;
}

// The PNG is written into memory through a QBuffer, for a copy that is stored as a file rather
// than as a page.
QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A cell of the index table, as the page writes it.
QString cellOf(qint64 id, const QString& caption, bool withPage)
{
    // The large picture and its thumbnail share the name id.jpg, in images/ and images/tn/. With
    // document pages the caption under the thumbnail links to id.html; otherwise it stays plain
    // text. For id 7 and caption X, the cell begins <td><a class="fb" rel="1" href="images/7.jpg"
    // title="X">.
    const QString jpg = QString::number(id) + QStringLiteral(".jpg");
    QString cell = QStringLiteral("<td><a class=\"fb\" rel=\"1\" href=\"images/") + jpg + QStringLiteral("\" title=\"")
        + caption + QStringLiteral("\"><img src=\"images/tn/") + jpg;
    if (withPage)
        return cell + QStringLiteral("\" alt=\"\" /></a><br /><a href=\"") + QString::number(id)
            + QStringLiteral(".html\">") + caption + QStringLiteral("</a></td>");
    return cell + QStringLiteral("\" alt=\"\" /></a><br />") + caption + QStringLiteral("</td>");
}

} // namespace

// Each case writes one exhibition through TDBMod::MakeGallery and reads back the files. The
// private helpers fill the documents and photos tables. make() runs the export with a 650 by 600
// picture box and a 200 by 180 thumbnail box.
class TestGallery : public QObject {
    Q_OBJECT

private slots:
    // One catalogue for all cases, emptied before each: a fresh one would cost
    // more than the exhibitions themselves.
    void initTestCase()
    {
        // The temporary directory holds the program folder and output folder of every case, and it
        // is removed together with the test object.
        QVERIFY(m_dir.isValid());
        m_fixture = std::make_unique<TestSupport::CatalogFixture>();
        m_mod = m_fixture->mod();
        // The shipped AppPath is saved before init replaces it. It is used to restore AppPath
        // after each case and to read the templates the program ships.
        m_sourceAppPath = AppPath;
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void init()
    {
        // Photos are deleted before documents, because each photo row names its document by
        // doc_id.
        m_mod->MyServer->execute(QStringLiteral("DELETE FROM photos"));
        m_mod->MyServer->execute(QStringLiteral("DELETE FROM documents"));
        // Templates of the test's own, so every page can be compared byte for byte.
        m_program = m_dir.filePath(QStringLiteral("program%1/").arg(++m_run));
        AppPath = m_program;
        const QString templates = m_program + QStringLiteral("templates/gallery/");
        // The index template uses {pages} twice. The expected pages below fill the first one and
        // keep "again {pages}" exactly as written.
        writeBytes(templates + QStringLiteral("index.html"),
                   "T={title}\r\nP={pages}\r\nN={next-page}\r\nV={prev-page}\r\nG={gallery-content}\r\nagain {pages}");
        // {title} appears at both ends of the template, and the expected document page fills both
        // places.
        writeBytes(templates + QStringLiteral("single.html"),
                   "{title}|{date}|{annotation}|{author}|{location}|{image}|{full-image}|{index}|{fond}|{opis}|{delo}"
                   "|{title}");
        writeBytes(templates + QStringLiteral("css/gallery.css"), "css");
        writeBytes(templates + QStringLiteral("js/lib/overlay.js"), "js");
        // None of the out/deeper/... folders exists yet, so MakeGallery must create several
        // levels, the last of them with a non-Latin name.
        m_out = m_dir.filePath(QStringLiteral("out%1/deeper/Выставка").arg(m_run));
        m_docs = std::make_unique<Data::Query>(m_mod->MyServer);
        // Ordering by id fixes the order of the cells, which the expected pages spell out in full.
        m_docs->setSql(QStringLiteral("SELECT * FROM documents ORDER BY id"));
    }
    void cleanup()
    {
        // AppPath is restored, so shippedTemplates reads the program's real templates and not a
        // case's own.
        m_docs.reset();
        AppPath = m_sourceAppPath;
    }

    // Eleven documents at two rows of four give eight on page 1 and three on page 2; the fourth
    // position of page 2 is a single filler cell. Because there are two pages, the index files are
    // numbered from 1, and neither index.html nor index3.html may exist.
    void elevenDocumentsMakeTwoPages()
    {
        QList<qint64> ids;
        for (int i = 1; i <= 11; ++i)
            ids << addDocumentWithPicture(QStringLiteral("Парад %1").arg(i));
        QString indexFile;
        // A Progress that only counts its keepAlive calls.
        struct : Tasks::Progress {
            void keepAlive() override { ++kept; }
            int kept = 0;
        } progress;
        make(2, 4, true, &indexFile, &progress);
        QCOMPARE(indexFile, m_out + QStringLiteral("/index1.html"));
        // After the run, the query has been read to its end.
        QVERIFY(m_docs->eof());
        // Eleven documents plus two pages give at least 13 calls.
        QVERIFY(progress.kept >= 11 + 2); // after every document and every page, and while waiting
        QVERIFY(!QFile::exists(m_out + QStringLiteral("/index.html")));
        QVERIFY(!QFile::exists(m_out + QStringLiteral("/index3.html")));

        // Captions are numbered from 1, so document i is ids[i - 1].
        const auto cells = [&](int from, int to) {
            QString row;
            for (int i = from; i <= to; ++i)
                row += cellOf(ids[i - 1], QStringLiteral("Парад %1").arg(i), true);
            return row;
        };
        const QString row = QStringLiteral("\r\n<tr>\r\n%1\r\n</tr>\r\n");
        // Page 1 marks itself with the current span and links to page 2 as the next page. It has
        // no previous-page link.
        const QString page1 = QStringLiteral("T=Выставка\r\n"
                                             "P=<p> <span class=\"current\">1</span>  <a href=\"index2.html\">2</a> </p>\r\n"
                                             "N=<a href=\"index2.html\">Следующая страница</a>\r\n"
                                             "V=\r\n"
                                             "G=<table id=\"ex-gallery\">\r\n")
            + row.arg(cells(1, 4)) + row.arg(cells(5, 8)) + QStringLiteral("\r\n</table>\r\nagain {pages}");
        const QString page2 = QStringLiteral("T=Выставка\r\n"
                                             "P=<p> <a href=\"index1.html\">1</a>  <span class=\"current\">2</span> </p>\r\n"
                                             "N=\r\n"
                                             "V=<a href=\"index1.html\">Предыдущая страница</a>\r\n"
                                             "G=<table id=\"ex-gallery\">\r\n")
            + row.arg(cells(9, 11) + QStringLiteral("<td>&nbsp;</td>")) + QStringLiteral("\r\n</table>\r\nagain {pages}");
        QCOMPARE(readBytes(m_out + QStringLiteral("/index1.html")), cp1251(page1));
        QCOMPARE(readBytes(m_out + QStringLiteral("/index2.html")), cp1251(page2));

        // A document's page leads back to the index page that shows it.
        const QString id9 = QString::number(ids[8]);
        // Document 9 is the first on page 2, since page 1 holds positions 1 to 8, so its way back
        // is index2.html. The empty date, annotation, author and location get their default texts.
        // The empty fnum and onum and the dnum '1' fill the last three fields.
        QCOMPARE(readBytes(m_out + QLatin1Char('/') + id9 + QStringLiteral(".html")),
                 cp1251(QStringLiteral("Парад 9|Не указана|Не указана|Не указан|Не указано|"
                                       "<a href=\"images/%1.jpg\"><img src=\"images/tn/%1.jpg\" alt=\"\" /></a>|"
                                       "<img src=\"images/%1.jpg\" alt=\"\" />|"
                                       "<a href=\"index2.html\">Вернуться к списку</a>|||1|Парад 9")
                            .arg(id9)));
        // Document 1 sits on page 1, so it leads back to index1.html.
        QVERIFY(readBytes(m_out + QLatin1Char('/') + QString::number(ids[0]) + QStringLiteral(".html"))
                    .contains("<a href=\"index1.html\">"));
        // The template's folders, with their own sub-folders.
        QCOMPARE(readBytes(m_out + QStringLiteral("/css/gallery.css")), QByteArray("css"));
        QCOMPARE(readBytes(m_out + QStringLiteral("/js/lib/overlay.js")), QByteArray("js"));
    }

    // Exactly one full page of 2 by 4 is written as index.html, with empty pages, next and
    // previous fields.
    void eightDocumentsMakeOnePage()
    {
        QList<qint64> ids;
        for (int i = 1; i <= 8; ++i)
            ids << addDocumentWithPicture(QStringLiteral("Снимок %1").arg(i));
        QString indexFile;
        make(2, 4, false, &indexFile);
        QCOMPARE(indexFile, m_out + QStringLiteral("/index.html"));
        QVERIFY(!QFile::exists(m_out + QStringLiteral("/index1.html")));
        QString rows;
        for (int r = 0; r < 2; ++r) {
            QString cells;
            for (int i = r * 4; i < r * 4 + 4; ++i)
                cells += cellOf(ids[i], QStringLiteral("Снимок %1").arg(i + 1), false);
            rows += QStringLiteral("\r\n<tr>\r\n") + cells + QStringLiteral("\r\n</tr>\r\n");
        }
        QCOMPARE(readBytes(indexFile),
                 cp1251(QStringLiteral("T=Выставка\r\nP=\r\nN=\r\nV=\r\nG=<table id=\"ex-gallery\">\r\n") + rows
                        + QStringLiteral("\r\n</table>\r\nagain {pages}")));
        // Without document pages none is written.
        QVERIFY(!QFile::exists(m_out + QLatin1Char('/') + QString::number(ids[0]) + QStringLiteral(".html")));

        // Run out at position 4 of 5: the filler spans the two positions left.
        QDir(m_out).removeRecursively();
        // With five per row, the 8 documents fill the first row and 3 positions of the second.
        // They run out at position 4, so positions 4 and 5 become one cell with colspan 2.
        make(2, 5, false);
        QVERIFY(readBytes(indexFile).contains(cp1251(cellOf(ids[7], QStringLiteral("Снимок 8"), false)
                                                     + QStringLiteral("<td colspan=\"2\">&nbsp;</td>\r\n</tr>"))));

        // With pages, the one index page is the way back.
        QDir(m_out).removeRecursively();
        make(2, 4, true);
        QVERIFY(readBytes(m_out + QLatin1Char('/') + QString::number(ids[7]) + QStringLiteral(".html"))
                    .contains("|<a href=\"index.html\">"));
    }

    // Each expected size scales the source by the smaller of the width and height ratios and drops
    // the fraction. For A4, 600/3508 is smaller than 650/2480, so the picture is 2480*600/3508 =
    // 424.2, giving 424 by 600. The thumbnail is 2480*180/3508 = 127.2, giving 127 by 180.
    void picturesAreFittedIntoTheirBoxes_data()
    {
        QTest::addColumn<QSize>("source");
        QTest::addColumn<bool>("storedAsPage");
        QTest::addColumn<QSize>("pictureBox");
        QTest::addColumn<QSize>("thumbnailBox");
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("thumbnail");
        // 650/1300 = 0.5 is smaller than 600/600, which gives 650 by 300. For the thumbnail,
        // 200/1300 is smaller than 180/600, which gives 200 by 92.3, so 92.
        QTest::newRow("wide: the width is fixed") << QSize(1300, 600) << true << QSize(650, 600) << QSize(200, 180)
                                                  << QSize(650, 300) << QSize(200, 92);
        QTest::newRow("A4 page") << QSize(2480, 3508) << true << QSize(650, 600) << QSize(200, 180)
                                 << QSize(424, 600) << QSize(127, 180);
        // The source is scaled up by 10 into the picture box, which gives 650 by 300, the same
        // sizes as the wide row.
        QTest::newRow("small: enlarged") << QSize(65, 30) << true << QSize(650, 600) << QSize(200, 180)
                                         << QSize(650, 300) << QSize(200, 92);
        // The thumbnail is fitted into its own box, never beyond it.
        QTest::newRow("boxes of other proportions") << QSize(600, 400) << true << QSize(600, 600) << QSize(200, 100)
                                                    << QSize(600, 400) << QSize(150, 100);
        // A format-0 copy with the png extension still yields a picture. 150/300 gives 150 by 100.
        // 50/300 gives a 50 by 33.3 thumbnail, so 33.
        QTest::newRow("PNG kept as a file") << QSize(300, 200) << false << QSize(150, 600) << QSize(50, 50)
                                            << QSize(150, 100) << QSize(50, 33);
    }
    void picturesAreFittedIntoTheirBoxes()
    {
        QFETCH(QSize, source);
        QFETCH(bool, storedAsPage);
        QFETCH(QSize, pictureBox);
        QFETCH(QSize, thumbnailBox);
        QFETCH(QSize, picture);
        QFETCH(QSize, thumbnail);
        const qint64 id = addDocument(QStringLiteral("Снимок"));
        // Format 1 stores a JPEG page; format 0 stores a file together with its extension.
        if (storedAsPage)
            addCopy(id, Imaging::JpegCodec::encode(::picture(source), Imaging::JpegSettings(85, true)), 1);
        else
            addCopy(id, pngBytes(::picture(source)), 0, QStringLiteral("png"));
        // The card's settings are taken before the run, to be compared after it.
        const Imaging::JpegSettings cardSettings = m_mod->imgIO.jpegSettings();

        m_docs->open();
        // Five rows of four leave room for the single document on one page.
        m_mod->MakeGallery(m_docs.get(), QStringLiteral("Выставка"), m_out, pictureBox.width(), pictureBox.height(),
                           thumbnailBox.width(), thumbnailBox.height(), 5, 4, true);
        const QString name = QString::number(id) + QStringLiteral(".jpg");
        const QByteArray big = readBytes(m_out + QStringLiteral("/images/") + name);
        const QByteArray small = readBytes(m_out + QStringLiteral("/images/tn/") + name);
        QCOMPARE(Imaging::ImageReader::read(big).size(), picture);
        QCOMPARE(Imaging::ImageReader::read(small).size(), thumbnail);
        // Quality 60 with optimised tables: the same bytes as encoding the picture so.
        const Imaging::JpegSettings web(60, true);
        QCOMPARE(Imaging::JpegCodec::encode(Imaging::ImageReader::read(big), web).size(), big.size());
        // The card's own settings are not touched.
        QCOMPARE(m_mod->imgIO.jpegSettings(), cardSettings);
    }

    // At two per page, the documents in id order are: Первый and the PDF-only one on page 1; the
    // one without copies and the page-after-PDF one on page 2; the damaged one on page 3. A
    // document with no picture keeps its position but writes no cell.
    void documentsWithoutAPictureKeepTheirPlace()
    {
        const qint64 first = addDocumentWithPicture(QStringLiteral("Первый"));
        const qint64 pdfOnly = addDocument(QStringLiteral("Только PDF"));
        addCopy(pdfOnly, "%PDF-1.4 a report", 0, QStringLiteral("pdf"));
        addDocument(QStringLiteral("Без копий"));
        // A file stored first, its page later: the page is the picture.
        const qint64 pageAfterPdf = addDocument(QStringLiteral("Страница после PDF"));
        addCopy(pageAfterPdf, "%PDF-1.4 notes", 0, QStringLiteral("pdf"));
        addCopy(pageAfterPdf, Imaging::JpegCodec::encode(picture(QSize(40, 30)), {}), 1);
        // A damaged page is no picture either.
        const qint64 damaged = addDocument(QStringLiteral("Повреждённый"));
        addCopy(damaged, QByteArray::fromHex("ffd8ffe000104a464946"), 1);

        // Each page's row holds only the one document with a picture, with no filler between the
        // cells.
        make(1, 2, true);
        const QString row = QStringLiteral("G=<table id=\"ex-gallery\">\r\n\r\n<tr>\r\n%1\r\n</tr>\r\n\r\n</table>");
        QVERIFY(readBytes(m_out + QStringLiteral("/index1.html"))
                    .contains(cp1251(row.arg(cellOf(first, QStringLiteral("Первый"), true)))));
        QVERIFY(readBytes(m_out + QStringLiteral("/index2.html"))
                    .contains(cp1251(row.arg(cellOf(pageAfterPdf, QStringLiteral("Страница после PDF"), true)))));
        // The damaged one takes position 1 of page 3, and the documents run out at 2.
        QVERIFY(readBytes(m_out + QStringLiteral("/index3.html"))
                    .contains(cp1251(row.arg(QStringLiteral("<td>&nbsp;</td>")))));
        // Neither the PDF-only document nor the damaged one gets a picture file or a page of its
        // own.
        for (qint64 id : {pdfOnly, damaged}) {
            QVERIFY(!QFile::exists(m_out + QStringLiteral("/images/%1.jpg").arg(id)));
            QVERIFY(!QFile::exists(m_out + QStringLiteral("/%1.html").arg(id)));
        }
    }

    // The caption mixes quotes, a tag, an ampersand and placeholder names. These show that values
    // are HTML-escaped and that inserted text is not searched for placeholders again.
    void valuesAreEscapedAndNeverRescanned()
    {
        const QString caption = QStringLiteral("Указ \"О {date}\" <b> & {pages}");
        const qint64 id = addDocumentWithPicture(caption);
        // The author is literally {title}. It must appear as written on the page and not be
        // replaced by the caption.
        m_mod->MyServer->execute(QStringLiteral("UPDATE documents SET custom_date = '05.03.2014', "
                                                "annotation = 'A&B', author = '{title}', location = 'Омск' WHERE id = ?"),
                                 QVariantList{id});
        make(1, 1, true);
        const QString escaped = QStringLiteral("Указ &quot;О {date}&quot; &lt;b&gt; &amp; {pages}");
        const QByteArray index = readBytes(m_out + QStringLiteral("/index.html"));
        QVERIFY(index.contains(cp1251(QStringLiteral("title=\"") + escaped + QStringLiteral("\">"))));
        // The template's own {pages} went; the one inside the caption stays.
        QVERIFY(index.startsWith(cp1251(QStringLiteral("T=Выставка\r\nP=\r\n"))));
        const QByteArray page = readBytes(m_out + QStringLiteral("/%1.html").arg(id));
        // The annotation A&B becomes A&amp;B. The date and location pass through unchanged, and
        // the author stays {title}.
        QVERIFY(page.startsWith(cp1251(escaped + QStringLiteral("|05.03.2014|A&amp;B|{title}|Омск|"))));
        QVERIFY(page.endsWith(cp1251(QStringLiteral("|") + escaped)));
    }

    // Each row breaks exactly one check. The error text must contain the given fragment, and no
    // output folder may appear.
    void checksComeBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QList<int>>("numbers"); // picture w, h, thumbnail w, h, rows, per row
        QTest::addColumn<QString>("missingTemplate");
        QTest::addColumn<QString>("error");
        const QList<int> good{650, 600, 200, 180, 5, 4};
        QTest::newRow("no index template") << "out" << good << "index.html" << "Не найдены файлы шаблона";
        QTest::newRow("no page template") << "out" << good << "single.html" << "Не найдены файлы шаблона";
        // An empty folder gives the folder-creation prefix with nothing after its space.
        QTest::newRow("empty folder") << "" << good << "" << "Не удается создать папку ";
        QTest::newRow("relative folder") << "relative/out" << good << "" << "Не удается создать папку relative/out";
        // The rejected values sit just outside each range: 0 and 4001 for the picture (1 to 4000),
        // 1001 for the thumbnail (1 to 1000), 256 and 0 rows (1 to 255), and 9 per row (1 to 8).
        QTest::newRow("picture width 0") << "out" << QList<int>{0, 600, 200, 180, 5, 4} << "" << "от 1 до 4000";
        QTest::newRow("picture height 4001") << "out" << QList<int>{650, 4001, 200, 180, 5, 4} << "" << "от 1 до 4000";
        QTest::newRow("thumbnail 1001") << "out" << QList<int>{650, 600, 1001, 180, 5, 4} << "" << "от 1 до 1000";
        QTest::newRow("256 rows") << "out" << QList<int>{650, 600, 200, 180, 256, 4} << "" << "от 1 до 255";
        QTest::newRow("9 per row") << "out" << QList<int>{650, 600, 200, 180, 5, 9} << "" << "от 1 до 8";
        QTest::newRow("no rows") << "out" << QList<int>{650, 600, 200, 180, 0, 4} << "" << "от 1 до 255";
    }
    void checksComeBeforeAnythingIsWritten()
    {
        QFETCH(QString, folder);
        QFETCH(QList<int>, numbers);
        QFETCH(QString, missingTemplate);
        QFETCH(QString, error);
        addDocumentWithPicture(QStringLiteral("Снимок"));
        if (!missingTemplate.isEmpty())
            QFile::remove(m_program + QStringLiteral("templates/gallery/") + missingTemplate);
        // Rows whose folder begins with "out" use the case's own output folder. The others pass
        // the empty or relative text as it stands.
        const QString target = folder.startsWith(QLatin1String("out")) ? m_out : folder;
        const QString before = QDir::currentPath();
        // A relative folder resolves against the working directory. Setting it to the temporary
        // directory keeps any folder that does get created where the last check looks for it.
        QDir::setCurrent(m_dir.path());
        m_docs->open();
        const QString message = errorOf([&] {
            m_mod->MakeGallery(m_docs.get(), QStringLiteral("Выставка"), target, numbers[0], numbers[1], numbers[2],
                               numbers[3], numbers[4], numbers[5], true);
        });
        // The working directory is restored before the checks, since a failing QVERIFY returns at
        // once and would leave it changed for later cases.
        QDir::setCurrent(before);
        QVERIFY2(message.contains(error), qPrintable(message));
        QVERIFY(!QFileInfo::exists(m_out));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("relative"))));
    }

    void secondExhibitionIsRefusedBeforeAnythingIsCopied()
    {
        addDocumentWithPicture(QStringLiteral("Снимок"));
        // The first run succeeds and leaves the images folder in place.
        make(5, 4, true);
        writeBytes(m_out + QStringLiteral("/css/gallery.css"), "the user's own changes");
        // The second run must fail on the existing images folder, named with native separators. It
        // must also leave the user's edited stylesheet untouched.
        QCOMPARE(errorOf([&] { make(5, 4, true); }),
                 QStringLiteral("Не удается создать папку ") + QDir::toNativeSeparators(m_out + QStringLiteral("/images")));
        QCOMPARE(readBytes(m_out + QStringLiteral("/css/gallery.css")), QByteArray("the user's own changes"));
    }

    void aFailedCopyOfTheTemplateFoldersIsReported()
    {
        addDocumentWithPicture(QStringLiteral("Снимок"));
        // A plain file named js sits where a template folder would be copied.
        writeBytes(m_out + QStringLiteral("/js"), "a file where the folder goes");
        const QString message = errorOf([&] { make(5, 4, true); });
        QVERIFY2(message.startsWith(QStringLiteral("Не удается скопировать папку ")), qPrintable(message));
        // The test expects the failed copy to be reported with no images folder created.
        QVERIFY(!QFileInfo::exists(m_out + QStringLiteral("/images")));
    }

    void anEmptySetWritesTheFoldersOnly()
    {
        // The query is never opened.
        Data::Query closed(m_mod->MyServer);
        closed.setSql(QStringLiteral("SELECT * FROM documents"));
        // The preset "stale" shows that MakeGallery clears the index file name when there is
        // nothing to index.
        QString indexFile = QStringLiteral("stale");
        m_mod->MakeGallery(&closed, QStringLiteral("Выставка"), m_out, 650, 600, 200, 180, 5, 4, true, &indexFile);
        QVERIFY(indexFile.isEmpty());
        // Only the two template folders and the images folder are expected; no index or document
        // pages.
        QCOMPARE(QDir(m_out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("css"), QStringLiteral("images"), QStringLiteral("js")}));
        QVERIFY(QDir(m_out + QStringLiteral("/images/tn")).isEmpty());
    }

    // The templates the program ships: plain ASCII (so no editor or conversion
    // can garble them), the page's encoding declared, every placeholder there.
    void shippedTemplates_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("placeholders");
        QTest::newRow("index") << "index.html"
                               << QStringList{"{title}", "{gallery-content}", "{pages}", "{next-page}", "{prev-page}"};
        QTest::newRow("single") << "single.html"
                                << QStringList{"{title}", "{date}", "{annotation}", "{author}", "{location}",
                                               "{full-image}", "{index}", "{fond}", "{opis}", "{delo}"};
        QTest::newRow("css") << "css/gallery.css" << QStringList{"#ex-gallery", "#lb-shade"};
        QTest::newRow("js") << "js/lightbox.js" << QStringList{"\"fb\"", "rel", "lb-shade"};
    }
    void shippedTemplates()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, placeholders);
        // The shipped templates are read from the AppPath saved in initTestCase, not from a case's
        // own templates.
        const QByteArray text = readBytes(m_sourceAppPath + QStringLiteral("templates/gallery/") + file);
        // Every byte must be below 0x80, so each file is plain ASCII.
        for (char c : text)
            QVERIFY2(uchar(c) < 0x80, qPrintable(file));
        if (file.endsWith(QLatin1String(".html"))) {
            // Both HTML templates must declare the windows-1251 charset and link the stylesheet
            // and lightbox.js.
            QVERIFY(text.contains("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"));
            QVERIFY(text.contains("href=\"css/gallery.css\"") && text.contains("src=\"js/lightbox.js\""));
        }
        for (const QString& placeholder : placeholders)
            QVERIFY2(text.contains(placeholder.toLatin1()), qPrintable(placeholder));
    }

private:
    qint64 addDocument(const QString& caption)
    {
        // fnum and onum are empty and dnum is '1'. On a document page these fill {fond}, {opis}
        // and {delo}, as the expected page in elevenDocumentsMakeTwoPages shows.
        m_mod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum) VALUES (?, '', '', '1')"),
                                 QVariantList{caption});
        return qint64(m_mod->MyServer->lastInsertId());
    }
    void addCopy(qint64 docId, const QByteArray& image, int format, const QString& extension = QString())
    {
        // The extension goes into the thumb column as Latin-1 bytes. JPEG pages pass none, so that
        // column gets an empty value.
        m_mod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, ?, ?)"),
                                 QVariantList{docId, image, extension.toLatin1(), format});
    }
    qint64 addDocumentWithPicture(const QString& caption)
    {
        const qint64 id = addDocument(caption);
        // A 40 by 30 JPEG with default settings, stored as a format-1 page.
        addCopy(id, Imaging::JpegCodec::encode(picture(QSize(40, 30)), {}), 1);
        return id;
    }
    void make(int rows, int perRow, bool singlePages, QString* indexFile = nullptr,
              Tasks::Progress* progress = nullptr)
    {
        // Closing and reopening re-runs the SELECT, so rows inserted since init are seen and
        // reading starts at the first row again. A second make in the same case needs this too.
        m_docs->close();
        m_docs->open();
        m_mod->MakeGallery(m_docs.get(), QStringLiteral("Выставка"), m_out, 650, 600, 200, 180, rows, perRow,
                           singlePages, indexFile, progress);
    }
    // Returns the std::exception text, or "<no error>" when nothing is thrown. A call that should
    // have failed then shows a readable message in the comparison.
    static QString errorOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const std::exception& e) {
            return QString::fromStdString(e.what());
        }
        return QStringLiteral("<no error>");
    }

    QTemporaryDir m_dir;
    int m_run = 0;
    std::unique_ptr<TestSupport::CatalogFixture> m_fixture;
    // Taken from the fixture, and used only while m_fixture exists.
    TDBMod* m_mod = nullptr;
    QString m_sourceAppPath;
    QString m_program;
    QString m_out;
    // Created anew in each init and released in cleanup.
    std::unique_ptr<Data::Query> m_docs;
};

// The class is declared in this .cpp with Q_OBJECT, so its moc output is included here.
QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
