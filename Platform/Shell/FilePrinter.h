#pragma once

#include <QString>

class QWidget;

// Prints a file as a desktop's "print" command would. HTML is laid out by Qt
// and printed after the usual print dialog, since the print spooler cannot
// render it; anything else goes to the CUPS "lp" command, which converts what
// it knows (PDF, PostScript, images, plain text) for the default printer.
class FilePrinter
{
public:
    // False when the file is missing, the dialog was cancelled, or nothing
    // could print it (error() then says why).
    bool print(QWidget* owner, const QString& path);
    QString error() const { return error_; }

private:
    bool printHtml(QWidget* owner, const QString& path);
    bool spool(const QString& path);

    QString error_;
};
