#pragma once

#include "Platform/Data/DbError.h"

#include <QString>
#include <QStringList>

namespace Data {

class Connection;

// The database server that runs inside this process. The library can be started
// only once per process, so this is a process-wide facility, not an object.
//
// The server keeps its files in "data" under the program's folder, always by an
// absolute path, so the folder the program was started from never matters. Before
// it starts, the folder is created when missing and an exclusive lock is taken on a
// file in it, so a second copy of the program on the same folder fails at once
// instead of waiting on the server's own locks.
//
// The tables are InnoDB: crash-safe and transactional. InnoDB writes its system
// tablespace only at its first checkpoint, and a folder whose first run ended
// before one can never be opened again; so the first start forces a checkpoint
// before it returns, and a first start that was killed before that point is
// started over on the next run. A folder that holds tables is never started
// over: its files are the catalogue.
class EmbeddedServer {
public:
    // Starts the server once on programFolder's "data"; later calls do nothing.
    // Throws DataFolderInUse when another process holds the folder,
    // DataFolderNotWritable when the user may not write there, and
    // DataFolderUnusable for every other failure: the server refused (the message
    // names the folder and what the server said), or the first start could not
    // be finished. A start that failed cannot be tried again in this process:
    // every later call throws the same error.
    //
    // The server's temporary tables go to a private folder beside the data folder
    // (owner-only), never the shared /tmp: any other server of the same user
    // empties its temporary folder of such files when it starts, and a query of
    // ours running then would fail.
    static void start(const QString& programFolder);
    // The same on the folder named by the last start(programFolder), else on the
    // working folder: for tools that make a folder of their own and work in it.
    static void start();
    static bool isStarted();
    // Shuts the server down cleanly (tables flushed, the lock released). Every
    // session still open is closed first, its open transaction rolled back: the
    // server cannot stop under a live transaction (InnoDB aborts the process).
    // Runs by itself at process exit. The library cannot be started again in this process.
    static void stop();

    // Prepares the client library without a server inside the process, for a
    // process that only talks to servers over the network. Idempotent; start()
    // may not be called after it.
    static void startClientOnly();
    static bool isLibraryReady();

    // Makes InnoDB write every page it holds to its files and move its checkpoint
    // past them, through the given session with the server in this process. Its
    // crash recovery cannot make a table's file again from its log (the log names
    // the file by an absolute path, which recovery puts under the data folder a
    // second time), so statements that create table files are followed by this
    // before anything else may crash.
    static void checkpoint(Connection& connection);

    // The options the server starts with on programFolder, in order.
    static QStringList options(const QString& programFolder);
    // programFolder's data folder, absolute.
    static QString dataFolder(const QString& programFolder);
    // programFolder's folder for the server's temporary files, absolute.
    static QString tempFolder(const QString& programFolder);

    static constexpr const char* DataFolder = "data";
    static constexpr const char* TempFolder = "data-tmp";
    static constexpr const char* LockFileName = "velmora.lock";
    // Present in the data folder from before the server first creates its files
    // until their first checkpoint; it names the files the folder held before.
    static constexpr const char* FirstStartMarker = "velmora.first-start";
    // The redo log's size in megabytes, as the server is told it; a first start makes the file.
    static constexpr int RedoLogMegabytes = 96;
};

// The data folder cannot be used at all: no other connection can help, so the
// program shows the message and ends instead of offering the connection dialog.
class DataFolderUnusable : public DbError {
public:
    using DbError::DbError;
};

// Another copy of the program holds the data folder.
class DataFolderInUse : public DataFolderUnusable {
public:
    using DataFolderUnusable::DataFolderUnusable;
};

// The user may not write where the catalogue lives (the program's folder, or
// its data folder); the message names the folder.
class DataFolderNotWritable : public DataFolderUnusable {
public:
    using DataFolderUnusable::DataFolderUnusable;
};

} // namespace Data
