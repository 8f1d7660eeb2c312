// Electronic copies on a real catalogue: pictures stored as JPEG pages with
// thumbnails, files kept as they came, and every way a copy comes back out
// (card picture and icons, temporary file, saved picture, export), with real
// files made by the test in a temporary folder.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Files/FileError.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Imaging/JpegCodec.h"
#include "support/CatalogFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using Imaging::ImageFormat;
using Imaging::ImageReader;

// Lets ImageFormat be a column type in the QTest data tables, as savePhotoAs_data needs.
Q_DECLARE_METATYPE(Imaging::ImageFormat)

namespace {

// The two colours differ in every channel by far more than the default tolerance of 12. Swapping
// red and blue turns Left into (40, 30, 200), which near() rejects.
const QRgb Left = qRgb(200, 30, 40);
const QRgb Right = qRgb(30, 60, 210);

// Red on the left, blue on the right: shows swapped channels and mirrored pictures.
QImage halves(int width, int height)
{
    // Format_RGB32 stores one 32-bit QRgb per pixel, so a scan line can be filled through a QRgb
    // pointer without converting pixels.
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // Every row is written through scanLine. With width 5, width / 2 is 2, so x 0 and 1 get
        // Left and x 2 to 4 get Right.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = x < width / 2 ? Left : Right;
    }
    return image;
}

// Each channel is compared on its own, so one channel far off fails even when the others match.
// The default tolerance of 12 leaves room for JPEG loss.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Both halves keep their colours (sampled away from the border and JPEG block edges).
bool showsHalves(const QImage& image)
{
    const int y = image.height() / 2;
    // Samples at one eighth and seven eighths of the width, at mid height. For a 64-wide picture
    // these are x 8 and 56; for 40 wide they are x 5 and 35.
    return near(image.pixel(image.width() / 8, y), Left) && near(image.pixel(image.width() * 7 / 8, y), Right);
}

