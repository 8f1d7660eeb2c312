#pragma once

#include <QString>

namespace Files {

// Bytes that may still be written on the disk holding path: what an ordinary user
// may use, so the blocks a file system keeps for the administrator are not
// counted. A path that does not exist yet is measured at the nearest folder above
// it that does. -1 when the disk cannot be asked.
qint64 freeBytes(const QString& path);

// Throws NoRoom naming folder when its disk has less than neededBytes free. A disk
// that cannot be asked is not refused: the write itself will say what is wrong.
void requireFreeSpace(const QString& folder, qint64 neededBytes);

} // namespace Files
