#pragma once

#include <QString>

#include <chrono>
#include <functional>

namespace Data {
class Connection;
}

namespace Bench {

// Moves into a temporary folder, starts the embedded server there and creates a
// catalogue from the creation script on `connection`.
void startCatalog(Data::Connection& connection, const QString& database = QStringLiteral("velmora_bench"));

// Fills the catalogue with `count` documents spread over 20 funds with 50
// inventories each (multi-row INSERTs; the derived columns filled as a post would).
void generateDocuments(Data::Connection& connection, int count);

// The median wall time of `runs` calls, in milliseconds.
double medianMs(int runs, const std::function<void()>& work);

// Bytes of heap in use now (malloc's own count, not the process size).
size_t heapInUse();

void printRatio(const char* what, double value, double reference, const char* unit, double target);

} // namespace Bench
