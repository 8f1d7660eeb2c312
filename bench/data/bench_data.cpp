// The documents dataset on a catalogue of the number of documents given (100,000
// unless told): opening it against the raw client API on the same statement, its
// memory against the raw result's, and moving the current row with the four
// detail datasets open.
//   bench_data [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/TextCodec.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QCoreApplication>

#include <mysql.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    const int documents = size.documents;
    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    mod.myDocs->open();
    std::printf("catalogue: %d documents, %d rows in myDocs\n", documents, mod.myDocs->recordCount());

    const QByteArray sql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
    MYSQL* m = mod.MyServer->handle();
    Bench::rawStoreAndRead(m, sql); // warm the server's caches for both sides

    // Each side frees what it fetched before the other runs, so neither meets a
    // heap swollen by the other's rows.
    mod.myDocs->close();
    const Bench::Comparison dataset = Bench::compareInTurns(
        7,
        [&] {
            mod.myDocs->open();
            mod.myDocs->close();
        },
        [&] { Bench::rawStoreAndRead(m, sql); });
    Bench::printRatio(QStringLiteral("open myDocs (default order) vs raw store+read"), dataset, "ms", 1.3);

    mod.myDocs->close();
    size_t before = Bench::heapInUse();
    MYSQL_RES* kept = nullptr;
    Bench::rawStoreAndRead(m, sql, &kept);
    const size_t rawBytes = Bench::heapInUse() - before;
    mysql_free_result(kept);
    before = Bench::heapInUse();
    mod.myDocs->open();
    const size_t datasetBytes = Bench::heapInUse() - before;
    Bench::printRatio(QStringLiteral("memory per row: open myDocs vs raw result"), double(datasetBytes) / documents,
                      double(rawBytes) / documents, "B", 2.0);

    // One document with three copies; the four details follow every move.
    mod.myDocs->first();
    const int docId = mod.myDocs->field(0)->asInteger();
    const QByteArray image(200 * 1024, 'x');
    for (int i = 0; i < 3; ++i)
        mod.MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, ?, 1)"),
                              QVariantList{docId, image, QByteArray(8 * 1024, 't')});
    const std::initializer_list<Data::Query*> details{mod.myPhotos, mod.myThumbs, mod.myHistory, mod.myContent};
    for (Data::Query* detail : details)
        detail->open();
    // Each detail is read after each move, as a window showing all four would,
    // so those that follow their master on demand are counted too.
    const int moves = 2000;
    int detailRows = 0;
    std::vector<double> perMove;
    for (int round = 0; round < 5; ++round) {
        Bench::moveToNextProcessor();
        perMove.push_back(Bench::timeMs([&] {
            mod.myDocs->first();
            for (int i = 0; i < moves; ++i) {
                i % 2 ? mod.myDocs->prior() : mod.myDocs->next();
                for (Data::Query* detail : details)
                    detailRows += detail->recordCount();
            }
        }) / moves);
    }
    std::printf("detail rows read while moving: %d\n", detailRows);
    Bench::printTimeBelow(QStringLiteral("move myDocs with four details open"), Bench::timingOf(perMove),
                          QStringLiteral("%1 moves, five rounds").arg(moves), 2.0);
    return 0;
}
