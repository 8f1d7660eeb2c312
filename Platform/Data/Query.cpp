/*
 * Reads a statement's rows into memory through the MySQL client and presents them as a navigable,
 * editable dataset whose Field objects follow the current row. Stored rows never move: m_base
 * lists their indexes in read order, m_view gives the shown order after sorting and filtering, and
 * m_position indexes m_view. Editing copies the current row into m_buffer, and post sends only the
 * columns marked in m_assigned. A detail adds its master's link to its SQL and is reopened,
 * emptied or marked stale when the master's row changes. Writes made inside a transaction register
 * undo actions for a rollback, keyed by m_storeGeneration.
 */
#include "Platform/Data/Query.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/RowSort.h"
#include "Platform/Data/SqlText.h"
#include "Platform/Data/TextCodec.h"

#include <QPointer>
#include <QStringList>

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <climits>

namespace Data {
namespace {

// String and blob columns whose character set number is 63 become Blob, and the others become
// String or Text. YEAR and BIT are read as integers. Any unlisted server type is Other, which
// Field treats as text.
Field::Type typeOf(const MYSQL_FIELD& f)
{
    switch (f.type) {
    case MYSQL_TYPE_TINY: case MYSQL_TYPE_SHORT: case MYSQL_TYPE_LONG: case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONGLONG: case MYSQL_TYPE_YEAR: case MYSQL_TYPE_BIT:
        return Field::Type::Integer;
    case MYSQL_TYPE_FLOAT: case MYSQL_TYPE_DOUBLE: case MYSQL_TYPE_DECIMAL: case MYSQL_TYPE_NEWDECIMAL:
        return Field::Type::Float;
    case MYSQL_TYPE_DATE: case MYSQL_TYPE_NEWDATE:
        return Field::Type::Date;
    case MYSQL_TYPE_DATETIME: case MYSQL_TYPE_TIMESTAMP:
        return Field::Type::DateTime;
    case MYSQL_TYPE_TIME:
        return Field::Type::Time;
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
        return f.charsetnr == 63 ? Field::Type::Blob : Field::Type::Text;
    case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_VAR_STRING: case MYSQL_TYPE_STRING:
        return f.charsetnr == 63 ? Field::Type::Blob : Field::Type::String;
    default:
        return Field::Type::Other;
    }
}

qint64 toInteger(QByteArrayView raw)
{
    qint64 v = 0;
    // NULL-free but unparsable or overflowing text yields 0, because from_chars leaves v unchanged
    // in those cases.
    std::from_chars(raw.data(), raw.data() + raw.size(), v);
    return v;
}

Param toParam(Field::Type type, const std::optional<QByteArray>& raw)
{
    // A cell kept as text bytes turns back into a typed parameter, so "42" in an Integer column is
    // sent as the integer 42. Dates, times and strings go as text.
    if (!raw)
        return Param::null();
    switch (type) {
    case Field::Type::Integer:
        return Param::fromInteger(toInteger(*raw));
    case Field::Type::Float:
        return Param::fromFloat(raw->toDouble());
    case Field::Type::Blob:
        return Param::fromBinary(*raw);
    default:
        return Param::fromText(*raw);
    }
}

QString backQuoted(const QString& name) { return QLatin1Char('`') + name + QLatin1Char('`'); }

std::optional<QByteArray> storedCell(const RowStore& store, int row, int column)
{
    // The bytes are copied out so that the parameter owns them.
    return store.isNull(row, column) ? std::nullopt : std::optional<QByteArray>(store.cell(row, column).toByteArray());
}

} // namespace

// ---- RowRef ------------------------------------------------------------------

bool RowRef::isNull(int column) const { return m_query.m_store.isNull(m_row, column); }

// A RowRef addresses a stored row by its store index, not by its view position, so row filters see
// stored values and never the edit buffer.
QByteArrayView RowRef::bytes(int column) const { return m_query.m_store.cell(m_row, column); }

qint64 RowRef::integer(int column) const { return m_query.storedInteger(m_row, column); }

QString RowRef::text(int column) const
{
    const RowStore& store = m_query.m_store;
    return Field::toText(m_query.m_columns.at(column).type,
                         store.isNull(m_row, column) ? std::nullopt : std::optional<QByteArrayView>(store.cell(m_row, column)));
}

// ---- Query -------------------------------------------------------------------

Query::Query(Connection* connection, QObject* parent) : QObject(parent), m_connection(connection) {}

Query::~Query()
{
    // Unlinking works in both directions, so neither the master nor any detail keeps a pointer to
    // this object.
    if (m_master)
        std::erase(m_master->m_details, this);
    for (Query* d : m_details)
        d->m_master = nullptr;
}

void Query::setSql(const QString& sql)
{
    // Closing first means old rows never outlive their SQL. If a detail's post fails, close throws
    // and the SQL stays as it was.
    close();
    m_sql = sql;
}

// Names are compared in upper case, which makes parameters case-insensitive.
void Query::setParam(const QString& name, const QVariant& value) { m_params.insert(name.toUpper(), value); }

QVariant Query::param(const QString& name) const { return m_params.value(name.toUpper()); }

void Query::setColumnListParam(const QString& name, const QString& columns)
{
    // Only a column list is accepted, because effectiveSql splices it into the statement as
    // written rather than as a literal.
    if (!SqlText::isColumnList(columns))
        throw DbError(QStringLiteral("Недопустимый список полей сортировки: %1").arg(columns));
    m_columnLists.insert(name.toUpper(), columns.trimmed());
}

QString Query::columnListParam(const QString& name) const { return m_columnLists.value(name.toUpper()); }

QString Query::effectiveSql() const
{
    if (!m_connection)
        throw DbError(QStringLiteral("Набор данных не связан с подключением."));
    // A column-list parameter wins over a value parameter of the same name. An unset name is given
    // the literal of a null QVariant.
    QString sql = SqlText::substituteParams(m_sql, [this](const QString& name) {
        const QString key = name.toUpper();
        if (m_columnLists.contains(key))
            return m_columnLists.value(key);
        return m_connection->literal(m_params.value(key));
    });
    if (!m_filterSql.trimmed().isEmpty())
        sql = SqlText::addCondition(sql, m_filterSql);
    // The detail condition comes last, after the user's filter fragment.
    if (m_master)
        sql = SqlText::addCondition(sql, backQuoted(m_detailField) + QStringLiteral(" = ") + m_connection->literal(linkValue()));
    return sql;
}

void Query::setFilterSql(const QString& fragment)
{
    // While closed, the fragment is only kept for the next open.
    if (!isActive()) {
        m_filterSql = fragment;
        return;
    }
    const QString previous = m_filterSql;
    m_filterSql = fragment;
    try {
        reopen();
    } catch (const DbError&) {
        // The grid must not go blank on a bad search or a lost connection: the
        // rows read under the old fragment are still on show.
        m_filterSql = previous;
        // A detail's reopen drops its rows on a failed read, so the old fragment is tried once
        // more. A second failure is swallowed so that the first error is the one rethrown.
        if (!isActive()) {
            try {
                open();
            } catch (const DbError&) {
            }
        }
        throw;
    }
}

void Query::setIndexFieldNames(const QString& fields)
{
    m_indexFieldNames = fields.trimmed();
    if (isActive()) {
        // Any pending edit is posted before the rows are reordered. keepCurrent then keeps the
        // same stored row current at its new place.
        checkBrowseMode();
        rebuildView(true);
    }
}

// The rows shown change and the first becomes current: the current row is
// left as on a move, before anything changes, so a row that cannot be stored
// keeps the filter as it was.
void Query::setRowFilter(RowFilter filter)
{
    // Leaving the row first means that an edit which cannot be posted throws before the filter
    // changes.
    if (isActive())
        leaveRow();
    m_rowFilter = std::move(filter);
    // Only one kind of filter is active at a time: a function filter clears the integer condition,
    // and the overload below does the reverse.
    m_integerCondition.reset();
    if (isActive())
        rebuildView(false);
}

void Query::setRowFilter(const IntegerCondition& condition)
{
    if (isActive())
        leaveRow();
    m_rowFilter = {};
    m_integerCondition = condition;
    if (isActive())
        rebuildView(false);
}

void Query::clearRowFilter() { setRowFilter(RowFilter()); }

void Query::setReadOnly(bool readOnly)
{
    // Switching to read-only discards an unposted edit.
    if (readOnly && isEditing())
        cancel();
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    emit stateChanged(); // bound controls re-check whether they may edit
}

void Query::setMaster(DataSource* master, const QString& masterField, const QString& detailField)
{
    // Changing the master moves this dataset's registration. The new link condition applies from
    // the next read; the rows are not reopened here.
    if (m_master)
        std::erase(m_master->m_details, this);
    m_master = master ? master->dataSet() : nullptr;
    m_masterField = masterField;
    m_detailField = detailField;
    if (m_master)
        m_master->m_details.push_back(this);
}

QVariant Query::linkValue() const
{
    // The link is null when the master is closed, has no current row, or lacks the master field.
    if (!m_master || !m_master->isActive() || m_master->m_position < 0)
        return {};
    const Field* f = m_master->findField(m_masterField);
    return f ? f->value() : QVariant();
}

// ---- open and close ------------------------------------------------------------

void Query::open()
{
    // Opening an open dataset does nothing; reopen reads again.
    if (isActive())
        return;
    openOn(readRows());
}

ResultHandle Query::readRows()
{
    try {
        return storedResult(effectiveSql());
    } catch (DbError& e) {
        // The failure is labelled with this dataset's own wording and rethrown.
        e.nameFailure(m_wording.readFailed);
        throw;
    }
}

void Query::openOn(ResultHandle result)
{
    // The columns are described before the store takes the result, so the Field objects match the
    // rows they will read.
    describe(result.get());
    m_store.reset(std::move(result));
    // Bumping the generation makes any rollback undo registered against the previous rows read
    // anew instead of patching row indexes that no longer mean anything.
    ++m_storeGeneration;
    storeChanged();
    m_state = State::Browse;
    // The base order is simply 0..n-1, the order in which the server returned the rows.
    m_base.resize(m_store.rowCount());
    for (int i = 0; i < int(m_base.size()); ++i)
        m_base[i] = i;
    // The link is remembered so that linkChanged can skip a reread when the master comes back with
    // the same value.
    m_lastLinkValue = linkValue();
    emit stateChanged();
    // forceDetails rereads the details even when the link value repeats, because the master's rows
    // are new.
    rebuildView(false, true);
}

ResultHandle Query::storedResult(const QString& sql)
{
    if (!m_connection)
        throw DbError(QStringLiteral("Набор данных не связан с подключением."));
    MYSQL* m = m_connection->handle();
    if (!m)
        m_connection->raise();
    // The statement is sent in cp1251, the connection's character set.
    const QByteArray text = Cp1251::encode(sql);
    if (mysql_real_query(m, text.constData(), text.size()) != 0)
        m_connection->raise();
    // mysql_store_result pulls every row to the client at once.
    ResultHandle result(mysql_store_result(m));
    if (!result) {
        // A session lost while the rows were read leaves no field count either:
        // the error number is what tells a failure from a statement without rows.
        if (mysql_errno(m) != 0)
            m_connection->raise();
        // A statement that returns no result set, such as an UPDATE, is refused here.
        throw DbError(QStringLiteral("Запрос не возвращает строк: %1").arg(sql));
    }
    return result;
}

void Query::describe(MYSQL_RES* result)
{
    const unsigned count = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::vector<Column> columns;
    columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        const MYSQL_FIELD& f = fields[i];
        columns.push_back({Cp1251::decode(f.name), Cp1251::decode(f.org_name), Cp1251::decode(f.org_table),
                           typeOf(f), (f.flags & PRI_KEY_FLAG) != 0, (f.flags & AUTO_INCREMENT_FLAG) != 0,
                           RowMatch::ruleFor(f)});
    }
    // When the count, names and types match in order, the existing Field objects stay valid. A
    // reopen under a new filter keeps them, while a different select list replaces every Field,
    // and any pointer held to an old one no longer refers to this dataset's fields.
    const bool sameShape = columns.size() == m_columns.size()
        && std::equal(columns.begin(), columns.end(), m_columns.begin(),
                      [](const Column& a, const Column& b) { return a.name == b.name && a.type == b.type; });
    m_columns = std::move(columns);
    if (!sameShape) {
        m_fields.clear();
        m_fieldIndex.clear();
        for (int i = 0; i < int(m_columns.size()); ++i) {
            m_fields.emplace_back(new Field(this, i, m_columns[i].name, m_columns[i].type));
            m_fieldIndex.insert(m_columns[i].name.toLower(), i);
        }
    } // else the Field objects that bound controls hold are kept
    for (unsigned i = 0; i < count; ++i) {
        // The length is in bytes of the connection's character set, which is the
        // single-byte cp1251: one byte, one character.
        const Field::Type type = m_fields[i]->type();
        const bool text = type == Field::Type::String || type == Field::Type::Text;
        // The length is capped at INT_MAX, and any column that is not text gets 0.
        m_fields[i]->m_maxLength = text ? int(std::min<unsigned long>(fields[i].length, INT_MAX)) : 0;
    }
}

