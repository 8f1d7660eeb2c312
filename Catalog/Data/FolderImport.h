#pragma once

#include "Platform/Data/DbError.h"
#include "Platform/Files/NoRoom.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TDBMod;

namespace Tasks {
class Progress;
}

// Every regular file of a folder becomes a document, as TDBMod::ImportFile makes
// one: the files are read and encoded on worker threads, a few ahead of the one
// being stored, and stored here, on the connection's thread, in the folder's
// order, each document with its copies in a transaction of its own.
//
// A file that cannot be read, decoded or stored is skipped with its reason, and
// the rest go on. Two failures end the import instead, since every later file
// would meet them too: a lost connection and a data folder's disk too full. The
// files stored so far stay, and the result says what became of every file, so
// that nothing is stored twice: stored, failed, cut at its commit (stored or not,
// nobody can tell), or never tried. Once connected again, goOn() imports the
// files never tried, and no other.
// When the progress is cancelled, the file being stored is the last; files still
// queued for the workers are dropped unread.
class FolderImport {
public:
    // Where a stored document is filed: its fund, inventory and file as stored.
    struct Address {
        QString fund;
        QString inventory;
        QString file;
    };
    // Told of every document once it is stored, so that a window can show where it
    // went; what was stored before the import ended has been told by then.
    using StoredHandler = std::function<void(const Address&)>;

    struct Failure {
        QString file;   // the name within the folder
        QString reason; // for the user, on one line
    };
    struct Result {
        int imported = 0;
        QList<Failure> failed;
        // Files whose commit the lost connection cut: the server may have stored
        // them or not, so they are never tried again; the user is told to look.
        QStringList unknown;
        // Files never tried, in the folder's order. A file that was being stored
        // when the import ended, and is known to be stored in no part, is here too.
        QStringList untried;
        bool stopped = false; // the user stopped it before the last file
        // The disk of the data folder too full for the next file.
        std::optional<Files::NoRoom> noRoom;
        // The connection lost with the server, said as the import's own: what it
        // had done when it came. goOn() goes on once connected again.
        std::optional<Data::ConnectionLost> lost;

        // The message at the end: why it ended early and how many files were
        // left, how many were imported, the files that may or may not be stored,
        // how many failed, and the first few failed files, each with its reason.
        QString message() const;
        // Said once connected again after `lost`: that the import goes on, and
        // with how many files.
        QString goingOn() const;
    };
    // Failed files named in the message; the rest are counted.
    static constexpr int NamedFailures = 5;

    explicit FolderImport(TDBMod& mod, StoredHandler stored = {}) : m_mod(mod), m_stored(std::move(stored)) {}

    // Imports the folder's files, telling the progress which file is stored and
    // how many of how many are done. Throws std::runtime_error when the folder
    // cannot be opened (nothing is imported).
    Result run(const QString& folder, Tasks::Progress& progress);
    // Imports the files the last run left untried, after a lost connection, once
    // connected again. The result counts the whole import.
    Result goOn(Tasks::Progress& progress);

    // The folder's regular files (a link to one counts), in the order the file
    // system gives them. Subfolders are skipped, and so are pipes, devices and
    // sockets, which would block or never end when read. Hidden files are files
    // like others.
    static QStringList regularFilesOf(const QString& folder);

private:
    // Stores `files` in order until the last, a stop or an ending failure; the
    // index of the file whose store call is under way, or of the next, in `next`.
    void storeFiles(const QStringList& files, qsizetype& next, Tasks::Progress& progress);

    TDBMod& m_mod;
    StoredHandler m_stored;
    QString m_folder;
    qsizetype m_total = 0; // the folder's files, for the progress
    Result m_result;
};
