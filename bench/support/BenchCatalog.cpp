#include "support/BenchCatalog.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/ScriptRunner.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench {

void startCatalog(Data::Connection& connection, const QString& database)
{
    static QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    Data::EmbeddedServer::start();
    connection.open();
    connection.execute(QStringLiteral("CREATE DATABASE `%1`").arg(database));
    connection.execute(QStringLiteral("USE `%1`").arg(database));
    connection.setDatabase(database);
    Data::ScriptRunner(connection).runFile(QStringLiteral(VELMORA_SOURCE_DIR "/schema/install_db.sql"));
}

void generateDocuments(Data::Connection& connection, int count)
{
    const int batch = 1000;
    for (int start = 0; start < count; start += batch) {
        QStringList rows;
        for (int i = start; i < std::min(count, start + batch); ++i) {
            const int fond = i % 20 + 1, opis = (i / 20) % 50 + 1, unit = (i / 1000) % 100 + 1;
            const int year = 1918 + i % 80, month = i % 12 + 1, day = i % 28 + 1;
            rows << QStringLiteral("('Постановление о порядке работы учреждения номер %1 в губернии', 'Р-%2', '%3', '%4', %5, "
                                   "'%5', %2, %3, %4, '%1', %1, '%6-%7-%8', %6, %7, %8, '%8.%7.%6', '=', 1, %9, %10, 0, 0)")
                        .arg(i)
                        .arg(fond)
                        .arg(opis)
                        .arg(unit)
                        .arg(i % 300 + 1)
                        .arg(year)
                        .arg(month, 2, 10, QLatin1Char('0'))
                        .arg(day, 2, 10, QLatin1Char('0'))
                        .arg(i % 5 + 1)
                        .arg(i % 4 + 1);
        }
        connection.execute(QStringLiteral(
                               "INSERT INTO documents (caption, fnum, onum, dnum, list, list_nums, fond_id, opis_id, unit_id, "
                               "num, num_int, doc_date, year, month, day, custom_date, date_func, media_type, doctype, "
                               "authority, access, file) VALUES ")
                           + rows.join(QStringLiteral(", ")));
    }
}

double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

std::pair<double, double> alternateMedians(int runs, const std::function<void()>& a, const std::function<void()>& b)
{
    std::vector<double> ta, tb;
    for (int i = 0; i < runs; ++i) {
        ta.push_back(medianMs(1, a));
        tb.push_back(medianMs(1, b));
    }
    std::sort(ta.begin(), ta.end());
    std::sort(tb.begin(), tb.end());
    return {ta[ta.size() / 2], tb[tb.size() / 2]};
}

size_t rawStoreAndRead(MYSQL* m, const QByteArray& sql, MYSQL_RES** keep)
{
    if (mysql_real_query(m, sql.constData(), sql.size()) != 0) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        std::exit(1);
    }
    MYSQL_RES* res = mysql_store_result(m);
    const unsigned fields = mysql_num_fields(res);
    size_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < fields; ++i)
            bytes += row[i] ? lengths[i] + (unsigned char)row[i][0] : 0;
    }
    if (keep)
        *keep = res;
    else
        mysql_free_result(res);
    return bytes;
}

size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void printRatio(const char* what, double value, double reference, const char* unit, double target)
{
    const double ratio = value / reference;
    std::printf("%-58s %10.3f %-4s vs %10.3f %-4s  ratio %.2f (target <= %.2f) %s\n", what, value, unit, reference, unit,
                ratio, target, ratio <= target ? "ok" : "OVER");
}

} // namespace Bench
