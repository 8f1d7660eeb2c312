/*
 * Prepares the catalogue database that the benchmarks run against. sizeFromArguments reads the
 * document count and an optional prepared folder. startCatalog then moves into a temporary folder,
 * where the embedded server keeps its files, and either copies the prepared folder in and selects
 * its database, or creates the database from the install script and fills it with generated
 * documents. makeProgramFolder builds such a prepared folder, writes its setup.ini and stops the
 * server. Errors end the process, with status 1 through fail or status 2 through usage;
 * startCatalog always finishes by checking the document count.
 */
#include "support/BenchCatalog.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/Query.h"
#include "Platform/Data/ScriptRunner.h"
#include "Platform/Imaging/PageBuffers.h"
#include "Platform/Ini/IniFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Bench {
namespace {

// Prints the message in the local encoding and ends the process with status 1, so callers never
// see a return.
[[noreturn]] void fail(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::exit(1);
}

[[noreturn]] void usage(const char* program)
{
    std::fprintf(stderr, "usage: %s [<documents>] [--catalogue <program folder made by make_catalogue>]\n", program);
    std::exit(2);
}

} // namespace

Size sizeFromArguments(int argc, char** argv)
{
    Imaging::keepPageBuffersOnTheHeap();
    Size size;
    bool counted = false;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // A trailing "--catalogue" with no path after it is not taken here; it falls through to
        // the number check below and ends in usage.
        if (argument == QLatin1String("--catalogue") && i + 1 < argc) {
            // The path is made absolute now because startCatalog later changes the current folder
            // before copying from it.
            size.catalogue = QDir(QString::fromLocal8Bit(argv[++i])).absolutePath();
            continue;
        }
        bool number = false;
        size.documents = argument.toInt(&number);
        // A second number ends in usage, as does zero, a negative number or text. For example
        // "5000 --catalogue out" gives 5000 documents and the absolute path of out.
        if (!number || size.documents <= 0 || counted)
            usage(argv[0]);
        counted = true;
    }
    return size;
}

QString databaseName() { return QStringLiteral("velmora_bench"); }

void startCatalog(Data::Connection& connection, const Size& size)
{
    // The folder is static so that it outlives this call: the server keeps using its files for the
    // rest of the process.
    static QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder: %1").arg(dir.errorString()));
    // The copy has to come before the current folder changes and before the connection opens, so
    // that the server finds the prepared data folder.
    if (!size.catalogue.isEmpty())
        copyProgramFolder(size.catalogue, dir.path());
    QDir::setCurrent(dir.path());
    try {
        connection.open();
        if (size.catalogue.isEmpty()) {
            createCatalog(connection, size.documents);
        } else {
            // A copied folder already holds the database, so it is only selected. A copy made for
            // a different count is caught by expectDocuments below.
            connection.execute(QStringLiteral("USE `%1`").arg(databaseName()));
            connection.setDatabase(databaseName());
        }
    } catch (const Data::DbError& e) {
        fail(e.message());
    }
    expectDocuments(connection, size.documents);
}

void createCatalog(Data::Connection& connection, int documents)
{
    // CREATE DATABASE without IF NOT EXISTS throws a DbError when the database already exists;
    // startCatalog turns that into fail.
    connection.execute(QStringLiteral("CREATE DATABASE `%1`").arg(databaseName()));
    connection.execute(QStringLiteral("USE `%1`").arg(databaseName()));
    connection.setDatabase(databaseName());
    Data::ScriptRunner(connection).runFile(QStringLiteral(VELMORA_SOURCE_DIR "/schema/install_db.sql"));
    generateDocuments(connection, documents);
}

