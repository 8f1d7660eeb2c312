/*
 * Holds statement text and named values; execute() replaces each ":name" with "?", collects the
 * values in order and hands both to the connection.
 */
#include "Platform/Data/Command.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/SqlText.h"

namespace Data {

Command::Command(Connection* connection, const QString& sql) : m_connection(connection), m_sql(sql) {}

void Command::setParam(const QString& name, const QVariant& value) { m_params.insert(name.toUpper(), value); }

quint64 Command::execute()
{
    if (!m_connection)
        throw DbError(QStringLiteral("Команда не связана с подключением."));
    QVariantList values;
    const QString sql = SqlText::substituteParams(m_sql, [&](const QString& name) {
        const QString key = name.toUpper();
        if (!m_params.contains(key))
            throw DbError(QStringLiteral("Не задан параметр «%1»").arg(name));
        // Each occurrence gets its own "?" and value, so a name used twice is bound twice.
        values << m_params.value(key);
        return QStringLiteral("?");
    });
    // With no parameters, the plain execute gives no row count, so 0 is returned.
    const quint64 rows = values.isEmpty() ? (m_connection->execute(sql), 0) : m_connection->execute(sql, values);
    m_insertId = m_connection->lastInsertId();
    return rows;
}

} // namespace Data
