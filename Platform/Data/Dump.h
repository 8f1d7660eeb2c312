#pragma once

#include <QString>

#include <functional>

namespace Data {

class Connection;

// Writes a whole database as an SQL script that restores it into an empty
// database, through the stock `mariadb` client or our ScriptRunner:
//
// - Windows-1251 text, one statement per line, each ending in ";": SET NAMES
//   first, then every base table's DROP and CREATE (as the server reports it)
//   with its rows as multi-row INSERTs under LOCK TABLES and DISABLE KEYS, then
//   every view, without its definer (the user who made it may not exist where the
//   file is restored) and with the invoker's rights.
// - Text values quoted and escaped by the server's own rules, so that no line
//   break ever stands inside a statement; binary values as 0x hex ('' when empty).
// - A value longer than ChunkBytes goes in pieces of at most that size: the row's
//   INSERT holds it empty, then one UPDATE … CONCAT per piece, by the row's
//   primary key. No statement grows past a few times ChunkBytes, so the file
//   restores on a server with its default packet size.
//
// The rows are read on a session of the writer's own, with the settings of the
// given connection, inside one consistent snapshot: streamed from a server over
// the network, and from the server inside the program (which hands over a whole
// result at once) in batches by primary key, each sized by the longest row read
// so far, so memory does not grow with the database; tables of an engine without transactions are
// read under a read lock instead. A read that ends in an error fails the backup.
// The file appears under its name only once it is complete: until then the
// previous file of that name stays as it was, and a failure (or the process
// being killed) leaves no partial file behind.
class DumpWriter {
public:
    // Raw bytes of a value per UPDATE piece; twice as much hex text.
    static constexpr qsizetype ChunkBytes = 2 * 1024 * 1024;
    // A multi-row INSERT ends once its line passes this length.
    static constexpr qsizetype InsertBytes = 1024 * 1024;

    // Connects like `settings` (host, user, password, database, port) when write()
    // runs; `settings` itself is not used for the dump.
    explicit DumpWriter(const Connection& settings);

    // Called now and then while rows are written (about every InsertBytes), so
    // that a window can paint; may throw to stop the dump.
    void setProgress(std::function<void()> progress) { m_progress = std::move(progress); }

    // Writes the database to path. Throws DbError when reading fails and
    // Files::FileError when writing does; then no file of that name is touched.
    void write(const QString& path);

private:
    const Connection& m_settings;
    std::function<void()> m_progress;
};

} // namespace Data
