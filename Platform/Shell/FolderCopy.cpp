/*
 * Copies a folder tree without asking anything. copyInto checks the source and works out the
 * target, then copyContents makes each target folder and walks its entries in name order,
 * recursing into sub-folders and handing plain files to copyFile. copyFile reads a file whole and
 * writes it through Files::writeWholeFile. Every failure, including a FileError from the write,
 * becomes a FolderCopy::Error that names the path with native separators and stops the whole walk.
 */
#include "FolderCopy.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

void makeFolder(const QString& path)
{
    // mkpath makes every missing parent and also succeeds when the folder already exists, so
    // copying over an existing tree is no error.
    if (!QDir().mkpath(path))
        throw FolderCopy::Error(QDir::toNativeSeparators(path), QStringLiteral("папку не удается создать"));
}

void copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FolderCopy::Error(QDir::toNativeSeparators(from), in.errorString());
    // Whole files: what is copied are a template's style sheets and scripts.
    const QByteArray data = in.readAll();
    // readAll does not report a failed read by itself, so error() is checked before anything is
    // written.
    if (in.error() != QFileDevice::NoError)
        throw FolderCopy::Error(QDir::toNativeSeparators(from), in.errorString());
    try {
        Files::writeWholeFile(to, data);
    } catch (const Files::FileError& e) {
        // Rethrown as FolderCopy::Error so callers catch a single type; the path named is the
        // target, not the source.
        throw FolderCopy::Error(QDir::toNativeSeparators(to), e.reason());
    }
}

void copyContents(const QString& from, const QString& to)
{
    makeFolder(to);
    // NoDotAndDotDot keeps "." and ".." out, which would otherwise recurse without end; Hidden and
    // System bring in dot-files and special entries.
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        // Checked before isDir and isFile, which follow links, so a linked folder is never copied.
        if (entry.isSymLink())
            continue;
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir())
            copyContents(entry.filePath(), target);
        else if (entry.isFile())
            copyFile(entry.filePath(), target);
    }
}

} // namespace

void FolderCopy::copyInto(const QString& source, const QString& targetParent)
{
    const QFileInfo info(source);
    if (!info.isDir() || info.isSymLink())
        throw Error(QDir::toNativeSeparators(source), QStringLiteral("такой папки нет"));
    // Both paths are made absolute: source "tpl" with targetParent "out" copies into "out/tpl"
    // under the current folder.
    copyContents(info.absoluteFilePath(), QDir(targetParent).absoluteFilePath(info.fileName()));
}