void generateDocuments(Data::Connection& connection, int count)
{
    // One statement that the server computes from the sequence engine's numbers:
    // no text of a million rows to build and parse, and the table is filled in
    // one bulk insert into an empty table, which builds its indexes at the end
    // instead of row by row. Aria does so by itself; InnoDB only with these
    // checks off (and then keeps one undo record instead of one a row).
    connection.execute(QStringLiteral("SET SESSION unique_checks = 0, foreign_key_checks = 0"));
    // seq_0_to_N includes both ends, hence count - 1: 100000 documents read seq_0_to_99999. For
    // seq 1234 the columns come out as fond 15, opis 12, unit 2, list 35, year 1952, month 11, day
    // 3, fnum 'Р-15' and doc_date '1952-11-03'.
    connection.execute(
        QStringLiteral(
            "INSERT INTO documents (caption, fnum, onum, dnum, list, list_nums, fond_id, opis_id, unit_id, num, num_int, "
            "doc_date, year, month, day, custom_date, date_func, media_type, doctype, authority, access, file) "
            "SELECT CONCAT('Постановление о порядке работы учреждения номер ', i, ' в губернии'), CONCAT('Р-', fond), "
            "opis, unit, list, list, fond, opis, unit, i, i, "
            "CONCAT(year, '-', LPAD(month, 2, '0'), '-', LPAD(day, 2, '0')), year, month, day, "
            "CONCAT(LPAD(day, 2, '0'), '.', LPAD(month, 2, '0'), '.', year), '=', 1, i % 5 + 1, i % 4 + 1, 0, 0 "
            "FROM (SELECT seq AS i, seq % 20 + 1 AS fond, seq DIV 20 % 50 + 1 AS opis, seq DIV 1000 % 100 + 1 AS unit, "
            "seq % 300 + 1 AS list, 1918 + seq % 80 AS year, seq % 12 + 1 AS month, seq % 28 + 1 AS day "
            "FROM seq_0_to_%1) AS numbers ORDER BY i")
            .arg(count - 1));
    // Restores the session's checks so that later statements on this connection are checked again.
    connection.execute(QStringLiteral("SET SESSION unique_checks = 1, foreign_key_checks = 1"));
}

void makeProgramFolder(const QString& folder, int documents)
{
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("cannot make %1").arg(folder));
    // The folder must exist before the server starts in it, which is why mkpath comes first.
    QDir::setCurrent(folder); // the embedded server keeps its files in "data" here
    try {
        Data::Connection connection;
        connection.open();
        createCatalog(connection, documents);
        connection.close();
    } catch (const Data::DbError& e) {
        fail(e.message());
    }
    // A clean end of the server: whoever opens a copy finds the tables as a
    // program that closed normally leaves them, with nothing to recover.
    Data::EmbeddedServer::stop();

    // The server is already stopped at this point, so the setup.ini is written after the data is
    // final.
    IniFile ini(QDir(folder).filePath(QStringLiteral("setup.ini")));
    ini.setOwnerOnly(true);
    // With autosave off, nothing is written until the single save below, and a failed save ends
    // the process with the IniFile's message.
    ini.setAutoSave(false);
    const QString section = QStringLiteral("MySQL");
    ini.writeString(section, QStringLiteral("hostname"), QStringLiteral("localhost"));
    ini.writeString(section, QStringLiteral("username"), QStringLiteral("root"));
    ini.writeString(section, QStringLiteral("password"), QString());
    ini.writeString(section, QStringLiteral("database"), databaseName());
    if (!ini.save())
        fail(ini.errorString());
}

void copyProgramFolder(const QString& from, const QString& folder)
{
    std::error_code error;
    // The error_code overload reports failure without throwing. Files already present in the
    // target are overwritten.
    std::filesystem::copy(from.toStdString(), folder.toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    if (error)
        fail(QStringLiteral("cannot copy %1 to %2: %3").arg(from, folder, QString::fromStdString(error.message())));
}

void expectDocuments(Data::Connection& connection, int documents)
{
    Data::Query count(&connection);
    count.setSql(QStringLiteral("SELECT COUNT(*) FROM documents"));
    try {
        count.open();
    } catch (const Data::DbError& e) {
        fail(e.message());
    }
    // Reads the single COUNT(*) value that open left in the first field.
    const int found = count.field(0)->asInteger();
    if (found != documents)
        fail(QStringLiteral("the catalogue holds %1 documents, not %2").arg(found).arg(documents));
}

} // namespace Bench
