// The dataset layer against the embedded server: what the catalogue's windows
// rely on when they read, sort, filter and edit rows.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "support/TestServer.h"

#include <QSignalSpy>
#include <QtTest>

using namespace Data;

namespace {

// The ways a program reads a master's rows again, each one leaving the current row.
struct ReadAgain {
    const char* name;
    // Acts on the master only; each entry must make it read its rows again, which is what triggers
    // the detail settling checked below.
    void (*run)(Query& master);
};
// The index into this array is the "how" column, and the _data slot loops over std::size of it, so
// an entry added here gets both a stored and a refused row.
const ReadAgain readsAgain[] = {
    {"reopened", [](Query& m) { m.reopen(); }},
    {"filter changed", [](Query& m) { m.setFilterSql(QStringLiteral("n = 3")); }},
    {"closed and opened with a filter", [](Query& m) {
         // A filter set while closed waits for the next open, so here the rows are read again only
         // by open.
         m.close();
         m.setFilterSql(QStringLiteral("n = 3"));
         m.open();
     }},
    {"filtered on the client", [](Query& m) { m.setRowFilter(Query::IntegerCondition{QStringLiteral("n"), '=', 3}); }},
};

} // namespace

// Each private slot is a Qt Test case run in order; db is opened once and shared, and init
// rebuilds the database before every case.
class DatasetTest : public QObject {
    Q_OBJECT

    Connection db;

    // Reads the first field of the first row as text through a fresh query on db, so the server's
    // stored value is checked apart from the query under test.
    QString scalar(const QString& sql)
    {
        Query q(&db);
        q.setSql(sql);
        q.open();
        return q.field(0)->asString();
    }

    // Each row gets n set to its name's length, so "a", "bb", "ccc" give n = 1, 2, 3; the filter
    // and sort cases rely on this.
    void insertMasters(const QStringList& names)
    {
        for (const QString& n : names)
            db.execute(QStringLiteral("INSERT INTO m (name, n) VALUES (?, ?)"), {n, n.size()});
    }

    // A master over m and its detail over dt, linked by m_id; neither open.
    struct MasterDetail {
        Query master;
        // Declared after master, so master is constructed before its address is handed to the
        // source, and the source is destroyed before master.
        DataSource source{&master};
        // Declared last, so the detail is destroyed first, before the source and master it is
        // linked to.
        Query detail;
        // Only SQL and the link are set here; opening is left to each test so options such as
        // refresh on demand can be set before open.
        explicit MasterDetail(Connection* db) : master(db), detail(db)
        {
            master.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
            detail.setSql(QStringLiteral("SELECT id, m_id, body FROM dt"));
            // The detail's SQL has no WHERE; the link from the master's id to the detail's m_id is
            // what narrows it to the master's current row, e.g. two rows for master 1 in
            // masterDetail.
            detail.setMaster(&source, QStringLiteral("id"), QStringLiteral("m_id"));
        }
    };

    // Reads a column's text over every row in the current order, then moves back to the row number
    // it started on, so the caller's position is kept. The walk moves the cursor, which posts a
    // pending edit, so calling it in Edit state stores that edit.
    QStringList column(Query& q, const QString& name)
    {
        QStringList out;
        const int saved = q.recNo();
        for (q.first(); !q.eof(); q.next())
            out << q.fieldByName(name)->asString();
        q.moveTo(saved);
        return out;
    }

private slots:
    // Runs once before all cases; the embedded server has to be started before the shared
    // connection can open.
    void initTestCase()
    {
        TestSupport::startEmbedded();
        db.open();
    }

