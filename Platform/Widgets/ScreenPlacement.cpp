#include "Platform/Widgets/ScreenPlacement.h"

#include <QMargins>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace Widgets {

namespace {

// The frame the window manager adds to the window, as far as it is known, and
// where Qt will put the window for a position given. A window not shown yet has
// no frame: the title bar and border the style would draw stand in for it, so a
// window as large as the screen is fitted nearly right before it first appears.
struct Frame {
    QRect rect;
    QMargins margins;
    // A window created but not yet framed takes a position for its client
    // area's; any other for its frame's.
    bool placedByClient = false;
};

Frame frameOf(const QWidget* window)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    Frame frame;
    frame.margins = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                             outer.bottom() - inner.bottom());
    if (frame.margins.isNull() && !window->isVisible()) {
        const QStyle* style = window->style();
        const int border = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
        const int title = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
        frame.margins = QMargins(border, title + border, border, border);
        frame.placedByClient = window->testAttribute(Qt::WA_WState_Created);
    }
    const QPoint topLeft = frame.placedByClient ? inner.topLeft() - QPoint(frame.margins.left(), frame.margins.top())
                                                : outer.topLeft();
    frame.rect = QRect(topLeft, window->size().grownBy(frame.margins));
    return frame;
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
    const Frame frame = frameOf(window);
    const QRect fitted = fittedInto(frame.rect, area);
    if (fitted == frame.rect)
        return;
    window->resize(fitted.size().shrunkBy(frame.margins));
    window->move(frame.placedByClient ? fitted.topLeft() + QPoint(frame.margins.left(), frame.margins.top())
                                      : fitted.topLeft());
}

void fitIntoAvailableArea(QWidget* window)
{
    if (const QScreen* screen = window->screen())
        fitIntoArea(window, screen->availableGeometry());
}

} // namespace Widgets
