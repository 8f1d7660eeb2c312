#include "support/TestServer.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/ScriptRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {
namespace {

unsigned freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

} // namespace

QString startEmbedded()
{
    static QTemporaryDir* dir = nullptr;
    if (!dir) {
        dir = new QTemporaryDir; // lives for the process: the server keeps its files there
        QDir::setCurrent(dir->path());
        Data::EmbeddedServer::start(dir->path());
    }
    return dir->path();
}

QString schemaPath() { return QStringLiteral(VELMORA_SOURCE_DIR "/schema/install_db.sql"); }

void createCatalog(Data::Connection& connection, const QString& name)
{
    connection.execute(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(name));
    connection.execute(QStringLiteral("CREATE DATABASE `%1`").arg(name));
    connection.execute(QStringLiteral("USE `%1`").arg(name));
    connection.setDatabase(name);
    Data::ScriptRunner(connection).runFile(schemaPath());
}

NetworkServer::NetworkServer() = default;

NetworkServer::~NetworkServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(15000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool NetworkServer::start(QString* error)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin")});
    if (server.isEmpty()) {
        *error = QStringLiteral("mariadbd not found (package mariadb-server-core)");
        return false;
    }
    m_port = freePort();
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + data,
                     QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")),
                     QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid")),
                     QStringLiteral("--bind-address=127.0.0.1"),
                     QStringLiteral("--port=%1").arg(m_port),
                     QStringLiteral("--skip-grant-tables"),
                     QStringLiteral("--innodb-buffer-pool-size=32M")};
    if (::geteuid() == 0)
        args << QStringLiteral("--user=root");
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")));
    m_process.start(server, args);
    if (!m_process.waitForStarted(10000)) {
        *error = m_process.errorString();
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        Data::Connection probe;
        probe.setHost(QStringLiteral("127.0.0.1"));
        probe.setPort(m_port);
        try {
            probe.open();
            return true;
        } catch (const Data::DbError&) {
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(200);
    }
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("mariadbd did not start: ") + QString::fromLocal8Bit(log.readAll().right(2000));
    return false;
}

} // namespace TestSupport
