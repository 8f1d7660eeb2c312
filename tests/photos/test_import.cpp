// A file becomes a document: the archival address and title read from its
// name, the file stored as its copy, and nothing left behind when the file or
// the database refuses.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/CatalogFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A fixed clock for the scripted shell, so the scan date stored on import can be compared exactly.
const QDateTime Now(QDate(2024, 5, 6), QTime(7, 8, 9));

// A plain 16×12 picture; its size is checked again after pages are re-encoded.
QImage picture()
{
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 200));
    return image;
}

// Only lower-case extensions are listed, so "JPG" or "Jpeg" is no page here, matching the copyKind
// rows that keep such files as they are.
bool isPageExtension(const QString& extension)
{
    return QStringList{"jpg", "jpeg", "tif", "tiff", "bmp"}.contains(extension);
}

// The bytes of a file named `name`: a picture of the kind its page extension
// names, otherwise a JPEG (so a "JPG" kept as is shows it is not re-encoded).
QByteArray contentFor(const QString& name)
{
    const QString extension = FileExtNoDot(name);
    const auto format = isPageExtension(extension) ? Imaging::formatFromSuffix(extension) : Imaging::ImageFormat::Jpeg;
    return Imaging::ImageWriter().encode(picture(), format);
}

} // namespace

class ImportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // A new temporary folder for each test holds the files that are imported.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedShell> shell;
    std::unique_ptr<ScopedShell> useShell;
    // Taken from the fixture and cleared with it in cleanup.
    TDBMod* mod = nullptr;

    QString scalar(const QString& sql) const { return fixture->scalar(sql); }
    // The table name is pasted into the SQL, so only literal table names are passed.
    int count(const char* table) const { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(); }
    // Reads a field of the current record of myDocs, the one an import leaves current.
    QString doc(const char* name) const { return mod->myDocs->fieldByName(QLatin1String(name))->asString(); }

    // Parent folders are created first because some names carry a folder part; an empty string
    // comes back when the file cannot be opened, and the callers check for it.
    QString makeFile(const QString& name, const QByteArray& content)
    {
        const QString file = dir->filePath(name);
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write(content);
        return file;
    }