void Query::close()
{
    // The current row is left: what its details hold is stored first, as on a
    // move to another row. A detail whose post fails keeps its edit, and the
    // rows stay open, so the caller's error leaves nothing typed behind.
    if (isActive())
        settleDetails();
    dropRows();
}

void Query::dropRows()
{
    // The stale flag is cleared even when the dataset is already closed.
    m_stale = false;
    if (!isActive())
        return;
    m_state = State::Inactive;
    m_buffer.clear();
    m_assigned.clear();
    m_modified = false;
    m_store.clear();
    ++m_storeGeneration;
    storeChanged();
    m_base.clear();
    m_view.clear();
    m_position = -1;
    m_bof = m_eof = true;
    emit stateChanged();
    emit rowsReset();
    emit currentChanged();
    // The master is now inactive, so each detail's link is null and it shows no rows.
    refreshDetails(true);
}

void Query::reopen()
{
    if (!isActive()) {
        open();
        return;
    }
    // The details settle before anything is read, as they do before a move:
    // a detail that cannot be stored keeps the dataset as it was.
    settleDetails();
    // The new rows are read before the old ones go: a read that fails (a lost
    // connection, a condition the server rejects) leaves the dataset open on
    // what it showed, so the next command still finds it open. A detail is the
    // exception: its old rows belong to a master row that is no longer current.
    ResultHandle result;
    try {
        result = readRows();
    } catch (const DbError&) {
        if (m_master)
            dropRows();
        throw;
    }
    // Dropping resets the view and empties the details. openOn then fills them again and forces
    // the details to reread.
    dropRows();
    openOn(std::move(result));
}

