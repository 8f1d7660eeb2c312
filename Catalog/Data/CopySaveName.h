#pragma once

#include <QString>

class QWidget;
struct FileDialog;

// Names for an electronic copy saved to a file. The card and the viewer propose
// a name built from a document's texts, and the user may type anything over it;
// what reaches the disk is always a name the copy can be written under: with a
// picture extension for a picture, with the copy's own extension for a file
// kept as it came (a PDF), without characters that would lead into another
// folder, and no longer than a file name may be.

// The longest file name, in bytes of its UTF-8 form (a Cyrillic letter takes two).
inline constexpr int MaxFileNameBytes = 255;

// Characters that no file name on the desktops we meet may hold, or that would
// lead out of the chosen folder ("/", "\", ":", "*", "?", `"`, "<", ">", "|" and
// control characters), become "_".
QString SafeFileName(QString text);

// The name cut at its end, by whole characters, until its UTF-8 form fits in
// maxBytes; the extension (after the last dot) is kept whole when it fits alone.
QString FitFileNameBytes(const QString& name, int maxBytes = MaxFileNameBytes);

// The name proposed for a document's copy, an archival file name without title
// words: "Ф." + fund + ".Оп." + inventory + ".Д." + file + ".Л." + sheets
// (fund 12, inventory 1, file 5, sheets 1-3 give "Ф.12.Оп.1.Д.5.Л.1-3"), made
// safe and fitted.
QString ProposedCopyName(const QString& fund, const QString& inventory, const QString& file,
                         const QString& sheets);

// The path to write for what the user chose: when the file name's extension is
// no picture kind the writer writes (jpg, jpeg, png, tif, tiff, bmp, jp2, j2k,
// j2c, any letter case), "." + formatSuffix is appended, so a name whose sheets
// look like an extension ("…Л.1-3") still gets the chosen format. The file name
// is then made safe and fitted; the folder is kept as chosen.
QString CopySavePath(const QString& chosenPath, const QString& formatSuffix);

// Runs the save dialog with the proposed name and gives the path to write
// (CopySavePath with the extension of the format chosen in the dialog); empty
// when the user cancelled. A name the dialog did not show the user, because an
// extension was appended, is not written over unasked: when it names an
// existing file the user is asked, and No counts as cancelling.
QString ChooseCopySavePath(QWidget* owner, FileDialog& dialog, const QString& proposed);

// A copy kept as it came that is no picture (a PDF, a text) is saved as its
// stored bytes under the extension it was stored with (without the dot; may be
// empty). The save dialog offers that kind alone, and the proposed name shows
// the extension: "Ф.12.Оп.1.Д.5.Л.1-3" becomes "Ф.12.Оп.1.Д.5.Л.1-3.pdf".
FileDialog StoredCopySaveDialog(const QString& extension);
// The chosen path with "." + extension appended unless its file name ends so
// already (any letter case), then made safe and fitted like CopySavePath.
QString StoredCopySavePath(const QString& chosenPath, const QString& extension);
// ChooseCopySavePath for such a copy: the dialog StoredCopySaveDialog, the path
// StoredCopySavePath, the same question before a name the user did not see
// replaces a file; empty when cancelled.
QString ChooseStoredCopySavePath(QWidget* owner, const QString& extension, const QString& proposed);
