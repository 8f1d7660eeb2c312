#include "Platform/Files/FreeSpace.h"

#include "Platform/Files/NoRoom.h"

#include <QFileInfo>
#include <QStorageInfo>

namespace Files {

namespace {

// The path itself, or the nearest folder above it that exists.
QString existingPart(const QString& path)
{
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return QString();
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

qint64 freeBytes(const QString& path)
{
    const QString existing = existingPart(path);
    if (existing.isEmpty())
        return -1;
    // Asked afresh every time: a disk that fills while the program runs must be seen.
    const QStorageInfo disk(existing);
    if (!disk.isValid() || !disk.isReady())
        return -1;
    return disk.bytesAvailable();
}

void requireFreeSpace(const QString& folder, qint64 neededBytes)
{
    const qint64 free = freeBytes(folder);
    if (free >= 0 && free < neededBytes)
        throw NoRoom(folder, free, neededBytes);
}

} // namespace Files
