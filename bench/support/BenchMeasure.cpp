#include "support/BenchMeasure.h"

#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench {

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
    if (!res) {
        std::fprintf(stderr, "%s\n", mysql_error(m));
        std::exit(1);
    }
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

} // namespace Bench
