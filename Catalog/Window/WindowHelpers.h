#pragma once

// Helpers that every window of the program shares: the design font, the one
// error runner and error box with the answer to a lost connection, and the
// help contexts.

#include <QFont>
#include <QSize>
#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

class QWidget;

namespace Data {
class DbError;
}

// ---- program-wide helpers of the windows ----------------------------------------

// The windows' design font, Tahoma, at a pixel size; where Tahoma is not
// installed the desktop's own font stands in at the same size.
QFont DesignFont(int pixelSize, bool bold = false);

// Before a fixed-size dialog shows: its design client size, or what its fonts
// need, and centred on the window that owns it (else on the active window).
void FitAndCentreDialog(QWidget* dialog, const QSize& designSize);

// Runs a command started from a control. A failure of the data layer or of a file
// ends the command and is reported (ReportError), so no exception ever travels
// through Qt's signal and event code.
void RunReportingErrors(QWidget* owner, const std::function<void()>& command, const QString& failure = QString());

// Shows a failure in the program's error box: a sentence naming what failed,
// then the server's or the file's own text. The sentence is the error's own
// when the data layer named it, else `failure` when given. A lost connection
// goes to OfferReconnect instead.
void ReportError(QWidget* owner, const std::exception& error, const QString& failure = QString());

// ---- a lost connection ------------------------------------------------------------
// The one answer to a lost connection with the catalogue's server: asks whether
// to connect again or to end the program, and asks again while connecting fails.
// Nothing typed is lost meanwhile: the dataset being edited keeps its edit and
// its window stays open, so the user saves again once connected. True when
// connected again; once the user chose to end, later losses are not asked about.
bool OfferReconnect(QWidget* owner, const Data::DbError& error);
// What ends the program when the user gives up on the connection: leaves every
// event loop, so the program closes as at its normal end. Tests put their own.
extern std::function<void()> EndProgram;

// ---- help -------------------------------------------------------------------------
// The help is an HTML page beside the program, with one anchor per help context,
// opened in the desktop's browser. A window or control names its context in the
// property "helpContext"; F1 opens the context of the focused control or of the
// nearest parent that has one, unless the window gives F1 a command of its own.

// The help page; set when the main window is created.
extern QString HelpFile;
inline constexpr const char* HelpContextProperty = "helpContext";

void SetHelpContext(QWidget* widget, int context);
// The context of the widget or of its nearest parent that has one; 0 for none.
int HelpContextOf(const QWidget* widget);
// The help page at the anchor of a context: "#ctx" followed by the number.
QUrl HelpUrl(int context);
// Opens the help at a context through the shell; when no program takes it, a
// message names the help file instead.
void ShowHelp(int context);

// Installed on the application: F1 that no shortcut took opens the help context
// of the focused widget.
class HelpKeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
