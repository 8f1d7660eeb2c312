#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// The administrator's tools are not always on an ordinary PATH.
QString tool(const QString& name)
{
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

// Runs a tool to its end; empty when it succeeded, else what it said.
QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return program + QStringLiteral(" did not end");
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll()).trimmed();
    return {};
}

} // namespace

SmallDisk::SmallDisk(qint64 sizeBytes)
{
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("mounting a small file system needs root");
        return;
    }
    if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")) && !QFileInfo::exists(QStringLiteral("/dev/loop0"))) {
        m_unavailable = QStringLiteral("this machine has no loop device");
        return;
    }
    const QString mkfs = tool(QStringLiteral("mkfs.ext4"));
    const QString mount = tool(QStringLiteral("mount"));
    if (mkfs.isEmpty() || mount.isEmpty()) {
        m_unavailable = QStringLiteral("mkfs.ext4 (e2fsprogs) or mount is missing");
        return;
    }
    m_image = m_dir.filePath(QStringLiteral("disk.img"));
    m_mountPoint = m_dir.filePath(QStringLiteral("mnt"));
    QFile image(m_image);
    if (!m_dir.isValid() || !QDir().mkpath(m_mountPoint) || !image.open(QIODevice::WriteOnly) || !image.resize(sizeBytes)) {
        m_unavailable = QStringLiteral("cannot make the image file in ") + m_dir.path();
        return;
    }
    image.close();
    // No blocks kept for the administrator: the tests run as root, which could
    // use them, while the program measures what an ordinary user may use.
    m_unavailable = run(mkfs, {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"),
                               QStringLiteral("-b"), QStringLiteral("4096"), m_image});
    if (!m_unavailable.isEmpty())
        return;
    m_unavailable = run(mount, {QStringLiteral("-o"), QStringLiteral("loop"), m_image, m_mountPoint});
    m_mounted = m_unavailable.isEmpty();
}

SmallDisk::~SmallDisk()
{
    if (!m_mounted)
        return;
    const QString umount = tool(QStringLiteral("umount"));
    // A process of the test still holding a file there keeps the disk busy: it is
    // then detached at once and freed when that process lets go.
    if (!run(umount, {m_mountPoint}).isEmpty())
        run(umount, {QStringLiteral("-l"), m_mountPoint});
}

qint64 SmallDisk::freeBytes() const { return QStorageInfo(m_mountPoint).bytesAvailable(); }

QString SmallDisk::fillerPath() const { return QDir(m_mountPoint).filePath(QStringLiteral("filler")); }

void SmallDisk::leaveFree(qint64 bytes)
{
    ::sync();
    const qint64 take = freeBytes() - bytes;
    if (take <= 0)
        return;
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY2(fd >= 0, "cannot make the filler file");
    off_t end = ::lseek(fd, 0, SEEK_END);
    const int failed = ::posix_fallocate(fd, end, take);
    ::fsync(fd);
    ::close(fd);
    QVERIFY2(failed == 0, "cannot fill the small disk");
}

void SmallDisk::removeFiller()
{
    QFile::remove(fillerPath());
    ::sync();
}

} // namespace TestSupport
