/*
 * Writes a whole file through QSaveFile, which writes to a temporary file and puts it in place of
 * the target only at commit(); each failing step throws FileError with QSaveFile's error text.
 */
#include "Platform/Files/WholeFile.h"

#include "Platform/Files/FileError.h"

#include <QSaveFile>

namespace Files {

void writeWholeFile(const QString& path, const QByteArray& bytes, Readers readers)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(FileError::Operation::Write, path, file.errorString());
    // Permissions go on the open temporary file before any byte is written, so the content is
    // never there for others to read.
    if (readers == Readers::Owner && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileError(FileError::Operation::Protect, path, file.errorString());
    // A short write counts as a failure, and because of the || commit() is not reached then, so
    // the old file stays.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw FileError(FileError::Operation::Write, path, file.errorString());
}

} // namespace Files
