// The main window's navigation on a catalogue of 100,000 documents (20 funds of
// 50 inventories). Prints figures against references measured in the same run:
//   - selecting "Все фонды", a fund, an inventory and a file in the fund tree
//     (filter, order, fetch, count and caption) against the statement it leaves
//     on the documents query, run through the raw client API: store the result
//     and read every field;
//   - expanding a fund with 50 inventories: the statements the server receives;
//   - the grid's sort by "Дата" over all rows against sorting a plain vector of
//     the same keys.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/TextCodec.h"
#include "Platform/Widgets/DataGrid.h"
#include "support/BenchCatalog.h"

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

constexpr int Documents = 100000;
constexpr int Runs = 7;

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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer);
    Bench::generateDocuments(*mod.MyServer, Documents);
    const QTemporaryDir programFolder;
    AppPath = programFolder.path() + QLatin1Char('/');
    TempPath = AppPath + QStringLiteral("work/");
    QDir().mkpath(TempPath);

    TMainFrm frm;
    MainFrm = &frm;
    frm.show(); // the first showing fills the fund tree and opens the documents
    QCoreApplication::processEvents();
    std::printf("catalogue: %d documents, %d rows in the grid\n", Documents, mod.myDocs->recordCount());

    // ---- selecting nodes -------------------------------------------------------------
    QTreeWidgetItem* all = frm.tvNavTree->topLevelItem(0);
    QTreeWidgetItem* fund = child(all, QStringLiteral("Ф.Р-7"));
    QTreeWidgetItem* opis = child(fund, QStringLiteral("Оп.25"));
    QTreeWidgetItem* file = child(opis, QStringLiteral("Д.50"));
    struct Case {
        const char* what;
        QTreeWidgetItem* node;
    };
    const Case cases[] = {
        {"select \"Все фонды\" (100,000 rows) vs raw store+read", all},
        {"select a fund (5,000 rows) vs raw store+read", fund},
        {"select an inventory (100 rows) vs raw store+read", opis},
        {"select a file (1 row) vs raw store+read", file},
    };
    MYSQL* m = mod.MyServer->handle();
    const auto measure = [&](const Case& c) {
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
        for (int run = 0; run < Runs; ++run) {
            mod.myDocs->close();
            raw.push_back(Bench::medianMs(1, [&] { sink = sink + Bench::rawStoreAndRead(m, sql); }));
            mod.myDocs->open();
            selecting.push_back(Bench::medianMs(1, selectNode));
        }
        if (mod.myDocs->recordCount() != rows) {
            std::fprintf(stderr, "%s: %d rows, then %d\n", c.what, rows, mod.myDocs->recordCount());
            std::exit(1);
        }
        Bench::printRatio(c.what, median(selecting), median(raw), "ms", 1.3);
        std::printf("    SELECT statements per selection: %lld\n", statements);
    };
    for (const Case& c : cases)
        measure(c);
    // The thumbnail detail follows the documents' current row: what it adds to a
    // small selection, seen by measuring again without it.
    std::printf("the same with the thumbnail detail of the documents closed:\n");
    mod.myThumbs->close();
    measure(cases[2]);
    measure(cases[3]);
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
    std::printf("%-58s %lld for %d inventories (target 1) %s\n", "expand a fund: statements, first time", first,
                unread->childCount(), first == 1 && unread->childCount() == 50 ? "ok" : "OVER");
    std::printf("%-58s %lld (target 0) %s\n", "expand the same fund again: statements", again, again == 0 ? "ok" : "OVER");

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
    Bench::printRatio("grid sort by \"Дата\", 100,000 rows vs sorting the keys", median(grid), median(plain), "ms", 3.0);
    return 0;
}
