// The folder import without windows on the embedded server: every file's
// outcome in the folder's order, each failed file named with its reason, and a
// stop after N files leaving exactly N complete documents. Then, from the main
// window on a network server killed in the middle: the import stops and the
// user is asked about the connection once, with no list of failed files. The
// same when the server is frozen instead.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/FolderImport.h"
#include "Catalog/Window/Main.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/CatalogFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using Stop = TestSupport::NetworkServer::Stop;

namespace {

QByteArray jpeg(int seed)
{
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(qRgb(seed * 7 % 256, 90, 200));
    return Imaging::ImageWriter().encode(image, Imaging::ImageFormat::Jpeg);
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Good pictures whose sheet number is their place: "ф.1.л.<n>.jpg".
void writeGoodFiles(const QTemporaryDir& dir, int count)
{
    for (int n = 1; n <= count; ++n)
        write(dir.filePath(QStringLiteral("ф.1.л.%1.jpg").arg(n)), jpeg(n));
}

// Remembers what the import told, and cancels once `cancelAt` files are done.
class RecordingProgress : public Tasks::Progress {
public:
    explicit RecordingProgress(qint64 cancelAt = -1) : m_cancelAt(cancelAt) {}
    void setStatus(const QString& text) override { statuses << text; }
    void setProgress(qint64 done, qint64 total) override
    {
        lastDone = done;
        lastTotal = total;
        if (done == m_cancelAt)
            cancel();
    }
    QStringList statuses;
    qint64 lastDone = -1;
    qint64 lastTotal = -1;

private:
    qint64 m_cancelAt;
};

} // namespace

class FolderImportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    std::unique_ptr<QTemporaryDir> dir;

    int count(const QString& sql) const { return fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + sql).toInt(); }
    // Every document with its copy and its mark, none without.
    void verifyEveryDocumentComplete(int documents)
    {
        QCOMPARE(count(QStringLiteral("documents")), documents);
        QCOMPARE(count(QStringLiteral("documents d WHERE d.file = 1 AND EXISTS "
                                      "(SELECT 1 FROM photos p WHERE p.doc_id = d.id)")),
                 documents);
        QCOMPARE(count(QStringLiteral("photos p WHERE NOT EXISTS (SELECT 1 FROM documents d WHERE d.id = p.doc_id)")), 0);
    }

private slots:
    void init()
    {
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        DBMod->myDocs->open();
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        dir.reset();
        fixture.reset();
    }

    // The good files are stored in the folder's order, the broken ones are
    // named with what is wrong with them: the first five, then "…".
    void brokenFilesAreNamedWithTheirReasons_data()
    {
        QTest::addColumn<int>("good");
        QTest::addColumn<int>("broken");
        QTest::newRow("one broken among good") << 4 << 1;
        QTest::newRow("more broken than named") << 1 << 7;
    }
    void brokenFilesAreNamedWithTheirReasons()
    {
        QFETCH(int, good);
        QFETCH(int, broken);
        writeGoodFiles(*dir, good);
        for (int n = 1; n <= broken; ++n)
            write(dir->filePath(QStringLiteral("обрезан %1.jpg").arg(n)), jpeg(n).left(200));

        RecordingProgress progress;
        QStringList told; // the addresses of stored documents, as they are stored
        const FolderImport::Result result =
            FolderImport(*DBMod, [&told](const FolderImport::Address& stored) {
                told << stored.fund + QLatin1Char('/') + stored.inventory + QLatin1Char('/') + stored.file;
            }).run(dir->path(), progress);

        QCOMPARE(result.imported, good);
        QCOMPARE(told, QStringList(good, QStringLiteral("1//")));
        QCOMPARE(result.failed.size(), broken);
        QVERIFY(!result.stopped);
        for (const FolderImport::Failure& failure : result.failed) {
            QVERIFY2(failure.file.startsWith(QStringLiteral("обрезан ")), qPrintable(failure.file));
            QVERIFY2(failure.reason.contains(QStringLiteral("обрезано")), qPrintable(failure.reason));
        }
        const QStringList lines = result.message().split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Импортировано документов: %1").arg(good));
        QCOMPARE(lines.value(1), QStringLiteral("Не удалось импортировать: %1").arg(broken));
        const int named = std::min(broken, FolderImport::NamedFailures);
        for (int i = 0; i < named; ++i)
            QCOMPARE(lines.value(2 + i), result.failed[i].file + QStringLiteral(": ") + result.failed[i].reason);
        QCOMPARE(lines.size(), 2 + named + (broken > named ? 1 : 0));
        if (broken > named)
            QCOMPARE(lines.constLast(), QStringLiteral("…"));

        // Stored in the order the folder gives its files, every file told once.
        const QStringList files = FolderImport::regularFilesOf(dir->path());
        QStringList expectedStatuses;
        QList<int> expectedSheets;
        for (const QString& file : files) {
            expectedStatuses << QStringLiteral("Обрабатывается файл: ") + file;
            if (!file.startsWith(QStringLiteral("обрезан ")))
                expectedSheets << file.section(QLatin1Char('.'), 3, 3).toInt();
        }
        QCOMPARE(progress.statuses, expectedStatuses);
        QCOMPARE(progress.lastDone, files.size());
        QCOMPARE(progress.lastTotal, files.size());
        DBMod->myDocs->close();
        DBMod->myDocs->setSql(QStringLiteral("SELECT list FROM documents ORDER BY id"));
        DBMod->myDocs->open();
        QList<int> sheets;
        for (DBMod->myDocs->first(); !DBMod->myDocs->eof(); DBMod->myDocs->next())
            sheets << int(DBMod->myDocs->field(0)->asInteger());
        QCOMPARE(sheets, expectedSheets);
        verifyEveryDocumentComplete(good);
    }

    // Stopped once N files are done: exactly N documents, each whole, the files
    // after them never stored, and the message says so.
    void stopAfterNFiles_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::newRow("before the first") << 0;
        QTest::newRow("after one") << 1;
        QTest::newRow("after seven") << 7;
    }
    void stopAfterNFiles()
    {
        QFETCH(int, stopAt);
        const int files = 40;
        writeGoodFiles(*dir, files);
        RecordingProgress progress(stopAt);
        const FolderImport::Result result = FolderImport(*DBMod).run(dir->path(), progress);
        QCOMPARE(result.imported, stopAt);
        QVERIFY(result.failed.isEmpty());
        QVERIFY(result.stopped);
        QCOMPARE(result.left, files - stopAt);
        QCOMPARE(progress.statuses.size(), stopAt);
        QCOMPARE(result.message(), QStringLiteral("Импорт прерван. Осталось необработанных файлов: %1.\n"
                                                  "Импортировано документов: %2")
                                       .arg(files - stopAt)
                                       .arg(stopAt));
        verifyEveryDocumentComplete(stopAt);
    }
};

