#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

// The help is an HTML page beside the program, with one anchor per help context,
// opened in the desktop's browser. A window or control names its context in the
// property "helpContext"; F1 opens the context of the focused control or of the
// nearest parent that has one, unless the window gives F1 a command of its own.
namespace Help {

// The help page; set when the main window is created.
extern QString file;
inline constexpr const char* ContextProperty = "helpContext";

void setContext(QWidget* widget, int context);
// The context of the widget or of its nearest parent that has one; 0 for none.
int contextOf(const QWidget* widget);
// The help page at the anchor of a context: "#ctx" followed by the number.
QUrl url(int context);
// Opens the help at a context through the shell; when no program takes it, a
// message names the help file instead.
void show(int context);

// Installed on the application: F1 that no shortcut took opens the help context
// of the focused widget.
class KeyFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace Help
