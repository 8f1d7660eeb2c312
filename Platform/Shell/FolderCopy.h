#pragma once

#include <QString>

#include <stdexcept>

// Copies a folder with everything in it, without asking anything: the
// desktop's own copy would stop to ask before replacing a file, and nobody
// sits in front of a long export to answer.
class FolderCopy
{
public:
    // Why a copy stopped: the path that could not be made or written, and the
    // system's reason. Files copied before it stay.
    class Error : public std::runtime_error
    {
    public:
        Error(const QString& path, const QString& reason)
            : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), m_path(path), m_reason(reason) {}
        QString path() const { return m_path; }
        QString reason() const { return m_reason; }

    private:
        QString m_path;
        QString m_reason;
    };

    // Copies the folder source into the folder targetParent, which receives a
    // sub-folder of source's name: folders are made at every level that is
    // missing, and a file of the same name is replaced whole (never left half
    // written). Hidden files are copied; symbolic links are left out, so a copy
    // never reaches outside source. Throws Error when source is no folder or
    // anything cannot be made or written.
    static void copyInto(const QString& source, const QString& targetParent);
};