// The main window's import on a shared server that is killed in the middle.
class LostConnectionImportTest : public QObject {
    Q_OBJECT

public:
    explicit LostConnectionImportTest(TestSupport::NetworkServer& server) : server(server) {}

private:
    TestSupport::NetworkServer& server;
    int programEnds = 0;
    std::function<void()> realEnd;

private slots:
    void initTestCase()
    {
        realEnd = EndProgram;
        EndProgram = [this] { ++programEnds; };
        // A new server's files survive a kill only after its first checkpoint,
        // which a clean stop makes.
        server.stop(Stop::Clean);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }
    void cleanupTestCase() { EndProgram = realEnd; }

    // Killed, or frozen past the session's read timeout.
    void lostServerStopsTheImportAndAsksOnce_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("killed") << false;
        QTest::newRow("frozen") << true;
    }
    void lostServerStopsTheImportAndAsksOnce()
    {
        QFETCH(bool, frozen);
        programEnds = 0;
        TestSupport::MainWindowFixture fixture(server.port());
        ScriptedShell& shell = fixture.shell();
        if (frozen) {
            DBMod->MyServer->setTimeouts({2, 2, 2});
            DBMod->MyServer->open();
        }
        fixture.createCardWindows();
        TMainFrm* frm = MainFrm;
        DBMod->myDocs->open();
        frm->show();
        QTemporaryDir folder;
        const int files = 150;
        writeGoodFiles(folder, files);

        // Lost once a few files have gone by in the status bar.
        QSet<QString> seen;
        bool lost = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString text = frm->sbStatus->panelText(1);
            if (!text.isEmpty())
                seen.insert(text);
            if (seen.size() >= 4 && !lost) {
                lost = true;
                if (frozen)
                    server.pause();
                else
                    server.stop(Stop::Kill);
            }
        });
        watch.start(1);
        shell.queueFolder(folder.path());
        shell.queueAnswer(Shell::Answer::No);
        frm->actImport->trigger();
        watch.stop();

        QVERIFY(lost);
        const auto boxes = shell.calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")),
                 qPrintable(boxes[0].text));
        QCOMPARE(boxes[0].buttons, Shell::Buttons::YesNo);
        QCOMPARE(programEnds, 1);
        QCOMPARE(frm->sbStatus->panelText(1), QString());

        // What was stored before stays, every document whole; the rest was not tried.
        if (frozen) {
            server.resume();
        } else {
            QString error;
            QVERIFY2(server.start(&error), qPrintable(error));
        }
        DBMod->MyServer->open();
        const int stored = fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
        QVERIFY2(stored >= 3 && stored < files, qPrintable(QString::number(stored)));
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.file = 1 AND EXISTS "
                                               "(SELECT 1 FROM photos p WHERE p.doc_id = d.id)")).toInt(),
                 stored);
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(), stored);
        MainFrm = nullptr;
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestSupport::startEmbedded();
    FolderImportTest embedded;
    int failures = QTest::qExec(&embedded, argc, argv);
    TestSupport::NetworkServer server;
    QString error;
    if (!server.start(&error)) {
        qCritical("network server: %s", qPrintable(error));
        return 1;
    }
    LostConnectionImportTest network(server);
    failures += QTest::qExec(&network, argc, argv);
    return failures;
}

#include "test_folder_import.moc"
