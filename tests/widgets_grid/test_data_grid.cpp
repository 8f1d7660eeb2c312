// The data-aware grid over a real dataset in the embedded server: its rows follow
// the dataset, its current row and the dataset's are one, rows are selected whole
// and several at a time, titles set sort markers, column widths keep their limits
// and, when asked, are fitted to the grid's width.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DataGridModel.h"
#include "support/TestServer.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Data::Query;
using Widgets::DataGrid;
using Widgets::GridColumn;
using Widgets::SortMarker;

// Registering SortMarker and Query::State with the meta-type system lets the QTest data tables
// below carry them as columns and QFETCH read them back.
Q_DECLARE_METATYPE(SortMarker)
Q_DECLARE_METATYPE(Data::Query::State)

namespace {

// The four names in insertion order, which is also id order. Their first letters mix upper and
// lower case, so the text-sort row further down can show an order that ignores letter case: sorted
// by name they come out as indexes 1, 0, 2, 3.
const QStringList AllNames{QStringLiteral("Бета"), QStringLiteral("альфа"), QStringLiteral("Гамма"),
                           QStringLiteral("дельта")};

// Positions of the five columns that init gives the grid, in the same order. The last column names
// a field the SELECT does not return, so its cells stay empty.
enum Column { IdColumn, NameColumn, NumberColumn, DateColumn, MissingColumn };

} // namespace

// Each test gets a fresh database, query, data source and shown grid from init. The helpers read
// cells through the grid's model, so they check what the view shows rather than what the query
// holds. Clicks land at the centres of the cells and titles as the view lays them out.
class DataGridTest : public QObject {
    Q_OBJECT

    Data::Connection db;
    // The query, source and grid are created anew by init for each test. cleanup destroys them
    // grid first, then source, then query, so each object goes before the one it was given.
    std::unique_ptr<Query> q;
    std::unique_ptr<Data::DataSource> source;
    std::unique_ptr<DataGrid> grid;

    // The grid's own model, which every cell and row count in these tests is read through.
    Widgets::DataGridModel* model() const { return grid->gridModel(); }

    // Reads the display role, so a NULL value or a field the dataset lacks comes back as an empty
    // string.
    QString cell(int row, int column) const { return model()->index(row, column).data().toString(); }

    // Reads the column's texts from top to bottom. A closed dataset gives an empty list, because
    // the model then reports zero rows.
    QStringList shown(int column) const
    {
        QStringList out;
        for (int row = 0; row < model()->rowCount(); ++row)
            out << cell(row, column);
        return out;
    }

