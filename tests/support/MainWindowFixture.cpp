#include "support/MainWindowFixture.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Window/Main.h"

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

MainWindowFixture::MainWindowFixture() : m_useShell(m_shell)
{
    // Window titles and message captions carry the program's name.
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));
    AppPath = programPath();
    TempPath = workPath();
    QDir().mkpath(TempPath);
    resetStartupGlobals();
}

MainWindowFixture::~MainWindowFixture()
{
    delete m_window;
    delete LoginForm;
    LoginForm = nullptr;
    resetStartupGlobals();
}

QString MainWindowFixture::programPath() const { return m_programFolder.path() + QLatin1Char('/'); }

QString MainWindowFixture::workPath() const { return programPath() + QStringLiteral("work/"); }

TMainFrm* MainWindowFixture::createMainWindow()
{
    Q_ASSERT(!m_window);
    m_window = new TMainFrm;
    return m_window;
}

} // namespace TestSupport
