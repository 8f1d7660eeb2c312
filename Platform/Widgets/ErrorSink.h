#pragma once

#include <exception>
#include <functional>

class QString;
class QWidget;

namespace Widgets {

// Where a control sends a failure it cannot settle itself: a bound control whose
// value the dataset refused, a grid whose row would not post. The error keeps its
// type (a lost connection stays a lost connection), so the program's one handler
// can answer each kind as it answers it everywhere else. The program installs its
// handler once at start-up, and a test may install its own; until then, and after
// an empty one is installed, the platform shows the error in its error box.
using ErrorSink = std::function<void(QWidget* control, std::exception_ptr error)>;

// Installs sink and gives back the one it replaces.
ErrorSink setErrorSink(ErrorSink sink);

// Hands error, as thrown, to the installed sink; control is the one whose work
// failed (its window owns any box). Called where the failure happened, so a
// control inside an event of its own defers the call (a modal box there would
// re-enter the control).
void reportError(QWidget* control, std::exception_ptr error);

// The text of error as a person reads it: the message of the platform's own
// errors (database, file, image), else what() read as UTF-8.
QString errorText(const std::exception& error);

} // namespace Widgets