// If the file cannot be opened, the test fails with the path as its message. QFile closes on
// leaving scope, so the bytes are on disk before the caller goes on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a comparison with expected content
// fails instead of throwing.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A single-colour 8×8 picture; fileIcons samples its centre pixel (4, 4).
QImage solid(QRgb colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// init builds a fresh catalogue fixture and temporary folder for every test function, so no stored
// copy carries over from one test to the next.
class PhotosTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // Holds every file the tests write; resetting it in cleanup removes the folder together with
    // its contents.
    std::unique_ptr<QTemporaryDir> dir;
    // Taken from the fixture in init and set back to null in cleanup once the fixture is gone.
    TDBMod* mod = nullptr;

    QString path(const QString& name) const { return dir->filePath(name); }
    QString scalar(const QString& sql) const { return fixture->scalar(sql); }
    // Counts rows across the whole photos table, not only those of the current document.
    int photoCount() const { return scalar(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(); }

    // Posts a document and leaves it current; returns its id.
    qint64 addDocument(const QString& num = QString(), const QDate& date = QDate())
    {
        mod->myDocs->append();
        mod->myDocs->fieldByName(QStringLiteral("num"))->setAsString(num);
        // Without a valid date, doc_date stays unset. The export name then has nothing after " от
        // ", as the slashed document in exportPhotos shows.
        if (date.isValid())
            mod->myDocs->fieldByName(QStringLiteral("doc_date"))->setAsDate(date);
        // Marks the document as having a file. noCopyIsRefused relies on this mark being set with
        // no copy behind it.
        mod->myDocs->fieldByName(QStringLiteral("file"))->setAsInteger(1);
        mod->myDocs->post();
        // The first column is read back as the id after post. An unposted row has no id yet, which
        // copiesNeedAStoredDocument relies on.
        return mod->myDocs->field(0)->asLargeInt();
    }

    // A picture file of the kind its extension names.
    QString pictureFile(const QString& name, const QImage& image)
    {
        const QString file = path(name);
        // The writer picks the format from the extension, so "a.png" yields PNG bytes and
        // "page.jp2" yields JPEG 2000.
        Imaging::ImageWriter().writeFile(image, file);
        return file;
    }

    // The thumbnails query on the current document's copies, at the n-th copy.
    void chooseCopy(int n = 0)
    {
        // Closing and reopening runs the thumbnails query again, so copies added since it was last
        // opened are seen. n counts from zero.
        mod->myThumbs->close();
        mod->myThumbs->open();
        mod->myThumbs->moveTo(n);
    }

    // Reads the image column straight from the database by copy id, bypassing the module's
    // queries, so results are compared with what is actually stored.
    QByteArray storedImage(qint64 copyId)
    {
        Data::Query q(mod->MyServer);
        q.setSql(QStringLiteral("SELECT image FROM photos WHERE id = :id"));
        q.setParam(QStringLiteral("id"), copyId);
        q.open();
        return q.field(0)->asBytes();
    }

    // Reads the current row of myThumbs, so chooseCopy must have positioned it first.
    QByteArray storedThumb() { return mod->myThumbs->fieldByName(QStringLiteral("thumb"))->asBytes(); }

private slots:
    void init()
    {
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QDir(dir->path()).mkdir(QStringLiteral("temp"));
        // ExtractPhotoToTemp appends file names directly to TempPath, so the trailing slash is
        // needed.
        TempPath = dir->filePath(QStringLiteral("temp")) + QLatin1Char('/');
        // myDocs must be open before addDocument can append to it.
        mod->myDocs->open();
    }

    void cleanup()
    {
        fixture.reset();
        dir.reset();
        mod = nullptr;
        // TempPath is global, so it is cleared here rather than left pointing into the folder that
        // was just removed.
        TempPath.clear();
    }

    // In these rows a picture whose width / height is at least 1.3 gets wideWidth as its width;
    // every other picture gets height 280. The other side is scaled and truncated, but never below
    // 1. For example, 129×100 (ratio 1.29) gives 129·280/100 = 361.2, so 361×280. 130×100 gives
    // 100·360/130 = 276.9, so 360×276. 1×10000 gives 0.028, held at 1.
    void thumbnailSize_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<int>("wideWidth");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("A4 portrait") << QSize(2480, 3508) << 360 << QSize(197, 280);
        QTest::newRow("A4 landscape") << QSize(3508, 2480) << 360 << QSize(360, 254);
        QTest::newRow("square") << QSize(1000, 1000) << 360 << QSize(280, 280);
        QTest::newRow("just under 1.3") << QSize(129, 100) << 360 << QSize(361, 280);
        QTest::newRow("exactly 1.3 is wide") << QSize(130, 100) << 360 << QSize(360, 276);
        QTest::newRow("scanned landscape") << QSize(3508, 2480) << 280 << QSize(280, 197);
        QTest::newRow("hairline tall") << QSize(1, 10000) << 360 << QSize(1, 280);
        QTest::newRow("hairline wide") << QSize(10000, 1) << 360 << QSize(360, 1);
    }
    void thumbnailSize()
    {
        QFETCH(QSize, picture);
        QFETCH(int, wideWidth);
        QFETCH(QSize, expected);
        // ThumbnailSize is static, so these rows need no document or database row.
        QCOMPARE(TDBMod::ThumbnailSize(picture, wideWidth), expected);
    }

    // The expected extension is the text after the last dot of the final path component, with its
    // case kept. Either slash separates folders, and a drive prefix with no dot gives nothing. A
    // leading dot still counts, so ".profile" gives "profile".
    void fileExtNoDot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain") << "scan.tif" << "tif";
        QTest::newRow("last dot, case kept") << "a.b.PDF" << "PDF";
        QTest::newRow("ends in a dot") << "name." << "";
        QTest::newRow("no dot") << "README" << "";
        QTest::newRow("dot in a Windows folder") << "C:\\dir.old\\readme" << "";
        QTest::newRow("dot in a folder") << "/home/a.b/readme" << "";
        QTest::newRow("drive only") << "C:readme" << "";
        QTest::newRow("full path") << "/srv/archive.2/Ф.1.Л.2.jpeg" << "jpeg";
        QTest::newRow("hidden file") << "/tmp/.profile" << "profile";
        QTest::newRow("Cyrillic") << "Отчёт.ДОК" << "ДОК";
    }
    void fileExtNoDot()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(FileExtNoDot(name), expected);
    }

    void dialogs()
    {
        // The open dialog offers six filters and starts at the first. The fifth filter, at index
        // 4, holds the three JPEG 2000 patterns, and the save dialog maps index 4 to the "jp2"
        // suffix.
        QCOMPARE(mod->dlgPhoto.filters.size(), 6);
        QCOMPARE(mod->dlgPhoto.filterIndex, 0);
        QCOMPARE(FileDialog::patternsOf(mod->dlgPhoto.filters[4]), QStringList({"*.jp2", "*.j2c", "*.j2k"}));
        QCOMPARE(mod->dlgSave.defaultSuffix, QStringLiteral("jpg"));
        QCOMPARE(mod->dlgSave.suffixFor(4), QStringLiteral("jp2"));
    }

    // The thumb sizes follow the thumbnailSize rule with a wide width of 360. 640×480 has ratio
    // 1.33, so 360×270; 90×120 is tall, so 120 scales to 280 and 90 to 210.
    void addPhotoStoresPageAndThumbnail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("thumb");
        QTest::newRow("A4 page, JPEG") << "page.jpg" << QSize(2480, 3508) << QSize(197, 280);
        QTest::newRow("TIFF, exactly 1.3") << "wide.tif" << QSize(130, 100) << QSize(360, 276);
        QTest::newRow("BMP, just under 1.3") << "tall.bmp" << QSize(129, 100) << QSize(361, 280);
        QTest::newRow("upper-case extension") << "CAMERA.JPG" << QSize(640, 480) << QSize(360, 270);
        QTest::newRow("PNG named .jpg") << "misnamed.jpg" << QSize(50, 50) << QSize(280, 280);
        QTest::newRow("JPEG 2000") << "page.jp2" << QSize(90, 120) << QSize(210, 280);
    }
    void addPhotoStoresPageAndThumbnail()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(QSize, thumb);
        QString file;
        // Written as PNG and then renamed, so the content and the extension disagree. The test
        // expects it stored all the same, at its real size.
        if (name == QLatin1String("misnamed.jpg")) { // what browsers save
            file = pictureFile(QStringLiteral("source.png"), halves(size.width(), size.height()));
            QVERIFY(QFile::rename(file, path(name)));
            file = path(name);
        } else {
            file = pictureFile(name, halves(size.width(), size.height()));
        }
        const qint64 docId = addDocument();

        // AddPhoto works on the current document of myDocs, so addDocument has to run first.
        mod->AddPhoto(file);

        QCOMPARE(photoCount(), 1);
        QCOMPARE(mod->myPhotos->state(), Data::Query::State::Browse);
        QCOMPARE(mod->myPhotos->recordCount(), 1);
        QCOMPARE(mod->myPhotos->fieldByName(QStringLiteral("doc_id"))->asLargeInt(), docId);
        // Whatever the source format, the stored page is re-encoded as JPEG at the source's pixel
        // size.
        QCOMPARE(mod->myPhotos->fieldByName(QStringLiteral("format"))->asInteger(), int(TDBMod::pfJpeg));
        const QByteArray page = mod->myPhotos->fieldByName(QStringLiteral("image"))->asBytes();
        QCOMPARE(Imaging::formatFromContent(page), ImageFormat::Jpeg);
        const QImage stored = ImageReader::read(page);
        QCOMPARE(stored.size(), size);
        QVERIFY(showsHalves(stored));

        // The thumbnails query was opened before the copy existed, so it must be reopened before
        // the thumbnail can be read.
        chooseCopy();
        QCOMPARE(Imaging::formatFromContent(storedThumb()), ImageFormat::Jpeg);
        const QImage picture = mod->GetThumbnail();
        QCOMPARE(picture.size(), thumb);
        QVERIFY(showsHalves(picture));
        // Loading a picture leaves the component at quality 85 with optimised Huffman tables. The
        // default is 80 without them, as jpegSettingsPersist checks.
        QCOMPARE(mod->imgIO.jpegSettings(), Imaging::JpegSettings(85, true));
    }

    void addPhotoRefusesWhatItCannotDecode_data()
    {
        // QByteArray("") is empty but not null, so the empty-file row does write a file.
        // QByteArray() is null, so nothing is written for the missing and folder rows.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: nothing is made
        QTest::newRow("garbage") << "broken.jpg" << QByteArray("not a picture at all");
        QTest::newRow("PDF named .jpg") << "report.jpg" << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        // The explicit length 10 keeps the bytes after the embedded zero, where the C-string
        // constructor would stop.
        QTest::newRow("truncated JPEG") << "cut.jpg" << QByteArray("\xff\xd8\xff\xe0\x00\x10JFIF", 10);
        QTest::newRow("empty file") << "empty.bmp" << QByteArray("");
        QTest::newRow("missing file") << "missing.jpg" << QByteArray();
        QTest::newRow("folder") << "folder.jpg" << QByteArray();
    }
    void addPhotoRefusesWhatItCannotDecode()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        if (name == QLatin1String("folder.jpg"))
            QVERIFY(QDir(dir->path()).mkdir(name));
        else if (!content.isNull())
            writeBytes(path(name), content);
        addDocument();

        // Any std::exception is accepted, since each bad input may fail in a different layer.
        QVERIFY_THROWS_EXCEPTION(std::exception, mod->AddPhoto(path(name)));

        QCOMPARE(photoCount(), 0);
        // A failed add must not leave a half-made photos row in edit.
        QVERIFY(!mod->myPhotos->isEditing());
        // The settings change only once a picture has loaded.
        QCOMPARE(mod->imgIO.jpegSettings(), Imaging::JpegSettings(80, false));
    }

    void copiesNeedAStoredDocument()
    {
        const QString file = pictureFile(QStringLiteral("p.jpg"), halves(16, 16));
        mod->myDocs->append(); // not posted: no id yet
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->AddPhoto(file));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->AddFileAsIs(file));
        // Cancel drops the unposted row, so no document is left behind.
        mod->myDocs->cancel();
        QCOMPARE(photoCount(), 0);
    }

    void jpegSettingsPersist()
    {
        QCOMPARE(mod->imgIO.jpegSettings(), Imaging::JpegSettings(80, false));
        addDocument();
        mod->AddPhoto(pictureFile(QStringLiteral("p.png"), halves(120, 90)));
        chooseCopy();
        // The reference encodings below start from this decoded page, so the saved files can be
        // compared byte for byte.
        const QImage page = mod->GetPhotoImage();

        // Saving encodes with whatever the component holds at that moment.
        mod->SavePhotoAs(path(QStringLiteral("at85.jpg")));
        // The settings here are the 85 with optimised Huffman that AddPhoto set, not the defaults
        // checked above.
        QCOMPARE(readBytes(path(QStringLiteral("at85.jpg"))),
                 Imaging::JpegCodec::encode(page, Imaging::JpegSettings(85, true)));
        mod->imgIO.setJpegQuality(30);
        mod->imgIO.setJpegOptimizedHuffman(false);
        mod->SavePhotoAs(path(QStringLiteral("at30.jpg")));
        QCOMPARE(readBytes(path(QStringLiteral("at30.jpg"))),
                 Imaging::JpegCodec::encode(page, Imaging::JpegSettings(30, false)));
        // Saving neither resets nor reloads the settings; they stay as last set.
        QCOMPARE(mod->imgIO.jpegSettings(), Imaging::JpegSettings(30, false));
    }

    void addFileAsIs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper-case, Cyrillic name") << "Отчёт.PDF" << "PDF";
        QTest::newRow("no extension") << "README" << "";
        QTest::newRow("two dots") << "backup.tar.gz" << "gz";
        // Even a picture is left unconverted and keeps its bytes and extension.
        QTest::newRow("a picture kept as is") << "photo.JPG" << "JPG";
    }
    void addFileAsIs()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        // QByteArrayLiteral keeps everything up to the end of the literal, so the content includes
        // the zero byte and the bytes after it.
        const QByteArray content = QByteArrayLiteral("%PDF-1.4\n\0\x01\x02\xff binary");
        writeBytes(path(name), content);
        const qint64 docId = addDocument();

        mod->AddFileAsIs(path(name));

        QCOMPARE(photoCount(), 1);
        QCOMPARE(mod->myPhotos->recordCount(), 1);
        QCOMPARE(mod->myPhotos->fieldByName(QStringLiteral("doc_id"))->asLargeInt(), docId);
        QCOMPARE(mod->myPhotos->fieldByName(QStringLiteral("format"))->asInteger(), int(TDBMod::pfFileAsIs));
        // For a file kept as is, the thumb column holds the extension text rather than a picture,
        // and image holds the file's bytes unchanged.
        QCOMPARE(mod->myPhotos->fieldByName(QStringLiteral("thumb"))->asString(), extension);
        QCOMPARE(mod->myPhotos->fieldByName(QStringLiteral("image"))->asBytes(), content);
    }

    void addFileAsIsRefusesMissingFilesAndFolders()
    {
        addDocument();
        QVERIFY_THROWS_EXCEPTION(Files::FileError, mod->AddFileAsIs(path(QStringLiteral("missing.pdf"))));
        // A folder is a file that cannot be read, said as the disk's failure.
        for (const auto& add : {std::function<void()>([&] { mod->AddFileAsIs(dir->path()); }),
                                std::function<void()>([&] { mod->AddPhoto(dir->path()); })}) {
            // Both ways of adding are run on the folder. A FileError is checked; any other
            // exception leaves the loop and fails the test.
            try {
                add();
                QFAIL("a folder was stored");
            } catch (const Files::FileError& e) {
                QCOMPARE(e.operation(), Files::FileError::Operation::Read);
                // The message must begin with the folder's path in native separators, inside the
                // text that says a folder cannot be read as a file.
                QVERIFY(e.message().startsWith(QStringLiteral("Не удается прочитать файл «%1» (это папка, а не файл).")
                                                   .arg(QDir::toNativeSeparators(dir->path()))));
            }
        }
        QCOMPARE(photoCount(), 0);
        QVERIFY(!mod->myPhotos->isEditing());
    }

    // Icons are looked up as the extension is stored, then in lower case, then custom.png.
    void fileIcons_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("as stored") << "PDF" << qRgb(255, 0, 0);
        QTest::newRow("lower case") << "pdf" << qRgb(0, 0, 255);
        QTest::newRow("mixed case finds lower case") << "Pdf" << qRgb(0, 0, 255);
        QTest::newRow("no icon") << "xyz" << qRgb(0, 255, 0);
        QTest::newRow("empty extension") << "" << qRgb(0, 255, 0);
        // A stored value containing a folder path is not followed to ext/pdf.png; it falls back to
        // custom.png like an unknown extension.
        QTest::newRow("a path in the database") << "../ext/pdf" << qRgb(0, 255, 0);
    }
    void fileIcons()
    {
        QFETCH(QString, stored);
        QFETCH(QRgb, colour);
        const QString app = dir->filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(app + QStringLiteral("/ext")));
        // Points AppPath at a folder made here, so icons come from the three files written below.
        AppPath = app + QLatin1Char('/');
        pictureFile(QStringLiteral("app/ext/PDF.png"), solid(qRgb(255, 0, 0)));
        pictureFile(QStringLiteral("app/ext/pdf.png"), solid(qRgb(0, 0, 255)));
        pictureFile(QStringLiteral("app/ext/custom.png"), solid(qRgb(0, 255, 0)));
        // A black icon in the app folder itself; the empty-extension row expects green, so this
        // file must not be picked.
        pictureFile(QStringLiteral("app/.png"), solid(qRgb(0, 0, 0))); // what an empty extension would name
        writeBytes(path(QStringLiteral("file")), "data");
        addDocument();
        mod->AddFileAsIs(path(QStringLiteral("file")));
        // Overwrites the extension stored by AddFileAsIs for the one copy, so each row tests only
        // the icon lookup.
        mod->MyServer->execute(QStringLiteral("UPDATE photos SET thumb = ?"), QVariantList{stored});
        chooseCopy();

        QCOMPARE(mod->GetThumbnail().pixel(4, 4), colour);

        // With custom.png gone, the rows that fell back to it must now throw. Rows that found
        // their own icon are not run again.
        QVERIFY(QFile::remove(path(QStringLiteral("app/ext/custom.png"))));
        if (colour == qRgb(0, 255, 0))
            QVERIFY_THROWS_EXCEPTION(std::exception, mod->GetThumbnail());
    }

    void shippedIcons()
    {
        // The application's own fallback icon, read from the current AppPath, so it can be told
        // apart from each shipped icon.
        const QImage custom = ImageReader::readFile(AppPath + QStringLiteral("ext/custom.png"));
        addDocument();
        const QStringList extensions{"pdf", "doc", "docx", "rtf", "txt", "odt", "xls", "xlsx", "zip",
                                     "png", "gif", "jp2", "JPG", "TIF", "PDF", "DOC"};
        for (const QString& extension : extensions) {
            writeBytes(path(QStringLiteral("f.") + extension), "data");
            mod->AddFileAsIs(path(QStringLiteral("f.") + extension));
        }
        chooseCopy();
        for (const QString& extension : extensions) {
            const QImage icon = mod->GetThumbnail();
            QVERIFY2(!icon.isNull() && icon != custom, qPrintable(extension));
            QCOMPARE(icon, ImageReader::readFile(AppPath + QStringLiteral("ext/") + extension + QStringLiteral(".png")));
            // Steps to the next copy, assuming the thumbnails come back in the order the files
            // were added.
            mod->myThumbs->next();
        }
    }

    void extractPhotoToTemp()
    {
        const qint64 docId = addDocument();
        mod->AddPhoto(pictureFile(QStringLiteral("one.jpg"), halves(40, 30)));
        mod->AddPhoto(pictureFile(QStringLiteral("two.jpg"), halves(64, 48)));
        writeBytes(path(QStringLiteral("scan.PDF")), "%PDF-1.4 scan");
        mod->AddFileAsIs(path(QStringLiteral("scan.PDF")));
        writeBytes(path(QStringLiteral("notes")), "no extension");
        mod->AddFileAsIs(path(QStringLiteral("notes")));
        // The temporary name depends only on the document id and extension, so different copies of
        // one document reuse it.
        const QString page = TempPath + QString::number(docId) + QStringLiteral(".jpg");
        // A file left there, by anyone and with any rights, is replaced.
        writeBytes(page, "stale");
        // The stale file gets extra rights (owner execute, others read) that extraction must not
        // keep.
        QFile::setPermissions(page, QFile::permissions(page) | QFileDevice::ExeOwner | QFileDevice::ReadOther);

        chooseCopy(0);
        QCOMPARE(mod->ExtractPhotoToTemp(), page);
        // A stored page is written out exactly as stored, with no re-encoding.
        QCOMPARE(readBytes(page), storedImage(mod->myThumbs->fieldByName(QStringLiteral("id"))->asLargeInt()));
        chooseCopy(1); // two pages of one document share the name
        QCOMPARE(mod->ExtractPhotoToTemp(), page);
        // A size of 64×48 shows the second page overwrote the first.
        QCOMPARE(ImageReader::readFile(page).size(), QSize(64, 48));
        chooseCopy(2);
        const QString pdf = mod->ExtractPhotoToTemp();
        // A file kept as is keeps its stored extension, including its case.
        QCOMPARE(pdf, TempPath + QString::number(docId) + QStringLiteral(".PDF"));
        QCOMPARE(readBytes(pdf), QByteArray("%PDF-1.4 scan"));
        chooseCopy(3);
        // With no extension, the name still ends with a dot.
        QCOMPARE(mod->ExtractPhotoToTemp(), TempPath + QString::number(docId) + QStringLiteral("."));

        for (const QString& written : {page, pdf}) {
            const QFileDevice::Permissions rights = QFile::permissions(written);
            // Once the user-read and user-write bits are masked out, owner read and write are the
            // only rights left, so the stale file's execute and others-read rights are gone.
            QCOMPARE(rights & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // Extraction must leave no filter on myPhotos.
        QVERIFY(mod->myPhotos->filterSql().isEmpty());
    }

    // A document marked as having a file but without any copy.
    void noCopyIsRefused()
    {
        addDocument();
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->ExtractPhotoToTemp()); // thumbnails closed
        chooseCopy();
        // Reopening finds no copy rows, and the refusals below are made on that empty query.
        QVERIFY(mod->myThumbs->isEmpty());
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->ExtractPhotoToTemp());
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->SavePhotoAs(path(QStringLiteral("out.png"))));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->GetThumbnail());
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->GetPhotoImage());
        QVERIFY(mod->myPhotos->filterSql().isEmpty());
        QVERIFY(!QFile::exists(path(QStringLiteral("out.png"))));
        // None of the refusals above writes anything to disk.
        QVERIFY(QDir(TempPath).isEmpty());
    }

    void extractNeedsTheTemporaryFolder()
    {
        addDocument();
        mod->AddPhoto(pictureFile(QStringLiteral("one.jpg"), halves(16, 16)));
        chooseCopy();
        // An empty TempPath must be refused with a FileError.
        TempPath.clear();
        QVERIFY_THROWS_EXCEPTION(Files::FileError, mod->ExtractPhotoToTemp());
    }

    void savePhotoAs_data()
    {
        QTest::addColumn<QString>("source"); // stored as a page (.png here) or as is (upper case)
        QTest::addColumn<QString>("target");
        QTest::addColumn<ImageFormat>("format");
        QTest::newRow("page as JPEG") << "a.png" << "out.jpg" << ImageFormat::Jpeg;
        QTest::newRow("page as PNG") << "a.png" << "out.png" << ImageFormat::Png;
        QTest::newRow("page as TIFF") << "a.png" << "out.tif" << ImageFormat::Tiff;
        QTest::newRow("page as BMP") << "a.png" << "out.bmp" << ImageFormat::Bmp;
        QTest::newRow("page as JPEG 2000") << "a.png" << "out.jp2" << ImageFormat::Jp2;
        QTest::newRow("PNG kept as is, as JPEG") << "a.PNG" << "out.jpg" << ImageFormat::Jpeg;
        QTest::newRow("BMP kept as is, as PNG") << "a.BMP" << "out.png" << ImageFormat::Png;
    }
    void savePhotoAs()
    {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(ImageFormat, format);
        const QString file = pictureFile(source, halves(64, 48));
        addDocument();
        // endsWith is case-sensitive, so "a.PNG" and "a.BMP" are stored as is; only lower-case
        // ".png" becomes a page.
        if (source.endsWith(QLatin1String(".png")))
            mod->AddPhoto(file);
        else
            mod->AddFileAsIs(file);
        chooseCopy();
        // An existing target file must be overwritten.
        writeBytes(path(target), "an older file");

        mod->SavePhotoAs(path(target));

        const QByteArray written = readBytes(path(target));
        // The written format follows the target's extension, for both a page and a picture kept as
        // is.
        QCOMPARE(Imaging::formatFromContent(written), format);
        const QImage image = ImageReader::read(written);
        QCOMPARE(image.size(), QSize(64, 48));
        QVERIFY(showsHalves(image));
        QVERIFY(mod->myPhotos->filterSql().isEmpty());
    }

    void savePhotoAsRefusesAFileThatIsNoPicture()
    {
        writeBytes(path(QStringLiteral("report.pdf")), "%PDF-1.4 not a picture");
        writeBytes(path(QStringLiteral("kept.png")), "the user's own file");
        addDocument();
        mod->AddFileAsIs(path(QStringLiteral("report.pdf")));
        chooseCopy();

        // Saving a file kept as is that is not a picture must fail before anything is written. A
        // new target is never created, and an existing one keeps its bytes.
        QVERIFY_THROWS_EXCEPTION(Imaging::ImageError, mod->SavePhotoAs(path(QStringLiteral("new.png"))));
        QVERIFY_THROWS_EXCEPTION(Imaging::ImageError, mod->SavePhotoAs(path(QStringLiteral("kept.png"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("new.png"))));
        QCOMPARE(readBytes(path(QStringLiteral("kept.png"))), QByteArray("the user's own file"));
    }

    void exportPhotos()
    {
        const QString out = dir->filePath(QStringLiteral("out")) + QLatin1Char('/');
        QVERIFY(QDir().mkpath(out));
        writeBytes(path(QStringLiteral("report.PDF")), "%PDF-1.4 report");

        const qint64 first = addDocument(QStringLiteral("12-р"), QDate(2014, 3, 5));
        mod->AddPhoto(pictureFile(QStringLiteral("page1.jpg"), halves(40, 30)));
        // Only the first copy of each document is exported, so this PDF never appears in out.
        mod->AddFileAsIs(path(QStringLiteral("report.PDF"))); // a later copy: not exported
        const qint64 withoutCopies = addDocument(QStringLiteral("7"), QDate(2015, 1, 1));
        // Every character not allowed in a file name becomes an underscore. "/" gives the first
        // one after "12"; the nine characters after "3" give nine more.
        const qint64 slashed = addDocument(QStringLiteral("12/3:*?\"<>|\\\x01"));
        mod->AddFileAsIs(path(QStringLiteral("report.PDF")));
        // Copies written out of id order: the lowest id is the first copy.
        const qint64 reordered = addDocument(QStringLiteral("9"), QDate(2020, 12, 31));
        // Ids are given explicitly so that 900 is inserted before 800. Export must pick copy 800
        // ("first"), the lowest id.
        mod->MyServer->execute(QStringLiteral("INSERT INTO photos (id, doc_id, image, thumb, format) VALUES (?, ?, ?, ?, 0)"),
                               QVariantList{900, reordered, QByteArray("later"), QStringLiteral("txt")});
        mod->MyServer->execute(QStringLiteral("INSERT INTO photos (id, doc_id, image, thumb, format) VALUES (?, ?, ?, ?, 0)"),
                               QVariantList{800, reordered, QByteArray("first"), QStringLiteral("txt")});
        const QString firstName = QString::number(first) + QStringLiteral("_№12-р от 05.03.2014.jpg");
        // An earlier export with the same name is overwritten.
        writeBytes(out + firstName, "an older export");

        mod->ExportPhotos(mod->myDocs, out);

        // Export walks myDocs and leaves it at the end.
        QVERIFY(mod->myDocs->eof());
        const QString slashedName = QString::number(slashed) + QStringLiteral("_№12_3_________ от .PDF");
        const QString reorderedName = QString::number(reordered) + QStringLiteral("_№9 от 31.12.2020.txt");
        QStringList expected{firstName, slashedName, reorderedName};
        QStringList names = QDir(out).entryList(QDir::Files);
        expected.sort();
        names.sort();
        QCOMPARE(names, expected);
        Q_UNUSED(withoutCopies);

        QVERIFY(mod->myDocs->locate(QStringLiteral("id"), first));
        // Moves back to the first document and reopens its copies to find the id of its page.
        chooseCopy();
        // Pages go out as stored, byte for byte.
        QCOMPARE(readBytes(out + firstName), storedImage(mod->myThumbs->fieldByName(QStringLiteral("id"))->asLargeInt()));
        QCOMPARE(readBytes(out + slashedName), QByteArray("%PDF-1.4 report"));
        QCOMPARE(readBytes(out + reorderedName), QByteArray("first"));

        // A folder ended with a backslash is the same folder.
        mod->ExportPhotos(mod->myDocs, dir->filePath(QStringLiteral("out")) + QLatin1Char('\\'));
        // A folder ending in a backslash is treated as the same out folder: still three files, and
        // no file beside it in the parent.
        QCOMPARE(QDir(out).entryList(QDir::Files).size(), 3);
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("out*")}, QDir::Files), QStringList());
    }
};

QTEST_MAIN(PhotosTest)
#include "test_photos.moc"
