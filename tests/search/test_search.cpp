// The quick search over document titles. Fragments are checked as text and then
// run by the embedded server on a real catalogue; the text rules it shares with
// the other searches are in test_search_text.cpp.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "support/CatalogFixture.h"

#include <QtTest>

#include <memory>

// Texts that hold both quotes and backslashes are written as ordinary escaped
// literals: moc's lexer loses its place in raw strings that mix the two.

class SearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // Points into the fixture that owns it, so it is valid only between init and cleanup; cleanup
    // resets the fixture first and then clears this pointer so no test reaches a destroyed module.
    TDBMod* mod = nullptr;

    // Inserts through the server with bound parameters, so captions holding quotes, backslashes or
    // line breaks are stored exactly as written, apart from the escaping that QuickSearch itself
    // is tested on.
    void addDocument(const QString& caption, const QString& fnum = QStringLiteral("1"), int file = 0)
    {
        mod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption, fnum, file) VALUES (?, ?, ?)"),
                               QVariantList{caption, fnum, file});
    }

    // The titles of the rows myDocs holds now, sorted.
    QStringList shownCaptions()
    {
        QStringList captions;
        // Walks myDocs from its first row to eof and leaves the cursor at the end; the sort makes
        // comparisons independent of the order the server returns rows in.
        for (mod->myDocs->first(); !mod->myDocs->eof(); mod->myDocs->next())
            captions << mod->myDocs->fieldByName(QStringLiteral("caption"))->asString();
        captions.sort();
        return captions;
    }

