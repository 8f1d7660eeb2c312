// The main window's navigation on a real catalogue: the fund tree and its lazy
// levels, what selecting a node does to the documents query, the count and the
// caption, SelectNavPath, the topic mode, the grid's title markers, "Показать
// полный список", and refusals by the server that must leave the grid's rows.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QHeaderView>
#include <QTreeWidget>
#include <QtTest>

using Call = ScriptedShell::Call;

// Drives the real main window over a catalogue written straight into the server's documents table
// and checks what navigation leaves behind. It checks the tree, the documents query's SQL filter
// and SORTFIELD, the status panel's count, the window caption and the shell's recorded calls. Each
// test slot gets a fresh fixture from init(), which supplies the shell and the window and starts
// with an empty catalogue; cleanup() destroys it. The helpers walk the tree by node texts,
// expanding each level so that lazily read children exist before they are searched. Most tests end
// by asserting that the scripted shell saw no call at all, so any unexpected message fails the
// test.
class NavigationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Borrowed from the fixture, which owns it; it records every shell call so tests can assert on
    // messages.
    ScriptedShell* shell = nullptr;
    // Created and owned by the fixture; only valid between init() and cleanup().
    TMainFrm* frm = nullptr;

    // The documents query whose filter, order, cursor and rows the tests inspect.
    Data::Query* docs() const { return DBMod->myDocs; }
    QTreeWidget* tree() const { return frm->tvNavTree; }
    // The first status panel holds the document count, compared against counted(n).
    QString count() const { return frm->sbStatus->panelText(0); }
    // For example, counted(11) gives "Документов: 11", the text the status panel should show for
    // eleven rows.
    static QString counted(int n) { return QStringLiteral("Документов: %1").arg(n); }

    // A document as a post would store it: the derived order columns filled by
    // the record rules' own functions.
    static void addDoc(const QString& fnum, const QString& onum, const QString& dnum, const QString& num = QStringLiteral("1"),
                       const QString& date = QStringLiteral("1950-01-01"), const QString& topics = QString())
    {
        // Writes through the server and not through the documents query, so the open query and the
        // tree only see the row after they are read again. The caption is built from the address,
        // for example "Документ 2/1/1 №1". A null topics string is stored as SQL NULL rather than
        // as an empty string.
        DBMod->MyServer->execute(
            QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, num, doc_date, fond_id, opis_id, unit_id, "
                           "num_int, topic_list) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {QStringLiteral("Документ %1/%2/%3 №%4").arg(fnum, onum, dnum, num), fnum, onum, dnum, num,
             QDate::fromString(date, Qt::ISODate), ExtractNumber(fnum), LeadingNumber(onum), LeadingNumber(dnum),
             ExtractNumber(num), topics.isNull() ? QVariant() : QVariant(topics)});
    }

    // Eleven documents in five funds. Fund order (fond_id) differs from text
    // order; one fund's number is ten characters long and another's the same
    // number with an eleventh; one address is full of apostrophes.
    static void addCatalogue()
    {
        // Fund 2 holds five documents with five distinct dates, used by the date-sort test. File
        // "10" comes after file "1" within inventory 1.
        addDoc("2", "1", "1", "1", "1950-03-01");
        addDoc("2", "1", "1", "2", "1961-05-01");
        addDoc("2", "1", "1", "3", "1940-07-01");
        addDoc("2", "1", "10", "1", "1955-01-01");
        addDoc("2", "3", "5", "1", "1930-01-01");
        // Fund "10" sorts before "2" as text, so its place in the tree shows whether fund order or
        // text order was used.
        addDoc("10", "2", "1", "1");
        addDoc("10", "2", "1", "2");
        // Two documents share one file here, while the eleven-character fund below has a single
        // document in file 7. A prefix match on the fund number would mix the two funds.
        addDoc(QStringLiteral("Р-12345678"), "1", "1");
        addDoc(QStringLiteral("Р-12345678"), "1", "1", "2");
        addDoc(QStringLiteral("Р-123456789"), "1", "7");
        addDoc(QStringLiteral("О'Нил"), QStringLiteral("д'Арк"), QStringLiteral("l'1"));
    }

    // Shows the window and lets queued events run, so that what showing triggers is done before
    // the test reads the tree or the grid.
    void showWindow()
    {
        frm->show();
        QCoreApplication::processEvents();
    }

    // A placeholder child reads as an empty string, so an unloaded level gives
    // QStringList{QString()}.
    static QStringList childTexts(const QTreeWidgetItem* node)
    {
        QStringList texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts << node->child(i)->text(0);
        return texts;
    }

    // The node at a path of texts below the first top-level node, each level on
    // the way expanded as a user would.
    QTreeWidgetItem* node(const QStringList& path) const
    {
        // The walk starts at "Все фонды"; an empty path returns that top node unchanged.
        QTreeWidgetItem* n = tree()->topLevelItem(0);
        for (const QString& text : path) {
            // Expanding first makes the lazily loaded level read its children before they are
            // searched.
            n->setExpanded(true);
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < n->childCount() && !next; ++i) {
                if (n->child(i)->text(0) == text)
                    next = n->child(i);
            }
            // Stops at the first level whose text is not found; the last node reached is returned
            // unexpanded.
            if (!next)
                return nullptr;
            n = next;
        }
        return n;
    }

    // The node at a path, expanded itself too, so that its children are read.
    QTreeWidgetItem* expanded(const QStringList& path) const
    {
        // Forwards a null result from node() when the path is not found.
        QTreeWidgetItem* n = node(path);
        if (n)
            n->setExpanded(true);
        return n;
    }

    void select(const QStringList& path)
    {
        // QVERIFY2 returns from this helper on failure with the joined path as its message. The
        // caller keeps running, which is why later checks may then also fail.
        QTreeWidgetItem* n = node(path);
        QVERIFY2(n, qPrintable(path.join('/')));
        // Making the node current is what triggers the window's selection handling, just as a user
        // click would.
        tree()->setCurrentItem(n);
    }

    // Reads one field of every row from first to eof, then rewinds so that the cursor ends on the
    // first record.
    QStringList column(const QString& field) const
    {
        QStringList values;
        for (docs()->first(); !docs()->eof(); docs()->next())
            values << docs()->fieldByName(field)->asString();
        docs()->first();
        return values;
    }

    // For checks where the set of rows matters but the grid's order does not.
    QStringList sortedColumn(const QString& field) const
    {
        QStringList values = column(field);
        values.sort();
        return values;
    }

    void clickTitle(int column)
    {
        // Clicks the middle of the column's header section: its viewport position plus half its
        // width, at half the header's height. The click goes through the viewport so the header's
        // own click handling runs.
        QHeaderView* header = frm->MainGrid->horizontalHeader();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    // Only message calls with the error icon count as refusals; other message kinds are ignored
    // here.
    QList<Call> errors() const
    {
        QList<Call> found;
        for (const Call& c : shell->calls(Call::Kind::Message)) {
            if (c.icon == Shell::Icon::Error)
                found << c;
        }
        return found;
    }

private slots:
    void init()
    {
        // A new fixture per test, so no documents, topics or tree state carry over between slots.
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        frm = fixture->createMainWindow();
    }

    void cleanup()
    {
        // The fixture goes first; the two raw pointers into it are then cleared so nothing
        // dangles.
        fixture.reset();
        frm = nullptr;
        shell = nullptr;
    }

    // ---- the fund tree -----------------------------------------------------------

    void emptyCatalogue()
    {
        // With no documents the tree is only the top node, without even a placeholder.
        showWindow();
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree()->topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("Все фонды"));
        QCOMPARE(top->childCount(), 0);
        tree()->setCurrentItem(top);
        QCOMPARE(count(), counted(0));
        QCOMPARE(frm->windowTitle(), QStringLiteral("Все фонды — Велмора"));
        // Neither filling nor selecting may reach the shell: no message, no question.
        QVERIFY(shell->calls().isEmpty());
    }

    void fillListsFundsInFundOrder()
    {
        addCatalogue();
        showWindow();
        QTreeWidgetItem* top = tree()->topLevelItem(0);
        // The fund order is О'Нил, 2, 10, then the two Р funds. Text order would put "10" before
        // "2".
        QCOMPARE(childTexts(top), QStringList({QStringLiteral("Ф.О'Нил"), QStringLiteral("Ф.2"), QStringLiteral("Ф.10"),
                                               QStringLiteral("Ф.Р-12345678"), QStringLiteral("Ф.Р-123456789")}));
        // Every fund gets exactly one empty-text placeholder, so it can be expanded before its
        // inventories are read.
        for (int i = 0; i < top->childCount(); ++i)
            QCOMPARE(childTexts(top->child(i)), QStringList{QString()}); // a placeholder each
        // Filling selects nothing and leaves the grid, the caption and the order alone.
        QVERIFY(tree()->selectedItems().isEmpty());
        QVERIFY(!top->isExpanded());
        // Before any selection the caption is the bare application name.
        QCOMPARE(frm->windowTitle(), QStringLiteral("Велмора"));
        QCOMPARE(docs()->filterSql(), QString());
        // Without a selection the order is the initial fond_id, fnum, not the all-funds order that
        // selecting the top node sets.
        QCOMPARE(docs()->columnListParam("SORTFIELD"), QStringLiteral("fond_id, fnum"));
        // No filter is in force, so all eleven documents count.
        QCOMPARE(count(), counted(11));
    }

    void levelsLoadOnceWhenFirstExpanded()
    {
        addCatalogue();
        showWindow();
        QTreeWidgetItem* fund = expanded({QStringLiteral("Ф.2")});
        // Inventories 1 and 3 of fund 2; inventories carry placeholders of their own.
        QCOMPARE(childTexts(fund), QStringList({QStringLiteral("Оп.1"), QStringLiteral("Оп.3")}));
        QCOMPARE(childTexts(fund->child(0)), QStringList{QString()});
        // Expanding the inventory reads its files. Files are leaves, so they have no placeholder.
        QTreeWidgetItem* opis = expanded({QStringLiteral("Ф.2"), QStringLiteral("Оп.1")});
        // Files in unit_id order, not text order, and without placeholders.
        QCOMPARE(childTexts(opis), QStringList({QStringLiteral("Д.1"), QStringLiteral("Д.10")}));
        QCOMPARE(opis->child(0)->childCount(), 0);

        // Loaded levels are not read again: a new inventory stays unseen.
        addDoc("2", "7", "1");
        // Inventory 7 was added after fund 2 was read. Collapsing and re-expanding the fund must
        // not read it again.
        fund->setExpanded(false);
        fund->setExpanded(true);
        QCOMPARE(childTexts(fund), QStringList({QStringLiteral("Оп.1"), QStringLiteral("Оп.3")}));
        // "Фондовый" reads it all again, collapsed.
        frm->actFonds->trigger();
        // actFonds rebuilds the whole tree from the server and leaves the top node collapsed, so
        // the walk below reads every level afresh.
        QVERIFY(!tree()->topLevelItem(0)->isExpanded());
        QCOMPARE(childTexts(expanded({QStringLiteral("Ф.2")})),
                 QStringList({QStringLiteral("Оп.1"), QStringLiteral("Оп.3"), QStringLiteral("Оп.7")}));
        // Rebuilding and re-reading raise no messages.
        QVERIFY(shell->calls().isEmpty());
    }

    void valuesAreWholeAndQuoted_data()
    {
        QTest::addColumn<QStringList>("fund");
        QTest::addColumn<QStringList>("inventories");
        QTest::addColumn<QStringList>("files");
        // The eleven-character fund must list only its own file 7, and the ten-character one only
        // file 1, so a fund number must match whole and not as a prefix.
        QTest::newRow("11 characters") << QStringList{QStringLiteral("Ф.Р-123456789")} << QStringList{QStringLiteral("Оп.1")}
                                       << QStringList{QStringLiteral("Д.7")};
        QTest::newRow("10 characters") << QStringList{QStringLiteral("Ф.Р-12345678")} << QStringList{QStringLiteral("Оп.1")}
                                       << QStringList{QStringLiteral("Д.1")};
        // Apostrophes in all three levels must survive quoting in the queries that list
        // inventories and files.
        QTest::newRow("apostrophes") << QStringList{QStringLiteral("Ф.О'Нил")} << QStringList{QStringLiteral("Оп.д'Арк")}
                                     << QStringList{QStringLiteral("Д.l'1")};
    }

    void valuesAreWholeAndQuoted()
    {
        QFETCH(QStringList, fund);
        QFETCH(QStringList, inventories);
        QFETCH(QStringList, files);
        addCatalogue();
        showWindow();
        // Expanding the fund lists its inventories; expanding the inventory as well lists its
        // files.
        QCOMPARE(childTexts(expanded(fund)), inventories);
        QCOMPARE(childTexts(expanded(fund + inventories)), files);
        QVERIFY(shell->calls().isEmpty());
    }

    // ---- selecting fund-tree nodes ---------------------------------------------------

    void selectingSetsFilterOrderAndCaption_data()
    {
        QTest::addColumn<QStringList>("path");
        // For the apostrophe row the exact escaping in the SQL is not compared.
        QTest::addColumn<QString>("filter"); // "*": the values are checked through the rows instead
        QTest::addColumn<QString>("order");
        QTest::addColumn<QStringList>("current"); // FCurFond, FCurOpis, FCurUnit
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("rows");

        const QString f2 = QStringLiteral("Ф.2"), o1 = QStringLiteral("Оп.1"), d1 = QStringLiteral("Д.1");
        // Each deeper level adds one condition and drops the leading sort columns. The top orders
        // by all levels; fund, inventory and file selections leave unit_id, dnum, list and finally
        // list alone.
        QTest::newRow("all funds") << QStringList{} << QString() << "fond_id, opis_id, unit_id, dnum, list"
                                   << QStringList{"", "", ""} << "Все фонды — Велмора" << 11;
        QTest::newRow("fund") << QStringList{f2} << "fnum = '2'"
                              << "opis_id, unit_id, dnum, list" << QStringList{"2", "", ""} << "Ф.2 — Велмора" << 5;
        QTest::newRow("inventory") << QStringList{f2, o1} << "fnum = '2' AND onum = '1'" << "unit_id, dnum, list"
                                   << QStringList{"2", "1", ""} << "Ф.2. Оп.1 — Велмора" << 4;
        QTest::newRow("file") << QStringList{f2, o1, d1} << "fnum = '2' AND onum = '1' AND dnum = '1'" << "list"
                              << QStringList{"2", "1", "1"} << "Ф.2. Оп.1. Д.1 — Велмора" << 3;
        // One row, not three: the ten-character fund's two documents must not match.
        QTest::newRow("11-character fund") << QStringList{QStringLiteral("Ф.Р-123456789")} << "fnum = 'Р-123456789'"
                                           << "opis_id, unit_id, dnum, list" << QStringList{"Р-123456789", "", ""}
                                           << "Ф.Р-123456789 — Велмора" << 1;
        // All three quoted values together narrow the rows down to the one document.
        QTest::newRow("apostrophes") << QStringList{QStringLiteral("Ф.О'Нил"), QStringLiteral("Оп.д'Арк"), QStringLiteral("Д.l'1")}
                                     << "*" << "list" << QStringList{"О'Нил", "д'Арк", "l'1"}
                                     << "Ф.О'Нил. Оп.д'Арк. Д.l'1 — Велмора" << 1;
    }

    void selectingSetsFilterOrderAndCaption()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, filter);
        QFETCH(QString, order);
        QFETCH(QStringList, current);
        QFETCH(QString, caption);
        QFETCH(int, rows);
        addCatalogue();
        showWindow();
        // Start from a fragment of the search bar's, which selection replaces.
        docs()->setFilterSql(QStringLiteral("caption LIKE '%Документ%'"));

        // The search fragment set above must be gone after this, replaced by the node's own
        // condition.
        select(path);
        if (filter != QLatin1String("*"))
            QCOMPARE(docs()->filterSql(), filter);
        QCOMPARE(docs()->columnListParam("SORTFIELD"), order);
        QCOMPARE(QStringList({frm->FCurFond, frm->FCurOpis, frm->FCurUnit}), current);
        QCOMPARE(frm->windowTitle(), caption);
        QVERIFY(docs()->isActive());
        QCOMPARE(docs()->recordCount(), rows);
        QCOMPARE(count(), counted(rows));
        const QStringList fields{QStringLiteral("fnum"), QStringLiteral("onum"), QStringLiteral("dnum")};
        // Every row's field at each selected level must equal the current value. For example,
        // selecting Ф.2 gives five fnum values, all "2". The top node has no levels, so the loop
        // is skipped.
        for (int level = 0; level < path.size(); ++level) {
            const QStringList values = column(fields[level]);
            QCOMPARE(values, QStringList(values.size(), current[level]));
        }
        QVERIFY(shell->calls().isEmpty());
    }

    void documentWithoutAddressIsFoundUnderTheEmptyNodes()
    {
        addCatalogue();
        // The query must be open before NewDocument can add a row to it.
        docs()->open();
        DBMod->NewDocument(false, false); // no fund, inventory or file
        docs()->fieldByName(QStringLiteral("caption"))->setAsString(QStringLiteral("Без адреса"));
        // The document is posted with all three address fields empty.
        docs()->post();
        // Rebuilt by hand so the tree includes the new document; empty values appear as bare
        // prefixes such as "Ф.".
        frm->FillFondTree();
        showWindow();
        select({QStringLiteral("Ф."), QStringLiteral("Оп."), QStringLiteral("Д.")});
        QCOMPARE(column(QStringLiteral("caption")), QStringList{QStringLiteral("Без адреса")});
        // The empty fund alone matches only the document without an address, one row.
        select({QStringLiteral("Ф.")});
        QCOMPARE(docs()->recordCount(), 1);
    }

    void allFundsComeInFundOrder()
    {
        addCatalogue();
        showWindow();
        select({});
        QStringList funds = column(QStringLiteral("fnum"));
        // removeDuplicates keeps first occurrences, so this is the order in which the funds first
        // appear in the rows.
        funds.removeDuplicates();
        QCOMPARE(funds, QStringList({QStringLiteral("О'Нил"), QStringLiteral("2"), QStringLiteral("10"),
                                     QStringLiteral("Р-12345678"), QStringLiteral("Р-123456789")}));
    }

    // ---- SelectNavPath -------------------------------------------------------------------

    void selectNavPath_data()
    {
        QTest::addColumn<QStringList>("loaded"); // expanded before the new document is added
        QTest::addColumn<QStringList>("added");  // fnum, onum, dnum of a new document; empty for none
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<int>("newFrom"); // the first level that has to be added; 4 for none
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("caption");

        // newFrom 4 means no level is checked as newly added. The file already exists and is
        // reached by normal lazy loading.
        QTest::newRow("existing file") << QStringList{} << QStringList{} << QStringList{"Ф.2", "Оп.1", "Д.10"} << 4 << 1
                                       << "Ф.2. Оп.1. Д.10 — Велмора";
        // The fund is read but inventory 1 is not, so file 99 arrives when that inventory is read
        // and is not added by hand.
        QTest::newRow("file found when its inventory is read")
            << QStringList{"Ф.2"} << QStringList{"2", "1", "99"} << QStringList{"Ф.2", "Оп.1", "Д.99"} << 4 << 1
            << "Ф.2. Оп.1. Д.99 — Велмора";
        // Inventory 1 is already read, so file 99 cannot come from a listing. It must be appended
        // at level 3.
        QTest::newRow("new file in a read inventory")
            << QStringList{"Ф.2", "Оп.1"} << QStringList{"2", "1", "99"} << QStringList{"Ф.2", "Оп.1", "Д.99"} << 3 << 1
            << "Ф.2. Оп.1. Д.99 — Велмора";
        // Fund 2 is read but knows no inventory 7, so both the inventory and its file are new,
        // from level 2 down.
        QTest::newRow("new inventory in a read fund")
            << QStringList{"Ф.2"} << QStringList{"2", "7", "1"} << QStringList{"Ф.2", "Оп.7", "Д.1"} << 2 << 1
            << "Ф.2. Оп.7. Д.1 — Велмора";
        // Fund "1" would lead in fond_id order, yet an added fund is appended after the existing
        // five.
        QTest::newRow("new fund goes last, not in fund order")
            << QStringList{} << QStringList{"1", "1", "1"} << QStringList{"Ф.1", "Оп.1", "Д.1"} << 1 << 1
            << "Ф.1. Оп.1. Д.1 — Велмора";
    }

    void selectNavPath()
    {
        QFETCH(QStringList, loaded);
        QFETCH(QStringList, added);
        QFETCH(QStringList, target);
        QFETCH(int, newFrom);
        QFETCH(int, rows);
        QFETCH(QString, caption);
        addCatalogue();
        showWindow();
        // An empty path expands only the top node.
        expanded(loaded);
        if (!added.isEmpty())
            addDoc(added[0], added[1], added[2]);

        frm->SelectNavPath(target[0], target[1], target[2]);
        const QList<QTreeWidgetItem*> selected = tree()->selectedItems();
        // SelectNavPath must leave exactly one node selected.
        QCOMPARE(selected.size(), 1);
        QTreeWidgetItem* n = selected.first();
        QCOMPARE(n, node(target));
        // Climbs from the file (level 3) to the fund (level 1), moving n to its parent after each
        // step.
        for (int level = 3; level >= 1; --level, n = n->parent()) {
            QTreeWidgetItem* parent = n->parent();
            QVERIFY(parent->isExpanded());
            // Each text appears once among its siblings, so no node was added beside one that
            // loading also produced.
            QCOMPARE(childTexts(parent).count(n->text(0)), 1);
            // For levels at or below newFrom, the node is the last child. A new file has no
            // children, and a new inventory or fund has exactly its one new child. For example,
            // with newFrom 2, Д.1 is the last child of Оп.7 with no children, and Оп.7 is the last
            // child of Ф.2 with one child.
            if (level >= newFrom) {
                QCOMPARE(parent->indexOfChild(n), parent->childCount() - 1);
                QCOMPARE(n->childCount(), level == 3 ? 0 : 1); // no placeholders
            }
        }
        QCOMPARE(docs()->recordCount(), rows);
        QCOMPARE(count(), counted(rows));
        QCOMPARE(frm->windowTitle(), caption);
        QVERIFY(shell->calls().isEmpty());
    }

    void fundTreeShownFollowsBothActions()
    {
        // The fund tree is shown by default. Turning the navigator off hides it, and switching to
        // topics also reports it hidden.
        QVERIFY(frm->FundTreeShown());
        frm->actNavigator->trigger();
        QVERIFY(!frm->FundTreeShown());
        frm->actNavigator->trigger();
        frm->actTopics->trigger();
        QVERIFY(!frm->FundTreeShown());
    }

    // ---- the topic tree ----------------------------------------------------------------

    void topicModeFiltersByTopicAndSubtopics()
    {
        // AddTopic takes a name and a parent id and returns the new id; Войны sits under История.
        const int history = DBMod->AddTopic(QStringLiteral("История"), 1);
        const int wars = DBMod->AddTopic(QStringLiteral("Войны"), history);
        const int science = DBMod->AddTopic(QStringLiteral("Наука"), 1);
        // Builds one dotted path, for example ".1.h.w." for ids 1, h and w.
        const auto path = [](std::initializer_list<int> ids) {
            QString text = QStringLiteral(".");
            for (int id : ids)
                text += QString::number(id) + QLatin1Char('.');
            return text;
        };
        addDoc("1", "1", "1", "1", "1950-01-01", path({1, history, wars}) + ';');
        addDoc("1", "1", "1", "2", "1950-01-01", path({1, history}) + ';');
        addDoc("1", "1", "1", "3", "1950-01-01", path({1, science}) + ';');
        // Two entries, separated by ';'. mid(1) drops the second path's leading dot, giving
        // ".1.s.;1.h.w.;".
        addDoc("1", "1", "1", "4", "1950-01-01", path({1, science}) + ';' + path({1, history, wars}).mid(1) + ';');
        addDoc("1", "1", "1", "5", "1950-01-01", QStringLiteral(".1.1%1.;").arg(wars)); // an id that merely ends alike
        // A document under no topic, found only from the top topic.
        addDoc("1", "1", "1", "6", "1950-01-01", QStringLiteral("."));
        showWindow();
        // Selects a fund first, so the test can check that topic mode keeps this caption and
        // order.
        select({QStringLiteral("Ф.1")});
        const QString caption = frm->windowTitle();
        const QString order = docs()->columnListParam("SORTFIELD");

        frm->actTopics->trigger();
        QVERIFY(frm->actTopics->isChecked());
        QVERIFY(!frm->actFonds->isChecked());
        QCOMPARE(tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree()->topLevelItem(0);
        // The top topic starts with a placeholder; its subtopics are read on expansion.
        QCOMPARE(top->childCount(), 1); // a placeholder
        // Until a topic is chosen the grid stays as the fund tree left it.
        QCOMPARE(docs()->filterSql(), QStringLiteral("fnum = '1'"));
        QCOMPARE(count(), counted(6));
        QCOMPARE(frm->windowTitle(), caption);

        tree()->setCurrentItem(top);
        // Choosing the top topic drops every filter, so all six documents show.
        QCOMPARE(docs()->filterSql(), QString());
        QCOMPARE(count(), counted(6));
        top->setExpanded(true);
        QCOMPARE(childTexts(top), QStringList({QStringLiteral("История"), QStringLiteral("Наука")}));

        tree()->setCurrentItem(top->child(0));
        // Choosing История also finds document 1, which is filed under its subtopic Войны;
        // documents 3 and 6 are left out.
        QCOMPARE(sortedColumn(QStringLiteral("num")), QStringList({"1", "2", "4"}));
        top->child(0)->setExpanded(true);
        tree()->setCurrentItem(top->child(0)->child(0));
        // The pattern needs a dot on both sides of the id. Document 5's ".1.1w.", where the id
        // merely ends alike, therefore does not match.
        QCOMPARE(docs()->filterSql(), QStringLiteral("topic_list LIKE \"%.%1.%\"").arg(wars));
        QCOMPARE(sortedColumn(QStringLiteral("num")), QStringList({"1", "4"}));
        QCOMPARE(count(), counted(2));
        // Topics leave the order, the fund-tree state and the caption alone.
        QCOMPARE(docs()->columnListParam("SORTFIELD"), order);
        QCOMPARE(frm->FCurFond, QStringLiteral("1"));
        QCOMPARE(frm->windowTitle(), caption);
        // UpdateStatus, as the search bar calls it, names the top topic.
        frm->FCurFond.clear();
        // With FCurFond cleared, UpdateStatus takes the caption from the top topic's text instead
        // of a fund address.
        frm->UpdateStatus();
        QCOMPARE(frm->windowTitle(), top->text(0) + QStringLiteral(" — Велмора"));

        // Back to the fund tree: rebuilt collapsed, the topic filter still in force.
        frm->actFonds->trigger();
        // Switching back rebuilds the fund tree collapsed, yet the two rows chosen by topic stay.
        QCOMPARE(tree()->topLevelItem(0)->text(0), QStringLiteral("Все фонды"));
        QVERIFY(!tree()->topLevelItem(0)->isExpanded());
        QCOMPARE(count(), counted(2));
        QCOMPARE(docs()->recordCount(), 2);
        QVERIFY(shell->calls().isEmpty());
    }

    // ---- the grid's title markers --------------------------------------------------------

    void titleMarkersSortOnTheClient_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // Each column is clicked twice; the first click sorts descending and the second ascending.
        QTest::newRow("Ф.") << int(TMainFrm::colFnum) << "fond_id DESC" << "fond_id ASC";
        QTest::newRow("Оп.") << int(TMainFrm::colOnum) << "opis_id DESC" << "opis_id ASC";
        // The file column sorts by unit_id and then num_int, with the direction written after
        // num_int.
        QTest::newRow("Д.") << int(TMainFrm::colDnum) << "unit_id;num_int DESC" << "unit_id;num_int ASC";
        QTest::newRow("Л.") << int(TMainFrm::colListNums) << "list_nums DESC" << "list_nums ASC";
        QTest::newRow("№") << int(TMainFrm::colNum) << "num_int DESC" << "num_int ASC";
        QTest::newRow("Заголовок") << int(TMainFrm::colCaption) << "caption DESC" << "caption ASC";
        QTest::newRow("Дата") << int(TMainFrm::colDocDate) << "doc_date DESC" << "doc_date ASC";
    }

    void titleMarkersSortOnTheClient()
    {
        QFETCH(int, column);
        QFETCH(QString, first);
        QFETCH(QString, second);
        addCatalogue();
        showWindow();
        // The cursor starts on the last row so that the click's move to the first row can be seen.
        docs()->last();
        clickTitle(column);
        QCOMPARE(docs()->indexFieldNames(), first);
        // Sorting moves the cursor to the first row, recNo 0.
        QCOMPARE(docs()->recNo(), 0);
        clickTitle(column);
        QCOMPARE(docs()->indexFieldNames(), second);
        QVERIFY(shell->calls().isEmpty());
    }

    void dateSortsLatestFirstThenEarliest()
    {
        addCatalogue();
        showWindow();
        // Fund 2's five documents have five distinct dates.
        select({QStringLiteral("Ф.2")});
        clickTitle(TMainFrm::colDocDate);
        const QStringList latestFirst{"1961-05-01", "1955-01-01", "1950-03-01", "1940-07-01", "1930-01-01"};
        // Unlike column(), this reader leaves the cursor at eof.
        const auto dates = [this] {
            QStringList values;
            for (docs()->first(); !docs()->eof(); docs()->next())
                values << docs()->fieldByName(QStringLiteral("doc_date"))->asDate().toString(Qt::ISODate);
            return values;
        };
        QCOMPARE(dates(), latestFirst);
        clickTitle(TMainFrm::colDocDate);
        QStringList earliestFirst = latestFirst;
        std::reverse(earliestFirst.begin(), earliestFirst.end());
        QCOMPARE(dates(), earliestFirst);
    }

    void fileColumnKeepsFilesAscending()
    {
        addCatalogue();
        showWindow();
        // One click sorts by file and then number descending.
        clickTitle(TMainFrm::colDnum);
        // The client order outlives the navigation that follows.
        select({QStringLiteral("Ф.2"), QStringLiteral("Оп.1")});
        // The client-side index stays in force after the tree selection refreshes the rows.
        QCOMPARE(docs()->indexFieldNames(), QStringLiteral("unit_id;num_int DESC"));
        QStringList rows;
        for (docs()->first(); !docs()->eof(); docs()->next())
            rows << docs()->fieldByName(QStringLiteral("dnum"))->asString() + '/' + docs()->fieldByName(QStringLiteral("num"))->asString();
        // Files stay ascending (1 before 10) while numbers within a file run down: 1/3, 1/2, 1/1,
        // then 10/1.
        QCOMPARE(rows, QStringList({"1/3", "1/2", "1/1", "10/1"}));
    }

    // ---- "Показать полный список" ------------------------------------------------------

    void fullList_data()
    {
        QTest::addColumn<bool>("topics");
        QTest::addColumn<QStringList>("selected");
        QTest::newRow("from a file") << false << QStringList{"Ф.2", "Оп.1", "Д.1"};
        QTest::newRow("all funds already selected") << false << QStringList{};
        QTest::newRow("topic tree") << true << QStringList{};
    }

    void fullList()
    {
        QFETCH(bool, topics);
        QFETCH(QStringList, selected);
        addCatalogue();
        showWindow();
        // In topic mode an empty path selects the top topic instead of "Все фонды".
        if (topics)
            frm->actTopics->trigger();
        select(selected);
        // A search's fragment and the year box's row filter on top.
        docs()->setFilterSql(QStringLiteral("caption LIKE '%№1%'"));
        // A row filter that rejects every row, so the count drops to zero before the action.
        docs()->setRowFilter([](const Data::RowRef&) { return false; });
        QCOMPARE(docs()->recordCount(), 0);

        // N4 must clear both the SQL fragment and the row filter and select the top node.
        frm->N4->trigger();
        QCOMPARE(docs()->filterSql(), QString());
        QVERIFY(!docs()->isFiltered());
        QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>{tree()->topLevelItem(0)});
        QCOMPARE(docs()->recordCount(), 11);
        QCOMPARE(count(), counted(11));
        // Caption and order are only checked in fund mode; in topic mode the top node is a topic.
        if (!topics) {
            QCOMPARE(frm->windowTitle(), QStringLiteral("Все фонды — Велмора"));
            QCOMPARE(docs()->columnListParam("SORTFIELD"), QStringLiteral("fond_id, opis_id, unit_id, dnum, list"));
        }
        QVERIFY(shell->calls().isEmpty());
    }

    // ---- refusals by the server ---------------------------------------------------------

    void refusedSelectionKeepsTheRows()
    {
        addCatalogue();
        showWindow();
        QTreeWidgetItem* file = node({QStringLiteral("Ф.2"), QStringLiteral("Оп.1"), QStringLiteral("Д.1")});
        // A file is selected first; its filter and caption are what the refusal must leave in
        // place.
        tree()->setCurrentItem(file);
        const QString filter = docs()->filterSql();
        const QString caption = frm->windowTitle();
        // The order of a fund's documents and the listing of its inventories need
        // a column the server no longer has; a file's order does not.
        DBMod->MyServer->execute(QStringLiteral("ALTER TABLE documents DROP COLUMN opis_id"));

        // Each refusal comes under a sentence that names what failed.
        shell->expectError(QStringLiteral("Не удалось прочитать список документов."));
        // Expected errors are queued in the order they should arrive: first the document list,
        // then the fund tree.
        shell->expectError(QStringLiteral("Не удалось прочитать дерево фондов."));
        // Selecting the fund fails on the dropped column. One error is shown, and everything below
        // must still be the file's state.
        tree()->setCurrentItem(node({QStringLiteral("Ф.10")}));
        QCOMPARE(errors().size(), 1);
        QVERIFY(docs()->isActive());
        QCOMPARE(docs()->filterSql(), filter);
        // The order stays the file's "list", not the fund's order that needs the dropped column.
        QCOMPARE(docs()->columnListParam("SORTFIELD"), QStringLiteral("list"));
        QCOMPARE(docs()->recordCount(), 3);
        QCOMPARE(count(), counted(3));
        QCOMPARE(QStringList({frm->FCurFond, frm->FCurOpis, frm->FCurUnit}), QStringList({"2", "1", "1"}));
        QCOMPARE(frm->windowTitle(), caption);
        // The selection returns to the file whose rows are still shown.
        QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>{file});

        // A listing that fails keeps the placeholder for another try.
        QTreeWidgetItem* fund = tree()->topLevelItem(0)->child(2);
        // Child 2 in fund order is Ф.10: after О'Нил and 2.
        QCOMPARE(fund->text(0), QStringLiteral("Ф.10"));
        // Expanding fails to list inventories. The placeholder stays, the node collapses again,
        // and the second queued error is used.
        fund->setExpanded(true);
        QCOMPARE(childTexts(fund), QStringList{QString()});
        QVERIFY(!fund->isExpanded());
        QCOMPARE(errors().size(), 2);
    }

    void refusedTopicKeepsTheRows()
    {
        addCatalogue();
        showWindow();
        // With one topic present, the top topic's placeholder gives way to a single child on
        // expansion.
        const int topic = DBMod->AddTopic(QStringLiteral("История"), 1);
        frm->actTopics->trigger();
        // After the switch an empty path selects the top topic, which shows all rows without a
        // filter.
        select({});
        DBMod->MyServer->execute(QStringLiteral("ALTER TABLE documents DROP COLUMN topic_list"));
        shell->expectError(QStringLiteral("Не удалось прочитать список документов."));
        QTreeWidgetItem* top = tree()->topLevelItem(0);
        top->setExpanded(true);
        // TopicNodeId reads back the id the node was built for; it must be the one AddTopic
        // returned.
        QCOMPARE(TopicNodeId(top->child(0)), topic);
        // Choosing the topic fails on the dropped topic_list column and shows one error.
        tree()->setCurrentItem(top->child(0));
        QCOMPARE(errors().size(), 1);
        // The top topic's empty filter, its eleven rows and its selection all survive the refusal.
        QCOMPARE(docs()->filterSql(), QString());
        QCOMPARE(docs()->recordCount(), 11);
        QCOMPARE(tree()->selectedItems(), QList<QTreeWidgetItem*>{top});
    }
};

// QTEST_MAIN supplies main() and runs every private slot of NavigationTest. The moc include
// follows because the class is declared in this .cpp.
QTEST_MAIN(NavigationTest)
#include "test_navigation.moc"
