#pragma once

#include "Platform/Shell/ScriptedShell.h"
#include "support/CatalogFixture.h"

#include <QString>
#include <QTemporaryDir>

class TMainFrm;

namespace TestSupport {

// What the main window needs around it for one test case: a fresh catalogue, an
// empty program folder (AppPath) with its work folder (TempPath), EditPassword,
// DBConnectFailed and ViewOnly as at start-up, and a ScriptedShell standing in for
// the desktop. The window itself comes from createMainWindow(), so that a test can
// first open what the program opens before it. Going away, it deletes the window
// (with the windows it owns) and a LoginForm the test made, then the shell, the
// catalogue and the folder; the test clears its own pointers to owned windows.
class MainWindowFixture {
public:
    // On a network server at 127.0.0.1 when a port is given.
    explicit MainWindowFixture(unsigned networkPort = 0);
    ~MainWindowFixture();
    MainWindowFixture(const MainWindowFixture&) = delete;
    MainWindowFixture& operator=(const MainWindowFixture&) = delete;

    ScriptedShell& shell() { return m_shell; }
    // The first column of the first row of a SELECT on the catalogue, as text.
    QString scalar(const QString& sql) const { return m_catalogue.scalar(sql); }
    // Both end with a slash, as the program's own paths do.
    QString programPath() const;
    QString workPath() const;

    TMainFrm* createMainWindow();
    // The main window and the windows the card works with (UnitFrm, TopicFrm,
    // ContentForm), in the program's order of creation and with the reference
    // books open; the program's globals point at them until the fixture goes.
    void createCardWindows();

private:
    // Declared in this order so that the catalogue goes before the folder.
    QTemporaryDir m_programFolder;
    CatalogFixture m_catalogue;
    ScriptedShell m_shell;
    ScopedShell m_useShell;
    TMainFrm* m_window = nullptr;
};

} // namespace TestSupport
