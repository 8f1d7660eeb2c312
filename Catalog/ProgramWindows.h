#pragma once

#include <QString>

// ---- the program's windows --------------------------------------------------------
// The program block's start and end, kept here so that anything that must start
// exactly as the program does (the start-up benchmark) runs the same sequence.

// Creates every window once, in the order the windows rely on: the main window,
// the connection dialog, the data module (set up from setup.ini in programFolder;
// a failure is shown and sets DBConnectFailed, so the main window's first showing
// ends the run), then the windows that take the data module's connection,
// datasets or reference books when they are created. When the embedded server
// cannot start on the data folder (another copy of the program holds it, its
// disk is full or damaged), throws what the start threw (Data::DataFolderUnusable,
// Files::NoRoom) with nothing more created (ReleaseProgramWindows frees what was).
void CreateProgramWindows(const QString& programFolder);
// Asks the message loop to show the main window and activate it; its first
// showing may end the run instead.
void ShowProgramMainWindow();
// Deletes the windows and the data module, the last created first.
void ReleaseProgramWindows();
// The run on the program folder once the application object exists: the windows
// created, the main window shown, the message loop run until it closes, then
// everything released and the embedded server stopped. A data folder the
// embedded server cannot start on is said in a message box, with the server's
// reasons, and ends the run at once.
// Returns the exit code.
int RunProgram(const QString& programFolder);