// ---- fields --------------------------------------------------------------------

Field* Query::field(int index) const
{
    // Unlike findField, an out-of-range index throws instead of giving null.
    if (index < 0 || index >= int(m_fields.size()))
        throw DbError(QStringLiteral("Нет поля с номером %1").arg(index));
    return m_fields[index].get();
}

// Keys are stored in lower case, so the lookup is case-insensitive. A name that is not found gives
// -1.
int Query::fieldIndex(const QString& name) const { return m_fieldIndex.value(name.toLower(), -1); }

Field* Query::findField(const QString& name) const
{
    const int i = fieldIndex(name);
    return i < 0 ? nullptr : m_fields[i].get();
}

Field* Query::fieldByName(const QString& name) const
{
    if (Field* f = findField(name))
        return f;
    throw DbError(QStringLiteral("Поле «%1» не найдено").arg(name));
}

// ---- rows ----------------------------------------------------------------------

int Query::recordCount() const
{
    // Every getter calls ensureFresh, so a stale detail rereads on its first inspection.
    ensureFresh();
    // The row being appended counts, although m_view has no entry for it yet.
    return int(m_view.size()) + (m_state == State::Insert ? 1 : 0);
}

int Query::recNo() const
{
    ensureFresh();
    return m_position;
}

bool Query::bof() const
{
    ensureFresh();
    return m_bof;
}

