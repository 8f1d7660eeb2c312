// The program block: creates every window once, in an order the windows rely on,
// and runs the message loop until the main window closes.
#include "Catalog/ProgramWindows.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/WindowHelpers.h"
#include "Platform/Data/EmbeddedServer.h"

#include <QApplication>

#include <exception>

namespace {

// An error that no handler caught ends the command that raised it, not the
// program: the user sees its text under the program's title and goes on, or is
// asked to connect again when the connection was lost.
class VelmoraApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& e) {
            ReportError(QApplication::activeWindow(), e);
        }
        return false;
    }
};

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

    CreateProgramWindows(QCoreApplication::applicationDirPath());

    // Closing the main window ends the run even while other windows are open: the
    // loop just stops, without asking those windows to close (quit() would, and one
    // refusing would keep the program running without its main window).
    QObject::connect(MainFrm, &TMainFrm::FormClosed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    // The message loop shows the main window; its first showing may end the run instead.
    ShowProgramMainWindow();
    const int result = app.exec();

    ReleaseProgramWindows();
    // The data module has closed its connection: let the server flush its tables.
    Data::EmbeddedServer::stop();
    return result;
}
