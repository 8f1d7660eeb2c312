/*
 * Timing and memory measures shared by the benchmarks. Each round of a measure first moves the
 * thread to the next allowed processor through startRound, which also runs the work once untimed
 * when the previous round was under 10 ms. fastestMs repeats a single piece of work.
 * compareInTurns alternates a subject and a reference and hands their times to comparisonOf and
 * timingOf, which reduce them to fastest, median, spread and ratio. The remaining functions read
 * the raw client result, malloc's heap count and the peak resident size from /proc.
 */
#include "support/BenchMeasure.h"

#include <QFile>
#include <QList>

#include <malloc.h>
#include <sched.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

QByteArray procStatus()
{
    QFile f(QStringLiteral("/proc/self/status"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char* key)
{
    // Finds the line that begins with the key, colon included, and returns its first number: for
    // "VmRSS:\t  5120 kB" this skips the character after the key, trims and returns 5120. It
    // returns -1 when no line matches or the file cannot be read.
    const QList<QByteArray> lines = procStatus().split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

} // namespace

namespace Bench {

double timeMs(const std::function<void()>& work)
{
    const auto t0 = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void moveToNextProcessor()
{
    // The processors this process may use, as it started.
    static const cpu_set_t allowed = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // If the query fails the set is left empty, the count below is 0, and no move ever
        // happens.
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            CPU_ZERO(&set);
        return set;
    }();
    static int last = -1;
    const int count = CPU_COUNT(&allowed);
    if (count < 2)
        return;
    // Walks forward to the next allowed processor and wraps at CPU_SETSIZE. With {0, 2, 3}
    // allowed, successive calls pick 0, 2, 3, then 0 again.
    do
        last = (last + 1) % CPU_SETSIZE;
    while (!CPU_ISSET(last, &allowed));
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    // Setting the one processor moves the thread there at once; setting them
    // all again leaves it there, the scheduler having no reason to move it.
    sched_setaffinity(0, sizeof one, &one);
    sched_setaffinity(0, sizeof allowed, &allowed);
}

void startRound(std::optional<double> previousMs, const std::function<void()>& warm)
{
    moveToNextProcessor();
    // Only short rounds are warmed; for long ones the cost of cold caches is small beside the
    // work.
    if (previousMs && *previousMs < 10)
        warm();
}

double fastestMs(int runs, const std::function<void()>& work)
{
    double fastest = 0;
    for (int i = 0; i < runs; ++i) {
        // The first round has no previous time, so it is never warmed; after that, the fastest
        // time so far decides.
        startRound(i > 0 ? std::optional(fastest) : std::nullopt, work);
        const double ms = timeMs(work);
        fastest = i == 0 ? ms : std::min(fastest, ms);
    }
    return fastest;
}

Timing timingOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const size_t n = samples.size();
    Timing t;
    t.fastest = samples.front();
    // With an even count this averages the two middle samples, and with an odd count both indexes
    // meet: n=4 gives (s[1]+s[2])/2, n=5 gives s[2].
    t.median = (samples[(n - 1) / 2] + samples[n / 2]) / 2;
    // Samples 10 and 11 give a close of 0.1. A single sample, or a fastest of zero, gives 0.
    t.close = n > 1 && t.fastest > 0 ? (samples[1] - t.fastest) / t.fastest : 0;
    return t;
}

Comparison comparisonOf(const std::vector<double>& subject, const std::vector<double>& reference)
{
    Comparison c;
    c.subject = timingOf(subject);
    c.reference = timingOf(reference);
    // The ratio is left at 0 when the reference has no positive time, instead of dividing by zero.
    c.ratio = c.reference.fastest > 0 ? c.subject.fastest / c.reference.fastest : 0;
    c.margin = std::max(c.subject.close, c.reference.close);
    return c;
}

Comparison compareInTurns(int rounds, const std::function<void()>& subject, const std::function<void()>& reference,
                          const std::function<void()>& beforeEach)
{
    std::vector<double> ts, tr;
    // One call of a side, after the untimed step when there is one.
    const auto run = [&](const std::function<void()>& work) {
        if (beforeEach)
            beforeEach();
        return timeMs(work);
    };
    const auto timed = [&](const std::function<void()>& work, std::vector<double>& times) {
        times.push_back(run(work));
    };
    for (int i = 0; i < rounds; ++i) {
        // The warm-up runs both sides, each after beforeEach, and the previous round's time is the
        // sum of both sides.
        startRound(i > 0 ? std::optional(ts.back() + tr.back()) : std::nullopt, [&] {
            run(subject);
            run(reference);
        });
        // Even rounds time the subject first and odd rounds the reference first, so that neither
        // side always runs right after the other.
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
    for (Timing* t : {&comparison.subject, &comparison.reference}) {
        // Close is relative and both sides divide by the same count, so close, ratio and margin
        // need no change.
        t->fastest /= count;
        t->median /= count;
    }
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
    // Sums the bytes in use in ordinary heap blocks and in separately mapped ones.
    return info.uordblks + info.hblkhd;
}

double peakGrowthMb(const std::function<void()>& work)
{
    // Trimming first returns free heap to the system, so that the baseline below counts only
    // memory actually in use.
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 resets the kernel's peak resident size (VmHWM) to the current size, so that the
    // peak read after the work comes from the work alone.
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const long before = statusKb("VmRSS:");
    work();
    // Memory the work gave back can leave the resident size below where it began.
    return std::max(0.0, double(statusKb("VmHWM:") - before) / 1024.0);
}

} // namespace Bench
