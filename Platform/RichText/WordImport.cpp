#include "Platform/RichText/WordImport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace RichText {

namespace {

QString& officeOverride()
{
    static QString program;
    return program;
}

QString& textOverride()
{
    static QString program;
    return program;
}

bool overridden = false;

// Runs program with arguments; its standard output, or nothing when it fails,
// runs too long or says too much.
std::optional<QByteArray> run(const QString& program, const QStringList& arguments, const QString& folder, int timeoutMs)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder); // whatever it keeps of its own stays in the private folder
    env.insert(QStringLiteral("TMPDIR"), folder);
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(10'000))
        return std::nullopt;
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    while (!process.waitForFinished(100)) {
        out += process.readAllStandardOutput();
        if (out.size() > WordImport::MaxOutputBytes || clock.elapsed() > timeoutMs) {
            process.kill();
            process.waitForFinished(5'000);
            return std::nullopt;
        }
    }
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0 || out.size() > WordImport::MaxOutputBytes)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> readCapped(const QString& path, qint64 cap)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > cap)
        return std::nullopt;
    return file.readAll();
}

} // namespace

QString WordImport::officeProgram()
{
    if (overridden)
        return officeOverride();
    QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty())
        program = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    return program;
}

QString WordImport::textProgram()
{
    return overridden ? textOverride() : QStandardPaths::findExecutable(QStringLiteral("catdoc"));
}

void WordImport::setPrograms(const QString& office, const QString& text)
{
    overridden = true;
    officeOverride() = office;
    textOverride() = text;
}

std::optional<WordImport::Converted> WordImport::convert(const QString& path, const QString& workFolder)
{
    const QString source = QFileInfo(path).absoluteFilePath();
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxInputBytes)
        return std::nullopt;
    const QByteArray head = file.read(8);
    file.close();

    if (head.startsWith("{\\rtf")) {
        const auto bytes = readCapped(source, MaxInputBytes);
        if (!bytes)
            return std::nullopt;
        return Converted{*bytes, QString()};
    }
    if (!head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
        return std::nullopt; // no Word file

    QDir().mkpath(workFolder);
    QTemporaryDir work(QDir(workFolder).filePath(QStringLiteral("word-XXXXXX")));
    if (!work.isValid())
        return std::nullopt;

    if (const QString office = officeProgram(); !office.isEmpty()) {
        const QString outDir = work.filePath(QStringLiteral("out"));
        QDir().mkpath(outDir);
        const QStringList arguments = {
            QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
            QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
            QStringLiteral("--convert-to"), QStringLiteral("rtf"), QStringLiteral("--outdir"), outDir, source,
        };
        if (run(office, arguments, work.path(), OfficeTimeoutMs)) {
            const QString produced = QDir(outDir).filePath(QFileInfo(source).completeBaseName() + QStringLiteral(".rtf"));
            if (const auto rtf = readCapped(produced, MaxOutputBytes); rtf && rtf->startsWith("{\\rtf"))
                return Converted{*rtf, QString()};
        }
    }
    if (const QString text = textProgram(); !text.isEmpty()) {
        if (const auto out = run(text, {QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("-w"), source}, work.path(), TextTimeoutMs)) {
            QString plain = QString::fromUtf8(*out);
            plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            while (plain.endsWith(QLatin1Char('\n')))
                plain.chop(1);
            return Converted{QByteArray(), plain};
        }
    }
    return std::nullopt;
}

} // namespace RichText
