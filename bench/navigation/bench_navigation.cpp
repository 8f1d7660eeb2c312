// The main window's navigation on a catalogue of the number of documents given
// (100,000 unless told; 20 funds of 50 inventories whatever the number). Prints
// figures against references measured in the same run:
//   - selecting "Все фонды", a fund, an inventory and a file in the fund tree
//     (filter, order, fetch, count and caption) against the statement it leaves
//     on the documents query, run through the raw client API: store the result
//     and read every field;
//   - expanding a fund with 50 inventories: the statements the server receives;
//   - the grid's sort by "Дата" over all rows against sorting a plain vector of
//     the same keys.
//   bench_navigation [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/TextCodec.h"
#include "Platform/Widgets/DataGrid.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Runs = 7;
// A selection of a few rows takes a millisecond or so, where one disturbed run
// moves a median of seven: those get more runs.
constexpr int SmallSelectionRows = 10000;
constexpr int SmallSelectionRuns = 51;

// Keeps the compiler from dropping the reads of the reference side.
volatile size_t sink = 0;

long long selectsSoFar(Data::Connection& connection)
{
    MYSQL* m = connection.handle();
    const QByteArray sql("SHOW SESSION STATUS LIKE 'Com_select'");
    mysql_real_query(m, sql.constData(), sql.size());
    MYSQL_RES* res = mysql_store_result(m);
    MYSQL_ROW row = mysql_fetch_row(res);
    const long long count = row && row[1] ? std::atoll(row[1]) : -1;
    mysql_free_result(res);
    return count;
}

QTreeWidgetItem* child(QTreeWidgetItem* parent, const QString& text)
{
    parent->setExpanded(true);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    std::fprintf(stderr, "no node %s\n", qPrintable(text));
    std::exit(1);
}

double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    const QTemporaryDir programFolder;
    AppPath = programFolder.path() + QLatin1Char('/');
    TempPath = AppPath + QStringLiteral("work/");
    QDir().mkpath(TempPath);

    TMainFrm frm;
    MainFrm = &frm;
    frm.show(); // the first showing fills the fund tree and opens the documents
    QCoreApplication::processEvents();
    std::printf("catalogue: %d documents, %d rows in the grid\n", size.documents, mod.myDocs->recordCount());

    // ---- selecting nodes -------------------------------------------------------------
    QTreeWidgetItem* all = frm.tvNavTree->topLevelItem(0);
    QTreeWidgetItem* fund = child(all, QStringLiteral("Ф.Р-7"));
    QTreeWidgetItem* opis = child(fund, QStringLiteral("Оп.25"));
    QTreeWidgetItem* file = child(opis, QStringLiteral("Д.50"));
    struct Case {
        QString what;
        QTreeWidgetItem* node;
    };
    const Case cases[] = {
        {QStringLiteral("select \"Все фонды\""), all},
        {QStringLiteral("select a fund"), fund},
        {QStringLiteral("select an inventory"), opis},
        {QStringLiteral("select a file"), file},
    };
    MYSQL* m = mod.MyServer->handle();
    const auto measure = [&](const Case& c, const QString& condition) {
        const auto selectNode = [&] {
            frm.tvNavTree->clearSelection();
            frm.tvNavTree->setCurrentItem(c.node);
        };
        selectNode();
        const int rows = mod.myDocs->recordCount();
        const QByteArray sql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
        const long long before = selectsSoFar(*mod.MyServer);
        selectNode();
        const long long statements = selectsSoFar(*mod.MyServer) - before;
        sink = sink + Bench::rawStoreAndRead(m, sql); // warm the server's caches for both sides
        // Interleaved, so both sides meet the same state of the heap and the
        // caches: each side fetches one result and frees one. The documents are
        // closed while the reference runs, as the selection closes them before
        // it fetches.
        std::vector<double> raw, selecting;
        const int runs = rows < SmallSelectionRows ? SmallSelectionRuns : Runs;
        for (int run = 0; run < runs; ++run) {
            mod.myDocs->close();
            raw.push_back(Bench::medianMs(1, [&] { sink = sink + Bench::rawStoreAndRead(m, sql); }));
            mod.myDocs->open();
            selecting.push_back(Bench::medianMs(1, selectNode));
        }
        if (mod.myDocs->recordCount() != rows) {
            std::fprintf(stderr, "%s: %d rows, then %d\n", qPrintable(c.what), rows, mod.myDocs->recordCount());
            std::exit(1);
        }
        std::printf("%s: %s rows, %lld SELECT statements per selection\n", qPrintable(c.what),
                    qPrintable(Bench::grouped(rows)), statements);
        Bench::printRatio(c.what + condition + QStringLiteral(" vs raw store+read"), median(selecting), median(raw), "ms",
                          1.3);
    };
    for (const Case& c : cases)
        measure(c, QString());
    // The thumbnail detail follows the documents' current row: what it adds to a
    // small selection, seen by measuring again without it.
    mod.myThumbs->close();
    measure(cases[2], QStringLiteral(", thumbnails closed,"));
    measure(cases[3], QStringLiteral(", thumbnails closed,"));
    mod.myThumbs->open();

    // ---- expanding a fund --------------------------------------------------------------
    QTreeWidgetItem* unread = child(all, QStringLiteral("Ф.Р-12"));
    const long long idle = selectsSoFar(*mod.MyServer);
    const long long baseline = selectsSoFar(*mod.MyServer) - idle; // what asking costs by itself
    const long long before = selectsSoFar(*mod.MyServer);
    unread->setExpanded(true);
    const long long first = selectsSoFar(*mod.MyServer) - before - baseline;
    unread->setExpanded(false);
    const long long beforeAgain = selectsSoFar(*mod.MyServer);
    unread->setExpanded(true);
    const long long again = selectsSoFar(*mod.MyServer) - beforeAgain - baseline;
    if (unread->childCount() != 50) {
        std::fprintf(stderr, "the fund shows %d inventories, not 50\n", unread->childCount());
        std::exit(1);
    }
    Bench::printCount(QStringLiteral("expand a fund: statements, first time"), first,
                      QStringLiteral("%1 inventories").arg(unread->childCount()), 1);
    Bench::printCount(QStringLiteral("expand the same fund again: statements"), again, QString(), 0);

    // ---- the date sort -----------------------------------------------------------------
    frm.tvNavTree->setCurrentItem(all);
    Data::Query* docs = mod.myDocs;
    std::vector<std::string> keys;
    keys.reserve(docs->recordCount());
    const int dateColumn = docs->fieldIndex(QStringLiteral("doc_date"));
    for (int row = 0; row < docs->recordCount(); ++row) {
        const auto cell = docs->cellAt(row, dateColumn);
        keys.emplace_back(cell ? std::string(cell->data(), size_t(cell->size())) : std::string());
    }
    std::vector<double> plain, grid;
    bool descending = true;
    for (int run = 0; run < Runs; ++run, descending = !descending) {
        plain.push_back(Bench::medianMs(1, [&] {
            std::vector<std::string> sorted = keys;
            if (descending)
                std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
            else
                std::stable_sort(sorted.begin(), sorted.end());
            sink = sink + sorted.front().size();
        }));
        grid.push_back(Bench::medianMs(1, [&] {
            frm.MainGrid->setSortMarker(TMainFrm::colDocDate,
                                        descending ? Widgets::SortMarker::Descending : Widgets::SortMarker::Ascending);
            frm.MainGridSortMarkingChanged();
        }));
    }
    Bench::printRatio(QStringLiteral("grid sort by \"Дата\", all rows, vs sorting the keys"), median(grid), median(plain),
                      "ms", 3.0);
    return 0;
}
