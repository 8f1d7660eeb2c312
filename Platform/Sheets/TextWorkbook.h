#pragma once

#include <QMap>
#include <QPair>
#include <QString>

#include <stdexcept>

namespace Sheets {

// A workbook of one worksheet in which every cell holds text, written as an
// .xlsx file that any spreadsheet program opens.
class TextWorkbook {
public:
    // Rows and columns count from 1, as a spreadsheet shows them; the width is in
    // the spreadsheet's character units.
    void setColumnWidth(int column, double width) { m_widths[column] = width; }
    void setText(int row, int column, const QString& text) { m_cells[{row, column}] = text; }

    // Writes the file: under a temporary name beside it, renamed to path only once
    // the spreadsheet library has written it whole, so that a failure leaves no
    // file and any earlier file of that name as it was. Throws WorkbookError.
    void save(const QString& path) const;

private:
    QMap<int, double> m_widths;
    QMap<QPair<int, int>, QString> m_cells;
};

// A workbook that could not be written; the message names the file and the reason.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace Sheets
