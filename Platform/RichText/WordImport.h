#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace RichText {

class RichDocument;

// Reads a Word document (".doc") without Word's own converters, by what the
// file holds: rich text through our reader; a web page saved under the name
// (Word's "save as web page", pages from the web) as HTML; a binary Word file
// through LibreOffice when it is installed (formatting kept), else through
// wvWare's HTML converter (text, paragraphs, tables, links, bold, italic and
// underline; fonts, page set-up and pictures are lost, and the headers,
// footers and notes it puts after the text are left out). Each converter runs as a program with an argument list (no shell), a
// time limit and a cap on what it may produce, and writes only into a private
// folder made for the run under workFolder and removed after it.
class WordImport {
public:
    struct Converted {
        QByteArray rtf; // rich text, when the file is or was converted to it
        QString html;   // else HTML
        // Parts of the file did not come through: what the converter without
        // LibreOffice leaves behind (fonts, page set-up, headers, footers,
        // notes, pictures).
        bool lossy = false;
    };

    static constexpr qint64 MaxInputBytes = 200LL * 1024 * 1024;
    static constexpr qint64 MaxOutputBytes = 400LL * 1024 * 1024;
    static constexpr int TextTimeoutMs = 30'000;
    static constexpr int OfficeTimeoutMs = 180'000;

    // Nothing when the file cannot be read or converted.
    static std::optional<Converted> convert(const QString& path, const QString& workFolder);

    // Puts the converted text into document in place of its text (an HTML text
    // keeps the document's page set-up). True when parts of the file are not
    // in the document: left out by the conversion, or rich text the document
    // cannot keep whole (see RtfReader::Result).
    static bool load(const Converted& converted, RichDocument& document);

    // The converters looked for on the PATH; tests point them elsewhere.
    static QString officeProgram();
    static QString htmlProgram();
    static void setPrograms(const QString& office, const QString& html);
};

} // namespace RichText
