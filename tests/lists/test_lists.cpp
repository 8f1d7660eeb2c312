// The HTML document list and the inventory, on a real catalogue: the exact bytes
// of their tables, the templates' placeholders, thumbnails written beside the
// list, and the inventory's address bound as values.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/TextCodec.h"
#include "support/CatalogFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Uses the production encoder, so expected bytes are built the same way the generated pages are.
QByteArray cp(QStringView text) { return Data::Cp1251::encode(text); }

// A missing file yields a marker that no expected page contains, so the failing comparison shows
// something readable.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates parent folders first, so templates can be placed under a program folder that does not
// exist yet.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The list header exactly as generated, including the space inside the table tag. The thumbnail
// list has an extra column, so listWithThumbnails spells out its own header.
const QByteArray ListHeader = cp(u"<table >\r\n<tr>\r\n<th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th><th>Аннотация</th>\r\n");
// The inventory header, unlike the list header, closes its header row.
const QByteArray OpisHeader = cp(u"<table>\r\n<tr>\r\n<th>№&nbsp;ед.хр.</th><th>Заголовок</th><th>Дата</th>"
                                 u"<th>Автор съёмки</th><th>Место съёмки</th><th>Примечания</th>\r\n</tr>\r\n");

} // namespace

// Each slot gets a fresh catalogue and temporary folder. Tests repoint the global AppPath at their
// own templates, so cleanup restores it before the next slot.
class ListsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> catalogue;
    std::unique_ptr<QTemporaryDir> dir;
    // AppPath as init found it, pointing at the shipped templates. cleanup restores it, and the
    // shipped-template check reads it.
    QString shippedAppPath;

    // Inserts a document with a numbered author, a fixed location, and notes holding angle
    // brackets, so every generated inventory row shows escaping. unitId defaults to 0.
    void addDocument(int id, const QString& fnum, const QString& onum, const QString& dnum, int list,
                     const QString& caption, const QString& date = QString(), int unitId = 0)
    {
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (id, fnum, onum, dnum, list, caption, custom_date, "
                                                "unit_id, annotation, author, location, notes) "
                                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, '', ?, ?, ?)"),
                                 {id, fnum, onum, dnum, list, caption, date, unitId, QStringLiteral("Автор %1").arg(id),
                                  QStringLiteral("Место"), QStringLiteral("<прим>")});
    }

    // A selection's query on the given ids, in that order of ids.
    std::unique_ptr<Data::Query> selectionOf(const QString& ids)
    {
        auto query = std::make_unique<Data::Query>(DBMod->MyServer);
        query->setSql(QStringLiteral("SELECT * FROM documents"));
        query->setFilterSql(QStringLiteral("id IN (%1)").arg(ids));
        query->setIndexFieldNames(QStringLiteral("id"));
        query->open();
        return query;
    }

    // Templates of the test's own in a program folder of its own.
    void useTemplate(const QString& name, const QByteArray& text)
    {
        // Replaces the global, which cleanup restores. The trailing slash matters because template
        // paths are built by appending to it.
        AppPath = dir->path() + QStringLiteral("/program/");
        writeFile(AppPath + QStringLiteral("templates/") + name + QStringLiteral("/template.html"), text);
    }

    // Every output, and every thumbnail written beside it, stays inside the temporary folder.
    QString out(const QString& name = QStringLiteral("list.html")) const { return dir->filePath(name); }

private slots:
    void init()
    {
        catalogue = std::make_unique<TestSupport::CatalogFixture>();
        // Captured before any test changes it.
        shippedAppPath = AppPath;
        dir = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        AppPath = shippedAppPath;
        // Resets in the reverse of init's order: the folder first, then the catalogue.
        dir.reset();
        catalogue.reset();
    }

    void listTableBytes();
    void listPlaceholders_data();
    void listPlaceholders();
    void listWithThumbnails();
    void missingTemplates();
    void inventory_data();
    void inventory();
    void inventoryTemplates_data();
    void inventoryTemplates();
    void shippedTemplatesAreAsciiWithPlaceholders();
};

