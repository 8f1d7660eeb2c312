// The catalogue on a disk that fills up, on a real small file system: a folder
// import onto a nearly full disk stores what fits, ends at the first file the
// disk cannot take with the message that names the disk, and never stops the
// program; every other way of storing is refused the same way; a start on a full
// disk says so instead of stopping; once space is freed everything stored reads
// whole. Each step runs in a program of its own, as the program itself would
// (the server inside a process starts once per process).
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/FolderImport.h"
#include "Catalog/Data/SQLSetupFrmUnit.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/Query.h"
#include "Platform/Files/NoRoom.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/ErrorSink.h"
#include "support/SmallDisk.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

namespace {

constexpr qint64 MB = 1 << 20;
const QSize PageSize(2400, 1600);
const QString Catalogue = QStringLiteral("photoarchive"); // what the program opens without a setup.ini

void say(const QString& line) { std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout); }

// ---- the steps, each in a program of its own ------------------------------

// Starts the program's data module on the folder; nothing else is shown.
int dialogsShown = 0;
void createDataModule(TDBMod& mod, const QString& programFolder)
{
    TSQLSetupFrm::modalRunner = [](TSQLSetupFrm& dialog) {
        ++dialogsShown;
        dialog.reject();
        return dialog.result();
    };
    DBMod = &mod;
    mod.DataModuleCreate(programFolder);
}

// A new catalogue in the folder's data folder.
int createCatalogue(const QString& programFolder)
{
    Data::EmbeddedServer::start(programFolder);
    Data::Connection connection;
    connection.open();
    TestSupport::createCatalog(connection, Catalogue);
    // A document already there, for the stores that add to one.
    connection.execute(QStringLiteral("INSERT INTO documents (caption, fnum, file) VALUES ('first', '1', 0)"));
    connection.close();
    Data::EmbeddedServer::stop();
    return 0;
}

// Imports the folder as the main window's command does; says how many were
// stored and why the others were not.
int importFolder(const QString& programFolder, const QString& folder)
{
    TDBMod mod;
    createDataModule(mod, programFolder);
    mod.myDocs->open();
    Tasks::Progress progress;
    const FolderImport::Result result = FolderImport(mod).run(folder, progress);
    say(QStringLiteral("imported=%1 failed=%2 untried=%3 noroom=%4")
            .arg(result.imported)
            .arg(result.failed.size())
            .arg(result.untried.size())
            .arg(int(result.noRoom.has_value())));
    say(QStringLiteral("message=") + result.message());
    return 0;
}

// Tries every way the program stores something, each on its own, and says of
// each whether it was refused for want of room, then what the catalogue holds.
int storeEach(const QString& programFolder, const QString& picture)
{
    TDBMod mod;
    createDataModule(mod, programFolder);
    mod.myDocs->open();
    auto attempt = [&](const char* name, const std::function<void()>& store, Data::Query* settle) {
        QString outcome = QStringLiteral("stored");
        try {
            store();
        } catch (const Files::NoRoom&) {
            outcome = QStringLiteral("refused");
        } catch (const std::exception& e) {
            outcome = QStringLiteral("failed:") + QString::fromUtf8(e.what()).simplified().replace(QLatin1Char(' '), QLatin1Char('_'));
        }
        if (settle && settle->isEditing())
            settle->cancel();
        say(QLatin1String(name) + QLatin1Char('=') + outcome);
    };
    attempt("import", [&] { mod.ImportFile(picture); }, mod.myDocs);
    attempt("new-document", [&] {
        mod.NewDocument(false, false);
        mod.myDocs->post();
    }, mod.myDocs);
    mod.myDocs->first();
    attempt("card", [&] {
        mod.myDocs->edit();
        mod.myDocs->fieldByName(QStringLiteral("caption"))->setAsString(QStringLiteral("changed"));
        mod.myDocs->post();
    }, mod.myDocs);
    attempt("add-copy", [&] { mod.AddPhoto(picture); }, nullptr);
    attempt("add-file", [&] { mod.AddFileAsIs(picture); }, nullptr);
    attempt("content", [&] {
        mod.myContent->open();
        mod.myContent->append();
        mod.myContent->fieldByName(QStringLiteral("summary"))->setAsString(QStringLiteral("typed"));
        mod.myContent->post();
    }, mod.myContent);
    Data::Query q(mod.MyServer);
    q.setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM documents), (SELECT COUNT(*) FROM photos), "
                            "(SELECT COUNT(*) FROM content), (SELECT caption FROM documents LIMIT 1)"));
    q.open();
    say(QStringLiteral("documents=%1 photos=%2 contents=%3 caption=%4")
            .arg(q.field(0)->asString(), q.field(1)->asString(), q.field(2)->asString(), q.field(3)->asString()));
    return 0;
}

