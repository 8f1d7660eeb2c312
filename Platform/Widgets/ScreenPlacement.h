#pragma once

#include <QRect>

class QWidget;

namespace Widgets {

// A window's outer rectangle, its frame included, moved and, where it is larger
// than the area, shrunk so that it lies wholly within the area: nothing of the
// window (its status bar, its title bar) is out of reach.
QRect fittedInto(const QRect& frame, const QRect& area);

// Gives a top-level window that is neither maximised nor full screen a place
// wholly within the area, by default its screen's available area (the desktop's
// panels left free). The frame is counted as far as it is known: before the
// window first shows, the window manager has not framed it yet, so a window
// placed then is fitted once more after it has shown.
void fitIntoArea(QWidget* window, const QRect& area);
void fitIntoAvailableArea(QWidget* window);

} // namespace Widgets
