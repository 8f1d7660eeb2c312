// What goes wrong when several workstations share one network server, with a
// real mariadbd on 127.0.0.1: a copy added to a document another workstation
// has just deleted, two transactions that deadlock, and the server killed while
// a result is read or a COMMIT is on its way.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/Query.h"
#include "Platform/Data/Transaction.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/CatalogFixture.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <mysql.h>

#include <atomic>
#include <cstdio>
#include <csignal>
#include <thread>

using Data::CommitOutcomeUnknown;
using Data::Connection;
using Data::ConnectionLost;
using Data::DbError;
using Data::Query;
using Data::RowChanged;
using Data::WriteConflict;
using Stop = TestSupport::NetworkServer::Stop;

namespace {

const QString Catalogue = QStringLiteral("velmora_test");
const QString DocumentChanged = QStringLiteral("Документ изменён или удалён на другом рабочем месте");

void openSession(Connection& c, unsigned port, const QString& database = Catalogue, Connection::Timeouts timeouts = {})
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setDatabase(database);
    c.setTimeouts(timeouts);
    c.open();
}

QString scalar(Connection& c, const QString& sql)
{
    Query q(&c);
    q.setSql(sql);
    q.open();
    return q.isEmpty() ? QString() : q.field(0)->asString();
}

// Waits (a few seconds at most) until another session's statement waits for a row.
bool someoneWaitsForALock(Connection& watcher)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (scalar(watcher, QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                           "WHERE ID <> CONNECTION_ID() AND COMMAND IN ('Query', 'Execute') "
                                           "AND STATE IN ('Update', 'Updating')"))
            != QLatin1String("0"))
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Another workstation's session on a thread of its own, so it can wait for a
// lock while this one goes on.
class OtherWorkstation {
public:
    explicit OtherWorkstation(std::function<void(Connection&)> work, unsigned port)
        : m_thread([this, work = std::move(work), port] {
              mysql_thread_init();
              try {
                  Connection c;
                  openSession(c, port);
                  work(c);
              } catch (const DbError& e) {
                  m_error = e.message();
              }
              mysql_thread_end();
          })
    {
    }
    ~OtherWorkstation()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    QString finish()
    {
        m_thread.join();
        return m_error;
    }

private:
    QString m_error;
    std::thread m_thread;
};

} // namespace

// The kinds of the server's and the client library's error numbers: no server needed.
class ErrorKindsTest : public QObject {
    Q_OBJECT

private slots:
    // What the server's and the client library's numbers mean: a cluster node
    // that cannot serve yet, or is cut off, is a lost connection; a deadlock is
    // another workstation's change; a refusal is neither.
    void errorNumbersKeepTheirKind_data()
    {
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<QString>("kind");
        QTest::newRow("2006 server gone") << 2006u << "lost";
        QTest::newRow("2013 lost during query") << 2013u << "lost";
        QTest::newRow("1047 node not ready / not in primary component") << 1047u << "lost";
        QTest::newRow("1213 deadlock") << 1213u << "conflict";
        QTest::newRow("1180 error during commit, statement") << 1180u << "refused";
        QTest::newRow("1146 no such table") << 1146u << "refused";
    }

    void errorNumbersKeepTheirKind()
    {
        QFETCH(unsigned, code);
        QFETCH(QString, kind);
        QString got;
        try {
            Data::throwServerError(QStringLiteral("the server's text"), code);
        } catch (const ConnectionLost&) {
            got = QStringLiteral("lost");
        } catch (const WriteConflict&) {
            got = QStringLiteral("conflict");
        } catch (const DbError&) {
            got = QStringLiteral("refused");
        }
        QCOMPARE(got, kind);
    }

    // A cluster's refusals as its nodes send them: a node that does not serve
    // says so in Russian (the connection is there; its text below for whoever
    // looks after it); a write that lost at COMMIT is our sentence alone.
    void clusterRefusalsSayWhat_data()
    {
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<QString>("server");
        QTest::newRow("1047 cut off") << 1047u << QStringLiteral("WSREP has not yet prepared node for application use");
        QTest::newRow("1047 not primary") << 1047u << QStringLiteral("Not connected to Primary Component");
        QTest::newRow("1213 certification failed")
            << 1213u << QStringLiteral("Deadlock found when trying to get lock; try restarting transaction");
    }