// Says how many documents there are and how many have a copy that reads whole.
int readCatalogue(const QString& programFolder)
{
    TDBMod mod;
    createDataModule(mod, programFolder);
    Data::Query q(mod.MyServer);
    q.setSql(QStringLiteral("SELECT d.id, p.image FROM documents d LEFT JOIN photos p ON p.doc_id = d.id WHERE d.file = 1"));
    q.open();
    int documents = 0, whole = 0;
    for (q.first(); !q.eof(); q.next()) {
        ++documents;
        try {
            if (Imaging::ImageReader::read(q.field(1)->asBytes()).size() == PageSize)
                ++whole;
        } catch (const std::exception&) {
        }
    }
    say(QStringLiteral("documents=%1 whole=%2").arg(documents).arg(whole));
    return 0;
}

// Starts the program's data module and says what the user is told.
int startProgram(const QString& programFolder)
{
    TDBMod mod;
    try {
        createDataModule(mod, programFolder);
    } catch (const std::exception& e) {
        say(QStringLiteral("dialogs=%1").arg(dialogsShown));
        say(QStringLiteral("error=") + Widgets::errorText(e));
        return 4;
    }
    say(QStringLiteral("dialogs=%1 connected=%2").arg(dialogsShown).arg(int(mod.MyServer->isConnected())));
    return 0;
}

// ---- the test ---------------------------------------------------------------

// A photograph-like page: noise, so its JPEG is as large as a scan's.
QByteArray noisyJpeg(quint32 seed)
{
    QImage page(PageSize, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < page.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(page.scanLine(y));
        for (int x = 0; x < page.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return Imaging::ImageWriter().encode(page, Imaging::ImageFormat::Jpeg);
}

struct Outcome {
    bool crashed = true;
    int exitCode = -1;
    QString out;
    QString value(const QString& key) const
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(?:^|\\s)%1=(\\S+)").arg(key)).match(out);
        return m.hasMatch() ? m.captured(1) : QString();
    }
};

} // namespace

class DiskFullTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_temp; // the program's temporary work folder, off the small disk

    Outcome step(const QStringList& arguments)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TEMP"), m_temp.path());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), arguments);
        Outcome outcome;
        if (!child.waitForFinished(120000)) {
            child.kill();
            child.waitForFinished();
            outcome.out = QStringLiteral("did not end");
            return outcome;
        }
        outcome.crashed = child.exitStatus() != QProcess::NormalExit;
        outcome.exitCode = child.exitCode();
        outcome.out = QString::fromUtf8(child.readAllStandardOutput());
        if (outcome.crashed || outcome.exitCode != 0)
            qInfo().noquote() << arguments.first() << "said:" << outcome.out
                              << QString::fromLocal8Bit(child.readAllStandardError()).right(2000);
        return outcome;
    }

    // A program folder with a fresh catalogue on the disk.
    QString installOn(const TestSupport::SmallDisk& disk)
    {
        const QString program = QDir(disk.path()).filePath(QStringLiteral("velmora"));
        if (!QDir().mkpath(program))
            return {};
        const Outcome made = step({QStringLiteral("--create"), program});
        return !made.crashed && made.exitCode == 0 ? program : QString();
    }

