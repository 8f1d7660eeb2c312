#pragma once

#include <QList>
#include <QString>
#include <QTableView>

#include <exception>

namespace Data {
class DataSource;
}

namespace Widgets {

// One column of a data-aware grid: which field it shows and how.
struct GridColumn {
    QString fieldName;
    QString title;
    int width = 80;
    int minWidth = 0; // 0: no limit
    int maxWidth = 0; // 0: no limit
    bool titleButton = true; // a click on the title sets this column's sort marker
    // The widest text a cell of this column must show whole, such as "00.00.0000"
    // for a date: while widths are fitted, the column never gets narrower than
    // this text needs at the grid's font. Empty: no such need.
    QString contentSample = {};
    // While widths are fitted and the grid is narrower than the given widths,
    // columns marked so give up their room first, down to what their content
    // needs, before the others are narrowed.
    bool yieldsFirst = false;

    // The width within this column's limits.
    int clampedWidth(int requested) const;
};

enum class SortMarker { None, Ascending, Descending };

class DataGridModel;

// A grid over a dataset: one row per row of the dataset behind a data source,
// cells read on demand, the view's current row and the dataset's current row kept
// one. Whole rows are selected, several at a time; column titles act as buttons
// that set sort markers (the first click on a title marks it descending).
class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const;

    void setColumns(const QList<GridColumn>& columns);
    // The columns with the widths they have now (fitted ones while fitting is on).
    QList<GridColumn> columns() const;
    // The width a column has now (fitted, while fitting is on).
    int columnWidth(int column) const { return QTableView::columnWidth(column); }
    void setColumnWidth(int column, int width); // clamped to the column's limits
    // The width a column was last given, by setColumnWidth() or by the user's drag
    // of its title's edge: what fitting shares the room by, and what a window keeps
    // for the next run. It differs from columnWidth() while fitting stretches or
    // squeezes the column.
    int givenColumnWidth(int column) const { return m_proportions.value(column); }

    // Column widths fitted to the grid's width (off by default): the visible columns
    // fill the viewport exactly. Widths given by setColumns() and setColumnWidth()
    // are kept as proportions, each column getting its share within its limits at
    // every resize and change of font. A grid narrower than the given widths takes
    // the room from the columns that yield first, then from all; no column gets
    // narrower than its content sample needs at the grid's font, and when those
    // needs add up to more than the viewport, the grid scrolls sideways. Dragging a
    // title's edge moves the difference to the columns on its right, and the widths
    // so dragged become the new proportions. A hidden grid keeps the given widths
    // until shown.
    void setAutoFitColumns(bool on);
    bool autoFitColumns() const { return m_autoFit; }

    // Dataset positions of the selected rows, ascending; empty when none is selected.
    // Only the user's clicks and keys in the grid select rows: a move of the
    // dataset's current row that the grid did not make (another window stepping
    // through the rows, a search) empties the selection, as a new set of rows does.
    QList<int> selectedPositions() const;
    void clearRowSelection();

    void setSortMarker(int column, SortMarker marker);
    SortMarker sortMarker(int column) const;
    // The column carrying a marker, or -1.
    int sortMarkedColumn() const;

    // Stops following the dataset (no repainting, no resets) until the matching
    // endUpdate(), which catches up once: for a command that moves through and
    // deletes many rows in a row. Calls nest. The selection is empty afterwards.
    void beginUpdate();
    void endUpdate();

    // In-place editing (off by default): typing, F2, a double click or a click on
    // the current cell opens an editor on the cell; the editor's text is written to
    // the dataset's field when the editor closes (Enter, another cell, or the focus
    // leaving it), which puts the row into edit. Posting is left to the dataset's
    // own rules (leaving the row) and to the grid's owner (exited()).
    void setEditable(bool editable);
    bool isEditable() const;
    // Opens the editor on the current row's first editable column.
    void editCurrentRow();
    // Writes an open editor's text to the dataset and closes the editor; nothing
    // without one. For an owner that posts before it closes.
    void commitOpenEditor();
    // Whether a cell editor is open.
    bool isEditingCell() const { return state() == QAbstractItemView::EditingState; }

    // Typing does not jump to a row: matching a typed prefix would read every row.
    void keyboardSearch(const QString& search) override;

    DataGridModel* gridModel() const { return m_model; }

signals:
    // A title click changed the markers (the grid does not sort by itself).
    void sortMarkingChanged();
    // Double-click or Enter on a row.
    void rowActivated();
    // The keyboard focus went from the grid (or its cell editor) to another control
    // of the program; an open editor has written its text by then.
    void exited();
    // The user moves to another row: the dataset is still on the row being left,
    // which it posts next when it is being edited. The owner may settle that row
    // first (cancel a row it will not keep).
    void leavingRow();

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void followDataset();
    void titleClicked(int column);
    void sectionWidthChanged(int column, int oldWidth, int width);
    void keepWithinLimits(int column, int width);
    void fitColumns();
    void moveDraggedWidth(int column, int oldWidth, int width);
    void resizeSectionQuietly(int column, int width);
    bool isFittedColumn(int column) const;
    int fittedMinimum(int column) const;
    int fittedMaximum(int column) const;
    // What the column's content sample needs at the grid's font; 0 without one.
    int contentWidth(int column) const;
    void fitRowHeight();
    void followFocus(QWidget* old, QWidget* now);
    // Hands a failure to the error sink once the event being handled is over:
    // a modal box inside it would re-enter the view.
    void reportLater(std::exception_ptr error);

    DataGridModel* m_model;
    int m_markedColumn = -1;
    SortMarker m_marker = SortMarker::None;
    // Set while the view is being moved to the dataset's row, so that the move is
    // not sent back to the dataset.
    bool m_following = false;
    bool m_scrollPending = false;

    bool m_autoFit = false;
    // Per column, the width last given to it: its proportion while fitting.
    QList<int> m_proportions;
    // Set while the grid itself resizes sections, so that those resizes are not
    // taken for the user's and fitted again.
    bool m_resizingSections = false;
    Qt::ScrollBarPolicy m_horizontalPolicy = Qt::ScrollBarAsNeeded;
    // Cut when the grid starts going away: the application moves the focus out of
    // a widget being destroyed, after this class's part of it is gone.
    QMetaObject::Connection m_focusConnection;
};

} // namespace Widgets
