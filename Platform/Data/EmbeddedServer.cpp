#include "Platform/Data/EmbeddedServer.h"

#include "Platform/Data/DbError.h"

#include <QDir>

#include <mysql.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

namespace Data {
namespace {

enum class LibraryState { Down, Embedded, ClientOnly, Ended };
LibraryState g_state = LibraryState::Down;
int g_lockFd = -1; // held for the life of the process; the kernel frees it on exit

void lockDataFolder()
{
    if (!QDir().mkpath(QString::fromLatin1(EmbeddedServer::DataFolder)))
        throw DbError(QStringLiteral("Не удается создать папку данных «%1» в %2.")
                          .arg(QString::fromLatin1(EmbeddedServer::DataFolder), QDir::currentPath()));
    const QByteArray path = QByteArray(EmbeddedServer::DataFolder) + '/' + EmbeddedServer::LockFileName;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(QStringLiteral("Не удается открыть файл блокировки %1: %2")
                          .arg(QString::fromLocal8Bit(path), QString::fromLocal8Bit(std::strerror(errno))));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw DbError(QStringLiteral("База данных в папке «%1» уже открыта другой копией программы.")
                          .arg(QDir::current().absoluteFilePath(QString::fromLatin1(EmbeddedServer::DataFolder))));
    }
    g_lockFd = fd;
}

} // namespace

QStringList EmbeddedServer::options()
{
    // --no-defaults must come first, or the machine's my.cnf decides how we start.
    // Without InnoDB the default engine must be named; Aria is crash-safe.
    return {QStringLiteral("--no-defaults"),
            QStringLiteral("--basedir=."),
            QStringLiteral("--datadir=data"),
            QStringLiteral("--skip-innodb"),
            QStringLiteral("--skip-grant-tables"),
            QStringLiteral("--default-storage-engine=Aria")};
}

void EmbeddedServer::start()
{
    if (g_state == LibraryState::Embedded)
        return;
    if (g_state != LibraryState::Down)
        throw DbError(QStringLiteral("Встроенный сервер нельзя запустить после сетевого подключения или остановки."));
    lockDataFolder();

    std::vector<QByteArray> args{QByteArrayLiteral("velmora")};
    for (const QString& o : options())
        args.push_back(o.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    static const char* groups[] = {"velmora_embedded", nullptr};
    if (mysql_library_init(int(argv.size() - 1), argv.data(), const_cast<char**>(groups)) != 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
        throw DbError(QStringLiteral("Не удается запустить встроенный сервер базы данных в папке «%1».")
                          .arg(QDir::current().absoluteFilePath(QString::fromLatin1(DataFolder))));
    }
    g_state = LibraryState::Embedded;
}

bool EmbeddedServer::isStarted() { return g_state == LibraryState::Embedded; }

void EmbeddedServer::stop()
{
    if (g_state == LibraryState::Down || g_state == LibraryState::Ended)
        return;
    mysql_library_end();
    g_state = LibraryState::Ended;
    if (g_lockFd >= 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
    }
}

void EmbeddedServer::startClientOnly()
{
    if (g_state != LibraryState::Down)
        return;
    // A negative argument count tells the library not to start its server.
    if (mysql_library_init(-1, nullptr, nullptr) != 0)
        throw DbError(QStringLiteral("Не удается подготовить библиотеку базы данных."));
    g_state = LibraryState::ClientOnly;
}

bool EmbeddedServer::isLibraryReady() { return g_state == LibraryState::Embedded || g_state == LibraryState::ClientOnly; }

} // namespace Data
