#include "Platform/Data/Dump.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/ResultHandles.h"
#include "Platform/Data/TextCodec.h"
#include "Platform/Files/FileError.h"

#include <QDateTime>
#include <QSaveFile>

#include <mysql.h>

#include <fcntl.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Data {
namespace {

// How many rows one read of a table asks for: as many as fit in this many bytes
// when every row were as long as the longest one read so far.
constexpr qint64 BatchBytes = 4 * 1024 * 1024;
constexpr qint64 MaxBatchRows = 10000;

// The disk's failure, not the database's: the user is told which file and why.
[[noreturn]] void cannotWrite(const QString& path, const QString& reason)
{
    throw Files::FileError(Files::FileError::Operation::Write, path, reason);
}

// Two hex digits per byte value.
struct HexPairs {
    char digits[256][2];
    HexPairs()
    {
        static const char hex[] = "0123456789ABCDEF";
        for (int b = 0; b < 256; ++b) {
            digits[b][0] = hex[b >> 4];
            digits[b][1] = hex[b & 15];
        }
    }
};

// Hands the file's text to the disk while the dump goes on, instead of all of it
// at the end: QSaveFile syncs the whole file before it takes its name, and
// gigabytes left in the page cache until then make the user wait for them after
// the last row (and crowd out every other program's cache meanwhile). Each
// stretch is sent to the disk once it is written, and the stretch before it is
// then waited for and dropped from the cache: the disk always has a stretch to
// write, the text waiting in memory stays small, and the final sync finds little
// left to do. Sending every buffer as it was written instead made requests of a
// megabyte or two, which the disk served a few percent slower than stretches.
class Writeback {
public:
    void wrote(int fd, qint64 bytes)
    {
        if (fd < 0)
            return;
        m_written += bytes;
        if (m_written - m_sent < Stretch)
            return;
        ::sync_file_range(fd, m_sent, m_written - m_sent, SYNC_FILE_RANGE_WRITE);
        m_sent = m_written;
        if (m_sent - m_settled < 2 * Stretch)
            return;
        const qint64 upTo = m_sent - Stretch;
        ::sync_file_range(fd, m_settled, upTo - m_settled,
                          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
        ::posix_fadvise(fd, m_settled, upTo - m_settled, POSIX_FADV_DONTNEED);
        m_settled = upTo;
    }

private:
    static constexpr qint64 Stretch = 64 * 1024 * 1024;
    qint64 m_written = 0; // bytes of the file written so far
    qint64 m_sent = 0;    // bytes before this have been sent to the disk
    qint64 m_settled = 0; // bytes before this are on the disk
};

// The script as it is written: buffered, every write checked, the whole of it
// under a temporary name until commit(). The buffers go to the file on a thread
// of their own, so that the rows are read and encoded while the file system
// copies the text before them; at most two buffers wait, so memory stays small.
class ScriptFile {
public:
    ScriptFile(const QString& path, std::function<void()> progress)
        : m_path(path), m_file(path), m_progress(std::move(progress))
    {
        if (!m_file.open(QIODevice::WriteOnly))
            cannotWrite(path, m_file.errorString());
        m_buffer.reserve(DumpWriter::InsertBytes * 2);
        m_writer = std::thread([this] { writeQueued(); });
    }

    ~ScriptFile() { stopWriter(true); } // the unfinished file is discarded with m_file

    void append(QByteArrayView bytes)
    {
        m_buffer.append(bytes);
        if (m_buffer.size() >= DumpWriter::InsertBytes)
            flush();
    }

    // A text value between quotes, escaped by the session's rules straight into
    // the buffer; returns the length written. Text rows are most of a large
    // catalogue's script, and a string of its own for every value cost more
    // than the escaping.
    qsizetype appendQuoted(MYSQL* session, QByteArrayView raw)
    {
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + raw.size() * 2 + 2); // room for the escaped text, its quotes and the escape's NUL
        char* out = m_buffer.data() + at;
        out[0] = '\'';
        const unsigned long n = mysql_real_escape_string(session, out + 1, raw.data(), raw.size());
        out[n + 1] = '\'';
        m_buffer.resize(at + qsizetype(n) + 2);
        if (m_buffer.size() >= DumpWriter::InsertBytes)
            flush();
        return qsizetype(n) + 2;
    }

