// The folder import without windows on the embedded server: every file's
// outcome in the folder's order, each failed file named with its reason, a stop
// after N files leaving exactly N complete documents, and a full disk ending it
// with the counts. Then, from the main window on a network server killed or
// frozen in the middle: the user is asked about the connection once, told what
// was stored and how many files were left; connected again, the import goes on
// with the files never tried, and no file is stored twice.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/FolderImport.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/Query.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/CatalogFixture.h"
#include "support/MainWindowFixture.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <mysql.h>

#include <csignal>
#include <future>

using Stop = TestSupport::NetworkServer::Stop;

Q_DECLARE_METATYPE(FolderImport::Result)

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
        QCOMPARE(result.untried, FolderImport::regularFilesOf(dir->path()).mid(stopAt));
        QCOMPARE(progress.statuses.size(), stopAt);
        QCOMPARE(result.message(), QStringLiteral("Импорт прерван. Осталось необработанных файлов: %1.\n"
                                                  "Импортировано документов: %2")
                                       .arg(files - stopAt)
                                       .arg(stopAt));
        verifyEveryDocumentComplete(stopAt);
    }

    // What the message says when the import ended early, the user not asking:
    // a disk too full for the next file (where, what is free and what is
    // needed), or commits the lost connection cut (stored or not). It says what
    // was stored and what was left, and never asks to repeat the import: that
    // would store the stored files again.
    void endedEarlyNamesTheCounts_data()
    {
        QTest::addColumn<FolderImport::Result>("result");
        QTest::addColumn<QString>("message");
        FolderImport::Result fullDisk;
        fullDisk.imported = 15;
        fullDisk.untried = QStringList(65, QStringLiteral("ф.1.л.1.jpg"));
        fullDisk.noRoom = Files::NoRoom(QStringLiteral("/srv/velmora/data"), 400 << 10, qint64(70) << 20);
        QTest::newRow("full disk") << fullDisk
                                   << QStringLiteral("Импорт остановлен: на диске с папкой «/srv/velmora/data» "
                                                     "недостаточно места для следующего файла (свободно 0,4 МБ, "
                                                     "нужно не менее 70 МБ).\n"
                                                     "Осталось необработанных файлов: 65.\n"
                                                     "Импортировано документов: 15");
        FolderImport::Result twoCut;
        twoCut.imported = 78;
        twoCut.unknown = QStringList{QStringLiteral("ф.1.л.16.jpg"), QStringLiteral("ф.1.л.40.jpg")};
        QTest::newRow("two commits cut")
            << twoCut
            << QStringLiteral("Импортировано документов: 78\nСвязь с сервером прервалась в момент сохранения файлов "
                              "«ф.1.л.16.jpg», «ф.1.л.40.jpg», и неизвестно, сохранились ли их документы. Найдите их "
                              "в каталоге, прежде чем импортировать эти файлы снова.");
    }
    void endedEarlyNamesTheCounts()
    {
        QFETCH(FolderImport::Result, result);
        QFETCH(QString, message);
        QCOMPARE(result.message(), message);
    }
};

// Where the connection is lost in the middle of a folder import.
enum class Cut { Killed, Frozen, KilledAtCommit };
Q_DECLARE_METATYPE(Cut)

namespace {

// A session of its own with the catalogue on the network server.
void openSession(Data::Connection& c, unsigned port)
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setDatabase(QStringLiteral("velmora_test"));
    c.open();
}

QString scalar(Data::Connection& c, const QString& sql)
{
    Data::Query q(&c);
    q.setSql(sql);
    q.open();
    return q.field(0)->asString();
}

