/*
 * Keeps one process-wide pointer to an installed Shell and falls back to a DesktopShell built on
 * first use when none is installed. The static helpers pass the usual message shapes to
 * instance().message with a fixed icon and fixed buttons.
 */
#include "Platform/Shell/Shell.h"

#include <QCoreApplication>

#include "Platform/Shell/DesktopShell.h"

namespace {
// Not owned; whoever installs a shell keeps it alive while it is installed.
Shell* installed = nullptr;
}

Shell& Shell::instance()
{
    if (installed)
        return *installed;
    // A function-local static, built only the first time instance() is called with nothing
    // installed.
    static DesktopShell desktop;
    return desktop;
}

Shell* Shell::setInstance(Shell* shell)
{
    // The previous shell is returned so that ScopedShell can restore it and nested installs unwind
    // in order.
    Shell* previous = installed;
    installed = shell;
    return previous;
}

void Shell::information(QWidget* owner, const QString& text, const QString& caption)
{
    instance().message(owner, text, caption, Icon::Information, Buttons::Ok);
}

void Shell::warning(QWidget* owner, const QString& text, const QString& caption)
{
    instance().message(owner, text, caption, Icon::Warning, Buttons::Ok);
}

void Shell::error(QWidget* owner, const QString& text, const QString& caption)
{
    instance().message(owner, text, caption, Icon::Error, Buttons::Ok);
}

void Shell::error(QWidget* owner, const QString& text)
{
    error(owner, text, QCoreApplication::applicationName());
}

void Shell::notice(QWidget* owner, const QString& text, const QString& caption)
{
    instance().message(owner, text, caption, Icon::None, Buttons::Ok);
}

bool Shell::confirm(QWidget* owner, const QString& text, const QString& caption)
{
    // A box closed without a button gives No, so it counts as not confirmed.
    return instance().message(owner, text, caption, Icon::Warning, Buttons::YesNo) == Answer::Yes;
}
