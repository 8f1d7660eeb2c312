#include "Platform/Sheets/TextWorkbook.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <unistd.h>

namespace Sheets {
namespace {

[[noreturn]] void fail(const QString& path, const QString& reason)
{
    throw WorkbookError(QStringLiteral("Не удается записать файл %1: %2").arg(QDir::toNativeSeparators(path), reason));
}

QString libraryReason(lxw_error error) { return QString::fromUtf8(lxw_strerror(error)); }

// The library writes widths and margins with printf, which follows the numeric
// locale: on a desktop with a decimal comma the file would say "30,71" where the
// format allows only "30.71", and spreadsheet programs refuse it. While it lives,
// this thread writes numbers the C way; the rest of the program is untouched.
class CNumbersOnThisThread {
public:
    CNumbersOnThisThread()
    {
        const locale_t current = ::duplocale(::uselocale(locale_t(nullptr)));
        if (current == locale_t(nullptr))
            return;
        m_c = ::newlocale(LC_NUMERIC_MASK, "C", current);
        if (m_c == locale_t(nullptr)) {
            ::freelocale(current);
            return;
        }
        m_previous = ::uselocale(m_c);
    }
    ~CNumbersOnThisThread()
    {
        if (m_c == locale_t(nullptr))
            return;
        ::uselocale(m_previous);
        ::freelocale(m_c);
    }
    CNumbersOnThisThread(const CNumbersOnThisThread&) = delete;
    CNumbersOnThisThread& operator=(const CNumbersOnThisThread&) = delete;

private:
    locale_t m_c = nullptr;
    locale_t m_previous = nullptr;
};

} // namespace

void TextWorkbook::save(const QString& path) const
{
    const QFileInfo target(path);
    const QString temporary =
        target.absolutePath() + QStringLiteral("/.%1.%2.part").arg(target.fileName()).arg(::getpid());
    // The library takes UTF-8 for names and texts alike.
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const CNumbersOnThisThread cNumbers;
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
