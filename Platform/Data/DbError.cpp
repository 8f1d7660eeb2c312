#include "Platform/Data/DbError.h"

#include <errmsg.h>
#include <mysqld_error.h>

namespace Data {

DbError::DbError(const QString& detail, unsigned code) : DbError(QString(), detail, code) {}

DbError::DbError(const QString& failure, const QString& detail, unsigned code)
    : std::runtime_error(std::string()), m_failure(failure), m_detail(detail), m_code(code)
{
    update();
}

QString DbError::unnamedFailure() { return QStringLiteral("Сервер базы данных не выполнил команду."); }

QString DbError::message() const
{
    QString failure = m_failure;
    if (failure.isEmpty() && m_code != 0)
        failure = unnamedFailure();
    if (failure.isEmpty())
        return m_detail;
    if (m_detail.isEmpty())
        return failure;
    return failure + QStringLiteral("\n\n") + m_detail;
}

DbError::ConnectFailure DbError::connectFailure(unsigned code)
{
    switch (code) {
    case ER_ACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
    case ER_DBACCESS_DENIED_ERROR:
    case ER_HOST_NOT_PRIVILEGED:
        return ConnectFailure::AccessDenied;
    case CR_UNKNOWN_HOST:
        return ConnectFailure::UnknownHost;
    case CR_CONNECTION_ERROR:     // no server on the local socket
    case CR_CONN_HOST_ERROR:      // refused, or no answer within the connect timeout
    case CR_SERVER_LOST:          // the server took the connection but never greeted
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST_EXTENDED:
    case CR_IPSOCK_ERROR:
        return ConnectFailure::NoAnswer;
    case ER_BAD_DB_ERROR:
        return ConnectFailure::UnknownDatabase;
    case ER_CON_COUNT_ERROR:
    case ER_TOO_MANY_USER_CONNECTIONS:
    case ER_HOST_IS_BLOCKED:
        return ConnectFailure::ServerBusy;
    default:
        return ConnectFailure::Other;
    }
}

void DbError::nameFailure(const QString& sentence)
{
    if (!m_failure.isEmpty() || sentence.isEmpty())
        return;
    m_failure = sentence;
    update();
}

void DbError::update() { m_what = message().toStdString(); }

ConnectionLost::ConnectionLost(const QString& detail, unsigned code)
    : DbError(QStringLiteral("Связь с сервером базы данных потеряна."), detail, code)
{
}

bool ConnectionLost::isLost(unsigned code)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR:     // the session was gone before the statement
    case CR_SERVER_LOST:           // it went during the statement, or a timeout ran out
    case CR_SERVER_LOST_EXTENDED:
    case ER_SERVER_SHUTDOWN:       // the server is stopping
    case ER_CONNECTION_KILLED:     // an administrator ended the session
    case ER_NET_READ_ERROR:        // the server could no longer read from us
    case ER_NET_READ_INTERRUPTED:
    case ER_NET_ERROR_ON_WRITE:
    case ER_NET_WRITE_INTERRUPTED:
    case 4031:                     // a MySQL 8 server dropped an idle session (ER_CLIENT_INTERACTION_TIMEOUT)
        return true;
    default:
        // Remedied the same way: connect again once the node serves.
        return ServerNotReady::isNotReady(code);
    }
}

ServerNotReady::ServerNotReady(const QString& detail, unsigned code)
    : ConnectionLost(QStringLiteral("Сервер базы данных не готов к работе: узел кластера ещё подключается к кластеру "
                                    "или потерял связь с его основной частью. Связь с сервером есть, но он не "
                                    "выполняет команды. Подключитесь снова, когда он будет готов, или выберите "
                                    "другой узел кластера."),
                     detail, code)
{
}

// A cluster node that takes sessions but does not serve them: "WSREP has not
// yet prepared node for application use" while it joins, and "Not connected to
// Primary Component" when cut off. A plain server never sends this number for
// anything the program sends.
bool ServerNotReady::isNotReady(unsigned code) { return code == ER_UNKNOWN_COM_ERROR; }

CommitOutcomeUnknown::CommitOutcomeUnknown(const QString& detail, unsigned code)
    : ConnectionLost(QStringLiteral("Связь с сервером базы данных потеряна в момент сохранения изменения. "
                                    "Сохранилось ли оно, неизвестно: проверьте это, прежде чем повторять его."),
                     detail, code)
{
}

WriteConflict::WriteConflict(unsigned code)
    : RowChanged(QStringLiteral("Изменение не сохранено: в то же время те же записи изменяло другое рабочее место. "
                                "Проверьте данные и повторите изменение."),
                 QString(), code)
{
}

bool WriteConflict::isConflict(unsigned code) { return code == ER_LOCK_DEADLOCK; }

KeyTaken::KeyTaken(unsigned code)
    : RowChanged(QString(),
                 QStringLiteral("Эту запись уже сохранило другое рабочее место; ваше изменение не записано."), code)
{
}

bool KeyTaken::isKeyTaken(unsigned code) { return code == ER_DUP_ENTRY || code == ER_DUP_ENTRY_WITH_KEY_NAME; }

void throwServerError(const QString& message, unsigned code)
{
    if (ServerNotReady::isNotReady(code))
        throw ServerNotReady(message, code);
    if (ConnectionLost::isLost(code))
        throw ConnectionLost(message, code);
    if (WriteConflict::isConflict(code))
        throw WriteConflict(code);
    if (KeyTaken::isKeyTaken(code))
        throw KeyTaken(code);
    throw DbError(message, code);
}

} // namespace Data
