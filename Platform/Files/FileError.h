#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace Files {

// A file or folder the program could not read, write or find: not the database's
// failure but the disk's, so the user is told which file, what was being done to
// it, the system's reason and what to do about it.
class FileError : public std::runtime_error {
public:
    enum class Operation {
        Read,          // reading a file
        Write,         // creating or writing a file
        Protect,       // setting who may read a file
        MissingFolder, // a folder the work needs is not there
        NoTempFolder,  // the system's folder for temporary files (TEMP, TMPDIR) is missing or refuses a folder of ours
    };

    // `reason` is the system's own text (QFileDevice::errorString()); it may be empty.
    FileError(Operation operation, const QString& path, const QString& reason = QString());

    Operation operation() const { return m_operation; }
    // As given; the message shows it with the system's separators.
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

    // What the user reads: what could not be done to which file, the reason, and
    // what to do.
    QString message() const;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    Operation m_operation;
    QString m_path;
    QString m_reason;
    std::string m_what;
};

} // namespace Files