bool Query::eof() const
{
    ensureFresh();
    return m_eof;
}

std::optional<QByteArrayView> Query::cellAt(int position, int column) const
{
    ensureFresh();
    // While editing, the current position reads the buffer. This also covers an inserted row,
    // whose position equals m_view.size() and so has no stored row.
    if (isEditing() && position == m_position) {
        const auto& v = m_buffer[column];
        return v ? std::optional<QByteArrayView>(QByteArrayView(*v)) : std::nullopt;
    }
    const int row = m_view[position];
    if (m_store.isNull(row, column))
        return std::nullopt;
    return m_store.cell(row, column);
}

std::optional<QByteArrayView> Query::currentCell(int column) const
{
    ensureFresh();
    // With no current row, every cell reads as NULL.
    if (m_position < 0)
        return std::nullopt;
    return cellAt(m_position, column);
}

void Query::setCurrentCell(int column, std::optional<QByteArray> value)
{
    if (!isEditing())
        throw DbError(QStringLiteral("Набор данных не в режиме редактирования"));
    m_buffer[column] = std::move(value);
    // Only the columns marked here are sent by the INSERT or UPDATE.
    m_assigned[column] = true;
    m_modified = true;
    emit fieldChanged(column);
}

void Query::rebuildView(bool keepCurrent, bool forceDetails)
{
    // The stored row index is kept rather than the position, because sorting and filtering move
    // positions.
    const int currentRow = keepCurrent && m_position >= 0 && m_position < int(m_view.size()) ? m_view[m_position] : -1;
    m_view = m_base;

    if (!m_indexFieldNames.isEmpty() && !m_view.empty()) {
        std::vector<SortKey> keys;
        // The specification has the form "name [DESC]; name2". A second word other than DESC,
        // compared case-insensitively, means ascending, and an unknown name throws.
        for (const QString& part : m_indexFieldNames.split(';', Qt::SkipEmptyParts)) {
            const QStringList words = part.simplified().split(' ');
            const int column = fieldIndex(words.value(0));
            if (column < 0)
                throw DbError(QStringLiteral("Поле «%1» не найдено").arg(words.value(0)));
            keys.push_back({column, m_columns[column].type,
                            words.value(1).compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0});
        }
        sortRows(m_view, m_store, keys);
    }

    if (m_rowFilter)
        std::erase_if(m_view, [this](int r) { return !m_rowFilter(RowRef(*this, r)); });
    if (m_integerCondition)
        applyIntegerCondition();

    // For example, if stored row 7 was current at position 2 and after sorting sits at position 5,
    // m_position becomes 5. If the filter removed row 7, the first row becomes current.
    int position = m_view.empty() ? -1 : 0;
    if (currentRow >= 0) {
        const auto it = std::find(m_view.begin(), m_view.end(), currentRow);
        if (it != m_view.end())
            position = int(it - m_view.begin());
    }
    m_position = position;
    // bof is always true after a rebuild. eof is true only when no row is shown.
    m_bof = true;
    m_eof = m_view.empty();
    emit rowsReset();
    emit currentChanged();
    refreshDetails(forceDetails);
}

const std::vector<qint64>& Query::integerColumn(int column) const
{
    // The cache is mutable, built lazily per column, and extended when rows are appended.
    if (m_integers.size() <= size_t(column))
        m_integers.resize(m_columns.size());
    std::vector<qint64>& values = m_integers[column];
    if (values.size() < size_t(m_store.rowCount())) { // new, or rows appended since
        const int from = int(values.size());
        values.resize(m_store.rowCount());
        for (int r = from; r < m_store.rowCount(); ++r)
            values[r] = m_store.isNull(r, column) ? 0 : toInteger(m_store.cell(r, column));
    }
    return values;
}

qint64 Query::storedInteger(int row, int column) const { return integerColumn(column)[row]; }

void Query::applyIntegerCondition()
{
    const IntegerCondition& c = *m_integerCondition;
    const int column = fieldIndex(c.field);
    if (column < 0)
        throw DbError(QStringLiteral("Поле «%1» не найдено").arg(c.field));
    // The pointer stays valid during erase_if, which changes only m_view and never the cache.
    const qint64* values = integerColumn(column).data();
    const qint64 wanted = c.value;
    switch (c.op) {
    case '<':
        std::erase_if(m_view, [values, wanted](int r) { return !(values[r] < wanted); });
        break;
    case '>':
        std::erase_if(m_view, [values, wanted](int r) { return !(values[r] > wanted); });
        break;
    default:
        // Any operator other than '<' or '>' means equality. A NULL cell compares as 0, so a
        // condition "> 0" drops NULL rows.
        std::erase_if(m_view, [values, wanted](int r) { return values[r] != wanted; });
        break;
    }
}

