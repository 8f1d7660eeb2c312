// The documents dataset on a catalogue of 100,000 documents: opening it against
// the raw client API on the same statement, its memory against the raw result's,
// and moving the current row with the four detail datasets open.
#include "Catalog/DBModUnit.h"
#include "Platform/Data/TextCodec.h"
#include "support/BenchCatalog.h"

#include <QCoreApplication>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// What the raw API costs for the same statement: store the result, read every field.
size_t rawOpen(MYSQL* m, const QByteArray& sql, MYSQL_RES** keep = nullptr)
{
    mysql_real_query(m, sql.constData(), sql.size());
    MYSQL_RES* res = mysql_store_result(m);
    const unsigned fields = mysql_num_fields(res);
    size_t bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        for (unsigned i = 0; i < fields; ++i)
            bytes += row[i] ? lengths[i] : 0;
    }
    if (keep)
        *keep = res;
    else
        mysql_free_result(res);
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int documents = 100000;
    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer);
    Bench::generateDocuments(*mod.MyServer, documents);
    mod.myDocs->open();
    std::printf("catalogue: %d documents, %d rows in myDocs\n", documents, mod.myDocs->recordCount());

    const QByteArray sql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
    MYSQL* m = mod.MyServer->handle();
    rawOpen(m, sql); // warm the server's caches for both sides

    // Interleaved, so both sides meet the same state of the heap and the caches.
    std::vector<double> rawTimes, datasetTimes;
    for (int run = 0; run < 7; ++run) {
        mod.myDocs->close();
        rawTimes.push_back(Bench::medianMs(1, [&] { rawOpen(m, sql); }));
        datasetTimes.push_back(Bench::medianMs(1, [&] { mod.myDocs->open(); }));
    }
    std::sort(rawTimes.begin(), rawTimes.end());
    std::sort(datasetTimes.begin(), datasetTimes.end());
    const double raw = rawTimes[3], dataset = datasetTimes[3];
    Bench::printRatio("open myDocs (default order) vs raw store+read", dataset, raw, "ms", 1.3);

    mod.myDocs->close();
    size_t before = Bench::heapInUse();
    MYSQL_RES* kept = nullptr;
    rawOpen(m, sql, &kept);
    const size_t rawBytes = Bench::heapInUse() - before;
    mysql_free_result(kept);
    before = Bench::heapInUse();
    mod.myDocs->open();
    const size_t datasetBytes = Bench::heapInUse() - before;
    Bench::printRatio("memory per row: open myDocs vs raw result", double(datasetBytes) / documents,
                      double(rawBytes) / documents, "B", 2.0);

    // One document with three copies; the four details follow every move.
    mod.myDocs->first();
    const int docId = mod.myDocs->field(0)->asInteger();
    const QByteArray image(200 * 1024, 'x');
    for (int i = 0; i < 3; ++i)
        mod.MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, ?, 1)"),
                              QVariantList{docId, image, QByteArray(8 * 1024, 't')});
    for (Data::Query* detail : {mod.myPhotos, mod.myThumbs, mod.myHistory, mod.myContent})
        detail->open();
    const int moves = 2000;
    const double movesMs = Bench::medianMs(3, [&] {
        mod.myDocs->first();
        for (int i = 0; i < moves; ++i)
            i % 2 ? mod.myDocs->prior() : mod.myDocs->next();
    });
    std::printf("%-58s %10.3f ms a move (target < 2 ms) %s\n", "move myDocs with four details open", movesMs / moves,
                movesMs / moves < 2.0 ? "ok" : "OVER");
    return 0;
}