// Two documents, one caption using every character HTML escapes, rendered through a template
// holding only {list}, so the file is the table alone.
void ListsTest::listTableBytes()
{
    useTemplate(QStringLiteral("print"), "{list}");
    addDocument(57, QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("45"), 7, QStringLiteral("О снабжении"),
                QStringLiteral("05.03.2014"));
    // List 0 still prints as Л.0, and a missing date leaves an empty cell.
    addDocument(58, QStringLiteral("Р-1"), QStringLiteral("2"), QStringLiteral("1"), 0, QStringLiteral("AT&T <b> \"x\" 'y'"));
    auto query = selectionOf(QStringLiteral("57, 58"));
    query->first();

    // false leaves out the thumbnail column.
    QVERIFY(DBMod->MakeDocList(query.get(), out(), QStringLiteral("T"), false));
    QCOMPARE(readAll(out()), ListHeader
                                 + cp(u"<tr>\r\n<td>Ф.12. Оп.3. Д.45. Л.7</td><td>О снабжении</td><td>05.03.2014</td><td></td>\r\n</tr>\r\n"
                                      u"<tr>\r\n<td>Ф.Р-1. Оп.2. Д.1. Л.0</td><td>AT&amp;T &lt;b&gt; &quot;x&quot; &#39;y&#39;</td>"
                                      u"<td></td><td></td>\r\n</tr>\r\n</table>\r\n"));
    // The query is left on its last row.
    QCOMPARE(query->recNo(), 1);

    // No rows, open or closed (the empty selection): the header alone.
    const QByteArray headerOnly = ListHeader + "</table>\r\n";
    // No document has id 0.
    auto empty = selectionOf(QStringLiteral("0"));
    QVERIFY(DBMod->MakeDocList(empty.get(), out(), QString(), false));
    QCOMPARE(readAll(out()), headerOnly);
    // A closed query gives the same header-only table instead of failing.
    empty->close();
    QVERIFY(DBMod->MakeDocList(empty.get(), out(), QString(), false));
    QCOMPARE(readAll(out()), headerOnly);
}

// Each row gives a template, a title, the single document's caption, and the exact output. {title}
// is filled at every occurrence but only the first {list} is, and inserted text is never scanned
// again, so a title or caption that spells a placeholder stays literal.
void ListsTest::listPlaceholders_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray table = ListHeader + cp(u"<tr>\r\n<td>Ф.1. Оп.1. Д.1. Л.1</td><td>Указ</td><td></td><td></td>\r\n</tr>\r\n</table>\r\n");
    QTest::newRow("titles everywhere") << QByteArray("<title>{title}</title><h1>{title}</h1>{list}") << "Указы 1920 года"
                                       << "Указ" << cp(u"<title>Указы 1920 года</title><h1>Указы 1920 года</h1>") + table;
    QTest::newRow("no list") << QByteArray("<h1>{title}</h1>") << "T" << "Указ" << QByteArray("<h1>T</h1>");
    QTest::newRow("second list stays") << QByteArray("{list}<hr>{list}") << "T" << "Указ" << table + "<hr>{list}";
    QTest::newRow("title holding {title}") << QByteArray("{title}|{title}") << "{title}" << "Указ"
                                           << QByteArray("{title}|{title}");
    // The title is HTML-escaped before insertion, and the {title} inside it survives.
    QTest::newRow("title with markup characters") << QByteArray("<p title=\"{title}\">") << "\"<{title}>&"
                                                  << "Указ" << QByteArray("<p title=\"&quot;&lt;{title}&gt;&amp;\">");
    QTest::newRow("caption holding {title} stays") << QByteArray("{list}") << "T" << "{title}"
                                                   << ListHeader + "<tr>\r\n" + cp(u"<td>Ф.1. Оп.1. Д.1. Л.1</td>")
                                                          + "<td>{title}</td><td></td><td></td>\r\n</tr>\r\n</table>\r\n";
    // A character that Windows-1251 lacks is written as a numeric character reference, not a
    // question mark.
    QTest::newRow("title outside cp1251") << QByteArray("{title}") << "Ω" << "Указ" << QByteArray("&#937;");
}

void ListsTest::listPlaceholders()
{
    QFETCH(QByteArray, templ);
    QFETCH(QString, title);
    QFETCH(QString, caption);
    QFETCH(QByteArray, expected);

    useTemplate(QStringLiteral("print"), templ);
    addDocument(1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, caption);
    auto query = selectionOf(QStringLiteral("1"));
    QVERIFY(DBMod->MakeDocList(query.get(), out(), title, false));
    QCOMPARE(readAll(out()), expected);
}

