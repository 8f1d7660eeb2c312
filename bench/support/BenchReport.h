#pragma once

#include "support/BenchMeasure.h"

#include <QString>

#include <optional>

namespace Bench {

// Every figure a benchmark reaches is printed as one line of five fields parted
// by " | ", which run-all.sh reads back to show how each figure moved from one
// number of documents to another:
//   <what> | <what was measured> | <kind> <value> [±<margin>%] | target <comparison> <limit> | ok, OVER or -
// Where a figure was measured in rounds it is of the fastest rounds (Timing),
// and the ± says how far it may move and still not have moved: how far the
// second fastest round lies above the fastest (for a ratio, the larger of its
// two sides').
// What a figure is called names no number of documents, so that the figure keeps
// its name at every size; the sizes go into the measured field.

// `value` against `reference`, both in `unit`; the ratio must not exceed `target`,
// or is shown for what it tells when there is none.
void printRatio(const QString& what, double value, double reference, const char* unit,
                std::optional<double> target = std::nullopt);
// The ratio of a comparison's fastest rounds, with its margin.
void printRatio(const QString& what, const Comparison& comparison, const char* unit,
                std::optional<double> target = std::nullopt);
// A count that must be exactly `target`.
void printCount(const QString& what, long long count, const QString& measured, long long target);
// A time in milliseconds that must stay below `limit`.
void printTimeBelow(const QString& what, double ms, const QString& measured, double limit);
// The same for a time measured in rounds: the fastest, with how close the
// second fastest came.
void printTimeBelow(const QString& what, const Timing& ms, const QString& measured, double limit);

// Numbers as the lines show them: 1000000 as "1,000,000".
QString grouped(long long number);

} // namespace Bench
