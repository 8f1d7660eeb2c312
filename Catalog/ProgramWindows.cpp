// The program's windows: created once, in an order the windows rely on, and
// deleted at the end of the run, the last created first.
#include "Catalog/AdvSearchFrmUnit.h"
#include "Catalog/ContentFromUnit.h"
#include "Catalog/DBModUnit.h"
#include "Catalog/LoginFormUnit.h"
#include "Catalog/Main.h"
#include "Catalog/PeriodFrmUnit.h"
#include "Catalog/PlzWaitFrmUnit.h"
#include "Catalog/PreviewFrmUnit.h"
#include "Catalog/SQLSetupFrmUnit.h"
#include "Catalog/ScanFrmUnit.h"
#include "Catalog/SelectionFrmUnit.h"
#include "Catalog/SetupFormUnit.h"
#include "Catalog/TopicFrmUnit.h"
#include "Catalog/UnitFrmUnit.h"
#include "Catalog/VocabFormUnit.h"
#include "Platform/Shell/Shell.h"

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
    } catch (const std::exception& e) {
        // The main window's first showing then ends the program with its own message.
        Shell::error(nullptr, QString::fromLocal8Bit(e.what()), QCoreApplication::applicationName());
        DBConnectFailed = true;
    }
    // The windows below may take the data module's connection, datasets or reference
    // books when they are created.
    UnitFrm = new TUnitFrm(MainFrm);
    ScanFrm = new TScanFrm(MainFrm);
    TopicFrm = new TTopicFrm(MainFrm);
    PreviewFrm = new TPreviewFrm(MainFrm);
    PlzWaitFrm = new TPlzWaitFrm(MainFrm);
    SelectionForm = new TSelectionForm(MainFrm);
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
