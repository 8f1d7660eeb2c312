// The program's windows: created once, in an order the windows rely on, and
// deleted at the end of the run, the last created first.
#include "Catalog/ProgramWindows.h"

#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/PreviewFrmUnit.h"
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Data/SQLSetupFrmUnit.h"
#include "Catalog/Data/SetupFormUnit.h"
#include "Catalog/Window/AdvSearchFrmUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PeriodFrmUnit.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Catalog/Window/VocabFormUnit.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Files/NoRoom.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>

namespace {

template <typename T>
void release(T*& instance)
{
    delete instance;
    instance = nullptr;
}

} // namespace

void CreateProgramWindows(const QString& programFolder)
{
    // The first window created is the main window: closing it ends the program.
    MainFrm = new TMainFrm;
    // The connection dialog must exist before the data module, whose set-up may
    // show it and always destroys it.
    SQLSetupFrm = new TSQLSetupFrm;
    DBMod = new TDBMod;
    try {
        DBMod->DataModuleCreate(programFolder);
    } catch (const Data::DataFolderUnusable&) {
        throw; // not the fatal connection message: the run ends with this one alone
    } catch (const Files::NoRoom&) {
        throw; // the same: no connection mends a full disk
    } catch (const std::exception& e) {
        // The main window's first showing then ends the program with its own message.
        Shell::error(nullptr, Widgets::errorText(e));
        DBConnectFailed = true;
    }
    // The windows below may take the data module's connection, datasets or reference
    // books when they are created.
    UnitFrm = new TUnitFrm(MainFrm);
    UnitFrm->SetHost(MainFrm);
    ScanFrm = new TScanFrm(MainFrm);
    TopicFrm = new TTopicFrm(MainFrm);
    PreviewFrm = new TPreviewFrm(MainFrm);
    PlzWaitFrm = new TPlzWaitFrm(MainFrm);
    SelectionForm = new TSelectionForm(MainFrm);
    // The selection window owns the program's pictures for commands.
    MainFrm->SetActionImages(SelectionForm->ilActions);
    LoginForm = new TLoginForm;
    SetupForm = new TSetupForm(MainFrm);
    AdvSearchForm = new TAdvSearchForm(MainFrm);
    ContentForm = new TContentForm(MainFrm);
    VocabForm = new TVocabForm(MainFrm);
    PeriodFrm = new TPeriodFrm(MainFrm);
}

void ShowProgramMainWindow()
{
    QMetaObject::invokeMethod(MainFrm, [] {
        MainFrm->show();
        // The program starts in its main window; a desktop without a window
        // manager would leave it inactive.
        if (MainFrm->isVisible())
            MainFrm->activateWindow();
    }, Qt::QueuedConnection);
}

int RunProgram(const QString& programFolder)
{
    ReportControlErrors();
    try {
        CreateProgramWindows(programFolder);
    } catch (const std::exception& e) {
        // The data folder unusable, or a window that could not be made: the run
        // ends with the message, and with the server stopped, not aborted.
        Shell::error(nullptr, Widgets::errorText(e));
        ReleaseProgramWindows();
        Data::EmbeddedServer::stop();
        return 1;
    }
    // Closing the main window ends the run even while other windows are open: the
    // loop just stops, without asking those windows to close (quit() would, and one
    // refusing would keep the program running without its main window).
    QObject::connect(MainFrm, &TMainFrm::FormClosed, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // The message loop shows the main window; its first showing may end the run instead.
    ShowProgramMainWindow();
    const int result = QCoreApplication::exec();

    ReleaseProgramWindows();
    // Scanners are let go before the program ends, as SANE asks.
    Scanning::ScanSession::shutDown();
    // Every session goes first (a window's or a command's may still be open):
    // then the server flushes its tables.
    Data::EmbeddedServer::stop();
    return result;
}

void ReleaseProgramWindows()
{
    release(PeriodFrm);
    release(VocabForm);
    release(ContentForm);
    release(AdvSearchForm);
    release(SetupForm);
    release(LoginForm);
    release(SelectionForm);
    release(PlzWaitFrm);
    release(PreviewFrm);
    release(TopicFrm);
    release(ScanFrm);
    release(UnitFrm);
    release(DBMod);
    release(MainFrm);
}
