#include "Platform/Widgets/DataGrid.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/DataGridModel.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>

namespace Widgets {

int GridColumn::clampedWidth(int requested) const
{
    int width = requested;
    if (maxWidth > 0)
        width = std::min(width, maxWidth);
    if (minWidth > 0)
        width = std::max(width, minWidth);
    return width;
}

namespace {

// Column titles as the style paints them, plus the column's sort marker: an arrow
// pointing up for ascending and down for descending. Qt's own sort indicator is not
// used because styles disagree on which way its arrow points.
class MarkerHeader : public QHeaderView {
public:
    explicit MarkerHeader(const DataGrid* grid) : QHeaderView(Qt::Horizontal), m_grid(grid) {}

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save(); // the style leaves the painter in its own state
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const SortMarker marker = m_grid->sortMarker(logicalIndex);
        if (marker == SortMarker::None)
            return;
        const int size = std::max(5, std::min(rect.height() / 2, fontMetrics().height() / 2));
        QStyleOption option;
        option.initFrom(this);
        option.rect = QRect(rect.right() - size - 3, rect.center().y() - size / 2, size, size);
        style()->drawPrimitive(marker == SortMarker::Ascending ? QStyle::PE_IndicatorArrowUp
                                                               : QStyle::PE_IndicatorArrowDown,
                               &option, painter, this);
    }

private:
    const DataGrid* m_grid;
};

// The row indicator column: the current row's glyph, painted over an empty
// section. Its width depends on the font alone, so the header never measures its
// rows' titles.
class IndicatorHeader : public QHeaderView {
public:
    explicit IndicatorHeader(const DataGridModel* model) : QHeaderView(Qt::Vertical), m_model(model) {}

    QSize sizeHint() const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.text = QStringLiteral("\u25BA");
        const QSize content(fontMetrics().horizontalAdvance(option.text), fontMetrics().height());
        return QSize(style()->sizeFromContents(QStyle::CT_HeaderSection, &option, content, this).width(), length());
    }

    // Repaints the sections of two rows (where the indicator was and where it is).
    void updateRows(int first, int second)
    {
        for (int row : {first, second})
            if (row >= 0 && row < count())
                viewport()->update(0, sectionViewportPosition(row), viewport()->width(), sectionSize(row));
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
        const QString glyph = m_model->indicatorAt(logicalIndex);
        if (glyph.isEmpty())
            return;
        painter->setPen(palette().color(QPalette::ButtonText));
        painter->drawText(rect, Qt::AlignCenter, glyph);
    }

private:
    const DataGridModel* m_model;
};

} // namespace

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_model(new DataGridModel(this))
{
    setHorizontalHeader(new MarkerHeader(this));
    auto* indicator = new IndicatorHeader(m_model);
    setVerticalHeader(indicator);
    setModel(m_model);

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false); // sorting is the dataset's business, asked for through the markers
    setWordWrap(false);       // long texts end in an ellipsis
    setTextElideMode(Qt::ElideRight);
    setTabKeyNavigation(false);

    QHeaderView* titles = horizontalHeader();
    titles->setSectionsClickable(true);
    titles->setSectionsMovable(true);
    titles->setHighlightSections(false);
    titles->setSortIndicatorShown(false);
    titles->setMinimumSectionSize(1); // the columns' own minimums are the limits
    connect(titles, &QHeaderView::sectionClicked, this, &DataGrid::titleClicked);
    connect(titles, &QHeaderView::sectionResized, this,
            [this](int column, int, int width) { keepWithinLimits(column, width); });

    // Every row has the same height: the view then never measures rows, which is
    // what keeps a hundred thousand of them as quick as a hundred.
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setHighlightSections(false);
    fitRowHeight();

    connect(m_model, &DataGridModel::indicatorChanged, indicator, &IndicatorHeader::updateRows);
    connect(m_model, &DataGridModel::currentPositionChanged, this, &DataGrid::followDataset);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::followDataset);
}

DataGrid::~DataGrid() = default;

void DataGrid::setDataSource(Data::DataSource* source) { m_model->setDataSource(source); }

Data::DataSource* DataGrid::dataSource() const { return m_model->dataSource(); }

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    m_markedColumn = -1;
    m_marker = SortMarker::None;
    m_model->setColumns(columns);
    for (int c = 0; c < int(columns.size()); ++c)
        setColumnWidth(c, columns[c].width);
}

QList<GridColumn> DataGrid::columns() const
{
    QList<GridColumn> out = m_model->columns();
    for (int c = 0; c < int(out.size()); ++c)
        out[c].width = columnWidth(c);
    return out;
}

