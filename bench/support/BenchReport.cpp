/*
 * Formats every benchmark figure as one line of five " | "-separated fields and prints it to
 * standard output at once. Each print function builds the measured text, the figure with its kind
 * and, for figures measured in rounds, a ± margin, and the target text, then picks the verdict by
 * comparing against the target before handing all to printFigure.
 */
#include "support/BenchReport.h"

#include <QLocale>
#include <QStringList>

#include <cstdio>

namespace Bench {
namespace {

void printFigure(const QString& what, const QString& measured, const QString& figure, const QString& target,
                 const char* verdict)
{
    // Padded as text, not as bytes, so that Cyrillic names line up too.
    const QString line = QStringList{what.leftJustified(66), measured.leftJustified(34), figure.leftJustified(20),
                                     target.leftJustified(15), QLatin1String(verdict)}
                             .join(QLatin1String(" | "));
    // Flushed per line so that a pipe reading the figures gets each one as soon as it is reached,
    // not when a buffer fills.
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString number(double value, int decimals) { return QString::number(value, 'f', decimals); }

// A figure's value with how far it may move: "1.23 ±0.8%", from a fraction.
QString withMargin(double value, double fraction, int decimals)
{
    // For example, value 2.5, fraction 0.034 and 3 decimals give "2.500 ±3.4%".
    return number(value, decimals) + QStringLiteral(" ±") + number(fraction * 100, 1) + QLatin1Char('%');
}

} // namespace

void printRatio(const QString& what, double value, double reference, const char* unit, std::optional<double> target)
{
    // For example, 6 ms against 2 ms gives "ratio 3.00"; with a target of 3.0 that is "ok", since
    // equal passes.
    const double ratio = value / reference;
    // %3 appears twice so the unit follows both numbers: "6.000 ms vs 2.000 ms".
    const QString measured =
        QStringLiteral("%1 %3 vs %2 %3").arg(number(value, 3), number(reference, 3), QLatin1String(unit));
    if (target)
        printFigure(what, measured, QStringLiteral("ratio ") + number(ratio, 2),
                    QStringLiteral("target <= ") + number(*target, 2), ratio <= *target ? "ok" : "OVER");
    else
        printFigure(what, measured, QStringLiteral("ratio ") + number(ratio, 2), QStringLiteral("no target"), "-");
}

void printRatio(const QString& what, const Comparison& comparison, const char* unit, std::optional<double> target)
{
    // The ratio is the one the Comparison holds, not recomputed from the two fastest values
    // printed beside it.
    const double ratio = comparison.ratio;
    const QString measured = QStringLiteral("%1 %3 vs %2 %3")
                                 .arg(number(comparison.subject.fastest, 3), number(comparison.reference.fastest, 3),
                                      QLatin1String(unit));
    const QString figure = QStringLiteral("ratio ") + withMargin(ratio, comparison.margin, 2);
    if (target)
        printFigure(what, measured, figure, QStringLiteral("target <= ") + number(*target, 2),
                    ratio <= *target ? "ok" : "OVER");
    else
        printFigure(what, measured, figure, QStringLiteral("no target"), "-");
}

void printCount(const QString& what, long long count, const QString& measured, long long target)
{
    // Any count other than the target, below it too, is "OVER".
    printFigure(what, measured, QStringLiteral("count %1").arg(count), QStringLiteral("target = %1").arg(target),
                count == target ? "ok" : "OVER");
}

void printTimeBelow(const QString& what, double ms, const QString& measured, double limit)
{
    // The bound is strict: a time equal to the limit is "OVER".
    printFigure(what, measured, QStringLiteral("ms ") + number(ms, 3), QStringLiteral("target < ") + number(limit, 2),
                ms < limit ? "ok" : "OVER");
}

void printTimeBelow(const QString& what, const Timing& ms, const QString& measured, double limit)
{
    // Only the fastest round decides the verdict; the margin is shown but not weighed.
    printFigure(what, measured, QStringLiteral("ms ") + withMargin(ms.fastest, ms.close, 3),
                QStringLiteral("target < ") + number(limit, 2), ms.fastest < limit ? "ok" : "OVER");
}

QString grouped(long long number)
{
    // A fixed English locale keeps the separator a comma whatever the system's locale.
    QLocale english(QLocale::English);
    return english.toString(number);
}

} // namespace Bench
