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

// A port on 127.0.0.1 where nothing listens, held (bound, never listening) for
// the object's life so that no other process can start listening there: a
// connection to it is refused at once.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    unsigned port() const { return m_port; }

private:
    int m_socket = -1;
    unsigned m_port = 0;
};

// A real MariaDB server in its own process and data folder, listening on
// 127.0.0.1: the shared catalogue of several workstations. The port is ours from
// the first start to the end: this process binds and listens on it and hands the
// socket to the server (systemd's socket activation, which mariadbd speaks), so
// no other process can take it between choosing and starting, and a server
// stopped in the middle of a test comes back on the same port.
class NetworkServer {
public:
    NetworkServer();
    ~NetworkServer();
    NetworkServer(const NetworkServer&) = delete;
    NetworkServer& operator=(const NetworkServer&) = delete;

    // Starts the server (again, after stop()) and waits until it accepts
    // connections. False with a reason when it cannot.
    bool start(QString* error);

    // The folder of the server's temporary tables: its own by default. A
    // mariadbd deletes every temporary table file it finds in that folder when
    // it starts, so servers that share one (as /tmp) break each other's queries.
    void setTempFolder(const QString& folder) { m_tempFolder = folder; }
    unsigned port() const { return m_port; }

    // Ends the server: a clean shutdown, or killed at once as by a power cut.
    // Sessions with it are then lost; the port stays ours for start().
    enum class Stop { Clean, Kill };
    void stop(Stop how = Stop::Clean);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Freezes the server (returning once every thread of it has stopped), and
    // lets it go on: a server that is there but says nothing, as behind a
    // network that went away without a word. While frozen, a new connection is
    // taken by the port but never greeted.
    void pause();
    void resume();

private:
    bool listen(QString* error);

    QTemporaryDir m_dir;
    QString m_tempFolder;
    QProcess m_process;
    int m_listener = -1;
    unsigned m_port = 0;
};

} // namespace TestSupport
