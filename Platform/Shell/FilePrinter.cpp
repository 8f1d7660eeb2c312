#include "Platform/Shell/FilePrinter.h"

#include <QFile>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTextDocument>
#include <QUrl>

bool FilePrinter::print(QWidget* owner, const QString& path)
{
    error_.clear();
    if (!QFileInfo(path).isFile()) {
        error_ = QStringLiteral("%1 does not exist").arg(path);
        return false;
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return printHtml(owner, path);
    return spool(path);
}

bool FilePrinter::printHtml(QWidget* owner, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // The page names its own charset (our HTML is Windows-1251).
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    const QString html = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromUtf8(bytes);

    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QFileInfo(path).fileName());
    QPrintDialog dialog(&printer, owner);
    if (dialog.exec() != QDialog::Accepted) {
        error_ = QStringLiteral("cancelled");
        return false;
    }

    QTextDocument document;
    // Pictures beside the page are found relative to it.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    document.setHtml(html);
    document.print(&printer);
    if (printer.printerState() == QPrinter::Error) {
        error_ = QStringLiteral("the printer reported an error");
        return false;
    }
    return true;
}

bool FilePrinter::spool(const QString& path)
{
    const QString lp = QStandardPaths::findExecutable(QStringLiteral("lp"));
    if (lp.isEmpty()) {
        error_ = QStringLiteral("no print spooler (lp) is installed");
        return false;
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // An absolute path cannot be taken for an option.
    process.start(lp, {QFileInfo(path).absoluteFilePath()});
    // lp only queues the job, so it ends at once unless the spooler hangs.
    if (!process.waitForFinished(30000)) {
        error_ = process.errorString();
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error_ = QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}
