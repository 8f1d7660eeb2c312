#include "Platform/Widgets/DataGrid.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/DataGridModel.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QApplication>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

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

// While widths are fitted, no column gets narrower than this even without a minimum
// of its own: a column squeezed by a neighbour keeps an edge the user can grab.
constexpr int FittedColumnFloor = 12;

// One visible column as fitting sees it.
struct FitSlot {
    int proportion;
    int minimum;
    int maximum;
    bool yieldsFirst;
};

// Widths proportional to the columns' proportions that add up to available as far as
// the limits allow. A share that breaks a limit is pinned to that limit and the
// other columns share what is left, until no share breaks one; which side is pinned
// first follows from whether pinning would add or take away width overall, so a
// pinned column never has to be let go again. The pixels lost to rounding go to the
// last column that can take them, preferring one not held at a limit.
std::vector<int> fitWidths(const std::vector<FitSlot>& fits, int available)
{
    const std::size_t n = fits.size();
    std::vector<int> widths(n, 0);
    std::vector<bool> pinned(n, false);
    std::vector<double> shares(n, 0.0);
    double space = available;
    for (;;) {
        double weight = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (!pinned[i])
                weight += fits[i].proportion;
        if (weight <= 0)
            break;
        double excess = 0; // what clamping every share would add to the total
        bool broken = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i])
                continue;
            shares[i] = space * fits[i].proportion / weight;
            const double clamped = std::clamp(shares[i], double(fits[i].minimum), double(fits[i].maximum));
            excess += clamped - shares[i];
            broken = broken || clamped != shares[i];
        }
        if (!broken)
            break;
        for (std::size_t i = 0; i < n; ++i) {
            if (pinned[i])
                continue;
            if (excess >= 0 && shares[i] < fits[i].minimum) {
                pinned[i] = true;
                widths[i] = fits[i].minimum;
                space -= fits[i].minimum;
            } else if (excess <= 0 && shares[i] > fits[i].maximum) {
                pinned[i] = true;
                widths[i] = fits[i].maximum;
                space -= fits[i].maximum;
            }
        }
    }
    int used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!pinned[i])
            widths[i] = int(std::floor(shares[i]));
        used += widths[i];
    }
    // A column held at a limit keeps exactly that width while a free one can take
    // the remainder.
    int remainder = available - used;
    for (bool freeOnly : {true, false}) {
        for (std::size_t i = n; i-- > 0 && remainder > 0;) {
            if (freeOnly && pinned[i])
                continue;
            const int step = std::min(remainder, fits[i].maximum - widths[i]);
            if (step > 0) {
                widths[i] += step;
                remainder -= step;
            }
        }
    }
    return widths;
}

// The slots of fits at the given indexes.
std::vector<FitSlot> slotsAt(const std::vector<FitSlot>& fits, const std::vector<std::size_t>& indexes)
{
    std::vector<FitSlot> out;
    for (std::size_t i : indexes)
        out.push_back(fits[i]);
    return out;
}

// As fitWidths, except that a viewport narrower than the given widths takes the room
// from the columns that yield first, down to their minimums, before the others are
// narrowed at all. Wider, every column grows by its share.
std::vector<int> shareWidths(const std::vector<FitSlot>& fits, int available)
{
    std::vector<std::size_t> yielding;
    std::vector<std::size_t> others;
    int wanted = 0;
    int othersWanted = 0;
    int yieldingFloor = 0;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        const int given = std::clamp(fits[i].proportion, fits[i].minimum, fits[i].maximum);
        wanted += given;
        if (fits[i].yieldsFirst) {
            yielding.push_back(i);
            yieldingFloor += fits[i].minimum;
        } else {
            others.push_back(i);
            othersWanted += given;
        }
    }
    if (available >= wanted || yielding.empty() || others.empty())
        return fitWidths(fits, available);
    std::vector<int> widths(fits.size(), 0);
    auto place = [&widths](const std::vector<std::size_t>& indexes, const std::vector<int>& shares) {
        for (std::size_t k = 0; k < indexes.size(); ++k)
            widths[indexes[k]] = shares[k];
    };
    if (available - othersWanted >= yieldingFloor) {
        place(yielding, fitWidths(slotsAt(fits, yielding), available - othersWanted));
        for (std::size_t i : others)
            widths[i] = std::clamp(fits[i].proportion, fits[i].minimum, fits[i].maximum);
    } else {
        for (std::size_t i : yielding)
            widths[i] = fits[i].minimum;
        place(others, fitWidths(slotsAt(fits, others), available - yieldingFloor));
    }
    return widths;
}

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

