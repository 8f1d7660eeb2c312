#pragma once

// Helpers that every window of the program shares: the design font, the one
// error runner and error box, and the help contexts.

#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QWidget;

// ---- program-wide helpers of the windows ----------------------------------------

// The windows' design font, Tahoma, at a pixel size; where Tahoma is not
// installed the desktop's own font stands in at the same size.
QFont DesignFont(int pixelSize, bool bold = false);

// Runs a command started from a control. A failure of the data layer or of a file
// ends the command and is shown in the program's error box, so no exception ever
// travels through Qt's signal and event code.
void RunReportingErrors(QWidget* owner, const std::function<void()>& command);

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