    void clusterRefusalsSayWhat()
    {
        QFETCH(unsigned, code);
        QFETCH(QString, server);
        try {
            Data::throwServerError(server, code);
        } catch (const Data::ServerNotReady& e) {
            QVERIFY(code == 1047);
            QVERIFY(e.message().startsWith(QStringLiteral("Сервер базы данных не готов к работе")));
            QVERIFY(!e.message().contains(QStringLiteral("потеряна")));
            QCOMPARE(e.detail(), server);
        } catch (const WriteConflict& e) {
            QVERIFY(code == 1213);
            QCOMPARE(e.message(), QStringLiteral("Изменение не сохранено: в то же время те же записи изменяло другое "
                                                 "рабочее место. Проверьте данные и повторите изменение."));
            QCOMPARE(e.code(), 1213u);
        }
    }

    // What a failed connect's number says about the reason.
    void connectFailureKinds_data()
    {
        using F = DbError::ConnectFailure;
        QTest::addColumn<unsigned>("code");
        QTest::addColumn<F>("kind");
        QTest::newRow("1045 access denied") << 1045u << F::AccessDenied;
        QTest::newRow("1044 no rights to the database") << 1044u << F::AccessDenied;
        QTest::newRow("1130 host not allowed") << 1130u << F::AccessDenied;
        QTest::newRow("2005 unknown host") << 2005u << F::UnknownHost;
        QTest::newRow("2002 no local server") << 2002u << F::NoAnswer;
        QTest::newRow("2003 refused or no answer") << 2003u << F::NoAnswer;
        QTest::newRow("2013 never greeted") << 2013u << F::NoAnswer;
        QTest::newRow("1049 unknown database") << 1049u << F::UnknownDatabase;
        QTest::newRow("1040 too many connections") << 1040u << F::ServerBusy;
        QTest::newRow("1146 no such table") << 1146u << F::Other;
    }

    void connectFailureKinds()
    {
        QFETCH(unsigned, code);
        QFETCH(DbError::ConnectFailure, kind);
        QCOMPARE(DbError::connectFailure(code), kind);
    }
};

class SharedFaultsTest : public QObject {
    Q_OBJECT

public:
    explicit SharedFaultsTest(TestSupport::NetworkServer& server) : server(server) {}

private:
    TestSupport::NetworkServer& server;
    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    ScriptedShell shell;
    std::unique_ptr<ScopedShell> useShell;
    QTemporaryDir files;
    std::function<void()> realEnd;

    TDBMod* mod() const { return fixture->mod(); }

    qint64 addDocument()
    {
        mod()->MyServer->execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, caption) "
                                                "VALUES ('1', '2', '3', 'Опись')"));
        const qint64 id = qint64(mod()->MyServer->lastInsertId());
        mod()->myDocs->close();
        mod()->myDocs->open();
        mod()->myDocs->locate(QStringLiteral("id"), id);
        return id;
    }

    QString picture()
    {
        const QString path = files.filePath(QStringLiteral("page.jpg"));
        if (!QFile::exists(path)) {
            QImage page(300, 200, QImage::Format_RGB32);
            page.fill(Qt::darkCyan);
            page.save(path);
        }
        return path;
    }

    void restartServer(Stop how)
    {
        server.stop(how);
        QString error;
        const bool up = server.start(&error);
        if (!up)
            std::fprintf(stderr, "%s\n", qPrintable(error));
        QVERIFY2(up, qPrintable(error.left(200)));
    }

    qint64 serverPid()
    {
        const QString path = scalar(*mod()->MyServer, QStringLiteral("SELECT @@GLOBAL.pid_file"));
        QFile pidFile(path);
        if (!pidFile.open(QIODevice::ReadOnly))
            return 0;
        return pidFile.readAll().trimmed().toLongLong();
    }

