#pragma once

#include "Platform/Data/ResultHandles.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>
#include <unordered_map>
#include <vector>

namespace Data {

// The rows of an open dataset in the server's text form, one cell per column.
// Fetched rows stay in the client library's own result (no copy); rows written
// later by the program (posted or appended) are kept beside them and win.
class RowStore {
public:
    using Row = std::vector<std::optional<QByteArray>>; // nullopt is SQL NULL

    RowStore() = default;
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    // Takes over a stored result and indexes its rows.
    void reset(ResultHandle result);
    void clear();
    // No rows, but rows of `columns` cells may be appended.
    void clear(int columns);

    int rowCount() const { return int(m_rows.size()); }
    int columnCount() const { return m_columns; }
    bool isNull(int row, int column) const;
    QByteArrayView cell(int row, int column) const; // empty for NULL
    Row copy(int row) const;

    int append(Row values);
    void replace(int row, Row values);

private:
    static constexpr quint32 NullLength = 0xFFFFFFFFu;

    ResultHandle m_result;
    int m_columns = 0;
    std::vector<char**> m_rows;       // null for rows that live in m_written
    std::vector<quint32> m_lengths;   // row * columns + column
    std::unordered_map<int, Row> m_written;
};

} // namespace Data
