/*
 * Presents the dataset behind a data source as a Qt table whose cells are read from the dataset on
 * demand. setDataSource() follows the source, and bindDataSet() ties the model to whichever
 * dataset the source holds. Each rebind or rowsReset leads to resetRows(), which resolves the
 * columns' fields and fixes the row count the views see. The dataset's row, field, state and
 * current-row signals become dataChanged and indicator signals, all dropped while suspended.
 * setData() writes through to the dataset, and any std::exception it throws goes out as
 * editRefused.
 */
#include "Platform/Widgets/DataGridModel.h"

#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"

namespace Widgets {
namespace {

// The row indicator: which row is current and whether it is being edited or added.
QString indicatorText(Data::Query::State state)
{
    // Every state other than Edit and Insert falls to the arrow; indicatorAt() asks only for the
    // current row.
    switch (state) {
    case Data::Query::State::Edit: return QStringLiteral("I");
    case Data::Query::State::Insert: return QStringLiteral("*");
    default: return QStringLiteral("\u25BA");
    }
}

bool isNumber(Data::Field::Type type)
{
    return type == Data::Field::Type::Integer || type == Data::Field::Type::Float;
}

} // namespace

DataGridModel::DataGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void DataGridModel::setDataSource(Data::DataSource* source)
{
    if (source == m_source)
        return;
    // Dropping the old source's connections keeps its dataSetChanged from rebinding this model
    // after a switch.
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source) {
        connect(m_source, &Data::DataSource::dataSetChanged, this, &DataGridModel::bindDataSet);
        // A destroyed source also leads to bindDataSet(), which ends in a reset.
        connect(m_source, &QObject::destroyed, this, &DataGridModel::bindDataSet);
    }
    bindDataSet();
}

Data::DataSource* DataGridModel::dataSource() const { return m_source; }

Data::Query* DataGridModel::query() const { return m_query; }

void DataGridModel::bindDataSet()
{
    Data::Query* query = m_source ? m_source->dataSet() : nullptr;
    // Only a different dataset is reconnected, but the same one still gets the reset below, so a
    // dataSetChanged always refreshes the rows.
    if (query != m_query) {
        if (m_query)
            disconnect(m_query, nullptr, this, nullptr);
        m_query = query;
        if (m_query) {
            connect(m_query, &Data::Query::rowsReset, this, [this] {
                // A rowsReset during suspension is dropped; the last resume() resets once instead.
                if (!m_suspended)
                    resetRows();
            });
            connect(m_query, &Data::Query::rowChanged, this, &DataGridModel::refreshRow);
            connect(m_query, &Data::Query::fieldChanged, this, &DataGridModel::refreshField);
            connect(m_query, &Data::Query::stateChanged, this, &DataGridModel::followState);
            connect(m_query, &Data::Query::currentChanged, this, &DataGridModel::followCurrent);
            // A dataset deleted under the grid leaves an empty grid, not a dangling one.
            connect(m_query, &QObject::destroyed, this, &DataGridModel::resetRows);
        }
    }
    resetRows();
}

void DataGridModel::setColumns(const QList<GridColumn>& columns)
{
    // The reset must begin before the columns change, so that views never see the new column count
    // with the old fields.
    beginResetModel();
    m_columns = columns;
    resolveFields();
    endResetModel();
}

int DataGridModel::fieldOf(int column) const
{
    // A column outside the list gives -1, as an unresolved one does: with 3 columns, column 5
    // gives -1.
    return column >= 0 && column < int(m_fields.size()) ? m_fields[column] : -1;
}

void DataGridModel::suspend() { ++m_suspended; }

void DataGridModel::resume()
{
    // Only the call taking the count from 1 to 0 resets; a resume() at 0 does nothing.
    if (m_suspended > 0 && --m_suspended == 0)
        resetRows();
}

int DataGridModel::currentPosition() const
{
    if (!m_query || !m_query->isActive())
        return -1;
    return m_query->recNo();
}

void DataGridModel::resetRows()
{
    beginResetModel();
    resolveFields();
    // The only place m_rows changes: no dataset or a closed one gives 0 rows.
    m_rows = m_query && m_query->isActive() ? m_query->recordCount() : 0;
    m_indicatorRow = currentPosition();
    endResetModel();
    // Sent after endResetModel(), so a view moving its current row already sees the new row count.
    emit currentPositionChanged(m_indicatorRow);
}

