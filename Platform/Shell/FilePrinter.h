#pragma once

#include "Platform/Shell/Shell.h"

#include <QString>

class QWidget;

// Prints a file as a desktop's "print" command would. HTML is laid out by Qt
// and printed after the usual print dialog, since the print spooler cannot
// render it; anything else goes to the CUPS "lp" command, which converts what
// it knows (PDF, PostScript, images, plain text) for the default printer.
class FilePrinter
{
public:
    // When the file is missing, the printer fails, there is no print command
    // or it refuses the file, failed hears why, in the user's words (at once,
    // or from the event loop while lp is watched). A cancelled dialog is no
    // failure.
    void print(QWidget* owner, const QString& path, const Shell::Failure& failed);

private:
    static void printHtml(QWidget* owner, const QString& path, const Shell::Failure& failed);
    static void spool(const QString& path, const Shell::Failure& failed);
};