// ---- navigation ----------------------------------------------------------------

void Query::setPosition(int position)
{
    requireActive();
    ensureFresh();
    // Any edit is settled before the move, and an edit that cannot be posted stops the move.
    leaveRow();
    const int count = int(m_view.size());
    // bof and eof are judged from the requested position before it is clamped. With 3 rows, next()
    // from the last row asks for 3: eof becomes true, the target stays 2, and the method returns
    // without a signal.
    m_bof = position < 0 || count == 0;
    m_eof = position >= count || count == 0;
    const int target = count == 0 ? -1 : std::clamp(position, 0, count - 1);
    if (target == m_position)
        return;
    m_position = target;
    emit currentChanged();
    refreshDetails(false);
}

void Query::first()
{
    setPosition(0);
    // setPosition(0) clears bof when rows exist, so first() sets it again.
    m_bof = true;
}

void Query::last()
{
    setPosition(int(m_view.size()) - 1);
    // setPosition clears eof on the last row, so last() sets it again.
    m_eof = true;
}

void Query::next() { setPosition(m_position + 1); }

void Query::prior() { setPosition(m_position - 1); }

void Query::moveTo(int position) { setPosition(position); }

bool Query::locate(const QString& fieldName, const QVariant& value, Qt::CaseSensitivity cs)
{
    requireActive();
    ensureFresh();
    const Field* f = fieldByName(fieldName);
    const QString wanted = value.toString();
    // The search is linear over the shown rows and compares display text, so a date is matched in
    // the dd.MM.yyyy form. A null value finds the first NULL cell, and the first match becomes
    // current.
    for (int p = 0; p < int(m_view.size()); ++p) {
        const auto raw = cellAt(p, f->index());
        const bool match = value.isNull() ? !raw.has_value()
                                          : raw && Field::toText(f->type(), raw).compare(wanted, cs) == 0;
        if (match) {
            setPosition(p);
            return true;
        }
    }
    return false;
}

// ---- editing -------------------------------------------------------------------

void Query::requireActive() const
{
    if (!isActive())
        throw DbError(QStringLiteral("Набор данных закрыт"));
}

void Query::requireWritable() const
{
    requireActive();
    if (m_readOnly)
        throw DbError(QStringLiteral("Набор данных открыт только для чтения"));
    // A dataset is writable only when every column comes from one table with an origin name.
    if (tableName().isEmpty())
        throw DbError(QStringLiteral("Этот запрос нельзя изменять: %1").arg(m_sql));
}

QString Query::tableName() const
{
    QString table;
    for (const Column& c : m_columns) {
        // For example, a join that draws columns from two tables, an expression column without an
        // origin, or a statement with no columns gives an empty name.
        if (c.originTable.isEmpty() || c.originName.isEmpty() || (!table.isEmpty() && c.originTable != table))
            return {};
        table = c.originTable;
    }
    return table;
}

int Query::keyColumn() const
{
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].primaryKey)
            return i;
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].autoIncrement)
            return i;
    return fieldIndex(QStringLiteral("id"));
}

void Query::checkBrowseMode()
{
    // The signal is emitted before m_modified is read, so anything written in response to it is in
    // the buffer and counts.
    if (isActive())
        emit updatingRecord();
    if (!isEditing())
        return;
    if (m_modified)
        post();
    else
        cancel();
}

// While this row is being inserted its details wait for it: they get its key
// once it is stored.
void Query::settleDetails()
{
    if (m_state == State::Insert)
        return;
    for (Query* d : m_details)
        if (d->isActive())
            d->checkBrowseMode();
}

void Query::leaveRow()
{
    // The details settle first, while this master row is still the current one, and then this
    // row's own edit is settled.
    settleDetails();
    checkBrowseMode();
}

void Query::refreshDetails(bool force)
{
    for (Query* d : m_details)
        d->linkChanged(force);
}

void Query::linkChanged(bool force)
{
    if (!isActive())
        return;
    const QVariant value = linkValue();
    // force bypasses the comparison, and a pending stale mark also triggers a reread.
    if (!force && value == m_lastLinkValue && !m_stale)
        return;
    if (value.isNull()) {
        m_stale = false;
        showNoRows(); // no master row: nothing to ask the server
    } else if (m_refreshOnDemand && !isEditing()) {
        // With refresh on demand the reread is deferred to ensureFresh. An editing detail is
        // reopened at once.
        m_stale = true;
    } else {
        reopen();
    }
}

void Query::ensureFresh() const
{
    if (!m_stale)
        return;
    auto* self = const_cast<Query*>(this);
    // The flag is cleared before reopening, so calls made during the reopen do not start another
    // one, and a failed read is not retried by every later getter.
    self->m_stale = false;
    self->reopen();
}

void Query::showNoRows()
{
    const bool wasEditing = isEditing();
    leaveEdit();
    // The store is emptied but keeps the column count, so the Field objects stay as they are. Any
    // edit is discarded without a post.
    m_store.clear(int(m_columns.size()));
    ++m_storeGeneration;
    storeChanged();
    m_base.clear();
    m_view.clear();
    m_position = -1;
    m_bof = m_eof = true;
    // The remembered link is cleared, so the next non-null master value rereads.
    m_lastLinkValue = QVariant();
    if (wasEditing)
        emit stateChanged();
    emit rowsReset();
    emit currentChanged();
    refreshDetails(false);
}