private slots:
    // A folder of photographs larger than the disk's free space: what fits is
    // stored whole, the import ends with the message, the program goes on,
    // and after space is freed a new start reads every stored document.
    void importOntoNearlyFullDisk()
    {
        TestSupport::SmallDisk disk(400 * MB);
        if (!disk.unavailable().isEmpty())
            QSKIP(qPrintable(disk.unavailable()));
        const QString program = installOn(disk);
        QVERIFY(!program.isEmpty());

        QTemporaryDir photos;
        const int files = 48;
        for (int n = 1; n <= files; ++n) {
            QFile file(photos.filePath(QStringLiteral("ф.1.оп.2.д.3.л.%1.Снимок.jpg").arg(n)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(noisyJpeg(quint32(n)));
        }
        // The photographs take more than the disk has free (the server takes 12 MB
        // of it when it starts); a few of them fit above what every store must
        // leave free.
        disk.leaveFree(125 * MB);

        const Outcome imported = step({QStringLiteral("--import"), program, photos.path()});
        QVERIFY2(!imported.crashed, "the import must not stop the program");
        QCOMPARE(imported.exitCode, 0);
        const int stored = imported.value(QStringLiteral("imported")).toInt();
        QVERIFY2(stored > 0, qPrintable(imported.out));
        QVERIFY2(stored < files, qPrintable(imported.out));
        // The import ends at the first file the disk cannot take; the rest are
        // counted as never tried.
        QCOMPARE(imported.value(QStringLiteral("noroom")), QStringLiteral("1"));
        QCOMPARE(imported.value(QStringLiteral("failed")).toInt(), 0);
        QCOMPARE(imported.value(QStringLiteral("untried")).toInt(), files - stored);
        QVERIFY2(imported.out.contains(QStringLiteral("недостаточно места")), qPrintable(imported.out));
        QVERIFY2(imported.out.contains(QDir::toNativeSeparators(program + QStringLiteral("/data"))), qPrintable(imported.out));
        QVERIFY2(disk.freeBytes() > 0, "the disk was never filled to the last byte");

        disk.removeFiller();
        const Outcome read = step({QStringLiteral("--read"), program});
        QVERIFY(!read.crashed);
        QCOMPARE(read.value(QStringLiteral("documents")).toInt(), stored);
        QCOMPARE(read.value(QStringLiteral("whole")).toInt(), stored);
    }

    // Every way of storing is refused while the disk lacks the room a store
    // must leave, and refused before anything is written.
    void everyStoreIsRefusedOnAFullDisk()
    {
        TestSupport::SmallDisk disk(300 * MB);
        if (!disk.unavailable().isEmpty())
            QSKIP(qPrintable(disk.unavailable()));
        const QString program = installOn(disk);
        QVERIFY(!program.isEmpty());
        QTemporaryDir pictures;
        const QString picture = pictures.filePath(QStringLiteral("ф.2.л.1.jpg"));
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(noisyJpeg(7));
        file.close();
        // Enough for the server to start (it takes 12 MB), too little to store.
        disk.leaveFree(72 * MB);

        const Outcome stores = step({QStringLiteral("--store-each"), program, picture});
        QVERIFY(!stores.crashed);
        QCOMPARE(stores.exitCode, 0);
        for (const char* store : {"import", "new-document", "card", "add-copy", "add-file", "content"})
            QVERIFY2(stores.value(QLatin1String(store)) == QLatin1String("refused"), qPrintable(store + (QLatin1Char(' ') + stores.out)));
        QCOMPARE(stores.value(QStringLiteral("documents")), QStringLiteral("1"));
        QCOMPARE(stores.value(QStringLiteral("photos")), QStringLiteral("0"));
        QCOMPARE(stores.value(QStringLiteral("contents")), QStringLiteral("0"));
        QCOMPARE(stores.value(QStringLiteral("caption")), QStringLiteral("first"));
    }

    // A start on a disk with no room for the server to start is told as such,
    // naming the data folder, without the connection dialog and without
    // stopping; with room again the catalogue opens as it was.
    void startOnFullDisk()
    {
        TestSupport::SmallDisk disk(300 * MB);
        if (!disk.unavailable().isEmpty())
            QSKIP(qPrintable(disk.unavailable()));
        const QString program = installOn(disk);
        QVERIFY(!program.isEmpty());
        disk.leaveFree(MB);

        const Outcome full = step({QStringLiteral("--start"), program});
        QVERIFY2(!full.crashed, "a start on a full disk must not stop the program");
        QCOMPARE(full.exitCode, 4);
        QCOMPARE(full.value(QStringLiteral("dialogs")), QStringLiteral("0"));
        QVERIFY2(full.out.contains(QStringLiteral("недостаточно места")), qPrintable(full.out));
        QVERIFY2(full.out.contains(QDir::toNativeSeparators(program + QStringLiteral("/data"))), qPrintable(full.out));

        disk.removeFiller();
        const Outcome freed = step({QStringLiteral("--start"), program});
        QVERIFY(!freed.crashed);
        QCOMPARE(freed.exitCode, 0);
        QVERIFY2(freed.out.contains(QStringLiteral("dialogs=0 connected=1")), qPrintable(freed.out));
    }
};

int main(int argc, char** argv)
{
    if (argc > 2) {
        QApplication app(argc, argv);
        const QString mode = QString::fromLocal8Bit(argv[1]);
        const QString program = QString::fromLocal8Bit(argv[2]);
        if (mode == QLatin1String("--create"))
            return createCatalogue(program);
        if (mode == QLatin1String("--import") && argc > 3)
            return importFolder(program, QString::fromLocal8Bit(argv[3]));
        if (mode == QLatin1String("--store-each") && argc > 3)
            return storeEach(program, QString::fromLocal8Bit(argv[3]));
        if (mode == QLatin1String("--read"))
            return readCatalogue(program);
        if (mode == QLatin1String("--start"))
            return startProgram(program);
    }
    QApplication app(argc, argv);
    DiskFullTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_disk_full.moc"
