#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A Windows-style initialization file: "[Section]" lines, "key=value" lines,
// ";" comments and blank lines, stored as Windows-1251 text with CRLF line ends.
//
// Unlike QSettings it edits the file in place: every line it does not write
// (comments, blank lines, keys and sections it never touches) is kept as it was
// and where it was. A changed key keeps its line; a new key goes after the last
// key of its section; a new section goes at the end of the file.
//
// Lookups follow the Windows profile functions: section and key names compare
// without regard to letter case, names and values are trimmed, a value wrapped
// in matching single or double quotes is read without them, and the first
// occurrence of a duplicated section or key wins.
//
// By default every write goes straight to disk (re-reading the file first, so
// two objects on the same file do not undo each other's writes). With
// setAutoSave(false) writes stay in memory until save(). Saving is atomic: the
// file is replaced as a whole or not at all.
class IniFile
{
public:
    // Reads the file now; a missing file reads as empty and is created on the
    // first write.
    explicit IniFile(const QString& path);

    QString path() const { return path_; }

    // Whether the last read or write failed; a missing file is not a failure.
    bool hasError() const { return !error_.isEmpty(); }
    QString errorString() const { return error_; }

    // Reads the file again, dropping unsaved writes. False when it exists but
    // cannot be read; the previous contents are then kept.
    bool reload();

    bool contains(const QString& section, const QString& key) const;
    bool containsSection(const QString& section) const;

    // The value, or defaultValue when the key is absent. A key that is present
    // with nothing after "=" reads as an empty string.
    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // A 32-bit decimal number or a "0x" / "$" hexadecimal one; anything else
    // (absent, empty, "12abc", out of range) gives defaultValue.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer, nonzero meaning true; a value that is not a number gives defaultValue.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // Each returns false when the value could not be stored: an invalid name
    // (empty, or a key with "=", a section with "]"), a file that exists but
    // cannot be read (it is never overwritten then), or a failed save.
    // Line breaks inside a value are stored as spaces.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value); // "1" or "0"

    bool autoSave() const { return autoSave_; }
    void setAutoSave(bool on) { autoSave_ = on; }

    // Keep the file readable and writable by its owner only (0600): for files
    // that hold a password. Applied to the file as it is when set and whenever
    // it is read again (a file left readable by others does not stay so until a
    // save), and on every save, before the file appears under its name.
    // False, with the system's reason in errorString(), when the file stays
    // open to others (a file system that keeps its own modes, a file made
    // immutable); so does hasError() after a reload that could not restrict it.
    bool ownerOnly() const { return ownerOnly_; }
    bool setOwnerOnly(bool on);

    // Writes the lines in memory to disk. Needed only with autoSave off.
    bool save();

private:
    enum class Load { Ok, Missing, Failed };
    Load readLines(QStringList* lines);
    bool prepareWrite();
    QString restrictToOwner() const; // the reason it failed, or empty
    int findSection(const QString& section) const;
    int sectionEnd(int header) const;
    int findKey(int header, const QString& key) const;
    std::optional<QString> lookup(const QString& section, const QString& key) const;

    QString path_;
    QStringList lines_;      // the file's lines without their line ends
    QString error_;
    bool readable_ = true;   // false while the file exists but could not be read
    bool autoSave_ = true;
    bool ownerOnly_ = false;
};
