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
    // A cluster node that takes sessions but does not serve them: "WSREP has not
    // yet prepared node for application use" while it joins, and "Not connected
    // to Primary Component" when cut off. A plain server never sends this number
    // for anything the program sends.
    case ER_UNKNOWN_COM_ERROR:
        return true;
    default:
        return false;
    }
}

CommitOutcomeUnknown::CommitOutcomeUnknown(const QString& detail, unsigned code)
    : ConnectionLost(QStringLiteral("Связь с сервером базы данных потеряна в момент сохранения изменения. "
                                    "Сохранилось ли оно, неизвестно: проверьте это, прежде чем повторять его."),
                     detail, code)
{
}

WriteConflict::WriteConflict(const QString& detail, unsigned code)
    : RowChanged(QStringLiteral("Изменение не сохранено: в то же время те же записи изменяло другое рабочее место. "
                                "Проверьте данные и повторите изменение."),
                 detail, code)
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
    if (ConnectionLost::isLost(code))
        throw ConnectionLost(message, code);
    if (WriteConflict::isConflict(code))
        throw WriteConflict(message, code);
    if (KeyTaken::isKeyTaken(code))
        throw KeyTaken(code);
    throw DbError(message, code);
}

} // namespace Data
