// A change of several statements lands whole or not at all: the scope guard,
// what a dataset shows of a write whose transaction is rolled back, and the data
// module's operations when their last statement is refused.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Transaction.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/CatalogFixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <map>
#include <stdexcept>

using Data::Query;

namespace {

// A fixed clock for the scripted shell. attachingMarksTheDocument expects it back both as a
// QDateTime and as the server's text "2024-05-06 07:08:09".
const QDateTime Now(QDate(2024, 5, 6), QTime(7, 8, 9));

// Thrown only to leave a transaction's scope by unwinding, and caught right outside it, so only
// the scope guard decides the outcome. Because it is its own type, a DbError or any other
// exception still reaches QtTest and fails the case.
struct Abandoned : std::runtime_error {
    Abandoned() : std::runtime_error("abandoned") {}
};

// The rows of a dataset as it shows them (ids in its order, the current row
// marked with "*"), read without moving it.
QStringList shownRows(const Query& q, const QString& column = QStringLiteral("name"))
{
    // Reads cells by position through cellAt, so recNo never moves. With makeNames' three rows and
    // position 1 current, the result is {"1 one", "2 two *", "3 three"}.
    QStringList rows;
    const int id = q.fieldIndex(QStringLiteral("id"));
    const int value = q.fieldIndex(column);
    for (int p = 0; p < q.recordCount(); ++p) {
        // Field::toText formats each cell by its field's type, so ids and names compare as text.
        const auto text = [&](int c) { return Data::Field::toText(q.field(c)->type(), q.cellAt(p, c)); };
        rows << text(id) + QLatin1Char(' ') + text(value) + (p == q.recNo() ? QStringLiteral(" *") : QString());
    }
    return rows;
}

} // namespace