    // Clicks the middle of the row's Name cell, which holds text in every row.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        const QRect rect = grid->visualRect(model()->index(row, NameColumn));
        // Fails the test if the row lies outside the viewport, where a click at its rectangle
        // would hit another row or nothing at all.
        QVERIFY(grid->viewport()->rect().contains(rect.center()));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // Clicks the middle of a column's title.
    void clickTitle(int column)
    {
        QHeaderView* header = grid->horizontalHeader();
        // sectionViewportPosition takes a logical index, so a column moved to another place is
        // still clicked where it now stands. The y coordinate is half the header's height.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    // The widths of the columns the grid shows.
    int totalWidth() const
    {
        // Hidden columns are skipped, so this sum can be compared with the viewport width when the
        // columns are fitted.
        int total = 0;
        for (int c = 0; c < model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                total += grid->columnWidth(c);
        return total;
    }

    // Unlike totalWidth, this also lists the widths of hidden columns, one entry per model column.
    QList<int> widths() const
    {
        QList<int> out;
        for (int c = 0; c < model()->columnCount(); ++c)
            out << grid->columnWidth(c);
        return out;
    }

    // Three columns, the first and last limited, given widths 100, 100 and 100.
    void setLimitedColumns(int firstMax, int lastMin)
    {
        // A limit of 0 means no limit, as the widthsKeepTheirLimits rows show. Because the three
        // given widths are equal, a fitted grid without limits gives each column a third of the
        // viewport.
        grid->setColumns({{.fieldName = QStringLiteral("id"), .title = QStringLiteral("№"), .width = 100, .maxWidth = firstMax},
                          {.fieldName = QStringLiteral("name"), .title = QStringLiteral("Заголовок"), .width = 100},
                          {.fieldName = QStringLiteral("n"), .title = QStringLiteral("n"), .width = 100, .minWidth = lastMin}});
    }

    void addRows(int count)
    {
        // seq_1_to_N yields the numbers 1 to N, so this adds rows named r1 to rN with n equal to
        // the number and no date. The extra rows push the grid past one screen of rows.
        db.execute(QStringLiteral("INSERT INTO t (name, n) SELECT CONCAT('r', seq), seq FROM seq_1_to_%1").arg(count));
    }

    // A date column whose sample is a whole date, beside a title column that yields
    // first and a plain one: the grid's font and width vary, the date stays whole.
    void setDatedColumns()
    {
        // The title column yields room first and has a sample, so its floor is the width of that
        // sample. The date column's sample sets the least width a whole date needs. Widths 60, 200
        // and 120 add up to 380.
        grid->setColumns({{.fieldName = QStringLiteral("n"), .title = QStringLiteral("n"), .width = 60},
                          {.fieldName = QStringLiteral("name"), .title = QStringLiteral("Заголовок"), .width = 200,
                           .contentSample = QStringLiteral("Заголовок"), .yieldsFirst = true},
                          {.fieldName = QStringLiteral("d"), .title = QStringLiteral("Дата"), .width = 120,
                           .contentSample = QStringLiteral("00.00.0000")}});
    }

    // Whether a cell of the column shows text without an ellipsis, as the view lays it out.
    bool showsWhole(int column, const QString& text) const
    {
        // This is the test's own measure of the text room in a cell. It uses the style's
        // focus-frame horizontal margin plus one pixel, taken on both sides.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid.get()) + 1;
        // The room is the column width less one pixel and the two margins.
        const int room = grid->columnWidth(column) - 1 - 2 * margin;
        // elidedText returns the text unchanged only when it fits in the room.
        return grid->fontMetrics().elidedText(text, Qt::ElideRight, room) == text;
    }

private slots:
    void initTestCase()
    {
        // The embedded server starts once for all tests, and the connection opens against it.
        TestSupport::startEmbedded();
        db.open();
    }

    void init()
    {
        // The database is dropped and recreated before each test, so every test starts with the
        // same four rows and ids counted from 1.
        db.execute(QStringLiteral("DROP DATABASE IF EXISTS gridtest"));
        // The cp1251 character set stores the Cyrillic names. The name comparisons in the tests
        // check that they come back unchanged.
        db.execute(QStringLiteral("CREATE DATABASE gridtest CHARACTER SET cp1251"));
        db.execute(QStringLiteral("USE gridtest"));
        db.execute(QStringLiteral(
            "CREATE TABLE t (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50), n INT, d DATE)"));
        // The placeholders are bound in order to AllNames. The n values are 2, 1, 3 and 4, and the
        // fourth row's date is NULL.
        db.execute(QStringLiteral("INSERT INTO t (name, n, d) VALUES (?, 2, '1921-03-05'), (?, 1, '1930-12-31'), "
                                  "(?, 3, '1905-01-01'), (?, 4, NULL)"),
                   {AllNames[0], AllNames[1], AllNames[2], AllNames[3]});

        // The query is left closed here. Each test opens it itself, so cellsShowDisplayTexts can
        // first see a grid over a closed dataset.
        q = std::make_unique<Query>(&db);
        q->setSql(QStringLiteral("SELECT id, name, n, d FROM t ORDER BY id"));
        source = std::make_unique<Data::DataSource>(q.get());
        grid = std::make_unique<DataGrid>();
        // The Id column has no title button. The Number column has an empty title, so its header
        // falls back to the field name. The last column names a field that does not exist.
        grid->setColumns({{.fieldName = QStringLiteral("id"), .title = QStringLiteral("№"), .width = 40, .titleButton = false},
                          {.fieldName = QStringLiteral("name"), .title = QStringLiteral("Заголовок"), .width = 120},
                          {.fieldName = QStringLiteral("n"), .title = QString(), .width = 50},
                          {.fieldName = QStringLiteral("d"), .title = QStringLiteral("Дата"), .width = 90},
                          {.fieldName = QStringLiteral("missing"), .title = QStringLiteral("?"), .width = 30}});
        grid->setDataSource(source.get());
        // The grid is shown and exposed before any test runs, so visual rectangles, header
        // positions and viewport widths are real values.
        grid->resize(500, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }

    void cleanup()
    {
        // The grid goes first, then the source it was given, then the query the source wraps.
        grid.reset();
        source.reset();
        q.reset();
    }

    void cellsShowDisplayTexts()
    {
        QCOMPARE(model()->rowCount(), 0); // a closed dataset shows no rows
        q->open();
        QCOMPARE(model()->rowCount(), 4);
        QCOMPARE(model()->columnCount(), 5);
        QCOMPARE(shown(NameColumn), AllNames);
        // The DATE value 1921-03-05 is shown as day, month and year separated by dots.
        QCOMPARE(cell(0, DateColumn), QStringLiteral("05.03.1921"));
        QCOMPARE(cell(3, DateColumn), QString());   // NULL
        QCOMPARE(cell(0, NumberColumn), QStringLiteral("2"));
        QCOMPARE(cell(0, MissingColumn), QString()); // a field the dataset lacks stays empty
        // fieldOf gives -1 for a column whose field the dataset lacks.
        QCOMPARE(model()->fieldOf(MissingColumn), -1);
        // The integer column is right-aligned and vertically centred.
        QCOMPARE(model()->index(0, NumberColumn).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model()->headerData(NameColumn, Qt::Horizontal).toString(), QStringLiteral("Заголовок"));
        // With an empty title, the header shows the field name.
        QCOMPARE(model()->headerData(NumberColumn, Qt::Horizontal).toString(), QStringLiteral("n")); // no title: the field
        // Cells are read-only until setEditable is called.
        QVERIFY(!(model()->flags(model()->index(0, NameColumn)) & Qt::ItemIsEditable));
    }

    void rowsFollowDataset_data()
    {
        // action picks one dataset step. names is the Name column the grid must show afterwards.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("names");
        const QStringList withNew = AllNames + QStringList{QStringLiteral("Новая")};
        QTest::newRow("open") << "open" << AllNames;
        // The filter n > 2 keeps only AllNames[2] and AllNames[3], whose n values are 3 and 4.
        QTest::newRow("server filter") << "server filter" << QStringList{AllNames[2], AllNames[3]};
        // The filter names an unknown column, so the server rejects it and the grid keeps all four
        // rows.
        QTest::newRow("rejected server filter") << "rejected server filter" << AllNames;
        // Sorting by n DESC gives the n order 4, 3, 2, 1, which is names 3, 2, 0 and 1.
        QTest::newRow("client sort") << "client sort" << QStringList{AllNames[3], AllNames[2], AllNames[0], AllNames[1]};
        QTest::newRow("client sort by text") << "client sort by text"
                                             << QStringList{AllNames[1], AllNames[0], AllNames[2], AllNames[3]};
        // The row filter keeps rows with even n, which are 2 and 4, so names 0 and 3 remain.
        QTest::newRow("row filter") << "row filter" << QStringList{AllNames[0], AllNames[3]};
        QTest::newRow("append") << "append" << withNew;
        // Cancelling the append removes the unposted row again.
        QTest::newRow("append, cancel") << "append, cancel" << AllNames;
        QTest::newRow("append, post") << "append, post" << withNew;
        QTest::newRow("delete") << "delete" << QStringList{AllNames[0], AllNames[2], AllNames[3]};
        // last() goes to the fourth row, so removing it leaves the first three.
        QTest::newRow("delete last") << "delete last" << AllNames.mid(0, 3);
        QTest::newRow("delete all") << "delete all" << QStringList{};
        // The first row is renamed while it is in Edit, and the grid shows the new text before any
        // post.
        QTest::newRow("edit") << "edit" << QStringList{QStringLiteral("Правка")} + AllNames.mid(1);
        QTest::newRow("edit, cancel") << "edit, cancel" << AllNames;
        QTest::newRow("edit, post") << "edit, post" << QStringList{QStringLiteral("Правка")} + AllNames.mid(1);
        QTest::newRow("close") << "close" << QStringList{};
        QTest::newRow("close, open") << "close, open" << AllNames;
    }

    void rowsFollowDataset()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, names);
        q->open();
        // Looks the field up again on each call, after the append or edit step has begun.
        const auto name = [this] { return q->fieldByName(QStringLiteral("name")); };
        if (action == "server filter") {
            q->setFilterSql(QStringLiteral("n > 2"));
        } else if (action == "rejected server filter") {
            // The setter throws DbError, and the expected names show that the grid keeps its rows.
            QVERIFY_THROWS_EXCEPTION(Data::DbError, q->setFilterSql(QStringLiteral("no_such_column = 1")));
        } else if (action == "client sort") {
            q->setIndexFieldNames(QStringLiteral("n DESC"));
        } else if (action == "client sort by text") {
            q->setIndexFieldNames(QStringLiteral("name"));
        } else if (action == "row filter") {
            // Index 2 of the row is n, the third field of the SELECT.
            q->setRowFilter([](const Data::RowRef& row) { return row.integer(2) % 2 == 0; });
        } else if (action.startsWith("append")) {
            q->append();
            name()->setAsString(QStringLiteral("Новая"));
            // A plain "append" leaves the row in Insert, and it is still shown as the fifth row.
            if (action.endsWith("cancel"))
                q->cancel();
            else if (action.endsWith("post"))
                q->post();
        } else if (action == "delete") {
            // Removes the second row.
            q->moveTo(1);
            q->remove();
        } else if (action == "delete last") {
            q->last();
            q->remove();
        } else if (action == "delete all") {
            // Each remove takes away the current row until none is left.
            while (!q->isEmpty())
                q->remove();
        } else if (action.startsWith("edit")) {
            q->first();
            q->edit();
            name()->setAsString(QStringLiteral("Правка"));
            if (action.endsWith("cancel"))
                q->cancel();
            else if (action.endsWith("post"))
                q->post();
        } else if (action.startsWith("close")) {
            // After close, the expected list is empty, because a closed dataset shows no rows.
            q->close();
            if (action.endsWith("open"))
                q->open();
        }
        QCOMPARE(shown(NameColumn), names);
        // The model's row count tracks the record count while the dataset is active and is 0 once
        // it is closed.
        QCOMPARE(model()->rowCount(), q->isActive() ? q->recordCount() : 0);
        // The view's current row is the dataset's, whatever happened.
        QCOMPARE(grid->currentIndex().row(), q->isActive() ? q->recNo() : -1);
    }

    void insertedRowIsShownUntilPosted()
    {
        q->open();
        q->append();
        // The appended row appears as a fifth row and becomes the view's current row before it is
        // posted.
        QCOMPARE(model()->rowCount(), 5);
        QCOMPARE(grid->currentIndex().row(), 4);
        // The indicator shows "*" on a row being inserted.
        QCOMPARE(model()->indicatorAt(4), QStringLiteral("*"));
        // The id stays empty until the post, when the server assigns one.
        QCOMPARE(cell(4, IdColumn), QString());
        q->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Новая"));
        q->post();
        QCOMPARE(model()->rowCount(), 5);
        QVERIFY(!cell(4, IdColumn).isEmpty()); // the id the server gave it
        QCOMPARE(model()->indicatorAt(4), QStringLiteral("\u25BA"));
    }

    void editRepaintsOnlyTheCurrentRow()
    {
        q->open();
        q->moveTo(2);
        // The spies are created after moveTo, so they count only the signals of the edit.
        QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
        QSignalSpy reset(model(), &QAbstractItemModel::modelReset);
        q->edit();
        q->fieldByName(QStringLiteral("n"))->setAsInteger(30);
        QCOMPARE(cell(2, NumberColumn), QStringLiteral("30"));
        QVERIFY(!changed.isEmpty());
        // Each dataChanged must cover row 2 alone, both at its top-left index and at its
        // bottom-right index.
        for (const QList<QVariant>& signal : changed) {
            QCOMPARE(signal[0].toModelIndex().row(), 2);
            QCOMPARE(signal[1].toModelIndex().row(), 2);
        }
        // While the row is being edited, the indicator shows "I".
        QCOMPARE(model()->indicatorAt(2), QStringLiteral("I"));
        changed.clear();
        q->cancel(); // sends no row signal of its own: the old value must still come back
        // The cancelled value, 30, is replaced by the stored 3.
        QCOMPARE(cell(2, NumberColumn), QStringLiteral("3"));
        QVERIFY(!changed.isEmpty());
        q->edit();
        q->fieldByName(QStringLiteral("n"))->setAsInteger(31);
        q->post();
        QCOMPARE(cell(2, NumberColumn), QStringLiteral("31"));
        // None of edit, cancel or post resets the model, so the rows and any selection survive.
        QCOMPARE(reset.size(), 0); // an edit keeps the rows, and with them the selection
    }

    void viewFollowsDatasetWithoutSelecting()
    {
        q->open();
        // Opening the dataset makes its first record the view's current row.
        QCOMPARE(grid->currentIndex().row(), 0);
        q->moveTo(2);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(model()->indicatorAt(2), QStringLiteral("\u25BA"));
        QCOMPARE(model()->indicatorAt(0), QString());
        // Following the dataset moves the current index but selects nothing.
        QVERIFY(grid->selectedPositions().isEmpty());
        // A new order keeps the record current; the view finds it at its new place.
        q->setIndexFieldNames(QStringLiteral("n DESC"));
        QCOMPARE(q->fieldByName(QStringLiteral("name"))->asString(), AllNames[2]);
        QCOMPARE(grid->currentIndex().row(), q->recNo());
        // moveTo(2) lands on the row with n = 3. In the order n DESC, which runs 4, 3, 2, 1, that
        // row is second, so recNo is 1.
        QCOMPARE(q->recNo(), 1);
        q->close();
        // A closed dataset leaves the view with no current index.
        QVERIFY(!grid->currentIndex().isValid());
    }

    void followingScrollsTheRowIntoView()
    {
        // The grid now holds 504 rows, far more than a 300-pixel-high grid shows.
        addRows(500);
        q->open();
        q->last();
        QCOMPARE(grid->currentIndex().row(), q->recNo());
        // The view scrolls once the dataset's moves are over.
        QTRY_VERIFY(grid->viewport()->rect().contains(grid->visualRect(model()->index(q->recNo(), NameColumn))));
        q->first();
        // Going back to the first record scrolls the view back to the top.
        QTRY_COMPARE(grid->verticalScrollBar()->value(), 0);
    }

    void clicksAndKeysMoveDataset()
    {
        q->open();
        clickRow(3);
        QCOMPARE(q->recNo(), 3);
        // A plain click selects only the clicked row and moves the dataset there.
        QCOMPARE(grid->selectedPositions(), QList<int>{3});
        QTest::keyClick(grid.get(), Qt::Key_Up);
        QCOMPARE(q->recNo(), 2);
        // PageUp from row 2 reaches row 0, since all four rows fit in one page.
        QTest::keyClick(grid.get(), Qt::Key_PageUp);
        QCOMPARE(q->recNo(), 0);
        QCOMPARE(grid->selectedPositions(), QList<int>{0});
        // The key press carries text but no key code and is sent straight to the grid. Its letter
        // begins AllNames[2], yet the record stays at 0.
        QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("Г"));
        QApplication::sendEvent(grid.get(), &typed); // typing searches nothing
        QCOMPARE(q->recNo(), 0);
    }

