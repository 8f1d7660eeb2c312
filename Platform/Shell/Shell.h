#pragma once

#include "Platform/Shell/FileDialog.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QPrinter;
class QUrl;
class QWidget;

// Everything the program asks of the user's desktop: message boxes, file and
// folder dialogs, the printer set-up dialog, opening, exploring and printing
// files with the desktop's own programs, starting another program, and the clock. The program reaches them
// only through Shell::instance(), so a test can install a ScriptedShell that
// answers instead of a person and records what was asked.
//
// Owners may be null; the desktop implementation then uses the active window.
class Shell
{
public:
    enum class Icon { None, Information, Warning, Error, Question };
    // Enter takes the first button (OK, Yes), except in YesNoDefaultNo: a
    // question whose Yes throws away what the user typed, where Enter keeps it.
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesNoDefaultNo };
    // The values are the usual Windows dialog results, which the program's
    // modal results follow.
    enum class Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~Shell() = default;

    // The current shell: the one installed by setInstance(), or else the
    // desktop one. Not owned; setInstance(nullptr) goes back to the desktop.
    // Returns the previously installed shell (null for the desktop one).
    static Shell& instance();
    static Shell* setInstance(Shell* shell);

    // A modal message box. Closing it without a button gives Cancel when it
    // has one, else No, else Ok.
    virtual Answer message(QWidget* owner, const QString& text, const QString& caption,
                           Icon icon, Buttons buttons) = 0;

    // Modal file dialogs. True when the user accepted; dialog then holds the
    // choice (see FileDialog). A save dialog gives a name with an extension
    // (FileDialog::withSuffix) and has asked before replacing a file.
    virtual bool chooseOpenFile(QWidget* owner, FileDialog& dialog) = 0;
    virtual bool chooseOpenFiles(QWidget* owner, FileDialog& dialog) = 0;
    virtual bool chooseSaveFile(QWidget* owner, FileDialog& dialog) = 0;
    // A folder (existing or made in the dialog); empty when cancelled.
    virtual QString chooseFolder(QWidget* owner, const QString& caption,
                                 const QString& startFolder = QString()) = 0;
    // A modal one-line prompt with OK and Cancel. text holds the proposed text
    // and, after OK, what the user typed (possibly empty). False when cancelled;
    // text is then unchanged.
    virtual bool inputText(QWidget* owner, const QString& caption, const QString& prompt,
                           QString& text) = 0;

    // The printer set-up dialog: the user picks the printer, the page and its
    // settings into printer. False when cancelled.
    virtual bool choosePrinter(QWidget* owner, QPrinter& printer) = 0;

    // The desktop's own programs. Each hands its request over and returns at
    // once, without waiting for the program. When the request fails, failed is
    // called with the reason in the user's words (a sentence or two, for the
    // caller to put after what it was doing): at once when nothing could be
    // started, or later, from the event loop, when the program started ends in
    // failure soon after (see WatchedProgram). Success and a cancelled print
    // dialog call nothing.
    using Failure = std::function<void(const QString& reason)>;
    virtual void openFile(const QString& path, const Failure& failed) = 0;        // with its associated program
    virtual void exploreFolder(const QString& path, const Failure& failed) = 0;   // in the file manager
    virtual void openUrl(const QUrl& url, const Failure& failed) = 0;             // web page, mailto:, help
    // May show a print dialog first.
    virtual void printFile(QWidget* owner, const QString& path, const Failure& failed) = 0;
    // A program found on PATH (or by full path).
    virtual void startProgram(const QString& program, const QStringList& arguments, const Failure& failed) = 0;

    virtual QDateTime now() = 0;

    // The common message shapes, on the current shell.
    static void information(QWidget* owner, const QString& text, const QString& caption);
    static void warning(QWidget* owner, const QString& text, const QString& caption);
    static void error(QWidget* owner, const QString& text, const QString& caption);
    // The program's error box: an error under the application's name.
    static void error(QWidget* owner, const QString& text);
    // OK only, no icon.
    static void notice(QWidget* owner, const QString& text, const QString& caption);
    // Warning icon, Yes and No; true for Yes.
    static bool confirm(QWidget* owner, const QString& text, const QString& caption);
};

// Installs a shell for the lifetime of this object, then puts back the one
// that was current before.
class ScopedShell
{
public:
    explicit ScopedShell(Shell& shell) : previous_(Shell::setInstance(&shell)) {}
    ~ScopedShell() { Shell::setInstance(previous_); }
    ScopedShell(const ScopedShell&) = delete;
    ScopedShell& operator=(const ScopedShell&) = delete;

private:
    Shell* previous_;
};
