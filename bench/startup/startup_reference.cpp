// The reference for the program's start, run as a process of its own in the
// program folder: the embedded server's own start with the options the program
// starts it with (whatever engine and sizes those name), one connection and the
// documents query through the raw client API, the result stored and every field
// read. Prints "opened <rows>" once the last field is read.
//
//   startup_reference <database>
#include "Platform/Data/EmbeddedServer.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <mysql.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: startup_reference <database>\n");
        return 2;
    }
    // The server alone: the program's lock on the data folder and whatever else
    // its start does around the server count against the program. The catalogue
    // is the working folder, as for the program's start in the benchmark.
    std::vector<QByteArray> options{QByteArrayLiteral("startup_reference")};
    for (const QString& option : Data::EmbeddedServer::options(QDir::currentPath()))
        options.push_back(option.toLocal8Bit());
    std::vector<char*> serverArgv;
    for (QByteArray& option : options)
        serverArgv.push_back(option.data());
    serverArgv.push_back(nullptr);
    if (mysql_library_init(int(options.size()), serverArgv.data(), nullptr) != 0) {
        std::fprintf(stderr, "the embedded server did not start\n");
        return 1;
    }
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_OPT_USE_EMBEDDED_CONNECTION, nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "cp1251");
    const char sql[] = "SELECT * FROM documents ORDER BY fond_id, fnum";
    MYSQL_RES* res = nullptr;
    if (!mysql_real_connect(m, nullptr, "root", "", argv[1], 0, nullptr, CLIENT_MULTI_RESULTS)
        || mysql_real_query(m, sql, sizeof sql - 1) != 0 || !(res = mysql_store_result(m))) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        return 1;
    }
    const unsigned fields = mysql_num_fields(res);
    unsigned long long rows = 0, bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < fields; ++i)
            bytes += row[i] ? lengths[i] : 0;
        ++rows;
    }
    // The bytes are printed so that reading them cannot be optimised away.
    std::printf("opened %llu %llu\n", rows, bytes);
    std::fflush(stdout);
    mysql_free_result(res);
    mysql_close(m);
    // A clean stop, as the program's own, so that no start finds something to
    // recover from the one before it.
    mysql_library_end();
    return 0;
}