void Query::adoptLink()
{
    m_lastLinkValue = linkValue();
    const int link = fieldIndex(m_detailField);
    // Only an empty link cell is filled, so a value already written to it is kept.
    if (m_state == State::Insert && link >= 0 && !m_buffer[link] && !m_lastLinkValue.isNull()) {
        m_buffer[link] = Field::fromVariant(m_columns[link].type, m_lastLinkValue, m_detailField);
        m_assigned[link] = true;
    }
}

void Query::edit()
{
    ensureFresh();
    if (isEditing())
        return;
    requireWritable();
    if (m_view.empty())
        throw DbError(QStringLiteral("Нет строки для изменения"));
    // The buffer starts as a copy of the stored row with nothing marked. An UPDATE then sends only
    // the columns actually set.
    m_buffer = m_store.copy(m_view[m_position]);
    m_assigned.assign(m_columns.size(), false);
    m_modified = false;
    m_state = State::Edit;
    emit stateChanged();
}

void Query::append()
{
    ensureFresh();
    requireWritable();
    // The current row's edit is posted or discarded before the new row starts.
    leaveRow();
    m_buffer.assign(m_columns.size(), std::nullopt);
    m_assigned.assign(m_columns.size(), false);
    m_positionBeforeInsert = m_position;
    // The state is set to Insert before the link is written, because setCurrentCell refuses to
    // write outside an edit.
    m_state = State::Insert;
    // The position lies one past the last shown row, so cellAt reads the buffer for it.
    m_position = int(m_view.size());
    m_bof = false;
    m_eof = true;
    if (m_master) {
        const int link = fieldIndex(m_detailField);
        const QVariant value = linkValue();
        if (link >= 0 && !value.isNull())
            setCurrentCell(link, Field::fromVariant(m_columns[link].type, value, m_detailField));
    }
    emit rowsReset();
    emit stateChanged();
    emit currentChanged();
    refreshDetails(false);
    if (onNewRecord)
        onNewRecord(*this);
    // A new row that holds only these starting values is therefore cancelled, not posted, when
    // checkBrowseMode leaves it.
    m_modified = false; // values a new row starts with are not the user's changes
}

void Query::post()
{
    if (isActive())
        emit updatingRecord();
    if (!isEditing())
        throw DbError(QStringLiteral("Набор данных не в режиме редактирования"));
    if (m_state == State::Edit)
        settleDetails();
    // Throwing from beforePost stops the write and leaves the edit in place.
    if (beforePost)
        beforePost(*this);
    const bool inserting = m_state == State::Insert;
    try {
        if (inserting)
            writeInsert();
        else
            writeUpdate();
    } catch (DbError& e) {
        // On a failed write the state, the buffer and the marks stay as they were, so the user's
        // input is kept.
        e.nameFailure(m_wording.saveFailed);
        throw;
    }
    leaveEdit();
    emit stateChanged();
    if (inserting)
        emit rowsReset();
    emit rowChanged(m_position);
    emit currentChanged();
    if (inserting) // the new row's id reaches detail rows started while it was inserted
        for (Query* d : m_details)
            if (d->isEditing())
                d->adoptLink();
    refreshDetails(false);
    if (afterPost)
        afterPost(*this);
}

void Query::writeInsert()
{
    const QString table = tableName();
    QStringList names, marks;
    std::vector<Param> values;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (!m_assigned[i])
            continue;
        // Only assigned columns are listed. With none assigned, the column and value lists are
        // empty and the server fills every column itself.
        names << backQuoted(m_columns[i].originName);
        marks << QStringLiteral("?");
        values.push_back(toParam(m_columns[i].type, m_buffer[i]));
    }
    m_connection->execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(backQuoted(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                          values);
    const int key = keyColumn();
    // An auto-increment key that the program did not set takes the server's last insert id. A key
    // the program set is kept.
    if (key >= 0 && !m_assigned[key] && m_columns[key].autoIncrement) {
        m_buffer[key] = QByteArray::number(m_connection->lastInsertId());
        m_assigned[key] = true;
    }
    const int row = m_store.append(refetch(m_buffer, key, m_assigned));
    m_base.push_back(row);
    // The new row goes at the end of both orders and is not sorted or filtered until the next
    // rebuild.
    m_view.push_back(row);
    undoOnRollback([this, row] { forgetInsertedRow(row); });
}

int Query::requireKey(const QString& refusal) const
{
    const int key = keyColumn();
    if (key < 0)
        throw DbError(refusal.arg(tableName()));
    return key;
}

RowMatch Query::matchAsRead(int row, int key) const
{
    RowMatch match;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        if (c == key)
            continue; // compared by the statement's own key condition
        const Column& column = m_columns[c];
        // Every column except the key must still hold what was read, so another session's change
        // to any column makes the statement match no row.
        match.add(column.match, backQuoted(column.originName), column.type == Field::Type::Integer,
                  m_store.isNull(row, c) ? std::nullopt : std::optional<QByteArrayView>(m_store.cell(row, c)));
    }
    return match;
}

