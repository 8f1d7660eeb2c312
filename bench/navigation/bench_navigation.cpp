// The main window's navigation on a catalogue of the number of documents given
// (100,000 unless told; 20 funds of 50 inventories whatever the number). Prints
// figures against references measured in the same run:
//   - selecting "Все фонды", a fund, an inventory and a file in the fund tree
//     (filter, order, fetch, count and caption) against the statement it leaves
//     on the documents query, run through the raw client API: store the result
//     and read every field (for a file, whose few rows cost the raw statement a
//     fraction of a millisecond, the ratio is shown for what it tells);
//   - what a user sees of a file's selection: the time from the click on its
//     node to the grid painted with its rows;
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
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Runs = 7;
// A selection of a few rows takes a millisecond or so, where most runs are
// disturbed by something: those get more runs, for a fastest that holds still.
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

// Tells whether a widget has painted since it was last asked.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    bool takePainted() { return std::exchange(m_painted, false); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted = true;
        return false;
    }

private:
    bool m_painted = false;
};

// Clicks `node` in the tree as a user would and handles events until the grid
// has painted; returns the milliseconds from the click to the end of the paint.
double clickUntilPainted(QTreeWidget* tree, QTreeWidgetItem* node, PaintWatch& watch)
{
    tree->scrollToItem(node);
    QApplication::processEvents();
    watch.takePainted();
    const QPoint at = tree->visualItemRect(node).center();
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
    while (!watch.takePainted()) {
        QApplication::processEvents();
        if (timer.elapsed() > 10000) {
            std::fprintf(stderr, "the grid did not paint within 10 s of the click on %s\n", qPrintable(node->text(0)));
            std::exit(1);
        }
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!node->isSelected()) {
        std::fprintf(stderr, "the click did not select %s\n", qPrintable(node->text(0)));
        std::exit(1);
    }
    return ms;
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
    const auto measure = [&](const Case& c, const QString& condition, std::optional<double> target) {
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
        // it fetches. The side that goes first in a round meets what the other
        // left behind (the raw statement of an inventory of 1,000 rows, always
        // first, took 6.1 ms at its fastest with the thumbnails open and 3.4 ms
        // with them closed), so the order swaps from one round to the next.
        std::vector<double> raw, selecting;
        const int runs = rows < SmallSelectionRows ? SmallSelectionRuns : Runs;
        // The raw statement with the documents closed, its time in milliseconds.
        const auto rawAlone = [&] {
            mod.myDocs->close();
            const double ms = Bench::timeMs([&] { sink = sink + Bench::rawStoreAndRead(m, sql); });
            mod.myDocs->open();
            return ms;
        };
        const auto timeRaw = [&] { raw.push_back(rawAlone()); };
        const auto timeSelecting = [&] { selecting.push_back(Bench::timeMs(selectNode)); };
        for (int run = 0; run < runs; ++run) {
            Bench::startRound(run > 0 ? std::optional(raw.back() + selecting.back()) : std::nullopt, [&] {
                rawAlone();
                selectNode();
            });
            if (run % 2 == 0) {
                timeRaw();
                timeSelecting();
            } else {
                timeSelecting();
                timeRaw();
            }
        }
        if (mod.myDocs->recordCount() != rows) {
            std::fprintf(stderr, "%s: %d rows, then %d\n", qPrintable(c.what), rows, mod.myDocs->recordCount());
            std::exit(1);
        }
        std::printf("%s: %s rows, %lld SELECT statements per selection\n", qPrintable(c.what),
                    qPrintable(Bench::grouped(rows)), statements);
        Bench::printRatio(c.what + condition + QStringLiteral(" vs raw store+read"), Bench::comparisonOf(selecting, raw),
                          "ms", target);
    };
    // A file's few rows cost the raw statement a fraction of a millisecond, where
    // the model's reset and the details' text add a fixed part no user sees: its
    // ratio is shown for what it tells, the click below is what counts.
    const std::optional<double> Target = 1.3;
    measure(cases[0], QString(), Target);
    measure(cases[1], QString(), Target);
    measure(cases[2], QString(), Target);
    measure(cases[3], QString(), std::nullopt);
    // The thumbnail detail follows the documents' current row: what it adds to a
    // small selection, seen by measuring again without it.
    mod.myThumbs->close();
    measure(cases[2], QStringLiteral(", thumbnails closed,"), Target);
    measure(cases[3], QStringLiteral(", thumbnails closed,"), std::nullopt);
    mod.myThumbs->open();

    // ---- a file's selection as a user sees it -----------------------------------------
    {
        // Two files of the inventory clicked in turns, so that every click changes
        // the selection.
        QTreeWidgetItem* other = nullptr;
        for (int i = 0; i < opis->childCount() && !other; ++i)
            if (opis->child(i) != file)
                other = opis->child(i);
        if (!other) {
            std::fprintf(stderr, "the inventory shows no file besides %s\n", qPrintable(file->text(0)));
            std::exit(1);
        }
        PaintWatch watch(frm.MainGrid->viewport());
        clickUntilPainted(frm.tvNavTree, other, watch); // warm
        std::vector<double> clicks;
        for (int run = 0; run < SmallSelectionRuns; ++run) {
            Bench::startRound(run > 0 ? std::optional(clicks.back()) : std::nullopt, [&] {
                clickUntilPainted(frm.tvNavTree, file, watch);
                clickUntilPainted(frm.tvNavTree, other, watch);
            });
            clicks.push_back(clickUntilPainted(frm.tvNavTree, file, watch));
            clicks.push_back(clickUntilPainted(frm.tvNavTree, other, watch));
        }
        Bench::printTimeBelow(QStringLiteral("select a file: click to the grid painted"), Bench::timingOf(clicks),
                              QStringLiteral("%1 rows").arg(mod.myDocs->recordCount()), 16.0);
    }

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
        Bench::moveToNextProcessor();
        plain.push_back(Bench::timeMs([&] {
            std::vector<std::string> sorted = keys;
            if (descending)
                std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
            else
                std::stable_sort(sorted.begin(), sorted.end());
            sink = sink + sorted.front().size();
        }));
        grid.push_back(Bench::timeMs([&] {
            frm.MainGrid->setSortMarker(TMainFrm::colDocDate,
                                        descending ? Widgets::SortMarker::Descending : Widgets::SortMarker::Ascending);
            frm.MainGridSortMarkingChanged();
        }));
    }
    Bench::printRatio(QStringLiteral("grid sort by \"Дата\", all rows, vs sorting the keys"),
                      Bench::comparisonOf(grid, plain), "ms", 3.0);
    return 0;
}
