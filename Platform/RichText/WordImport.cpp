#include "Platform/RichText/WordImport.h"

#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"
#include "Platform/RichText/TextFormat.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QUrl>

namespace RichText {

namespace {

QString& officeOverride()
{
    static QString program;
    return program;
}

QString& htmlOverride()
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

// wvWare's page as the editor should show it. Each paragraph comes inside a
// block named by its style, itself wrongly inside a paragraph of its own, and
// each section starts with a line break: both would show as empty lines. The
// notes, headers and footers of the document come after its text: paragraphs
// in the styles Word and LibreOffice give those parts, and the empty ones
// among them, are cut from the end.
void tidyConvertedPage(QString& html)
{
    static const QRegularExpression sectionStart(QStringLiteral("<!--Section Begins-->\\s*<br>"));
    static const QRegularExpression wrappedBlock(QStringLiteral("<p>(\\s*<div name=)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blankBeforeEnd(QStringLiteral("\\s+</p>"), QRegularExpression::CaseInsensitiveOption);
    html.remove(sectionStart);
    html.replace(wrappedBlock, QStringLiteral("\\1"));
    html.replace(blankBeforeEnd, QStringLiteral("</p>"));

    static const QRegularExpression block(QStringLiteral("<div name=\"([^\"]*)\""), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tagOrBlank(QStringLiteral("<[^>]*>|&nbsp;|\\s"));
    static const QStringList partStyles = {
        QStringLiteral("footnote"), QStringLiteral("endnote"), QStringLiteral("header"), QStringLiteral("footer"),
        QStringLiteral("annotation"), QStringLiteral("comment"), QStringLiteral("текст сноски"),
        QStringLiteral("текст концевой сноски"), QStringLiteral("текст примечания"),
        QStringLiteral("верхний колонтитул"), QStringLiteral("нижний колонтитул"),
    };
    const auto isPart = [](const QString& style) {
        const QString lower = style.toLower();
        return std::any_of(partStyles.begin(), partStyles.end(), [&](const QString& p) { return lower.startsWith(p); });
    };
    struct Block {
        qsizetype start;
        QString style;
    };
    QList<Block> blocks;
    for (auto it = block.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        blocks.append({m.capturedStart(), m.captured(1)});
    }
    const qsizetype end = html.lastIndexOf(QStringLiteral("<!--Section Ends-->"));
    qsizetype cut = -1;
    bool parts = false;
    for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
        const qsizetype next = i + 1 < blocks.size() ? blocks[i + 1].start : (end >= 0 ? end : html.size());
        const bool empty = html.mid(blocks[i].start, next - blocks[i].start).remove(tagOrBlank).isEmpty();
        if (!empty && !isPart(blocks[i].style))
            break;
        parts |= !empty;
        cut = blocks[i].start;
    }
    if (!parts)
        return;
    html.truncate(cut);
    html += QStringLiteral("</body></html>");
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

QString WordImport::htmlProgram()
{
    return overridden ? htmlOverride() : QStandardPaths::findExecutable(QStringLiteral("wvWare"));
}

void WordImport::setPrograms(const QString& office, const QString& html)
{
    overridden = true;
    officeOverride() = office;
    htmlOverride() = html;
}

std::optional<WordImport::Converted> WordImport::convert(const QString& path, const QString& workFolder)
{
    const QString source = QFileInfo(path).absoluteFilePath();
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxInputBytes)
        return std::nullopt;
    const QByteArray head = file.read(512);
    file.close();

    const TextKind kind = detectKind(head);
    if (kind == TextKind::Rtf || kind == TextKind::Html) {
        const auto bytes = readCapped(source, MaxInputBytes);
        if (!bytes)
            return std::nullopt;
        if (kind == TextKind::Rtf)
            return Converted{bytes->trimmed(), QString()};
        return Converted{QByteArray(), decodeHtmlFile(*bytes)};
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
    if (const QString converter = htmlProgram(); !converter.isEmpty()) {
        // The page comes on standard output, its pictures go into the private
        // folder, where they are left. The program itself, not its wrapper
        // script, so that a run stopped for its time leaves nothing behind.
        const QString config = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("wv/wvHtml.xml"));
        const QStringList arguments = {QStringLiteral("--charset=utf-8"), QStringLiteral("-x"), config,
                                       QStringLiteral("-d"), work.path(), source};
        if (const auto out = run(converter, arguments, work.path(), TextTimeoutMs); out && !out->isEmpty()) {
            // Fonts, sizes, page set-up, headers, footers, notes and pictures
            // stay behind, whatever the file held.
            Converted converted{QByteArray(), QString::fromUtf8(*out), true};
            tidyConvertedPage(converted.html);
            return converted;
        }
    }
    return std::nullopt;
}

bool WordImport::load(const Converted& converted, RichDocument& document)
{
    if (!converted.rtf.isEmpty())
        return RtfReader::read(converted.rtf, document).lossy || converted.lossy;
    const PageSetup page = document.pageSetup();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    document.reset();
    document.setHtml(converted.html);
    document.setPageSetup(page);
    // Pictures an HTML text names by an address are left out (the document
    // never reads a file it is pointed to), and that is said.
    QList<int> pictures;
    for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat())
                for (int i = 0; i < it.fragment().length(); ++i)
                    pictures.append(it.fragment().position() + i);
    QTextCursor cursor(&document);
    for (auto p = pictures.crbegin(); p != pictures.crend(); ++p) {
        cursor.setPosition(*p);
        cursor.setPosition(*p + 1, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    document.setUndoRedoEnabled(undo);
    return converted.lossy || !pictures.isEmpty();
}

} // namespace RichText
