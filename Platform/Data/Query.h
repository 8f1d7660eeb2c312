#pragma once

#include "Platform/Data/Field.h"
#include "Platform/Data/ResultHandles.h"
#include "Platform/Data/RowMatch.h"
#include "Platform/Data/RowStore.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Data {

class Connection;
class DataSource;
class Query;

// Read access to one stored row without moving the current row: what a client
// row filter sees.
class RowRef {
public:
    RowRef(const Query& query, int row) : m_query(query), m_row(row) {}
    bool isNull(int column) const;
    QByteArrayView bytes(int column) const;
    qint64 integer(int column) const; // 0 for NULL
    QString text(int column) const;   // as Field::asString shows it

private:
    const Query& m_query;
    int m_row;
};

// A dataset over one SELECT: the rows are fetched into memory at open, browsed
// with a current row, sorted and filtered on the client, and edited through
// append/edit/post/cancel/remove, which write the single table the SELECT reads
// with bound parameters. A dataset can be the detail of another one's current row.
//
// Several workstations may share the catalogue, so an update or delete touches
// its row only as it was read (see RowMatch); when another workstation changed
// or deleted it meanwhile, nothing is written and RowChanged is thrown. A failed
// post, a lost connection included, keeps the edit: the row stays in edit or
// insert state with every value typed, to be posted again or cancelled.
class Query : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    using Event = std::function<void(Query&)>;
    using RowFilter = std::function<bool(const RowRef&)>;

    explicit Query(Connection* connection = nullptr, QObject* parent = nullptr);
    ~Query() override;

    void setConnection(Connection* connection) { m_connection = connection; }
    Connection* connection() const { return m_connection; }

    // ---- statement --------------------------------------------------------
    // The SELECT text; ":name" marks a parameter. Changing it closes the dataset.
    void setSql(const QString& sql);
    QString sql() const { return m_sql; }
    // A value parameter, sent as a literal escaped by the connection.
    void setParam(const QString& name, const QVariant& value);
    QVariant param(const QString& name) const;
    // A parameter that stands for a list of column names (an ORDER BY list, say).
    // Only plain names with ASC/DESC are accepted; anything else throws.
    void setColumnListParam(const QString& name, const QString& columns);
    QString columnListParam(const QString& name) const;
    // The WHERE fragment added to the statement. On an open dataset it is applied
    // at once; when the server rejects it, the previous fragment and its rows come
    // back and the error is thrown. On a closed dataset it waits for open().
    void setFilterSql(const QString& fragment);
    QString filterSql() const { return m_filterSql; }
    // The statement as it is sent, parameters and conditions in place.
    QString effectiveSql() const;

    // ---- client side order and filter ------------------------------------
    // Fields separated by ";", each optionally followed by DESC (or ASC): the rows
    // are re-sorted in memory, the current row stays. Empty means server order.
    void setIndexFieldNames(const QString& fields);
    QString indexFieldNames() const { return m_indexFieldNames; }
    // Rows the filter rejects are hidden; setting or clearing it goes to the first row.
    void setRowFilter(RowFilter filter);
    // The common case of one integer column compared with a number ('=', '<' or
    // '>'), run over values parsed once, so that retyping a year is instant.
    struct IntegerCondition {
        QString field;
        char op;
        qint64 value;
    };
    void setRowFilter(const IntegerCondition& condition);
    void clearRowFilter();
    bool isFiltered() const { return m_rowFilter || m_integerCondition; }

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }

    // The sentences a person reads when reading or writing fails, naming what
    // the rows are; they stand above the server's own text (DbError::failure).
    // Left empty, the caller that knows what the user was doing names it.
    // A row another workstation changed reads as a record unless named.
    struct Wording {
        QString readFailed;
        QString saveFailed;
        QString deleteFailed;
        QString changedElsewhere = QStringLiteral("Запись изменена или удалена на другом рабочем месте");
    };
    void setWording(const Wording& wording) { m_wording = wording; }
    const Wording& wording() const { return m_wording; }

    // ---- master-detail ---------------------------------------------------
    // This dataset then holds only rows whose detailField equals the master's
    // masterField on its current row, is re-queried when that row changes, and
    // rows appended here get the master's value.
    void setMaster(DataSource* master, const QString& masterField, const QString& detailField);
    Query* master() const { return m_master; }
    // A detail that no control shows may follow its master lazily: it is then
    // re-queried when it is next read, not on every move of the master.
    void setRefreshOnDemand(bool onDemand) { m_refreshOnDemand = onDemand; }

    // ---- life ------------------------------------------------------------
    void open();       // does nothing when already open
    // Drops an edit of this dataset that was not posted. Its details settle
    // first, as when the current row is left; when one of them cannot be
    // posted the error is thrown and this dataset stays open as it was.
    void close();
    // Reads the rows again, back at the first row (an edit not posted is
    // dropped). The details settle first, as close() says. When reading fails
    // the dataset stays open on the rows it showed, edit included (a detail
    // closes: its rows were its master's old row's).
    void reopen();
    bool isActive() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // ---- fields ----------------------------------------------------------
    int fieldCount() const { return int(m_fields.size()); }
    Field* field(int index) const;
    Field* fieldByName(const QString& name) const; // throws when missing
    Field* findField(const QString& name) const;   // null when missing
    int fieldIndex(const QString& name) const;     // -1 when missing

    // ---- navigation ------------------------------------------------------
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const; // 0-based; -1 without rows
    bool bof() const;
    bool eof() const;
    void first();
    void last();
    void next();
    void prior();
    void moveTo(int position);
    bool locate(const QString& fieldName, const QVariant& value, Qt::CaseSensitivity cs = Qt::CaseSensitive);

    // ---- editing ---------------------------------------------------------
    void append();
    void edit();
    void post();
    void cancel();
    void remove();
    bool isModified() const { return m_modified; }
    // Reads the current row again from the server, after a statement changed it
    // behind this dataset; columns being edited keep what was typed. A row that
    // is gone (another workstation deleted it) throws RowChanged.
    void refreshCurrentRow();

    Event beforePost;
    Event afterPost;
    Event beforeDelete;
    Event afterDelete;
    Event onNewRecord;

    // ---- reading rows without moving -------------------------------------
    // The cell shown at a position (the edit buffer for the row being edited).
    std::optional<QByteArrayView> cellAt(int position, int column) const;

    // The current row's cell; used by Field.
    std::optional<QByteArrayView> currentCell(int column) const;
    void setCurrentCell(int column, std::optional<QByteArray> value);

