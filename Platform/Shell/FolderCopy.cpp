#include "FolderCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

void makeFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        throw FolderCopy::Error(QDir::toNativeSeparators(path), QStringLiteral("папку не удается создать"));
}

void copyFile(const QString& from, const QString& to)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw FolderCopy::Error(QDir::toNativeSeparators(from), in.errorString());
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw FolderCopy::Error(QDir::toNativeSeparators(to), out.errorString());
    constexpr qint64 Chunk = 1 << 20;
    while (!in.atEnd()) {
        const QByteArray data = in.read(Chunk);
        if (data.isEmpty() && in.error() != QFileDevice::NoError)
            throw FolderCopy::Error(QDir::toNativeSeparators(from), in.errorString());
        if (out.write(data) != data.size())
            throw FolderCopy::Error(QDir::toNativeSeparators(to), out.errorString());
    }
    if (!out.commit())
        throw FolderCopy::Error(QDir::toNativeSeparators(to), out.errorString());
}

void copyContents(const QString& from, const QString& to)
{
    makeFolder(to);
    const QFileInfoList entries =
        QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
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
    copyContents(info.absoluteFilePath(), QDir(targetParent).absoluteFilePath(info.fileName()));
}
