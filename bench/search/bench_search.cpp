// The quick search and a content search on a catalogue of the number of documents
// given (100,000 unless told), each against the same statement run through the
// raw client API: store the result and read every field.
//   bench_search [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/TextCodec.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QCoreApplication>

#include <mysql.h>

#include <cstdio>

namespace {

// Keeps the compiler from dropping the reads of the reference side.
volatile size_t bytesRead = 0;

// Content rows for every third document: a few paragraphs, with the searched
// word in a tenth of them. The server makes them from the documents' ids in one
// statement, so a million documents need no text built here.
void generateContent(Data::Connection& connection)
{
    const QString paragraph = QStringLiteral(
        "Заслушав доклад о состоянии дел в учреждении, исполнительный комитет постановляет принять к сведению "
        "и обязать заведующих отделами представить отчёты к следующему заседанию. ");
    connection.execute(QStringLiteral("INSERT INTO content (doc_id, summary, content, content_rtf) "
                                      "SELECT id, '', CONCAT(REPEAT(?, 4 + id % 5), IF(id % 10 = 1, ?, '')), '' "
                                      "FROM documents WHERE id % 3 = 1 ORDER BY id"),
                       {paragraph, QStringLiteral("Вопрос о мелиорации отложить.")});
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    const int documents = size.documents;
    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    generateContent(*mod.MyServer);
    mod.myDocs->open();
    MYSQL* m = mod.MyServer->handle();
    const int runs = 9;

    // Two words matching about two documents in five.
    mod.QuickSearch(QStringLiteral("порядке 7"), {}, 0, false, false);
    const QByteArray searchSql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
    Bench::rawStoreAndRead(m, searchSql);
    const Bench::Comparison search = Bench::compareInTurns(
        runs, [&] { mod.QuickSearch(QStringLiteral("порядке 7"), {}, 0, false, false); },
        [&] { bytesRead = Bench::rawStoreAndRead(m, searchSql); });
    std::printf("quick search rows: %d of %d\n", mod.myDocs->recordCount(), documents);
    Bench::printRatio(QStringLiteral("quick search, two words, vs raw store+read"), search, "ms", 1.3);

    // Title or content holding the word, in the shape of the advanced search.
    const QString word = EscapeLikeSQL(QStringLiteral("мелиорации"));
    const QString contentFragment = QStringLiteral("(caption LIKE \"%%1%\") OR (id IN (SELECT doc_id FROM content "
                                                   "WHERE content LIKE \"%%1%\"))").arg(word);
    mod.myDocs->setFilterSql(contentFragment);
    const QByteArray contentSql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
    Bench::rawStoreAndRead(m, contentSql);
    // Setting the fragment on the open dataset runs it again, also when unchanged.
    const Bench::Comparison content = Bench::compareInTurns(
        runs, [&] { mod.myDocs->setFilterSql(contentFragment); }, [&] { bytesRead = Bench::rawStoreAndRead(m, contentSql); });
    std::printf("content search rows: %d of %d\n", mod.myDocs->recordCount(), documents);
    Bench::printRatio(QStringLiteral("content search through myDocs vs raw store+read"), content, "ms", 1.3);
    return 0;
}
