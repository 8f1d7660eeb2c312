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

class ServerLockTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void secondProcessFailsAtOnce()
    {
        QDir::setCurrent(m_dir.path());
        Connection first;
        first.open(); // creates the missing data folder and locks it
        QVERIFY(QFileInfo(m_dir.filePath(QStringLiteral("data"))).isDir());

        QProcess second;
        second.setWorkingDirectory(m_dir.path());
        QElapsedTimer clock;
        clock.start();
        second.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--second-copy")});
        QVERIFY(second.waitForFinished(20000));
        const QString out = QString::fromUtf8(second.readAllStandardOutput());
        QCOMPARE(second.exitCode(), 3);
        QVERIFY2(out.contains(QStringLiteral("уже открыта другой копией программы")), qPrintable(out));
        QVERIFY2(clock.elapsed() < 15000, "the second copy must not wait on the server's own locks");
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--second-copy") == 0) {
        try {
            Connection c;
            c.open();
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
