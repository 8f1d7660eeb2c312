#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
// the rest go on. A lost connection ends the import at once: Data::ConnectionLost
// leaves run(), the files stored so far stay, and no other file is tried.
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
    // went; what was stored before a lost connection has been told by then.
    using StoredHandler = std::function<void(const Address&)>;

    struct Failure {
        QString file;   // the name within the folder
        QString reason; // for the user, on one line
    };
    struct Result {
        int imported = 0;
        QList<Failure> failed;
        bool stopped = false; // the user stopped it before the last file
        int left = 0;         // files never tried because it was stopped

        // The message at the end: that it was stopped and how many files were
        // left, how many were imported, how many failed, and the first few
        // failed files, each with its reason.
        QString message() const;
    };
    // Failed files named in the message; the rest are counted.
    static constexpr int NamedFailures = 5;

    explicit FolderImport(TDBMod& mod, StoredHandler stored = {}) : m_mod(mod), m_stored(std::move(stored)) {}

    // Imports the folder's files, telling the progress which file is stored and
    // how many of how many are done. Throws std::runtime_error when the folder
    // cannot be opened (nothing is imported), Data::ConnectionLost as above.
    Result run(const QString& folder, Tasks::Progress& progress);

    // The folder's regular files (a link to one counts), in the order the file
    // system gives them. Subfolders are skipped, and so are pipes, devices and
    // sockets, which would block or never end when read. Hidden files are files
    // like others.
    static QStringList regularFilesOf(const QString& folder);

private:
    TDBMod& m_mod;
    StoredHandler m_stored;
};
