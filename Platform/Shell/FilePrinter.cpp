/*
 * Prints a file in one of two ways, chosen by its extension. An HTML page is decoded, laid out by
 * QTextDocument and sent to a printer the user picks in Qt's print dialog. Any other file is
 * queued unchanged with the CUPS lp command through WatchedProgram. Every problem reaches the
 * caller only as a sentence passed to failed; cancelling the print dialog reports nothing.
 */
#include "Platform/Shell/FilePrinter.h"

#include "Platform/Shell/WatchedProgram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

void FilePrinter::print(QWidget* owner, const QString& path, const Shell::Failure& failed)
{
    if (!QFileInfo(path).isFile()) {
        failed(QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix is compared in lower case, so "PAGE.HTM" counts as HTML.
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        printHtml(owner, path, failed);
    else
        spool(path, failed);
}

void FilePrinter::printHtml(QWidget* owner, const QString& path, const Shell::Failure& failed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        failed(QStringLiteral("Не удается прочитать файл «%1»: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    // The page names its own charset (our HTML is Windows-1251).
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    // When no usable decoder is found for the page, its bytes are read as UTF-8.
    const QString html = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(path).fileName());
    QPrintDialog dialog(&printer, owner);
    // Cancelling is not a failure, so nothing is reported.
    if (dialog.exec() != QDialog::Accepted)
        return;

    QTextDocument document;
    // Pictures beside the page are found relative to it.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    document.setHtml(html);
    document.print(&printer);
    // Only an error state that the printer ends in is reported.
    if (printer.printerState() == QPrinter::Error)
        failed(QStringLiteral("Принтер сообщил об ошибке."));
}

void FilePrinter::spool(const QString& path, const Shell::Failure& failed)
{
    // lp is looked up on PATH first, so its absence gets its own sentence and not a generic start
    // failure.
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        failed(QStringLiteral("На компьютере нет команды печати lp: система печати CUPS не установлена."));
        return;
    }
    // An absolute path cannot be taken for an option. lp only queues the job,
    // so it ends at once, and what it says on failure is the reason.
    WatchedProgram::start(
        lp, {QFileInfo(path).absoluteFilePath()},
        [failed](const ProgramFailure& failure) {
            switch (failure.kind) {
            case ProgramFailure::Kind::NotStarted:
                failed(QStringLiteral("Не удается запустить команду печати lp."));
                break;
            case ProgramFailure::Kind::Crashed:
                failed(QStringLiteral("Команда печати lp завершилась аварийно."));
                break;
            case ProgramFailure::Kind::ExitCode:
                // lp's own output, when there is any, becomes the stated reason; otherwise the
                // sentence just ends with a full stop.
                failed(QStringLiteral("Команда печати lp отказалась печатать файл (код %1)").arg(failure.exitCode)
                       + (failure.output.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + failure.output));
                break;
            }
        },
        true);
}
