// The embedded server's temporary tables live in a folder of the program's own:
// another mariadbd of the same user, started with the shared /tmp as its
// temporary folder (as a developer's or a test's server is), empties that folder
// of such files when it starts, and a DISTINCT or GROUP BY running meanwhile must not care.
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
#include <thread>

class ServerTempFolderTest : public QObject {
    Q_OBJECT

    QString m_programFolder;

private slots:
    void initTestCase() { m_programFolder = TestSupport::startEmbedded(); }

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
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", "/tmp"); // the other server's temporary folder
        TestSupport::NetworkServer other;
        QString error;
        const bool up = other.start(&error);
        qputenv("TMPDIR", saved);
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
