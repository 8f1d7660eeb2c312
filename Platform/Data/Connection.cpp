#include "Platform/Data/Connection.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/ResultHandles.h"
#include "Platform/Data/TextCodec.h"

#include <QDate>
#include <QDateTime>

#include <mysql.h>
#include <mysqld_error.h>

#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace Data {
namespace {

QByteArray serverText(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return v.toByteArray();
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate).toLatin1();
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    default:
        return Cp1251::encode(v.toString());
    }
}

bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloat(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

} // namespace

Param Param::fromVariant(const QVariant& v)
{
    if (v.isNull())
        return null();
    if (isInteger(v))
        return fromInteger(v.toLongLong());
    if (isFloat(v))
        return fromFloat(v.toDouble());
    if (v.typeId() == QMetaType::QByteArray)
        return fromBinary(v.toByteArray());
    return fromText(serverText(v));
}

namespace {

// Every connection with an open session, for closeEverySession.
std::mutex g_sessionsLock;
std::set<Connection*> g_sessions;

void listSession(Connection* connection, bool open)
{
    const std::lock_guard<std::mutex> hold(g_sessionsLock);
    if (open)
        g_sessions.insert(connection);
    else
        g_sessions.erase(connection);
}

} // namespace

Connection::Connection() = default;

Connection::~Connection() { close(); }

void Connection::closeEverySession()
{
    std::set<Connection*> sessions;
    {
        const std::lock_guard<std::mutex> hold(g_sessionsLock);
        sessions.swap(g_sessions);
    }
    for (Connection* c : sessions) {
        // The datasets' undo steps are not run: they may belong to windows that
        // are half gone at this point, and nothing will show them again.
        c->m_rollbackUndo.clear();
        c->m_inTransaction = false;
        if (c->m_mysql) {
            mysql_close(c->m_mysql);
            c->m_mysql = nullptr;
        }
    }
}

