#include "Platform/Widgets/LongCommandGuard.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWindow>

namespace Widgets {

LongCommandGuard* LongCommandGuard::s_active = nullptr;

namespace {

// How long a window just shown is waited for; a window manager frames one in milliseconds.
constexpr int ExposureWaitMs = 2000;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

bool isClick(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease
        || type == QEvent::MouseButtonDblClick;
}

// The widget a platform window shows, or none for a window of no widget.
QWidget* widgetOf(const QWindow* handle)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == handle)
            return w;
    return nullptr;
}

} // namespace

LongCommandGuard::LongCommandGuard()
{
    if (s_active)
        return;
    s_active = this;
    m_outermost = true;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            m_windowsBefore.append(w);
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

LongCommandGuard::~LongCommandGuard()
{
    if (!m_outermost)
        return;
    // Input that came while the command ran is handled now, with the filter still
    // in place, so a click made meanwhile does not start a command afterwards.
    QCoreApplication::processEvents();
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
    s_active = nullptr;
}

bool LongCommandGuard::isActive() { return s_active != nullptr; }

void LongCommandGuard::offer(QWidget* control)
{
    if (s_active)
        s_active->m_offered.append(control);
}

void LongCommandGuard::show(QWidget* window)
{
    window->show();
    // A window is on screen only once the window manager has framed it: painted
    // before that, it would stay an empty frame for as long as the command keeps
    // this thread.
    const QWindow* handle = window->windowHandle();
    QElapsedTimer waiting;
    waiting.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (handle && !handle->isExposed() && waiting.elapsed() < ExposureWaitMs) {
        QThread::msleep(5);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    paint(window);
}

void LongCommandGuard::paint(QWidget* changed)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // A window's update waits for the platform's next frame, which a busy thread
    // never reaches: what changed is painted now.
    if (changed && changed->isVisible())
        changed->repaint();
}

bool LongCommandGuard::isOpenedSinceStart(const QWidget* window) const
{
    for (const QPointer<QWidget>& before : m_windowsBefore)
        if (before == window)
            return false;
    return true;
}

bool LongCommandGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (!isUserInput(event->type()))
        return false;
    // Input reaches a widget's platform window first, then the widget itself;
    // a shortcut reaches its action, which belongs to no window: while a dialog
    // of the command is open, nothing else takes input anyway.
    QWidget* target = nullptr;
    QWidget* window = nullptr;
    if (watched->isWidgetType()) {
        target = static_cast<QWidget*>(watched);
        window = target->window();
    } else if (watched->isWindowType()) {
        window = widgetOf(static_cast<QWindow*>(watched));
        // The widget the window hands a click on to is the one under the pointer.
        if (window && isClick(event->type()))
            target = window->childAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else {
        window = QApplication::activeModalWidget();
    }
    // A message box or dialog the command itself opened is answered as usual,
    // and a control the command offers (its stop button) takes a click.
    if (takesInput(window) || (isClick(event->type()) && isOffered(target)))
        return false;
    event->ignore();
    return true;
}

bool LongCommandGuard::isOffered(const QWidget* widget) const
{
    for (const QPointer<QWidget>& control : m_offered)
        if (control && widget && (widget == control || control->isAncestorOf(widget)))
            return control->isVisible() && control->isEnabled();
    return false;
}

bool LongCommandGuard::takesInput(const QWidget* window) const
{
    if (!window || !isOpenedSinceStart(window))
        return false;
    // A pop-up (a drop-down list, a menu) belongs to the window it opened from.
    // It holds every input while it is open, so dropping its input would leave
    // it open for good, and no window would take input again.
    if (window->windowType() == Qt::Popup) {
        const QWidget* opener = window->parentWidget();
        return !opener || takesInput(opener->window());
    }
    return window->isModal();
}

} // namespace Widgets
