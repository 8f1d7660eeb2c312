// The data-aware grid over the documents of the benchmarks' catalogue (100,000
// unless another number is given). Prints ratios against references measured in
// the same run, never a bare time:
//   - model data() for every visible cell, page by page over all rows, against the
//     same cells read straight from Query::cellAt (and against cellAt + display text);
//   - a scroll from top to bottom, painted page by page, against the same scroll over
//     1,000 rows (per page: the row count must not matter) and against reading the
//     painted cells' texts alone;
//   - a model reset of all rows against the dataset's own open (the fetch);
//   - a walk through the dataset that reads every shown field of each row (what an
//     export does), the grid following every move, against the same walk with no
//     grid attached;
//   - the grid's sort by each column, as the main window sorts it (the address
//     columns by their numbers), the grid painted again, against sorting a plain
//     vector of the same keys as the server sent them, each direction in turn.
//   bench_grid [<documents>] [--catalogue <program folder>]
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/Query.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DataGridModel.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int SmallRows = 1000;
constexpr int Runs = 5;

volatile qsizetype sink = 0;

const QList<Widgets::GridColumn> Columns{
    {.fieldName = "fnum", .title = "Ф.", .width = 45, .minWidth = 45, .maxWidth = 75},
    {.fieldName = "onum", .title = "Оп.", .width = 39, .maxWidth = 60},
    {.fieldName = "dnum", .title = "Д.", .width = 40, .minWidth = 40, .maxWidth = 85},
    {.fieldName = "list_nums", .title = "Л.", .width = 25, .minWidth = 25, .maxWidth = 50},
    {.fieldName = "num", .title = "№", .width = 57},
    {.fieldName = "caption", .title = "Заголовок", .width = 326},
    {.fieldName = "doc_date", .title = "Дата", .width = 88},
};

struct Fields {
    std::vector<int> index;
    std::vector<Data::Field::Type> type;
};

Fields fieldsOf(const Data::Query& query)
{
    Fields out;
    for (const auto& column : Columns) {
        const int f = query.fieldIndex(column.fieldName);
        out.index.push_back(f);
        out.type.push_back(query.field(f)->type());
    }
    return out;
}

// The window's key of each column: the address columns sort by their numbers, a
// file by its number and then the document number.
struct SortCase {
    const char* title;
    QStringList fields;
};
const SortCase SortCases[] = {
    {"Ф.", {"fond_id"}},          {"Оп.", {"opis_id"}}, {"Д.", {"unit_id", "num_int"}},
    {"Л.", {"list_nums"}},        {"№", {"num_int"}},   {"Заголовок", {"caption"}},
    {"Дата", {"doc_date"}},
};
constexpr int SortRounds = 7;

// The order a dataset takes for the keys, the direction going to the last one.
QString sortOrder(const QStringList& fields, bool descending)
{
    QStringList parts = fields;
    parts.last() += descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    return parts.join(QLatin1Char(';'));
}

// Sorting a copy of `keys` as the grid would, the reference of its sort.
template <typename Key>
void sortCopy(const std::vector<Key>& keys, bool descending)
{
    std::vector<Key> sorted = keys;
    if (descending)
        std::stable_sort(sorted.begin(), sorted.end(), std::greater<>());
    else
        std::stable_sort(sorted.begin(), sorted.end());
    sink = sink + qsizetype(sizeof(sorted.front()));
}

// The grid's sort by `fields` against sorting a plain vector of their keys, in
// turns, one direction and then the other.
Bench::Comparison compareSort(Data::Query& query, const QStringList& fields)
{
    std::vector<int> columns;
    for (const QString& f : fields)
        columns.push_back(query.fieldIndex(f));
    const auto key = [&](int row, int column) {
        const auto cell = query.cellAt(row, column);
        return cell ? std::string(cell->data(), size_t(cell->size())) : std::string();
    };
    std::vector<std::string> oneKey;
    std::vector<std::pair<std::string, std::string>> twoKeys;
    for (int row = 0; row < query.recordCount(); ++row) {
        if (columns.size() == 1)
            oneKey.push_back(key(row, columns[0]));
        else
            twoKeys.emplace_back(key(row, columns[0]), key(row, columns[1]));
    }
    std::vector<double> grid, plain;
    for (int round = 0; round < SortRounds; ++round) {
        const bool descending = round % 2 == 0;
        const auto sortGrid = [&] {
            query.setIndexFieldNames(sortOrder(fields, descending));
            QApplication::processEvents();
        };
        const auto sortKeys = [&] {
            if (columns.size() == 1)
                sortCopy(oneKey, descending);
            else
                sortCopy(twoKeys, descending);
        };
        Bench::moveToNextProcessor();
        grid.push_back(Bench::timeMs(sortGrid));
        plain.push_back(Bench::timeMs(sortKeys));
    }
    query.setIndexFieldNames(QString());
    return Bench::comparisonOf(grid, plain);
}

// Calls read(row, column) for every cell of every page from the top to the bottom.
void everyVisibleCell(int rows, int perPage, const std::function<void(int, int)>& read)
{
    for (int top = 0; top < rows; top += perPage)
        for (int row = top; row < std::min(rows, top + perPage); ++row)
            for (int column = 0; column < int(Columns.size()); ++column)
                read(row, column);
}

