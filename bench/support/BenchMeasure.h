#pragma once

#include <QByteArray>

#include <functional>
#include <utility>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_res MYSQL_RES;

namespace Bench {

// The median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);

// The medians of two pieces of work run in turns, so that both meet the same
// state of the caches and the heap.
std::pair<double, double> alternateMedians(int runs, const std::function<void()>& a, const std::function<void()>& b);

// What the raw client API costs for a statement, the reference of the dataset
// benchmarks: mysql_store_result, then every field read (its length and first
// byte). Returns the bytes seen. With `keep` the result is handed to the caller,
// who frees it; otherwise it is freed here.
size_t rawStoreAndRead(MYSQL* m, const QByteArray& sql, MYSQL_RES** keep = nullptr);

// Bytes of heap in use now (malloc's own count, not the process size).
size_t heapInUse();

} // namespace Bench
