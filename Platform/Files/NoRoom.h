#pragma once

#include <QString>

#include <stdexcept>
#include <string>

namespace Files {

// The disk that holds a folder has too little free space for what is about to be
// written there. Said before anything is written: a database server that runs out
// of space half-way through a change may be unable to roll it back and stop the
// whole process, so the program refuses the change while there is still room.
class NoRoom : public std::runtime_error {
public:
    NoRoom(const QString& folder, qint64 freeBytes, qint64 neededBytes);

    // As given; the message shows it with the system's separators.
    QString folder() const { return m_folder; }
    qint64 freeBytes() const { return m_free; }
    qint64 neededBytes() const { return m_needed; }

    // What the user reads: which folder's disk is full, what is free, what is
    // needed, and what to do.
    QString message() const;

    const char* what() const noexcept override { return m_what.c_str(); }

private:
    QString m_folder;
    qint64 m_free;
    qint64 m_needed;
    std::string m_what;
};

// Megabytes for the user, with one decimal where it matters ("0,4", "12", "1 536").
QString megabytesText(qint64 bytes);

} // namespace Files
