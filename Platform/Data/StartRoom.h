#pragma once

#include <QString>

namespace Data {

// Whether the disk of the embedded server's data folder has room for the server
// to start: InnoDB makes its temporary tablespace at every start and rolls back
// what a crash left half done, and when the disk cannot take that it stops the
// whole process instead of failing. Throws Files::NoRoom naming the data folder
// when the disk is too full; runs before the server is started, on the same
// program folder as EmbeddedServer::start.
void requireRoomToStart(const QString& programFolder);

// The free space that requireRoomToStart asks of the data folder's disk, as the
// folder stands now (a first start makes the server's files as well).
qint64 roomToStart(const QString& programFolder);

} // namespace Data