private slots:
    void init()
    {
        // QtTest calls init before each test function, so every test starts on a new catalogue
        // that holds only the documents it adds itself.
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
    }

    void cleanup()
    {
        fixture.reset();
        mod = nullptr;
    }

    // ---- the fragment -------------------------------------------------------

    void fragment_data()
    {
        QTest::addColumn<QString>("text");
        // The year-operator codes used by the rows below are 0 for none, 1 for =, 2 for < and 3
        // for >.
        QTest::addColumn<int>("year"); // -1: the year box is empty
        QTest::addColumn<int>("yearOp");
        QTest::addColumn<bool>("phrase");
        QTest::addColumn<bool>("inCurrent");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");

        const QString one = R"(caption LIKE "%приказ%")";
        // Runs of blanks split words and never make empty ones; each word becomes its own LIKE,
        // and the LIKEs are joined with AND.
        QTest::newRow("two words, runs of blanks") << "  приказ    школе " << -1 << 0 << false << false << ""
                                                   << R"(caption LIKE "%приказ%" AND caption LIKE "%школе%")";
        QTest::newRow("one word") << "приказ" << -1 << 0 << false << false << "" << one;
        QTest::newRow("whole phrase") << "приказ школе" << -1 << 0 << true << false << ""
                                      << R"(caption LIKE "%приказ школе%")";
        // In a phrase the whole text is one LIKE, with each double quote and apostrophe escaped by
        // a backslash.
        QTest::newRow("phrase keeps quotes, escaped") << R"(о "Заре" д'Арк)" << -1 << 0 << true << false << ""
                                                      << "caption LIKE \"%о \\\"Заре\\\" д\\'Арк%\"";
        QTest::newRow("quoted stretch, escaped") << "x\"y z\"w v" << -1 << 0 << false << false << ""
                                                 << "caption LIKE \"%x\\\"y z\\\"w%\" AND caption LIKE \"%v%\"";
        QTest::newRow("backslashes") << R"(C:\Temp\)" << -1 << 0 << false << false << ""
                                     << "caption LIKE \"%C:\\\\\\\\Temp\\\\\\\\%\"";
        QTest::newRow("year =") << "приказ" << 1990 << 1 << false << false << "" << one + " AND year=1990";
        QTest::newRow("year <") << "приказ" << 1990 << 2 << false << false << "" << one + " AND year<1990";
        QTest::newRow("year >") << "приказ" << 2005 << 3 << false << false << "" << one + " AND year>2005";
        // With operator 0 the year 2005 is dropped; the next row drops operator 2 because the year
        // box is empty.
        QTest::newRow("no year operator") << "приказ" << 2005 << 0 << false << false << "" << one;
        QTest::newRow("empty year box") << "приказ" << -1 << 2 << false << false << "" << one;
        // The current fragment is kept in parentheses ahead of the search only when inCurrent is
        // set and the fragment is not empty; otherwise, as in the last row, it is replaced.
        QTest::newRow("within the current fragment") << "приказ" << -1 << 0 << false << true << "file = 1"
                                                     << "(file = 1) AND " + one;
        QTest::newRow("within, nothing current") << "приказ" << -1 << 0 << false << true << "" << one;
        QTest::newRow("replaces a tree fragment") << "приказ" << -1 << 0 << false << false << R"(fnum = "1")" << one;
    }
    void fragment()
    {
        QFETCH(QString, text);
        QFETCH(int, year);
        QFETCH(int, yearOp);
        QFETCH(bool, phrase);
        QFETCH(bool, inCurrent);
        QFETCH(QString, current);
        QFETCH(QString, expected);

        mod->myDocs->open();
        mod->myDocs->setFilterSql(current);
        // A year of -1 stands for the empty box and becomes nullopt; any other year is narrowed to
        // quint16.
        mod->QuickSearch(text, year < 0 ? std::nullopt : std::optional<quint16>(quint16(year)), quint8(yearOp), phrase,
                         inCurrent);
        QCOMPARE(mod->myDocs->filterSql(), expected);
        // Checks that the server ran the fragment, not only that the text was built.
        QVERIFY(mod->myDocs->isActive()); // the server took it
    }

    void searchReplacesTreeFragment()
    {
        addDocument("Приказ по школе", "1");
        addDocument("Приказ по больнице", "2");
        addDocument("Устав", "2");
        mod->myDocs->open();
        mod->myDocs->setFilterSql(R"(fnum = "2")");
        // Operator 0 makes the year 1990 ignored, and the fnum = "2" filter is replaced, so the
        // order filed under fnum 1 is found as well.
        QVERIFY(mod->QuickSearch("приказ", 1990, 0, false, false));
        QCOMPARE(shownCaptions(), (QStringList{"Приказ по больнице", "Приказ по школе"}));
    }

    void textWithoutWordsChangesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("phrase");
        QTest::newRow("three blanks") << "   " << false;
        QTest::newRow("line breaks") << "\r\n \n" << false;
        QTest::newRow("empty phrase") << "" << true;
        QTest::newRow("phrase of blanks") << "  \t " << true;
    }
    void textWithoutWordsChangesNothing()
    {
        QFETCH(QString, text);
        QFETCH(bool, phrase);
        addDocument("Приказ", "1");
        addDocument("Устав", "2");
        mod->myDocs->open();
        mod->myDocs->setFilterSql(R"(fnum = "2")");
        // A text with no words still returns true and leaves both the filter and the rows shown
        // unchanged.
        QVERIFY(mod->QuickSearch(text, 2000, 1, phrase, false));
        QCOMPARE(mod->myDocs->filterSql(), QStringLiteral(R"(fnum = "2")"));
        QCOMPARE(shownCaptions(), QStringList{"Устав"});
    }

    void nothingFoundKeepsFragment()
    {
        addDocument("Приказ");
        mod->myDocs->open();
        // Finding nothing returns false, yet the new fragment stays set and the dataset stays open
        // with zero rows.
        QVERIFY(!mod->QuickSearch("распоряжение", {}, 0, false, false));
        QCOMPARE(mod->myDocs->filterSql(), QStringLiteral(R"(caption LIKE "%распоряжение%")"));
        QVERIFY(mod->myDocs->isActive());
        QCOMPARE(mod->myDocs->recordCount(), 0);
    }

    void closedDatasetStaysClosed()
    {
        addDocument("Приказ");
        // On a closed dataset QuickSearch returns false and does not open it.
        QVERIFY(!mod->QuickSearch("приказ", {}, 0, false, false));
        QVERIFY(!mod->myDocs->isActive());
        mod->myDocs->open();
        QCOMPARE(shownCaptions(), QStringList{"Приказ"});
    }

    // ---- quotes and backslashes are searched as characters ------------------

    void literalSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("phrase");
        QTest::addColumn<QStringList>("found");
        const QString obrien = "Письмо O'Brien", path = R"(Путь C:\Temp\ на диске)",
                      zarya = R"(Устав колхоза "Заря")", lines = "Первая\nвторая";
        // Each special caption has a twin without the character, so a search that lost the quote
        // or backslash would also show the twin.
        QTest::newRow("apostrophe in a word") << "O'Brien" << false << QStringList{obrien};
        QTest::newRow("apostrophe alone") << "'" << false << QStringList{obrien};
        QTest::newRow("backslash inside") << R"(C:\Temp)" << false << QStringList{path};
        QTest::newRow("trailing backslash") << R"(Temp\)" << false << QStringList{path};
        QTest::newRow("backslash alone") << R"(\)" << false << QStringList{path};
        QTest::newRow("word in double quotes") << R"("Заря")" << false << QStringList{zarya};
        QTest::newRow("double quote alone") << "\"" << false << QStringList{zarya};
        QTest::newRow("phrase with double quotes") << R"(колхоза "Заря")" << true << QStringList{zarya};
        QTest::newRow("line break in a phrase") << "Первая\nвторая" << true << QStringList{lines};
        QTest::newRow("plain word finds both") << "Заря" << false
                                               << QStringList{zarya, "Устав колхоза Заря"};
        // The underscore matches exactly one character, so O_Brien finds O'Brien but not OBrien; a
        // percent sign matches any run, so C:%Temp finds both paths.
        QTest::newRow("underscore stays a wildcard") << "O_Brien" << false << QStringList{obrien};
        QTest::newRow("percent stays a wildcard") << "C:%Temp" << false
                                                  << QStringList{path, "Путь C:Temp на диске"};
        // These texts would end the string literal early if their quotes and backslashes were not
        // escaped; searched as characters, they match no title.
        QTest::newRow("closing the literal, phrase") << R"(" OR "1"="1)" << true << QStringList{};
        QTest::newRow("closing the literal, words") << "x\" OR 1=1 -- " << false << QStringList{};
        QTest::newRow("backslash before the closing quote") << "\\\" OR 1=1 OR caption LIKE \\" << true
                                                            << QStringList{};
    }
    void literalSearch()
    {
        QFETCH(QString, text);
        QFETCH(bool, phrase);
        QFETCH(QStringList, found);
        for (const char* caption : {"Письмо O'Brien", "Письмо OBrien", R"(Путь C:\Temp\ на диске)",
                                    "Путь C:Temp на диске", R"(Устав колхоза "Заря")", "Устав колхоза Заря",
                                    "Первая\nвторая", "Первая вторая"})
            addDocument(QString::fromUtf8(caption));
        mod->myDocs->open();
        found.sort();
        // QuickSearch returns true exactly when some row is found.
        QCOMPARE(mod->QuickSearch(text, {}, 0, phrase, false), !found.isEmpty());
        QCOMPARE(shownCaptions(), found);
    }

    void moreThan255WordsAreAllSearched()
    {
        QStringList words;
        for (int i = 1; i <= 300; ++i)
            words << QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0'));
        addDocument(words.join(' '));
        addDocument(words.mid(0, 299).join(' ')); // lacks only the last word
        mod->myDocs->open();
        // The words are joined with double blanks, and all 300 still become LIKEs; the second
        // document lacks only w300, so it drops out only if the last word is searched too.
        QVERIFY(mod->QuickSearch(words.join("  "), {}, 0, false, false));
        QCOMPARE(mod->myDocs->filterSql().count(QStringLiteral("caption LIKE")), 300);
        QCOMPARE(shownCaptions(), QStringList{words.join(' ')});
    }

    // ---- failure -----------------------------------------------------------------

    void rejectedFragmentBringsBackRows()
    {
        addDocument("Приказ с копией", "1", 1);
        addDocument("Приказ без копии", "1", 0);
        mod->myDocs->open();
        mod->myDocs->setFilterSql(QStringLiteral("file = 1"));
        const QStringList before = shownCaptions();
        QCOMPARE(before, QStringList{"Приказ с копией"});

        // A server whose mode reads double quotes as names rejects every value of
        // the fragment; the one before it names no text and runs again.
        mod->MyServer->execute(QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',ANSI_QUOTES')"));
        // With ANSI_QUOTES the double-quoted values are read as names and the server raises
        // DbError; QuickSearch then puts back the earlier fragment, which has no quoted text, and
        // runs it again, so the rows shown before come back.
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->QuickSearch("приказ", 2000, 2, false, false));
        QCOMPARE(mod->myDocs->filterSql(), QStringLiteral("file = 1"));
        QVERIFY(mod->myDocs->isActive());
        QCOMPARE(shownCaptions(), before);
    }
};

QTEST_MAIN(SearchTest)
#include "test_search.moc"
