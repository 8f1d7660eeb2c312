// The quick search and a content search on a catalogue of 100,000 documents,
// each against the same statement run through the raw client API: store the
// result and read every field.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/TextCodec.h"
#include "support/BenchCatalog.h"

#include <QCoreApplication>
#include <QStringList>

#include <mysql.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Keeps the compiler from dropping the reads of the reference side.
volatile size_t bytesRead = 0;

// Content rows for every third document: a few paragraphs, with the searched
// word in a tenth of them.
void generateContent(Data::Connection& connection, int documents)
{
    const QString paragraph = QStringLiteral(
        "Заслушав доклад о состоянии дел в учреждении, исполнительный комитет постановляет принять к сведению "
        "и обязать заведующих отделами представить отчёты к следующему заседанию. ");
    const int batch = 500;
    QStringList rows;
    auto flush = [&] {
        if (rows.isEmpty())
            return;
        connection.execute(QStringLiteral("INSERT INTO content (doc_id, summary, content, content_rtf) VALUES ")
                           + rows.join(QStringLiteral(", ")));
        rows.clear();
    };
    for (int id = 1; id <= documents; id += 3) {
        QString text = paragraph.repeated(4 + id % 5);
        if (id % 10 == 1)
            text += QStringLiteral("Вопрос о мелиорации отложить.");
        rows << QStringLiteral("(%1, '', '%2', '')").arg(id).arg(text);
        if (rows.size() == batch)
            flush();
    }
    flush();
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
    generateContent(*mod.MyServer, documents);
    mod.myDocs->open();
    MYSQL* m = mod.MyServer->handle();
    const int runs = 9;

    // Two words matching about two documents in five.
    mod.QuickSearch(QStringLiteral("порядке 7"), {}, 0, false, false);
    const QByteArray searchSql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
    Bench::rawStoreAndRead(m, searchSql);
    const auto [search, rawSearch] = Bench::alternateMedians(
        runs, [&] { mod.QuickSearch(QStringLiteral("порядке 7"), {}, 0, false, false); },
        [&] { bytesRead = Bench::rawStoreAndRead(m, searchSql); });
    std::printf("quick search rows: %d of %d\n", mod.myDocs->recordCount(), documents);
    Bench::printRatio("quick search, two words, vs raw store+read", search, rawSearch, "ms", 1.3);

    // Title or content holding the word, in the shape of the advanced search.
    const QString word = EscapeLikeSQL(QStringLiteral("мелиорации"));
    const QString contentFragment = QStringLiteral("(caption LIKE \"%%1%\") OR (id IN (SELECT doc_id FROM content "
                                                   "WHERE content LIKE \"%%1%\"))").arg(word);
    mod.myDocs->setFilterSql(contentFragment);
    const QByteArray contentSql = Data::Cp1251::encode(mod.myDocs->effectiveSql());
    Bench::rawStoreAndRead(m, contentSql);
    // Setting the fragment on the open dataset runs it again, also when unchanged.
    const auto [content, rawContent] = Bench::alternateMedians(
        runs, [&] { mod.myDocs->setFilterSql(contentFragment); }, [&] { bytesRead = Bench::rawStoreAndRead(m, contentSql); });
    std::printf("content search rows: %d of %d\n", mod.myDocs->recordCount(), documents);
    Bench::printRatio("content search through myDocs vs raw store+read", content, rawContent, "ms", 1.3);
    return 0;
}
