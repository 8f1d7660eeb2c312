#include "Platform/Sheets/TextWorkbook.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Sheets {
namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw WorkbookError(QStringLiteral("Не удается записать файл %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

QString libraryReason(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

} // namespace

void TextWorkbook::save(const QString& path) const
{
    const QFileInfo target(path);
    const QString temporary =
        target.absolutePath() + QStringLiteral("/.%1.%2.part").arg(target.fileName()).arg(::getpid());
    // The library takes UTF-8 for names and texts alike.
    const QByteArray temporaryName = QFile::encodeName(temporary);
    lxw_workbook* workbook = workbook_new(temporaryName.constData());
    if (!workbook)
        fail(path, QStringLiteral("недостаточно памяти"));
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_error error = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
    for (auto it = m_widths.cbegin(); error == LXW_NO_ERROR && it != m_widths.cend(); ++it)
        error = worksheet_set_column(sheet, lxw_col_t(it.key() - 1), lxw_col_t(it.key() - 1), it.value(), nullptr);
    for (auto it = m_cells.cbegin(); error == LXW_NO_ERROR && it != m_cells.cend(); ++it)
        error = worksheet_write_string(sheet, lxw_row_t(it.key().first - 1), lxw_col_t(it.key().second - 1),
                                       it.value().toUtf8().constData(), nullptr);
    // Closing writes the file (and frees the workbook): its result is the write's.
    const lxw_error closed = workbook_close(workbook);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR) {
        QFile::remove(temporary);
        fail(path, libraryReason(error));
    }
    if (std::rename(temporaryName.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporary);
        fail(path, reason);
    }
}

} // namespace Sheets