// Paints the grid page by page from the top to the bottom; returns the page count.
int scrollThrough(Widgets::DataGrid& grid)
{
    QScrollBar* bar = grid.verticalScrollBar();
    int pages = 0;
    for (int value = 0;; value += bar->pageStep()) {
        bar->setValue(value);
        grid.viewport()->repaint();
        ++pages;
        if (value >= bar->maximum())
            break;
    }
    bar->setValue(0);
    return pages;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QApplication app(argc, argv);
    Data::Connection db;
    Bench::startCatalog(db, size);
    const int largeRows = size.documents;

    // The id first, then the columns the grid shows, then the numbers the address
    // columns sort by.
    const QString select = QStringLiteral("SELECT id, fnum, onum, dnum, list_nums, num, caption, doc_date, "
                                          "fond_id, opis_id, unit_id, num_int FROM documents ORDER BY id");
    Data::Query large(&db);
    large.setSql(select);
    Data::Query small(&db);
    small.setSql(select + QStringLiteral(" LIMIT %1").arg(SmallRows));
    const double openTime = Bench::fastestMs(Runs, [&] { large.reopen(); });
    small.open();
    Data::DataSource source(&large);

    Widgets::DataGrid grid;
    grid.setColumns(Columns);
    grid.setDataSource(&source);
    grid.resize(800, 600);
    grid.show();
    QApplication::processEvents();
    Widgets::DataGridModel* model = grid.gridModel();
    const int perPage = std::max(1, grid.viewport()->height() / grid.rowHeight(0));
    const Fields fields = fieldsOf(large);

    std::printf("bench_grid: %d rows, %d visible rows x %d columns per page\n", largeRows, perPage, int(Columns.size()));

    // ---- reading the visible cells -------------------------------------------
    const double raw = Bench::fastestMs(Runs, [&] {
        qsizetype total = 0;
        everyVisibleCell(largeRows, perPage, [&](int row, int column) {
            const auto cell = large.cellAt(row, fields.index[column]);
            total += cell ? cell->size() : 0;
        });
        sink = total;
    });
    const double text = Bench::fastestMs(Runs, [&] {
        qsizetype total = 0;
        everyVisibleCell(largeRows, perPage, [&](int row, int column) {
            total += Data::Field::toText(fields.type[column], large.cellAt(row, fields.index[column])).size();
        });
        sink = total;
    });
    const double viaModel = Bench::fastestMs(Runs, [&] {
        qsizetype total = 0;
        everyVisibleCell(largeRows, perPage, [&](int row, int column) {
            total += model->data(model->index(row, column), Qt::DisplayRole).toString().size();
        });
        sink = total;
    });
    Bench::printRatio(QStringLiteral("model data(), every visible cell / Query::cellAt alone"), viaModel, raw, "ms");
    Bench::printRatio(QStringLiteral("model data(), every visible cell / cellAt + Field::toText"), viaModel, text,
                      "ms");

    // ---- scrolling from top to bottom ----------------------------------------
    int largePages = 0;
    // Thousands of pages: one run is a large enough sample.
    const double largeScroll = Bench::fastestMs(1, [&] { largePages = scrollThrough(grid); });
    source.setDataSet(&small);
    QApplication::processEvents();
    int smallPages = 0;
    const double smallScroll = Bench::fastestMs(10, [&] { smallPages = scrollThrough(grid); });
    std::printf("scrolled %d pages, then %d\n", largePages, smallPages);
    Bench::printRatio(QStringLiteral("scroll, time per page: all rows / 1,000 rows"), largeScroll / largePages,
                      smallScroll / smallPages, "ms");
    Bench::printRatio(QStringLiteral("scroll top to bottom, painting / reading the painted cells' texts"),
                      largeScroll, text, "ms");

    // ---- resetting the rows ----------------------------------------------------
    source.setDataSet(&large);
    const double largeReset = Bench::fastestMs(Runs, [&] {
        emit large.rowsReset();
        QApplication::processEvents();
    });
    source.setDataSet(&small);
    const double smallReset = Bench::fastestMs(Runs, [&] {
        emit small.rowsReset();
        QApplication::processEvents();
    });
    Bench::printRatio(QStringLiteral("model and view reset, laid out: all rows / 1,000 rows"), largeReset,
                      smallReset, "ms");
    Bench::printRatio(QStringLiteral("model and view reset of all rows, laid out / opening the dataset"), largeReset,
                      openTime, "ms");

    // ---- the grid following the dataset ----------------------------------------
    const auto walk = [&] {
        qsizetype total = 0;
        for (large.first(); !large.eof(); large.next())
            for (int f : fields.index)
                total += large.field(f)->asString().size();
        sink = total;
    };
    source.setDataSet(&large);
    const double followed = Bench::fastestMs(Runs, walk);
    source.setDataSet(nullptr);
    const double alone = Bench::fastestMs(Runs, walk);
    Bench::printRatio(QStringLiteral("walk over all rows reading 7 fields: grid following / no grid"), followed,
                      alone, "ms");

    // ---- sorting by each column ------------------------------------------------
    source.setDataSet(&large);
    QApplication::processEvents();
    for (const SortCase& c : SortCases) {
        const Bench::Comparison sorted = compareSort(large, c.fields);
        Bench::printRatio(QStringLiteral("grid sort by \"%1\", all rows, vs sorting the keys").arg(QString::fromUtf8(c.title)),
                          sorted, "ms", 3.0);
    }
    return 0;
}
