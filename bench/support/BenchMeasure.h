#pragma once

#include <QByteArray>

#include <functional>
#include <vector>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

namespace Bench {

// The median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);

// A figure measured over several rounds: the median of the rounds, and how far
// they spread around it: the interquartile range over the median, so that one
// disturbed round does not count and a reader can tell a real change from noise.
struct Timing {
    double median = 0;
    double spread = 0;
};
Timing timingOf(std::vector<double> samples);

// A subject against its reference, both measured in every round, in turns (the
// order swapping from one round to the next), so that both meet the same state
// of the caches, the heap and the machine's load. The ratio is taken per round
// and its median reported: a slow moment of the machine slows both sides of one
// round and leaves their ratio alone.
struct Comparison {
    Timing subject;   // milliseconds
    Timing reference; // milliseconds
    Timing ratio;     // subject / reference
};
// `beforeEach`, when given, runs untimed before every timed call.
Comparison compareInTurns(int rounds, const std::function<void()>& subject, const std::function<void()>& reference,
                          const std::function<void()>& beforeEach = {});
// The same comparison for one of `count` items each round did; the ratio and
// the spreads are unchanged.
Comparison perItem(Comparison comparison, double count);
// The same from times measured elsewhere, one pair per round.
Comparison comparisonOf(const std::vector<double>& subject, const std::vector<double>& reference);

// The wall time of one call, in milliseconds.
double timeMs(const std::function<void()>& work);

// What the raw client API costs for a statement, the reference of the dataset
// benchmarks: mysql_store_result, then every field read (its length and first
// byte). Returns the bytes seen. With `keep` the result is handed to the caller,
// who frees it; otherwise it is freed here.
size_t rawStoreAndRead(MYSQL* m, const QByteArray& sql, MYSQL_RES** keep = nullptr);

// Bytes of heap in use now (malloc's own count, not the process size).
size_t heapInUse();

} // namespace Bench