    void appendHex(QByteArrayView bytes)
    {
        static const HexPairs pairs;
        const qsizetype at = m_buffer.size();
        m_buffer.resize(at + bytes.size() * 2);
        char* out = m_buffer.data() + at;
        for (const char c : bytes) {
            std::memcpy(out, pairs.digits[static_cast<unsigned char>(c)], 2);
            out += 2;
        }
        if (m_buffer.size() >= DumpWriter::InsertBytes)
            flush();
    }

    void commit()
    {
        flush();
        stopWriter(false);
        throwWriteError();
        if (!m_file.commit())
            cannotWrite(m_path, m_file.errorString());
    }

private:
    void flush()
    {
        if (m_buffer.isEmpty())
            return;
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_queue.size() < 2 || m_failed; });
            if (!m_failed)
                m_queue.push_back(std::exchange(m_buffer, QByteArray()));
            // A buffer written before, with its pages: fresh pages for every
            // megabyte would cost the kernel more than the encoding.
            if (!m_spare.empty()) {
                m_buffer = std::move(m_spare.back());
                m_spare.pop_back();
            }
        }
        m_changed.notify_all();
        throwWriteError();
        m_buffer.reserve(DumpWriter::InsertBytes * 2);
        if (m_progress)
            m_progress();
    }

    void writeQueued()
    {
        for (;;) {
            QByteArray next;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
                if (m_queue.empty())
                    return;
                next = std::move(m_queue.front());
                m_queue.pop_front();
            }
            // A short write says nothing of why; writing the rest does (the
            // disk full, the file too large), or goes on where it stopped.
            qint64 done = 0;
            while (done < next.size()) {
                const qint64 now = m_file.write(next.constData() + done, next.size() - done);
                if (now <= 0)
                    break;
                done += now;
            }
            const bool written = done == next.size();
            if (written)
                m_writeback.wrote(m_file.handle(), done);
            {
                const std::lock_guard lock(m_mutex);
                if (!written && !m_failed) {
                    m_failed = true;
                    m_reason = m_file.errorString();
                }
                if (m_failed)
                    m_queue.clear();
                next.resize(0); // keeps its capacity
                if (m_spare.size() < 2)
                    m_spare.push_back(std::move(next));
            }
            m_changed.notify_all();
        }
    }

    // Waits for the queued buffers to be written, or drops them.
    void stopWriter(bool discard)
    {
        if (!m_writer.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            if (discard)
                m_queue.clear();
        }
        m_changed.notify_all();
        m_writer.join();
    }

    void throwWriteError()
    {
        const std::lock_guard lock(m_mutex);
        if (m_failed)
            cannotWrite(m_path, m_reason);
    }

    QString m_path; // as the caller named it (QSaveFile's own name may be made absolute)
    QSaveFile m_file;
    Writeback m_writeback; // used by the writer thread alone
    std::function<void()> m_progress;
    QByteArray m_buffer;
    std::thread m_writer;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_queue;
    std::vector<QByteArray> m_spare;
    // Set by the writer thread when a write fails, with the system's reason.
    bool m_failed = false;
    QString m_reason;
    bool m_stopping = false;
};

QByteArray quotedName(QByteArrayView name)
{
    QByteArray out = "`";
    for (const char c : name) {
        out += c;
        if (c == '`')
            out += '`';
    }
    return out + '`';
}

// How a column's values are written.
enum class ValueKind { Number, Binary, Text };

ValueKind kindOf(const MYSQL_FIELD& field)
{
    if (IS_NUM(field.type))
        return ValueKind::Number;
    switch (field.type) {
    case MYSQL_TYPE_STRING: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BIT: case MYSQL_TYPE_GEOMETRY:
        return field.charsetnr == 63 ? ValueKind::Binary : ValueKind::Text;
    default:
        return ValueKind::Text; // dates and times, quoted like text
    }
}

// The dump's own session and the statements it reads with.
class Reader {
public:
    explicit Reader(Connection& session) : m_session(session), m_mysql(session.handle()) {}