void DataGrid::setColumnWidth(int column, int width)
{
    const QList<GridColumn>& columns = m_model->columns();
    if (column < 0 || column >= int(columns.size()))
        return;
    QTableView::setColumnWidth(column, columns[column].clampedWidth(width));
}

// Also catches widths set by dragging a title's edge or through the header itself.
void DataGrid::keepWithinLimits(int column, int width)
{
    const QList<GridColumn>& columns = m_model->columns();
    if (column < 0 || column >= int(columns.size()) || horizontalHeader()->isSectionHidden(column))
        return; // hiding a column reports a width of 0, which is no width to correct
    const int allowed = columns[column].clampedWidth(width);
    if (allowed != width)
        horizontalHeader()->resizeSection(column, allowed);
}

QList<int> DataGrid::selectedPositions() const
{
    QList<int> positions;
    for (const QItemSelectionRange& range : selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row)
            positions.append(row);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

void DataGrid::clearRowSelection() { selectionModel()->clearSelection(); }

void DataGrid::beginUpdate()
{
    if (!m_model->isSuspended())
        setUpdatesEnabled(false);
    m_model->suspend();
}

void DataGrid::endUpdate()
{
    m_model->resume();
    if (!m_model->isSuspended())
        setUpdatesEnabled(true);
}

void DataGrid::keyboardSearch(const QString&) {}

void DataGrid::setSortMarker(int column, SortMarker marker)
{
    if (marker == SortMarker::None) {
        if (column != m_markedColumn)
            return;
        m_markedColumn = -1;
    } else {
        m_markedColumn = column;
    }
    m_marker = marker;
    horizontalHeader()->viewport()->update();
}

SortMarker DataGrid::sortMarker(int column) const
{
    return column == m_markedColumn && column >= 0 ? m_marker : SortMarker::None;
}

int DataGrid::sortMarkedColumn() const { return m_markedColumn; }

// The first click on a title marks it descending; each further click on the same
// title turns the marker over. The marker moves to the clicked column alone.
void DataGrid::titleClicked(int column)
{
    const QList<GridColumn>& columns = m_model->columns();
    if (column < 0 || column >= int(columns.size()) || !columns[column].titleButton)
        return;
    const SortMarker marker = sortMarker(column) == SortMarker::Descending ? SortMarker::Ascending
                                                                            : SortMarker::Descending;
    setSortMarker(column, marker);
    emit sortMarkingChanged();
}

// The view's current row follows the dataset's without selecting anything.
void DataGrid::followDataset()
{
    const int position = m_model->currentPosition();
    const QModelIndex current = currentIndex();
    if (position < 0 || position >= m_model->rowCount() || m_model->columnCount() == 0) {
        if (current.isValid()) {
            QScopedValueRollback following(m_following, true);
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        return;
    }
    if (current.isValid() && current.row() == position)
        return;
    // Keep the column the user is in, so that following the dataset never scrolls sideways.
    int column = current.isValid() ? current.column() : columnAt(0);
    if (column < 0)
        column = horizontalHeader()->logicalIndex(0);
    const QModelIndex target = m_model->index(position, column);
    QScopedValueRollback following(m_following, true);
    if (!isVisible()) {
        // The view scrolls to its current row when it is shown.
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
        return;
    }
    // A walk through the dataset moves the current row thousands of times in a row;
    // scrolling the viewport at every move cost far more than the walk itself. The
    // view scrolls once, when the moves are over.
    const bool autoScrolling = hasAutoScroll();
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(target, QItemSelectionModel::NoUpdate);
    setAutoScroll(autoScrolling);
    if (m_scrollPending)
        return;
    m_scrollPending = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scrollPending = false;
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    }, Qt::QueuedConnection);
}

// The view's current row moved (a click, the keyboard): the dataset follows.
void DataGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    Data::Query* query = m_model->query();
    if (m_following || !current.isValid() || !query || !query->isActive() || query->recNo() == current.row())
        return;
    try {
        query->moveTo(current.row());
    } catch (const Data::DbError& error) {
        // Leaving a row posts its pending edit; when the post fails the dataset stays
        // on its row for correction, and so does the view.
        followDataset();
        const QString message = error.message();
        QTimer::singleShot(0, this, [this, message] {
            Shell::error(this, message, QGuiApplication::applicationDisplayName());
        });
    }
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (currentIndex().isValid())
            emit rowActivated();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit rowActivated();
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitRowHeight();
}

void DataGrid::fitRowHeight()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

} // namespace Widgets