    // Runs before each case; dropping and recreating dstest restarts AUTO_INCREMENT, so the ids 1,
    // 2, 3 that cases compare against always hold.
    void init()
    {
        db.execute(QStringLiteral("DROP DATABASE IF EXISTS dstest"));
        db.execute(QStringLiteral("CREATE DATABASE dstest CHARACTER SET cp1251"));
        db.execute(QStringLiteral("USE dstest"));
        // The defaults on flag, note and created are what appendReadsBackIdAndDefaults expects to
        // read back after a post that sends only name.
        db.execute(QStringLiteral(
            "CREATE TABLE m (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50), "
            "flag TINYINT(1) NOT NULL DEFAULT 0, note VARCHAR(20) DEFAULT 'standard', "
            "created DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, d DATE, n INT)"));
        // The detail table for the master-detail cases; data is the binary column blobsAreBinary
        // writes.
        db.execute(QStringLiteral(
            "CREATE TABLE dt (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, m_id INT, body VARCHAR(50), data LONGBLOB)"));
    }

    void fieldsAndText()
    {
        db.execute(QStringLiteral("INSERT INTO m (name, flag, d) VALUES ('Приказ №1', 1, '1921-03-05')"));
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m"));
        q.open();
        QCOMPARE(q.field(0)->name(), QStringLiteral("id"));
        // Looking up "NAME" finds the column "name", so field lookup ignores letter case.
        QCOMPARE(q.fieldByName(QStringLiteral("NAME"))->asString(), QStringLiteral("Приказ №1"));
        // A one-digit tiny integer is an integer, never a Boolean.
        QCOMPARE(q.fieldByName(QStringLiteral("flag"))->value().typeId(), int(QMetaType::LongLong));
        QCOMPARE(q.fieldByName(QStringLiteral("flag"))->asString(), QStringLiteral("1"));
        // A DATE is shown as zero-padded day.month.year: 1921-03-05 becomes "05.03.1921".
        QCOMPARE(q.fieldByName(QStringLiteral("d"))->asString(), QStringLiteral("05.03.1921"));
        QVERIFY(q.fieldByName(QStringLiteral("n"))->isNull());
        // findField returns null for an unknown name, where fieldByName throws DbError.
        QVERIFY(!q.findField(QStringLiteral("missing")));
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("missing")));
        // Stored as Windows-1251 bytes: "П" is 0xCF.
        QCOMPARE(scalar(QStringLiteral("SELECT HEX(LEFT(name, 1)) FROM m")), QStringLiteral("CF"));
    }

    // Both the apostrophe in "O'Brien" and the quoted OR text are bound as whole values: the first
    // matches its one row, the second matches nothing.
    void parametersAreValuesNotSql()
    {
        insertMasters({QStringLiteral("O'Brien"), QStringLiteral("x' OR '1'='1")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT name FROM m WHERE name = :name"));
        q.setParam(QStringLiteral("name"), QStringLiteral("O'Brien"));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        // Closed first so the new parameter value is used by the next open.
        q.close();
        q.setParam(QStringLiteral("name"), QStringLiteral("nobody' OR '1'='1"));
        q.open();
        QCOMPARE(q.recordCount(), 0);
    }

    void columnListOrdersOnServer()
    {
        insertMasters({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")});
        Query q(&db);
        // A column-list parameter is put into the SQL text as column names, unlike :name values.
        q.setSql(QStringLiteral("SELECT * FROM m\nORDER BY :SORTFIELD"));
        q.setColumnListParam(QStringLiteral("SORTFIELD"), QStringLiteral("name"));
        q.open();
        QCOMPARE(column(q, QStringLiteral("name")), (QStringList{"a", "b", "c"}));
        q.setColumnListParam(QStringLiteral("SORTFIELD"), QStringLiteral("name DESC"));
        q.reopen();
        QCOMPARE(column(q, QStringLiteral("name")), (QStringList{"c", "b", "a"}));
        // A list holding more than columns is refused with DbError, and the stored list stays
        // "name DESC".
        QVERIFY_THROWS_EXCEPTION(DbError, q.setColumnListParam(QStringLiteral("SORTFIELD"), QStringLiteral("name; DROP TABLE m")));
        QCOMPARE(q.columnListParam(QStringLiteral("SORTFIELD")), QStringLiteral("name DESC"));
    }

    void filterSql()
    {
        insertMasters({QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.setFilterSql(QStringLiteral("n >= 2")); // closed: waits for open
        QVERIFY(!q.isActive());
        q.open();
        // n >= 2 keeps "bb" (2) and "ccc" (3).
        QCOMPARE(q.recordCount(), 2);
        q.setFilterSql(QStringLiteral("n = 3")); // open: re-run at once
        QCOMPARE(column(q, QStringLiteral("name")), QStringList{"ccc"});

        // A fragment the server rejects brings the previous one back with its rows.
        QVERIFY_THROWS_EXCEPTION(DbError, q.setFilterSql(QStringLiteral("no_such_column = 1")));
        QVERIFY(q.isActive());
        QCOMPARE(q.filterSql(), QStringLiteral("n = 3"));
        QCOMPARE(column(q, QStringLiteral("name")), QStringList{"ccc"});

        // An empty fragment removes the filter, so all three rows come back.
        q.setFilterSql(QString());
        QCOMPARE(q.recordCount(), 3);
    }

    void clientSortKeepsCurrentRow()
    {
        // Ids follow insert order: 1 bravo, 2 Alpha, 3 charlie, 4 alpha, 5 NULL.
        insertMasters({QStringLiteral("bravo"), QStringLiteral("Alpha"), QStringLiteral("charlie"), QStringLiteral("alpha")});
        db.execute(QStringLiteral("INSERT INTO m (name) VALUES (NULL)"));
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.open();
        // Row numbers start at 0, so 2 is the third row, id 3.
        q.moveTo(2); // charlie
        // The current row stays charlie, but descending by name puts it first, so its row number
        // becomes 0.
        q.setIndexFieldNames(QStringLiteral("name DESC"));
        QCOMPARE(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("charlie"));
        QCOMPARE(q.recNo(), 0);
        // Keys are separated by ";": NULL (5) first, then Alpha and alpha tie on name and id DESC
        // puts 4 before 2, then bravo (1), charlie (3).
        q.setIndexFieldNames(QStringLiteral("name;id DESC"));
        // NULL first; letter case does not separate Alpha from alpha, the second key does.
        QCOMPARE(column(q, QStringLiteral("id")), (QStringList{"5", "4", "2", "1", "3"}));
        // n is the name length: charlie has 7, the others 5 or NULL, so id 3 leads.
        q.setIndexFieldNames(QStringLiteral("n DESC;id"));
        QCOMPARE(column(q, QStringLiteral("id")).first(), QStringLiteral("3"));
        // An empty list drops the client sort and the server's id order returns.
        q.setIndexFieldNames(QString());
        QCOMPARE(column(q, QStringLiteral("id")), (QStringList{"1", "2", "3", "4", "5"}));
        // An unknown column in the list throws DbError.
        QVERIFY_THROWS_EXCEPTION(DbError, q.setIndexFieldNames(QStringLiteral("nope")));
    }

    // NULL comes first ascending and last descending, rows with equal keys keep
    // the order the server gave them, a second key decides between them; texts
    // compare letter by letter whatever the case (Cyrillic "ё" after "я", as Qt
    // compares them), a shorter text before a longer one it begins.
    void clientSortOrder_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("ids");
        // NULL dates 2 and 5 first in server order, then 4 (1899), then 1 and 3 (same date, server
        // order), then 6.
        QTest::newRow("ascending") << "d" << QStringList{"2", "5", "4", "1", "3", "6"};
        // 6, then the tied 1 and 3 still in server order, 4, then the NULLs 2 and 5 last.
        QTest::newRow("descending") << "d DESC" << QStringList{"6", "1", "3", "4", "2", "5"};
        // The 1921 tie is settled by n ascending: 3 (n 1) before 1 (n 2); the NULLs 2 (n 1) and 5
        // (n 3) keep n order too.
        QTest::newRow("descending, then n") << "d DESC;n" << QStringList{"6", "3", "1", "4", "2", "5"};
        // NULLs by n descending give 5 (3) before 2 (1); the 1921 pair gives 1 (2) before 3 (1).
        QTest::newRow("ascending, then n descending") << "d;n DESC" << QStringList{"5", "2", "4", "1", "3", "6"};
        // The time counts: 5 at 09:59:59 comes before 1, 2 and 3 at 10:00:00, which tie and are
        // ordered 3, 2, 1 by id DESC.
        QTest::newRow("datetime with a time") << "created;id DESC" << QStringList{"4", "6", "5", "3", "2", "1"};
        // NULL (5); "Приказ" (4) before texts it begins; 3 and 6 differ only in case so stay in id
        // order; 1 follows since "пе" sorts before "пр"; "ёж" (2) last.
        QTest::newRow("text") << "name" << QStringList{"5", "4", "3", "6", "1", "2"};
        // The reverse, except that the equal 3 and 6 still keep server order.
        QTest::newRow("text descending") << "name DESC" << QStringList{"2", "1", "3", "6", "4", "5"};
    }

    void clientSortOrder()
    {
        QFETCH(QString, order);
        QFETCH(QStringList, ids);
        db.execute(QStringLiteral(
            "INSERT INTO m (id, d, n, created, name) VALUES (1, '1921-03-05', 2, '2001-01-01 10:00:00', 'Приказ о приёме'), "
            "(2, NULL, 1, '2001-01-01 10:00:00', 'ёж'), (3, '1921-03-05', 1, '2001-01-01 10:00:00', 'ПРИКАЗ О ПЕРЕВОДЕ'), "
            "(4, '1899-12-31', NULL, '1999-12-31 23:59:59', 'Приказ'), (5, NULL, 3, '2001-01-01 09:59:59', NULL), "
            "(6, '2001-01-01', 2, '2000-01-01 00:00:00', 'приказ о переводе')"));
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.open();
        // The order comes from the data row; each row gets a freshly filled table from init.
        q.setIndexFieldNames(order);
        QCOMPARE(column(q, QStringLiteral("id")), ids);
        // A row the program posts sorts among the fetched ones.
        q.append();
        q.fieldByName(QStringLiteral("id"))->setValue(7);
        q.fieldByName(QStringLiteral("d"))->setAsDate(QDate(1921, 3, 5));
        q.fieldByName(QStringLiteral("n"))->setValue(2);
        q.post();
        q.setIndexFieldNames(QStringLiteral("d;n;id DESC"));
        QCOMPARE(column(q, QStringLiteral("id")), (QStringList{"2", "5", "4", "3", "7", "1", "6"}));
    }

    void clientRowFilter()
    {
        insertMasters({QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.open();
        // The current row is "ccc" with n 3, which the filter below hides.
        q.last();
        const int n = q.fieldIndex(QStringLiteral("n"));
        // The column index is found once and captured, so the filter reads each row by index; n <
        // 3 keeps "a" and "bb".
        q.setRowFilter([n](const RowRef& row) { return row.integer(n) < 3; });
        QCOMPARE(q.recordCount(), 2);
        // The hidden current row is left, so the cursor goes to the first visible row.
        QCOMPARE(q.recNo(), 0);
        q.clearRowFilter();
        QCOMPARE(q.recordCount(), 3);
    }

    void appendReadsBackIdAndDefaults()
    {
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m"));
        q.open();
        // Attached after open, so only the append and post changes are counted: into Insert and
        // back to Browse make at least two.
        QSignalSpy state(&q, &Query::stateChanged);
        q.append();
        QCOMPARE(q.state(), Query::State::Insert);
        // On an empty table the unposted appended row already counts as a record.
        QCOMPARE(q.recordCount(), 1);
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("новый"));
        q.post();
        QVERIFY(state.count() >= 2);
        QCOMPARE(q.state(), Query::State::Browse);
        // After post the id field holds the server-assigned AUTO_INCREMENT value.
        QVERIFY(q.field(0)->asInteger() > 0);
        // Only the columns set were sent, so the database's defaults hold.
        QCOMPARE(q.fieldByName(QStringLiteral("note"))->asString(), QStringLiteral("standard"));
        QCOMPARE(q.fieldByName(QStringLiteral("flag"))->asInteger(), 0);
        const QDateTime added = q.fieldByName(QStringLiteral("created"))->asDateTime();
        QVERIFY(added.isValid());

        // created is set to a fixed time and read in again; after an edit that sets only name, it
        // must still read "01.01.2001 10:00:00", so the update did not rewrite it.
        db.execute(QStringLiteral("UPDATE m SET created = '2001-01-01 10:00:00'"));
        q.reopen();
        q.edit();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("изменён"));
        q.post();
        QCOMPARE(q.fieldByName(QStringLiteral("created"))->asString(), QStringLiteral("01.01.2001 10:00:00"));
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM m")), QStringLiteral("изменён"));
    }

    void cancelRemoveAndStates()
    {
        insertMasters({QStringLiteral("a"), QStringLiteral("b")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.open();
        q.last();
        q.append();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("dropped"));
        // The appended row is discarded: two records, the cursor back on the last row (1) and
        // nothing written.
        q.cancel();
        QCOMPARE(q.recordCount(), 2);
        QCOMPARE(q.recNo(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM m")), QStringLiteral("2"));

        // In Browse state setting a field and posting both throw; so does putting non-numeric text
        // into the INT column n.
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(DbError, q.post());
        QVERIFY_THROWS_EXCEPTION(DbError, q.fieldByName(QStringLiteral("n"))->setValue(QStringLiteral("abc")));

        q.first();
        // Deletes id 1 on the server; the cursor lands on the remaining row "b".
        q.remove();
        QCOMPARE(q.recordCount(), 1);
        QCOMPARE(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("b"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM m")), QStringLiteral("1"));

        // Read-only refuses edit, append and remove with DbError.
        q.setReadOnly(true);
        QVERIFY_THROWS_EXCEPTION(DbError, q.edit());
        QVERIFY_THROWS_EXCEPTION(DbError, q.append());
        QVERIFY_THROWS_EXCEPTION(DbError, q.remove());
    }

    void movingPostsAChangedRow()
    {
        insertMasters({QStringLiteral("a"), QStringLiteral("b")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.open();
        q.edit();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("a2"));
        // Moving off a row in Edit posts it first, so id 1 now holds "a2" on the server.
        q.next();
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM m WHERE id = 1")), QStringLiteral("a2"));
        // Closing drops an edit that was not posted.
        q.edit();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("lost"));
        // The edit is on id 2, since next moved there; the server still holds "b" after close.
        q.close();
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM m WHERE id = 2")), QStringLiteral("b"));
    }

    // The embedded server's sessions share rows as a network server's do: a row
    // written again unchanged is found, one another session changed is not.
    void writesFindTheirRowAsRead()
    {
        insertMasters({QStringLiteral("a"), QStringLiteral("b")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        q.open();
        q.edit();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("a"));
        // Writing the value the row already has still finds its row and succeeds.
        q.post();

        // A second session on the same database, so its writes are outside q's read copy.
        Connection other;
        other.setDatabase(QStringLiteral("dstest"));
        other.open();
        // id 1's flag changes under q, so q's next post cannot find the row as read, throws
        // RowChanged and stays in Edit.
        other.execute(QStringLiteral("UPDATE m SET flag = 1 WHERE id = 1"));
        q.edit();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("mine"));
        QVERIFY_THROWS_EXCEPTION(Data::RowChanged, q.post());
        QCOMPARE(q.state(), Query::State::Edit);
        q.cancel();
        // id 2 vanishes under q; removing it through q throws RowChanged.
        other.execute(QStringLiteral("DELETE FROM m WHERE id = 2"));
        q.next();
        QVERIFY_THROWS_EXCEPTION(Data::RowChanged, q.remove());
        // Only id 1 is left, with name "a" and the other session's flag 1, so none of q's refused
        // writes landed.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(name, flag) FROM m")), QStringLiteral("a1"));
    }

    void blobsAreBinary()
    {
        QByteArray bytes;
        // All 256 byte values, followed below by three quoting characters, 259 bytes in all.
        for (int i = 0; i < 256; ++i)
            bytes += char(i);
        // The length is given, so exactly three bytes are taken: apostrophe, backslash, double
        // quote.
        bytes += QByteArray("'\\\"", 3);
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM dt"));
        q.open();
        q.append();
        q.fieldByName(QStringLiteral("data"))->setAsBytes(bytes);
        q.post();
        // The read-back bytes must equal the written ones and the server must store 259 bytes.
        QCOMPARE(q.fieldByName(QStringLiteral("data"))->asBytes(), bytes);
        QCOMPARE(scalar(QStringLiteral("SELECT LENGTH(data) FROM dt")), QString::number(bytes.size()));
    }

    void navigationAndLocate()
    {
        insertMasters({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("Ц")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m ORDER BY id"));
        QSignalSpy moved(&q, &Query::currentChanged);
        q.open();
        // Open puts the cursor on the first row; prior there stays put at row 0 with bof still
        // true.
        QVERIFY(q.bof());
        q.prior();
        QVERIFY(q.bof());
        QCOMPARE(q.recNo(), 0);
        int visited = 0;
        for (q.first(); !q.eof(); q.next())
            ++visited;
        QCOMPARE(visited, 3);
        // A case-insensitive locate finds "Ц" from "ц" and moves to row 2.
        QVERIFY(q.locate(QStringLiteral("name"), QStringLiteral("ц"), Qt::CaseInsensitive));
        QCOMPARE(q.recNo(), 2);
        // A failed locate returns false and leaves the cursor where it was.
        QVERIFY(!q.locate(QStringLiteral("name"), QStringLiteral("zz")));
        QCOMPARE(q.recNo(), 2);
        // The spy was attached before open, so the open, walk and locate moves count.
        QVERIFY(moved.count() >= 3);

        Query empty(&db);
        empty.setSql(QStringLiteral("SELECT * FROM m WHERE 1 = 0"));
        empty.open();
        // With no rows, bof and eof both hold, the row number is -1, and reading a field gives
        // null instead of throwing.
        QVERIFY(empty.isEmpty() && empty.bof() && empty.eof());
        QCOMPARE(empty.recNo(), -1);
        QVERIFY(empty.fieldByName(QStringLiteral("name"))->isNull());
    }

    void fieldChangedSignal()
    {
        insertMasters({QStringLiteral("a")});
        Query q(&db);
        q.setSql(QStringLiteral("SELECT * FROM m"));
        q.open();
        QSignalSpy changed(&q, &Query::fieldChanged);
        q.edit();
        q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("a"));
        QCOMPARE(changed.count(), 1);
        // The signal's first argument is the changed field's index.
        QCOMPARE(changed.first().first().toInt(), q.fieldIndex(QStringLiteral("name")));
        QVERIFY(q.isModified()); // writing the same text still counts as an edit
    }

    void masterDetail()
    {
        // Masters 1 "one" and 2 "two"; dt gives master 1 two details and master 2 one.
        insertMasters({QStringLiteral("one"), QStringLiteral("two")});
        db.execute(QStringLiteral("INSERT INTO dt (m_id, body) VALUES (1, 'a'), (1, 'b'), (2, 'c')"));
        MasterDetail linked(&db);
        Query& master = linked.master;
        Query& detail = linked.detail;
        master.open();
        detail.open();
        QCOMPARE(detail.recordCount(), 2);
        // The detail follows the master to id 2, which has one detail row.
        master.next();
        QCOMPARE(detail.recordCount(), 1);

        // A row appended to the detail gets the master's id.
        detail.append();
        detail.fieldByName(QStringLiteral("body"))->setAsString(QStringLiteral("d"));
        detail.post();
        // m_id is filled from the master's current id through the link.
        QCOMPARE(detail.fieldByName(QStringLiteral("m_id"))->asInteger(), 2);

        // Moving the master posts a changed detail row and cancels an unchanged one.
        detail.first();
        detail.edit();
        detail.fieldByName(QStringLiteral("body"))->setAsString(QStringLiteral("c2"));
        master.first();
        QCOMPARE(scalar(QStringLiteral("SELECT body FROM dt WHERE id = 3")), QStringLiteral("c2"));
        // An appended row with nothing set is cancelled when the master moves, so the count stays
        // at 3 seeded plus "d".
        detail.append();
        master.next();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM dt")), QStringLiteral("4"));

        // Posting the master from its edit state settles its details first.
        master.edit();
        master.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("two!"));
        detail.first();
        detail.edit();
        detail.fieldByName(QStringLiteral("body"))->setAsString(QStringLiteral("settled"));
        // The master's post stores the detail's edit before its own, leaving the detail in Browse
        // with "settled" stored once.
        master.post();
        QCOMPARE(detail.state(), Query::State::Browse);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM dt WHERE body = 'settled'")), QStringLiteral("1"));

        // While the master inserts, a detail row started meanwhile is left alone and
        // receives the new id when it is posted after the master.
        master.append();
        master.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("three"));
        // The inserted master has no id yet, so its detail shows no rows.
        QCOMPARE(detail.recordCount(), 0);
        detail.append();
        detail.fieldByName(QStringLiteral("body"))->setAsString(QStringLiteral("pending"));
        master.post();
        // The master's post leaves the pending detail row in Insert; its own post then writes the
        // new master id into m_id.
        QCOMPARE(detail.state(), Query::State::Insert);
        detail.post();
        QCOMPARE(scalar(QStringLiteral("SELECT m_id FROM dt WHERE body = 'pending'")), master.field(0)->asString());

        // A closed master leaves its details empty.
        master.close();
        // With the master closed, the detail shows no rows.
        QCOMPARE(detail.recordCount(), 0);
    }

    // Whatever reads the master's rows again leaves its current row, so its
    // details settle first, as on a move: a changed detail row is stored. When
    // it cannot be (another workstation changed it meanwhile) the error is
    // thrown, the detail keeps what was typed and the master stays as it was.
    void readingTheMasterAgainSettlesItsDetails_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("refused");
        // Two data rows per entry in readsAgain, one where the store succeeds and one where it is
        // refused.
        for (int how = 0; how < int(std::size(readsAgain)); ++how) {
            QTest::addRow("%s, stored", readsAgain[how].name) << how << false;
            QTest::addRow("%s, refused", readsAgain[how].name) << how << true;
        }
    }

    void readingTheMasterAgainSettlesItsDetails()
    {
        QFETCH(int, how);
        QFETCH(bool, refused);
        // Both names have three letters, so both masters have n 3 and each filter in readsAgain
        // keeps both rows.
        insertMasters({QStringLiteral("one"), QStringLiteral("two")});
        db.execute(QStringLiteral("INSERT INTO dt (m_id, body) VALUES (1, 'a'), (2, 'b')"));
        MasterDetail linked(&db);
        Query& master = linked.master;
        Query& detail = linked.detail;
        master.open();
        detail.open();
        // Master id 2, whose one detail is dt id 2 ("b").
        master.next();
        detail.edit();
        detail.fieldByName(QStringLiteral("body"))->setAsString(QStringLiteral("typed"));
        if (refused)
            db.execute(QStringLiteral("UPDATE dt SET body = 'elsewhere' WHERE id = 2"));

        if (!refused) {
            readsAgain[how].run(master);
            QCOMPARE(scalar(QStringLiteral("SELECT body FROM dt WHERE id = 2")), QStringLiteral("typed"));
            QCOMPARE(detail.state(), Query::State::Browse);
            QVERIFY(master.isActive());
            return;
        }
        // The error comes out of the re-read itself, and the master stays unfiltered with both
        // rows and "two" current, for every way of reading again.
        QVERIFY_THROWS_EXCEPTION(RowChanged, readsAgain[how].run(master));
        QCOMPARE(scalar(QStringLiteral("SELECT body FROM dt WHERE id = 2")), QStringLiteral("elsewhere"));
        QCOMPARE(detail.state(), Query::State::Edit);
        QCOMPARE(detail.fieldByName(QStringLiteral("body"))->asString(), QStringLiteral("typed"));
        QVERIFY(master.isActive());
        QCOMPARE(master.filterSql(), QString());
        QVERIFY(!master.isFiltered());
        QCOMPARE(master.recordCount(), 2);
        QCOMPARE(master.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("two"));
    }

    void sessionKeepsQuotesAndBackslashEscapes()
    {
        // A server whose default treats "..." as a name, or a backslash as a plain
        // character, must not change what the program's WHERE fragments mean.
        db.execute(QStringLiteral("SET GLOBAL sql_mode = 'ANSI,NO_BACKSLASH_ESCAPES,STRICT_ALL_TABLES'"));
        // Opened while the global mode is ANSI with no backslash escapes, so the new session
        // starts with that mode; resetting it afterwards affects only later sessions.
        Connection other;
        other.open();
        db.execute(QStringLiteral("SET GLOBAL sql_mode = DEFAULT"));
        other.execute(QStringLiteral("USE dstest"));
        insertMasters({QStringLiteral("say \"hi\"")});
        Query q(&other);
        q.setSql(QStringLiteral("SELECT name, @@SESSION.sql_mode FROM m"));
        // Double quotes delimit a string and the backslash escapes a quote; it matches only if the
        // session reads them that way.
        q.setFilterSql(QStringLiteral("name LIKE \"%\\\"hi%\""));
        q.open();
        QCOMPARE(q.recordCount(), 1);
        // The strict setting from the global mode is still in the session's mode.
        QVERIFY(q.field(1)->asString().contains(QLatin1String("STRICT_ALL_TABLES")));
    }

    void detailRefreshedOnDemand()
    {
        insertMasters({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
        db.execute(QStringLiteral("INSERT INTO dt (m_id, body) VALUES (1, 'a'), (3, 'b'), (3, 'c')"));
        MasterDetail linked(&db);
        Query& master = linked.master;
        Query& detail = linked.detail;
        // Set before open, so the detail does not query on each master move.
        detail.setRefreshOnDemand(true);
        master.open();
        detail.open();
        Query status(&db);
        status.setSql(QStringLiteral("SHOW SESSION STATUS LIKE 'Com_select'"));
        // Reads the server's SELECT counter through a fresh reopen of the status query.
        auto count = [&status] {
            status.reopen();
            return status.field(1)->asInteger();
        };
        const int before = count();
        master.next();
        master.next();
        QCOMPARE(count(), before); // moving the master asked the server nothing for the detail
        QCOMPARE(detail.recordCount(), 2); // reading it does, and gets the current rows
        QCOMPARE(count(), before + 1);
        QCOMPARE(detail.fieldByName(QStringLiteral("body"))->asString(), QStringLiteral("b"));
        master.first();
        // Moving back to master 1 and reading the detail again gives its current row "a".
        QCOMPARE(detail.fieldByName(QStringLiteral("body"))->asString(), QStringLiteral("a"));
    }

    void viewsAcceptInsertsWithIds()
    {
        // A view over base, so the query's writes have to go through the view to the table.
        db.execute(QStringLiteral("CREATE TABLE base (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, title VARCHAR(50))"));
        db.execute(QStringLiteral("CREATE VIEW v_base AS SELECT id, title FROM base"));
        Query q(&db);
        q.setSql(QStringLiteral("SELECT id, title FROM v_base"));
        q.open();
        q.append();
        q.fieldByName(QStringLiteral("title"))->setAsString(QStringLiteral("Совет"));
        q.post();
        // The id assigned by the table's AUTO_INCREMENT is read back through the view.
        QCOMPARE(q.field(0)->asInteger(), 1);
        q.edit();
        q.fieldByName(QStringLiteral("title"))->setAsString(QStringLiteral("Совет 2"));
        q.post();
        QCOMPARE(scalar(QStringLiteral("SELECT title FROM base")), QStringLiteral("Совет 2"));
        // Removing through the view deletes the row from base.
        q.remove();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM base")), QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(DatasetTest)
#include "test_dataset.moc"