// The cell editor takes no more than the field holds (the server would refuse a
// longer text) and no character Windows-1251 cannot store.
class CellEditorDelegate : public QStyledItemDelegate {
public:
    CellEditorDelegate(const DataGridModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            if (const int length = m_model->maxLengthOf(index.column()); length > 0)
                line->setMaxLength(length);
            refuseTextOutsideCp1251(line);
        }
        return editor;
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
    connect(titles, &QHeaderView::sectionResized, this, &DataGrid::sectionWidthChanged);

    // Every row has the same height: the view then never measures rows, which is
    // what keeps a hundred thousand of them as quick as a hundred.
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setHighlightSections(false);
    fitRowHeight();

    connect(m_model, &DataGridModel::indicatorChanged, indicator, &IndicatorHeader::updateRows);
    connect(m_model, &DataGridModel::currentPositionChanged, this, &DataGrid::followDataset);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::followDataset);

    setItemDelegate(new CellEditorDelegate(m_model, this));
    connect(m_model, &DataGridModel::editRefused, this, &DataGrid::reportLater);
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, &DataGrid::followFocus);
}

DataGrid::~DataGrid() { disconnect(m_focusConnection); }

void DataGrid::setEditable(bool editable)
{
    m_model->setEditable(editable);
    setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                   | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                             : QAbstractItemView::NoEditTriggers);
}

bool DataGrid::isEditable() const { return m_model->isEditable(); }

void DataGrid::editCurrentRow()
{
    const int row = m_model->currentPosition();
    for (int column = 0; row >= 0 && column < m_model->columnCount(); ++column) {
        const QModelIndex cell = m_model->index(row, column);
        if (!isColumnHidden(column) && (m_model->flags(cell) & Qt::ItemIsEditable)) {
            setCurrentIndex(cell);
            edit(cell);
            return;
        }
    }
}

