// The selection and its HTML lists on a catalogue of the number of documents
// given (100,000 unless told):
//   - "Добавить все в подборку" on the whole grid, and the selection's query run
//     again on all its ids, against its statement through the raw client API;
//   - the document list of a 10,000-document selection and the inventory of a
//     5,000-document inventory, against the raw store and read of their statements.
//   bench_selection [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Platform/Data/TextCodec.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <mysql.h>

#include <algorithm>
#include <cstdio>

namespace {

volatile size_t sink = 0;
constexpr int Runs = 7;
// The list and the inventory take milliseconds, where a single round moves with
// whatever else the machine does: more rounds give one it did not disturb.
constexpr int ShortRuns = 21;

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    const QTemporaryDir work;
    AppPath = QStringLiteral(VELMORA_SOURCE_DIR "/");
    TempPath = work.path() + QLatin1Char('/');
    MYSQL* m = mod.MyServer->handle();

    TMainFrm frm;
    MainFrm = &frm;
    TSelectionForm selection(&frm);
    SelectionForm = &selection;
    mod.myDocs->open();
    const QString documents = Bench::grouped(mod.myDocs->recordCount());

    // ---- every document of the grid into the selection --------------------------------
    const auto addAll = [&] {
        selection.FIdList.clear();
        frm.miSelectAll->trigger();
    };
    addAll();
    const QByteArray selectionSql = Data::Cp1251::encode(selection.mySelect->effectiveSql());
    sink = sink + Bench::rawStoreAndRead(m, selectionSql);
    const Bench::Comparison adding = Bench::compareInTurns(
        Runs, addAll, [&] { sink = sink + Bench::rawStoreAndRead(m, selectionSql); });
    std::printf("selection rows: %d\n", selection.mySelect->recordCount());
    Bench::printRatio(QStringLiteral("\"Добавить все\" on the grid (%1) vs raw store+read").arg(documents), adding, "ms", 1.3);

    // The same ids once more: the query of the whole selection runs again.
    const QString ids = selection.FIdList;
    const Bench::Comparison rerun = Bench::compareInTurns(
        Runs,
        [&] {
            selection.FIdList.clear();
            selection.AddDocuments(ids);
        },
        [&] { sink = sink + Bench::rawStoreAndRead(m, selectionSql); });
    Bench::printRatio(QStringLiteral("the selection's query on all its ids (%1) vs raw store+read").arg(documents), rerun, "ms", 1.3);

    // ---- the document list of 10,000 documents -----------------------------------------------
    const int listed = std::min(10000, size.documents);
    QStringList first;
    for (int p = 0; p < listed; ++p)
        first << QString::fromLatin1(mod.myDocs->cellAt(p, 0)->toByteArray());
    selection.FIdList.clear();
    selection.AddDocuments(first.join(QStringLiteral(", ")));
    const QByteArray listSql = Data::Cp1251::encode(selection.mySelect->effectiveSql());
    const QString listFile = work.filePath(QStringLiteral("list.html"));
    sink = sink + Bench::rawStoreAndRead(m, listSql);
    const Bench::Comparison list = Bench::compareInTurns(
        ShortRuns, [&] { mod.MakeDocList(selection.mySelect, listFile, QStringLiteral("Подборка"), false); },
        [&] { sink = sink + Bench::rawStoreAndRead(m, listSql); });
    Bench::printRatio(QStringLiteral("document list of %1 vs raw store+read of its statement").arg(Bench::grouped(listed)),
                      list, "ms", 1.5);

    // ---- the inventory of 5,000 documents ------------------------------------------------------
    const int inventoried = std::min(5000, size.documents);
    mod.MyServer->execute(QStringLiteral("UPDATE documents SET fnum = 'БЕНЧ', onum = '1' WHERE id <= ?"), QVariantList{inventoried});
    const QString opisFile = work.filePath(QStringLiteral("opis.html"));
    const QByteArray opisSql = Data::Cp1251::encode(
        u"SELECT * FROM documents WHERE fnum = 'БЕНЧ' AND onum = '1'\nORDER BY unit_id, dnum, list, id");
    sink = sink + Bench::rawStoreAndRead(m, opisSql);
    const Bench::Comparison opis = Bench::compareInTurns(
        ShortRuns, [&] { mod.MakeOpis(QStringLiteral("БЕНЧ"), QStringLiteral("1"), opisFile); },
        [&] { sink = sink + Bench::rawStoreAndRead(m, opisSql); });
    Bench::printRatio(QStringLiteral("inventory of %1 vs raw store+read of its statement").arg(Bench::grouped(inventoried)),
                      opis, "ms", 1.5);

    SelectionForm = nullptr;
    MainFrm = nullptr;
    return 0;
}
