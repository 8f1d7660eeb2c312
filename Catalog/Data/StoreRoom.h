#pragma once

#include <QtGlobal>

namespace Data {
class Connection;
}

// The room the catalogue's disk must have before anything is stored in it. The
// server in this process cannot fail a write on a full disk gracefully: when a
// table file cannot grow, the change fails, and when its rollback cannot grow a
// file either, the server stops the whole program. So each store first makes
// sure the disk holds what is written, the tables' next growth and room for a
// rollback, and is refused while there is still room.
class StoreRoom {
public:
    // Free bytes needed to store Bytes (the copies' and the row's own bytes)
    // when the system tablespace grows by SystemGrowth bytes at a time.
    static qint64 needed(qint64 Bytes, qint64 SystemGrowth);

    // Throws Files::NoRoom, naming the data folder, its free and the needed
    // space, when the disk of the server in this process lacks that room. A
    // server over the network keeps its own disk, which is not ours to see.
    static void require(Data::Connection& Server, qint64 Bytes);
};
