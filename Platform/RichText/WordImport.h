#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace RichText {

// Reads a Word document (".doc") without Word's own converters, by what the
// file holds: rich text through our reader; a binary Word file through
// LibreOffice when it is installed (formatting kept), else through catdoc
// (text only). Each converter runs as a program with an argument list (no
// shell), a time limit and a cap on what it may produce, and writes only into
// a private folder made for the run under workFolder and removed after it.
class WordImport {
public:
    struct Converted {
        QByteArray rtf;     // rich text, when the conversion kept formatting
        QString plainText;  // else the text alone
    };

    static constexpr qint64 MaxInputBytes = 200LL * 1024 * 1024;
    static constexpr qint64 MaxOutputBytes = 400LL * 1024 * 1024;
    static constexpr int TextTimeoutMs = 30'000;
    static constexpr int OfficeTimeoutMs = 180'000;

    // Nothing when the file cannot be read or converted.
    static std::optional<Converted> convert(const QString& path, const QString& workFolder);

    // The converters looked for on the PATH; tests point them elsewhere.
    static QString officeProgram();
    static QString textProgram();
    static void setPrograms(const QString& office, const QString& text);
};

} // namespace RichText
