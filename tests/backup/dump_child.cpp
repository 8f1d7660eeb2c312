// Backs up database <name> of the server on 127.0.0.1:<port> into <file>, saying
// "progress" each time it has written a part and pausing a moment there, so that
// the test that runs it can kill it in the middle of the dump.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Dump.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: dump_child <port> <database> <file>\n");
        return 2;
    }
    Data::Connection connection;
    connection.setHost(QStringLiteral("127.0.0.1"));
    connection.setPort(args[1].toUInt());
    connection.setDatabase(args[2]);
    Data::DumpWriter dump(connection);
    dump.setProgress([] {
        std::puts("progress");
        std::fflush(stdout);
        QThread::msleep(20);
    });
    try {
        dump.write(args[3]);
    } catch (const Data::DbError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::puts("done");
    return 0;
}