bool Connection::isEmbedded() const
{
    return m_host.isEmpty() || m_host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

namespace {

// Sets the options of a session before it connects; a refused one is a fault of
// ours, so it ends the attempt instead of leaving a session set up differently.
class SessionOptions {
public:
    explicit SessionOptions(MYSQL* m) : m_mysql(m) {}

    void set(mysql_option option, const void* value, const char* name)
    {
        if (mysql_options(m_mysql, option, value) != 0)
            throw DbError(QStringLiteral("Библиотека базы данных не приняла параметр подключения %1.")
                              .arg(QLatin1String(name)));
    }

private:
    MYSQL* m_mysql;
};

} // namespace

void Connection::open()
{
    close();
    if (isEmbedded())
        EmbeddedServer::start();
    else
        EmbeddedServer::startClientOnly();

    std::unique_ptr<MYSQL, decltype(&mysql_close)> session(mysql_init(nullptr), &mysql_close);
    if (!session)
        throw DbError(QStringLiteral("Недостаточно памяти для подключения к базе данных."));
    MYSQL* m = session.get();
    SessionOptions options(m);
    options.set(isEmbedded() ? MYSQL_OPT_USE_EMBEDDED_CONNECTION : MYSQL_OPT_USE_REMOTE_CONNECTION, nullptr,
                "USE_CONNECTION");
    options.set(MYSQL_SET_CHARSET_NAME, "cp1251", "SET_CHARSET_NAME");
    const my_bool noReconnect = 0;
    options.set(MYSQL_OPT_RECONNECT, &noReconnect, "OPT_RECONNECT");
    if (!isEmbedded()) {
        options.set(MYSQL_OPT_CONNECT_TIMEOUT, &m_timeouts.connect, "OPT_CONNECT_TIMEOUT");
        options.set(MYSQL_OPT_READ_TIMEOUT, &m_timeouts.read, "OPT_READ_TIMEOUT");
        options.set(MYSQL_OPT_WRITE_TIMEOUT, &m_timeouts.write, "OPT_WRITE_TIMEOUT");
    }
    const QByteArray host = isEmbedded() ? QByteArray() : m_host.toUtf8();
    const QByteArray user = Cp1251::encode(m_user);
    const QByteArray password = Cp1251::encode(m_password);
    const QByteArray database = Cp1251::encode(m_database);
    // Found rows, not changed rows: an update that writes a row's own values
    // again still reports the row, which is how a dataset tells such an update
    // from one whose row another workstation changed or deleted.
    if (!mysql_real_connect(m, host.isEmpty() ? nullptr : host.constData(), user.constData(), password.constData(),
                            database.isEmpty() ? nullptr : database.constData(), m_port, nullptr,
                            CLIENT_MULTI_RESULTS | CLIENT_FOUND_ROWS)) {
        DbError error(Cp1251::decode(mysql_error(m)), mysql_errno(m));
        error.nameFailure(QStringLiteral("Не удалось подключиться к серверу базы данных."));
        throw error;
    }
    m_mysql = session.release();
    listSession(this, true);
    try {
        normaliseSqlMode();
    } catch (...) {
        close();
        throw;
    }
}

// Every WHERE fragment of the program puts values in double quotes and escapes
// them with backslashes. A server configured with ANSI_QUOTES would reject those
// fragments, and one with NO_BACKSLASH_ESCAPES would let a typed quote end the
// literal, so this session drops both modes whatever the server's default.
void Connection::normaliseSqlMode()
{
    if (mysql_query(m_mysql, "SELECT @@SESSION.sql_mode") != 0)
        raise();
    const ResultHandle res(mysql_store_result(m_mysql));
    if (!res)
        raise();
    QStringList modes;
    if (MYSQL_ROW row = mysql_fetch_row(res.get()); row && row[0])
        modes = QString::fromLatin1(row[0]).split(QLatin1Char(','), Qt::SkipEmptyParts);
    const qsizetype before = modes.size();
    modes.removeAll(QStringLiteral("ANSI_QUOTES"));
    modes.removeAll(QStringLiteral("NO_BACKSLASH_ESCAPES"));
    modes.removeAll(QStringLiteral("ANSI")); // a combination mode that includes ANSI_QUOTES
    if (modes.size() != before)
        execute(QStringLiteral("SET SESSION sql_mode = '%1'").arg(modes.join(QLatin1Char(','))));
}

void Connection::close()
{
    // The server drops what the open transaction wrote along with the session.
    endTransaction(false);
    if (m_mysql) {
        listSession(this, false);
        mysql_close(m_mysql);
        m_mysql = nullptr;
    }
}

void Connection::raise() const
{
    if (!m_mysql)
        throw ConnectionLost(QStringLiteral("Нет подключения к базе данных."));
    throwServerError(Cp1251::decode(mysql_error(m_mysql)), mysql_errno(m_mysql));
}

void Connection::begin()
{
    if (m_inTransaction)
        throw DbError(QStringLiteral("Транзакция уже начата."));
    execute(QStringLiteral("START TRANSACTION"));
    m_inTransaction = true;
}

void Connection::commit()
{
    if (!m_inTransaction)
        return;
    if (mysql_commit(m_mysql) == 0) {
        endTransaction(true);
        return;
    }
    const QString message = Cp1251::decode(mysql_error(m_mysql));
    const unsigned code = mysql_errno(m_mysql);
    try {
        rollback();
    } catch (const DbError&) {
        // The refused commit is the error worth reporting.
    }
    // A session lost on the way, or a cluster node that failed in the middle of
    // the commit: whether the server stored it is unknown. Anything else the
    // server refused outright and rolled back.
    if (ConnectionLost::isLost(code) || code == ER_ERROR_DURING_COMMIT)
        throw CommitOutcomeUnknown(message, code);
    throwServerError(message, code);
}

void Connection::rollback()
{
    if (!m_inTransaction)
        return;
    // What the datasets show is taken back even when the server cannot be told:
    // a session that is gone has dropped the transaction anyway.
    const bool refused = mysql_rollback(m_mysql) != 0;
    const QString message = refused ? Cp1251::decode(mysql_error(m_mysql)) : QString();
    const unsigned code = refused ? mysql_errno(m_mysql) : 0;
    endTransaction(false);
    if (refused)
        throwServerError(message, code);
}

void Connection::onRollback(std::function<void()> undo)
{
    if (m_inTransaction)
        m_rollbackUndo.push_back(std::move(undo));
}

void Connection::endTransaction(bool committed)
{
    m_inTransaction = false;
    std::vector<std::function<void()>> undo = std::exchange(m_rollbackUndo, {});
    if (committed)
        return;
    // Every step runs even when one fails (a dataset that reads its details
    // again may meet a lost session); the first failure is reported after.
    std::exception_ptr failure;
    for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
        try {
            (*it)();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

QStringList Connection::databaseNames()
{
    if (!m_mysql)
        raise();
    const ResultHandle res(mysql_list_dbs(m_mysql, nullptr));
    if (!res)
        raise();
    QStringList names;
    while (MYSQL_ROW row = mysql_fetch_row(res.get()))
        names << Cp1251::decode(row[0]);
    return names;
}

void Connection::execute(const QString& sql)
{
    executeRaw(Cp1251::encode(sql));
}

void Connection::executeRaw(QByteArrayView text)
{
    if (!m_mysql)
        raise();
    if (mysql_real_query(m_mysql, text.data(), text.size()) != 0)
        raise();
    m_lastInsertId = mysql_insert_id(m_mysql);
    // Drain every result so the session is ready for the next statement; a
    // later statement of several may still fail, and that is an error too.
    for (;;) {
        const ResultHandle res(mysql_store_result(m_mysql));
        // No result is also what a lost session gives while the rows are read;
        // only the error number tells the two apart.
        if (!res && mysql_errno(m_mysql) != 0)
            raise();
        const int next = mysql_next_result(m_mysql);
        if (next < 0)
            break;
        if (next > 0)
            raise();
    }
}

quint64 Connection::execute(const QString& sql, const QVariantList& values)
{
    std::vector<Param> params;
    params.reserve(values.size());
    for (const QVariant& v : values)
        params.push_back(Param::fromVariant(v));
    return execute(sql, params);
}

quint64 Connection::execute(const QString& sql, const std::vector<Param>& values)
{
    if (!m_mysql)
        raise();
    const StatementHandle stmt(mysql_stmt_init(m_mysql));
    if (!stmt)
        raise();
    const QByteArray text = Cp1251::encode(sql);
    auto fail = [&] { throwServerError(Cp1251::decode(mysql_stmt_error(stmt.get())), mysql_stmt_errno(stmt.get())); };
    if (mysql_stmt_prepare(stmt.get(), text.constData(), text.size()) != 0)
        fail();
    if (mysql_stmt_param_count(stmt.get()) != values.size())
        throw DbError(QStringLiteral("Число параметров не совпадает с запросом: %1").arg(sql));

    std::vector<MYSQL_BIND> binds(values.size());
    std::vector<unsigned long> lengths(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        const Param& v = values[i];
        switch (v.kind) {
        case Param::Kind::Null:
            b.buffer_type = MYSQL_TYPE_NULL;
            break;
        case Param::Kind::Integer:
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = const_cast<qint64*>(&v.integer);
            break;
        case Param::Kind::Float:
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = const_cast<double*>(&v.number);
            break;
        case Param::Kind::Text:
        case Param::Kind::Binary:
            lengths[i] = v.bytes.size();
            b.buffer_type = v.kind == Param::Kind::Binary ? MYSQL_TYPE_BLOB : MYSQL_TYPE_STRING;
            b.buffer = const_cast<char*>(v.bytes.constData());
            b.buffer_length = lengths[i];
            b.length = &lengths[i];
            break;
        }
    }
    if (!binds.empty() && mysql_stmt_bind_param(stmt.get(), binds.data()))
        fail();
    if (mysql_stmt_execute(stmt.get()) != 0)
        fail();
    m_lastInsertId = mysql_stmt_insert_id(stmt.get());
    const my_ulonglong rows = mysql_stmt_affected_rows(stmt.get());
    if (rows == my_ulonglong(-1))
        fail();
    return rows;
}

QString Connection::escape(const QString& text) const
{
    const QByteArray raw = Cp1251::encode(text);
    QByteArray out(raw.size() * 2 + 1, Qt::Uninitialized);
    const unsigned long n = m_mysql ? mysql_real_escape_string(m_mysql, out.data(), raw.constData(), raw.size())
                                    : mysql_escape_string(out.data(), raw.constData(), raw.size());
    // The library refuses (with -1) only text it cannot escape safely.
    if (n == static_cast<unsigned long>(-1))
        throw DbError(QStringLiteral("Текст нельзя безопасно передать серверу базы данных."));
    out.truncate(qsizetype(n));
    return Cp1251::decode(out);
}

QString Connection::literal(const QVariant& value) const
{
    if (value.isNull())
        return QStringLiteral("NULL");
    if (isInteger(value))
        return QString::number(value.toLongLong());
    if (isFloat(value))
        return QString::number(value.toDouble(), 'g', 17);
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray raw = value.toByteArray();
        return raw.isEmpty() ? QStringLiteral("''") : QStringLiteral("0x") + QString::fromLatin1(raw.toHex());
    }
    const bool temporal = value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
    const QString text = temporal ? QString::fromLatin1(serverText(value)) : value.toString();
    return QLatin1Char('\'') + escape(text) + QLatin1Char('\'');
}

} // namespace Data