    // Rows are marked by the user's clicks alone: when something else moves the
    // dataset (another window stepping through the rows, a search), the marks the
    // user left behind go, and the view shows the dataset's new current row.
    void datasetMovesDropTheMarks_data()
    {
        // Only the first row is clicked plainly; the rest are clicked with Ctrl held.
        QTest::addColumn<QList<int>>("clicked"); // the first plainly, the others with Ctrl
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("selected");
        // Moving to the next record, from 1 to 2, drops the mark on row 1.
        QTest::newRow("next") << QList<int>{1} << "next" << 2 << QList<int>{};
        QTest::newRow("prior") << QList<int>{1} << "prior" << 0 << QList<int>{};
        // The dataset moves from 3 onto the marked row 1, and even so both marks go.
        QTest::newRow("two marked, moved onto one of them") << QList<int>{1, 3} << "move to 1" << 1 << QList<int>{};
        // locate finds the last name, and that move drops the marks on rows 0 and 1.
        QTest::newRow("located") << QList<int>{0, 1} << "locate the last" << 3 << QList<int>{};
        // The dataset already stands on row 2, so nothing moves and the marks stay.
        QTest::newRow("no move") << QList<int>{0, 2} << "move to 2" << 2 << QList<int>{0, 2};
        // next on the last record does not move, so the mark on row 3 stays.
        QTest::newRow("at the end already") << QList<int>{3} << "next" << 3 << QList<int>{3};
    }
    void datasetMovesDropTheMarks()
    {
        QFETCH(QList<int>, clicked);
        QFETCH(QString, move);
        QFETCH(int, current);
        q->open();
        for (int i = 0; i < clicked.size(); ++i) {
            // The grid's window handle takes points in the grid's coordinates, so each cell centre
            // is mapped from the viewport to the grid.
            const QPoint at = grid->viewport()->mapTo(grid.get(),
                                                      grid->visualRect(model()->index(clicked[i], NameColumn)).center());
            QTest::mouseClick(grid->windowHandle(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, at);
        }
        // The last click sets the dataset's record.
        QCOMPARE(q->recNo(), clicked.last());
        std::vector<int> sorted(clicked.begin(), clicked.end());
        std::sort(sorted.begin(), sorted.end());
        // selectedPositions is expected in ascending order, whatever order the rows were clicked
        // in.
        QCOMPARE(grid->selectedPositions(), QList<int>(sorted.begin(), sorted.end()));

        if (move == QLatin1String("next"))
            q->next();
        else if (move == QLatin1String("prior"))
            q->prior();
        else if (move == QLatin1String("locate the last"))
            QVERIFY(q->locate(QStringLiteral("name"), AllNames[3]));
        else
            q->moveTo(move.section(' ', -1).toInt());

        QCOMPARE(q->recNo(), current);
        QCOMPARE(grid->currentIndex().row(), current);
        QCOMPARE(model()->indicatorAt(current), QStringLiteral("\u25BA"));
        QTEST(grid->selectedPositions(), "selected");
        // The user's own marks after the move are kept as ever.
        const int next = current > 0 ? current - 1 : current + 1;
        QTest::keyClick(grid->windowHandle(), current > 0 ? Qt::Key_Up : Qt::Key_Down);
        QCOMPARE(q->recNo(), next);
        // A key step is a user move, so it selects the row it lands on, as a click does.
        QCOMPARE(grid->selectedPositions(), QList<int>{next});
    }

    void leavingInsertedRowPostsIt()
    {
        q->open();
        q->append();
        q->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Новая"));
        // Clicking another row leaves the appended row, and leaving it posts it. The state becomes
        // Browse, and the posted row stays last.
        clickRow(0);
        QCOMPARE(q->state(), Query::State::Browse);
        QCOMPARE(q->recNo(), 0);
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(shown(NameColumn), AllNames + QStringList{QStringLiteral("Новая")});
    }

    void failedPostKeepsTheRow()
    {
        // Messages the grid shows go through the shell installed by use, and messageTexts and
        // calls read them back.
        ScriptedShell shell;
        ScopedShell use(shell);
        shell.expectError(QStringLiteral("Заполните заголовок"));
        // Every post fails with this error.
        q->beforePost = [](Query&) { throw Data::DbError(QStringLiteral("Заполните заголовок")); };
        q->open();
        q->append();
        q->fieldByName(QStringLiteral("n"))->setAsInteger(5);
        // The click tries to post the appended row. The failure keeps the dataset in Insert on row
        // 4, and the view stays there too.
        clickRow(0);
        QCOMPARE(q->state(), Query::State::Insert);
        QCOMPARE(q->recNo(), 4);
        QCOMPARE(grid->currentIndex().row(), 4);
        // QTRY waits, because the message may be shown after the click returns.
        QTRY_COMPARE(shell.messageTexts(), QStringList{QStringLiteral("Заполните заголовок")});
        // The message is shown with the error icon.
        QCOMPARE(shell.calls().constFirst().icon, Shell::Icon::Error);
    }

    void multiRowSelection_data()
    {
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<QList<int>>("modifiers");
        QTest::addColumn<QList<int>>("selected");
        // The modifiers are kept as ints so that a QList<int> data column can hold them. The test
        // casts them back when clicking.
        const int ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
        QTest::newRow("one click") << QList<int>{2} << QList<int>{0} << QList<int>{2};
        // Ctrl adds row 0 to row 3, and the positions come back sorted.
        QTest::newRow("ctrl adds") << QList<int>{3, 0} << QList<int>{0, ctrl} << QList<int>{0, 3};
        // A second Ctrl click on row 0 unmarks it.
        QTest::newRow("ctrl takes away") << QList<int>{0, 2, 0} << QList<int>{0, ctrl, ctrl} << QList<int>{2};
        // Shift from row 1 to row 3 selects the whole range between them.
        QTest::newRow("shift extends") << QList<int>{1, 3} << QList<int>{0, shift} << QList<int>{1, 2, 3};
        QTest::newRow("shift upwards") << QList<int>{3, 1} << QList<int>{0, shift} << QList<int>{1, 2, 3};
        // Ctrl with Shift adds the range from row 2 to row 3 to the row 0 already marked.
        QTest::newRow("ctrl shift adds a range") << QList<int>{0, 2, 3} << QList<int>{0, ctrl, ctrl | shift}
                                                 << QList<int>{0, 2, 3};
        // A plain click drops every earlier mark.
        QTest::newRow("plain click replaces") << QList<int>{0, 2, 3} << QList<int>{0, ctrl, 0} << QList<int>{3};
    }

    void multiRowSelection()
    {
        QFETCH(QList<int>, rows);
        QFETCH(QList<int>, modifiers);
        QFETCH(QList<int>, selected);
        q->open();
        for (int i = 0; i < rows.size(); ++i)
            clickRow(rows[i], Qt::KeyboardModifiers(modifiers[i]));
        QCOMPARE(grid->selectedPositions(), selected);
        // The dataset stands on the row clicked last, selected or not.
        QCOMPARE(q->recNo(), rows.last());
        QCOMPARE(grid->currentIndex().row(), rows.last());
        // Clearing the selection does not move the dataset.
        grid->clearRowSelection();
        QVERIFY(grid->selectedPositions().isEmpty());
        QCOMPARE(q->recNo(), rows.last());
    }

    void deletingSelectedRowsInOneUpdate()
    {
        q->open();
        clickRow(0);
        clickRow(2, Qt::ControlModifier);
        clickRow(3, Qt::ControlModifier);
        const QList<int> positions = grid->selectedPositions();
        QCOMPARE(positions, (QList<int>{0, 2, 3}));
        QSignalSpy reset(model(), &QAbstractItemModel::modelReset);
        // The updates are nested, so only the outer endUpdate finishes them.
        grid->beginUpdate();
        grid->beginUpdate(); // nested
        // The rows are removed back to front, so each removal leaves the positions still to be
        // removed in place. Removing 0 first would turn 2 and 3 into 1 and 2.
        for (auto p = positions.crbegin(); p != positions.crend(); ++p) {
            q->moveTo(*p);
            q->remove();
        }
        grid->endUpdate();
        // The inner endUpdate neither resets the model nor turns updates back on.
        QCOMPARE(reset.size(), 0);
        QVERIFY(!grid->updatesEnabled());
        grid->endUpdate();
        // The three removals come out as a single model reset.
        QCOMPARE(reset.size(), 1);
        QVERIFY(grid->updatesEnabled());
        // Only AllNames[1] is left, the one row that was not selected.
        QCOMPARE(shown(NameColumn), QStringList{AllNames[1]});
        QVERIFY(grid->selectedPositions().isEmpty());
        QCOMPARE(grid->currentIndex().row(), q->recNo());
        // After the update, the view follows the dataset's moves again.
        q->first(); // following again
        QCOMPARE(grid->currentIndex().row(), 0);
    }

    void titleClicksCycleMarkers_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<int>("column");
        QTest::addColumn<SortMarker>("marker");
        QTest::addColumn<int>("emitted");
        // The first click on a title marks it descending, and each click that changes a marker
        // emits once.
        QTest::newRow("first click descends") << QList<int>{DateColumn} << int(DateColumn) << SortMarker::Descending << 1;
        // A second click on the same title turns the marker to ascending.
        QTest::newRow("second ascends") << QList<int>{DateColumn, DateColumn} << int(DateColumn) << SortMarker::Ascending << 2;
        QTest::newRow("third descends") << QList<int>{DateColumn, DateColumn, DateColumn} << int(DateColumn)
                                        << SortMarker::Descending << 3;
        // Another title takes the marker, clears the old one and starts at descending.
        QTest::newRow("another title takes the marker") << QList<int>{DateColumn, DateColumn, NameColumn}
                                                        << int(NameColumn) << SortMarker::Descending << 3;
        // Coming back to an earlier title starts over at descending, not where that title left
        // off.
        QTest::newRow("coming back starts descending") << QList<int>{DateColumn, NameColumn, DateColumn}
                                                       << int(DateColumn) << SortMarker::Descending << 3;
        // The Id column has no title button, so the click marks nothing and emits nothing.
        QTest::newRow("no title button") << QList<int>{IdColumn} << -1 << SortMarker::None << 0;
        QTest::newRow("no title button keeps the marker") << QList<int>{NameColumn, IdColumn} << int(NameColumn)
                                                          << SortMarker::Descending << 1;
    }

