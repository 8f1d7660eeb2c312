#pragma once

#include <QString>
#include <QStringList>

// What a file dialog is set up with and what the user chose in it. A window
// keeps one of these for as long as it keeps its dialog, so the next use opens
// with the last chosen name and filter, as a desktop user expects. Shell fills
// in fileName, fileNames and filterIndex when the user accepts, and leaves
// everything unchanged when the dialog is cancelled.
struct FileDialog
{
    QString caption;
    QString folder;          // where the dialog opens; empty: where the last one was left
    QString fileName;        // the proposed name; after a choice, the chosen path
    QStringList fileNames;   // after a choice, every chosen path (one unless several were asked for)
    QStringList filters;     // Qt form: "JPEG (*.jpg *.jpeg)"; empty: all files
    int filterIndex = 0;     // the selected filter, from 0; after a choice, the user's last one
    QString defaultSuffix;   // without the dot, e.g. "jpg"
    bool confirmOverwrite = true; // save dialogs ask before replacing a file

    // Turns Windows filter text, "JPEG|*.jpg;*.jpeg|Все файлы|*.*", into the
    // Qt form, one entry per description/pattern pair.
    static QStringList filtersFromWindows(const QString& windowsFilter);
    void setWindowsFilter(const QString& windowsFilter) { filters = filtersFromWindows(windowsFilter); }

    // The patterns of a Qt-form filter: "JPEG (*.jpg *.jpeg)" gives {"*.jpg", "*.jpeg"}.
    static QStringList patternsOf(const QString& filter);

    // The extension a typed name without one receives: that of the selected
    // filter when it names exactly one extension ("*.doc"), otherwise
    // defaultSuffix. Windows save dialogs behave this way, so the format the
    // user picked in the list decides the name.
    QString suffixFor(int index) const;

    // path with suffixFor(index) added when its file name has no extension.
    QString withSuffix(const QString& path, int index) const;
};