// Thumbnails add an image column. A document gets an image only if it has a copy of format 1, and
// that copy's thumb bytes are written to <id>.jpg beside the list.
void ListsTest::listWithThumbnails()
{
    useTemplate(QStringLiteral("print"), "{list}");
    for (int id : {57, 58, 59})
        addDocument(id, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), id, QStringLiteral("Док"));
    // 57: a file kept as is first, then two pages; 58: a file only; 59: nothing.
    const auto addCopy = [](int docId, int format, const QByteArray& thumb) {
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, 'x', ?, ?)"),
                                 {docId, thumb, format});
    };
    addCopy(57, 0, "pdf");
    addCopy(57, 1, "first page");
    addCopy(57, 1, "second page");
    addCopy(58, 0, "doc");
    // An existing, longer file shows that the thumbnail replaces it completely instead of
    // overwriting only its start.
    writeFile(out(QStringLiteral("57.jpg")), "an older picture, longer than the new one");

    auto query = selectionOf(QStringLiteral("57, 58, 59"));
    QVERIFY(DBMod->MakeDocList(query.get(), out(), QString(), true));
    const QByteArray rowTail = cp(u"</td><td>Док</td><td></td><td></td>\r\n</tr>\r\n");
    QCOMPARE(readAll(out()), cp(u"<table >\r\n<tr>\r\n<th>Изображение</th><th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th>"
                                u"<th>Аннотация</th>\r\n")
                                 + "<tr>\r\n<td><img src=\"57.jpg\" alt=\"\" /></td>" + cp(u"<td>Ф.1. Оп.1. Д.1. Л.57") + rowTail
                                 + "<tr>\r\n<td></td>" + cp(u"<td>Ф.1. Оп.1. Д.1. Л.58") + rowTail
                                 + "<tr>\r\n<td></td>" + cp(u"<td>Ф.1. Оп.1. Д.1. Л.59") + rowTail + "</table>\r\n");
    // The first page's thumbnail as stored, replacing the older file.
    QCOMPARE(readAll(out(QStringLiteral("57.jpg"))), QByteArray("first page"));
    // A document whose copies are all format 0, or that has no copies, gets an empty cell and no
    // file.
    QVERIFY(!QFile::exists(out(QStringLiteral("58.jpg"))));
    QVERIFY(!QFile::exists(out(QStringLiteral("59.jpg"))));
}

