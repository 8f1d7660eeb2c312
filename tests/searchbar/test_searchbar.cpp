// The main window's search box, year combo and box, "Фильтр" menu, and the
// advanced search dialog, on a real catalogue: fragments are checked as text
// where their shape matters and always by the rows the server returns.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/AdvSearchFrmUnit.h"
#include "Catalog/Window/Main.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include <memory>

// Texts that hold both quotes and backslashes are written as ordinary escaped
// literals: moc's lexer loses its place in raw strings that mix the two.

using Call = ScriptedShell::Call;

// Each test gets a new fixture and main window in init, with a scripted shell that records the
// messages asked for and a clock the tests set. The helpers write rows straight to the server and
// read results back from the documents query the grid shows.
class SearchBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Owned by the fixture and cleared together with it in cleanup.
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    // DBMod->myDocs: the query whose filterSql fragment searches and menu items set and whose rows
    // shown() reads.
    Data::Query* docs = nullptr;

    // A document with a title and the given columns; returns its id.
    int addDocument(const QString& caption, const QVariantMap& columns = {})
    {
        // The caption is always the first column. Each map entry adds its name and one ? mark, so
        // values are bound rather than pasted into the SQL. For example, {{"year", 1990}} gives
        // INSERT INTO documents (caption, year) VALUES (?, ?).
        QStringList names{QStringLiteral("caption")};
        QStringList marks{QStringLiteral("?")};
        QVariantList values{caption};
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            names << it.key();
            marks << QStringLiteral("?");
            values << it.value();
        }
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (%1) VALUES (%2)")
                                     .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                                 values);
        // The new id is taken as the largest id, which holds only while ids grow with each insert.
        return fixture->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt();
    }

    void addContent(int docId, const QString& text)
    {
        // One content row per call. An empty text still makes a row, which contentAndCopyFilters
        // tells apart from a document with no row at all.
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO content (doc_id, content) VALUES (?, ?)"),
                                 {docId, text});
    }

    // The titles of the rows the grid shows now, sorted.
    QStringList shown() const
    {
        QStringList captions;
        // A query that was never opened, or failed to open, gives an empty list instead of reading
        // fields.
        if (!docs->isActive())
            return captions;
        // The walk moves the query's current row to the end, so a test that checks position must
        // not call shown() in between.
        for (docs->first(); !docs->eof(); docs->next())
            captions << docs->fieldByName(QStringLiteral("caption"))->asString();
        // Sorted, so comparisons do not depend on the grid's order. Expected lists go through
        // sorted() or are written already in order.
        captions.sort();
        return captions;
    }

    static QStringList sorted(QStringList list)
    {
        list.sort();
        return list;
    }

    // Panel 0 holds the count the main window writes after each filter, in the form count()
    // builds: count(2) is "Документов: 2".
    QString status() const { return frm->sbStatus->panelText(0); }
    static QString count(int n) { return QStringLiteral("Документов: %1").arg(n); }

    void typeAndPress(const QString& text, Qt::Key key = Qt::Key_Return)
    {
        // The text is set directly and the key is then sent as a real key event to the box; Return
        // is the default.
        frm->edSearch->setText(text);
        QTest::keyClick(frm->edSearch, key);
    }

    QStringList errors() const
    {
        QStringList texts;
        // Only message calls with the error icon count; information messages are left out.
        for (const Call& c : shell->calls(Call::Kind::Message))
            if (c.icon == Shell::Icon::Error)
                texts << c.text;
        return texts;
    }

    // The year combo's item and the year box's text, as the user sets them.
    void setYear(int item, const QString& text)
    {
        // The combo is set first, then the text. selectAll makes the typed keys replace the old
        // number. An empty text is one Backspace over the selection, which leaves the line edit
        // inside edYear empty.
        frm->cbYear->setCurrentIndex(item);
        QLineEdit* box = frm->edYear->findChild<QLineEdit*>();
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, text);
    }

    // Fills the advanced search's fields.
    void fillAdvanced(const QString& fund, const QString& opis, const QString& unit, int kind, const QString& num,
                      const QString& date, const QString& title, bool titlePhrase, const QString& content,
                      bool contentPhrase)
    {
        // Resetting first clears anything an earlier step left, so only the values passed here
        // reach the condition. A kind of -1 leaves no document type chosen.
        TAdvSearchForm* f = AdvSearchForm;
        f->btnResetClick();
        f->edFund->setText(fund);
        f->edOpis->setText(opis);
        f->edUnit->setText(unit);
        f->cbDocType->setCurrentIndex(kind);
        f->edNum->setText(num);
        f->edDate->setText(date);
        f->edTitle->setText(title);
        // titlePhrase goes to chbExactAnnotation and contentPhrase to chbExactTitle. The "title
        // phrase" and "content phrase" rows of buildCondition_data show that this pairing makes
        // the title and the content condition phrase searches respectively.
        f->chbExactAnnotation->setChecked(titlePhrase);
        f->edContent->setText(content);
        f->chbExactTitle->setChecked(contentPhrase);
    }

    void fillTitle(const QString& title)
    {
        // Every field but the title is empty and no kind is chosen, so the title alone, possibly
        // empty, decides the condition.
        fillAdvanced({}, {}, {}, -1, {}, {}, title, false, {}, false);
    }

