#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace Data {
class Connection;
}

namespace TestSupport {

// Moves the process into a fresh temporary working folder and starts the embedded
// server there. The server can start only once per process, so later calls return
// the same folder.
QString startEmbedded();

// The creation script of the source tree.
QString schemaPath();

// Drops the database when it exists, creates it anew, makes it current and runs
// the creation script in it: every test case starts from a fresh catalogue.
void createCatalog(Data::Connection& connection, const QString& name);

// A real MariaDB server in its own process and data folder, listening on
// 127.0.0.1 on a free port: the shared catalogue of several workstations.
class NetworkServer {
public:
    NetworkServer();
    ~NetworkServer();

    // Starts the server and waits until it accepts connections. False with a
    // reason when it cannot.
    bool start(QString* error);
    unsigned port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    unsigned m_port = 0;
};

} // namespace TestSupport
