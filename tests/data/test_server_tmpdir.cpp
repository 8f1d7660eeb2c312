// The embedded server's temporary tables live in a folder of the program's own:
// another mariadbd of the same user, started with the shared temporary folder of
// the session (/tmp, as a developer's server has it) as its own, empties that
// folder of such files when it starts, and a DISTINCT or GROUP BY running
// meanwhile must not care. The shared folder here is one of the test's, so that
// no real server's files in /tmp are touched.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/Query.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QFileInfo>
#include <QtTest>

#include <mysql.h>

#include <atomic>
#include <cstdlib>
#include <thread>

class ServerTempFolderTest : public QObject {
    Q_OBJECT

    QString m_sessionTemp;
    QString m_programFolder;

private slots:
    void initTestCase()
    {
        // Where a server told no folder of its own would put its temporary
        // tables. It holds the embedded server's folder too, so it goes at exit,
        // after the server has stopped.
        static auto* session = new QTemporaryDir;
        std::atexit([] { delete session; });
        QVERIFY(session->isValid());
        m_sessionTemp = session->path();
        qputenv("TMPDIR", QFile::encodeName(m_sessionTemp));
        m_programFolder = TestSupport::startEmbedded();
    }

    void privateFolderBesideTheData()
    {
        const QString folder = Data::EmbeddedServer::tempFolder(m_programFolder);
        QVERIFY(Data::EmbeddedServer::options(m_programFolder).contains(QStringLiteral("--tmpdir=") + folder));
        const QFileInfo info(folder);
        QVERIFY(info.isDir());
        QCOMPARE(info.absolutePath(), QFileInfo(Data::EmbeddedServer::dataFolder(m_programFolder)).absolutePath());
        QCOMPARE(int(info.permissions() & 0x0077), 0);
    }

    void distinctOutlivesAnotherServersStart()
    {
        Data::Connection setup;
        setup.open();
        setup.execute(QStringLiteral("DROP DATABASE IF EXISTS tmp_tables"));
        setup.execute(QStringLiteral("CREATE DATABASE tmp_tables"));
        setup.execute(QStringLiteral("USE tmp_tables"));
        setup.execute(QStringLiteral("CREATE TABLE n (v INT)"));
        setup.execute(QStringLiteral("SET SESSION max_recursive_iterations = 1000000"));
        setup.execute(QStringLiteral("INSERT INTO n WITH RECURSIVE s(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM s "
                                     "WHERE v < 200000) SELECT v FROM s"));

        // Queries one after another on the embedded server, their temporary
        // tables forced to disk (a DISTINCT of wide rows over a small memory
        // limit), for as long as the other server takes to start.
        std::atomic<bool> started{false};
        std::atomic<int> completed{0};
        QString failure;
        std::thread reader([&] {
            mysql_thread_init();
            try {
                Data::Connection c;
                c.setDatabase(QStringLiteral("tmp_tables"));
                c.open();
                c.execute(QStringLiteral("SET SESSION tmp_table_size = 16384, max_heap_table_size = 16384"));
                while (!started || completed < 2) {
                    Data::Query q(&c);
                    q.setSql(QStringLiteral("SELECT DISTINCT v % 50000 AS k, CONCAT(REPEAT('x', 200), v % 50000) FROM n"));
                    q.open();
                    if (q.recordCount() != 50000)
                        throw Data::DbError(QStringLiteral("%1 groups").arg(q.recordCount()));
                    ++completed;
                }
            } catch (const Data::DbError& e) {
                failure = e.message();
            }
            mysql_thread_end();
        });
        while (completed == 0 && failure.isEmpty())
            QThread::msleep(10);
        TestSupport::NetworkServer other;
        other.setTempFolder(m_sessionTemp);
        QString error;
        const bool up = other.start(&error);
        started = true;
        reader.join();
        QVERIFY2(up, qPrintable(error));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(completed >= 2);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ServerTempFolderTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_server_tmpdir.moc"
