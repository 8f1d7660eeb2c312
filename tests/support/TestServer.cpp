#include "support/TestServer.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/ScriptRunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {
namespace {

// Where the server finds the socket it is handed, by systemd's convention.
constexpr int ActivatedSocket = 3;

// A TCP socket bound to a port on 127.0.0.1 that the kernel chose among those no
// one holds; -1 with errno when that fails.
int boundLoopbackSocket(unsigned* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        const int saved = errno;
        if (fd >= 0)
            ::close(fd);
        errno = saved;
        return -1;
    }
    *port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

RefusingPort::RefusingPort() : m_socket(boundLoopbackSocket(&m_port))
{
    if (m_socket < 0)
        qFatal("no port on 127.0.0.1: %s", std::strerror(errno));
}

RefusingPort::~RefusingPort() { ::close(m_socket); }

QString startEmbedded()
{
    static QTemporaryDir* dir = nullptr;
    if (!dir) {
        dir = new QTemporaryDir; // lives for the process: the server keeps its files there
        // Registered before the server's own stop-at-exit, so it runs after it: the
        // folder goes once nothing writes into it any more.
        std::atexit([] { delete dir; });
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
    resume();
    stop();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool NetworkServer::listen(QString* error)
{
    m_listener = boundLoopbackSocket(&m_port);
    if (m_listener < 0 || ::listen(m_listener, 64) != 0) {
        *error = QStringLiteral("no port on 127.0.0.1: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

bool NetworkServer::start(QString* error)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("mariadbd"), {QStringLiteral("/usr/sbin")});
    if (server.isEmpty()) {
        *error = QStringLiteral("mariadbd not found (package mariadb-server-core)");
        return false;
    }
    if (m_listener < 0 && !listen(error))
        return false;
    const QString data = m_dir.filePath(QStringLiteral("data"));
    QDir().mkpath(data);
    const QString temp = m_tempFolder.isEmpty() ? m_dir.filePath(QStringLiteral("tmp")) : m_tempFolder;
    QDir().mkpath(temp);
    QStringList args{QStringLiteral("--no-defaults"),
                     QStringLiteral("--datadir=") + data,
                     QStringLiteral("--tmpdir=") + temp,
                     QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("sock")),
                     QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("pid")),
                     QStringLiteral("--port=%1").arg(m_port),
                     QStringLiteral("--skip-grant-tables"),
                     QStringLiteral("--innodb-buffer-pool-size=32M")};
    if (::geteuid() == 0)
        args << QStringLiteral("--user=root");
    // The server takes the socket only when LISTEN_PID names its own process,
    // which the shell knows as $$ before it becomes the server.
    const QStringList shellArgs = QStringList{QStringLiteral("-c"),
                                              QStringLiteral("LISTEN_PID=$$ LISTEN_FDS=1 exec \"$0\" \"$@\""), server}
        + args;
    const int listener = m_listener;
    m_process.setChildProcessModifier([listener] {
        if (listener == ActivatedSocket)
            ::fcntl(ActivatedSocket, F_SETFD, 0); // keep it across exec
        else
            ::dup2(listener, ActivatedSocket);
    });
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_dir.filePath(QStringLiteral("server.log")), QIODevice::Append);
    m_process.start(QStringLiteral("/bin/sh"), shellArgs);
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
        // A connection waits on the port until the server starts taking them.
        probe.setTimeouts({2, 10, 10});
        try {
            probe.open();
            return true;
        } catch (const Data::DbError&) {
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    QFile log(m_dir.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    *error = QStringLiteral("mariadbd did not start: ") + QString::fromLocal8Bit(log.readAll().right(2000));
    return false;
}

void NetworkServer::stop(Stop how)
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    if (how == Stop::Clean) {
        m_process.terminate();
        if (m_process.waitForFinished(30000))
            return;
    }
    m_process.kill();
    m_process.waitForFinished(10000);
}

void NetworkServer::pause()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const qint64 pid = m_process.processId();
    ::kill(pid_t(pid), SIGSTOP);
    // The signal stops the threads one by one; a statement sent before the last
    // of them stopped could still be answered.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    QElapsedTimer clock;
    clock.start();
    const auto stopped = [&tasks] {
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks.filePath(task + QStringLiteral("/stat")));
            if (!stat.open(QIODevice::ReadOnly))
                continue; // a thread that has ended
            const QByteArray line = stat.readAll();
            const qsizetype afterName = line.lastIndexOf(')'); // the name may hold blanks
            if (afterName < 0 || line.size() < afterName + 3 || (line[afterName + 2] != 'T' && line[afterName + 2] != 't'))
                return false;
        }
        return true;
    };
    while (!stopped() && clock.elapsed() < 10000)
        QThread::msleep(5);
}

void NetworkServer::resume()
{
    if (m_process.state() != QProcess::NotRunning)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

} // namespace TestSupport
