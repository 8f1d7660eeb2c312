#pragma once

#include <QString>
#include <QStringList>

namespace Data {

// The database server that runs inside this process. The library can be started
// only once per process, so this is a process-wide facility, not an object.
//
// The server keeps its files in "data" under the process's working folder. Before
// it starts, the folder is created when missing and an exclusive lock is taken on a
// file in it, so a second copy of the program on the same folder fails at once
// instead of waiting on the server's own locks.
class EmbeddedServer {
public:
    // Starts the server once; later calls do nothing. Throws DbError on failure
    // (the folder cannot be made, another process holds it, the server refuses).
    static void start();
    static bool isStarted();
    // Shuts the server down cleanly (tables flushed, the lock released) once every
    // connection is closed. The library cannot be started again in this process.
    static void stop();

    // Prepares the client library without a server inside the process, for a
    // process that only talks to servers over the network. Idempotent; start()
    // may not be called after it.
    static void startClientOnly();
    static bool isLibraryReady();

    // The options the server starts with, in order.
    static QStringList options();

    static constexpr const char* DataFolder = "data";
    static constexpr const char* LockFileName = "velmora.lock";
};

} // namespace Data
