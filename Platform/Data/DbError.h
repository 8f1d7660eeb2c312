#pragma once

#include <QString>
#include <stdexcept>
#include <string>

namespace Data {

// Every failure of the data layer: the server's message (or our own, in Russian,
// for misuse of a dataset) and the server's error number when there is one.
// A server's message is English, so before it reaches a person a sentence of
// ours names what failed ("Не удалось сохранить документ.").
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& detail, unsigned code = 0);

    // What the user reads: the sentence naming what failed, then the detail.
    // A server's message that nobody named still comes under a sentence of ours.
    QString message() const;
    // The server's own text, or ours.
    QString detail() const { return m_detail; }
    // The sentence naming what failed; empty until a caller names it.
    QString failure() const { return m_failure; }
    unsigned code() const { return m_code; }

    // Names what failed, unless a call nearer the server has named it already
    // (or the sentence is empty).
    void nameFailure(const QString& sentence);

    const char* what() const noexcept override { return m_what.c_str(); }

    // The message of a server error nobody named.
    static QString unnamedFailure();

    // Why a connect failed, as far as the error number tells.
    enum class ConnectFailure {
        AccessDenied,    // wrong user or password, or no rights to the database
        UnknownHost,     // the host name does not resolve
        NoAnswer,        // nothing listens there, or the server stayed silent
        UnknownDatabase, // the server has no database of that name
        ServerBusy,      // the server refuses more sessions
        Other,
    };
    static ConnectFailure connectFailure(unsigned code);

protected:
    DbError(const QString& failure, const QString& detail, unsigned code);

private:
    void update();

    QString m_failure;
    QString m_detail;
    unsigned m_code;
    std::string m_what;
};

// The session with the server is gone: the server stopped or restarted, the
// network failed or stayed silent past the timeouts, or the server dropped an
// idle session. Nothing more can run on the session; the remedy is to connect
// again, which the user is asked about, not the failed statement.
//
// A server that accepts sessions but cannot serve yet (a cluster node still
// joining, or cut off from the rest of its cluster) counts as lost too: the
// remedy is the same, to connect again once it serves.
class ConnectionLost : public DbError {
public:
    explicit ConnectionLost(const QString& detail, unsigned code = 0);

    // Whether an error number of the server or the client library means that.
    static bool isLost(unsigned code);

protected:
    ConnectionLost(const QString& failure, const QString& detail, unsigned code) : DbError(failure, detail, code) {}
};

// A server that keeps the session but does not serve it: a cluster node still
// joining ("WSREP has not yet prepared node for application use") or cut off
// from the rest of its cluster ("Not connected to Primary Component"). The
// connection itself is fine; the user is told that the server is not ready,
// with the server's text below, and the remedy is the one for a lost session.
class ServerNotReady : public ConnectionLost {
public:
    explicit ServerNotReady(const QString& detail, unsigned code);

    static bool isNotReady(unsigned code);
};

// The session was lost (or the server failed) while a COMMIT was on its way:
// the server may have stored the transaction before the answer was lost, or
// never got it. Nobody can tell from here, so the user is told to look at what
// the last change should have written before doing it again.
class CommitOutcomeUnknown : public ConnectionLost {
public:
    explicit CommitOutcomeUnknown(const QString& detail, unsigned code = 0);
};

// An update or delete found its row no longer as it was read: another
// workstation changed or deleted it in the meantime. Nothing was written.
// The message names what failed itself, so no caller names it again.
class RowChanged : public DbError {
public:
    explicit RowChanged(const QString& message) : DbError(message, QString(), 0) {}

protected:
    RowChanged(const QString& message, const QString& detail, unsigned code) : DbError(message, detail, code) {}
};

// Two transactions wanted each other's rows (a deadlock on one server, or a
// cluster node whose write lost to another node's at COMMIT): the server rolled
// this whole transaction back, so nothing of it was written. Another
// workstation's change, like RowChanged; an operation that can simply run again
// may do so once (runTransaction). Our sentence says all there is: the server's
// English line ("Deadlock found…") is not shown, only its number kept.
class WriteConflict : public RowChanged {
public:
    explicit WriteConflict(unsigned code);

    static bool isConflict(unsigned code);
};

// An insert found its key taken: another workstation stored a row with the same
// key first (keys the program gives itself, as a content row takes its
// document's id, can meet). Nothing was written. The server's text names only
// the key's value, so our sentence stands in its place, under the caller's
// naming of what failed ("Не удалось сохранить содержание документа.").
class KeyTaken : public RowChanged {
public:
    explicit KeyTaken(unsigned code);

    static bool isKeyTaken(unsigned code);
};

// Throws the error a server or client library reported: ServerNotReady for a
// cluster node that does not serve, ConnectionLost when the number says the
// session is gone, WriteConflict for a deadlock, KeyTaken for a
// key another row holds, DbError otherwise.
[[noreturn]] void throwServerError(const QString& message, unsigned code);

} // namespace Data