// AppPath points at a folder without templates: the list returns false, the inventory returns 1,
// and neither creates the output.
void ListsTest::missingTemplates()
{
    AppPath = dir->path() + QStringLiteral("/empty/");
    addDocument(1, QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Док"));
    auto query = selectionOf(QStringLiteral("1"));
    QVERIFY(!DBMod->MakeDocList(query.get(), out(), QString(), false));
    QCOMPARE(DBMod->MakeOpis(QStringLiteral("1"), QStringLiteral("1"), out()), 1);
    QVERIFY(!QFile::exists(out()));

    // An output that cannot be written is an error, and leaves nothing behind.
    useTemplate(QStringLiteral("print"), "{list}");
    // With a template present, an output folder that does not exist raises std::runtime_error
    // rather than returning false.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             DBMod->MakeDocList(query.get(), out(QStringLiteral("none/list.html")), QString(), false));
    QVERIFY(!QFile::exists(out(QStringLiteral("none"))));
}

// Rows give the fund, the inventory, the expected heading, and each table row as file|title|id,
// where the id is the number in the author's name.
void ListsTest::inventory_data()
{
    QTest::addColumn<QString>("fond");
    QTest::addColumn<QString>("opis");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QStringList>("rows"); // file|title|id of each row, in order

    QTest::newRow("fund and inventory") << "12" << "3" << "<h1>Фонд 12. Опись № 3</h1>"
                                        << QStringList{"2|Второе дело, лист 1|3", "2|Второе дело, лист 5|2", "10|Десятое дело|1"};
    // The apostrophe reaches the query as a bound value, so the document is found, and the heading
    // escapes it.
    QTest::newRow("quote in the fund is a value") << "Р-1'а" << "1" << "<h1>Фонд Р-1&#39;а. Опись № 1</h1>"
                                                  << QStringList{"1|Апостроф|5"};
    // An empty fund and inventory fall back to those of the document myDocs is positioned on, id 2
    // here, which is in fund 12, inventory 3.
    QTest::newRow("no fund node: the current document's") << "" << "" << "<h1>Фонд 12. Опись № 3</h1>"
                                                            << QStringList{"2|Второе дело, лист 1|3", "2|Второе дело, лист 5|2",
                                                                           "10|Десятое дело|1"};
    // A fund with no documents still gets its heading and table header, and the call succeeds.
    QTest::newRow("no documents") << "99" << "1" << "<h1>Фонд 99. Опись № 1</h1>" << QStringList{};
}

void ListsTest::inventory()
{
    QFETCH(QString, fond);
    QFETCH(QString, opis);
    QFETCH(QString, heading);
    QFETCH(QStringList, rows);

    // Placeholders on separate lines; the newline between them appears in the output, as the
    // expected join shows.
    useTemplate(QStringLiteral("opis"), "{opis-header}\n{opis-content}");
    // Inserted out of order: files by their number, then sheets, whatever the ids.
    addDocument(1, QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("10"), 1, QStringLiteral("Десятое дело"),
                QString(), 10);
    addDocument(2, QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("2"), 5, QStringLiteral("Второе дело, лист 5"),
                QString(), 2);
    addDocument(3, QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("2"), 1, QStringLiteral("Второе дело, лист 1"),
                QString(), 2);
    // Same fund but another inventory, so it never appears in fund 12's inventory 3.
    addDocument(4, QStringLiteral("12"), QStringLiteral("4"), QStringLiteral("1"), 1, QStringLiteral("Другая опись"));
    addDocument(5, QStringLiteral("Р-1'а"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("Апостроф"));
    // Opened and positioned for the fallback row; the rows that name a fund ignore this position.
    DBMod->myDocs->open();
    QVERIFY(DBMod->myDocs->locate(QStringLiteral("id"), 2));

    // 0 means the inventory was written.
    QCOMPARE(DBMod->MakeOpis(fond, opis, out()), 0);
    QByteArray table = OpisHeader;
    for (const QString& row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        // Every row has one shape, and only file, title and author number vary. Unlike the list,
        // the table ends without a trailing CRLF.
        table += cp(QStringLiteral("<tr>\r\n<td>%1</td><td>%2</td><td></td><td>Автор %3</td><td>Место</td>"
                                   "<td>&lt;прим&gt;</td>\r\n</tr>\r\n")
                        .arg(parts[0], parts[1])
                        .arg(parts[2]));
    }
    QCOMPARE(readAll(out()), cp(heading) + "\n" + table + "</table>");
}

// Result 0 means the file was written, and 2 means the content placeholder is missing. A missing
// header placeholder is allowed.
void ListsTest::inventoryTemplates_data()
{
    QTest::addColumn<QByteArray>("templ");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("expected"); // empty: nothing written

    const QByteArray table = OpisHeader + cp(u"<tr>\r\n<td>1</td><td>{opis-header}</td><td></td><td>Автор 1</td>"
                                             u"<td>Место</td><td>&lt;прим&gt;</td>\r\n</tr>\r\n</table>");
    const QByteArray heading = cp(u"<h1>Фонд 7. Опись № 1</h1>");
    QTest::newRow("no header placeholder") << QByteArray("<p>{opis-content}</p>") << 0 << "<p>" + table + "</p>";
    // Only the first occurrence of each placeholder is filled.
    QTest::newRow("second placeholders stay") << QByteArray("{opis-header}{opis-header}{opis-content}{opis-content}") << 0
                                              << heading + "{opis-header}" + table + "{opis-content}";
    QTest::newRow("no content placeholder") << QByteArray("{opis-header}") << 2 << QByteArray();
}

void ListsTest::inventoryTemplates()
{
    QFETCH(QByteArray, templ);
    QFETCH(int, result);
    QFETCH(QByteArray, expected);

    useTemplate(QStringLiteral("opis"), templ);
    // A title that reads like a placeholder is not filled in.
    addDocument(1, QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("1"), 1, QStringLiteral("{opis-header}"));
    QCOMPARE(DBMod->MakeOpis(QStringLiteral("7"), QStringLiteral("1"), out()), result);
    // An empty expectation means the output file must not exist.
    if (expected.isEmpty())
        QVERIFY(!QFile::exists(out()));
    else
        QCOMPARE(readAll(out()), expected);
}

void ListsTest::shippedTemplatesAreAsciiWithPlaceholders()
{
    // Templates are copied byte for byte into Windows-1251 pages, so they must
    // survive any editor or checkout: plain ASCII, declaring their charset.
    const QString folder = shippedAppPath + QStringLiteral("templates/");
    const QList<QPair<QString, QList<QByteArray>>> templates{
        {QStringLiteral("print"), {"{list}", "{title}"}},
        {QStringLiteral("opis"), {"{opis-header}", "{opis-content}"}},
    };
    for (const auto& [name, placeholders] : templates) {
        const QByteArray text = readAll(folder + name + QStringLiteral("/template.html"));
        for (const QByteArray& placeholder : placeholders)
            QVERIFY2(text.count(placeholder) >= 1, qPrintable(name + QLatin1Char(' ') + QString::fromLatin1(placeholder)));
        QVERIFY2(text.contains("charset=windows-1251"), qPrintable(name));
        // Any byte at or above 0x80 fails the ASCII check for that template.
        for (char c : text)
            QVERIFY2(uchar(c) < 0x80, qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(ListsTest)
#include "test_lists.moc"