    // The rows of a small result (names, definitions), every value as bytes.
    std::vector<std::vector<QByteArray>> rows(const QByteArray& sql)
    {
        query(sql);
        const ResultHandle result(mysql_store_result(m_mysql));
        if (!result)
            m_session.raise();
        const unsigned columns = mysql_num_fields(result.get());
        std::vector<std::vector<QByteArray>> out;
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            const unsigned long* lengths = mysql_fetch_lengths(result.get());
            std::vector<QByteArray> values;
            for (unsigned c = 0; c < columns; ++c)
                values.emplace_back(row[c], row[c] ? qsizetype(lengths[c]) : 0);
            out.push_back(std::move(values));
        }
        return out;
    }

    void query(const QByteArray& sql)
    {
        if (mysql_real_query(m_mysql, sql.constData(), sql.size()) != 0)
            m_session.raise();
    }

    // The value between quotes, escaped by the session's rules.
    QByteArray quoted(QByteArrayView raw)
    {
        QByteArray out(raw.size() * 2 + 3, Qt::Uninitialized);
        out[0] = '\'';
        const unsigned long n = mysql_real_escape_string(m_mysql, out.data() + 1, raw.data(), raw.size());
        out.truncate(qsizetype(n) + 1);
        out += '\'';
        return out;
    }

    MYSQL* handle() const { return m_mysql; }
    Connection& session() { return m_session; }

private:
    Connection& m_session;
    MYSQL* m_mysql;
};

// One base table's rows, written as INSERTs (and UPDATE pieces for long values).
class TableWriter {
public:
    // `inBatches`: the rows are read a batch at a time by their primary key, for a
    // server that hands over a whole result at once (the one inside the program);
    // otherwise in one statement whose rows stream, so that the server reads
    // ahead while the rows before are written.
    TableWriter(Reader& reader, ScriptFile& out, const QByteArray& table, bool inBatches)
        : m_reader(reader), m_out(out), m_table(table), m_inBatches(inBatches)
    {
        for (const auto& key : reader.rows("SHOW KEYS FROM " + table + " WHERE Key_name = 'PRIMARY'"))
            m_keyNames.push_back(key.at(4)); // Column_name, in Seq_in_index order
    }

