#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

typedef struct st_mysql MYSQL;

namespace Data {

// A value bound to a "?" placeholder. Text travels as cp1251 bytes, binary as is.
struct Param {
    enum class Kind { Null, Integer, Float, Text, Binary };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double number = 0;
    QByteArray bytes;

    static Param null() { return {}; }
    static Param fromInteger(qint64 v) { return {Kind::Integer, v, 0, {}}; }
    static Param fromFloat(double v) { return {Kind::Float, 0, v, {}}; }
    static Param fromText(const QByteArray& cp1251) { return {Kind::Text, 0, 0, cp1251}; }
    static Param fromBinary(const QByteArray& b) { return {Kind::Binary, 0, 0, b}; }
    // Integers, doubles, QString, QByteArray (binary), QDate, QDateTime or null.
    static Param fromVariant(const QVariant& v);
};

// One session with the catalogue's server: the server inside this process when the
// host is empty or "localhost", otherwise a MariaDB/MySQL server over the network.
// The character set is always cp1251; QString is converted at this edge.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void setHost(const QString& host) { m_host = host; }
    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    void setDatabase(const QString& database) { m_database = database; }
    void setPort(unsigned port) { m_port = port; }

    // How long a session with a server over the network waits, in seconds: for
    // the server to answer a connection, for each piece of an answer, and for the
    // network to take each piece of a statement. A server that vanished without a
    // word then gives ConnectionLost instead of a window that never comes back.
    // They bound each wait, not a whole statement: a long blob write passes as
    // long as the network keeps moving it. Taken at the next open().
    struct Timeouts {
        unsigned connect = 10;
        // Above the server's own lock wait (50 s by default), so that a row held
        // by another workstation is reported as such, not as a lost connection.
        unsigned read = 60;
        unsigned write = 60;
    };
    void setTimeouts(const Timeouts& timeouts) { m_timeouts = timeouts; }
    Timeouts timeouts() const { return m_timeouts; }
    QString host() const { return m_host; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }
    QString database() const { return m_database; }
    unsigned port() const { return m_port; }
    bool isEmbedded() const;

    // Connects with the current settings (closing an earlier session first);
    // also the way to connect again after ConnectionLost. Throws DbError with
    // the server's message when that fails. The library never reconnects on its
    // own: a new session would silently lose what the old one held.
    void open();
    void close();
    bool isConnected() const { return m_mysql != nullptr; }
    // Closes the session of every connection of the process, wherever it is held
    // (a window, a dataset, a command object): the open transactions end unwritten
    // and what datasets show of them is left as it is, for the process is ending.
    // For the embedded server's stop, which must not run under a live session.
    static void closeEverySession();

    // The database names the server shows to this user.
    QStringList databaseNames();

    // Runs one statement and discards whatever it returns.
    void execute(const QString& sql);
    // The same for a statement already in the session's bytes, sent unchanged.
    void executeRaw(QByteArrayView sql);

    // Runs one statement with "?" placeholders bound to values: integers, doubles,
    // QString (sent as cp1251), QByteArray (sent as binary), QDate/QDateTime, or a
    // null QVariant. Returns the number of rows an UPDATE or DELETE found, also
    // those it left as they were (so 0 means no row matched).
    quint64 execute(const QString& sql, const QVariantList& values);
    quint64 execute(const QString& sql, const std::vector<Param>& values);

    // ---- transactions ---------------------------------------------------------
    // One transaction at a time; Data::Transaction is the usual way to hold one.
    // begin() while one is open throws (the server would commit the open one
    // silently). A commit the server refuses rolls the transaction back and throws
    // (WriteConflict when another transaction's write won); a commit whose answer
    // was lost throws CommitOutcomeUnknown, for it may have been stored.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    // What a dataset shows of a write made in the open transaction, and how to
    // take it back: run, the latest first, when the transaction is rolled back
    // (or the session closed under it); dropped at commit. Ignored outside one.
    void onRollback(std::function<void()> undo);

    // The id the server gave the last row inserted on this connection.
    quint64 lastInsertId() const { return m_lastInsertId; }

    // The value as an SQL literal: text quoted and escaped by the server's rules,
    // numbers as numbers, dates quoted, null as NULL.
    QString literal(const QVariant& value) const;
    // Text escaped for use between quotes (without the quotes).
    QString escape(const QString& text) const;

    MYSQL* handle() const { return m_mysql; }
    // Throws DbError carrying the session's last error; ConnectionLost when the
    // session is gone (or there is none).
    [[noreturn]] void raise() const;

private:
    void normaliseSqlMode();
    void endTransaction(bool committed);

    MYSQL* m_mysql = nullptr;
    QString m_host = QStringLiteral("localhost");
    QString m_user = QStringLiteral("root");
    QString m_password;
    QString m_database;
    unsigned m_port = 0;
    Timeouts m_timeouts;
    quint64 m_lastInsertId = 0;
    bool m_inTransaction = false;
    std::vector<std::function<void()>> m_rollbackUndo;
};

} // namespace Data
