#include "Platform/Data/StartRoom.h"

#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Files/FreeSpace.h"

#include <QDir>
#include <QFileInfo>

namespace Data {

namespace {

constexpr qint64 MB = 1 << 20;

// InnoDB's temporary tablespace, remade at every start at its default first size.
constexpr qint64 TemporaryTablespace = 12 * MB;
// A system tablespace as InnoDB first makes it.
constexpr qint64 SystemTablespace = 12 * MB;
// Rolling back what a crash left half done reserves free extents in the table it
// touched, extending its file by up to 4 MB; measured on a full disk, a restart
// after a crash in the middle of storing a copy needed between 2 and 6 MB more
// than the temporary tablespace, so four times the extension is asked.
constexpr qint64 RecoveryMargin = 16 * MB;

} // namespace

qint64 roomToStart(const QString& programFolder)
{
    const QDir data(EmbeddedServer::dataFolder(programFolder));
    if (!QFileInfo::exists(data.filePath(QStringLiteral("ibdata1"))))
        return SystemTablespace + EmbeddedServer::RedoLogMegabytes * MB + TemporaryTablespace + RecoveryMargin;
    // A temporary tablespace that a crash left behind is deleted before the new one is made.
    const qint64 leftBehind = QFileInfo(data.filePath(QStringLiteral("ibtmp1"))).size();
    return std::max<qint64>(0, TemporaryTablespace - leftBehind) + RecoveryMargin;
}

void requireRoomToStart(const QString& programFolder)
{
    Files::requireFreeSpace(EmbeddedServer::dataFolder(programFolder), roomToStart(programFolder));
}

} // namespace Data