// Each case gets a fresh catalogue from init, and cleanup drops it, so no case sees another's
// rows, triggers or open transaction.
class TransactionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // Its clock is set to Now in init, which is what date_scan is compared against.
    std::unique_ptr<ScriptedShell> shell;
    // Built on the shell, and released before it in cleanup.
    std::unique_ptr<ScopedShell> useShell;
    std::unique_ptr<QTemporaryDir> dir;
    // Borrowed from the fixture and not owned here. It is nulled in cleanup once the fixture is
    // gone.
    TDBMod* mod = nullptr;

    // Valid only between init and cleanup, while mod points into a live fixture.
    Data::Connection& server() { return *mod->MyServer; }
    QString scalar(const QString& sql) const { return fixture->scalar(sql); }

    // Every table of the catalogue, by its checksum: equal before and after
    // means nothing at all was changed.
    QStringList everything()
    {
        // CHECKSUM TABLE yields one row per listed table, with its name and its checksum. Two
        // lists compare equal only if no listed table changed at all.
        Query q(mod->MyServer);
        q.setSql(QStringLiteral("CHECKSUM TABLE documents, photos, topics, content, settings"));
        q.open();
        QStringList sums;
        for (q.first(); !q.eof(); q.next())
            sums << q.field(0)->asString() + QLatin1Char(' ') + q.field(1)->asString();
        return sums;
    }

    QString makeFile(const QString& name, const QByteArray& content)
    {
        // The QFile closes when it goes out of scope on return, so the content is written before
        // the caller uses the path.
        QFile f(dir->filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return f.fileName();
    }

    // A table the dataset cases write: three rows.
    void makeNames(Query& q)
    {
        // AUTO_INCREMENT numbers the three rows 1, 2 and 3, which are the ids shownRows prints.
        server().execute(QStringLiteral("CREATE TABLE names (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20))"));
        server().execute(QStringLiteral("INSERT INTO names (name) VALUES ('one'), ('two'), ('three')"));
        q.setSql(QStringLiteral("SELECT * FROM names"));
        q.open();
        // Position 1 is id 2, "two". This is the row marked "*" in the expected lists before any
        // write.
        q.moveTo(1);
    }

private slots:
    void init()
    {
        // The fixture comes first, because mod is taken from it.
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
        shell = std::make_unique<ScriptedShell>();
        // The clock is set before the ScopedShell is made from the shell.
        shell->setNow(Now);
        useShell = std::make_unique<ScopedShell>(*shell);
        dir = std::make_unique<QTemporaryDir>();
        // The documents dataset is opened so the data module's operations and the checks work on
        // an active dataset.
        mod->myDocs->open();
    }

    void cleanup()
    {
        useShell.reset();
        shell.reset();
        fixture.reset();
        dir.reset();
        mod = nullptr;
    }

    void scopeDecidesTheOutcome_data()
    {
        QTest::addColumn<QString>("exit");
        QTest::addColumn<int>("kept");
        // Only an explicit commit keeps the two topics. Both the exception and the plain return
        // leave the scope uncommitted, so nothing is kept.
        QTest::newRow("committed") << "commit" << 2;
        QTest::newRow("left by an exception") << "throw" << 0;
        QTest::newRow("left without a commit") << "return" << 0;
    }
    void scopeDecidesTheOutcome()
    {
        QFETCH(QString, exit);
        QFETCH(int, kept);
        try {
            Data::Transaction transaction(server());
            server().execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES ('a', 1), ('b', 1)"));
            // The UPDATE is also inside the transaction. The count below checks only the topics,
            // so the row count is what tells the cases apart.
            server().execute(QStringLiteral("UPDATE documents SET caption = 'x'"));
            if (exit == QLatin1String("throw"))
                throw Abandoned();
            if (exit == QLatin1String("commit"))
                transaction.commit();
        } catch (const Abandoned&) {
        }
        // In every case, no transaction is left open once the scope ends.
        QVERIFY(!server().inTransaction());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM topics WHERE parent_id = 1")).toInt(), kept);
    }

    // The server would commit the open transaction silently on a second START.
    void oneTransactionAtATime()
    {
        Data::Transaction outer(server());
        server().execute(QStringLiteral("INSERT INTO topics (topic, parent_id) VALUES ('a', 1)"));
        // A second Transaction on a connection already in one must throw instead of starting
        // again.
        QVERIFY_THROWS_EXCEPTION(Data::DbError, Data::Transaction inner(server()));
        server().rollback();
        // A count of 0 after the manual rollback shows that the refused inner attempt did not
        // commit the outer insert.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM topics WHERE parent_id = 1")), QStringLiteral("0"));
    }

    // A write the dataset made (or read) inside a transaction that is then rolled
    // back: the dataset shows the rows the server has, current row included.
    void datasetFollowsARollback_data()
    {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QStringList>("shown"); // after the rollback
        const QStringList before{"1 one", "2 two *", "3 three"};
        // The inserted row 4 is gone after the rollback, and the current row falls to the last
        // remaining one, id 3.
        QTest::newRow("a posted new row") << "insert" << QStringList{"1 one", "2 two", "3 three *"};
        QTest::newRow("a posted change") << "edit" << before;
        QTest::newRow("a deleted row") << "remove" << before;
        QTest::newRow("a row read again") << "refresh" << before;
        // Reopening puts the current row on the first row. After the rollback it stays there, on
        // id 1.
        QTest::newRow("a new row, then all read again") << "insert, reopen" << QStringList{"1 one *", "2 two", "3 three"};
        QTest::newRow("change and delete") << "edit, remove" << before;
    }
    void datasetFollowsARollback()
    {
        QFETCH(QString, write);
        QFETCH(QStringList, shown);
        Query q(mod->MyServer);
        makeNames(q);
        // The write column is split on ", " and its steps run in order, so "edit, remove" edits
        // and then deletes. An unknown step name makes at() throw std::out_of_range, which fails
        // the case.
        const std::map<QString, std::function<void()>> writes{
            {QStringLiteral("insert"), [&] {
                 q.append();
                 q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("four"));
                 q.post();
             }},
            {QStringLiteral("edit"), [&] {
                 q.edit();
                 q.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("changed"));
                 q.post();
             }},
            {QStringLiteral("remove"), [&] { q.remove(); }},
            {QStringLiteral("refresh"), [&] {
                 // The row is changed by a plain statement inside the transaction. The dataset
                 // must first show "behind", and then "two" again after the rollback.
                 server().execute(QStringLiteral("UPDATE names SET name = 'behind' WHERE id = 2"));
                 q.refreshCurrentRow();
                 QCOMPARE(q.fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("behind"));
             }},
            {QStringLiteral("reopen"), [&] { q.reopen(); }},
        };
        try {
            Data::Transaction transaction(server());
            for (const QString& step : write.split(QStringLiteral(", ")))
                writes.at(step)();
            // Leaves the transaction by unwinding, never committed, as a failure inside an
            // operation would.
            throw Abandoned();
        } catch (const Abandoned&) {
        }
        // The dataset is back in Browse, not left in Insert or Edit by the rolled-back write.
        QCOMPARE(q.state(), Query::State::Browse);
        QCOMPARE(shownRows(q), shown);
        Query fresh(mod->MyServer);
        fresh.setSql(QStringLiteral("SELECT * FROM names"));
        fresh.open();
        // With the current-row marks removed, the dataset must match a fresh read of the server
        // row for row.
        QCOMPARE(shownRows(q).replaceInStrings(QStringLiteral(" *"), QString()),
                 shownRows(fresh).replaceInStrings(QStringLiteral(" *"), QString()));
    }

    // Each operation of several statements, its last statement refused by the
    // server: nothing of it is left, and the datasets show what the server has.
    void lastStatementRefused_data()
    {
        QTest::addColumn<QString>("operation");
        // Each trigger is aimed at the statement the row's name calls the last of that operation.
        QTest::addColumn<QString>("refusal"); // a trigger that fails the last statement
        QTest::newRow("import: the copy") << "import" << "BEFORE INSERT ON photos";
        QTest::newRow("attach: the document's mark") << "attach" << "BEFORE UPDATE ON documents";
        QTest::newRow("delete a document: its copies") << "delete document" << "BEFORE DELETE ON photos";
        QTest::newRow("delete a topic: the last of the subtree") << "delete topic" << "BEFORE DELETE ON topics";
    }
    void lastStatementRefused()
    {
        QFETCH(QString, operation);
        QFETCH(QString, refusal);
        // One document and a three-level chain of topics are made before the trigger exists, so
        // their statements are not refused.
        mod->ImportFile(makeFile(QStringLiteral("ф.1.pdf"), "%PDF-1"));
        const int top = mod->AddTopic(QStringLiteral("верх"), 1);
        const int middle = mod->AddTopic(QStringLiteral("середина"), top);
        const int bottom = mod->AddTopic(QStringLiteral("низ"), middle);
        // For a topic deletion, only the row of the bottom topic is refused. The other rows of the
        // subtree pass, so the failure comes late in the operation. The other operations refuse
        // every row.
        const QString condition = operation == QLatin1String("delete topic") ? QStringLiteral("OLD.id = %1").arg(bottom)
                                                                             : QStringLiteral("TRUE");
        // SQLSTATE '45000' raises a user-defined error, and its text imitates a full disk.
        server().execute(QStringLiteral("CREATE TRIGGER refuse %1 FOR EACH ROW IF %2 THEN "
                                        "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No space left on device'; END IF")
                             .arg(refusal, condition));
        mod->myThumbs->open();
        // The snapshots are taken after the trigger exists, so any difference afterwards comes
        // only from the operation.
        const QStringList before = everything();
        const QStringList docsBefore = shownRows(*mod->myDocs, QStringLiteral("file"));

        if (operation == QLatin1String("import"))
            QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->ImportFile(makeFile(QStringLiteral("ф.2.pdf"), "%PDF-2")));
        else if (operation == QLatin1String("attach"))
            QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->AddFileAsIs(makeFile(QStringLiteral("ещё.pdf"), "%PDF-3")));
        else if (operation == QLatin1String("delete document"))
            QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->DeleteDocument());
        else
            QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->DeleteTopic(top));

        QVERIFY(!server().inTransaction());
        QCOMPARE(everything(), before);
        QCOMPARE(shownRows(*mod->myDocs, QStringLiteral("file")), docsBefore);
        QCOMPARE(mod->myDocs->state(), Query::State::Browse);
        // The photos dataset is checked only when it is open. Then it must still show the one copy
        // from the first import.
        if (mod->myPhotos->isActive())
            QCOMPARE(mod->myPhotos->recordCount(), 1);
        // The one thumbnail from the first import must still be shown, not a dataset emptied or
        // reloaded into a different state.
        QCOMPARE(mod->myThumbs->recordCount(), 1);
    }

    // Attaching a file marks the document in the same transaction, and the
    // dataset shows the mark at once.
    void attachingMarksTheDocument()
    {
        mod->myDocs->append();
        mod->myDocs->fieldByName(QStringLiteral("caption"))->setAsString(QStringLiteral("Акт"));
        // The document is posted first, so the attach works on a stored row.
        mod->myDocs->post();
        mod->AddFileAsIs(makeFile(QStringLiteral("акт.pdf"), "%PDF"));
        // The mark and the scan date appear in the dataset without a reopen. The date is the
        // scripted clock's Now.
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("file"))->asInteger(), 1);
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("date_scan"))->asDateTime(), Now);
        // CONCAT reads back the server's own text form, proving the mark and date were stored and
        // not only shown.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(file, ' ', date_scan) FROM documents")),
                 QStringLiteral("1 2024-05-06 07:08:09"));
    }

    // The card holds the row in editing while a copy is attached: the mark is
    // stored and shown, and what was typed stays the card's to post or drop.
    void attachingWhileTheCardEdits_data()
    {
        QTest::addColumn<bool>("post");
        QTest::addColumn<QString>("caption");
        QTest::newRow("card posted") << true << "Новое";
        QTest::newRow("card cancelled") << false << "Старое";
    }
    void attachingWhileTheCardEdits()
    {
        QFETCH(bool, post);
        QFETCH(QString, caption);
        mod->myDocs->append();
        mod->myDocs->fieldByName(QStringLiteral("caption"))->setAsString(QStringLiteral("Старое"));
        mod->myDocs->post();
        // The edit is left open with a typed caption, as a card would hold it.
        mod->myDocs->edit();
        mod->myDocs->fieldByName(QStringLiteral("caption"))->setAsString(QStringLiteral("Новое"));

        // Attaching must not post or cancel the card's edit.
        mod->AddFileAsIs(makeFile(QStringLiteral("акт.pdf"), "%PDF"));
        QCOMPARE(mod->myDocs->state(), Query::State::Edit);
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("caption"))->asString(), QStringLiteral("Новое"));
        // The stored mark is already visible in the row being edited.
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("file"))->asInteger(), 1);

        if (post)
            mod->myDocs->post();
        else
            mod->myDocs->cancel();
        // The mark stays stored either way. Only the caption depends on the card: "Новое" if
        // posted, "Старое" if cancelled.
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(file, ' ', caption) FROM documents")), QStringLiteral("1 ") + caption);
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("file"))->asInteger(), 1);
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("caption"))->asString(), caption);
    }
};

QTEST_MAIN(TransactionTest)
#include "test_transaction.moc"
