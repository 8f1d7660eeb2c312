// The statistics report's counting on a catalogue of the number of documents
// given (100,000 unless told, a third of them with copies), against the two
// grouping statements it replaces, run through the raw client API (store the
// result and read every field) on the same data.
//   bench_report [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

volatile size_t bytesRead = 0;

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    // Entered over ten years, a third given a copy a day later.
    mod.MyServer->execute(QStringLiteral("UPDATE documents SET date_added = '2015-01-01' + INTERVAL id % 3650 DAY, "
                                         "file = id % 3 = 0, date_scan = IF(id % 3 = 0, "
                                         "'2015-01-02' + INTERVAL id % 3650 DAY, NULL)"));
    MYSQL* m = mod.MyServer->handle();
    const int runs = 9;
    const QByteArray grouped = " GROUP BY fnum, onum, dnum";
    struct Case {
        const char* what;
        std::optional<QDate> from;
        QDate to;
        QByteArray entered;
        QByteArray scanned;
    };
    const Case cases[] = {
        {"all time", std::nullopt, QDate(),
         "SELECT COUNT(*), fnum, onum, dnum FROM documents" + grouped,
         "SELECT COUNT(*), fnum, onum, dnum FROM documents WHERE file > 0" + grouped},
        {"one year", QDate(2020, 1, 1), QDate(2021, 1, 1),
         "SELECT COUNT(*), fnum, onum, dnum FROM documents WHERE date_added BETWEEN \"2020-01-01 00:00:00\" AND "
         "\"2021-01-01 00:00:00\"" + grouped,
         "SELECT COUNT(*), fnum, onum, dnum FROM documents WHERE file > 0 AND date_scan BETWEEN "
         "\"2020-01-01 00:00:00\" AND \"2021-01-01 00:00:00\"" + grouped},
    };
    for (const Case& c : cases) {
        const Bench::Comparison ours = Bench::compareInTurns(
            runs,
            [&] {
                mod.CountReport(false, c.from, c.to);
                mod.CountReport(true, c.from, c.to);
            },
            [&] { bytesRead = Bench::rawStoreAndRead(m, c.entered) + Bench::rawStoreAndRead(m, c.scanned); });
        const TDBMod::ReportCounts entered = mod.CountReport(false, c.from, c.to);
        std::printf("report, %s: %lld documents in %lld files\n", c.what, entered.Documents, entered.Files);
        Bench::printRatio(QStringLiteral("report counting, %1, vs raw store+read of the grouping statements")
                              .arg(QLatin1String(c.what)),
                          ours, "ms", 1.3);
    }
    return 0;
}
