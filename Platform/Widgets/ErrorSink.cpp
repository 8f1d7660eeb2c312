/*
 * Keeps one process-wide error sink, passes each reported failure to it, and turns an exception
 * into the text a person reads. reportError copies the installed sink before calling it, and uses
 * showInErrorBox when the installed sink is empty. errorText tries the platform's own error types
 * in turn before falling back to what().
 */
#include "Platform/Widgets/ErrorSink.h"

#include "Platform/Data/DbError.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/NoRoom.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Shell/Shell.h"

#include <QString>
#include <QWidget>

#include <new>

namespace Widgets {

namespace {

// What shows a failure while the program has no handler of its own.
void showInErrorBox(QWidget* control, std::exception_ptr error)
{
    QString text;
    try {
        // Rethrowing is the only way to reach the exception held in an exception_ptr; anything not
        // derived from std::exception gets a fixed message.
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        text = errorText(e);
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка");
    }
    Shell::error(control ? control->window() : nullptr, text);
}

ErrorSink& installed()
{
    // A function-local static built on first use, so setErrorSink and reportError work before
    // start-up installs a handler.
    static ErrorSink sink;
    return sink;
}

} // namespace

ErrorSink setErrorSink(ErrorSink sink) { return std::exchange(installed(), std::move(sink)); }

void reportError(QWidget* control, std::exception_ptr error)
{
    // A null pointer means nothing failed, so nothing is shown.
    if (!error)
        return;
    // A copy: a sink may install another while it runs.
    const ErrorSink sink = installed();
    if (sink)
        sink(control, error);
    else
        showInErrorBox(control, error);
}

QString errorText(const std::exception& error)
{
    // Each platform type is tried in turn, and the first that matches supplies its message.
    if (const auto* db = dynamic_cast<const Data::DbError*>(&error))
        return db->message();
    if (const auto* file = dynamic_cast<const Files::FileError*>(&error))
        return file->message();
    if (const auto* full = dynamic_cast<const Files::NoRoom*>(&error))
        return full->message();
    if (const auto* image = dynamic_cast<const Imaging::ImageError*>(&error))
        return image->message();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Не хватает памяти для этого действия. Закройте ненужные окна и программы "
                              "и повторите его.");
    return QString::fromUtf8(error.what());
}

} // namespace Widgets