signals:
    void stateChanged();
    void currentChanged();            // another row became current (or none)
    void rowsReset();                 // the set or order of rows changed
    void rowChanged(int position);    // a row got new values (posted)
    void fieldChanged(int column);    // a value of the current row was written
    // Controls that keep what the user typed until they are left write it now:
    // the row is about to be posted, or settled because this dataset's row or
    // its master's row moves. A control in another window (which never lost
    // the focus) would otherwise see its edit dropped or stored half.
    void updatingRecord();

private:
    friend class RowRef;

    struct Column {
        QString name;
        QString originName;
        QString originTable;
        Field::Type type;
        bool primaryKey;
        bool autoIncrement;
        RowMatch::Rule match;
    };

    void requireActive() const;
    void requireWritable() const;
    void describe(MYSQL_RES* result);
    ResultHandle readRows();
    void openOn(ResultHandle result);
    ResultHandle storedResult(const QString& sql);
    void rebuildView(bool keepCurrent, bool forceDetails = false);
    qint64 storedInteger(int row, int column) const;
    const std::vector<qint64>& integerColumn(int column) const;
    void applyIntegerCondition();
    void storeChanged() { m_integers.clear(); }
    void showNoRows();
    void setPosition(int position);
    void checkBrowseMode();
    void settleDetails();
    void leaveRow();
    void dropRows();
    void refreshDetails(bool force);
    void linkChanged(bool force);
    void ensureFresh() const;
    void adoptLink();
    QVariant linkValue() const;
    int keyColumn() const;
    QString tableName() const;
    RowStore::Row refetch(const RowStore::Row& written, int key, const std::vector<bool>& known);
    int requireKey(const QString& refusal) const;
    RowMatch matchAsRead(int row, int key) const;
    void undoOnRollback(std::function<void()> undo);
    void forgetInsertedRow(int row);
    void restoreRemovedRow(int row, int basePlace, int viewPlace);
    void replaceStoredRow(int row, RowStore::Row values);
    void writeInsert();
    void writeUpdate();
    void writeDelete();
    void leaveEdit();

    Connection* m_connection;
    QString m_sql;
    QHash<QString, QVariant> m_params;       // keys upper-case
    QHash<QString, QString> m_columnLists;   // keys upper-case
    QString m_filterSql;
    QString m_indexFieldNames;
    RowFilter m_rowFilter;
    std::optional<IntegerCondition> m_integerCondition;
    bool m_readOnly = false;
    Wording m_wording;

    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldIndex;        // keys lower-case

    RowStore m_store;
    // Changes whenever the rows are read anew or dropped, so that row numbers
    // of the store taken before no longer count.
    quint64 m_storeGeneration = 0;
    // Integer columns parsed once, for filters that run again and again (the
    // year box): indexed by column, then store row; empty until first asked.
    mutable std::vector<std::vector<qint64>> m_integers;
    std::vector<int> m_base;   // store rows in server order, then appended ones
    std::vector<int> m_view;   // store rows as shown: sorted, filtered
    int m_position = -1;
    bool m_bof = true;
    bool m_eof = true;

    State m_state = State::Inactive;
    RowStore::Row m_buffer;          // the row being edited or inserted
    std::vector<bool> m_assigned;    // columns written since edit/append began
    bool m_modified = false;
    int m_positionBeforeInsert = -1;

    Query* m_master = nullptr;
    QString m_masterField;
    QString m_detailField;
    QVariant m_lastLinkValue;
    bool m_refreshOnDemand = false;
    mutable bool m_stale = false; // the master moved since this detail was read
    std::vector<Query*> m_details;
};

} // namespace Data
