/*
 * Sets the program's start-up globals and a scratch program folder before any window exists, and
 * clears them when the fixture goes. The constructor and destructor both reset the same globals,
 * so a test case finds them, and leaves them, as at start-up.
 */
#include "support/MainWindowFixture.h"

#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QCoreApplication>
#include <QDir>

namespace TestSupport {

namespace {
void resetStartupGlobals()
{
    EditPassword.clear();
    DBConnectFailed = false;
    ViewOnly = false;
}
} // namespace

// m_useShell takes m_shell, which is declared before it and so is built first.
MainWindowFixture::MainWindowFixture(unsigned networkPort) : m_catalogue(networkPort), m_useShell(m_shell)
{
    // Window titles and message captions carry the program's name.
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));
    AppPath = programPath();
    TempPath = workPath();
    // mkpath also makes the program folder if it is missing.
    QDir().mkpath(TempPath);
    resetStartupGlobals();
    ReportControlErrors(); // as the program does at start-up
}

MainWindowFixture::~MainWindowFixture()
{
    delete m_window; // with the windows it owns
    // The globals are cleared only when they point at this fixture's window; deleting it deletes
    // the windows it owns, so these pointers would otherwise dangle.
    if (MainFrm == m_window) {
        MainFrm = nullptr;
        UnitFrm = nullptr;
        TopicFrm = nullptr;
        ContentForm = nullptr;
    }
    delete LoginForm;
    LoginForm = nullptr;
    resetStartupGlobals();
    Widgets::setErrorSink({});
}

QString MainWindowFixture::programPath() const { return m_programFolder.path() + QLatin1Char('/'); }

QString MainWindowFixture::workPath() const { return programPath() + QStringLiteral("work/"); }

TMainFrm* MainWindowFixture::createMainWindow()
{
    // Only one main window per fixture.
    Q_ASSERT(!m_window);
    m_window = new TMainFrm;
    return m_window;
}

void MainWindowFixture::createCardWindows()
{
    // The reference books are opened before any card window is created.
    DBMod->myAuthority->open();
    DBMod->myDocTypes->open();
    MainFrm = createMainWindow();
    UnitFrm = new TUnitFrm(MainFrm);
    UnitFrm->SetHost(MainFrm);
    TopicFrm = new TTopicFrm(MainFrm);
    ContentForm = new TContentForm(MainFrm);
}

} // namespace TestSupport