void Query::writeUpdate()
{
    const int row = m_view[m_position];
    const int key = requireKey(QStringLiteral("Нельзя сохранить строку: у таблицы %1 нет ключа"));
    QStringList sets;
    std::vector<Param> values;
    for (int i = 0; i < int(m_columns.size()); ++i) {
        if (!m_assigned[i])
            continue;
        sets << backQuoted(m_columns[i].originName) + QStringLiteral(" = ?");
        values.push_back(toParam(m_columns[i].type, m_buffer[i]));
    }
    // An edit in which no column was written sends no statement.
    if (sets.isEmpty())
        return;
    // The key is sent as stored, not as edited, so a row whose key was changed is still found. The
    // parameter order follows the placeholders: SET values, then the key, then the as-read values.
    values.push_back(toParam(m_columns[key].type, storedCell(m_store, row, key)));
    const RowMatch asRead = matchAsRead(row, key);
    values.insert(values.end(), asRead.values().begin(), asRead.values().end());
    const quint64 found = m_connection->execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ? AND %4")
                                                    .arg(backQuoted(tableName()), sets.join(QStringLiteral(", ")),
                                                         backQuoted(m_columns[key].originName), asRead.condition()),
                                                values);
    if (found == 0)
        throw RowChanged(m_wording.changedElsewhere);
    if (m_connection->inTransaction())
        undoOnRollback([this, row, before = m_store.copy(row)] { replaceStoredRow(row, before); });
    // The whole buffer becomes the stored row, including the unassigned columns copied at edit().
    m_store.replace(row, std::move(m_buffer));
    storeChanged();
}

// The row as the server holds it, read by its key into a copy of `written`: the
// columns not `known`. After an insert those are what the database filled in (the
// id, defaults such as the insertion time); the columns the program set keep the
// values sent, so a stored image is not read back.
RowStore::Row Query::refetch(const RowStore::Row& written, int key, const std::vector<bool>& known)
{
    // With no key, or with a NULL key, the row cannot be looked up and is returned as written.
    if (key < 0 || !written[key])
        return written;
    QStringList names;
    std::vector<int> columns;
    for (int c = 0; c < int(m_columns.size()); ++c) {
        if (known[c])
            continue;
        names << backQuoted(m_columns[c].originName);
        columns.push_back(c);
    }
    if (columns.empty())
        return written;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4")
                            .arg(names.join(QStringLiteral(", ")), backQuoted(tableName()),
                                 backQuoted(m_columns[key].originName),
                                 m_connection->literal(Field::toVariant(m_columns[key].type, QByteArrayView(*written[key]))));
    const ResultHandle result = storedResult(sql);
    MYSQL_ROW r = mysql_fetch_row(result.get());
    // Gone since it was written or read: another workstation deleted it. Showing
    // it as it was would let the caller go on as if it were still there.
    if (!r)
        throw RowChanged(m_wording.changedElsewhere);
    RowStore::Row out = written;
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    for (size_t i = 0; i < columns.size(); ++i)
        out[columns[i]] = r[i] ? std::optional<QByteArray>(QByteArray(r[i], qsizetype(lengths[i]))) : std::nullopt;
    return out;
}

void Query::writeDelete()
{
    const int row = m_view[m_position];
    const int key = requireKey(QStringLiteral("Нельзя удалить строку: у таблицы %1 нет ключа"));
    // Deleting matches the row the same way an update does: the stored key plus every other column
    // as read.
    std::vector<Param> values{toParam(m_columns[key].type, storedCell(m_store, row, key))};
    const RowMatch asRead = matchAsRead(row, key);
    values.insert(values.end(), asRead.values().begin(), asRead.values().end());
    const quint64 found = m_connection->execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ? AND %3")
                                                    .arg(backQuoted(tableName()), backQuoted(m_columns[key].originName),
                                                         asRead.condition()),
                                                values);
    if (found == 0)
        throw RowChanged(m_wording.changedElsewhere);
}

void Query::leaveEdit()
{
    // No signal is emitted here; each caller emits its own.
    m_state = State::Browse;
    m_buffer.clear();
    m_assigned.clear();
    m_modified = false;
}

void Query::cancel()
{
    if (!isEditing())
        return;
    const bool inserting = m_state == State::Insert;
    leaveEdit();
    if (inserting) {
        // A cancelled insert returns to the row that was current before append, clamped to the
        // rows that now exist.
        m_position = m_view.empty() ? -1 : std::clamp(m_positionBeforeInsert, 0, int(m_view.size()) - 1);
        m_eof = m_view.empty();
        emit rowsReset();
    }
    emit stateChanged();
    emit currentChanged();
    if (inserting)
        refreshDetails(false);
}

