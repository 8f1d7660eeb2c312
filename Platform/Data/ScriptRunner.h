#pragma once

#include <QString>

namespace Data {

class Connection;

// Runs an SQL script (a Windows-1251 file or text) statement by statement on a
// connection. The first statement the server rejects stops the run and throws;
// the statements before it stay done (table definitions are not transactional).
// A file is read in pieces and each statement is sent as the file's own bytes, so
// a backup of any size restores in memory that does not grow with it, and a byte
// that means nothing in Windows-1251 reaches the server as it stands.
// On the server inside this process the tables a script made are written out at
// its end, failed or not, so that a crash soon after leaves files that open.
class ScriptRunner {
public:
    explicit ScriptRunner(Connection& connection) : m_connection(connection) {}

    void runFile(const QString& path);
    void run(const QString& script);

private:
    void runStatement(QByteArrayView statement);
    void writeOutTables();

    Connection& m_connection;
};

} // namespace Data
