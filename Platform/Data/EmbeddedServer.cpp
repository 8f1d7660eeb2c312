#include "Platform/Data/EmbeddedServer.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/MainThreadStack.h"
#include "Platform/Data/StartRoom.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/WholeFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <mysql.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Data {
namespace {

enum class LibraryState { Down, Embedded, ClientOnly, Ended };
LibraryState g_state = LibraryState::Down;
// Why the embedded start failed, said again by every later start: the library
// cannot be started a second time, and the reasons are known only once.
QString g_startFailure;
int g_lockFd = -1; // held for the life of the process; the kernel frees it on exit
QString g_programFolder; // named by the last start(programFolder)

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

[[noreturn]] void notWritable(const QString& folder)
{
    throw DataFolderNotWritable(QStringLiteral("Нет права записи в папку «%1». Программа хранит в ней базу данных "
                                               "и без записи в неё работать не может. Разрешите запись в эту папку "
                                               "или запустите программу из папки, доступной для записи.")
                                    .arg(shown(folder)));
}

bool denied(int error) { return error == EACCES || error == EPERM || error == EROFS; }

QString userName()
{
    const uid_t uid = ::geteuid();
    if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name)
        return QString::fromLocal8Bit(entry->pw_name);
    return QString::number(uid);
}

// Files the server would open for writing, but the user may not write (a folder
// restored by another user, files made read-only). The server would take each
// such table for a damaged one; the cause is the rights, and so it is said.
[[noreturn]] void filesNotWritable(const QString& dataFolder, const QString& file)
{
    throw DataFolderNotWritable(
        QStringLiteral("Файлы базы данных в папке «%1» недоступны для записи пользователю «%2», от имени которого "
                       "запущена программа (например, «%3»). Так бывает, когда папку восстановили из копии от имени "
                       "другого пользователя или файлам запретили запись. Разрешите пользователю «%2» запись во все "
                       "файлы и папки этой папки и запустите программу снова.")
            .arg(shown(dataFolder), userName(), shown(QDir(dataFolder).relativeFilePath(file))));
}

bool writable(const QString& path, int mode)
{
    return ::access(QFile::encodeName(path).constData(), mode) == 0 || !denied(errno);
}

// Said before anything else is tried: the folder the catalogue lives in, or the
// one it would be made in, must take files, and the catalogue's own files and
// folders must take writes.
void requireWritable(const QString& dataFolder)
{
    const QFileInfo data(dataFolder);
    const QString folder = data.exists() ? dataFolder : data.absolutePath();
    if (QFileInfo::exists(folder) && !writable(folder, W_OK | X_OK))
        notWritable(folder);
    if (!data.isDir())
        return;
    QDirIterator entries(dataFolder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        if (entry.isSymLink())
            continue;
        if (!writable(entry.filePath(), entry.isDir() ? W_OK | X_OK : W_OK))
            filesNotWritable(dataFolder, entry.filePath());
    }
}

void lockDataFolder(const QString& dataFolder)
{
    requireWritable(dataFolder);
    if (!QDir().mkpath(dataFolder))
        throw DataFolderUnusable(QStringLiteral("Не удается создать папку данных «%1».").arg(shown(dataFolder)));
    const QByteArray path = QFile::encodeName(dataFolder + QLatin1Char('/') + QLatin1String(EmbeddedServer::LockFileName));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 && denied(errno))
        notWritable(dataFolder);
    if (fd < 0)
        throw DataFolderUnusable(
            QStringLiteral("Не удается открыть файл блокировки %1: %2").arg(shown(QFile::decodeName(path)), systemError()));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        throw DataFolderInUse(
            QStringLiteral("База данных в папке «%1» уже открыта другой копией программы.").arg(shown(dataFolder)));
    }
    g_lockFd = fd;
}

void releaseLock()
{
    if (g_lockFd >= 0) {
        ::close(g_lockFd);
        g_lockFd = -1;
    }
}

// The server's temporary folder: made when missing, ours alone (a link planted
// under its name is refused, not followed), owner-only.
void preparePrivateFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        if (denied(errno))
            notWritable(QFileInfo(folder).absolutePath());
        throw DataFolderUnusable(QStringLiteral("Не удается создать временную папку сервера базы данных «%1»: %2")
                                     .arg(shown(folder), systemError()));
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const bool ours = fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()
        && ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
    const QString reason = fd < 0 ? systemError() : QStringLiteral("она принадлежит другому пользователю");
    if (fd >= 0)
        ::close(fd);
    if (!ours)
        throw DataFolderUnusable(
            QStringLiteral("Временная папка сервера базы данных «%1» непригодна: %2").arg(shown(folder), reason));
}