// Holds every COMMIT on the server back, as a backup does, and, from a thread of
// its own, kills the server once the import's COMMIT waits: the session is lost
// on its way, and the file being stored was never committed. The future tells
// what went wrong, if anything. `blocker` holds the commits back until then.
std::future<QString> killAtNextCommit(Data::Connection& blocker, unsigned port)
{
    openSession(blocker, port);
    QFile pidFile(scalar(blocker, QStringLiteral("SELECT @@GLOBAL.pid_file")));
    const qint64 pid = pidFile.open(QIODevice::ReadOnly) ? pidFile.readAll().trimmed().toLongLong() : 0;
    blocker.execute(QStringLiteral("BACKUP STAGE START"));
    blocker.execute(QStringLiteral("BACKUP STAGE BLOCK_COMMIT"));
    return std::async(std::launch::async, [port, pid] {
        mysql_thread_init();
        auto end = qScopeGuard([] { mysql_thread_end(); });
        try {
            Data::Connection watcher;
            openSession(watcher, port);
            QElapsedTimer clock;
            clock.start();
            while (scalar(watcher, QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                                  "WHERE INFO LIKE 'commit%' AND STATE LIKE '%backup%'"))
                   == QLatin1String("0")) {
                if (clock.elapsed() > 20000)
                    return QStringLiteral("no COMMIT waited");
                QThread::msleep(5);
            }
        } catch (const Data::DbError& e) {
            return e.message();
        }
        if (pid <= 0 || ::kill(pid_t(pid), SIGKILL) != 0)
            return QStringLiteral("the server could not be killed");
        return QString();
    });
}

} // namespace

