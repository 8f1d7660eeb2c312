/*
 * Routes every reported error to one message box: a database error gets the failure named into its
 * own message, and any other exception has the failure text put before its decoded message. A lost
 * connection is not shown that way but handed to OfferReconnect, which asks whether to connect
 * again. OfferReconnect loops until Reconnect succeeds or the user says no, and "no" runs
 * EndProgram. Once the default EndProgram has run, later calls ask nothing. ReportControlErrors
 * installs the sink that sends control errors through ReportError.
 */
#include "Catalog/Data/ErrorRunner.h"

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QCoreApplication>
#include <QStringList>
#include <QWidget>

void RunReportingErrors(QWidget* owner, const std::function<void()>& command, const QString& failure)
{
    try {
        command();
    } catch (const std::exception& e) {
        ReportError(owner, e, failure);
    }
}

void ReportError(QWidget* owner, const std::exception& error, const QString& failure)
{
    // Messages belong to the owner's top-level window; with no owner they get a null parent.
    QWidget* window = owner ? owner->window() : nullptr;
    QString text;
    if (const auto* db = dynamic_cast<const Data::DbError*>(&error)) {
        // A lost connection gets only the reconnect question, and the failure text is not used.
        if (dynamic_cast<const Data::ConnectionLost*>(db)) {
            OfferReconnect(window, *db);
            return;
        }
        // The failure is named on a copy, so the caught error object stays as it was.
        Data::DbError named = *db;
        named.nameFailure(failure);
        text = named.message();
    } else {
        // Files, images and the rest: their own message, one decoding for all.
        text = Widgets::errorText(error);
        if (!failure.isEmpty())
            text = failure + QStringLiteral("\n\n") + text;
    }
    Shell::error(window, text);
}

void ReportControlErrors()
{
    Widgets::setErrorSink([](QWidget* control, std::exception_ptr error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            ReportError(control, e);
        }
    });
}

// ---- a lost connection ------------------------------------------------------------

namespace {

bool endingAfterLostConnection = false;

} // namespace

std::function<void()> EndProgram = [] {
    endingAfterLostConnection = true; // what still fails on the way out is not asked about
    QCoreApplication::exit(1);
};

std::function<QString()> UnsavedOnEnd;

bool OfferReconnect(QWidget* owner, const Data::DbError& error, const QString& restored)
{
    if (endingAfterLostConnection)
        return false;
    if (!DBMod) { // no catalogue yet to connect again to
        Shell::error(owner, error.message());
        return false;
    }
    const QString caption = QCoreApplication::applicationName();
    const QString question = QStringLiteral("Подключиться снова? Введённое в окнах не пропадёт.\n"
                                            "«Нет» завершит работу программы.");
    // A commit lost on its way names itself: the user must look before repeating it.
    QString what = error.failure().isEmpty() ? QStringLiteral("Связь с сервером базы данных потеряна.") : error.failure();
    // Chosen before the loop: it picks the closing message that asks the user to check the last
    // change before repeating it.
    const bool outcomeUnknown = dynamic_cast<const Data::CommitOutcomeUnknown*>(&error) != nullptr;
    QString detail = error.detail();
    for (;;) {
        QStringList parts{what};
        if (!detail.isEmpty())
            parts << detail; // the server's own words, for whoever looks after it
        parts << question;
        // Asked afresh on each round, so the note about unsaved input matches the present state;
        // if it is unset or empty, nothing is added.
        if (const QString unsaved = UnsavedOnEnd ? UnsavedOnEnd() : QString(); !unsaved.isEmpty())
            parts << unsaved;
        if (Shell::instance().message(owner, parts.join(QStringLiteral("\n\n")), caption, Shell::Icon::Warning,
                                      Shell::Buttons::YesNo)
            != Shell::Answer::Yes) {
            EndProgram();
            return false;
        }
        try {
            // Restored only once the catalogue can be read, not when a session opens.
            DBMod->Reconnect();
        } catch (const Data::DbError& e) {
            // The question repeats with this text and the new error's detail; only a success or
            // "no" ends the loop.
            what = QStringLiteral("Не удалось подключиться к серверу базы данных.");
            detail = e.detail();
            continue;
        }
        // A text supplied by the caller replaces both standard confirmations.
        if (!restored.isEmpty()) {
            Shell::information(owner, restored, caption);
            return true;
        }
        Shell::information(owner,
                           outcomeUnknown ? QStringLiteral("Связь восстановлена. Проверьте, сохранилось ли последнее "
                                                           "изменение, прежде чем повторять его.")
                                          : QStringLiteral("Связь восстановлена. Повторите последнее действие."),
                           caption);
        return true;
    }
}
