// The program block: creates every window once, in an order the windows rely on,
// and runs the message loop until the main window closes.
#include "Catalog/AboutUnit.h"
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
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Shell.h"

#include <QApplication>

#include <exception>

namespace {

// An error that no handler caught ends the command that raised it, not the
// program: the user sees its text under the program's title and goes on.
class VelmoraApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const Data::DbError& e) {
            showError(e.message());
        } catch (const std::exception& e) {
            showError(QString::fromLocal8Bit(e.what()));
        }
        return false;
    }

private:
    static void showError(const QString& text)
    {
        Shell::error(QApplication::activeWindow(), text, applicationName());
    }
};

// Deletes the windows at the end of the run, the last created first.
template <typename T>
void release(T*& instance)
{
    delete instance;
    instance = nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    VelmoraApplication app(argc, argv);
    // The title, not the display name: Qt would append a display name to every
    // window's caption.
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));
    app.installEventFilter(new HelpKeyFilter(&app));
    // Only the main window's closing ends the run (below): a login or message box
    // closed before the main window appears must not end it.
    app.setQuitOnLastWindowClosed(false);

    // The first window created is the main window: closing it ends the program.
    MainFrm = new TMainFrm;
    // The connection dialog must exist before the data module, whose set-up may
    // show it and always destroys it.
    SQLSetupFrm = new TSQLSetupFrm;
    DBMod = new TDBMod;
    try {
        DBMod->DataModuleCreate();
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

    // Closing the main window ends the run even while other windows are open: the
    // loop just stops, without asking those windows to close (quit() would, and one
    // refusing would keep the program running without its main window).
    QObject::connect(MainFrm, &TMainFrm::FormClosed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // The message loop shows the main window; its first showing may end the run instead.
    QMetaObject::invokeMethod(MainFrm, [] {
        MainFrm->show();
        // The program starts in its main window; a desktop without a window
        // manager would leave it inactive.
        if (MainFrm->isVisible())
            MainFrm->activateWindow();
    }, Qt::QueuedConnection);
    const int result = app.exec();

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
    return result;
}
