#pragma once

// The one way a failure reaches the user, from every window and dialog of the
// program: the error runner and error box, and the answer to a lost connection.

#include <QString>

#include <exception>
#include <functional>

class QWidget;

namespace Data {
class DbError;
}

// Runs a command started from a control. A failure of the data layer or of a file
// ends the command and is reported (ReportError), so no exception ever travels
// through Qt's signal and event code.
void RunReportingErrors(QWidget* owner, const std::function<void()>& command, const QString& failure = QString());

// Shows a failure in the program's error box: a sentence naming what failed,
// then the server's or the file's own text. The sentence is the error's own
// when the data layer named it, else `failure` when given. A file error names
// the file, the system's reason and what to do. A lost connection goes to
// OfferReconnect instead.
void ReportError(QWidget* owner, const std::exception& error, const QString& failure = QString());

// Sends what the platform's controls cannot settle themselves (a bound edit's
// refused write, a grid row that would not post) to ReportError, with its kind
// kept: a connection lost while typing asks the same question as anywhere else.
// Installed once at start-up, before any window exists, so no window can forget it.
void ReportControlErrors();

// ---- a lost connection ------------------------------------------------------------
// The one answer to a lost connection with the catalogue's server: asks whether
// to connect again or to end the program, and asks again while connecting fails.
// Nothing typed is lost meanwhile: the dataset being edited keeps its edit and
// its window stays open, so the user saves again once connected. True when
// connected again; once the user chose to end, later losses are not asked about.
// Once connected, the user is told to repeat the last action, or `restored` when
// given: a long command that goes on by itself says so instead.
bool OfferReconnect(QWidget* owner, const Data::DbError& error, const QString& restored = QString());
// What ends the program when the user gives up on the connection: leaves every
// event loop, so the program closes as at its normal end. Tests put their own.
extern std::function<void()> EndProgram;
// What ending the program now would lose of what was typed and not yet stored,
// as a sentence naming it ("При ответе «Нет» … будет потеряно."), or empty: the
// question says it under its answers. The window that can hold such text puts it here.
extern std::function<QString()> UnsavedOnEnd;