void DataGrid::commitOpenEditor()
{
    if (state() != QAbstractItemView::EditingState)
        return;
    // The view keeps its editors as children of the viewport; a closed one lingers
    // hidden until it is deleted.
    for (QWidget* editor : viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!editor->isVisible())
            continue;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

void DataGrid::followFocus(QWidget* old, QWidget* now)
{
    const auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
    // Focus lost to another program (now is null) is no leaving of the grid.
    if (inside(old) && now && !inside(now))
        emit exited();
}

void DataGrid::reportLater(std::exception_ptr error)
{
    QTimer::singleShot(0, this, [this, error] { reportError(this, error); });
}

void DataGrid::setDataSource(Data::DataSource* source) { m_model->setDataSource(source); }

Data::DataSource* DataGrid::dataSource() const { return m_model->dataSource(); }

void DataGrid::setColumns(const QList<GridColumn>& columns)
{
    m_markedColumn = -1;
    m_marker = SortMarker::None;
    // Emptied first: the header's resizes while the model changes its columns are
    // none of the user's.
    m_proportions.clear();
    m_model->setColumns(columns);
    for (int c = 0; c < int(columns.size()); ++c) {
        m_proportions.append(columns[c].clampedWidth(columns[c].width));
        resizeSectionQuietly(c, m_proportions.constLast());
    }
    fitColumns();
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
    m_proportions[column] = columns[column].clampedWidth(width);
    resizeSectionQuietly(column, m_proportions[column]);
    fitColumns();
}

void DataGrid::setAutoFitColumns(bool on)
{
    if (on == m_autoFit)
        return;
    m_autoFit = on;
    if (on) {
        // Fitted columns overflow only when their contents need more than the
        // viewport; fitColumns() shows the scroll bar then alone, since one that came
        // and went with every fit would change the viewport's height under the user.
        m_horizontalPolicy = horizontalScrollBarPolicy();
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        fitColumns();
    } else {
        setHorizontalScrollBarPolicy(m_horizontalPolicy);
    }
}

// Every change of a section's width arrives here: a drag of a title's edge, a
// double-click on it, the header's own resizeSection(), hiding and showing.
void DataGrid::sectionWidthChanged(int column, int oldWidth, int width)
{
    if (m_resizingSections || column < 0 || column >= int(m_proportions.size()))
        return;
    // Hiding reports a width of 0 just before the section counts as hidden, and
    // showing reports one growing from 0: neither is a width to keep or correct, but
    // the other columns close the gap or make room.
    if (width == 0 || oldWidth == 0 || horizontalHeader()->isSectionHidden(column)) {
        fitColumns();
        return;
    }
    if (m_autoFit && isVisible()) {
        moveDraggedWidth(column, oldWidth, width);
        return;
    }
    keepWithinLimits(column, width);
    m_proportions[column] = columnWidth(column);
}

void DataGrid::keepWithinLimits(int column, int width)
{
    const int allowed = m_model->columns().at(column).clampedWidth(width);
    if (allowed != width)
        resizeSectionQuietly(column, allowed);
}

// Gives each visible column its share of the viewport's width. A hidden grid is left
// alone: its viewport has no settled width yet, and fitting to it would replace the
// given widths with shares of a width nobody sees.
void DataGrid::fitColumns()
{
    if (!m_autoFit || m_resizingSections || !isVisible())
        return;
    QHeaderView* titles = horizontalHeader();
    const QList<GridColumn>& columns = m_model->columns();
    std::vector<int> fitted;
    std::vector<FitSlot> fits;
    int floors = 0;
    for (int visual = 0; visual < titles->count(); ++visual) {
        const int column = titles->logicalIndex(visual);
        if (!isFittedColumn(column))
            continue;
        fitted.push_back(column);
        fits.push_back({std::max(1, m_proportions[column]), fittedMinimum(column), fittedMaximum(column),
                        columns[column].yieldsFirst});
        floors += fits.back().minimum;
    }
    if (fits.empty())
        return;
    // Set before the viewport is measured: the bar changes the viewport, which
    // fits the columns again from within this call.
    const Qt::ScrollBarPolicy policy = floors > viewport()->width() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
    const std::vector<int> widths = shareWidths(fits, viewport()->width());
    QScopedValueRollback resizing(m_resizingSections, true);
    for (std::size_t i = 0; i < fitted.size(); ++i)
        if (titles->sectionSize(fitted[i]) != widths[i])
            titles->resizeSection(fitted[i], widths[i]);
}

// A dragged edge: the column takes the new width as far as the columns on its right,
// nearest first, can give it up (down to their minimums) or take the difference (up
// to their maximums), so that the total stays what it was. The widths the user then
// sees are the proportions from now on.
void DataGrid::moveDraggedWidth(int column, int oldWidth, int width)
{
    QHeaderView* titles = horizontalHeader();
    const int wanted = std::clamp(width, fittedMinimum(column), fittedMaximum(column));
    const int change = wanted - oldWidth; // > 0: the columns on the right give up width
    std::vector<int> right;
    std::vector<int> widths;
    for (int visual = titles->visualIndex(column) + 1; visual < titles->count(); ++visual) {
        const int c = titles->logicalIndex(visual);
        if (isFittedColumn(c)) {
            right.push_back(c);
            widths.push_back(titles->sectionSize(c));
        }
    }
    int moved = 0;
    for (std::size_t i = 0; i < right.size() && moved < std::abs(change); ++i) {
        const int room = change > 0 ? widths[i] - fittedMinimum(right[i]) : fittedMaximum(right[i]) - widths[i];
        const int step = std::clamp(room, 0, std::abs(change) - moved);
        widths[i] += change > 0 ? -step : step;
        moved += step;
    }
    {
        QScopedValueRollback resizing(m_resizingSections, true);
        titles->resizeSection(column, oldWidth + (change > 0 ? moved : -moved));
        for (std::size_t i = 0; i < right.size(); ++i)
            titles->resizeSection(right[i], widths[i]);
    }
    for (int c = 0; c < int(m_proportions.size()); ++c) {
        if (!isFittedColumn(c))
            continue;
        // A column held wider only by what its content needs keeps the narrower
        // width it was given: that need is the font's, not the user's.
        const int width = titles->sectionSize(c);
        if (m_proportions[c] < width && width <= contentWidth(c))
            continue;
        m_proportions[c] = width;
    }
}

void DataGrid::resizeSectionQuietly(int column, int width)
{
    QScopedValueRollback resizing(m_resizingSections, true);
    horizontalHeader()->resizeSection(column, width);
}

// A section being hidden already has no width while the header does not yet count
// it as hidden.
bool DataGrid::isFittedColumn(int column) const
{
    return column >= 0 && column < int(m_proportions.size()) && !horizontalHeader()->isSectionHidden(column)
        && horizontalHeader()->sectionSize(column) > 0;
}

int DataGrid::fittedMaximum(int column) const
{
    const GridColumn& limits = m_model->columns().at(column);
    return limits.maxWidth > 0 ? std::max({limits.maxWidth, limits.minWidth, contentWidth(column)}) : INT_MAX;
}

int DataGrid::fittedMinimum(int column) const
{
    const int floor = std::max({m_model->columns().at(column).minWidth, FittedColumnFloor, contentWidth(column)});
    return std::min(floor, fittedMaximum(column));
}

int DataGrid::contentWidth(int column) const
{
    const QString& sample = m_model->columns().at(column).contentSample;
    if (sample.isEmpty())
        return 0;
    // As the item delegate lays out a cell: a text margin on each side inside the
    // section, whose last pixel is the grid line; one pixel more against rounding.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return fontMetrics().horizontalAdvance(sample) + 2 * margin + (showGrid() ? 1 : 0) + 1;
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
    if (current.isValid() && current.row() == position)
        return;
    // The dataset moved without the grid (another window stepped through the rows,
    // a search found one): the rows marked here are rows the user has left, and a
    // mark left on them would still choose what a command on the marked rows takes.
    if (selectionModel()->hasSelection())
        selectionModel()->clearSelection();
    if (position < 0 || position >= m_model->rowCount() || m_model->columnCount() == 0) {
        if (current.isValid()) {
            QScopedValueRollback following(m_following, true);
            selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        }
        return;
    }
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
    const int target = current.row();
    emit leavingRow();
    // The owner may have dropped the row being added, the last one.
    if (!query->isActive() || target >= query->recordCount() || query->recNo() == target)
        return;
    try {
        query->moveTo(target);
    } catch (const std::exception&) {
        // Leaving a row posts its pending edit; when the post fails the dataset stays
        // on its row for correction, and so does the view.
        followDataset();
        reportLater(std::current_exception());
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
    if (event->type() == QEvent::FontChange) {
        fitRowHeight();
        fitColumns(); // what the contents need has changed with the font
    }
}

void DataGrid::resizeEvent(QResizeEvent* event)
{
    // Also called for the viewport's resizes: a vertical scroll bar or a wider row
    // indicator narrows the viewport without resizing the grid.
    QTableView::resizeEvent(event);
    fitColumns();
}

void DataGrid::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    fitColumns();
}

void DataGrid::fitRowHeight()
{
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

} // namespace Widgets
