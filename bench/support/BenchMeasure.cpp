#include "support/BenchMeasure.h"

#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Bench {

double timeMs(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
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

Timing timingOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double fraction) {
        // Linear between the two nearest samples, as a quartile of few rounds needs.
        const double place = fraction * double(samples.size() - 1);
        const size_t below = size_t(place);
        const size_t above = std::min(below + 1, samples.size() - 1);
        return samples[below] + (samples[above] - samples[below]) * (place - double(below));
    };
    const double median = at(0.5);
    return {median, median > 0 ? (at(0.75) - at(0.25)) / median : 0};
}

Comparison comparisonOf(const std::vector<double>& subject, const std::vector<double>& reference)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < std::min(subject.size(), reference.size()); ++i)
        ratios.push_back(reference[i] > 0 ? subject[i] / reference[i] : 0);
    return {timingOf(subject), timingOf(reference), timingOf(ratios)};
}

Comparison compareInTurns(int rounds, const std::function<void()>& subject, const std::function<void()>& reference,
                          const std::function<void()>& beforeEach)
{
    std::vector<double> ts, tr;
    const auto timed = [&](const std::function<void()>& work, std::vector<double>& times) {
        if (beforeEach)
            beforeEach();
        times.push_back(timeMs(work));
    };
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            timed(subject, ts);
            timed(reference, tr);
        } else {
            timed(reference, tr);
            timed(subject, ts);
        }
    }
    return comparisonOf(ts, tr);
}

Comparison perItem(Comparison comparison, double count)
{
    comparison.subject.median /= count;
    comparison.reference.median /= count;
    return comparison;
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
