#pragma once

#include "support/BenchMeasure.h"

#include <QString>

#include <optional>

namespace Bench {

// Every figure a benchmark reaches is printed as one line of five fields parted
// by " | ", which run-all.sh reads back to show how each figure moved from one
// number of documents to another:
//   <what> | <what was measured> | <kind> <value> [±<spread>%] | target <comparison> <limit> | ok, OVER or -
// The spread, where a figure was measured in rounds, is half the interquartile
// range of the rounds over their median (Timing): a figure that moves by less
// than its spread between two runs has not moved.
// What a figure is called names no number of documents, so that the figure keeps
// its name at every size; the sizes go into the measured field.

// `value` against `reference`, both in `unit`; the ratio must not exceed `target`,
// or is shown for what it tells when there is none.
void printRatio(const QString& what, double value, double reference, const char* unit,
                std::optional<double> target = std::nullopt);
// The median ratio of a comparison measured in rounds, with its spread.
void printRatio(const QString& what, const Comparison& comparison, const char* unit,
                std::optional<double> target = std::nullopt);
// A count that must be exactly `target`.
void printCount(const QString& what, long long count, const QString& measured, long long target);
// A time in milliseconds that must stay below `limit`.
void printTimeBelow(const QString& what, double ms, const QString& measured, double limit);
// The same for a time measured in rounds, with its spread.
void printTimeBelow(const QString& what, const Timing& ms, const QString& measured, double limit);

// Numbers as the lines show them: 1000000 as "1,000,000".
QString grouped(long long number);

} // namespace Bench
