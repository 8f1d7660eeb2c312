// The rules on document rows, run twice: on the embedded server and on a real
// MariaDB server over the network, the shared catalogue of several workstations.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "support/CatalogFixture.h"
#include "support/TestServer.h"

#include <QtTest>

using Data::Query;

// Each test function works on the document query of a fresh catalogue, over the server chosen by
// the constructor; main runs one instance per server.
class RecordRulesTest : public QObject {
    Q_OBJECT
public:
    explicit RecordRulesTest(unsigned networkPort = 0) : m_port(networkPort) {}

private:
    // Passed to the fixture; any other value is the network server's port.
    unsigned m_port; // 0: the embedded server
    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    TDBMod* mod = nullptr;

    // Reads a column of the current document row by name.
    Data::Field* f(const char* name) { return mod->myDocs->fieldByName(QLatin1String(name)); }

    QString scalar(const QString& sql) { return fixture->scalar(sql); }

    // Posts a document with the given column values and leaves it current.
    void addDocument(const QList<std::pair<const char*, QVariant>>& values)
    {
        mod->myDocs->append();
        for (const auto& [name, value] : values)
            f(name)->setValue(value);
        mod->myDocs->post();
    }

private slots:
    void init()
    {
        // A new fixture is made for every test function; the counts checked below assume it starts
        // with no documents.
        fixture = std::make_unique<TestSupport::CatalogFixture>(m_port);
        mod = fixture->mod();
        mod->myDocs->open();
    }

    void cleanup()
    {
        // The fixture goes first, and mod goes with it, since mod was taken from it.
        fixture.reset();
        mod = nullptr;
    }

    void newDocumentCopyModes_data()
    {
        QTest::addColumn<bool>("copyBase");
        QTest::addColumn<bool>("copyAll");
        QTest::addColumn<QStringList>("expected"); // fnum onum dnum list date_func media_type caption year month day
        // The base copy takes the numbers and advances the sheet from 7 to 8, but writes N and
        // media_type 1 instead of copying them. The full copy also takes date_func, media_type,
        // caption and year, and copyAll alone gives the same as both. Month and day 0 read as
        // empty.
        QTest::newRow("base") << true << false
                              << QStringList{"12", "3", "45", "8", "N", "1", "", "", "", ""};
        QTest::newRow("all") << true << true
                             << QStringList{"12", "3", "45", "8", "=", "2", "Об отводе земли", "1921", "", ""};
        QTest::newRow("all without base") << false << true
                                          << QStringList{"12", "3", "45", "8", "=", "2", "Об отводе земли", "1921", "", ""};
        // Without either copy, only media_type has a value, 1.
        QTest::newRow("neither") << false << false << QStringList{"", "", "", "", "", "1", "", "", "", ""};
    }
    void newDocumentCopyModes()
    {
        QFETCH(bool, copyBase);
        QFETCH(bool, copyAll);
        QFETCH(QStringList, expected);
        addDocument({{"fnum", "12"}, {"onum", "3"}, {"dnum", "45"}, {"list", 7}, {"caption", "Об отводе земли"},
                     {"num", "15"}, {"doctype", 2}, {"authority", 1}, {"media_type", 2}});
        // Imported rows carry "=" and a year without month or day.
        mod->myDocs->edit();
        f("date_func")->setAsString(QStringLiteral("="));
        mod->myDocs->post();
        // The year is set directly on the server with no WHERE, as the catalogue holds this one
        // row; reopen makes the query see it.
        mod->MyServer->execute(QStringLiteral("UPDATE documents SET year = 1921, month = 0, day = 0"));
        mod->myDocs->reopen();

        // NewDocument leaves the query inserting, and the columns it does not copy stay null. The
        // cancel at the end discards the row.
        mod->NewDocument(copyBase, copyAll);
        QCOMPARE(mod->myDocs->state(), Query::State::Insert);
        const char* names[] = {"fnum", "onum", "dnum", "list", "date_func", "media_type", "caption", "year", "month", "day"};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(f(names[i])->asString(), expected[i]);
        for (const char* untouched : {"num", "doc_date", "doctype", "authority", "topic_list", "access", "file"})
            QVERIFY2(f(untouched)->isNull(), untouched);
        mod->myDocs->cancel();
    }