private slots:
    void initTestCase()
    {
        useShell = std::make_unique<ScopedShell>(shell);
        realEnd = EndProgram;
        EndProgram = [] { QFAIL("the program was ended"); };
    }

    void cleanupTestCase() { EndProgram = realEnd; }

    void init() { fixture = std::make_unique<TestSupport::CatalogFixture>(server.port(), Catalogue); }

    void cleanup()
    {
        fixture.reset();
        shell.onCall = {};
        shell.clearCalls();
    }

    // A copy added to a document another workstation has just deleted: nothing
    // is stored, no copy without its document, and the user reads that the
    // other workstation changed it.
    void copyForADeletedDocumentIsRefused_data()
    {
        QTest::addColumn<bool>("asPicture");
        QTest::newRow("add picture") << true;
        QTest::newRow("add file as is") << false;
    }

    void copyForADeletedDocumentIsRefused()
    {
        QFETCH(bool, asPicture);
        const qint64 id = addDocument();
        Connection other;
        openSession(other, server.port());
        other.execute(QStringLiteral("DELETE FROM documents WHERE id = %1").arg(id));

        try {
            if (asPicture)
                mod()->AddPhoto(picture());
            else
                mod()->AddFileAsIs(picture());
            QFAIL("the copy was stored");
        } catch (const RowChanged& e) {
            QCOMPARE(e.message(), DocumentChanged);
        }
        QCOMPARE(scalar(other, QStringLiteral("SELECT COUNT(*) FROM photos")), QStringLiteral("0"));
        QVERIFY(!mod()->MyServer->inTransaction());
    }

    // Another workstation holds the document's copies and waits for the
    // document, which this one has just marked: a real deadlock. The server
    // rolls the lighter transaction (ours) back, and the copy is stored by
    // running it once more, after the other workstation's change.
    void deadlockedCopyIsStoredOnceMore()
    {
        const qint64 id = addDocument();
        Connection watcher;
        openSession(watcher, server.port());
        const QString deadlocks = QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                                                 "WHERE VARIABLE_NAME = 'INNODB_DEADLOCKS'");
        const qint64 before = scalar(watcher, deadlocks).toLongLong();

        std::atomic<bool> holding{false};
        OtherWorkstation other(
            [&](Connection& c) {
                Data::Transaction t(c);
                // Heavier than ours, so that the server picks ours to roll back.
                for (int i = 0; i < 20; ++i)
                    c.execute(QStringLiteral("INSERT INTO settings (name, value) VALUES ('ballast%1', 'x')").arg(i));
                c.execute(QStringLiteral("SELECT id FROM photos WHERE doc_id = %1 FOR UPDATE").arg(id));
                holding = true;
                if (!someoneWaitsForALock(c))
                    throw DbError(QStringLiteral("ours never waited"));
                c.execute(QStringLiteral("UPDATE documents SET caption = 'Опись дел' WHERE id = %1").arg(id));
                c.execute(QStringLiteral("DELETE FROM settings WHERE name LIKE 'ballast%'"));
                t.commit();
            },
            server.port());
        QElapsedTimer clock;
        clock.start();
        while (!holding && clock.elapsed() < 10000)
            QThread::msleep(10);
        QVERIFY(holding);

        mod()->AddFileAsIs(picture());
        QCOMPARE(other.finish(), QString());
        QCOMPARE(scalar(watcher, deadlocks).toLongLong(), before + 1);
        QCOMPARE(scalar(watcher, QStringLiteral("SELECT COUNT(*) FROM photos WHERE doc_id = %1").arg(id)),
                 QStringLiteral("1"));
        QCOMPARE(scalar(watcher, QStringLiteral("SELECT CONCAT(file, caption) FROM documents WHERE id = %1").arg(id)),
                 QStringLiteral("1Опись дел"));
    }

    // Two sessions that lock two rows in opposite order: the one the server
    // rolls back gets WriteConflict, named in Russian as the other
    // workstation's change, with nothing of its transaction left.
    void deadlockIsAnotherWorkstationsChange()
    {
        Connection& ours = *mod()->MyServer;
        ours.execute(QStringLiteral("INSERT INTO settings (name, value) VALUES ('a', '0'), ('b', '0')"));
        std::atomic<bool> holding{false};
        OtherWorkstation other(
            [&](Connection& c) {
                Data::Transaction t(c);
                c.execute(QStringLiteral("UPDATE settings SET value = 'theirs' WHERE name = 'b'"));
                c.execute(QStringLiteral("INSERT INTO settings (name, value) VALUES ('c1', ''), ('c2', ''), ('c3', '')"));
                holding = true;
                if (!someoneWaitsForALock(c))
                    throw DbError(QStringLiteral("ours never waited"));
                c.execute(QStringLiteral("UPDATE settings SET value = 'theirs' WHERE name = 'a'"));
                t.commit();
            },
            server.port());
        QElapsedTimer clock;
        clock.start();
        while (!holding && clock.elapsed() < 10000)
            QThread::msleep(10);
        try {
            Data::Transaction t(ours);
            ours.execute(QStringLiteral("UPDATE settings SET value = 'ours' WHERE name = 'a'"));
            ours.execute(QStringLiteral("UPDATE settings SET value = 'ours' WHERE name = 'b'"));
            t.commit();
            QFAIL("no deadlock");
        } catch (const WriteConflict& e) {
            // The server's English line stays out of the box.
            QCOMPARE(e.message(), QStringLiteral("Изменение не сохранено: в то же время те же записи изменяло другое "
                                                 "рабочее место. Проверьте данные и повторите изменение."));
            QCOMPARE(e.code(), 1213u);
        }
        QCOMPARE(other.finish(), QString());
        QCOMPARE(scalar(ours, QStringLiteral("SELECT GROUP_CONCAT(value ORDER BY name) FROM settings "
                                             "WHERE name IN ('a', 'b')")),
                 QStringLiteral("theirs,theirs"));
    }

    // The server killed while a large result is on its way: a lost connection,
    // whether a dataset or a plain statement reads it, never "no rows".
    void serverKilledWhileAResultIsRead_data()
    {
        QTest::addColumn<bool>("dataset");
        QTest::newRow("dataset") << true;
        QTest::newRow("statement") << false;
    }

    void serverKilledWhileAResultIsRead()
    {
        QFETCH(bool, dataset);
        const qint64 pid = serverPid();
        QVERIFY(pid > 0);
        // Rows come slowly, a kilobyte each, so the answer is half sent when the server dies.
        const QString slow = QStringLiteral("SELECT seq, REPEAT('x', 1000), SLEEP(0.001) FROM seq_1_to_20000");
        std::thread killer([pid] {
            QThread::msleep(1500);
            ::kill(pid_t(pid), SIGKILL);
        });
        try {
            if (dataset) {
                Query q(mod()->MyServer);
                q.setSql(slow);
                q.open();
            } else {
                mod()->MyServer->execute(slow);
            }
            killer.join();
            QFAIL("the whole result was read");
        } catch (const ConnectionLost& e) {
            killer.join();
            QVERIFY2(!e.message().contains(QStringLiteral("не возвращает строк")), qPrintable(e.message()));
        }
        restartServer(Stop::Kill);
    }

    // A COMMIT whose answer never comes (the server frozen, then killed): a lost
    // connection whose outcome is unknown, and the user is told to look before
    // doing it again, also after connecting again.
    void commitLostOnItsWay()
    {
        Connection& ours = *mod()->MyServer;
        ours.setTimeouts({2, 1, 1});
        ours.open();
        Data::CommitOutcomeUnknown* caught = nullptr;
        std::unique_ptr<CommitOutcomeUnknown> kept;
        {
            Data::Transaction t(ours);
            ours.execute(QStringLiteral("INSERT INTO settings (name, value) VALUES ('lost', 'commit')"));
            server.pause();
            try {
                t.commit();
            } catch (const CommitOutcomeUnknown& e) {
                kept = std::make_unique<CommitOutcomeUnknown>(e);
                caught = kept.get();
            } catch (const DbError& e) {
                QFAIL(qPrintable(QStringLiteral("not a lost commit: ") + e.message()));
            }
        }
        server.resume();
        restartServer(Stop::Kill);
        QVERIFY(caught);
        QVERIFY(dynamic_cast<ConnectionLost*>(caught));
        QVERIFY(caught->message().startsWith(QStringLiteral("Связь с сервером базы данных потеряна в момент "
                                                            "сохранения изменения.")));
        QVERIFY(!ours.inTransaction());

        shell.queueAnswer(Shell::Answer::Yes);
        shell.expectInformation(QStringLiteral("Связь восстановлена"));
        QVERIFY(OfferReconnect(nullptr, *caught));
        const auto boxes = shell.calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].text.contains(QStringLiteral("Сохранилось ли оно, неизвестно: проверьте это, "
                                                      "прежде чем повторять его.")));
        QCOMPARE(boxes[1].text, QStringLiteral("Связь восстановлена. Проверьте, сохранилось ли последнее изменение, "
                                               "прежде чем повторять его."));
        shell.clearCalls();
    }

    // Connecting again is said to work only once the catalogue can be read: a
    // session that opens but cannot read counts as a failed connect, and the
    // user is asked again.
    void reconnectReadsBeforeItSaysRestored()
    {
        restartServer(Stop::Kill);
        Connection other;
        openSession(other, server.port());
        other.execute(QStringLiteral("RENAME TABLE documents TO documents_away"));
        shell.queueAnswer(Shell::Answer::Yes);
        shell.queueAnswer(Shell::Answer::Yes);
        shell.expectInformation(QStringLiteral("Связь восстановлена"));
        shell.onCall = [&other](const ScriptedShell::Call& call) {
            if (call.text.startsWith(QStringLiteral("Не удалось подключиться к серверу базы данных.")))
                other.execute(QStringLiteral("RENAME TABLE documents_away TO documents"));
        };
        try {
            mod()->MyServer->execute(QStringLiteral("SELECT 1"));
            QFAIL("the session survived a killed server");
        } catch (const ConnectionLost& e) {
            QVERIFY(OfferReconnect(nullptr, e));
        }
        const auto boxes = shell.calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")));
        QVERIFY(boxes[1].text.startsWith(QStringLiteral("Не удалось подключиться к серверу базы данных.")));
        QVERIFY(boxes[1].text.contains(QStringLiteral("documents")));
        QCOMPARE(boxes[2].text, QStringLiteral("Связь восстановлена. Повторите последнее действие."));
        QVERIFY(mod()->MyServer->isConnected());
        shell.clearCalls();
    }

    // The document list refreshed while the server is down stays open on what
    // it showed; once the server is back an import is stored, never refused
    // with "Набор данных закрыт".
    void listRefreshedDuringAnOutageStaysOpen()
    {
        addDocument();
        server.stop(Stop::Kill);
        for (const QString& fragment : {QStringLiteral("fnum = \"1\""), QString()}) {
            QVERIFY_THROWS_EXCEPTION(ConnectionLost, mod()->myDocs->setFilterSql(fragment));
            QVERIFY(mod()->myDocs->isActive());
            QCOMPARE(mod()->myDocs->recordCount(), 1);
            QCOMPARE(mod()->myDocs->filterSql(), QString());
        }
        QVERIFY_THROWS_EXCEPTION(ConnectionLost, mod()->myDocs->reopen());
        QVERIFY(mod()->myDocs->isActive());
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        mod()->MyServer->open();
        mod()->ImportFile(picture());
        QCOMPARE(scalar(*mod()->MyServer, QStringLiteral("SELECT COUNT(*) FROM documents")), QStringLiteral("2"));
        QCOMPARE(scalar(*mod()->MyServer, QStringLiteral("SELECT COUNT(*) FROM photos")), QStringLiteral("1"));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestSupport::startEmbedded(); // the catalogue's library; the work goes over the network
    TestSupport::NetworkServer server;
    QString error;
    if (!server.start(&error)) {
        qCritical("network server: %s", qPrintable(error));
        return 1;
    }
    {
        // A server killed before its first checkpoint could never start again.
        Connection c;
        openSession(c, server.port(), QString());
        Data::EmbeddedServer::checkpoint(c);
    }
    ErrorKindsTest kinds;
    int failures = QTest::qExec(&kinds, argc, argv);
    SharedFaultsTest faults(server);
    failures += QTest::qExec(&faults, argc, argv);
    return failures;
}

#include "test_shared_faults.moc"
