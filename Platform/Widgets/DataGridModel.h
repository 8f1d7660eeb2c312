#pragma once

#include "Platform/Data/Field.h"
#include "Platform/Widgets/DataGrid.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>

#include <exception>
#include <vector>

namespace Data {
class DataSource;
class Query;
}

namespace Widgets {

// The rows of the dataset behind a data source as a Qt table: one model row per
// dataset position (the row being inserted included), one model column per grid
// column. Cells are read from the dataset when the view asks for them and nothing
// is kept per row, so a reset costs the same for ten rows as for a hundred thousand.
//
// The model follows the dataset's signals: a new set or order of rows resets it, a
// posted or edited row is repainted, and it tells the view where the row indicator
// goes (the current row, marked by the dataset's state).
class DataGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DataGridModel(QObject* parent = nullptr);

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const;
    // The dataset behind the data source; null when there is none.
    Data::Query* query() const;

    void setColumns(const QList<GridColumn>& columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    // The dataset field a column shows; -1 when the dataset has no such field,
    // in which case the column's cells stay empty.
    int fieldOf(int column) const;

    // While suspended the model ignores the dataset; the last resume() resets it to
    // whatever the dataset holds then. Calls nest.
    void suspend();
    void resume();
    bool isSuspended() const { return m_suspended > 0; }

    // Editable cells (off by default): a value written to a cell moves the dataset
    // to its row, puts the row into edit (unless it is being added) and writes the
    // field; posting is the dataset's business. A read-only dataset stays read-only.
    void setEditable(bool editable);
    bool isEditable() const { return m_editable; }
    // The longest text a column's field takes; 0 when unknown or unlimited.
    int maxLengthOf(int column) const;

    // The dataset's current row; -1 when it is closed or has no rows.
    int currentPosition() const;
    // The row indicator's glyph: for the current row "►" when browsing, "I" while it
    // is edited, "*" while it is being added; empty for every other row.
    QString indicatorAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // The dataset refused a value written to a cell (or the move to its row):
    // the error as the dataset threw it.
    void editRefused(std::exception_ptr error);
    // Another dataset row became current, or none (after the dataset closed).
    void currentPositionChanged(int position);
    // The indicator left previous and now stands on position (the same row when
    // only the dataset's state changed). Not headerDataChanged: a header told that
    // measures its rows again, which made every move of the current row cost a
    // layout of the whole view.
    void indicatorChanged(int previous, int position);

private:
    void bindDataSet();
    void resetRows();
    void resolveFields();
    void refreshRow(int position);
    void refreshField(int field);
    void followState();
    void followCurrent();
    void moveIndicator(int position);
    bool isReadable(int row) const;

    QPointer<Data::DataSource> m_source;
    QPointer<Data::Query> m_query;
    QList<GridColumn> m_columns;
    // Per column, resolved at every reset: which field it shows and that field's type.
    std::vector<int> m_fields;
    std::vector<Data::Field::Type> m_types;
    // The row count announced to the views at the last reset. The dataset's own
    // count can change a moment before its rowsReset arrives; the views must keep
    // seeing the announced one until then.
    int m_rows = 0;
    int m_indicatorRow = -1;
    int m_suspended = 0;
    bool m_editable = false;
};

} // namespace Widgets