    void newDocumentSheetIsSixteenBit_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("next");
        QTest::newRow("7") << 7 << 8;
        QTest::newRow("65535") << 65535 << 65536;
        // The sheet number is read as 16 bits, so 70000 becomes 70000 − 65536 = 4464 and the next
        // is 4465. 65535 still advances to 65536.
        QTest::newRow("70000 read as 4464") << 70000 << 4465;
    }
    void newDocumentSheetIsSixteenBit()
    {
        QFETCH(int, sheet);
        QFETCH(int, next);
        addDocument({{"list", sheet}});
        mod->NewDocument(true, false);
        QCOMPARE(f("list")->asInteger(), next);
    }

    void newDocumentOnEmptyCatalogue()
    {
        // With nothing to copy from, the numbers stay empty and the sheet starts at 1.
        mod->NewDocument(true, false);
        QCOMPARE(f("fnum")->asString(), QString());
        QCOMPARE(f("list")->asInteger(), 1);
        // A full copy of a row without a date function writes "N".
        mod->myDocs->cancel();
        mod->NewDocument(false, true);
        QCOMPARE(f("date_func")->asString(), QStringLiteral("N"));
    }

    void derivations_data()
    {
        QTest::addColumn<QString>("fnum");
        QTest::addColumn<QString>("onum");
        QTest::addColumn<QString>("dnum");
        QTest::addColumn<QString>("num");
        QTest::addColumn<int>("fondId");
        QTest::addColumn<int>("opisId"); // opis_id was 99 before the post
        QTest::addColumn<int>("unitId");
        QTest::addColumn<int>("numInt");
        // fnum and num skip leading letters: Р-123 gives 123 and № 0012 gives 12. onum and dnum do
        // not: б7 or an empty onum leaves opis_id at 99, and а12 gives unit_id 0. Leading blanks
        // are skipped, and a value past 32 bits gives 0.
        QTest::newRow("plain") << "12" << "3" << "45" << "15" << 12 << 3 << 45 << 15;
        QTest::newRow("letters after") << "Р-123" << "7б" << "12а" << "45-п" << 123 << 7 << 12 << 45;
        QTest::newRow("letters before") << "12/3" << "б7" << "а12" << "№ 0012" << 12 << 99 << 0 << 12;
        QTest::newRow("empty") << "" << "" << "" << "" << 0 << 99 << 0 << 0;
        QTest::newRow("leading blanks") << "  5" << "  8" << " 9" << "x" << 5 << 8 << 9 << 0;
        QTest::newRow("beyond 32 bits") << "99999999999" << "1" << "1" << "12345678901" << 0 << 1 << 1 << 0;
    }
    void derivations()
    {
        QFETCH(QString, fnum);
        QFETCH(QString, onum);
        QFETCH(QString, dnum);
        QFETCH(QString, num);
        // opis_id is set first so the rows can show when onum leaves it unchanged.
        addDocument({{"opis_id", 99}});
        mod->myDocs->edit();
        f("fnum")->setAsString(fnum);
        f("onum")->setAsString(onum);
        f("dnum")->setAsString(dnum);
        f("num")->setAsString(num);
        mod->myDocs->post();
        QTEST(f("fond_id")->asInteger(), "fondId");
        QTEST(f("opis_id")->asInteger(), "opisId");
        QTEST(f("unit_id")->asInteger(), "unitId");
        QTEST(f("num_int")->asInteger(), "numInt");
    }

    void dateParts()
    {
        addDocument({{"doc_date", QDate(1921, 3, 5)}});
        QCOMPARE(f("year")->asInteger(), 1921);
        QCOMPARE(f("month")->asInteger(), 3);
        QCOMPARE(f("day")->asInteger(), 5);
        // custom_date is the date as dd.MM.yyyy text.
        QCOMPARE(f("custom_date")->asString(), QStringLiteral("05.03.1921"));
        // Without a date the parts are 0 and the text empty.
        mod->myDocs->edit();
        f("doc_date")->clear();
        mod->myDocs->post();
        QCOMPARE(f("year")->asInteger(), 0);
        QCOMPARE(f("month")->asInteger(), 0);
        QCOMPARE(f("custom_date")->asString(), QString());
    }

    void databaseFillsIdAndDateAdded()
    {
        addDocument({{"caption", "a"}});
        QVERIFY(f("id")->asInteger() > 0);
        QVERIFY(f("date_added")->asDateTime().isValid());
        QCOMPARE(f("file")->asInteger(), 0);
        // An older date_added is written straight to the server. After the edit below it is still
        // there, so posting a change keeps date_added.
        mod->MyServer->execute(QStringLiteral("UPDATE documents SET date_added = '2000-01-02 03:04:05'"));
        mod->myDocs->reopen();
        mod->myDocs->edit();
        f("caption")->setAsString(QStringLiteral("b"));
        mod->myDocs->post();
        QCOMPARE(scalar(QStringLiteral("SELECT date_added FROM documents")), QStringLiteral("02.01.2000 3:04:05"));
    }

    void defaultOrderIsFondThenFnum()
    {
        // The rows are inserted out of order. The fond_id taken from each fnum is 2, 10, 1 and 1,
        // so sorting by fond_id and then fnum gives 1, Р-1, Р-2, 10 rather than text order.
        for (const char* fnum : {"Р-2", "10", "1", "Р-1"})
            addDocument({{"fnum", fnum}});
        mod->myDocs->reopen();
        QStringList order;
        for (mod->myDocs->first(); !mod->myDocs->eof(); mod->myDocs->next())
            order << f("fnum")->asString();
        QCOMPARE(order, (QStringList{"1", "Р-1", "Р-2", "10"}));
    }

    void deleteRemovesCopiesAndKeepsContent()
    {
        addDocument({{"caption", "с копиями"}});
        const QString id = f("id")->asString();
        // The document gets three copies and one content row; the delete must remove the copies
        // but leave the content.
        for (int i = 0; i < 3; ++i)
            mod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, format) VALUES (?, 1)"), QVariantList{id.toInt()});
        mod->MyServer->execute(QStringLiteral("INSERT INTO content (doc_id, content) VALUES (?, 'текст')"), QVariantList{id.toInt()});
        mod->DeleteDocument();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM documents")), QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM photos")), QStringLiteral("0"));
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM content")), QStringLiteral("1"));
    }

    void failedDeleteKeepsCopies()
    {
        addDocument({{"caption", "защищён"}});
        mod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, format) VALUES (?, 1)"), QVariantList{f("id")->asInteger()});
        // The trigger makes the server refuse the delete. The copy is still there afterwards, so a
        // refused delete removes no copies, and the row stays in the query.
        mod->MyServer->execute(QStringLiteral(
            "CREATE TRIGGER refuse_delete BEFORE DELETE ON documents FOR EACH ROW "
            "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'"));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->DeleteDocument());
        QCOMPARE(mod->myDocs->recordCount(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM photos")), QStringLiteral("1"));
    }

    void newContentRow()
    {
        addDocument({{"caption", "без содержания"}});
        mod->myContent->open();
        QVERIFY(mod->myContent->isEmpty());
        mod->myContent->append();
        // Right after append, columns 2 and 3 are already non-null, with column 2 an empty string.
        // doc_id is filled with the current document's id, as the last check shows.
        QCOMPARE(mod->myContent->field(2)->asString(), QString());
        QVERIFY(!mod->myContent->field(2)->isNull());
        QVERIFY(!mod->myContent->field(3)->isNull());
        mod->myContent->fieldByName(QStringLiteral("summary"))->setAsString(QStringLiteral("кратко"));
        mod->myContent->post();
        QCOMPARE(scalar(QStringLiteral("SELECT doc_id FROM content")), f("id")->asString());
    }

    void captions_data()
    {
        QTest::addColumn<int>("doctype");
        QTest::addColumn<QString>("caption");
        QTest::newRow("order") << 2 << "Приказ № 15 от 01.02.2003";
        // Document types 6 and 42 give no type name before the number, only the leading space.
        QTest::newRow("scanned") << 6 << " № 15 от 01.02.2003";
        QTest::newRow("unknown") << 42 << " № 15 от 01.02.2003";
    }
    void captions()
    {
        QFETCH(int, doctype);
        addDocument({{"doctype", doctype}, {"num", "15"}, {"doc_date", QDate(2003, 2, 1)}});
        QTEST(mod->GetDocTitle(), "caption");
        mod->NewDocument(false, false);
        // A new, unposted document has a fixed title instead of its number and date.
        QCOMPARE(mod->GetDocTitle(), QStringLiteral("Новый документ"));
    }

    void deletedReferenceKeepsNumber()
    {
        addDocument({{"authority", 2}, {"doctype", 3}});
        // The reference row is deleted through its view; after reopen the document still holds the
        // number 2.
        mod->MyServer->execute(QStringLiteral("DELETE FROM v_authority WHERE id = 2"));
        mod->myDocs->reopen();
        QCOMPARE(f("authority")->asInteger(), 2);
    }

    void referenceBooksTakeInsertsThroughViews()
    {
        mod->myAuthority->open();
        const int before = mod->myAuthority->recordCount();
        mod->myAuthority->append();
        mod->myAuthority->fieldByName(QStringLiteral("authority_name"))->setAsString(QStringLiteral("Ревком"));
        mod->myAuthority->post();
        // The new id comes from the server and is larger than the row count before the insert. The
        // document types hold six rows, and the current one after open is Постановление.
        QVERIFY(mod->myAuthority->field(0)->asInteger() > before);
        mod->myDocTypes->open();
        QCOMPARE(mod->myDocTypes->recordCount(), 6);
        QCOMPARE(mod->myDocTypes->fieldByName(QStringLiteral("doctype_name"))->asString(), QStringLiteral("Постановление"));
    }

    void postIfEditing()
    {
        addDocument({{"caption", "x"}});
        mod->PostIfEditing(mod->myDocs); // browse: nothing happens
        mod->myDocs->edit();
        f("caption")->setAsString(QStringLiteral("y"));
        // In edit state PostIfEditing posts, which returns the query to browse and puts the change
        // on the server.
        mod->PostIfEditing(mod->myDocs);
        QCOMPARE(mod->myDocs->state(), Query::State::Browse);
        QCOMPARE(scalar(QStringLiteral("SELECT caption FROM documents")), QStringLiteral("y"));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The embedded server is started once for the process, before the first run. The second run
    // goes to a network server; if that cannot start, the failures count one more.
    TestSupport::startEmbedded();
    RecordRulesTest embedded;
    int failures = QTest::qExec(&embedded, argc, argv);

    TestSupport::NetworkServer server;
    QString error;
    if (!server.start(&error)) {
        qCritical("network server: %s", qPrintable(error));
        return failures + 1;
    }
    RecordRulesTest network(server.port());
    failures += QTest::qExec(&network, argc, argv);
    // The exit code is the sum of failed tests from both runs.
    return failures;
}
#include "test_record_rules.moc"
