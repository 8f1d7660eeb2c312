// The rubricator: its statements, the topic path lists and names of documents,
// the lazily loaded topic trees and the topic picker with its context commands.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/DesktopShell.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/CatalogFixture.h"

#include <QAction>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <memory>

using Call = ScriptedShell::Call;

namespace {

// The rubricator the tests work on (the creation script gives topic 1):
//   1 Рубрикатор
//     3 Экономика
//       7 Торговля
//         8 Ярмарки
//       9 Налоги
//     5 Культура
const char* const Rubricator =
    "INSERT INTO topics (id, topic, parent_id) VALUES "
    "(3, 'Экономика', 1), (5, 'Культура', 1), (7, 'Торговля', 3), (8, 'Ярмарки', 7), (9, 'Налоги', 3)";

// Searches depth first, the node before its children, and returns the first match or null. Only
// children already read are searched, so a topic under a branch never expanded is not found: its
// branch holds just a placeholder, whose id is 0.
QTreeWidgetItem* findNode(QTreeWidgetItem* node, int id)
{
    if (TopicNodeId(node) == id)
        return node;
    for (int i = 0; i < node->childCount(); ++i) {
        if (QTreeWidgetItem* found = findNode(node->child(i), id))
            return found;
    }
    return nullptr;
}

// Tries each top-level item in order. Returns null on an empty tree or when the topic's level has
// not been loaded yet.
QTreeWidgetItem* findNode(QTreeWidget* tree, int id)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (QTreeWidgetItem* found = findNode(tree->topLevelItem(i), id))
            return found;
    }
    return nullptr;
}

// The ids of a node's children; 0 stands for a placeholder.
QList<int> childIds(const QTreeWidgetItem* node)
{
    // Keeps the tree's order, so comparisons check the order as well as the set. For example, a
    // loaded Economy gives {7, 9}, and a Trade not yet expanded gives {0}.
    QList<int> ids;
    for (int i = 0; i < node->childCount(); ++i)
        ids << TopicNodeId(node->child(i));
    return ids;
}

bool isPlaceholder(const QTreeWidgetItem* node)
{
    // Both conditions are needed: a topic may be stored with an empty name (see the add and rename
    // tests), but a real node still carries its id under TopicIdRole.
    return node->text(0).isEmpty() && !node->data(0, TopicIdRole).isValid();
}

} // namespace