void Query::remove()
{
    if (m_state == State::Insert) {
        // A row not yet stored is only cancelled, and nothing is sent.
        cancel();
        return;
    }
    requireWritable();
    ensureFresh();
    if (m_view.empty())
        throw DbError(QStringLiteral("Нет строки для удаления"));
    // An open edit is discarded, not posted, before the row is deleted.
    if (m_state == State::Edit)
        cancel();
    settleDetails();
    if (beforeDelete)
        beforeDelete(*this);
    try {
        writeDelete();
    } catch (DbError& e) {
        e.nameFailure(m_wording.deleteFailed);
        throw;
    }
    const int row = m_view[m_position];
    // The places are recorded before erasing, so a rollback can put the row back where it was. The
    // stored row itself stays in m_store.
    const int basePlace = int(std::find(m_base.begin(), m_base.end(), row) - m_base.begin());
    const int viewPlace = m_position;
    undoOnRollback([this, row, basePlace, viewPlace] { restoreRemovedRow(row, basePlace, viewPlace); });
    std::erase(m_base, row);
    m_view.erase(m_view.begin() + m_position);
    // After the last shown row is deleted, the one before it becomes current. With no rows left,
    // the position is -1.
    if (m_position >= int(m_view.size()))
        m_position = int(m_view.size()) - 1;
    m_eof = m_view.empty();
    emit rowsReset();
    emit currentChanged();
    refreshDetails(false);
    if (afterDelete)
        afterDelete(*this);
}

void Query::refreshCurrentRow()
{
    requireActive();
    ensureFresh();
    if (m_position < 0 || m_position >= int(m_view.size()))
        return;
    const int row = m_view[m_position];
    // With every column marked unknown, the whole row is read again by its key. refetch throws
    // RowChanged if the row is gone, and with no key column it returns the copy unchanged.
    RowStore::Row fresh = refetch(m_store.copy(row), keyColumn(), std::vector<bool>(m_columns.size(), false));
    if (m_connection->inTransaction())
        undoOnRollback([this, row, before = m_store.copy(row)] { replaceStoredRow(row, before); });
    replaceStoredRow(row, std::move(fresh));
}

// ---- a transaction rolled back -------------------------------------------------

// A write made in the connection's open transaction shows in the rows at once;
// should the transaction be rolled back, `undo` takes it out again, provided the
// rows are still the ones it was made on. Rows read anew inside the transaction
// may hold its writes too, so they are read once more instead.
void Query::undoOnRollback(std::function<void()> undo)
{
    // Outside a transaction a write is final, so nothing is registered.
    if (!m_connection->inTransaction())
        return;
    m_connection->onRollback([self = QPointer<Query>(this), generation = m_storeGeneration, undo = std::move(undo)] {
        // QPointer guards against a dataset destroyed before the rollback.
        if (!self || !self->isActive())
            return;
        // reopen, dropRows and showNoRows all bump the generation. After any of them the captured
        // row indexes are meaningless, so the rows are read anew.
        if (self->m_storeGeneration == generation)
            undo();
        else
            self->reopen();
    });
}

void Query::forgetInsertedRow(int row)
{
    if (isEditing())
        cancel();
    std::erase(m_base, row);
    const auto shown = std::find(m_view.begin(), m_view.end(), row);
    if (shown == m_view.end())
        return;
    const int place = int(shown - m_view.begin());
    m_view.erase(shown);
    // For example, with view [4, 9, 2], removing row 9 from place 1 while position 2 is current
    // gives position 1, still on row 2. Removing the only row gives -1.
    if (m_position > place || m_position >= int(m_view.size()))
        --m_position;
    m_bof = m_eof = m_view.empty();
    emit rowsReset();
    emit currentChanged();
    refreshDetails(false);
}

void Query::restoreRemovedRow(int row, int basePlace, int viewPlace)
{
    if (isEditing())
        cancel();
    // The places are clamped because rows may have gone since the delete, and the restored row
    // becomes current.
    m_base.insert(m_base.begin() + std::min(basePlace, int(m_base.size())), row);
    m_position = std::min(viewPlace, int(m_view.size()));
    m_view.insert(m_view.begin() + m_position, row);
    m_bof = m_eof = false;
    emit rowsReset();
    emit currentChanged();
    refreshDetails(false);
}

// New stored values for a row: columns being edited keep what was typed, and
// only the cells that changed are announced, so no control loses its text.
void Query::replaceStoredRow(int row, RowStore::Row values)
{
    const auto shown = std::find(m_view.begin(), m_view.end(), row);
    const int place = shown == m_view.end() ? -1 : int(shown - m_view.begin());
    const bool current = place >= 0 && place == m_position;
    std::vector<int> changed;
    for (int c = 0; c < int(values.size()); ++c) {
        const bool wasNull = m_store.isNull(row, c);
        // Cells are compared one by one, including changes between NULL and a value.
        if (wasNull != !values[c] || (values[c] && m_store.cell(row, c) != QByteArrayView(*values[c])))
            changed.push_back(c);
    }
    const bool editingIt = current && m_state == State::Edit;
    if (editingIt) {
        // Columns the user wrote keep their typed values and are not announced. Other changed
        // columns go into the buffer, which becomes the stored row on post.
        std::erase_if(changed, [this](int c) { return m_assigned[c]; });
        for (int c : changed)
            m_buffer[c] = values[c];
    }
    m_store.replace(row, std::move(values));
    storeChanged();
    if (current) {
        // The current row announces each changed field. Another shown row is announced as a whole,
        // and a hidden row not at all.
        for (int c : changed)
            emit fieldChanged(c);
    } else if (place >= 0) {
        emit rowChanged(place);
    }
}

} // namespace Data
