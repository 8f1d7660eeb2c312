// The statistics report: documents entered and given copies in a period, written
// into a workbook that the desktop's spreadsheet program opens.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/Statements.h"

#include "Platform/Files/FileError.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Sheets/TextWorkbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString dayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }

QString periodText(std::optional<QDate> from, QDate to)
{
    if (!from)
        return QStringLiteral("за всё время");
    return QStringLiteral("с ") + dayText(*from) + QStringLiteral(" по ") + dayText(to.addDays(-1));
}

QString countsText(const QString& lead, const TDBMod::ReportCounts& counts)
{
    return lead + QString::number(counts.Documents) + QStringLiteral(" документов, ") + QString::number(counts.Files)
        + QStringLiteral(" дел");
}

// A name no earlier report in folder holds: the spreadsheet program, asked to
// open a name it has open already, would show the old report again.
QString uniqueReportPath(const QString& folder, const QString& name)
{
    const QString stem = folder + name;
    QString path = stem + QStringLiteral(".xlsx");
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = stem + QStringLiteral(" (%1).xlsx").arg(n);
    return path;
}

// Where a report nobody opened is kept: the user's documents folder, or the
// home folder when there is none.
QString lastingReportFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = QFileInfo(documents).isDir() ? documents : QDir::homePath();
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// A report the spreadsheet program did not open is the user's only copy, and
// the work folder is emptied at exit: it is moved where it stays, writable like
// any file the user saved, and the message names the place. Left where it was
// when it cannot be moved, with the warning that it will go.
void reportNotOpened(const QString& path, const QString& reason)
{
    QString kept = uniqueReportPath(lastingReportFolder(), QFileInfo(path).completeBaseName());
    QString note;
    if (QFile::rename(path, kept)) {
        QFile::setPermissions(kept, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else {
        kept = path;
        note = QStringLiteral("\n\nРабочая папка очищается при выходе из программы: перенесите отчёт в другое место "
                              "до выхода.");
    }
    Shell::error(nullptr, QStringLiteral("Не удается открыть отчёт. Он сохранён в файле ")
                              + QDir::toNativeSeparators(kept) + QStringLiteral("\n\n") + reason + note);
}

} // namespace

TDBMod::ReportCounts TDBMod::CountReport(bool Scanned, std::optional<QDate> DateFrom, QDate DateTo)
{
    using namespace DataStatements;
    Data::Query counts(MyServer);
    if (DateFrom) {
        counts.setSql(Scanned ? ReportScannedInPeriod : ReportEnteredInPeriod);
        counts.setParam(QStringLiteral("from"), DateFrom->startOfDay());
        counts.setParam(QStringLiteral("to"), DateTo.startOfDay());
    } else {
        counts.setSql(Scanned ? ReportScanned : ReportEntered);
    }
    counts.open();
    return {counts.field(0)->asLargeInt(), counts.field(1)->asLargeInt()};
}

QString TDBMod::MakeReport(std::optional<QDate> DateFrom, QDate DateTo)
{
    // The workbook is written into the work folder: without it there is nowhere to
    // put the report (the folder is made at start-up, in the folder named when it
    // could not be, and may have been removed since).
    if (TempPath.isEmpty())
        ThrowNoWorkFolder();
    if (!QFileInfo(TempPath).isDir())
        throw Files::FileError(Files::FileError::Operation::MissingFolder, TempPath);
    const ReportCounts entered = CountReport(false, DateFrom, DateTo);
    const ReportCounts scanned = CountReport(true, DateFrom, DateTo);

    Sheets::TextWorkbook book;
    book.setColumnWidth(1, 30);
    book.setColumnWidth(2, 20);
    book.setText(1, 1, QStringLiteral("Отчёт о введенной информации"));
    book.setText(2, 1, periodText(DateFrom, DateTo));
    book.setText(3, 1, QStringLiteral("Ф.Оп.Д."));
    book.setText(3, 2, QStringLiteral("Кол-во документов"));
    book.setText(4, 1, countsText(QStringLiteral("Всего введено "), entered));
    book.setText(5, 1, countsText(QStringLiteral("Отсканировано "), scanned));
    const QString path = uniqueReportPath(
        TempPath, QStringLiteral("Отчёт ") + Shell::instance().now().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    book.save(path);
    // Read-only: the work folder is emptied when the program ends, so the
    // spreadsheet program must ask where to keep the report for good. A file
    // left writable is still the whole report: the user is warned, and it opens.
    QFile report(path);
    if (!report.setPermissions(QFileDevice::ReadOwner))
        Shell::warning(nullptr,
                       QStringLiteral("Не удается сделать отчёт «%1» доступным только для чтения: %2\n\n"
                                      "Отчёт откроется, но сохраните его в другом месте: рабочая папка "
                                      "очищается при выходе из программы.")
                           .arg(QDir::toNativeSeparators(path), report.errorString()),
                       QCoreApplication::applicationName());
    Shell::instance().openFile(path, [path](const QString& reason) { reportNotOpened(path, reason); });
    return path;
}
