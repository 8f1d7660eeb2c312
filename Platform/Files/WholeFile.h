#pragma once

#include <QByteArray>
#include <QString>

namespace Files {

enum class Readers {
    Everyone, // the permissions new files get
    Owner,    // set before the file takes its name, so nobody else ever reads it
};

// Writes the bytes as the whole content of the file, replacing a file of that
// name, through a temporary file renamed into place: a reader sees the old file
// or the new one, never part of one. When writing fails, what was there stays
// and Files::FileError is thrown.
void writeWholeFile(const QString& path, const QByteArray& bytes, Readers readers = Readers::Everyone);

} // namespace Files
