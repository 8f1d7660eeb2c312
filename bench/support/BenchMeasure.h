#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

namespace Bench {

// Moves the calling thread onto the next processor in turn, then lets it run
// anywhere again (so threads it starts are not tied to one processor). The
// processors of a virtual machine are not alike: the host runs some of them
// beside busy neighbours, which ones changes by the minute, and a thread stays
// where it was put. Code that branches on every byte runs twice as slow on a
// busy one, a library routine beside it a fifth slower, so a benchmark that
// stays on one processor reports that processor's state along with the code.
// Every round of a measure calls this first, so that the rounds meet all of them.
void moveToNextProcessor();

// Starts a round of a measure on the next processor. A thread moved there meets
// its caches cold, which a round of a few milliseconds feels: where the round
// before took that little (`previousMs`, none before the first round), `warm`
// first runs the round's work once there, untimed.
void startRound(std::optional<double> previousMs, const std::function<void()>& warm);

// The fastest of `runs` calls, in milliseconds, each on the next processor.
double fastestMs(int runs, const std::function<void()>& work);

// A figure measured over several rounds. The figure is the fastest round: what
// the code costs when nothing else gets in its way. The host's neighbours and
// the machine's own threads only ever add time, and by amounts that change from
// one minute to the next, so the fastest round is the one that holds still
// between runs, where a median shifts with how many rounds a busy moment took.
// `close` is how far the second fastest round lies above the fastest, relative
// to it: how sure the fastest is. The median is kept for what a reader may want
// beside it.
struct Timing {
    double fastest = 0;
    double median = 0;
    double close = 0;
};
Timing timingOf(std::vector<double> samples);

// A subject against its reference, both measured in every round, in turns (the
// order swapping from one round to the next, every round on the next processor),
// so that both meet the same state of the caches, the heap and the machine. The
// ratio is of their fastest rounds; its margin is the larger of the two sides'
// `close`: a ratio that moves by less than its margin has not moved.
struct Comparison {
    Timing subject;   // milliseconds
    Timing reference; // milliseconds
    double ratio = 0;
    double margin = 0;
};
// `beforeEach`, when given, runs untimed before every timed call.
Comparison compareInTurns(int rounds, const std::function<void()>& subject, const std::function<void()>& reference,
                          const std::function<void()>& beforeEach = {});
// The same comparison for one of `count` items each round did; the ratio and
// the margins are unchanged.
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

// The growth of the process's resident memory at its highest during work, in
// MB: the high-water mark is reset first, and freed blocks go back to the
// system at once. -1 when /proc/self/clear_refs cannot be written here.
double peakGrowthMb(const std::function<void()>& work);

} // namespace Bench
