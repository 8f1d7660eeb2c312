#pragma once

#include <QString>

namespace Data {

class Connection;

// Runs an SQL script (a Windows-1251 file or text) statement by statement on a
// connection. The first statement the server rejects stops the run and throws;
// the statements before it stay done (table definitions are not transactional).
// On the server inside this process the tables a script made are written out at
// its end, failed or not, so that a crash soon after leaves files that open.
class ScriptRunner {
public:
    explicit ScriptRunner(Connection& connection) : m_connection(connection) {}

    void runFile(const QString& path);
    void run(const QString& script);

private:
    void writeOutTables();

    Connection& m_connection;
};

} // namespace Data
