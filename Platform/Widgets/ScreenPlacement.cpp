#include "Platform/Widgets/ScreenPlacement.h"

#include <QMargins>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Widgets {

namespace {

// The frame the window manager adds to the window, as far as it is known. A
// window not shown yet has no frame: the title bar and border the style would
// draw stand in for it, so a window as large as the screen is fitted nearly
// right before it first appears.
QMargins frameMargins(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins known(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
                         frame.bottom() - inner.bottom());
    if (!known.isNull() || window->isVisible())
        return known;
    const QStyle* style = window->style();
    const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QMargins(border, title + border, border, border);
}

} // namespace

QRect fittedInto(const QRect& frame, const QRect& area)
{
    const QSize size = frame.size().boundedTo(area.size());
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - size.height());
    return QRect(QPoint(left, top), size);
}

void fitIntoArea(QWidget* window, const QRect& area)
{
    if (!window->isWindow() || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen) || area.isEmpty())
        return;
    const QMargins margins = frameMargins(window);
    // Before the first showing, the position given is the frame's already.
    const QRect frame(window->frameGeometry().topLeft(), window->size().grownBy(margins));
    const QRect fitted = fittedInto(frame, area);
    if (fitted == frame)
        return;
    window->resize(fitted.size().shrunkBy(margins));
    // A window's position is that of its frame.
    window->move(fitted.topLeft());
}

void fitIntoAvailableArea(QWidget* window)
{
    if (const QScreen* screen = window->screen())
        fitIntoArea(window, screen->availableGeometry());
}

} // namespace Widgets