// What the server writes to the standard error while it starts, kept in a file
// so that a start that fails can say why; passed on to the standard error after.
class StartLog {
public:
    explicit StartLog(const QString& path) : m_path(QFile::encodeName(path))
    {
        std::fflush(stderr);
        const int fd = ::open(m_path.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        m_saved = fd >= 0 ? ::dup(STDERR_FILENO) : -1;
        if (m_saved >= 0)
            ::dup2(fd, STDERR_FILENO);
        if (fd >= 0)
            ::close(fd);
    }
    ~StartLog() { restore(); }

    // The lines the server marked as errors, after the server is done starting.
    QString errors()
    {
        restore();
        QString out;
        // The server inside a process writes: Got ERROR: "<text>" errno: <n>.
        static const QRegularExpression embedded(QStringLiteral("^Got ERROR: \"(.*)\" errno: \\d+$"));
        for (const QString& line : m_text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            const QRegularExpressionMatch match = embedded.match(line.trimmed());
            if (match.hasMatch())
                out += match.captured(1) + QLatin1Char('\n');
            else if (line.contains(QLatin1String("[ERROR]")))
                out += line.trimmed() + QLatin1Char('\n');
        }
        return out.trimmed();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
        QFile log(QFile::decodeName(m_path));
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = log.readAll();
            m_text = QString::fromLocal8Bit(bytes);
            if (!bytes.isEmpty())
                (void)!::write(STDERR_FILENO, bytes.constData(), size_t(bytes.size()));
        }
        QFile::remove(QFile::decodeName(m_path));
    }

    QByteArray m_path;
    int m_saved = -1;
    QString m_text;
};

// A created or removed name survives a power cut only once its folder is synced.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Whether a database of the folder holds a table (its definition, or InnoDB's
// file of it). Tables are made only after the first start's checkpoint, so such
// a folder is past its first start whatever else it holds.
bool holdsTables(const QDir& dataFolder)
{
    static const QStringList tableFiles{QStringLiteral("*.frm"), QStringLiteral("*.ibd")};
    for (const QFileInfo& database : dataFolder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!QDir(database.filePath()).entryList(tableFiles, QDir::Files | QDir::Hidden).isEmpty())
            return true;
    return false;
}

// The marker goes for good, or the start stops: one left behind would make the
// next start take this folder for a new one.
void removeFirstStartMarker(const QString& dataFolder)
{
    QFile marker(QDir(dataFolder).filePath(QLatin1String(EmbeddedServer::FirstStartMarker)));
    if (!marker.remove() && marker.exists())
        throw DataFolderUnusable(QStringLiteral("Не удается удалить служебный файл %1: %2\n\n"
                                                "Разрешите запись в папку данных и запустите программу снова.")
                                     .arg(shown(marker.fileName()), marker.errorString()));
    syncFolder(dataFolder);
}

// Whether this start is the one that makes InnoDB's files. A first start
// killed before its checkpoint left files that can never be opened (InnoDB's
// tablespace and log, Aria's control file half written), and nothing was stored
// in them yet. The marker names the files the folder held before that start, so
// every other file goes and this start makes them anew. A folder with tables is
// never treated so, marker or not: its files hold the catalogue.
bool prepareFirstStart(const QString& dataFolder)
{
    const QDir folder(dataFolder);
    const QString marker = folder.filePath(QLatin1String(EmbeddedServer::FirstStartMarker));
    if (holdsTables(folder)) {
        if (QFileInfo::exists(marker))
            removeFirstStartMarker(dataFolder);
        return false;
    }
    QStringList before;
    if (QFileInfo::exists(marker)) {
        QFile listed(marker);
        if (!listed.open(QIODevice::ReadOnly))
            throw DataFolderUnusable(QStringLiteral("Не удается прочитать файл %1: %2").arg(shown(marker), listed.errorString()));
        before = QString::fromUtf8(listed.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (file.filePath() == marker || before.contains(file.fileName()))
                continue;
            if (!QFile::remove(file.filePath()))
                throw DataFolderUnusable(QStringLiteral("Не удается удалить файл %1, оставшийся от прерванного первого запуска.")
                                             .arg(shown(file.filePath())));
        }
    } else if (QFileInfo::exists(folder.filePath(QStringLiteral("ibdata1")))) {
        return false;
    } else {
        before = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    // Written whole or not at all: a marker cut short would name too few files.
    try {
        Files::writeWholeFile(marker, before.join(QLatin1Char('\n')).toUtf8() + '\n');
    } catch (const Files::FileError& e) {
        throw DataFolderUnusable(e.message());
    }
    syncFolder(dataFolder);
    return true;
}

// Writes the system tablespace now rather than at InnoDB's first checkpoint of
// its own, which may come long after the catalogue was created.
void forceFirstCheckpoint(const QString& dataFolder)
{
    try {
        Connection connection;
        connection.open();
        EmbeddedServer::checkpoint(connection);
        connection.close();
    } catch (const DbError& e) {
        throw DataFolderUnusable(QStringLiteral("Сервер базы данных не записал свои файлы при первом запуске в папке «%1». "
                                                "Проверьте, есть ли место на диске, и запустите программу снова.\n\n%2")
                                     .arg(shown(dataFolder), e.message()));
    }
    removeFirstStartMarker(dataFolder);
}

} // namespace

