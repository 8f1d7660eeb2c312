// The main window's selection commands on a real catalogue: the membership test,
// the pop-up's choice of entry, adding one or all documents in the grid's order
// without moving the current row, and removing.
#include "SelectionTestSupport.h"

#include "Platform/Data/Query.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QMenu>

using namespace SelectionTest;

class MainSelectionTest : public QObject {
    Q_OBJECT

    Windows w;
    Data::Query* docs() const { return DBMod->myDocs; }
    int currentId() const { return int(docs()->field(0)->asLargeInt()); }

private slots:
    void init()
    {
        w.create();
        QList<int> ids;
        for (int id = 1; id <= 50; ++id)
            ids << id;
        w.addDocuments(ids);
        docs()->open();
    }
    void cleanup() { w.release(); }

    void idInList_data();
    void idInList();
    void popupOffersOneEntry();
    void addOneAndRemove();
    void addAllInGridOrderKeepingTheRow();
    void emptyGridAddsNothing();
    void selectionsCommandShowsTheWindow();
    void addingBringsTheWindowForward();
    void opensBelowTheMainMenuBar();
};

void MainSelectionTest::idInList_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("list");
    QTest::addColumn<bool>("found");

    QTest::newRow("5 in 15, 25") << 5 << "15, 25" << false;
    QTest::newRow("25 last") << 25 << "15, 25" << true;
    QTest::newRow("alone") << 12 << "12" << true;
    QTest::newRow("1 in 12, 15") << 1 << "12, 15" << false;
    QTest::newRow("inner") << 15 << "12, 15, 33" << true;
    QTest::newRow("first") << 12 << "12, 15, 33" << true;
    QTest::newRow("empty list") << 12 << "" << false;
    QTest::newRow("3 in 33") << 3 << "33" << false;
}

void MainSelectionTest::idInList()
{
    QFETCH(int, id);
    QFETCH(QString, list);
    QFETCH(bool, found);
    QCOMPARE(IdInList(id, list), found);
}

void MainSelectionTest::popupOffersOneEntry()
{
    w.sel->AddDocuments(QStringLiteral("12, 15, 33"));
    const struct {
        int id;
        bool selected;
    } cases[] = {{15, true}, {5, false}, {33, true}, {3, false}};
    for (const auto& c : cases) {
        QVERIFY(docs()->locate(QStringLiteral("id"), c.id));
        emit w.frm->PopupMenu1->aboutToShow();
        QCOMPARE(w.frm->miRemoveFrom->isVisible(), c.selected);
        QCOMPARE(w.frm->miSelect->isVisible(), !c.selected);
    }
}

void MainSelectionTest::addOneAndRemove()
{
    QVERIFY(docs()->locate(QStringLiteral("id"), 7));
    w.frm->miSelect->trigger();
    QCOMPARE(w.sel->FIdList, QStringLiteral("7"));
    QVERIFY(w.sel->isVisible());

    w.sel->hide();
    w.sel->AddDocuments(QStringLiteral("7, 8"));
    w.frm->miRemoveFrom->trigger();
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8"));
    QCOMPARE(w.count(), countText(2));
    QVERIFY(!w.sel->isVisible()); // removing does not show the window
    w.frm->miRemoveFrom->trigger();
    w.frm->miRemoveFrom->trigger();
    QCOMPARE(w.sel->FIdList, QStringLiteral("8"));
    QCOMPARE(w.count(), countText(1));
}

void MainSelectionTest::addAllInGridOrderKeepingTheRow()
{
    // The grid shows 40 of the 50, newest title first, the cursor on document 17.
    docs()->setFilterSql(QStringLiteral("id <= 40"));
    docs()->setIndexFieldNames(QStringLiteral("id DESC"));
    QVERIFY(docs()->locate(QStringLiteral("id"), 17));
    const int row = docs()->recNo();
    QSignalSpy moves(docs(), &Data::Query::currentChanged);

    w.sel->AddDocuments(QStringLiteral("5"));
    w.frm->miSelectAll->trigger();
    QStringList expected{QStringLiteral("5")};
    for (int id = 40; id >= 1; --id)
        expected << QString::number(id);
    QCOMPARE(w.sel->FIdList, expected.join(QStringLiteral(", "))); // 5 twice
    QCOMPARE(w.count(), countText(40));
    QCOMPARE(docs()->recNo(), row);
    QCOMPARE(currentId(), 17);
    QCOMPARE(moves.size(), 0);
    QVERIFY(w.sel->isVisible());
}

void MainSelectionTest::emptyGridAddsNothing()
{
    docs()->setFilterSql(QStringLiteral("id < 0"));
    emit w.frm->PopupMenu1->aboutToShow();
    QVERIFY(w.frm->miSelect->isVisible());
    QVERIFY(!w.frm->miRemoveFrom->isVisible());
    w.frm->miSelect->trigger();
    w.frm->miSelectAll->trigger();
    w.frm->miRemoveFrom->trigger();
    QCOMPARE(w.sel->FIdList, QString());
}

void MainSelectionTest::selectionsCommandShowsTheWindow()
{
    QVERIFY(!w.sel->isVisible());
    w.frm->actSelect->trigger();
    QVERIFY(w.sel->isVisible());
    // Available in view-only work as well.
    QVERIFY(w.frm->actSelect->isEnabled());
    QVERIFY(w.frm->miSelectAll->isEnabled());
}

// Documents added while the selection window stands behind the main window
// bring it forward, with the keyboard, so the user sees where they went.
void MainSelectionTest::addingBringsTheWindowForward()
{
    w.frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.frm));
    w.frm->actSelect->trigger();
    QTRY_COMPARE(QApplication::activeWindow(), w.sel);
    for (QAction* command : {w.frm->miSelect, w.frm->miSelectAll}) {
        w.frm->activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), w.frm);
        QVERIFY(w.sel->isVisible()); // open, but behind
        command->trigger();
        QTRY_COMPARE(QApplication::activeWindow(), w.sel);
    }
}

// The first showing puts the window at the screen's top-left corner but not
// over the main window's menu bar, and wholly on the screen.
void MainSelectionTest::opensBelowTheMainMenuBar()
{
    w.frm->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.frm));
    const QRect area = w.frm->screen()->availableGeometry();
    w.frm->move(area.topLeft());
    QTRY_COMPARE(w.frm->frameGeometry().topLeft(), area.topLeft());
    const QWidget* bar = w.frm->menuBar();
    const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());

    w.frm->actSelect->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(w.sel));
    const QRect frame = w.sel->frameGeometry();
    QVERIFY2(!frame.intersects(barRect), qPrintable(QStringLiteral("%1,%2").arg(frame.x()).arg(frame.y())));
    QCOMPARE(frame.left(), area.left());
    QVERIFY(frame.top() <= barRect.bottom() + 1 + 4); // right below it
    QVERIFY(area.contains(frame));
}

QTEST_MAIN(MainSelectionTest)
#include "test_main_selection.moc"