// The main window's import on a shared server that is lost in the middle.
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

    // The server killed or frozen (past the session's read timeout) between two
    // files, or killed while a file's COMMIT waits; the user ends the program, or
    // connects again and the import goes on.
    void lostServerCutsTheImport_data()
    {
        QTest::addColumn<Cut>("how");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("killed, program ended") << Cut::Killed << false;
        QTest::newRow("frozen, program ended") << Cut::Frozen << false;
        QTest::newRow("killed, connected again") << Cut::Killed << true;
        QTest::newRow("frozen, connected again") << Cut::Frozen << true;
        QTest::newRow("killed at a commit, program ended") << Cut::KilledAtCommit << false;
        QTest::newRow("killed at a commit, connected again") << Cut::KilledAtCommit << true;
    }
    void lostServerCutsTheImport()
    {
        QFETCH(Cut, how);
        QFETCH(bool, goOn);
        programEnds = 0;
        TestSupport::MainWindowFixture fixture(server.port());
        ScriptedShell& shell = fixture.shell();
        if (how == Cut::Frozen) {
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
        Data::Connection blocker;
        std::future<QString> killed;
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&] {
            const QString text = frm->sbStatus->panelText(1);
            if (!text.isEmpty())
                seen.insert(text);
            if (seen.size() >= 4 && !lost) {
                lost = true;
                if (how == Cut::Frozen)
                    server.pause();
                else if (how == Cut::Killed)
                    server.stop(Stop::Kill);
                else
                    killed = killAtNextCommit(blocker, server.port());
            }
        });
        // The server comes back while the user reads the question; what it holds
        // then is what the question must tell.
        int storedWhenAsked = -1;
        QString restartError;
        shell.onCall = [&](const ScriptedShell::Call& call) {
            if (call.buttons != Shell::Buttons::YesNo || storedWhenAsked >= 0)
                return;
            watch.stop();
            if (how == Cut::Frozen) {
                server.resume();
            } else {
                server.stop(Stop::Kill);
                if (!server.start(&restartError))
                    return;
            }
            storedWhenAsked = documentsOnServer();
        };
        watch.start(1);
        shell.queueFolder(folder.path());
        shell.queueAnswer(goOn ? Shell::Answer::Yes : Shell::Answer::No);
        if (goOn) {
            shell.expectInformation(QStringLiteral("Связь восстановлена. Импорт продолжится с оставшимися файлами"));
            shell.expectInformation(QStringLiteral("Импортировано документов: "));
        }
        frm->actImport->trigger();
        watch.stop();
        QVERIFY(lost);
        QVERIFY2(restartError.isEmpty(), qPrintable(restartError.left(200)));
        if (killed.valid())
            QCOMPARE(killed.get(), QString());

        // The question says what the import had done: the documents stored, the
        // files left, and the file whose commit was cut, if one was.
        const auto boxes = shell.calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.size(), goOn ? 3 : 1);
        const QString question = boxes[0].text;
        QCOMPARE(boxes[0].buttons, Shell::Buttons::YesNo);
        QVERIFY2(question.startsWith(QStringLiteral("Связь с сервером базы данных потеряна")), qPrintable(question));
        const QRegularExpressionMatch counts =
            QRegularExpression(QStringLiteral("Импорт из папки прерван. Импортировано документов: (\\d+). "
                                              "Осталось необработанных файлов: (\\d+)."))
                .match(question);
        QVERIFY2(counts.hasMatch(), qPrintable(question));
        const int imported = counts.captured(1).toInt();
        const int left = counts.captured(2).toInt();
        const QRegularExpressionMatch cut =
            QRegularExpression(QStringLiteral("в момент сохранения файла «(.+)»: сохранился ли он, неизвестно"))
                .match(question);
        const int unknown = cut.hasMatch() ? 1 : 0;
        QVERIFY2(imported >= 3 && imported + unknown + left == files, qPrintable(question));
        QVERIFY2(storedWhenAsked == imported || (unknown && storedWhenAsked == imported + 1),
                 qPrintable(QStringLiteral("%1 stored, the question says: %2").arg(storedWhenAsked).arg(question)));
        // A COMMIT held back until the server died: that file is the one named,
        // and it was not stored, so going on must not store it either.
        if (how == Cut::KilledAtCommit) {
            QVERIFY2(unknown, qPrintable(question));
            QCOMPARE(storedWhenAsked, imported);
        }
        QCOMPARE(frm->sbStatus->panelText(1), QString());

        if (goOn) {
            // Once connected, the import goes on with the files it never tried:
            // no file is stored twice, and only the cut one may be missing.
            QCOMPARE(programEnds, 0);
            QCOMPARE(boxes[1].text, QStringLiteral("Связь восстановлена. Импорт продолжится с оставшимися файлами "
                                                   "(%1); уже сохранённые не будут импортированы снова.")
                                        .arg(left));
            QString summary = QStringLiteral("Импортировано документов: %1").arg(files - unknown);
            if (unknown)
                summary += QStringLiteral("\nСвязь с сервером прервалась в момент сохранения файла «%1», и "
                                          "неизвестно, сохранился ли его документ. Найдите его в каталоге, прежде "
                                          "чем импортировать этот файл снова.")
                               .arg(cut.captured(1));
            QCOMPARE(boxes[2].text, summary);
            const int stored = fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
            QCOMPARE(stored, storedWhenAsked + left);
            QCOMPARE(fixture.scalar(QStringLiteral("SELECT COUNT(DISTINCT list) FROM documents")).toInt(), stored);
            if (stored < files)
                QCOMPARE(fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE list = %1")
                                            .arg(cut.captured(1).section(QLatin1Char('.'), 3, 3))),
                         QStringLiteral("0"));
        } else {
            QCOMPARE(programEnds, 1);
            DBMod->MyServer->open();
        }
        // Every document whole, with its one copy.
        const int stored = fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.file = 1 AND EXISTS "
                                               "(SELECT 1 FROM photos p WHERE p.doc_id = d.id)")).toInt(),
                 stored);
        QCOMPARE(fixture.scalar(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(), stored);
        shell.onCall = {};
        MainFrm = nullptr;
    }

private:
    // The documents the server holds, read on a session of its own.
    int documentsOnServer() const
    {
        Data::Connection c;
        openSession(c, server.port());
        return scalar(c, QStringLiteral("SELECT COUNT(*) FROM documents")).toInt();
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
