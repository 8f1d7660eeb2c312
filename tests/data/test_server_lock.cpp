// One process per data folder: a second copy fails at once with a clear message.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <cstdio>

using namespace Data;

// The test owns the temporary folder. The test process and the copies it starts all work in it, so
// they share one data folder.
class ServerLockTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void oneProcessPerDataFolder()
    {
        // Opening the connection creates data under the current folder, as the check below shows;
        // each copy gets the same folder as its working directory.
        QDir::setCurrent(m_dir.path());
        Connection first;
        first.open(); // creates the missing data folder and locks it
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("data"))).isDir());

        QProcess second;
        second.setWorkingDirectory(m_dir.path());
        QElapsedTimer clock;
        clock.start();
        // The same test binary run with --second-copy takes the branch at the start of main
        // instead of running the tests.
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-copy")});
        QVERIFY(second.waitForFinished(20000));
        const QString out = QString::fromUtf8(second.readAllStandardOutput());
        // Exit code 3 is what that branch returns when opening throws DbError. The elapsed-time
        // check shows the refusal comes without waiting.
        QCOMPARE(second.exitCode(), 3);
        QVERIFY2(out.contains(QStringLiteral("уже открыта другой копией программы")), qPrintable(out));
        QVERIFY2(clock.elapsed() < 15000, "the second copy must not wait on the server's own locks");

        // A clean stop flushes the tables and lets the next copy in.
        first.execute(QStringLiteral("CREATE DATABASE kept"));
        first.close();
        EmbeddedServer::stop();
        // With the server stopped, the third copy opens the folder, prints the database names and
        // exits 0; finding kept shows the database survived the stop.
        QProcess third;
        third.setWorkingDirectory(m_dir.path());
        third.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-copy")});
        QVERIFY(third.waitForFinished(30000));
        QCOMPARE(third.exitCode(), 0);
        QVERIFY(QString::fromUtf8(third.readAllStandardOutput()).contains(QLatin1String("kept")));
    }
};

int main(int argc, char** argv)
{
    // Child mode runs before any QCoreApplication exists and reports only through stdout, which
    // the parent reads.
    if (argc > 1 && qstrcmp(argv[1], "--second-copy") == 0) {
        try {
            Connection c;
            c.open();
            std::fputs(c.databaseNames().join(QLatin1Char(' ')).toUtf8().constData(), stdout);
        } catch (const DbError& e) {
            std::fputs(e.message().toUtf8().constData(), stdout);
            return 3;
        }
        return 0;
    }
    QCoreApplication app(argc, argv);
    ServerLockTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_server_lock.moc"