    void titleClicksCycleMarkers()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, column);
        QFETCH(SortMarker, marker);
        QFETCH(int, emitted);
        q->open();
        // The spy is created after open, so it counts only the title clicks.
        QSignalSpy marking(grid.get(), &DataGrid::sortMarkingChanged);
        for (int c : clicks)
            clickTitle(c);
        QCOMPARE(marking.size(), emitted);
        QCOMPARE(grid->sortMarkedColumn(), column);
        for (int c = 0; c < model()->columnCount(); ++c)
            QCOMPARE(grid->sortMarker(c), c == column ? marker : SortMarker::None);
        // Marking is all the grid does: the rows keep the dataset's order.
        QCOMPARE(shown(NameColumn), AllNames);
        QVERIFY(q->indexFieldNames().isEmpty());
    }

    void markersSetByProgram()
    {
        // The expected count of 1 at the end comes from the one title click, so the setSortMarker
        // calls emit nothing.
        QSignalSpy marking(grid.get(), &DataGrid::sortMarkingChanged);
        grid->setSortMarker(NameColumn, SortMarker::Ascending);
        QCOMPARE(grid->sortMarkedColumn(), int(NameColumn));
        // Marking another column takes the marker away from the first.
        grid->setSortMarker(NumberColumn, SortMarker::Ascending);
        QCOMPARE(grid->sortMarker(NameColumn), SortMarker::None);
        grid->setSortMarker(NameColumn, SortMarker::None); // not the marked one: nothing changes
        QCOMPARE(grid->sortMarkedColumn(), int(NumberColumn));
        // A click turns an existing ascending marker to descending.
        clickTitle(NumberColumn); // a click turns an existing marker over
        QCOMPARE(grid->sortMarker(NumberColumn), SortMarker::Descending);
        grid->setSortMarker(NumberColumn, SortMarker::None);
        // Clearing the marked column leaves no column marked.
        QCOMPARE(grid->sortMarkedColumn(), -1);
        QCOMPARE(marking.size(), 1);
        // A moved column keeps its marker: markers belong to columns, not places.
        grid->horizontalHeader()->moveSection(NameColumn, DateColumn);
        clickTitle(NameColumn);
        QCOMPARE(grid->sortMarkedColumn(), int(NameColumn));
    }

    void widthsKeepTheirLimits_data()
    {
        QTest::addColumn<int>("minWidth");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<int>("requested");
        QTest::addColumn<int>("expected");
        // A limit of 0 means none. A request below the minimum is raised to it, and one above the
        // maximum is cut to it.
        QTest::newRow("below the minimum") << 45 << 75 << 30 << 45;
        QTest::newRow("above the maximum") << 45 << 75 << 100 << 75;
        QTest::newRow("within") << 45 << 75 << 60 << 60;
        QTest::newRow("at the minimum") << 45 << 75 << 45 << 45;
        QTest::newRow("maximum only") << 0 << 60 << 200 << 60;
        QTest::newRow("minimum only") << 25 << 0 << 10 << 25;
        QTest::newRow("no limits, narrow") << 0 << 0 << 5 << 5;
        QTest::newRow("no limits, wide") << 0 << 0 << 700 << 700;
    }

    void widthsKeepTheirLimits()
    {
        QFETCH(int, minWidth);
        QFETCH(int, maxWidth);
        QFETCH(int, requested);
        QFETCH(int, expected);
        const GridColumn column{.fieldName = QStringLiteral("name"), .title = QStringLiteral("Л."), .width = requested,
                                .minWidth = minWidth, .maxWidth = maxWidth};
        // Two identical columns are used. Column 0 checks the width as given to setColumns, and
        // column 1 checks later changes.
        grid->setColumns({column, column});
        QCOMPARE(grid->columnWidth(0), expected);      // the width the column came with
        // Setting 50 first makes the requested width a real change, even when the column already
        // shows it.
        grid->setColumnWidth(1, 50);
        grid->setColumnWidth(1, requested);
        QCOMPARE(grid->columnWidth(1), expected);
        // Resizing the header section takes the same path as a drag of a title edge.
        grid->horizontalHeader()->resizeSection(1, 50); // as a drag of the title's edge does
        grid->horizontalHeader()->resizeSection(1, requested);
        QCOMPARE(grid->columnWidth(1), expected);
        // columns() reports the limited width, not the requested one.
        QCOMPARE(grid->columns().at(1).width, expected);
        grid->hideColumn(1); // a hidden column stays hidden and keeps its width for later
        QVERIFY(grid->isColumnHidden(1));
        // The column shown again comes back with the width it had.
        grid->showColumn(1);
        QCOMPARE(grid->columnWidth(1), expected);
    }

    void autoFitIsOffByDefault()
    {
        QVERIFY(!grid->autoFitColumns());
        // These are the given widths from init. They stay as they are when fitting is off.
        QCOMPARE(widths(), (QList<int>{40, 120, 50, 90, 30}));
        grid->resize(700, 300);
        QCOMPARE(widths(), (QList<int>{40, 120, 50, 90, 30}));
        // Without fitting, a horizontal scroll bar appears when it is needed.
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    void fittedWidthsFillTheViewport_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::newRow("narrower") << 300;
        QTest::newRow("wider") << 800;
        QTest::newRow("odd width") << 613;
    }

    void fittedWidthsFillTheViewport()
    {
        QFETCH(int, gridWidth);
        grid->setAutoFitColumns(true);
        // Fitting turns the horizontal scroll bar off.
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // The widths are fitted at once to the viewport of the 500-pixel grid.
        QCOMPARE(totalWidth(), grid->viewport()->width());
        grid->resize(gridWidth, 300);
        const int available = grid->viewport()->width();
        // After the resize, the shown widths add up to exactly the new viewport width.
        QCOMPARE(totalWidth(), available);
        // Each column its share of the given 40:120:50:90:30; the pixels lost to
        // rounding went to the last column.
        const QList<int> given{40, 120, 50, 90, 30};
        for (int c = 0; c < given.size() - 1; ++c)
            QCOMPARE(grid->columnWidth(c), available * given[c] / 330);
        // The last column takes the pixels lost to rounding, so it differs from its own share by
        // less than the column count.
        QVERIFY(std::abs(grid->columnWidth(MissingColumn) - available * 30 / 330) < given.size());
        QCOMPARE(grid->columns().at(NameColumn).width, grid->columnWidth(NameColumn)); // what is saved is what is seen
        // A vertical scroll bar narrows the viewport: the columns follow it.
        const int before = available;
        // 304 rows need a vertical scroll bar.
        addRows(300);
        q->open();
        // QTRY waits, because the scroll bar appears once the layout runs.
        QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
        QVERIFY(grid->viewport()->width() < before);
        QCOMPARE(totalWidth(), grid->viewport()->width());
        // Switched off, the widths stay as they were and no longer follow the grid.
        grid->setAutoFitColumns(false);
        QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        const QList<int> fitted = widths();
        grid->resize(gridWidth + 100, 300);
        // Fitting is off, so the later resize leaves the fitted widths alone.
        QCOMPARE(widths(), fitted);
    }

    void fittedWidthsKeepTheirLimits_data()
    {
        QTest::addColumn<int>("gridWidth");
        QTest::addColumn<int>("firstMax");
        QTest::addColumn<int>("lastMin");
        QTest::addColumn<int>("first");  // -1: a free share
        QTest::addColumn<int>("last");
        // At a grid width of 700, a third of the viewport is far above 120. Column 0 stops at its
        // maximum, and the other two share the rest.
        QTest::newRow("wide: the first stops at its maximum") << 700 << 120 << 0 << 120 << -1;
        // At 200, a third of the viewport is below 90, so the last column is held at its minimum.
        QTest::newRow("narrow: the last stops at its minimum") << 200 << 0 << 90 << -1 << 90;
        // The given width of 100 is already beyond the maximum of 40, so the column shows 40.
        QTest::newRow("given beyond the maximum") << 700 << 40 << 0 << 40 << -1;
        // At 400 every third lies between 20 and 300, so the three share alike.
        QTest::newRow("no limit reached") << 400 << 300 << 20 << -1 << -1;
    }

    void fittedWidthsKeepTheirLimits()
    {
        QFETCH(int, gridWidth);
        QFETCH(int, firstMax);
        QFETCH(int, lastMin);
        QFETCH(int, first);
        QFETCH(int, last);
        // Resizing and fitting are set before the columns, so setLimitedColumns itself triggers
        // the fitting.
        grid->resize(gridWidth, 300);
        grid->setAutoFitColumns(true);
        setLimitedColumns(firstMax, lastMin);
        const int available = grid->viewport()->width();
        QCOMPARE(totalWidth(), available);
        if (first >= 0)
            QCOMPARE(grid->columnWidth(0), first);
        if (last >= 0)
            QCOMPARE(grid->columnWidth(2), last);
        // The columns not held by a limit share the rest equally, as given, give or
        // take the pixels lost to rounding.
        QList<int> free;
        // The free columns are the ones whose expected width is -1, which means not held at a
        // limit.
        for (int c = 0; c < 3; ++c)
            if ((c != 0 || first < 0) && (c != 2 || last < 0))
                free << grid->columnWidth(c);
        // The widest and narrowest free columns differ by less than their count, which allows for
        // the rounding.
        QVERIFY(*std::max_element(free.cbegin(), free.cend()) - *std::min_element(free.cbegin(), free.cend())
                < free.size());
    }

    void givenWidthsAreProportions()
    {
        grid->setAutoFitColumns(true);
        setLimitedColumns(0, 0);
        const int available = grid->viewport()->width();
        // The remainder of the rounding goes to the last column.
        QCOMPARE(widths(), (QList<int>{available / 3, available / 3, available - 2 * (available / 3)}));
        // The given widths now stand at 100:200:100, so column 1 gets half the viewport.
        grid->setColumnWidth(1, 200); // twice the others' now
        QCOMPARE(totalWidth(), available);
        QCOMPARE(grid->columnWidth(1), available * 2 / 4);
        // The same proportions read back into a grid of the same width give the same widths.
        const QList<int> fitted = widths();
        // Setting the fitted widths back as given widths reproduces them, because the proportions
        // are unchanged.
        for (int c = 0; c < 3; ++c)
            grid->setColumnWidth(c, fitted[c]);
        QCOMPARE(widths(), fitted);
        // A hidden column leaves its share to the others and gets it back when shown.
        grid->hideColumn(1);
        QCOMPARE(totalWidth(), available);
        QCOMPARE(grid->columnWidth(0), available * fitted[0] / (fitted[0] + fitted[2]));
        grid->showColumn(1);
        // The shown column takes its share back, and every width returns to what it was.
        QCOMPARE(widths(), fitted);
    }

    void hiddenGridKeepsGivenWidths()
    {
        // This grid is not shown yet. With no real viewport to fit to, the widths stay as given,
        // within their limits.
        DataGrid hidden;
        hidden.setAutoFitColumns(true);
        hidden.setColumns({{.fieldName = QStringLiteral("id"), .title = QStringLiteral("№"), .width = 70, .maxWidth = 60},
                           {.fieldName = QStringLiteral("name"), .title = QStringLiteral("Заголовок"), .width = 300}});
        hidden.setColumnWidth(1, 370);
        // The given width of 70 is cut to the maximum of 60.
        QCOMPARE(hidden.columnWidth(0), 60);
        QCOMPARE(hidden.columnWidth(1), 370);
        hidden.resize(400, 200);
        hidden.show();
        QVERIFY(QTest::qWaitForWindowExposed(&hidden));
        const int available = hidden.viewport()->width();
        QCOMPARE(hidden.columnWidth(0) + hidden.columnWidth(1), available);
        // The shown grid splits the viewport 60:370 of 430. For a viewport of 398, column 0 gets
        // 398*60/430, which is 55, below its maximum of 60. std::min covers a share that would
        // exceed the maximum.
        QCOMPARE(hidden.columnWidth(0), std::min(60, available * 60 / 430));
    }

    void draggedEdgeKeepsTheTotal_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("change");  // asked of the dragged column
        QTest::addColumn<int>("taken");   // what it gets
        QTest::addColumn<QList<int>>("rightChanges"); // of the columns on its right, nearest first
        // Widening Name by 20 takes the 20 from Number, its right neighbour.
        QTest::newRow("wider: the neighbour gives") << int(NameColumn) << 20 << 20 << QList<int>{-20, 0, 0};
        // Narrowing Name by 30 gives the 30 to Number.
        QTest::newRow("narrower: the neighbour takes") << int(NameColumn) << -30 << -30 << QList<int>{30, 0, 0};
        // The Name column beside Id cannot give 200, so it drops to a floor below 20 and Number
        // gives the rest. The branch below checks this.
        QTest::newRow("past the neighbour's floor: the next gives") << int(IdColumn) << 200 << 200
                                                                    << QList<int>{}; // checked below
        // The last column has no column on its right to take from, so its width does not change.
        QTest::newRow("last column: nothing to give") << int(MissingColumn) << 40 << 0 << QList<int>{};
    }

    void draggedEdgeKeepsTheTotal()
    {
        QFETCH(int, column);
        QFETCH(int, change);
        QFETCH(int, taken);
        QFETCH(QList<int>, rightChanges);
        grid->setAutoFitColumns(true);
        const int available = grid->viewport()->width();
        const QList<int> before = widths();
        QHeaderView* titles = grid->horizontalHeader();
        titles->resizeSection(column, before[column] + change); // as a drag of the title's edge does
        QCOMPARE(totalWidth(), available);
        QCOMPARE(grid->columnWidth(column), before[column] + taken);
        if (column == IdColumn) {
            // The neighbour went down to its floor, the next gave the rest.
            QVERIFY(grid->columnWidth(NameColumn) < 20);
            QVERIFY(grid->columnWidth(NumberColumn) < before[NumberColumn]);
            QCOMPARE(grid->columnWidth(NameColumn) + grid->columnWidth(NumberColumn),
                     before[NameColumn] + before[NumberColumn] - taken);
            QCOMPARE(grid->columnWidth(DateColumn), before[DateColumn]);
        } else {
            for (int i = 0; i < rightChanges.size(); ++i)
                QCOMPARE(grid->columnWidth(column + 1 + i), before[column + 1 + i] + rightChanges[i]);
        }
        // The columns left of the dragged edge keep their widths.
        for (int c = 0; c < column; ++c)
            QCOMPARE(grid->columnWidth(c), before[c]);
        // The dragged widths are the proportions from now on.
        const QList<int> dragged = widths();
        // Widening the grid and then returning to 500 gives back the dragged widths. The drag has
        // become the new proportions.
        grid->resize(1000, 300);
        grid->resize(500, 300);
        QCOMPARE(widths(), dragged);
    }

    void dragStopsAtTheFloorsOnTheRight()
    {
        grid->setAutoFitColumns(true);
        setLimitedColumns(0, 60);
        const int available = grid->viewport()->width();
        // Column 0 asks for the whole viewport, which is more than the columns on its right can
        // give.
        grid->horizontalHeader()->resizeSection(0, available); // everything the others can give
        QCOMPARE(totalWidth(), available);
        // Column 2 gives up width only down to its minimum of 60.
        QCOMPARE(grid->columnWidth(2), 60); // its minimum
        QVERIFY(grid->columnWidth(1) > 0);
        QVERIFY(grid->columnWidth(1) < 20); // the floor of a column without a minimum
        // Column 0 gets what is left after the two floors.
        QCOMPARE(grid->columnWidth(0), available - 60 - grid->columnWidth(1));
    }

    void mouseDragOfATitleEdge()
    {
        grid->setAutoFitColumns(true);
        const int available = grid->viewport()->width();
        const QList<int> before = widths();
        QHeaderView* titles = grid->horizontalHeader();
        // This is the last pixel of the Name section, where the title's resize handle lies.
        const int edge = titles->sectionViewportPosition(NameColumn) + titles->sectionSize(NameColumn) - 1;
        const int y = titles->height() / 2;
        // The press, two moves and release make a 25-pixel drag of the edge, as the mouse makes
        // it.
        QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(edge, y));
        QTest::mouseMove(titles->viewport(), QPoint(edge + 15, y));
        QTest::mouseMove(titles->viewport(), QPoint(edge + 25, y));
        QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(edge + 25, y));
        QCOMPARE(grid->columnWidth(NameColumn), before[NameColumn] + 25);
        // The neighbour on the right gives up the 25 pixels Name took.
        QCOMPARE(grid->columnWidth(NumberColumn), before[NumberColumn] - 25);
        QCOMPARE(totalWidth(), available);
    }

    void contentSamplesStayWhole_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("gridWidth");
        // true means the samples need more width than the viewport has, so fitting lets the grid
        // scroll.
        QTest::addColumn<bool>("scrolls"); // the samples need more than the viewport
        QTest::newRow("small font, wide") << 12 << 500 << false;
        QTest::newRow("large font, wide") << 19 << 500 << false;
        QTest::newRow("large font, narrow") << 19 << 250 << true;
        // With a 40-pixel font the samples exceed the 500-pixel grid, so the horizontal scroll bar
        // comes back as needed.
        QTest::newRow("huge font") << 40 << 500 << true;
    }
    void contentSamplesStayWhole()
    {
        QFETCH(int, pixelSize);
        QFETCH(int, gridWidth);
        QFETCH(bool, scrolls);
        grid->setAutoFitColumns(true);
        // The columns are set after fitting is turned on, and the query is opened so the cells
        // hold data.
        setDatedColumns();
        q->open();
        QFont font = grid->font();
        font.setPixelSize(pixelSize);
        grid->setFont(font);
        grid->resize(gridWidth, 300);
        // Runs pending events before any width is measured.
        QCoreApplication::processEvents();
        // The date column is wide enough to show a whole date at this font.
        QVERIFY(showsWhole(2, QStringLiteral("31.12.1930")));
        // The title column yields first, yet it still keeps room for its sample.
        QVERIFY(showsWhole(1, QStringLiteral("Заголовок")));
        QCOMPARE(grid->horizontalScrollBarPolicy(), scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
        if (scrolls)
            QVERIFY(totalWidth() > grid->viewport()->width());
        else
            QCOMPARE(totalWidth(), grid->viewport()->width());
        // The given widths are the user's whatever the fitting made of them.
        QCOMPARE(grid->givenColumnWidth(0), 60);
        QCOMPARE(grid->givenColumnWidth(1), 200);
        QCOMPARE(grid->givenColumnWidth(2), 120);
    }

    void yieldingColumnGivesUpRoomFirst()
    {
        grid->setAutoFitColumns(true);
        setDatedColumns();
        // The grid's width minus its viewport's width is the frame and scroll bar overhead, so the
        // grid is resized to give a viewport of exactly width.
        auto viewportWidth = [this](int width) { grid->resize(grid->width() - grid->viewport()->width() + width, 300); };
        // A little narrower than the given widths: only the title column gives.
        viewportWidth(60 + 200 + 120 - 50);
        QCOMPARE(totalWidth(), grid->viewport()->width());
        QCOMPARE(widths().mid(0, 3), (QList<int>{60, 150, 120}));
        // Down at its floor the title column gives no more; the others share the lack.
        viewportWidth(60 + 120 + 40);
        QVERIFY(showsWhole(1, QStringLiteral("Заголовок")));
        QVERIFY(grid->columnWidth(0) < 60);
        QVERIFY(grid->columnWidth(2) < 120);
        QVERIFY(showsWhole(2, QStringLiteral("31.12.1930")));
        // Wider than given: every column grows by its share.
        viewportWidth(2 * (60 + 200 + 120));
        // The widths become 120, 400 and 240.
        QCOMPARE(widths().mid(0, 3), (QList<int>{120, 400, 240}));
    }

    void dragKeepsWidthsHeldByTheirContent()
    {
        grid->setAutoFitColumns(true);
        setDatedColumns();
        QFont font = grid->font();
        // At 24 pixels the date needs more than its given 120.
        font.setPixelSize(24); // the date needs more than the 120 given
        grid->setFont(font);
        grid->resize(350, 300);
        QVERIFY(grid->columnWidth(2) > 120);
        QHeaderView* titles = grid->horizontalHeader();
        // The first edge is dragged 10 pixels narrower.
        titles->resizeSection(0, grid->columnWidth(0) - 10); // as a drag of the title's edge does
        // The columns the drag changed take their shown widths as their given widths.
        QCOMPARE(grid->givenColumnWidth(0), grid->columnWidth(0));
        QCOMPARE(grid->givenColumnWidth(1), grid->columnWidth(1));
        // The date column keeps 120, since its extra width came from the font and not from the
        // user.
        QCOMPARE(grid->givenColumnWidth(2), 120); // widened by the font, not by the user
        font.setPixelSize(12);
        grid->setFont(font);
        // Back to its share of the room, give or take the pixels of rounding.
        const int share = grid->viewport()->width() * 120 / (grid->givenColumnWidth(0) + grid->givenColumnWidth(1) + 120);
        // The date column ends within three pixels of its share.
        QVERIFY(std::abs(grid->columnWidth(2) - share) < 3);
    }

    void enterAndDoubleClickActivate()
    {
        q->open();
        QSignalSpy activated(grid.get(), &DataGrid::rowActivated);
        const QRect row1 = grid->visualRect(model()->index(1, NameColumn));
        // A double click on row 1 moves the dataset there and emits rowActivated once.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, row1.center());
        QCOMPARE(activated.size(), 1);
        QCOMPARE(q->recNo(), 1);
        QTest::keyClick(grid.get(), Qt::Key_Return);
        // Return and keypad Enter each activate the row, bringing the count to 3.
        QTest::keyClick(grid.get(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(activated.size(), 3);
        // Below the last row there is no row to open.
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, QPoint(row1.center().x(), grid->viewport()->height() - 3));
        QCOMPARE(activated.size(), 3);
        q->close();
        // With the dataset closed, Return activates nothing.
        QTest::keyClick(grid.get(), Qt::Key_Return);
        QCOMPARE(activated.size(), 3);
    }

    // Typing into the editable grid: the editor writes the row's field when it closes,
    // an appended row is shown and edited like any other, and the owner hears when
    // the focus leaves the grid, with the editor's text already written.
    void editableGridEditsInPlace_data()
    {
        QTest::addColumn<bool>("appended");
        QTest::addColumn<Query::State>("state");
        // An existing row goes into Edit, and an appended one stays in Insert.
        QTest::newRow("existing row") << false << Query::State::Edit;
        QTest::newRow("appended row") << true << Query::State::Insert;
    }

    void editableGridEditsInPlace()
    {
        QFETCH(bool, appended);
        QFETCH(Query::State, state);
        // The window holds the grid and a line edit, so the focus has somewhere to leave to.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* other = new QLineEdit;
        // The grid joins the window here. At the end it is unparented again, so destroying the
        // window does not delete a grid the unique_ptr still owns.
        grid->setParent(&window);
        layout->addWidget(grid.get());
        layout->addWidget(other);
        window.show();
        // The window must be active for the focus changes below to happen.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        grid->setEditable(true);
        q->open();
        q->moveTo(1);
        // The appended row becomes current, so row is 4 in that case.
        if (appended)
            q->append();
        const int row = q->recNo();
        grid->setFocus();
        grid->editCurrentRow();
        // editCurrentRow starts at the first editable column, Id.
        QCOMPARE(grid->currentIndex(), model()->index(row, IdColumn)); // the first editable column
        grid->setCurrentIndex(model()->index(row, NameColumn));
        // F2 opens the editor on the Name cell, and the editor takes the focus.
        QTest::keyClick(grid.get(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The maximum length matches the VARCHAR(50) of name.
        QCOMPARE(editor->maxLength(), 50);
        editor->selectAll();
        // The quotes and backslash check that the text is stored exactly as entered.
        editor->insert(QStringLiteral("Ёлка 'и' \\ \"ёж\"")); // as typed: QTest types only Latin-1
        // The spy is created after the editing, so it counts only the exit.
        QSignalSpy exited(grid.get(), &DataGrid::exited);
        // Moving the focus away closes the editor, writes the field and emits exited once.
        other->setFocus();
        QCOMPARE(exited.size(), 1);
        // The field is written but not posted, so the dataset keeps its Edit or Insert state.
        QCOMPARE(q->state(), state);
        QCOMPARE(q->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Ёлка 'и' \\ \"ёж\""));
        QCOMPARE(cell(row, NameColumn), QStringLiteral("Ёлка 'и' \\ \"ёж\""));
        q->post();
        // reopen reads the rows back from the server, where locate must find the text unchanged.
        q->reopen();
        QVERIFY(q->locate(QStringLiteral("name"), QStringLiteral("Ёлка 'и' \\ \"ёж\"")));
        QCOMPARE(q->recordCount(), appended ? 5 : 4);
        grid->setParent(nullptr);
    }

    void editorLeftOpenIsCommittedOnRequest()
    {
        grid->setEditable(true);
        q->open();
        q->moveTo(2);
        grid->setCurrentIndex(model()->index(2, NumberColumn));
        // The editor opens inside the viewport, where findChild finds it.
        grid->edit(grid->currentIndex());
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(QStringLiteral("77"));
        // The open editor is written into the field and closed, and the row stays in Edit without
        // a post.
        grid->commitOpenEditor();
        QVERIFY(!grid->isEditingCell());
        QCOMPARE(q->state(), Query::State::Edit);
        QCOMPARE(q->fieldByName(QStringLiteral("n"))->asInteger(), 77);
        // With no editor open, the call changes nothing.
        grid->commitOpenEditor(); // no editor: nothing
        QCOMPARE(q->fieldByName(QStringLiteral("n"))->asInteger(), 77);
    }

    // A grid destroyed while the focus is in its cell editor: the application
    // moves the focus out of widgets being destroyed, after the grid's own part
    // of them is gone, and that must not reach the grid (AddressSanitizer and
    // UBSan see a member call on an object being destroyed otherwise).
    void destroyedWhileFocusMoves()
    {
        q->open();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // This second grid belongs to the window and shares the source, with a single column on
        // name.
        auto* inner = new DataGrid(&window);
        Widgets::GridColumn name;
        name.fieldName = QStringLiteral("name");
        inner->setColumns({name});
        inner->setDataSource(source.get());
        inner->setEditable(true);
        auto* elsewhere = new QLineEdit(&window);
        layout->addWidget(inner);
        layout->addWidget(elsewhere);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int exits = 0;
        // The window is the connection's context, so the lambda cannot outlive the counter's
        // scope.
        connect(inner, &DataGrid::exited, &window, [&exits] { ++exits; });
        inner->setFocus();
        inner->editCurrentRow();
        QVERIFY(inner->isEditingCell());
        // The focus is inside the inner grid's cell editor.
        QVERIFY(inner->isAncestorOf(QApplication::focusWidget()));

        // The grid is deleted while its editor holds the focus, and no exited may be emitted.
        delete inner;
        QCOMPARE(exits, 0);
        elsewhere->setFocus();
        // The focus reaches the line edit, and the deleted grid still hears nothing.
        QTRY_COMPARE(QApplication::focusWidget(), elsewhere);
        QCOMPARE(exits, 0);
    }

    void cellsAreEditableOnlyWhenAsked()
    {
        q->open();
        const QModelIndex name = model()->index(0, NameColumn);
        QVERIFY(!(model()->flags(name) & Qt::ItemIsEditable));
        // While the grid is not editable, setData is refused.
        QVERIFY(!model()->setData(name, QStringLiteral("x")));
        grid->setEditable(true);
        QVERIFY(model()->flags(name) & Qt::ItemIsEditable);
        // A column whose field the dataset lacks is never editable.
        QVERIFY(!(model()->flags(model()->index(0, MissingColumn)) & Qt::ItemIsEditable));
        // An editor opened and left as it was does not put the row into edit.
        QVERIFY(model()->setData(name, AllNames[0]));
        QCOMPARE(q->state(), Query::State::Browse);
        // A read-only query takes the edit flag away again.
        q->setReadOnly(true);
        QVERIFY(!(model()->flags(name) & Qt::ItemIsEditable));
        // Typing on a read-only grid opens no editor and changes no cell.
        QTest::keyClicks(grid.get(), QStringLiteral("abc"));
        QVERIFY(!grid->isEditingCell());
        QCOMPARE(cell(0, NameColumn), AllNames[0]);
    }

    void dataSourceSwitchesDatasets()
    {
        q->open();
        Query other(&db);
        // The other dataset has only id and name and holds the single row with n = 1, which is
        // AllNames[1].
        other.setSql(QStringLiteral("SELECT id, name FROM t WHERE n = 1"));
        other.open();
        source->setDataSet(&other);
        QCOMPARE(shown(NameColumn), QStringList{AllNames[1]});
        // The Number column is empty, since the other dataset has no n field.
        QCOMPARE(cell(0, NumberColumn), QString()); // that dataset has no such field
        // Moving the old dataset no longer moves the grid, which stays on row 0.
        q->moveTo(3);                               // the old dataset no longer drives the grid
        QCOMPARE(grid->currentIndex().row(), 0);
        source->setDataSet(q.get());
        QCOMPARE(shown(NameColumn), AllNames);
        // Switched back, the grid takes q's rows and its current record 3.
        QCOMPARE(grid->currentIndex().row(), 3);
        {
            Query gone(&db);
            gone.setSql(q->sql());
            gone.open();
            // gone is destroyed at the end of this block while the grid still shows it.
            source->setDataSet(&gone);
            QCOMPARE(model()->rowCount(), 4);
        }
        // Once the dataset is destroyed, the grid shows no rows.
        QCOMPARE(model()->rowCount(), 0); // a deleted dataset leaves an empty grid
    }
};

// QTEST_MAIN builds the application object and runs the private slots in order. The moc include
// compiles the meta-object code for the Q_OBJECT class defined in this file.
QTEST_MAIN(DataGridTest)
#include "test_data_grid.moc"
