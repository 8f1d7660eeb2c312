// The main window's year box on a catalogue of the number of documents given
// (100,000 unless told): choosing a year re-filters the documents on the client.
// Measured through the window's own handler, against a plain loop that picks the
// same rows from the same year values held in an array.
//   bench_yearfilter [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>

#include <cstdio>
#include <vector>

namespace {

// Keeps the compiler from dropping the reference loop.
volatile size_t rowsKept = 0;

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int documents = size.documents;
    // The grid's reset behind a filtering moves with the heap: many rounds give
    // one it did not disturb.
    const int runs = 41;

    // A window made before the data module exists has no grid bound to it, so
    // the first figure is the filter and the status alone.
    TMainFrm bare;
    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    Data::Query* docs = mod.myDocs;
    docs->open();

    // The same values for the reference, in the dataset's order.
    std::vector<int> years;
    years.reserve(documents);
    const int yearColumn = docs->fieldIndex(QStringLiteral("year"));
    for (int row = 0; row < docs->recordCount(); ++row)
        years.push_back(QByteArrayView(*docs->cellAt(row, yearColumn)).toByteArray().toInt());
    std::vector<int> kept;
    kept.reserve(documents);
    // A round is several years typed in a row: one filtering at 100,000 documents
    // is a tenth of a millisecond, too short to time alone.
    const int typings = 10;
    int year = 1950;
    const auto plainLoop = [&] {
        for (int typed = 0; typed < typings; ++typed) {
            year = year == 1950 ? 1951 : 1950;
            kept.clear();
            for (int i = 0, n = int(years.size()); i < n; ++i)
                if (years[i] > year)
                    kept.push_back(i);
            rowsKept = kept.size();
        }
    };

    // "больше", then a new number each time, as typed into the box.
    auto typeYear = [&](TMainFrm& window) {
        return [&] {
            for (int typed = 0; typed < typings; ++typed) {
                year = year == 1950 ? 1951 : 1950;
                window.edYear->setValue(year);
            }
        };
    };
    bare.cbYear->setCurrentIndex(3);
    const Bench::Comparison filter = Bench::perItem(Bench::compareInTurns(runs, typeYear(bare), plainLoop), typings);
    std::printf("year filter rows: %d of %d\n", docs->recordCount(), documents);
    Bench::printRatio(QStringLiteral("year box > (handler, status) vs plain loop"), filter, "ms", 3.0);
    bare.cbYear->setCurrentIndex(0);

    // The same through a window whose grid shows the documents.
    TMainFrm window;
    window.cbYear->setCurrentIndex(3);
    const Bench::Comparison withGrid =
        Bench::perItem(Bench::compareInTurns(runs, typeYear(window), plainLoop), typings);
    Bench::printRatio(QStringLiteral("year box > with the grid bound vs plain loop"), withGrid, "ms", 3.0);
    window.cbYear->setCurrentIndex(0);

    docs->clearRowFilter();
    DBMod = nullptr;
    return 0;
}
