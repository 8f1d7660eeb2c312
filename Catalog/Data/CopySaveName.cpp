/*
 * Builds file names and paths for saving a document's electronic copy. A proposed name is made
 * from the fund, inventory, file and sheet fields, with unsafe characters replaced and the name
 * cut to a UTF-8 byte limit. A picture keeps its chosen name only when it already ends in a kind
 * the picture writer writes; otherwise it gets the suffix the dialog gives for its chosen filter.
 * A copy kept as stored gets its own extension unless the name already ends with it. Both kinds go
 * through chooseSavePath, which shows the dialog with the proposed name and asks again before
 * replacing a file when the path it built differs from the one the dialog confirmed.
 */
#include "Catalog/Data/CopySaveName.h"

#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Shell/FileDialog.h"
#include "Platform/Shell/Shell.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

// The kinds the picture writer writes; GIF is read but never written.
bool writablePictureName(const QString& name)
{
    switch (Imaging::formatFromFileName(name)) {
    case Imaging::ImageFormat::Jpeg:
    case Imaging::ImageFormat::Png:
    case Imaging::ImageFormat::Tiff:
    case Imaging::ImageFormat::Bmp:
    case Imaging::ImageFormat::Jp2:
    case Imaging::ImageFormat::J2k:
        return true;
    case Imaging::ImageFormat::Unknown:
    case Imaging::ImageFormat::Gif:
        return false;
    }
    return false;
}

qsizetype utf8Size(QStringView text) { return text.toUtf8().size(); }

// The longest start of text, in whole characters, whose UTF-8 form fits in maxBytes.
QString leadingBytes(const QString& text, qsizetype maxBytes)
{
    qsizetype end = 0;
    qsizetype bytes = 0;
    while (end < text.size()) {
        // A surrogate pair is measured and kept as one character, so the cut never splits it; a
        // lone surrogate counts by itself.
        const bool pair = text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate();
        const qsizetype next = end + (pair ? 2 : 1);
        const qsizetype size = utf8Size(QStringView(text).sliced(end, next - end));
        // Stops at the first character that would overflow: with maxBytes 5 and text "ФОД", Ф and
        // О take 4 bytes and Д would make 6, so "ФО" is returned.
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        end = next;
    }
    return text.left(end);
}

} // namespace

QString SafeFileName(QString text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    // Each path separator, reserved sign and control character becomes one underscore, so the
    // length in characters is unchanged.
    for (QChar& c : text)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    return text;
}

QString FitFileNameBytes(const QString& name, int maxBytes)
{
    if (utf8Size(name) <= maxBytes)
        return name;
    // A dot at position 0 starts a hidden name rather than an extension, so the whole name is then
    // the stem; an extension that alone takes maxBytes or more is dropped and only the stem is
    // cut.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    QString extension = dot > 0 ? name.mid(dot) : QString();
    if (utf8Size(extension) >= maxBytes)
        extension.clear();
    const QString stem = name.left(name.size() - extension.size());
    // Example: "abcdef.png" with maxBytes 8 keeps ".png" (4 bytes) and cuts the stem to 4 bytes,
    // giving "abcd.png".
    return leadingBytes(stem, maxBytes - utf8Size(extension)) + extension;
}

QString ProposedCopyName(const QString& fund, const QString& inventory, const QString& file, const QString& sheets)
{
    // Example: fund 12, inventory 3, file 45, sheets 1/2 give "Ф.12.Оп.3.Д.45.Л.1_2", the slash
    // replaced.
    return FitFileNameBytes(SafeFileName(QStringLiteral("Ф.") + fund + QStringLiteral(".Оп.") + inventory
                                         + QStringLiteral(".Д.") + file + QStringLiteral(".Л.") + sheets));
}

namespace {

// The chosen path with "." + suffix appended when the file name is not already
// one to keep, then made safe and fitted; the folder is kept as chosen.
QString savePath(const QString& chosenPath, const std::function<bool(const QString&)>& keepsName,
                 const QString& suffix)
{
    // With no slash, slash is -1, so the folder is empty and the whole path is the name.
    const qsizetype slash = chosenPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = chosenPath.left(slash + 1);
    QString name = chosenPath.mid(slash + 1);
    // Example with suffix png: "copy" and "copy." both become "copy.png"; a name that keepsName
    // accepts is left as it is.
    if (!keepsName(name) && !suffix.isEmpty()) {
        if (!name.endsWith(QLatin1Char('.')))
            name += QLatin1Char('.');
        name += suffix;
    }
    // Only the name is made safe and fitted; the folder keeps its separators.
    return folder + FitFileNameBytes(SafeFileName(name));
}

// Runs the dialog; the path pathFor makes of the choice, or empty when cancelled.
QString chooseSavePath(QWidget* owner, FileDialog& dialog, const QString& proposed,
                       const std::function<QString(const QString& chosen)>& pathFor)
{
    dialog.fileName = proposed;
    if (!Shell::instance().chooseSaveFile(owner, dialog))
        return {};
    const QString path = pathFor(dialog.fileName);
    // The dialog asked about the name it showed, not about this one.
    if (path != dialog.fileName && QFileInfo::exists(path)
        && !Shell::confirm(owner,
                           QStringLiteral("Файл «%1» уже существует.\nЗаменить его?").arg(QDir::toNativeSeparators(path)),
                           QStringLiteral("Подтверждение замены")))
        return {};
    // Empty means cancelled, either in the dialog or at the replace question.
    return path;
}

} // namespace

QString CopySavePath(const QString& chosenPath, const QString& formatSuffix)
{
    return savePath(chosenPath, writablePictureName, formatSuffix);
}

QString ChooseCopySavePath(QWidget* owner, FileDialog& dialog, const QString& proposed)
{
    return chooseSavePath(owner, dialog, proposed, [&dialog](const QString& chosen) {
        // The suffix is the one the dialog gives for the filter the user chose.
        return CopySavePath(chosen, dialog.suffixFor(dialog.filterIndex));
    });
}

FileDialog StoredCopySaveDialog(const QString& extension)
{
    FileDialog dialog;
    // Without an extension the dialog offers all files and sets no default suffix.
    if (extension.isEmpty()) {
        dialog.filters = QStringList{QStringLiteral("Все файлы (*)")};
        return dialog;
    }
    QStringList patterns{QStringLiteral("*.") + extension};
    // An extension with capitals is matched in lower case too: PDF gives "*.PDF *.pdf".
    if (extension.toLower() != extension)
        patterns.append(QStringLiteral("*.") + extension.toLower());
    dialog.filters = QStringList{QStringLiteral("Файлы %1 (%2)").arg(extension.toUpper(), patterns.join(QLatin1Char(' ')))};
    dialog.defaultSuffix = extension;
    return dialog;
}

QString StoredCopySavePath(const QString& chosenPath, const QString& extension)
{
    const QString ending = QLatin1Char('.') + extension;
    // The ending is compared without regard to case, so "scan.PDF" is kept as it is when the
    // extension is pdf.
    return savePath(
        chosenPath, [&ending](const QString& name) { return name.endsWith(ending, Qt::CaseInsensitive); }, extension);
}

QString ChooseStoredCopySavePath(QWidget* owner, const QString& extension, const QString& proposed)
{
    FileDialog dialog = StoredCopySaveDialog(extension);
    // The proposed name gets the stored extension before the dialog opens, so the dialog already
    // shows it.
    return chooseSavePath(owner, dialog, StoredCopySavePath(proposed, extension), [&extension](const QString& chosen) {
        return StoredCopySavePath(chosen, extension);
    });
}