    void write()
    {
        qint64 batchRows = 1;
        QByteArray after; // the key condition past the last row written
        for (;;) {
            QByteArray sql = "SELECT * FROM " + m_table;
            const bool batched = m_inBatches && !m_keyNames.empty();
            if (batched) {
                QByteArray order;
                for (const QByteArray& name : m_keyNames)
                    order += (order.isEmpty() ? "" : ",") + quotedName(name);
                if (!after.isEmpty())
                    sql += " WHERE (" + order + ") > (" + after + ")";
                sql += " ORDER BY " + order + " LIMIT " + QByteArray::number(batchRows);
            }
            const qint64 read = writeRows(sql, &after);
            if (!batched || read < batchRows)
                break;
            batchRows = std::clamp<qint64>(BatchBytes / std::max<qint64>(m_longestRow, 1), 1, MaxBatchRows);
        }
        endInsert();
    }

private:
    // Writes the rows of one statement; returns how many there were.
    qint64 writeRows(const QByteArray& sql, QByteArray* after)
    {
        m_reader.query(sql);
        MYSQL* m = m_reader.handle();
        const ResultHandle result(mysql_use_result(m));
        if (!result)
            m_reader.session().raise();
        describe(result.get());
        qint64 count = 0;
        while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
            writeRow(row, mysql_fetch_lengths(result.get()));
            ++count;
        }
        // The end of the rows and a read that failed look alike until asked.
        if (mysql_errno(m) != 0)
            m_reader.session().raise();
        if (count > 0)
            *after = m_lastKey;
        return count;
    }

    void describe(MYSQL_RES* result)
    {
        const unsigned columns = mysql_num_fields(result);
        const MYSQL_FIELD* fields = mysql_fetch_fields(result);
        m_kinds.clear();
        m_names.clear();
        for (unsigned c = 0; c < columns; ++c) {
            m_kinds.push_back(kindOf(fields[c]));
            m_names.push_back(quotedName(QByteArrayView(fields[c].name, fields[c].name_length)));
        }
        m_keyColumns.clear();
        for (const QByteArray& key : m_keyNames)
            for (unsigned c = 0; c < columns; ++c)
                if (key == QByteArrayView(fields[c].name, fields[c].name_length))
                    m_keyColumns.push_back(int(c));
    }

    QByteArray literal(int column, QByteArrayView raw)
    {
        switch (m_kinds[column]) {
        case ValueKind::Number:
            return raw.toByteArray();
        case ValueKind::Binary:
            return raw.isEmpty() ? QByteArray("''") : "0x" + raw.toByteArray().toHex();
        case ValueKind::Text:
            break;
        }
        return m_reader.quoted(raw);
    }

    void appendValue(int column, QByteArrayView raw)
    {
        switch (m_kinds[column]) {
        case ValueKind::Number:
            m_out.append(raw);
            m_lineLength += raw.size();
            return;
        case ValueKind::Binary:
            if (raw.isEmpty()) {
                m_out.append("''");
                m_lineLength += 2;
            } else {
                m_out.append("0x");
                m_out.appendHex(raw);
                m_lineLength += 2 + raw.size() * 2;
            }
            return;
        case ValueKind::Text:
            m_lineLength += m_out.appendQuoted(m_reader.handle(), raw);
            return;
        }
    }

    bool isLong(int column, const char* value, unsigned long length) const
    {
        return value && m_kinds[column] != ValueKind::Number && qsizetype(length) > DumpWriter::ChunkBytes;
    }

    void writeRow(MYSQL_ROW row, const unsigned long* lengths)
    {
        const int columns = int(m_kinds.size());
        qint64 rowLength = 0;
        bool hasLong = false;
        for (int c = 0; c < columns; ++c) {
            rowLength += qint64(lengths[c]);
            hasLong = hasLong || (!m_keyColumns.empty() && isLong(c, row[c], lengths[c]));
        }
        m_longestRow = std::max(m_longestRow, rowLength);
        if (m_inInsert && (m_lineLength > DumpWriter::InsertBytes || hasLong))
            endInsert();
        if (!m_inInsert) {
            m_out.append("INSERT INTO " + m_table + " VALUES ");
            m_inInsert = true;
            m_lineLength = 0;
        } else {
            m_out.append(",");
        }
        m_out.append("(");
        for (int c = 0; c < columns; ++c) {
            if (c > 0)
                m_out.append(",");
            if (!row[c])
                m_out.append("NULL");
            else if (hasLong && isLong(c, row[c], lengths[c]))
                m_out.append("''"); // filled by the pieces below
            else
                appendValue(c, QByteArrayView(row[c], qsizetype(lengths[c])));
        }
        m_out.append(")");

        // The key is spelt out only where it is needed: to read the next batch
        // from past the last row, and to find the row again for its pieces.
        if (m_inBatches)
            m_lastKey = keyValues(row, lengths, ",", false);
        if (!hasLong)
            return;
        const QByteArray where = " WHERE " + keyValues(row, lengths, " AND ", true);
        endInsert();
        for (int c = 0; c < columns; ++c) {
            if (!isLong(c, row[c], lengths[c]))
                continue;
            const QByteArrayView value(row[c], qsizetype(lengths[c]));
            for (qsizetype at = 0; at < value.size(); at += DumpWriter::ChunkBytes) {
                m_out.append("UPDATE " + m_table + " SET " + m_names[c] + " = CONCAT(" + m_names[c] + ",");
                appendValue(c, value.sliced(at, std::min(DumpWriter::ChunkBytes, value.size() - at)));
                m_out.append(")" + where + ";\n");
            }
        }
    }

    // The row's key values as literals parted by `separator`; `named`, each as
    // "`column` = value".
    QByteArray keyValues(MYSQL_ROW row, const unsigned long* lengths, QByteArrayView separator, bool named)
    {
        QByteArray out;
        for (int key : m_keyColumns) {
            if (!out.isEmpty())
                out += separator;
            if (named)
                out += m_names[key] + " = ";
            out += literal(key, QByteArrayView(row[key], qsizetype(lengths[key])));
        }
        return out;
    }

    void endInsert()
    {
        if (!m_inInsert)
            return;
        m_out.append(";\n");
        m_inInsert = false;
    }

    Reader& m_reader;
    ScriptFile& m_out;
    QByteArray m_table;
    std::vector<QByteArray> m_keyNames;
    std::vector<ValueKind> m_kinds;
    std::vector<QByteArray> m_names;
    std::vector<int> m_keyColumns;
    QByteArray m_lastKey;
    qint64 m_longestRow = 0;
    qint64 m_lineLength = 0;
    bool m_inInsert = false;
    bool m_inBatches;
};