// Each test slot gets a fresh catalogue, shell and picker from init(), and cleanup() tears them
// down, so no state passes from one test to the next.
class TopicsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // Records every prompt and message and answers them from what a test queued. useShell is
    // constructed over it, so cleanup() destroys useShell before shell.
    std::unique_ptr<ScriptedShell> shell;
    std::unique_ptr<ScopedShell> useShell;
    // Also published through the global TopicFrm pointer for as long as it lives.
    std::unique_ptr<TTopicFrm> form;
    // Owned by the fixture and only valid while the fixture lives; cleanup() nulls it after the
    // fixture is reset.
    TDBMod* mod = nullptr;

    // The first value of the query's result, as text; a count or an id is converted by the caller.
    QString scalar(const QString& sql) { return fixture->scalar(sql); }
    int topicCount() { return scalar(QStringLiteral("SELECT COUNT(*) FROM topics")).toInt(); }
    // The id is inserted into the SQL text, so a topic that does not exist yields whatever the
    // fixture returns for no row.
    QString topicName(int id) { return scalar(QStringLiteral("SELECT topic FROM topics WHERE id = %1").arg(id)); }

    // The SELECT statements the session ran while `action` ran.
    int selectsDuring(const std::function<void()>& action)
    {
        // Reads the session's COM_SELECT status counter, which grows by one for each SELECT the
        // connection runs.
        const auto count = [this] {
            return scalar(QStringLiteral("SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                                         "WHERE VARIABLE_NAME = 'COM_SELECT'")).toInt();
        };
        const int before = count();
        action();
        // Worked example: the first count reads 40, the action runs one SELECT, and the second
        // count, counting itself, reads 42; 42 - 40 - 1 gives 1.
        return count() - before - 1; // the second count is a SELECT itself
    }

    // One document, current in myDocs, carrying the topic list.
    void documentWithTopics(const QString& topicList)
    {
        // Emptying the table first leaves myDocs with exactly one row, so that row is the current
        // one after reopening.
        mod->MyServer->execute(QStringLiteral("DELETE FROM documents"));
        // The topic list goes in as a bound value, so any text, including an empty string or line
        // breaks, is stored as given.
        mod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption, topic_list) VALUES ('Док', ?)"),
                               QVariantList{topicList});
        // Closing and reopening rereads the documents, so the current record is the one just
        // inserted.
        mod->myDocs->close();
        mod->myDocs->open();
    }

    // The picker as the user meets it: shown (not modally, so the test goes on),
    // the tree filled, 1 and 3 expanded so that 3, 5, 7 and 9 can be clicked.
    void showForm(bool expand = true)
    {
        form->show();
        // Waiting for exposure gives the tree real geometry; without it visualItemRect would be
        // empty and the clicks would miss.
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        if (expand) {
            // The order matters: node 3 only exists once node 1 is expanded and its level is read,
            // and findNode would return null before that.
            node(1)->setExpanded(true);
            node(3)->setExpanded(true);
        }
    }
    // Null when the topic's level has not been read; see findNode.
    QTreeWidgetItem* node(int id) { return findNode(form->tvTopics, id); }

    void click(int id, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // A failed QVERIFY here returns from this helper only, but the failure is still recorded
        // for the test.
        QTreeWidgetItem* item = node(id);
        QVERIFY(item);
        // An empty rect means the node is not laid out, for example when a parent is folded.
        // Checking it keeps the click from landing on some other row.
        const QRect rect = form->tvTopics->visualItemRect(item);
        QVERIFY(rect.isValid());
        QTest::mouseClick(form->tvTopics->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    void rightClick(int id)
    {
        // Calls the popup handler directly with a viewport point. The node must already be loaded,
        // since a null item gives an invalid rect.
        form->tvTopicsContextPopup(form->tvTopics->visualItemRect(node(id)).center());
    }
    QList<int> chosenIds()
    {
        QList<int> ids;
        // The order of chosenItems() is kept, and tests rely on it, for example {7, 5} after a
        // right click on 7.
        for (const QTreeWidgetItem* item : form->tvTopics->chosenItems())
            ids << TopicNodeId(item);
        return ids;
    }
    // Sets the current node without any click, so the choice is left alone; the context commands
    // act on this node.
    void makeCurrent(int id) { form->tvTopics->setCurrentItem(node(id)); }

private slots:
    void init()
    {
        // A new catalogue for each test. The creation script gives topic 1, and the next statement
        // adds the five others, so tests start from six topics.
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
        mod->MyServer->execute(QString::fromUtf8(Rubricator));
        shell = std::make_unique<ScriptedShell>();
        useShell = std::make_unique<ScopedShell>(*shell);
        form = std::make_unique<TTopicFrm>();
        // The global points at this form for the test's duration and is cleared in cleanup()
        // before the form is destroyed.
        TopicFrm = form.get();
    }

    void cleanup()
    {
        // Teardown runs in reverse order of dependence: the global is cleared, then the form goes,
        // then the shell scope, the shell and finally the catalogue.
        TopicFrm = nullptr;
        form.reset();
        useShell.reset();
        shell.reset();
        fixture.reset();
        mod = nullptr;
    }

    // ---- the data module ------------------------------------------------------

    void lastTopicId_data()
    {
        // Each path ends with a dot, and the id wanted is the number before that last dot. A lone
        // "." and an empty path both give an empty id.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("id");
        QTest::newRow("first path") << ".3.17." << "17";
        QTest::newRow("later path") << "3.17." << "17";
        QTest::newRow("single id") << "5." << "5";
        QTest::newRow("long path") << "1.3.7.8.9.12." << "12";
        QTest::newRow("nothing chosen") << "." << "";
        QTest::newRow("empty") << "" << "";
    }
    void lastTopicId()
    {
        QFETCH(QString, path);
        QFETCH(QString, id);
        QCOMPARE(TDBMod::LastTopicId(path), id);
    }

    void addAndRenameStoreNamesAsTyped_data()
    {
        // The rows hold apostrophes, backslashes, quotes, comment marks, percent signs and
        // placeholder marks; each would break or change a statement if pasted into its SQL text.
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "География";
        QTest::newRow("apostrophe") << "Дело д'Артаньяна";
        QTest::newRow("backslash and quotes") << "C:\\архив \"старый\" \\' --";
        QTest::newRow("percent and placeholder marks") << "100% ? :topic";
        QTest::newRow("empty") << "";
    }
    void addAndRenameStoreNamesAsTyped()
    {
        QFETCH(QString, name);
        // The returned id must be the newest row, and the new topic must hang under topic 3.
        const int id = mod->AddTopic(name, 3);
        QCOMPARE(id, scalar(QStringLiteral("SELECT MAX(id) FROM topics")).toInt());
        QCOMPARE(topicName(id), name);
        QCOMPARE(scalar(QStringLiteral("SELECT parent_id FROM topics WHERE id = %1").arg(id)), QStringLiteral("3"));

        // Renaming topic 5 must change topic 5 only; topic 3 is checked to be untouched.
        mod->RenameTopic(5, name);
        QCOMPARE(topicName(5), name);
        QCOMPARE(topicName(3), QStringLiteral("Экономика"));
    }

    void deleteTopicRemovesWholeSubtree()
    {
        // The document records the path through 3, 7 and 8, so the test can show that a deleted
        // subtree leaves recorded paths alone.
        documentWithTopics(QStringLiteral(".1.3.7.8.;"));
        // Deleting 3 also removes 7, 8 and 9 beneath it, which leaves 1 and 5.
        mod->DeleteTopic(3);
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM topics")), QStringLiteral("1,5"));
        // Documents keep what they recorded.
        QCOMPARE(scalar(QStringLiteral("SELECT topic_list FROM documents")), QStringLiteral(".1.3.7.8.;"));

        mod->DeleteTopic(5); // a leaf
        QCOMPARE(topicCount(), 1);
        // An id with no row is not an error and removes nothing.
        mod->DeleteTopic(42); // no such topic
        QCOMPARE(topicCount(), 1);
    }

    void refusedStatementThrowsAndStoresNothing()
    {
        // With the table renamed away, every statement on topics fails.
        mod->MyServer->execute(QStringLiteral("RENAME TABLE topics TO topics_away"));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->AddTopic(QStringLiteral("X"), 1));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->RenameTopic(3, QStringLiteral("X")));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->DeleteTopic(3));
        mod->MyServer->execute(QStringLiteral("RENAME TABLE topics_away TO topics"));
        // Still six topics and the old name afterwards: a refused statement stored nothing.
        QCOMPARE(topicCount(), 6);
        QCOMPARE(topicName(3), QStringLiteral("Экономика"));
    }

    void topicNames_data()
    {
        // A topic list holds dot paths, each ended by ';'. Every path names its last topic,
        // followed by "; ". A lone "." gives the fixed undefined text, while an empty list gives
        // nothing.
        QTest::addColumn<QString>("topicList");
        QTest::addColumn<QString>("names");
        QTest::newRow("one topic") << ".1.3.7.;" << "Торговля; ";
        QTest::newRow("two, in the order chosen") << ".1.3.7.;1.5.;" << "Торговля; Культура; ";
        QTest::newRow("two, the other order") << ".1.5.;1.3.7.;" << "Культура; Торговля; ";
        QTest::newRow("the top topic") << ".1.;" << "Рубрикатор; ";
        QTest::newRow("never chosen") << "" << "";
        QTest::newRow("confirmed with nothing chosen") << "." << "Не определена";
        // Id 99 does not exist. With no path resolved, the result is the undefined text, but a
        // single resolved path, as in the next row, shows just that one.
        QTest::newRow("deleted topic") << ".1.3.99.;" << "Не определена";
        QTest::newRow("one of two deleted") << ".1.3.99.;1.5.;" << "Культура; ";
        // Line breaks and leading blanks around the paths are skipped.
        QTest::newRow("line breaks and blanks") << ".1.3.7.;\r\n  1.5.;\r\n" << "Торговля; Культура; ";
    }
    void topicNames()
    {
        QFETCH(QString, topicList);
        QFETCH(QString, names);
        documentWithTopics(topicList);
        QCOMPARE(mod->GetTopicNames(), names);
    }

    void topicNamesFollowRubricatorChanges()
    {
        // Each later step calls GetTopicNames without reopening myTopics, so the names must follow
        // the table as it is now.
        documentWithTopics(QStringLiteral(".1.5.;"));
        QCOMPARE(mod->GetTopicNames(), QStringLiteral("Культура; "));
        QVERIFY(mod->myTopics->isActive()); // stays open for the next document

        const int id = mod->AddTopic(QStringLiteral("Театр"), 5);
        documentWithTopics(QStringLiteral(".1.5.%1.;").arg(id));
        QCOMPARE(mod->GetTopicNames(), QStringLiteral("Театр; "));

        mod->RenameTopic(id, QStringLiteral("Театры"));
        QCOMPARE(mod->GetTopicNames(), QStringLiteral("Театры; "));

        // Deleting 5 also removes the topic added under it, so the path no longer resolves.
        mod->DeleteTopic(5);
        QCOMPARE(mod->GetTopicNames(), QStringLiteral("Не определена"));
    }

    void topicNamesIgnoreClientFilterAndLevels()
    {
        documentWithTopics(QStringLiteral(".1.3.7.;"));
        // The SQL filter and a row filter that hides every row must not affect the lookup: names
        // are resolved apart from myTopics' client state.
        mod->myTopics->setFilterSql(QStringLiteral("parent_id = 0"));
        mod->myTopics->open();
        mod->myTopics->setRowFilter([](const Data::RowRef&) { return false; });
        QCOMPARE(mod->GetTopicNames(), QStringLiteral("Торговля; "));
    }

    // ---- lazily loaded trees ----------------------------------------------------

    void fillTopicTreeShowsTopLevelWithPlaceholders()
    {
        QTreeWidget tree;
        // A stale item put in first must be replaced, not added to.
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("старое")}));
        mod->myTopics->open();
        // One SELECT for the whole top level, with myTopics already open.
        QCOMPARE(selectsDuring([&] { FillTopicTree(&tree); }), 1);

        QCOMPARE(tree.topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree.topLevelItem(0);
        QCOMPARE(top->text(0), QStringLiteral("Рубрикатор"));
        QCOMPARE(TopicNodeId(top), 1);
        QCOMPARE(top->childCount(), 1);
        // The single placeholder under the top topic is what gives it an expand button before its
        // children are read.
        QVERIFY(isPlaceholder(top->child(0)));
        // The levels are read apart from myTopics, which other readers share.
        QVERIFY(mod->myTopics->isActive());
        QVERIFY(mod->myTopics->filterSql().isEmpty());
    }

    void loadTopicChildrenOneQueryPerLevel()
    {
        QTreeWidget tree;
        FillTopicTree(&tree);
        QTreeWidgetItem* top = tree.topLevelItem(0);

        // A level is read with one query. The second call on the same node reads nothing, because
        // its children are already there.
        QCOMPARE(selectsDuring([&] { LoadTopicChildren(&tree, top); }), 1);
        QCOMPARE(childIds(top), (QList<int>{3, 5}));
        QCOMPARE(top->child(0)->text(0), QStringLiteral("Экономика"));
        QVERIFY(isPlaceholder(top->child(0)->child(0)));
        QCOMPARE(selectsDuring([&] { LoadTopicChildren(&tree, top); }), 0); // loaded already

        QTreeWidgetItem* economy = top->child(0);
        LoadTopicChildren(&tree, economy);
        QCOMPARE(childIds(economy), (QList<int>{7, 9}));
        // Only a topic with subtopics has a placeholder, and so an expand button;
        // a topic without them is not asked about again.
        QCOMPARE(childIds(economy->child(0)), QList<int>{0});
        QTreeWidgetItem* taxes = economy->child(1);
        QCOMPARE(taxes->childCount(), 0);
        QCOMPARE(selectsDuring([&] { LoadTopicChildren(&tree, taxes); }), 0);
        QCOMPARE(taxes->childCount(), 0);
        // Loading children must leave myTopics' filter as it was.
        QVERIFY(mod->myTopics->filterSql().isEmpty());
    }

    // On screen: the expand button is drawn for topics with subtopics only.
    void noExpandButtonWithoutSubtopics()
    {
        // Expands 1 and 3, so 3, 5, 7 and 9 are on screen.
        showForm();
        // The view draws the button where its model says a row has children.
        const auto hasButton = [this](int id) {
            // Makes the row current to obtain its model index; the choice is not touched.
            makeCurrent(id);
            return form->tvTopics->model()->hasChildren(form->tvTopics->currentIndex());
        };
        for (int id : {1, 3, 7})
            QVERIFY2(hasButton(id), qPrintable(node(id)->text(0)));
        for (int id : {5, 9})
            QVERIFY2(!hasButton(id), qPrintable(node(id)->text(0)));
        // Clicking where a button would be expands nothing and reads nothing.
        const QRect rect = form->tvTopics->visualItemRect(node(9));
        QCOMPARE(selectsDuring([&] {
                     QTest::mouseClick(form->tvTopics->viewport(), Qt::LeftButton, {},
                                       QPoint(rect.left() - form->tvTopics->indentation() / 2, rect.center().y()));
                 }),
                 0);
        // Taxes stays folded.
        QVERIFY(!node(9)->isExpanded());
    }

    void failedLoadKeepsPlaceholder()
    {
        // The top level is read before the table is renamed, so only the child level can fail.
        QTreeWidget tree;
        FillTopicTree(&tree);
        mod->MyServer->execute(QStringLiteral("RENAME TABLE topics TO topics_away"));
        QVERIFY_THROWS_EXCEPTION(Data::DbError, LoadTopicChildren(&tree, tree.topLevelItem(0)));
        // The placeholder survives the failure, so the branch can still be expanded and the read
        // tried again.
        QVERIFY(isPlaceholder(tree.topLevelItem(0)->child(0)));
        QVERIFY(mod->myTopics->filterSql().isEmpty());
        mod->MyServer->execute(QStringLiteral("RENAME TABLE topics_away TO topics"));
        // With the table back, the same call succeeds, which shows the failure left nothing half
        // loaded.
        LoadTopicChildren(&tree, tree.topLevelItem(0));
        QCOMPARE(childIds(tree.topLevelItem(0)), (QList<int>{3, 5}));
    }

    // ---- the picker -------------------------------------------------------------

    void formLayout()
    {
        // The title, the button captions, the hidden new-topic button and the popup's items are
        // checked in order, with "-" standing for a separator.
        QCOMPARE(form->windowTitle(), QStringLiteral("Выберите тематику"));
        QCOMPARE(form->btnOk->text(), QStringLiteral("ОК"));
        QCOMPARE(form->btnCancel->text(), QStringLiteral("Отмена"));
        QVERIFY(form->btnNewTopic->isHidden());
        QStringList items;
        for (QAction* action : form->TopicPopup->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items, (QStringList{"Новая рубрика...", "Новая подрубрика...", "Переименовать...", "-",
                                     "Развернуть все", "Свернуть все", "-", "Удалить"}));
    }

    void showingStartsFromFreshTopLevel()
    {
        showForm();
        // Choosing 7 before hiding shows that a later show clears the choice.
        click(7);
        form->hide();
        // Topic 20 with parent 0 is a second top-level topic. It can only show up if the tree is
        // refilled from the table.
        mod->MyServer->execute(QStringLiteral("INSERT INTO topics (id, topic, parent_id) VALUES (20, 'Ещё', 0)"));
        showForm(false);
        QCOMPARE(form->tvTopics->topLevelItemCount(), 2);
        // Node 1 is not expanded on this show, so its single child is the placeholder again, even
        // though its level was read before.
        QVERIFY(isPlaceholder(form->tvTopics->topLevelItem(0)->child(0)));
        QVERIFY(chosenIds().isEmpty());
    }

    void okWithNothingChosen()
    {
        showForm();
        // Accepting with nothing chosen gives result 1, the list "." and no names.
        form->btnOk->click();
        QCOMPARE(form->result(), 1);
        QCOMPARE(form->FTopicList, QStringLiteral("."));
        QCOMPARE(form->FTopicNames, QString());
    }

    void choiceFollowsClicks_data()
    {
        // Each entry in a topic list is the whole path from the top. Rows trace how the choice
        // evolves, for example: 7, then Ctrl+5 and Ctrl+9 give [7, 5, 9], and a plain click on the
        // chosen 7 keeps all three and moves 7 last, giving [5, 9, 7].
        QTest::addColumn<QList<int>>("clicks"); // a negative id: Ctrl+click
        QTest::addColumn<QString>("topicList");
        QTest::addColumn<QString>("topicNames");
        QTest::newRow("one") << QList<int>{7} << ".1.3.7.;" << "Торговля; ";
        QTest::newRow("click, then Ctrl+click") << QList<int>{7, -5} << ".1.3.7.;1.5.;" << "Торговля; Культура; ";
        QTest::newRow("the other order") << QList<int>{5, -7} << ".1.5.;1.3.7.;" << "Культура; Торговля; ";
        QTest::newRow("a click replaces") << QList<int>{7, 5} << ".1.5.;" << "Культура; ";
        QTest::newRow("a click on a chosen one makes it latest")
            << QList<int>{7, -5, -9, 7} << ".1.5.;1.3.9.;1.3.7.;" << "Культура; Налоги; Торговля; ";
        QTest::newRow("Ctrl+click unchooses") << QList<int>{7, -5, -7} << ".1.5.;" << "Культура; ";
        QTest::newRow("Ctrl+click everything away") << QList<int>{7, -7} << "." << "";
        QTest::newRow("the top topic and a deep one") << QList<int>{-1, -7} << ".1.;1.3.7.;" << "Рубрикатор; Торговля; ";
    }
    void choiceFollowsClicks()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, topicList);
        QFETCH(QString, topicNames);
        showForm();
        // The absolute value picks the node, and the sign picks the modifier.
        for (int id : clicks)
            click(qAbs(id), id < 0 ? Qt::ControlModifier : Qt::NoModifier);
        form->btnOk->click();
        QCOMPARE(form->result(), 1);
        QCOMPARE(form->FTopicList, topicList);
        QCOMPARE(form->FTopicNames, topicNames);
        // What the tree shows as selected is the choice.
        QCOMPARE(form->tvTopics->selectedItems().size(), form->tvTopics->chosenItems().size());
    }

    void expandButtonDoesNotChoose()
    {
        showForm();
        click(9);
        QTreeWidgetItem* trade = node(7);
        const QRect rect = form->tvTopics->visualItemRect(trade);
        // Eight pixels left of the row hits Trade's branch indicator, which expands the row and
        // must leave the choice at 9.
        QTest::mouseClick(form->tvTopics->viewport(), Qt::LeftButton, {}, QPoint(rect.left() - 8, rect.center().y()));
        QVERIFY(trade->isExpanded());
        QCOMPARE(chosenIds(), QList<int>{9});
    }

    void rightClickChoosesForTheMenu()
    {
        showForm();
        click(7);
        click(5, Qt::ControlModifier);
        // A right click on a chosen node keeps the whole choice and makes that node current. On a
        // node not chosen, it replaces the choice with that node alone.
        rightClick(7); // among the chosen: kept, made latest
        QCOMPARE(chosenIds(), (QList<int>{7, 5}));
        QCOMPARE(form->tvTopics->currentItem(), node(7));
        rightClick(9); // not chosen: the only one
        QCOMPARE(chosenIds(), QList<int>{9});
        QCOMPARE(form->tvTopics->currentItem(), node(9));
        // Below the last node: the current node is taken.
        form->tvTopicsContextPopup(QPoint(5, form->tvTopics->viewport()->height() - 2));
        QCOMPARE(chosenIds(), QList<int>{9});
    }

    void contextMenuRequestOpensPopup()
    {
        showForm();
        QWidget* viewport = form->tvTopics->viewport();
        const QPoint pos = form->tvTopics->visualItemRect(node(5)).center();
        // A real context-menu event is sent to the viewport, so the tree's routing to the popup is
        // exercised, not just the handler.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
        QVERIFY(form->TopicPopup->isVisible());
        QCOMPARE(chosenIds(), QList<int>{5});
        // Hidden so the popup does not stay open into cleanup().
        form->TopicPopup->hide();
    }

    void cancelKeepsEarlierResult()
    {
        showForm();
        click(5);
        // The first OK stores the choice of 5, which the later cancels must keep.
        form->btnOk->click();
        form->hide();
        showForm();
        click(7);
        form->btnCancel->click();
        // Cancel gives result 2, and so does Escape on the next show. Neither changes the stored
        // list or names.
        QCOMPARE(form->result(), 2);
        showForm();
        QTest::keyClick(form.get(), Qt::Key_Escape);
        QCOMPARE(form->result(), 2);
        QCOMPARE(form->FTopicList, QStringLiteral(".1.5.;"));
        QCOMPARE(form->FTopicNames, QStringLiteral("Культура; "));
    }

    void showModalReturnsModalResult()
    {
        // ShowModal runs its own event loop, so the actions are queued to run inside it. Node 1
        // must be expanded before 5 exists to click.
        QTimer::singleShot(0, form.get(), [this] {
            node(1)->setExpanded(true);
            click(5);
            form->btnOk->click();
        });
        QCOMPARE(form->ShowModal(), 1);
        QCOMPARE(form->FTopicList, QStringLiteral(".1.5.;"));
        // Closing the window without OK gives result 2.
        QTimer::singleShot(0, form.get(), [this] { form->close(); });
        QCOMPARE(form->ShowModal(), 2);
    }

    void newTopic_data()
    {
        // A name equal to the proposed text is taken as no answer and stores nothing. An empty
        // name is stored.
        QTest::addColumn<bool>("answered"); // false: the box was cancelled
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("a name") << true << "География" << true;
        QTest::newRow("an apostrophe") << true << "Сен-Жермен-д'Оксерруа" << true;
        QTest::newRow("empty") << true << "" << true;
        QTest::newRow("the proposed text") << true << "Новая рубрика" << false;
        QTest::newRow("cancelled") << false << "" << false;
    }
    void newTopic()
    {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(bool, stored);
        showForm();
        // Node 7 is made current to show that the top-level command adds under topic 1 regardless.
        makeCurrent(7); // the top-level command ignores the current node
        answered ? shell->queueText(answer) : shell->queueTextCancel();
        form->N1->trigger();

        // Exactly one prompt, whatever the answer, with the proposed text filled in.
        const QList<Call> asked = shell->calls(Call::Kind::InputText);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].caption, QStringLiteral("Название для рубрики"));
        QCOMPARE(asked[0].text, QStringLiteral("Введите название рубрики"));
        QCOMPARE(asked[0].proposed, QStringLiteral("Новая рубрика"));

        // Six topics before, seven after a stored name. The top topic then has 3, 5 and the new
        // one, which comes last at index 2.
        QCOMPARE(topicCount(), stored ? 7 : 6);
        QTreeWidgetItem* top = form->tvTopics->topLevelItem(0);
        QCOMPARE(top->childCount(), stored ? 3 : 2);
        if (!stored)
            return;
        const int id = scalar(QStringLiteral("SELECT MAX(id) FROM topics")).toInt();
        QCOMPARE(topicName(id), answer);
        QCOMPARE(scalar(QStringLiteral("SELECT parent_id FROM topics WHERE id = %1").arg(id)), QStringLiteral("1"));
        QCOMPARE(TopicNodeId(top->child(2)), id);
        QCOMPARE(top->child(2)->text(0), answer);
        // Shown and chosen.
        QCOMPARE(form->tvTopics->currentItem(), top->child(2));
        QCOMPARE(chosenIds(), QList<int>{id});

        // Found again the next time the picker opens.
        form->hide();
        showForm();
        // Reopening refills from the table, so the new topic is found again in the same place.
        QCOMPARE(childIds(form->tvTopics->topLevelItem(0)), (QList<int>{3, 5, id}));
    }

    // A name the catalogue cannot store whole is refused and asked for again, as typed.
    void newTopicNameOutsideCp1251()
    {
        showForm();
        // The typed name carries a character the catalogue cannot store, and the warning names it.
        const QString typed = QStringLiteral("Архивы ") + QString::fromUtf8("\xE2\x98\x85");
        // Two answers are queued: the first is refused, then the plain name is accepted.
        shell->queueText(typed);
        shell->queueText(QStringLiteral("Архивы"));
        shell->expectWarning(QStringLiteral("Символ «★» (U+2605)"));
        form->N1->trigger();
        const QList<Call> asked = shell->calls(Call::Kind::InputText);
        QCOMPARE(asked.size(), 2);
        // The second prompt proposes what was typed, not the original proposal.
        QCOMPARE(asked[1].proposed, typed);
        const QStringList messages = shell->messageTexts();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages[0].startsWith(QStringLiteral("Символ «★» (U+2605)")));
        // The newest topic has the accepted name.
        QCOMPARE(topicName(scalar(QStringLiteral("SELECT MAX(id) FROM topics")).toInt()), QStringLiteral("Архивы"));
        // Cancelled after a refusal: nothing is stored.
        shell->queueText(typed);
        shell->queueTextCancel();
        shell->expectWarning(QStringLiteral("Символ «★» (U+2605)"));
        form->N1->trigger();
        // Still seven: cancelling after a refusal adds nothing.
        QCOMPARE(topicCount(), 7);
    }

    // A new subtopic under a folded branch is shown (its parent unfolded,
    // the view scrolled to it) and chosen, whether the branch was read or not.
    void newSubtopicIsShownAndChosen_data()
    {
        QTest::addColumn<int>("parent");
        // The expected children of the parent, without the new one; the new id is appended in the
        // test.
        QTest::addColumn<QList<int>>("children"); // after the new one is added, which comes last
        QTest::newRow("folded, not read yet") << 3 << QList<int>{7, 9};
        QTest::newRow("under a folded branch, not read yet") << 7 << QList<int>{8};
        QTest::newRow("a topic without subtopics") << 9 << QList<int>{};
    }
    void newSubtopicIsShownAndChosen()
    {
        QFETCH(int, parent);
        QFETCH(QList<int>, children);
        // Only a few rows fit, so the new row can only be visible if the view scrolled to it.
        form->resize(form->width(), 160); // room for a few rows: the new one must be scrolled to
        showForm(false);
        node(1)->setExpanded(true);
        // For 7, branch 3 is read and then topic 1 is folded, so 7 sits hidden at the top. For 9,
        // branch 3 is read and then folded. For 3, topic 1 is expanded but 3's level is never
        // read.
        if (parent != 3) {
            // Read, then folded again: at the top for 7, right above it for 9.
            node(3)->setExpanded(true);
            node(parent == 7 ? 1 : 3)->setExpanded(false);
        }
        makeCurrent(parent);
        shell->queueText(QStringLiteral("Биржи"));
        form->N2->trigger();
        const int id = scalar(QStringLiteral("SELECT MAX(id) FROM topics")).toInt();
        QCOMPARE(scalar(QStringLiteral("SELECT parent_id FROM topics WHERE id = %1").arg(id)), QString::number(parent));
        // Appending with << changes children itself, so the size check at the end counts the new
        // id too. For parent 9, the list goes from {} to {id}.
        QCOMPARE(childIds(node(parent)), children << id);

        QTreeWidgetItem* added = node(id);
        // Every ancestor up to the top must have been unfolded.
        for (QTreeWidgetItem* above = added->parent(); above; above = above->parent())
            QVERIFY2(above->isExpanded(), qPrintable(above->text(0)));
        QCOMPARE(form->tvTopics->currentItem(), added);
        QCOMPARE(chosenIds(), QList<int>{id});
        // The row's rect lies inside the viewport: it was scrolled into view.
        QVERIFY(form->tvTopics->viewport()->rect().contains(form->tvTopics->visualItemRect(added)));
        // Expanding again reads nothing and loses nothing.
        QCOMPARE(selectsDuring([&] { node(parent)->setExpanded(true); }), 0);
        QCOMPARE(childIds(node(parent)).size(), children.size());
    }

    void rename_data()
    {
        // A cancelled prompt keeps the old name; an empty or unchanged answer is stored as given.
        QTest::addColumn<bool>("answered");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("name");
        QTest::newRow("a new name") << true << "Хозяйство д'Эрбле" << "Хозяйство д'Эрбле";
        QTest::newRow("empty") << true << "" << "";
        QTest::newRow("unchanged") << true << "Экономика" << "Экономика";
        QTest::newRow("cancelled") << false << "" << "Экономика";
    }
    void rename()
    {
        QFETCH(bool, answered);
        QFETCH(QString, answer);
        QFETCH(QString, name);
        showForm();
        makeCurrent(3);
        answered ? shell->queueText(answer) : shell->queueTextCancel();
        // The prompt proposes the current name, and the tree text and the table must agree
        // afterwards.
        form->N4->trigger();
        const QList<Call> asked = shell->calls(Call::Kind::InputText);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].text, QStringLiteral("Введите новое название"));
        QCOMPARE(asked[0].proposed, QStringLiteral("Экономика"));
        QCOMPARE(node(3)->text(0), name);
        QCOMPARE(topicName(3), name);
    }

    void deleteAsksThenRemovesSubtree()
    {
        showForm();
        // Expanding 7 loads Fairs (8), so the deleted subtree has read nodes too.
        node(7)->setExpanded(true);
        makeCurrent(3);
        // Answering No leaves all six topics and node 3.
        shell->queueAnswer(Shell::Answer::No);
        form->N3->trigger();
        QCOMPARE(topicCount(), 6);
        QVERIFY(node(3));

        shell->queueAnswer(Shell::Answer::Yes);
        form->N3->trigger();
        const QList<Call> asked = shell->calls(Call::Kind::Message);
        // Two questions were asked in all; the second is checked for its text, caption, icon,
        // buttons and owner.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1].text, QStringLiteral("Уверены, что хотите удалить рубрику «Экономика»?"));
        QCOMPARE(asked[1].caption, QStringLiteral("Удаление"));
        QCOMPARE(asked[1].icon, Shell::Icon::Warning);
        QCOMPARE(asked[1].buttons, Shell::Buttons::YesNo);
        QCOMPARE(asked[1].owner, form.get());
        // The tree drops the subtree at once, leaving 5 under the top topic.
        QCOMPARE(childIds(form->tvTopics->topLevelItem(0)), QList<int>{5});
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM topics")), QStringLiteral("1,5"));
    }

    void deletingAChosenTopicDropsItFromTheChoice()
    {
        showForm();
        click(7);
        click(5, Qt::ControlModifier);
        // Deleting 3 removes the chosen 7 with it, so OK lists only 5.
        makeCurrent(3);
        shell->queueAnswer(Shell::Answer::Yes);
        form->N3->trigger();
        form->btnOk->click();
        QCOMPARE(form->FTopicList, QStringLiteral(".1.5.;"));
    }

    void expandAllAndCollapseAll()
    {
        showForm(false);
        // Expand all works from the current node, here the top topic.
        makeCurrent(1);
        // Each of the three topics with subtopics has its level read once; the
        // others are known to have none.
        const int queries = selectsDuring([&] { form->miExpandAll->trigger(); });
        // Three reads, one for each of 1, 3 and 7. Nodes 5, 8 and 9 are known to have no subtopics
        // and are never read.
        QCOMPARE(queries, 3);
        for (int id : {1, 3, 7})
            QVERIFY(node(id)->isExpanded());
        QCOMPARE(childIds(node(7)), QList<int>{8});
        // Running it again reads nothing.
        QCOMPARE(selectsDuring([&] { form->miExpandAll->trigger(); }), 0);

        form->miCollapseAll->trigger();
        for (int id : {1, 3, 7})
            QVERIFY(!node(id)->isExpanded());
        // Collapsing folds the nodes but drops none of what was read: Fairs still has no
        // placeholder added.
        QCOMPARE(node(8)->childCount(), 0); // what was read stays read
    }

    void commandsWithoutCurrentNodeDoNothing()
    {
        showForm(false);
        form->tvTopics->setCurrentItem(nullptr);
        // Each command that needs a current node returns without a prompt or a statement. The
        // new-topic command is left out because it does not use the current node.
        for (QAction* command : {form->N2, form->N4, form->N3, form->miExpandAll, form->miCollapseAll})
            command->trigger();
        QVERIFY(shell->calls().isEmpty());
        QCOMPARE(topicCount(), 6);
    }

    void newTopicInEmptyRubricatorBecomesTop()
    {
        // The table is emptied, so the tree starts with no top topic at all.
        mod->MyServer->execute(QStringLiteral("DELETE FROM topics"));
        showForm(false);
        shell->queueText(QStringLiteral("Рубрики"));
        form->N1->trigger();
        QCOMPARE(form->tvTopics->topLevelItemCount(), 1);
        const int id = TopicNodeId(form->tvTopics->topLevelItem(0));
        // Parent 0 marks a top-level topic.
        QCOMPARE(scalar(QStringLiteral("SELECT parent_id FROM topics WHERE id = %1").arg(id)), QStringLiteral("0"));
    }

    void refusedStatementShowsErrorAndKeepsTree()
    {
        showForm();
        mod->MyServer->execute(QStringLiteral("RENAME TABLE topics TO topics_away"));
        // Each refusal comes under a sentence that names what failed.
        for (const char* failure : {"Не удалось переименовать рубрику.", "Не удалось добавить рубрику.",
                                    "Не удалось удалить рубрику.", "Не удалось прочитать рубрикатор."})
            shell->expectError(QString::fromUtf8(failure));
        makeCurrent(3);
        shell->queueText(QStringLiteral("Другое"));
        form->N4->trigger();
        shell->queueText(QStringLiteral("Другое"));
        form->N2->trigger();
        shell->queueAnswer(Shell::Answer::Yes);
        form->N3->trigger();
        node(7)->setExpanded(true); // its level cannot be read

        const QList<Call> errors = shell->calls(Call::Kind::Message);
        // Five messages in all. The delete question at index 2 is the only one that is not an
        // error.
        QCOMPARE(errors.size(), 5); // rename, add, the question, delete, expand
        for (int i : {0, 1, 3, 4}) {
            QCOMPARE(errors[i].icon, Shell::Icon::Error);
            // Each error's text includes the statement's message, which names the missing table.
            QVERIFY2(errors[i].text.contains(QStringLiteral("topics")), qPrintable(errors[i].text));
        }
        // The tree keeps the old name, the subtree, and 7's placeholder, folded.
        QCOMPARE(node(3)->text(0), QStringLiteral("Экономика"));
        QCOMPARE(childIds(node(3)), (QList<int>{7, 9}));
        QVERIFY(isPlaceholder(node(7)->child(0)));
        QVERIFY(!node(7)->isExpanded());
        // Restored so cleanup() finds the table.
        mod->MyServer->execute(QStringLiteral("RENAME TABLE topics_away TO topics"));
    }

    // ---- the desktop's input prompt ---------------------------------------------

    void desktopInputPrompt()
    {
        // The real desktop prompt, answered from a queued call that runs inside the dialog's own
        // loop.
        DesktopShell desktop;
        // Wide enough for its caption and a long name: what the dialog and its box measured.
        int dialogWidth = 0;
        int editWidth = 0;
        int titleWidth = 0;
        int nameWidth = 0;
        const auto answerWith = [&](const QString& typed, bool accept) {
            // Queued before inputText is called, so it runs once the dialog is the active modal
            // widget. typed and accept are copied, while the widths are captured by reference.
            QTimer::singleShot(0, [&, typed, accept] {
                auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                const QFontMetrics metrics(dialog->font());
                dialogWidth = dialog->width();
                titleWidth = metrics.horizontalAdvance(dialog->windowTitle());
                nameWidth = metrics.horizontalAdvance(QStringLiteral("Внешнеэкономическая деятельность предприятий"));
                // The width check below depends on a line edit being found; without one, editWidth
                // stays 0 and the check fails.
                if (const auto* edit = dialog->findChild<QLineEdit*>())
                    editWidth = edit->width();
                QCOMPARE(dialog->windowTitle(), QStringLiteral("Название для рубрики"));
                QCOMPARE(dialog->labelText(), QStringLiteral("Введите название рубрики"));
                QCOMPARE(dialog->textValue(), QStringLiteral("Новая рубрика"));
                dialog->setTextValue(typed);
                accept ? dialog->accept() : dialog->reject();
            });
        };
        QString text = QStringLiteral("Новая рубрика");
        // Rejecting must leave text as it was, even though the box was changed.
        answerWith(QStringLiteral("Архивы"), false);
        QVERIFY(!desktop.inputText(form.get(), QStringLiteral("Название для рубрики"),
                                   QStringLiteral("Введите название рубрики"), text));
        QCOMPARE(text, QStringLiteral("Новая рубрика"));
        // The dialog must exceed its caption's width by more than 100 pixels, and the box must
        // hold the long sample name.
        QVERIFY2(dialogWidth > titleWidth + 100, qPrintable(QStringLiteral("%1 %2").arg(dialogWidth).arg(titleWidth)));
        QVERIFY2(editWidth > nameWidth, qPrintable(QStringLiteral("%1 %2").arg(editWidth).arg(nameWidth)));
        answerWith(QStringLiteral("Архивы"), true);
        // Accepting copies what was typed into text.
        QVERIFY(desktop.inputText(form.get(), QStringLiteral("Название для рубрики"),
                                  QStringLiteral("Введите название рубрики"), text));
        QCOMPARE(text, QStringLiteral("Архивы"));
    }
};

// Not GUI-less: the picker and the input dialog need a widget application.
QTEST_MAIN(TopicsTest)
#include "test_topics.moc"
