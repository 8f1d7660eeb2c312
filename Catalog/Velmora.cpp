// The program block: creates every window once, in an order the windows rely on,
// and runs the message loop until the main window closes.
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/ProgramWindows.h"
#include "Platform/Imaging/PageBuffers.h"
#include "Platform/Shell/Help.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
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
    Imaging::keepPageBuffersOnTheHeap();
    VelmoraApplication app(argc, argv);
    // Qt has taken the whole locale from the desktop. The C libraries in this
    // process (the workbook writer, the scanner's drivers reading their settings,
    // the embedded server) write and read numbers with printf and strtod, in
    // formats that want a point, never a Russian desktop's decimal comma. Qt's
    // own numbers follow QLocale and are not touched by this.
    std::setlocale(LC_NUMERIC, "C");
    // The title, not the display name: Qt would append a display name to every
    // window's caption.
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));
    // The program speaks Russian whatever the desktop's language, so Qt's own
    // dialogs (files, colours, the standard buttons) do too.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTexts);
    app.installEventFilter(new Help::KeyFilter(&app));
    // Only the main window's closing ends the run (RunProgram): a login or message box
    // closed before the main window appears must not end it.
    app.setQuitOnLastWindowClosed(false);

    return RunProgram(QCoreApplication::applicationDirPath());
}
