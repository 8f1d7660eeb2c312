/*
 * Links widgets to anchors of the help page. setContext stores a number in a dynamic property,
 * contextOf walks up the parents to the first nonzero one, url appends "#ctx" and the number to
 * the page's file URL, and show opens that URL through the current Shell. KeyFilter joins them to
 * a plain F1. Help::file must be set before any of this is used.
 */
#include "Platform/Shell/Help.h"

#include "Platform/Shell/Shell.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QWidget>

namespace Help {

QString file;

void setContext(QWidget* widget, int context)
{
    widget->setProperty(ContextProperty, context);
}

int contextOf(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        // A missing property converts to 0, so 0 means "none" and cannot serve as a real context.
        const int context = widget->property(ContextProperty).toInt();
        if (context)
            return context;
    }
    return 0;
}

QUrl url(int context)
{
    QUrl address = QUrl::fromLocalFile(file);
    // Context 12 gives the fragment "ctx12".
    address.setFragment(QStringLiteral("ctx%1").arg(context));
    return address;
}

void show(int context)
{
    // No program took the page (a desktop without a web browser): say where it is.
    Shell::instance().openUrl(url(context), [](const QString& reason) {
        Shell::information(QApplication::activeWindow(),
                           QStringLiteral("Не удалось открыть справку. %1\n\nСправка находится в файле %2")
                               .arg(reason, QDir::toNativeSeparators(file)),
                           QStringLiteral("Справка"));
    });
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only F1 with no modifier counts; Shift+F1 and the like pass through.
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    QWidget* widget = QApplication::focusWidget();
    // With no focused widget the object the event went to is used; qobject_cast gives null for a
    // non-widget, and contextOf then returns 0.
    if (!widget)
        widget = qobject_cast<QWidget*>(watched);
    const int context = contextOf(widget);
    // Returning false lets F1 go on to the usual handling when nothing has a context; true
    // consumes the key.
    if (!context)
        return false;
    show(context);
    return true;
}

} // namespace Help