private slots:
    void init()
    {
        // A fresh fixture for every test, so each starts from the fixture's catalogue and counts
        // do not depend on earlier tests.
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        // The fixed clock is the "today" from which the Фильтр menu's date items count, unless a
        // test sets it again.
        shell->setNow(QDateTime(QDate(2014, 7, 10), QTime(15, 30))); // a Thursday
        DBMod->myAuthority->open();
        frm = fixture->createMainWindow();
        // Both dialogs are parented to the main window, so resetting the fixture deletes them with
        // it.
        AdvSearchForm = new TAdvSearchForm(frm);
        ContentForm = new TContentForm(frm);
        docs = DBMod->myDocs;
    }

    void cleanup()
    {
        fixture.reset(); // the main window goes, and the dialogs it owns
        frm = nullptr;
        // The global pointers are cleared by hand, so none points at a deleted dialog between
        // cleanup and the next init.
        AdvSearchForm = nullptr;
        ContentForm = nullptr;
        shell = nullptr;
    }

    // ---- the search box ---------------------------------------------------------

    void placeholder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("afterEnter");
        // The box starts with "Поиск ..." as its placeholder. Focusing clears it only when the
        // text is exactly that, so a text that merely begins with it stays, as does typed text.
        QTest::newRow("placeholder") << "Поиск ..." << "";
        QTest::newRow("placeholder and more") << "Поиск ...x" << "Поиск ...x";
        QTest::newRow("typed text") << "устав" << "устав";
    }
    void placeholder()
    {
        QFETCH(QString, text);
        QFETCH(QString, afterEnter);
        QCOMPARE(frm->edSearch->text(), QStringLiteral("Поиск ..."));
        frm->edSearch->setText(text);
        // A focus event sent straight to the box reaches its handler whether or not the window is
        // active.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(frm->edSearch, &focusIn);
        QCOMPARE(frm->edSearch->text(), afterEnter);
    }

    void enterSearches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("yearItem");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QStringList>("found");
        // The five titles get years 1990, 1995, 1930, 2001 and 1920. Year item 0 with "2000" in
        // the box leaves the year out of every row but the year rows.
        const QString order = QStringLiteral("Приказ по школе");
        const QString charter = QStringLiteral("Устав школы");
        const QString farm = QStringLiteral("Колхоз \"Заря\"");
        const QString path = QStringLiteral("Отчёт C:\\Temp\\ за год");
        const QString joan = QStringLiteral("О Жанне д'Арк");
        // Words are joined by AND: only the order's title holds both "приказ" and "школе".
        QTest::newRow("two words") << "приказ   школе" << 0 << "2000" << QStringList{order};
        QTest::newRow("phrase in quotes") << "\"по школе\"" << 0 << "2000" << QStringList{order};
        // A quoted phrase is matched as one stretch, so the words in reverse order find nothing.
        QTest::newRow("phrase keeps its order") << "\"школе по\"" << 0 << "2000" << QStringList{};
        // The quotes stay part of the word, and the farm's title holds them in its stored text.
        QTest::newRow("quoted word found with its quotes") << "колхоз \"Заря\"" << 0 << "2000" << QStringList{farm};
        // An unclosed quote makes `"Заря` one word, which the farm's title contains.
        QTest::newRow("opening quote only: one word") << "\"Заря" << 0 << "2000" << QStringList{farm};
        // Backslashes go through the LIKE escaping, so each is matched as a plain character.
        QTest::newRow("backslashes found as characters") << "C:\\Temp\\" << 0 << "2000" << QStringList{path};
        QTest::newRow("apostrophe") << "д'Арк" << 0 << "2000" << QStringList{joan};
        // Percent is not escaped and keeps its wildcard meaning: "Ус%ы" matches "Устав школы".
        QTest::newRow("percent keeps its LIKE meaning") << "Ус%ы" << 0 << "2000" << QStringList{charter};
        // Of the two titles holding "школ" (1990 and 1995), only 1995 is above 1992. Equal to 1990
        // keeps the order, and below 1990 keeps neither.
        QTest::newRow("year greater") << "школ" << 3 << "1992" << QStringList{charter};
        QTest::newRow("year equal") << "школ" << 1 << "1990" << QStringList{order};
        QTest::newRow("year less") << "школ" << 2 << "1990" << QStringList{};
        // The equal item with an empty box adds no year condition, so both "школ" titles show.
        QTest::newRow("empty year box: no year condition") << "школ" << 1 << "" << QStringList{charter, order};
    }
    void enterSearches()
    {
        QFETCH(QString, text);
        QFETCH(int, yearItem);
        QFETCH(QString, year);
        QFETCH(QStringList, found);
        addDocument(QStringLiteral("Приказ по школе"), {{"year", 1990}});
        addDocument(QStringLiteral("Устав школы"), {{"year", 1995}});
        addDocument(QStringLiteral("Колхоз \"Заря\""), {{"year", 1930}});
        addDocument(QStringLiteral("Отчёт C:\\Temp\\ за год"), {{"year", 2001}});
        addDocument(QStringLiteral("О Жанне д'Арк"), {{"year", 1920}});
        docs->open();
        // The year is set after the query is open; later tests show that it filters as soon as it
        // changes.
        setYear(yearItem, year);

        typeAndPress(text);
        QCOMPARE(shown(), sorted(found));
        QCOMPARE(status(), count(int(found.size())));
        QCOMPARE(frm->edSearch->text(), text); // the box keeps its text
        // An empty result is an empty grid and a zero count, with no message.
        QVERIFY(shell->calls().isEmpty());     // nothing found is no error
    }

    void shortTextsChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        // An empty or two-character text, or one made only of blanks, even inside quotes, must
        // leave the fragment, the rows and the status panel as they were.
        QTest::newRow("empty") << "";
        QTest::newRow("two characters") << "Ус";
        QTest::newRow("three blanks") << "   ";
        QTest::newRow("blanks in quotes") << "\" \"";
    }
    void shortTextsChangeNothing()
    {
        QFETCH(QString, text);
        addDocument(QStringLiteral("Устав школы"), {{"fnum", "1"}});
        addDocument(QStringLiteral("Приказ"), {{"fnum", "2"}});
        docs->setFilterSql(QStringLiteral("fnum = \"1\""));
        docs->open();
        // A marker text in the panel shows whether the search wrote a count.
        frm->sbStatus->setPanelText(0, QStringLiteral("as before"));
        typeAndPress(text);
        QCOMPARE(docs->filterSql(), QStringLiteral("fnum = \"1\""));
        QCOMPARE(shown(), QStringList{QStringLiteral("Устав школы")});
        QCOMPARE(status(), QStringLiteral("as before"));
        QVERIFY(shell->calls().isEmpty());
    }

    // A search the server refuses (the titles' column no longer takes Cyrillic)
    // is shown as an error; the previous fragment and its rows stay.
    void rejectedSearch()
    {
        addDocument(QStringLiteral("Charter"), {{"fnum", "1"}});
        addDocument(QStringLiteral("Order"), {{"fnum", "2"}});
        // Only the caption column's character set changes, so the fund fragment already in force
        // still reads its Latin rows.
        DBMod->MyServer->execute(QStringLiteral("ALTER TABLE documents MODIFY caption TEXT CHARACTER SET latin1"));
        docs->setFilterSql(QStringLiteral("fnum = \"1\""));
        docs->open();
        frm->sbStatus->setPanelText(0, count(1));

        // The shell is told to expect exactly this error text before the search is sent.
        shell->expectError(QStringLiteral("Не удалось прочитать список документов."));
        typeAndPress(QStringLiteral("устав"));
        QCOMPARE(errors().size(), 1);
        QCOMPARE(docs->filterSql(), QStringLiteral("fnum = \"1\""));
        QCOMPARE(shown(), QStringList{QStringLiteral("Charter")});
        QCOMPARE(status(), count(1));
        QCOMPARE(frm->edSearch->text(), QStringLiteral("устав"));
    }

    // A search replaces the fragment in force instead of narrowing it: both charters show, though
    // only one is in fund 1.
    void searchReplacesTreeFragment()
    {
        addDocument(QStringLiteral("Устав школы"), {{"fnum", "1"}});
        addDocument(QStringLiteral("Устав колхоза"), {{"fnum", "2"}});
        docs->setFilterSql(QStringLiteral("fnum = \"1\""));
        docs->open();
        typeAndPress(QStringLiteral("устав"));
        QCOMPARE(shown(), sorted({QStringLiteral("Устав школы"), QStringLiteral("Устав колхоза")}));
        QCOMPARE(status(), count(2));
    }

    // Three filters are set: the copy item, year equal to 1995 and a fund fragment. Escape clears
    // only the fragment and the search box.
    void escapeShowsAll()
    {
        addDocument(QStringLiteral("Устав школы"), {{"fnum", "1"}, {"year", 1995}});
        addDocument(QStringLiteral("Приказ"), {{"fnum", "2"}, {"year", 1995}});
        addDocument(QStringLiteral("Протокол"), {{"fnum", "2"}, {"year", 1960}});
        docs->open();
        frm->actHasImage->trigger();
        setYear(1, QStringLiteral("1995"));
        // Setting the fragment here replaces the one the copy item wrote. After Escape only the
        // year condition limits the rows, since it is kept apart from the fragment, so the 1960
        // row stays hidden.
        docs->setFilterSql(QStringLiteral("fnum = \"1\""));
        frm->edSearch->setText(QStringLiteral("устав"));

        QTest::keyClick(frm->edSearch, Qt::Key_Escape);
        QCOMPARE(docs->filterSql(), QString());
        QCOMPARE(frm->edSearch->text(), QString());
        // The year filter and the menu's tick stay.
        QCOMPARE(shown(), sorted({QStringLiteral("Устав школы"), QStringLiteral("Приказ")}));
        QCOMPARE(status(), count(2));
        QVERIFY(frm->actHasImage->isChecked());
    }

    // ---- the year combo and box ---------------------------------------------------

    void yearFilter_data()
    {
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QStringList>("shownTitles");
        QTest::addColumn<bool>("boxShown");
        // The titles are the years, so the expected lists are already in sorted order.
        const QString a = QStringLiteral("1980"), b = QStringLiteral("1990"), c = QStringLiteral("2000");
        // Item 0 hides the box and ignores its number.
        QTest::newRow("не важен") << 0 << "1990" << QStringList{a, b, c} << false;
        QTest::newRow("равен") << 1 << "1990" << QStringList{b} << true;
        QTest::newRow("меньше") << 2 << "1990" << QStringList{a} << true;
        QTest::newRow("больше") << 3 << "1990" << QStringList{c} << true;
        QTest::newRow("равен, nothing") << 1 << "1991" << QStringList{} << true;
        QTest::newRow("empty box hides nothing") << 1 << "" << QStringList{a, b, c} << true;
    }
    void yearFilter()
    {
        QFETCH(int, item);
        QFETCH(QString, year);
        QFETCH(QStringList, shownTitles);
        QFETCH(bool, boxShown);
        for (int y : {1980, 1990, 2000})
            addDocument(QString::number(y), {{"year", y}});
        docs->open();
        setYear(item, year);
        // isHidden, not isVisible, because isVisible is false for any widget whose window is not
        // shown.
        QCOMPARE(!frm->edYear->isHidden(), boxShown);
        QCOMPARE(shown(), shownTitles);
        QCOMPARE(status(), count(int(shownTitles.size())));
        QVERIFY(shell->calls().isEmpty());

        // It stays in force under a new fragment, and "не важен" lifts it.
        frm->actShowAll->trigger();
        QCOMPARE(shown(), shownTitles);
        // Item 0 hides the box and lifts the condition, and all three rows come back.
        frm->cbYear->setCurrentIndex(0);
        QVERIFY(frm->edYear->isHidden());
        QCOMPARE(shown(), sorted({QStringLiteral("1980"), QStringLiteral("1990"), QStringLiteral("2000")}));
        QCOMPARE(status(), count(3));
    }

    void yearFilterFollowsTyping()
    {
        // A three-digit year lets each keystroke refilter: "199" shows only the 199 row, and one
        // more "5" turns it into 1995.
        for (int y : {199, 1990, 1995})
            addDocument(QString::number(y), {{"year", y}});
        docs->open();
        setYear(1, QStringLiteral("199"));
        QCOMPARE(shown(), QStringList{QStringLiteral("199")});
        QLineEdit* box = frm->edYear->findChild<QLineEdit*>();
        QTest::keyClick(box, Qt::Key_5);
        QCOMPARE(shown(), QStringList{QStringLiteral("1995")});

        // Emptied, the box lifts the filter; the same number typed again brings it back.
        const QStringList all{QStringLiteral("199"), QStringLiteral("1990"), QStringLiteral("1995")};
        setYear(1, QString());
        QCOMPARE(shown(), all);
        // The box is empty after setYear, so the typed digits make the whole number.
        QTest::keyClicks(box, QStringLiteral("1995"));
        QCOMPARE(shown(), QStringList{QStringLiteral("1995")});

        // Left empty, the box shows its number again, and the filter follows it.
        setYear(1, QString());
        QCOMPARE(shown(), all);
        QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
        // The focus-out goes to the spin box itself. It puts back the number the box still holds,
        // 1995, and the filter applies to it again.
        QCoreApplication::sendEvent(frm->edYear, &focusOut);
        QCOMPARE(frm->edYear->text(), QStringLiteral("1995"));
        QCOMPARE(shown(), QStringList{QStringLiteral("1995")});

        // A number the program sets is a change like a typed one.
        frm->edYear->setValue(1990);
        // 1990 differs from the value held, so the change reaches the filter, and the count panel
        // follows.
        QCOMPARE(shown(), QStringList{QStringLiteral("1990")});
        QCOMPARE(status(), count(1));
    }

    // ---- the "Фильтр" menu ------------------------------------------------------------

    void dateFilters_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("found");
        // The clock is set to the last second of the chosen day, so "today" runs to its end. A row
        // later than that, such as Sunday's on a Thursday, is left out of every range.
        const QDate thursday(2014, 7, 10), sunday(2014, 7, 13);
        // Titles name the moment of entry.
        const QString todayMidnight = QStringLiteral("2014-07-10 00:00:00");
        const QString yesterdayLate = QStringLiteral("2014-07-09 23:59:59");
        const QString monday = QStringLiteral("2014-07-07 00:00:00");
        const QString sundayBefore = QStringLiteral("2014-07-06 23:59:59");
        const QString firstOfMonth = QStringLiteral("2014-07-01 00:00:00");
        const QString june = QStringLiteral("2014-06-30 12:00:00");
        const QString weekEnd = QStringLiteral("2014-07-13 10:00:00");
        // Today starts at midnight: the midnight row counts and the previous day's last second
        // does not.
        QTest::newRow("today") << thursday << "actToday" << QStringList{todayMidnight};
        QTest::newRow("yesterday") << thursday << "actYesterday" << QStringList{yesterdayLate};
        QTest::newRow("week from Monday") << thursday << "actWeek" << QStringList{todayMidnight, yesterdayLate, monday};
        // On Sunday the week still starts at the Monday before, so Sunday's own row joins the
        // three of the Thursday case.
        QTest::newRow("week on Sunday") << sunday << "actWeek"
                                        << QStringList{todayMidnight, yesterdayLate, monday, weekEnd};
        // The month starts at the first at midnight, leaving out the June row; the year starts on
        // the first of January, leaving out the last second of the year before.
        QTest::newRow("month") << thursday << "actMonth"
                               << QStringList{todayMidnight, yesterdayLate, monday, sundayBefore, firstOfMonth};
        QTest::newRow("year") << thursday << "actYear"
                              << QStringList{todayMidnight, yesterdayLate, monday, sundayBefore, firstOfMonth, june};
        QTest::newRow("today on Sunday") << sunday << "actToday" << QStringList{weekEnd};
    }
    void dateFilters()
    {
        QFETCH(QDate, today);
        QFETCH(QString, action);
        QFETCH(QStringList, found);
        // Besides the expected moments, the list holds the last second of the year before and the
        // day after the Sunday; no row expects either of them.
        for (const char* moment : {"2014-07-10 00:00:00", "2014-07-09 23:59:59", "2014-07-07 00:00:00",
                                   "2014-07-06 23:59:59", "2014-07-01 00:00:00", "2014-06-30 12:00:00",
                                   "2014-07-13 10:00:00", "2013-12-31 23:59:59", "2014-07-14 00:00:00"})
            addDocument(QLatin1String(moment), {{"date_added", QLatin1String(moment)}});
        docs->open();
        // The clock is moved after init's setting and before the trigger, when the item reads it.
        shell->setNow(QDateTime(today, QTime(23, 59, 59)));
        // Menu items are found by object name, which must match the strings in the data rows.
        QAction* a = frm->findChild<QAction*>(action);
        QVERIFY(a);
        a->trigger();
        QCOMPARE(shown(), sorted(found));
        QCOMPARE(status(), count(int(found.size())));
        QVERIFY(a->isChecked());
        QVERIFY(shell->calls().isEmpty());
    }

    void contentAndCopyFilters_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("found");
        // "with content" has a copy (file = 1) and non-empty content; "empty content" has an empty
        // content row; "no content row" has none. For both "no" items, an empty row counts the
        // same as no row.
        QTest::newRow("no content") << "actEmptyContent" << QStringList{"empty content", "no content row"};
        QTest::newRow("content") << "actFullContent" << QStringList{"with content"};
        QTest::newRow("copy") << "actHasImage" << QStringList{"with content"};
        QTest::newRow("no copy") << "actNoImage" << QStringList{"empty content", "no content row"};
        QTest::newRow("show all") << "actShowAll" << QStringList{"empty content", "no content row", "with content"};
    }
    void contentAndCopyFilters()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, found);
        addContent(addDocument(QStringLiteral("with content"), {{"file", 1}}), QStringLiteral("Текст"));
        addContent(addDocument(QStringLiteral("empty content")), QString());
        addDocument(QStringLiteral("no content row"));
        docs->open();
        frm->findChild<QAction*>(action)->trigger();
        // The expected lists are written already sorted, so no sorted() is needed.
        QCOMPARE(shown(), found);
        QCOMPARE(status(), count(int(found.size())));
    }

    void filterTicks()
    {
        addDocument(QStringLiteral("today"), {{"date_added", "2014-07-10 09:00:00"}});
        addDocument(QStringLiteral("earlier"), {{"date_added", "2014-01-10 09:00:00"}});
        docs->open();
        frm->actToday->trigger();
        const QString fragment = docs->filterSql();
        // Choosing a ticked item does not untick it or change its fragment.
        frm->actToday->trigger(); // chosen again: still ticked, same fragment
        QVERIFY(frm->actToday->isChecked());
        QCOMPARE(docs->filterSql(), fragment);
        QCOMPARE(shown(), QStringList{QStringLiteral("today")});

        // A search leaves the tick alone.
        typeAndPress(QStringLiteral("earlier"));
        QVERIFY(frm->actToday->isChecked());

        // Show all takes the tick over and empties the fragment.
        frm->actShowAll->trigger();
        QVERIFY(!frm->actToday->isChecked());
        QVERIFY(frm->actShowAll->isChecked());
        QCOMPARE(docs->filterSql(), QString());
        QCOMPARE(shown(), sorted({QStringLiteral("today"), QStringLiteral("earlier")}));
        QCOMPARE(status(), count(2));
    }

    // A fragment the server refuses (here the content table has gone) is shown
    // as an error; the previous fragment and its rows stay.
    void rejectedMenuFragment()
    {
        addDocument(QStringLiteral("Устав школы"));
        addDocument(QStringLiteral("Устав колхоза"));
        addDocument(QStringLiteral("Приказ"));
        docs->open();
        typeAndPress(QStringLiteral("устав"));
        // The fragment the search set is kept so it can be compared after the failure.
        const QString before = docs->filterSql();
        QCOMPARE(status(), count(2));
        // The table is dropped only after the search, so only the content item's fragment fails.
        DBMod->MyServer->execute(QStringLiteral("DROP TABLE content"));

        shell->expectError(QStringLiteral("Не удалось прочитать список документов."));
        frm->actFullContent->trigger();
        QCOMPARE(errors().size(), 1);
        QCOMPARE(docs->filterSql(), before);
        // The query stays open on the previous fragment and rows.
        QVERIFY(docs->isActive());
        QCOMPARE(shown(), sorted({QStringLiteral("Устав школы"), QStringLiteral("Устав колхоза")}));
        QCOMPARE(status(), count(2));
    }

    // ---- the advanced search ------------------------------------------------------------

    void buildCondition_data()
    {
        QTest::addColumn<QString>("fund");
        QTest::addColumn<QString>("opis");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("num");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("titlePhrase");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("contentPhrase");
        QTest::addColumn<QString>("condition");
        // An empty field is a null QString and kind -1 chooses no type. Each part is wrapped in
        // parentheses and the parts are joined with AND.
        const QString none;
        // The kind is the combo's item index, written unquoted: item 2 gives doctype = 2.
        QTest::newRow("fund and kind") << "12" << none << none << 2 << none << none << none << false << none << false
                             << "(fnum = \"12\") AND (doctype = 2)";
        // Address fields are compared as typed, blanks included.
        QTest::newRow("address as typed, not trimmed") << " 1 " << "2а" << "3" << -1 << none << none << none << false << none
                                             << false << "(fnum = \" 1 \") AND (onum = \"2а\") AND (dnum = \"3\")";
        // `1"2\` is escaped inside the double quotes as `1\"2\\`.
        QTest::newRow("quote and backslash in the fund") << "1\"2\\" << none << none << -1 << none << none << none << false
                                               << none << false << "(fnum = \"1\\\"2\\\\\")";
        QTest::newRow("apostrophe in the number") << none << none << none << -1 << "12'а" << none << none << false << none
                                        << false << "(num = \"12\\'а\")";
        QTest::newRow("kind Любой") << "1" << none << none << 0 << none << none << none << false << none << false
                          << "(fnum = \"1\")";
        // The date field is trimmed, and four digits alone give a year condition.
        QTest::newRow("year") << none << none << none << -1 << none << " 2014 " << none << false << none << false
                    << "(year = 2014)";
        // The two-part form gives the year first, then the month as typed, "07".
        QTest::newRow("month and year") << none << none << none << -1 << none << "07.2014" << none << false << none << false
                              << "(year = 2014) AND (month = 07)";
        QTest::newRow("full date") << none << none << none << -1 << none << "10.07.2014" << none << false << none << false
                         << "(doc_date = \"2014-07-10\")";
        // A two-digit year in a full date is read as 19xx here: 95 gives 1995.
        QTest::newRow("two-digit year") << none << none << none << -1 << none << "05.03.95" << none << false << none << false
                              << "(doc_date = \"1995-03-05\")";
        // A four-character text with a letter still takes the year form, and its number converts
        // to 0.
        QTest::newRow("letters in a year") << none << none << none << -1 << none << "19a5" << none << false << none << false
                                 << "(year = 0)";
        // An impossible date gives no date condition, so only the fund remains.
        QTest::newRow("invalid date and a fund") << "5" << none << none << -1 << none << "31.02.2014" << none << false << none
                                       << false << "(fnum = \"5\")";
        // Unlike the year form, the month form with letters gives no condition at all.
        QTest::newRow("month form of letters") << "5" << none << none << -1 << none << "ab.cdef" << none << false << none
                                     << false << "(fnum = \"5\")";
        // Title words are split, each is wrapped as %word% and all are joined with AND inside one
        // pair of parentheses. A phrase keeps the text whole, both blanks included.
        QTest::newRow("title words") << none << none << none << -1 << none << none << "устав  школы" << false << none << false
                           << "(caption LIKE \"%устав%\" AND caption LIKE \"%школы%\")";
        QTest::newRow("title phrase") << none << none << none << -1 << none << none << "устав  школы" << true << none << false
                            << "(caption LIKE \"%устав  школы%\")";
        // The content box's phrase flag does not touch the title words.
        QTest::newRow("content box leaves title words") << none << none << none << -1 << none << none << "устав школы" << false
                                              << none << true
                                              << "(caption LIKE \"%устав%\" AND caption LIKE \"%школы%\")";
        // One typed backslash becomes four in the SQL, written as eight in this literal. The
        // quoted word keeps its quotes, escaped as \".
        QTest::newRow("title quotes and backslashes") << none << none << none << -1 << none << none << "C:\\Temp\\ \"Заря\""
                                            << false << none << false
                                            << "(caption LIKE \"%C:\\\\\\\\Temp\\\\\\\\%\" AND caption LIKE "
                                               "\"%\\\"Заря\\\"%\")";
        // Content words match either the caption or the content table through the subquery, each
        // side with its own AND of words.
        QTest::newRow("content words") << none << none << none << -1 << none << none << none << false << "устав школы" << false
                             << "((caption LIKE \"%устав%\" AND caption LIKE \"%школы%\") OR (id IN (SELECT doc_id "
                                "FROM content WHERE content LIKE \"%устав%\" AND content LIKE \"%школы%\")))";
        QTest::newRow("content phrase") << none << none << none << -1 << none << none << none << false << "устав школы" << true
                              << "((caption LIKE \"%устав школы%\") OR (id IN (SELECT doc_id FROM content WHERE "
                                 "content LIKE \"%устав школы%\")))";
        // The order of parts is fixed: fund, opis, unit, title, kind, number, date, then content.
        // The title comes before the kind.
        QTest::newRow("all in order") << "1" << "2" << "3" << 5 << "7" << "2000" << "указ" << false << "земля" << false
                            << "(fnum = \"1\") AND (onum = \"2\") AND (dnum = \"3\") AND (caption LIKE \"%указ%\") "
                               "AND (doctype = 5) AND (num = \"7\") AND (year = 2000) AND ((caption LIKE "
                               "\"%земля%\") OR (id IN (SELECT doc_id FROM content WHERE content LIKE \"%земля%\")))";
        QTest::newRow("nothing") << none << none << none << -1 << none << none << none << false << none << false << none;
        QTest::newRow("Любой alone") << none << none << none << 0 << none << none << none << false << none << false << none;
        // Fields of blanks count as empty, and a phrase flag with a blank title adds nothing.
        QTest::newRow("blanks only") << none << none << none << -1 << none << "  " << "   " << true << "  " << false << none;
        QTest::newRow("invalid date alone") << none << none << none << -1 << none << "31.02.2014" << none << false << none
                                  << false << none;
    }
    void buildCondition()
    {
        QFETCH(QString, fund);
        QFETCH(QString, opis);
        QFETCH(QString, unit);
        QFETCH(int, kind);
        QFETCH(QString, num);
        QFETCH(QString, date);
        QFETCH(QString, title);
        QFETCH(bool, titlePhrase);
        QFETCH(QString, content);
        QFETCH(bool, contentPhrase);
        QFETCH(QString, condition);
        fillAdvanced(fund, opis, unit, kind, num, date, title, titlePhrase, content, contentPhrase);
        // The expectation must be in place before the call, since the message is asked for during
        // BuildCondition.
        if (condition.isEmpty())
            shell->expectInformation(QStringLiteral("Не заданы условия поиска"));
        QCOMPARE(AdvSearchForm->BuildCondition(), condition);
        if (condition.isEmpty()) {
            QCOMPARE(shell->calls().size(), 1);
            const Call& c = shell->calls().first();
            QCOMPARE(c.text, QStringLiteral("Не заданы условия поиска"));
            QCOMPARE(c.caption, QStringLiteral("Поиск"));
            QCOMPARE(c.icon, Shell::Icon::Information);
            // The message is owned by the dialog, so it shows over it.
            QCOMPARE(c.owner, AdvSearchForm);
        } else {
            QVERIFY(shell->calls().isEmpty());
            docs->setFilterSql(condition); // the server takes every condition built
            docs->open();
        }
    }

    void authority()
    {
        // FormShow fills the names and ids: "Любой" with id "0" first, then the four authorities
        // of the book. No item is chosen afterwards.
        AdvSearchForm->FormShow();
        QCOMPARE(AdvSearchForm->FAuthorityNames.value(0), QStringLiteral("Любой"));
        QCOMPARE(AdvSearchForm->FAuthorityIds.value(0), QStringLiteral("0"));
        QCOMPARE(AdvSearchForm->FAuthorityNames.size(), 5);
        QCOMPARE(AdvSearchForm->cbAuthority->count(), 5);
        QCOMPARE(AdvSearchForm->cbAuthority->currentIndex(), -1);
        QCOMPARE(AdvSearchForm->FAuthorityNames.value(2), QStringLiteral("Городской совет"));
        const QString id = AdvSearchForm->FAuthorityIds.value(2);
        QCOMPARE(id, fixture->scalar(QStringLiteral("SELECT id FROM authorities WHERE authority_name = 'Городской совет'")));

        fillTitle(QString());
        AdvSearchForm->cbAuthority->setCurrentIndex(2);
        // The chosen authority's stored id is written unquoted.
        QCOMPARE(AdvSearchForm->BuildCondition(), QStringLiteral("(authority = %1)").arg(id));
        AdvSearchForm->cbAuthority->setCurrentIndex(0);
        shell->expectInformation(QStringLiteral("Не заданы условия поиска"));
        QCOMPARE(AdvSearchForm->BuildCondition(), QString()); // "Любой": no condition
    }

    // An authority added in the reference book is offered the next time the
    // dialog is shown; the chosen one stays chosen.
    void authorityListRefreshed()
    {
        AdvSearchForm->FormShow();
        AdvSearchForm->cbAuthority->setCurrentIndex(2);
        Data::Query* book = DBMod->myAuthority;
        book->append();
        book->fieldByName(QStringLiteral("authority_name"))->setAsString(QStringLiteral("Сельсовет \"Заря\""));
        book->post();
        // Moving the book to its first row gives a known position, which the next FormShow must
        // leave alone.
        book->first();
        const int currentBefore = book->recNo();

        AdvSearchForm->FormShow();
        QCOMPARE(AdvSearchForm->cbAuthority->count(), 6);
        QCOMPARE(AdvSearchForm->cbAuthority->itemText(5), QStringLiteral("Сельсовет \"Заря\""));
        QCOMPARE(AdvSearchForm->cbAuthority->currentText(), QStringLiteral("Городской совет"));
        QCOMPARE(book->recNo(), currentBefore); // the book's own row did not move

        // The id in the list matches the one stored, so the list was read again from the server.
        const QString storedId =
            fixture->scalar(QStringLiteral("SELECT id FROM authorities WHERE authority_name LIKE 'Сельсовет%'"));
        QCOMPARE(AdvSearchForm->FAuthorityIds.value(5), storedId);

        // One added by another workstation, straight on the server, is offered too.
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO v_authority (authority_name) VALUES ('Ревком')"));
        AdvSearchForm->FormShow();
        QCOMPARE(AdvSearchForm->cbAuthority->itemText(6), QStringLiteral("Ревком"));
    }

    // Typed quotes, apostrophes and backslashes are searched for as characters.
    void foundLiterally_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const QString farm = QStringLiteral("Колхоз \"Заря\"");
        const QString path = QStringLiteral("Отчёт C:\\Temp\\");
        const QString joan = QStringLiteral("О Жанне д'Арк");
        QTest::newRow("title quote") << "edTitle" << "\"Заря\"" << QStringList{farm};
        QTest::newRow("title backslash") << "edTitle" << "C:\\Temp\\" << QStringList{path};
        QTest::newRow("title apostrophe, never closed") << "edTitle" << "д'Арк" << QStringList{joan};
        QTest::newRow("content apostrophe") << "edContent" << "д'Арк" << QStringList{joan};
        QTest::newRow("content backslash") << "edContent" << "\\\\server" << QStringList{path};
        QTest::newRow("fund quote") << "edFund" << "1\"" << QStringList{farm};
        QTest::newRow("fund backslash") << "edFund" << "2\\" << QStringList{path};
        QTest::newRow("number apostrophe") << "edNum" << "5'" << QStringList{joan};
    }
    void foundLiterally()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        // Each document carries a quote, backslash or apostrophe in one field. "Прочее" has fund 1
        // and number 5, the same values without those characters, and must never be found.
        addDocument(QStringLiteral("Колхоз \"Заря\""), {{"fnum", "1\""}});
        addContent(addDocument(QStringLiteral("Отчёт C:\\Temp\\"), {{"fnum", "2\\"}}),
                   QStringLiteral("лежит в \\\\server\\archive"));
        addContent(addDocument(QStringLiteral("О Жанне д'Арк"), {{"num", "5'"}}), QStringLiteral("Жанна д'Арк"));
        addDocument(QStringLiteral("Прочее"), {{"fnum", "1"}, {"num", "5"}});
        docs->open();
        fillTitle(QString());
        // The field is looked up by object name, as the data rows give it.
        AdvSearchForm->findChild<QLineEdit*>(field)->setText(text);
        // The result is reset to 0, so the 1 read afterwards shows that the search accepted the
        // dialog.
        AdvSearchForm->setResult(0);
        AdvSearchForm->btnSearchClick();
        QCOMPARE(AdvSearchForm->result(), 1);
        QCOMPARE(shown(), found);
        QVERIFY(shell->calls().isEmpty());
    }

    void highlightText()
    {
        // A content search hands its text to the content window as typed.
        fillAdvanced({}, {}, {}, -1, {}, {}, {}, false, QStringLiteral("Жанна д'Арк"), false);
        AdvSearchForm->btnSearchClick();
        QCOMPARE(ContentForm->HighlightText(), QStringLiteral("Жанна д'Арк")); // without the SQL's backslash
        // A search without content words keeps the words of the last one.
        fillTitle(QStringLiteral("устав"));
        AdvSearchForm->btnSearchClick();
        QCOMPARE(ContentForm->HighlightText(), QStringLiteral("Жанна д'Арк"));
    }

    void searchWithoutConditionShowsAll()
    {
        addDocument(QStringLiteral("Устав"), {{"fnum", "1"}});
        addDocument(QStringLiteral("Приказ"), {{"fnum", "2"}});
        docs->setFilterSql(QStringLiteral("fnum = \"1\""));
        docs->open();
        fillTitle(QString());
        AdvSearchForm->setResult(0);
        shell->expectInformation(QStringLiteral("Не заданы условия поиска"));
        // With no condition, the message is shown, yet the dialog is accepted and the fragment
        // cleared, so every row shows.
        AdvSearchForm->btnSearchClick();
        QCOMPARE(shell->messageTexts(), QStringList{QStringLiteral("Не заданы условия поиска")});
        QCOMPARE(AdvSearchForm->result(), 1);
        QCOMPARE(docs->filterSql(), QString());
        QCOMPARE(shown().size(), 2);
    }

    void searchFoundButtonShown()
    {
        docs->open();
        AdvSearchForm->FormShow();
        // "Найти в найденном" is hidden with no fragment, shown after the copy item sets one, and
        // hidden again after show all; each FormShow decides afresh.
        QVERIFY(AdvSearchForm->btnSearchFound->isHidden());
        frm->actHasImage->trigger();
        AdvSearchForm->FormShow();
        QVERIFY(!AdvSearchForm->btnSearchFound->isHidden());
        frm->actShowAll->trigger();
        AdvSearchForm->FormShow();
        QVERIFY(AdvSearchForm->btnSearchFound->isHidden());
    }

    // "Найти в найденном": the condition within the rows shown now, the year
    // box's hidden rows left out.
    void searchWithinFound()
    {
        const int a = addDocument(QStringLiteral("Устав школы 1"), {{"year", 1990}});
        const int b = addDocument(QStringLiteral("Устав школы 2"), {{"year", 1995}});
        addDocument(QStringLiteral("Устав колхоза"), {{"year", 1990}});
        const int c = addDocument(QStringLiteral("Приказ по школе"), {{"year", 1990}});
        addDocument(QStringLiteral("Устав школы 3"), {{"year", 1990}}); // not in the found set
        docs->open();
        // a + 2 is the row added between b and c, the farm's charter, when ids go up by one. The
        // year filter then hides b, leaving three rows, and the title search keeps a and c.
        docs->setFilterSql(QStringLiteral("id IN (%1, %2, %3, %4)").arg(a).arg(b).arg(a + 2).arg(c));
        setYear(1, QStringLiteral("1990"));
        QCOMPARE(shown().size(), 3);

        fillTitle(QStringLiteral("школ"));
        AdvSearchForm->setResult(0);
        AdvSearchForm->btnSearchFoundClick();
        QCOMPARE(AdvSearchForm->result(), 1);
        // The ids in the grid's order, then the condition.
        const QString fragment = docs->filterSql();
        const QString opening = QStringLiteral("id IN (");
        // The condition follows the id list with AND, in its own pair of parentheses.
        const QString rest = QStringLiteral(") AND ((caption LIKE \"%школ%\"))");
        QVERIFY2(fragment.startsWith(opening) && fragment.endsWith(rest), qPrintable(fragment));
        // The ids are cut out from between the opening and the rest, then sorted, since they
        // follow the grid's order.
        QStringList ids = fragment.mid(opening.size(), fragment.size() - opening.size() - rest.size())
                              .split(QStringLiteral(", "));
        ids.sort();
        QCOMPARE(ids, sorted({QString::number(a), QString::number(a + 2), QString::number(c)}));
        QCOMPARE(shown(), sorted({QStringLiteral("Устав школы 1"), QStringLiteral("Приказ по школе")}));
    }

    void searchWithinFoundChangesNothing_data()
    {
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("messages");
        // Nothing changes when there is no condition (one information message), no row is shown,
        // or no fragment is in force (both silent). The dialog is accepted in all three.
        QTest::newRow("no condition") << "year = 1990" << "" << 1;
        QTest::newRow("no rows shown") << "year = 1111" << "школ" << 0;
        QTest::newRow("no fragment") << "" << "школ" << 0;
    }
    void searchWithinFoundChangesNothing()
    {
        QFETCH(QString, fragment);
        QFETCH(QString, title);
        QFETCH(int, messages);
        addDocument(QStringLiteral("Устав школы"), {{"year", 1990}});
        addDocument(QStringLiteral("Приказ"), {{"year", 1995}});
        docs->setFilterSql(fragment);
        docs->open();
        const QStringList before = shown();
        fillTitle(title);
        AdvSearchForm->setResult(0);
        if (messages)
            shell->expectInformation(QStringLiteral("Не заданы условия поиска"));
        AdvSearchForm->btnSearchFoundClick();
        QCOMPARE(AdvSearchForm->result(), 1);
        QCOMPARE(docs->filterSql(), fragment);
        QCOMPARE(shown(), before);
        QCOMPARE(shell->calls().size(), messages);
    }

    // The server refuses the content condition (its table has gone): the error
    // is shown, the previous fragment and rows stay, and "Найти" leaves the dialog
    // open while "Найти в найденном" closes it.
    void rejectedAdvancedFragment()
    {
        addDocument(QStringLiteral("Устав школы"), {{"fnum", "1"}});
        addDocument(QStringLiteral("Приказ"), {{"fnum", "2"}});
        docs->setFilterSql(QStringLiteral("fnum = \"1\""));
        docs->open();
        DBMod->MyServer->execute(QStringLiteral("DROP TABLE content"));
        fillAdvanced({}, {}, {}, -1, {}, {}, {}, false, QStringLiteral("устав"), false);
        shell->expectError(QStringLiteral("Не удалось прочитать список документов."));
        // Two errors are expected, one for each button.
        shell->expectError(QStringLiteral("Не удалось прочитать список документов."));

        AdvSearchForm->setResult(0);
        AdvSearchForm->btnSearchClick();
        QCOMPARE(errors().size(), 1);
        // 0 means "Найти" did not close the dialog after the failure; "Найти в найденном" below
        // does, giving 1.
        QCOMPARE(AdvSearchForm->result(), 0);
        QCOMPARE(docs->filterSql(), QStringLiteral("fnum = \"1\""));
        QCOMPARE(shown(), QStringList{QStringLiteral("Устав школы")});

        AdvSearchForm->btnSearchFoundClick();
        QCOMPARE(errors().size(), 2);
        QCOMPARE(AdvSearchForm->result(), 1);
        QCOMPARE(docs->filterSql(), QStringLiteral("fnum = \"1\""));
        QCOMPARE(shown(), QStringList{QStringLiteral("Устав школы")});
    }

    void resetEmptiesFields()
    {
        AdvSearchForm->FormShow();
        fillAdvanced("1", "2", "3", 2, "4", "2000", "a", true, "b", true);
        AdvSearchForm->cbAuthority->setCurrentIndex(1);
        // Reset must leave the main query's fragment alone.
        docs->setFilterSql(QStringLiteral("file = 1"));
        AdvSearchForm->btnResetClick();
        TAdvSearchForm* f = AdvSearchForm;
        for (QLineEdit* e : {f->edFund, f->edOpis, f->edUnit, f->edNum, f->edDate, f->edTitle, f->edContent})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QVERIFY(!AdvSearchForm->chbExactAnnotation->isChecked());
        QVERIFY(!AdvSearchForm->chbExactTitle->isChecked());
        QCOMPARE(AdvSearchForm->cbDocType->currentIndex(), -1);
        QCOMPARE(AdvSearchForm->cbAuthority->currentIndex(), -1);
        QCOMPARE(docs->filterSql(), QStringLiteral("file = 1"));
    }

    // The main window's command: the dialog as a user meets it.
    void commandOpensDialog()
    {
        addDocument(QStringLiteral("Устав школы"));
        addDocument(QStringLiteral("Приказ"));
        docs->open();
        frm->sbStatus->setPanelText(0, count(2));
        AdvSearchForm->edTitle->setText(QStringLiteral("устав"));

        // "Закрыть" leaves the count and the fragment alone.
        QTimer::singleShot(0, AdvSearchForm->btnClose, &QPushButton::click);
        frm->actAdvSearch->trigger();
        QCOMPARE(AdvSearchForm->result(), 2);
        QCOMPARE(docs->filterSql(), QString());
        QCOMPARE(status(), count(2));

        // Escape closes it as Cancel, too.
        QTimer::singleShot(0, AdvSearchForm, [] { QTest::keyClick(AdvSearchForm, Qt::Key_Escape); });
        frm->actAdvSearch->trigger();
        QCOMPARE(AdvSearchForm->result(), 2);

        // The fields kept their values; "Найти" searches and the count follows.
        QTimer::singleShot(0, AdvSearchForm, [] {
            QCOMPARE(AdvSearchForm->edTitle->text(), QStringLiteral("устав"));
            AdvSearchForm->btnSearch->click();
        });
        frm->actAdvSearch->trigger();
        QCOMPARE(AdvSearchForm->result(), 1);
        QCOMPARE(shown(), QStringList{QStringLiteral("Устав школы")});
        QCOMPARE(status(), count(1));
    }

    void dialogLayout()
    {
        TAdvSearchForm* f = AdvSearchForm;
        QCOMPARE(f->windowTitle(), QStringLiteral("Расширенный поиск"));
        QCOMPARE(f->size(), QSize(482, 314));
        QVERIFY(f->btnSearch->isDefault());
        QCOMPARE(f->cbDocType->count(), 6);
        QCOMPARE(f->cbDocType->itemText(2), QStringLiteral("Приказ"));
        QCOMPARE(f->cbDocType->currentIndex(), -1);
        QCOMPARE(f->btnSearchFound->text(), QStringLiteral("Найти в найденном"));
        QCOMPARE(Help::contextOf(f->edTitle), 1050);
        // Tab order as designed: the content's "точное вхождение" comes before the
        // content field, the title's after it.
        QWidgetList order;
        QWidget* w = f->edFund;
        // The loop walks the focus chain once round from edFund and keeps only widgets that take
        // Tab focus. It ends when it comes back to edFund.
        do {
            if (w->focusPolicy() & Qt::TabFocus)
                order << w;
            w = w->nextInFocusChain();
        } while (w != f->edFund);
        const QWidgetList expected{f->edFund, f->edOpis, f->edUnit, f->cbDocType, f->edNum,
                                   f->edDate, f->cbAuthority, f->edTitle, f->chbExactTitle, f->edContent,
                                   f->chbExactAnnotation, f->btnSearch, f->btnReset, f->btnClose, f->btnSearchFound};
        QCOMPARE(order, expected);
    }
};

QTEST_MAIN(SearchBarTest)
#include "test_searchbar.moc"
