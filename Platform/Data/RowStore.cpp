/*
 * Indexes a stored client-library result without copying it: m_rows holds each fetched row's cell
 * pointers and m_lengths its cell lengths, row after row. A row the program writes gets a null
 * m_rows entry and its cells in m_written. isNull and cell read the fetched form when the pointer
 * is set and the map otherwise. reset must come before any read, and clear drops both forms.
 */
#include "Platform/Data/RowStore.h"

#include <mysql.h>

namespace Data {

RowStore::~RowStore() { clear(); }

void RowStore::clear()
{
    m_result.reset();
    m_columns = 0;
    // Give the index memory back too: a closed dataset should cost nothing.
    std::vector<char**>().swap(m_rows);
    std::vector<quint32>().swap(m_lengths);
    m_written.clear();
}

void RowStore::reset(ResultHandle result)
{
    clear();
    m_result = std::move(result);
    MYSQL_RES* res = m_result.get();
    m_columns = int(mysql_num_fields(res));
    const auto count = size_t(mysql_num_rows(res));
    m_rows.reserve(count);
    m_lengths.reserve(count * m_columns);
    while (MYSQL_ROW row = mysql_fetch_row(res)) {
        const unsigned long* lengths = mysql_fetch_lengths(res);
        m_rows.push_back(row);
        for (int c = 0; c < m_columns; ++c)
            m_lengths.push_back(row[c] ? quint32(lengths[c]) : NullLength);
    }
}

void RowStore::clear(int columns)
{
    clear();
    m_columns = columns;
}

bool RowStore::isNull(int row, int column) const
{
    if (const char* const* r = m_rows[row])
        return r[column] == nullptr;
    return !m_written.at(row)[column].has_value();
}

QByteArrayView RowStore::cell(int row, int column) const
{
    if (char* const* r = m_rows[row]) {
        // Flat index: with 5 columns, row 2 column 3 reads entry 13.
        const quint32 len = m_lengths[size_t(row) * m_columns + column];
        return len == NullLength ? QByteArrayView() : QByteArrayView(r[column], qsizetype(len));
    }
    const auto& value = m_written.at(row)[column];
    return value ? QByteArrayView(*value) : QByteArrayView();
}

RowStore::Row RowStore::copy(int row) const
{
    Row out(m_columns);
    for (int c = 0; c < m_columns; ++c)
        if (!isNull(row, c))
            out[c] = cell(row, c).toByteArray();
    return out;
}

int RowStore::append(Row values)
{
    const int row = int(m_rows.size());
    m_rows.push_back(nullptr);
    // Pads m_lengths so it keeps rowCount × columns entries. These zeros are never read, because
    // the null pointer sends cell to m_written.
    m_lengths.insert(m_lengths.end(), size_t(m_columns), 0);
    m_written[row] = std::move(values);
    return row;
}

void RowStore::replace(int row, Row values)
{
    m_rows[row] = nullptr;
    m_written[row] = std::move(values);
}

} // namespace Data