void EmbeddedServer::checkpoint(Connection& connection)
{
    // The dirty-page limit is dropped to nothing for the moment, so every page
    // goes with the checkpoint.
    connection.execute(QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = 0"));
    connection.execute(QStringLiteral("SET GLOBAL innodb_log_checkpoint_now = ON"));
    connection.execute(QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = DEFAULT"));
}

QString EmbeddedServer::dataFolder(const QString& programFolder)
{
    return QDir(QDir(programFolder).absolutePath()).filePath(QLatin1String(DataFolder));
}

QString EmbeddedServer::tempFolder(const QString& programFolder)
{
    return QDir(QDir(programFolder).absolutePath()).filePath(QLatin1String(TempFolder));
}

QStringList EmbeddedServer::options(const QString& programFolder)
{
    // --no-defaults must come first, or the machine's my.cnf decides how we start.
    // The buffer pool holds the documents table of a million-row catalogue (about
    // 200 MB; smaller pools make the first reading of it thrash for tens of
    // seconds) and is only filled as far as the catalogue needs. The redo log has
    // the server's own default size: a page with its copies writes a megabyte or
    // two to it, and a log of 16 MB made a folder import wait for a checkpoint
    // every few pages (a store took half as long again).
    return {QStringLiteral("--no-defaults"),
            QStringLiteral("--basedir=") + QDir(programFolder).absolutePath(),
            QStringLiteral("--datadir=") + dataFolder(programFolder),
            QStringLiteral("--tmpdir=") + tempFolder(programFolder),
            QStringLiteral("--skip-grant-tables"),
            QStringLiteral("--max-allowed-packet=1G"),
            QStringLiteral("--innodb-buffer-pool-size=256M"),
            QStringLiteral("--innodb-log-file-size=%1M").arg(RedoLogMegabytes)};
}

void EmbeddedServer::start(const QString& programFolder)
{
    if (!g_startFailure.isEmpty())
        throw DataFolderUnusable(g_startFailure);
    if (g_state == LibraryState::Embedded)
        return;
    if (g_state != LibraryState::Down)
        throw DbError(QStringLiteral("Встроенный сервер нельзя запустить после сетевого подключения или остановки."));
    if (!mainThreadStackKept())
        qWarning("The embedded server will read /proc/self/maps at every statement of the main thread");
    requireRoomToStart(programFolder);
    g_programFolder = programFolder;
    const QString data = dataFolder(programFolder);
    lockDataFolder(data);
    bool firstStart = false;
    try {
        preparePrivateFolder(tempFolder(programFolder));
        firstStart = prepareFirstStart(data);
    } catch (...) {
        releaseLock();
        throw;
    }

    std::vector<QByteArray> args{QByteArrayLiteral("velmora")};
    for (const QString& o : options(programFolder))
        args.push_back(o.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    static const char* groups[] = {"velmora_embedded", nullptr};
    // The server sets a umask of its own for its files; every other file the
    // program writes keeps the user's.
    const mode_t userMask = ::umask(077);
    ::umask(userMask);
    StartLog log(tempFolder(programFolder) + QStringLiteral("/server-start.log"));
    const int failed = mysql_library_init(int(argv.size() - 1), argv.data(), const_cast<char**>(groups));
    ::umask(userMask);
    const QString errors = log.errors();
    if (failed) {
        releaseLock();
        QString message = QStringLiteral("Не удается запустить встроенный сервер базы данных в папке «%1».").arg(shown(data));
        if (!errors.isEmpty())
            message += QStringLiteral("\n\nСообщения сервера:\n") + errors;
        message += QStringLiteral("\n\nПроверьте, есть ли место на диске и доступны ли файлы этой папки. "
                                  "Если файлы базы данных повреждены, восстановите папку из резервной копии.");
        g_startFailure = message;
        throw DataFolderUnusable(message);
    }
    g_state = LibraryState::Embedded;
    // A process that ends without stop() (a test, an error on the way out) would
    // otherwise run its static destructors under the server's background threads.
    static const bool stopsAtExit = std::atexit([] { EmbeddedServer::stop(); }) == 0;
    Q_UNUSED(stopsAtExit);
    if (firstStart) {
        try {
            forceFirstCheckpoint(data);
        } catch (const DataFolderUnusable& e) {
            // Nothing may use a folder whose first start did not end: stop() still ends the server.
            g_startFailure = e.message();
            throw;
        }
    }
}

void EmbeddedServer::start() { start(g_programFolder.isEmpty() ? QDir::currentPath() : g_programFolder); }

bool EmbeddedServer::isStarted() { return g_state == LibraryState::Embedded; }

void EmbeddedServer::stop()
{
    if (g_state == LibraryState::Down || g_state == LibraryState::Ended)
        return;
    Connection::closeEverySession();
    mysql_library_end();
    g_state = LibraryState::Ended;
    releaseLock();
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