void DataGridModel::resolveFields()
{
    // Resolved again at each reset because the new dataset's fields may differ; an unresolved
    // column keeps -1 and Other, so its cells stay empty and left-aligned.
    m_fields.assign(m_columns.size(), -1);
    m_types.assign(m_columns.size(), Data::Field::Type::Other);
    if (!m_query)
        return;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        const int field = m_query->fieldIndex(m_columns[c].fieldName);
        if (field < 0 || field >= m_query->fieldCount())
            continue;
        m_fields[c] = field;
        m_types[c] = m_query->field(field)->type();
    }
}

void DataGridModel::refreshRow(int position)
{
    // Checked against the announced count, not the dataset's, so no index beyond the view's rows
    // is signalled.
    if (m_suspended || position < 0 || position >= m_rows || m_columns.isEmpty())
        return;
    emit dataChanged(index(position, 0), index(position, columnCount() - 1), {Qt::DisplayRole});
}

void DataGridModel::refreshField(int field)
{
    const int position = currentPosition();
    if (m_suspended || position < 0 || position >= m_rows)
        return;
    // Several columns may show one field; each gets its own dataChanged.
    for (int c = 0; c < int(m_fields.size()); ++c)
        if (m_fields[c] == field)
            emit dataChanged(index(position, c), index(position, c), {Qt::DisplayRole});
}

// Entering or leaving edit changes what the current row shows (the edit buffer or
// the stored row: a cancelled edit sends no other signal) and its indicator.
void DataGridModel::followState()
{
    if (m_suspended)
        return;
    const int position = currentPosition();
    // With no current row, refreshRow() does nothing, but indicatorChanged(-1, -1) is still sent.
    refreshRow(position);
    emit indicatorChanged(position, position);
}

void DataGridModel::followCurrent()
{
    if (m_suspended)
        return;
    const int position = currentPosition();
    // The indicator moves before the position is announced, so a view reacting to it already gets
    // the new glyph from indicatorAt().
    moveIndicator(position);
    emit currentPositionChanged(position);
}

void DataGridModel::moveIndicator(int position)
{
    const int previous = m_indicatorRow;
    m_indicatorRow = position;
    if (previous != position)
        emit indicatorChanged(previous, position);
}

QString DataGridModel::indicatorAt(int row) const
{
    // The row >= 0 test keeps row -1 from matching a -1 indicator.
    return row == m_indicatorRow && row >= 0 && m_query ? indicatorText(m_query->state()) : QString();
}

bool DataGridModel::isReadable(int row) const
{
    // Both counts are checked: announced 10 rows while the dataset already holds 8, rows 8 and 9
    // read as empty instead of past the dataset's end.
    return m_query && m_query->isActive() && row >= 0 && row < m_rows && row < m_query->recordCount();
}

int DataGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int DataGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant DataGridModel::data(const QModelIndex& index, int role) const
{
    const int column = index.column();
    if (column < 0 || column >= int(m_fields.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const int field = m_fields[column];
        if (field < 0 || !isReadable(index.row()))
            return {};
        return Data::Field::toText(m_types[column], m_query->cellAt(index.row(), field));
    }
    case Qt::TextAlignmentRole:
        return isNumber(m_types[column]) ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                         : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DataGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= int(m_columns.size()))
            return {};
        if (role == Qt::DisplayRole)
            return m_columns[section].title.isEmpty() ? m_columns[section].fieldName : m_columns[section].title;
        return {};
    }
    return {}; // rows have no titles; the grid paints the row indicator there
}

Qt::ItemFlags DataGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Every condition must hold, so a read-only dataset, an unresolved column or an unreadable row
    // stays uneditable whatever m_editable says.
    if (m_editable && m_query && !m_query->isReadOnly() && fieldOf(index.column()) >= 0 && isReadable(index.row()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

void DataGridModel::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    // A reset makes the views ask for the flags again.
    beginResetModel();
    m_editable = editable;
    endResetModel();
}

int DataGridModel::maxLengthOf(int column) const
{
    const int field = fieldOf(column);
    return field >= 0 && m_query ? m_query->field(field)->maxLength() : 0;
}

bool DataGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Going through flags() applies the same read-only, field and row checks as the view.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    try {
        // The dataset moves to the edited row first; a failing move is caught below like a refused
        // value.
        if (m_query->recNo() != index.row())
            m_query->moveTo(index.row());
        Data::Field* field = m_query->field(m_fields[index.column()]);
        const QString text = value.toString();
        // Opening an editor and leaving it unchanged is no edit of the row.
        if (!m_query->isEditing() && field->asString() == text)
            return true;
        if (!m_query->isEditing())
            m_query->edit();
        field->setAsString(text);
        return true;
    } catch (const std::exception&) {
        emit editRefused(std::current_exception());
        return false;
    }
}

} // namespace Widgets
