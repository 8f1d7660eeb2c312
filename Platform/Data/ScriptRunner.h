#pragma once

#include <QString>

namespace Data {

class Connection;

// Runs an SQL script (a Windows-1251 file or text) statement by statement on a
// connection. The first statement the server rejects stops the run and throws;
// the statements before it stay done, since nothing here is transactional.
class ScriptRunner {
public:
    explicit ScriptRunner(Connection& connection) : m_connection(connection) {}

    void runFile(const QString& path);
    void run(const QString& script);

private:
    Connection& m_connection;
};

} // namespace Data