// "CREATE ALGORITHM=… DEFINER=… SQL SECURITY DEFINER VIEW `v` AS select …" as
// the view's own statement, without the definer and with the invoker's rights.
QByteArray viewStatement(const QByteArray& name, const QByteArray& shown)
{
    const QByteArray marker = " VIEW " + name + " AS ";
    const qsizetype at = shown.indexOf(marker);
    if (at < 0)
        throw DbError(QStringLiteral("Сервер описал представление %1 непонятно.").arg(Cp1251::decode(name)));
    return "CREATE OR REPLACE SQL SECURITY INVOKER VIEW " + name + " AS " + shown.mid(at + marker.size());
}

QByteArray oneLine(QByteArray text)
{
    return text.replace('\n', ' ');
}

QByteArray timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

} // namespace

DumpWriter::DumpWriter(const Connection& settings) : m_settings(settings) {}

void DumpWriter::write(const QString& path)
{
    Connection session;
    session.setHost(m_settings.host());
    session.setUser(m_settings.user());
    session.setPassword(m_settings.password());
    session.setDatabase(m_settings.database());
    session.setPort(m_settings.port());
    session.setTimeouts(m_settings.timeouts());
    session.open();
    Reader reader(session);

    std::vector<QByteArray> tables;
    std::vector<QByteArray> views;
    for (const auto& row : reader.rows("SHOW FULL TABLES"))
        (row.at(1) == "VIEW" ? views : tables).push_back(quotedName(row.at(0)));
    // Tables of an engine without transactions cannot be read in a snapshot;
    // a read lock holds them still instead, for the whole dump.
    const bool locked = !reader.rows("SELECT 1 FROM information_schema.TABLES t JOIN information_schema.ENGINES e"
                                     " ON e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = DATABASE()"
                                     " AND t.TABLE_TYPE = 'BASE TABLE' AND e.TRANSACTIONS <> 'YES'")
                            .empty();
    if (locked) {
        QByteArray lock;
        for (const auto* names : {&tables, &views})
            for (const QByteArray& name : *names)
                lock += (lock.isEmpty() ? "LOCK TABLES " : ", ") + name + " READ";
        if (!lock.isEmpty())
            reader.query(lock);
    } else {
        reader.query("SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ");
        reader.query("START TRANSACTION WITH CONSISTENT SNAPSHOT");
    }

    ScriptFile out(path, m_progress);
    out.append("-- Backup of the database " + quotedName(Cp1251::encode(m_settings.database())) + ", " + timestamp()
               + "\n");
    out.append("SET NAMES cp1251;\nSET SQL_MODE='NO_AUTO_VALUE_ON_ZERO';\nSET FOREIGN_KEY_CHECKS=0;\n");
    for (const QByteArray& view : views)
        out.append("DROP VIEW IF EXISTS " + view + ";\n");
    for (const QByteArray& table : tables) {
        const auto created = reader.rows("SHOW CREATE TABLE " + table);
        out.append("DROP TABLE IF EXISTS " + table + ";\n");
        out.append(oneLine(created.at(0).at(1)) + ";\n");
        out.append("LOCK TABLES " + table + " WRITE;\nALTER TABLE " + table + " DISABLE KEYS;\n");
        TableWriter(reader, out, table, session.isEmbedded()).write();
        out.append("ALTER TABLE " + table + " ENABLE KEYS;\nUNLOCK TABLES;\n");
    }
    for (const QByteArray& view : views) {
        const auto shown = reader.rows("SHOW CREATE VIEW " + view);
        out.append(oneLine(viewStatement(view, shown.at(0).at(1))) + ";\n");
    }
    out.append("-- Dump completed " + timestamp() + "\n");
    reader.query(locked ? "UNLOCK TABLES" : "COMMIT");
    out.commit();
}

} // namespace Data
