#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

namespace Data {

class Connection;

// A statement that returns no rows (INSERT, UPDATE, DELETE, DDL), with ":name"
// parameters bound as values, never pasted into the text.
class Command {
public:
    explicit Command(Connection* connection, const QString& sql = {});

    void setSql(const QString& sql) { m_sql = sql; }
    QString sql() const { return m_sql; }
    void setParam(const QString& name, const QVariant& value);

    // Runs the statement; returns the rows it changed. Throws DbError.
    quint64 execute();
    // The id the server gave the row that the last execute() inserted.
    quint64 insertId() const { return m_insertId; }

private:
    Connection* m_connection;
    QString m_sql;
    QHash<QString, QVariant> m_params; // keys upper-case
    quint64 m_insertId = 0;
};

} // namespace Data