private slots:
    // Each test starts on a new catalogue, folder and shell, so no row or queued answer carries
    // over.
    void init()
    {
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
        dir = std::make_unique<QTemporaryDir>();
        shell = std::make_unique<ScriptedShell>();
        shell->setNow(Now);
        // The shell is installed after its clock is set, so each import in the test sees the fixed
        // time.
        useShell = std::make_unique<ScopedShell>(*shell);
        // myDocs is opened before importing so recordCount and the current record can be checked
        // afterwards.
        mod->myDocs->open();
    }

    void cleanup()
    {
        // The scoped installation was built on *shell, so it is released before the shell itself.
        useShell.reset();
        shell.reset();
        fixture.reset();
        dir.reset();
        mod = nullptr;
    }

    void archivalFileName_data()
    {
        QTest::addColumn<QString>("name"); // may hold a folder part
        QTest::addColumn<QString>("fnum");
        QTest::addColumn<QString>("onum");
        QTest::addColumn<QString>("dnum");
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("caption");

        // With a sheet marker, the title is every part after the sheet number, each followed by ".
        // ".
        QTest::newRow("full address") << "Ф.12.Оп.1.Д.45.Л.3.Постановление о бюджете.jpg"
                                      << "12" << "1" << "45" << 3 << "Постановление о бюджете. ";
        // Markers match without regard to case, "о" fills the same field as "Оп", and every part
        // after the sheet joins the title.
        QTest::newRow("lower case, о, two title parts") << "ф.7.о.2.д.10а.л.15.Приказ.Приложение.pdf"
                                                        << "7" << "2" << "10а" << 15 << "Приказ. Приложение. ";
        // Without a sheet the sheet stays 1 and the title is every part from the second on,
        // markers included.
        QTest::newRow("no sheet: title from the second part") << "Ф.3.Оп.1.Д.2.Решение.TIF"
                                                               << "3" << "1" << "2" << 1 << "3. Оп. 1. Д. 2. Решение. ";
        // A name with no markers fills nothing, and with a single part before the extension the
        // title is empty.
        QTest::newRow("no markers") << "scan0001.jpg" << "" << "" << "" << 1 << "";
        QTest::newRow("upper-case markers") << "Ф.5.ОП.6.Д.7.Л.8.Акт.jpeg" << "5" << "6" << "7" << 8 << "Акт. ";
        QTest::newRow("mixed-case markers") << "ф.5.оП.6.д.7.л.8.Акт.tiff" << "5" << "6" << "7" << 8 << "Акт. ";
        // When both "о" and "оп" appear, the value after "оп" is taken.
        QTest::newRow("оп wins over о") << "ф.1.о.9.оп.2.д.3.bmp" << "1" << "2" << "3" << 1 << "1. о. 9. оп. 2. д. 3. ";
        QTest::newRow("о alone") << "ф.1.о.4.д.3.txt" << "1" << "4" << "3" << 1 << "1. о. 4. д. 3. ";
        // The sheet may be the last part before the extension, leaving the title empty.
        QTest::newRow("sheet before the extension") << "ф.1.л.5.jpg" << "1" << "" << "" << 5 << "";
        // "4об" is no whole number, so the sheet keeps its default of 1.
        QTest::newRow("sheet 4об is no number") << "ф.1.д.2.л.4об.Опись.jpg" << "1" << "" << "2" << 1 << "Опись. ";
        // 70000 − 65536 = 4464.
        QTest::newRow("sheet wraps at 16 bits") << "л.70000.jpg" << "" << "" << "" << 4464 << "";
        // −1 comes out as 65535, its 16-bit pattern.
        QTest::newRow("negative sheet") << "л.-1.jpg" << "" << "" << "" << 65535 << "";
        // A number too large for 32 bits is not read, so the sheet stays 1.
        QTest::newRow("sheet beyond 32 bits") << "л.99999999999.jpg" << "" << "" << "" << 1 << "";
        // A trailing blank also makes the sheet text unreadable as a number.
        QTest::newRow("sheet with a trailing blank") << "л.7 .jpg" << "" << "" << "" << 1 << "";
        QTest::newRow("no dot at all") << "README" << "" << "" << "" << 1 << "";
        // Text up to the last slash is the folder and is ignored, so the markers inside
        // "арх.ф.9.д.9" count for nothing.
        QTest::newRow("dots in the folder") << "арх.ф.9.д.9/ф.1.jpg" << "1" << "" << "" << 1 << "1. ";
        QTest::newRow("backslash ends a folder") << "ф.7.д.1\\ф.2.jpg" << "2" << "" << "" << 1 << "2. ";
        // Empty parts between repeated dots are skipped before markers are looked for.
        QTest::newRow("empty parts dropped") << "..ф..3...д.4..jpg" << "3" << "" << "4" << 1 << "3. д. 4. ";
        // A value loses its leading blanks but keeps trailing ones: " 12 " becomes "12 ".
        QTest::newRow("leading blanks go, trailing stay") << "ф. 12 .д.  5.jpg" << "12 " << "" << "5" << 1 << "12 . д. 5. ";
        // A pair of apostrophes or of double quotes groups a part, so dots inside it do not split
        // it.
        QTest::newRow("apostrophes keep dots") << "ф.1.'Дело 1.2'.Акт.jpg" << "1" << "" << "" << 1 << "1. 'Дело 1.2'. Акт. ";
        QTest::newRow("double quotes keep dots") << "Ф.2.Д.\"3.1\".Приказ \"О.П.\".jpg"
                                                 << "2" << "" << "\"3.1\"" << 1 << "2. Д. \"3.1\". Приказ \"О.П.\". ";
        // A single apostrophe opens no group, so the dot after it still splits.
        QTest::newRow("a lone apostrophe splits") << "ф.1.д'.2.jpg" << "1" << "" << "" << 1 << "1. д'. 2. ";
        QTest::newRow("first occurrence wins") << "ф.1.ф.2.jpg" << "1" << "" << "" << 1 << "1. ф. 2. ";
        // A marker right after another marker is taken as that one's value: "д" fills ф, and "5"
        // fills д.
        QTest::newRow("a marker as another's value") << "ф.д.5.jpg" << "д" << "" << "5" << 1 << "д. 5. ";
        // The last dot starts the extension, so a marker after it is no marker.
        QTest::newRow("a marker as the last part") << "Приказ.ф" << "" << "" << "" << 1 << "";
        QTest::newRow("sheet marker as the last part") << "ф.1.Акт.л" << "1" << "" << "" << 1 << "1. Акт. ";
    }
    void archivalFileName()
    {
        QFETCH(QString, name);
        QFETCH(QString, fnum);
        QFETCH(QString, onum);
        QFETCH(QString, dnum);
        QFETCH(int, list);
        QFETCH(QString, caption);
        const QString file = makeFile(name, contentFor(name));
        QVERIFY(!file.isEmpty());

        mod->ImportFile(file);

        // After the import myDocs is in browse state, with the new record posted.
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
        QCOMPARE(count("documents"), 1);
        QCOMPARE(doc("fnum"), fnum);
        QCOMPARE(doc("onum"), onum);
        QCOMPARE(doc("dnum"), dnum);
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("list"))->asInteger(), list);
        QCOMPARE(doc("caption"), caption);
        // These three values are the same for every row of this table.
        QCOMPARE(doc("file"), QStringLiteral("1"));
        QCOMPARE(doc("media_type"), QStringLiteral("1"));
        QCOMPARE(doc("date_func"), QStringLiteral("="));
        // The scan date comes from the shell's fixed clock.
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("date_scan"))->asDateTime(), Now);
    }

    // The catalogue stores Windows-1251: a character of a name that it cannot hold
    // is stored as "?", never as a control byte, and the rest as it stands.
    void charactersOutsideTheCodePage_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("fnum");
        QTest::addColumn<QByteArray>("caption");
        QTest::newRow("Latin letter with an accent") << "ф.1.Café.jpg" << QByteArray("1") << QByteArray("1. Caf?. ");
        QTest::newRow("Ukrainian apostrophe and letter")
            << "ф.2.Обʼєкт.pdf" << QByteArray("2") << QByteArray("2. \xCE\xE1?\xBA\xEA\xF2. ");
        QTest::newRow("Kazakh letter in the fund") << "ф.Қала.Акт.jpg" << QByteArray("?\xE0\xEB\xE0")
                                                   << QByteArray("?\xE0\xEB\xE0. \xC0\xEA\xF2. ");
        // This character is two UTF-16 units but is stored as a single "?".
        QTest::newRow("one sign for a character beyond 16 bits")
            << "ф.3.Знак 😀.pdf" << QByteArray("3") << QByteArray("3. \xC7\xED\xE0\xEA ?. ");
        QTest::newRow("the code page's own signs") << "ф.4.№ «Указ» €.pdf" << QByteArray("4")
                                                   << QByteArray("4. \xB9 \xAB\xD3\xEA\xE0\xE7\xBB \x88. ");
        QTest::newRow("the code page's last byte") << "ф.5.Семья.pdf" << QByteArray("5")
                                                   << QByteArray("5. \xD1\xE5\xEC\xFC\xFF. ");
    }
    void charactersOutsideTheCodePage()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, fnum);
        QFETCH(QByteArray, caption);
        const QString file = makeFile(name, contentFor(name));
        QVERIFY(!file.isEmpty());

        mod->ImportFile(file);

        // HEX() returns the stored bytes, so the comparison is on bytes and not on text decoded
        // again.
        QCOMPARE(scalar(QStringLiteral("SELECT HEX(fnum) FROM documents")).toLatin1(), fnum.toHex().toUpper());
        QCOMPARE(scalar(QStringLiteral("SELECT HEX(caption) FROM documents")).toLatin1(), caption.toHex().toUpper());
    }

    // The extension decides the kind of copy, with its letter case.
    void copyKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("thumb"); // the extension of a file kept as is
        // Lower-case page extensions are re-encoded, and for them the thumb column holds a
        // picture.
        QTest::newRow("jpg") << "ф.1.jpg" << int(TDBMod::pfJpeg) << "";
        QTest::newRow("jpeg") << "ф.1.jpeg" << int(TDBMod::pfJpeg) << "";
        QTest::newRow("tif") << "ф.1.tif" << int(TDBMod::pfJpeg) << "";
        QTest::newRow("tiff") << "ф.1.tiff" << int(TDBMod::pfJpeg) << "";
        QTest::newRow("bmp") << "ф.1.bmp" << int(TDBMod::pfJpeg) << "";
        // The same picture with an upper-case extension is stored byte for byte.
        QTest::newRow("JPG kept as is") << "ф.1.JPG" << int(TDBMod::pfFileAsIs) << "JPG";
        QTest::newRow("Jpeg kept as is") << "ф.1.Jpeg" << int(TDBMod::pfFileAsIs) << "Jpeg";
        QTest::newRow("pdf") << "Ф.3.Оп.1.Д.2.Решение.pdf" << int(TDBMod::pfFileAsIs) << "pdf";
        QTest::newRow("no extension") << "README" << int(TDBMod::pfFileAsIs) << "";
        // The last part is the extension even when it is a marker.
        QTest::newRow("marker as extension") << "Приказ.ф" << int(TDBMod::pfFileAsIs) << "ф";
    }
    void copyKind()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QString, thumb);
        const QByteArray content = contentFor(name);

        mod->ImportFile(makeFile(name, content));

        // The current document's first field is compared with doc_id to show the copy belongs to
        // it.
        const qint64 id = mod->myDocs->field(0)->asLargeInt();
        Data::Query copy(mod->MyServer);
        copy.setSql(QStringLiteral("SELECT doc_id, format, image, thumb FROM photos"));
        copy.open();
        QCOMPARE(copy.recordCount(), 1);
        QCOMPARE(copy.field(0)->asLargeInt(), id);
        QCOMPARE(copy.field(1)->asInteger(), format);
        if (format == TDBMod::pfFileAsIs) {
            // An as-is copy holds the file's exact bytes, and its thumb column holds the extension
            // in the case it was typed.
            QCOMPARE(copy.field(2)->asBytes(), content);
            QCOMPARE(copy.field(3)->asString(), thumb);
        } else {
            // A page's copy keeps the 16×12 size, while its thumb is 360×270, the same 4:3 shape.
            QCOMPARE(Imaging::ImageReader::read(copy.field(2)->asBytes()).size(), QSize(16, 12));
            QCOMPARE(Imaging::ImageReader::read(copy.field(3)->asBytes()).size(), QSize(360, 270));
            // The module's JPEG settings are checked after the page was stored.
            QCOMPARE(mod->imgIO.jpegSettings(), Imaging::JpegSettings(85, true));
        }
    }

    void newDocumentIsCurrent()
    {
        mod->ImportFile(makeFile(QStringLiteral("ф.1.jpg"), contentFor(QStringLiteral("ф.1.jpg"))));
        // Content "%PDF" is accepted because a file that is no page is stored as it is.
        mod->ImportFile(makeFile(QStringLiteral("ф.2.pdf"), "%PDF"));
        QCOMPARE(mod->myDocs->recordCount(), 2);
        // The second import leaves its own record current.
        QCOMPARE(doc("fnum"), QStringLiteral("2"));
        QCOMPARE(doc("id"), scalar(QStringLiteral("SELECT MAX(id) FROM documents")));
        // The copy stored with format 0 belongs to the current document.
        QCOMPARE(scalar(QStringLiteral("SELECT doc_id FROM photos WHERE format = 0")), doc("id"));
    }

    // Whatever is wrong with the file is found before a row exists.
    void refusedFilesLeaveNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: a folder; empty name part: missing
        // A null array makes a folder at the path, and a folder named like a page is refused as
        // well.
        QTest::newRow("a folder") << "ф.1.д.2" << QByteArray();
        QTest::newRow("a folder named like a page") << "ф.1.jpg" << QByteArray();
        // A name starting with "missing/" is never created.
        QTest::newRow("missing file") << "missing/ф.1.pdf" << QByteArray();
        QTest::newRow("page that does not decode") << "ф.1.jpg" << QByteArray("not a picture");
        // QByteArray("") is empty but not null, so an empty file is written.
        QTest::newRow("empty page") << "ф.1.bmp" << QByteArray("");
    }
    void refusedFilesLeaveNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        const QString file = dir->filePath(name);
        if (name.startsWith(QLatin1String("missing/")))
            QVERIFY(!QFile::exists(file));
        else if (content.isNull())
            QVERIFY(QDir().mkpath(file));
        else
            makeFile(name, content);

        // The import must throw for each of these.
        QVERIFY_THROWS_EXCEPTION(std::exception, mod->ImportFile(file));

        // Neither table gained a row, and myDocs is back in browse state with no pending record.
        QCOMPARE(count("documents"), 0);
        QCOMPARE(count("photos"), 0);
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
        QCOMPARE(mod->myDocs->recordCount(), 0);
    }

    // The database refuses the copy (as a full disk would): the new document goes again.
    void documentIsRemovedWhenItsCopyCannotBeStored_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("page") << "ф.1.jpg";
        QTest::newRow("file as is") << "ф.1.pdf";
    }
    void documentIsRemovedWhenItsCopyCannotBeStored()
    {
        QFETCH(QString, name);
        // Imported before the trigger exists, so this document and its copy remain.
        mod->ImportFile(makeFile(QStringLiteral("ф.0.pdf"), "%PDF")); // an earlier document stays
        // The trigger makes every insert into photos fail with SQLSTATE '45000', which stands in
        // for a full disk.
        mod->MyServer->execute(QStringLiteral("CREATE TRIGGER photos_refuse BEFORE INSERT ON photos FOR EACH ROW "
                                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No space left on device'"));

        // The document row is inserted before its copy, so it must be deleted again when the copy
        // is refused.
        QVERIFY_THROWS_EXCEPTION(std::exception, mod->ImportFile(makeFile(name, contentFor(name))));

        QCOMPARE(count("documents"), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT fnum FROM documents")), QStringLiteral("0"));
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
        QCOMPARE(mod->myDocs->recordCount(), 1);
        // The photos dataset is not left editing.
        QVERIFY(!mod->myPhotos->isEditing());
        // The one remaining copy is the earlier document's.
        QCOMPARE(count("photos"), 1);
    }
};

QTEST_MAIN(ImportTest)
#include "test_import.moc"
