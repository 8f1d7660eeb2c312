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
        return true;
    default:
        return false;
    }
}

void throwServerError(const QString& message, unsigned code)
{
    if (ConnectionLost::isLost(code))
        throw ConnectionLost(message, code);
    throw DbError(message, code);
}

} // namespace Data
