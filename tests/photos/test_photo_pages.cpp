// A picture of several pages (a multi-page TIFF) becomes as many copies of one
// document, in page order, whether it is imported as a new document or added on
// the card; a page that cannot be stored leaves nothing of the file behind.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Imaging/ImageReader.h"
#include "support/CatalogFixture.h"
#include "support/TestImages.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using Imaging::ImageReader;
using TestSupport::TiffPage;
using TestSupport::writeTiff;

namespace {

const QList<TiffPage> ThreePages{{QSize(30, 20), 10}, {QSize(21, 33), 120}, {QSize(40, 11), 250}};

QString messageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Imaging::ImageError& error) {
        return error.message();
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(TestSupport::TiffPage)

class PhotoPagesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    std::unique_ptr<QTemporaryDir> dir;
    TDBMod* mod = nullptr;

    int count(const char* table) const
    {
        return fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt();
    }

    // The file stored the way the row says: imported as a new document, or added
    // on the card to a document stored without a copy.
    void store(bool onCard, const QString& file)
    {
        if (onCard) {
            mod->myDocs->append();
            mod->myDocs->fieldByName(QStringLiteral("file"))->setAsInteger(0);
            mod->myDocs->post();
            mod->AddPhoto(file);
        } else {
            mod->ImportFile(file);
        }
    }

    // What is left once storing failed: no document from an import, and the
    // card's document without copy or mark.
    void verifyNothingStored(bool onCard)
    {
        QCOMPARE(count("photos"), 0);
        QCOMPARE(count("documents"), onCard ? 1 : 0);
        if (onCard)
            QCOMPARE(fixture->scalar(QStringLiteral("SELECT file FROM documents")), QStringLiteral("0"));
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
        QVERIFY(!mod->myPhotos->isEditing());
    }

private slots:
    void init()
    {
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
        dir = std::make_unique<QTemporaryDir>();
        mod->myDocs->open();
    }

    void cleanup()
    {
        fixture.reset();
        dir.reset();
        mod = nullptr;
    }

    void everyPageIsACopy_data()
    {
        QTest::addColumn<bool>("onCard");
        QTest::newRow("imported") << false;
        QTest::newRow("added on the card") << true;
    }
    void everyPageIsACopy()
    {
        QFETCH(bool, onCard);
        const QString file = dir->filePath(QStringLiteral("ф.1.д.2.Опись.tif"));
        writeTiff(file, ThreePages);

        store(onCard, file);

        QCOMPARE(count("documents"), 1);
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("file"))->asInteger(), 1);
        QVERIFY(!mod->myDocs->fieldByName(QStringLiteral("date_scan"))->isNull());
        Data::Query copies(mod->MyServer);
        copies.setSql(QStringLiteral("SELECT doc_id, format, image, thumb FROM photos ORDER BY id"));
        copies.open();
        QCOMPARE(copies.recordCount(), ThreePages.size());
        for (const TiffPage& page : ThreePages) {
            QCOMPARE(copies.field(0)->asLargeInt(), mod->myDocs->field(0)->asLargeInt());
            QCOMPARE(copies.field(1)->asInteger(), int(TDBMod::pfJpeg));
            const QByteArray jpeg = copies.field(2)->asBytes();
            QCOMPARE(Imaging::formatFromContent(jpeg), Imaging::ImageFormat::Jpeg);
            const QImage stored = ImageReader::read(jpeg);
            QCOMPARE(stored.size(), page.size);
            QVERIFY(qAbs(qGray(stored.pixel(page.size.width() / 2, page.size.height() / 2)) - page.grey) <= 2);
            QCOMPARE(ImageReader::read(copies.field(3)->asBytes()).size(), TDBMod::ThumbnailSize(page.size, 360));
            copies.next();
        }
    }

    // The imaging layer's message already names the file and the page; it
    // reaches the user as it is.
    void aPageThatFailsStoresNothing_data()
    {
        QTest::addColumn<bool>("onCard");
        QTest::addColumn<TiffPage>("second");
        QTest::addColumn<QString>("named"); // what the message says of the page
        const TiffPage broken{QSize(21, 33)};
        const TiffPage tooBig{QSize(60000, 60000)};
        const TiffPage tooWideForJpeg{QSize(70000, 1), 90};
        for (const bool onCard : {false, true}) {
            const char* how = onCard ? "card: " : "import: ";
            QTest::addRow("%sbroken", how) << onCard << broken << QStringLiteral("Страница 2 из 3 не читается.");
            QTest::addRow("%stoo big", how) << onCard << tooBig << QStringLiteral("Страница 2 из 3 не читается.");
            QTest::addRow("%stoo wide for JPEG", how)
                << onCard << tooWideForJpeg << QStringLiteral("Страницу 2 изображения «");
        }
    }
    void aPageThatFailsStoresNothing()
    {
        QFETCH(bool, onCard);
        QFETCH(TiffPage, second);
        QFETCH(QString, named);
        const QString file = dir->filePath(QStringLiteral("ф.1.Опись.tif"));
        writeTiff(file, {ThreePages[0], second, ThreePages[2]});

        const QString message = messageOf([&] { store(onCard, file); });

        QVERIFY2(message.contains(named) && message.contains(QDir::toNativeSeparators(file)), qPrintable(message));
        if (second.grey < 0) // the reader's own words, with nothing put in front
            QCOMPARE(message, messageOf([&] { ImageReader::readFilePages(file, [](const QImage&) {}); }));
        verifyNothingStored(onCard);
    }

    // The database refuses the last page (as a full disk would): the pages before
    // it go again with the document's row or mark.
    void aRefusedCopyTakesTheOthersAlong_data() { everyPageIsACopy_data(); }
    void aRefusedCopyTakesTheOthersAlong()
    {
        QFETCH(bool, onCard);
        const QString file = dir->filePath(QStringLiteral("ф.1.Опись.tif"));
        writeTiff(file, ThreePages);
        mod->MyServer->execute(QStringLiteral(
            "CREATE TRIGGER photos_refuse BEFORE INSERT ON photos FOR EACH ROW "
            "IF (SELECT COUNT(*) FROM photos WHERE doc_id = NEW.doc_id) = 2 THEN "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No space left on device'; END IF"));

        QVERIFY_THROWS_EXCEPTION(std::exception, store(onCard, file));

        verifyNothingStored(onCard);
    }
};

QTEST_MAIN(PhotoPagesTest)
#include "test_photo_pages.moc"
