/*
 * Lets a drag on the bar set the fixed width of the widget before it: a press records the pointer
 * and that width, and each move adds the pointer's travel since the press.
 */
#include "Platform/Widgets/ResizeBar.h"

#include <QMouseEvent>

#include <algorithm>

namespace Widgets {

ResizeBar::ResizeBar(QWidget* resized, QWidget* parent) : QFrame(parent), m_resized(resized)
{
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setFixedWidth(5);
    setCursor(Qt::SplitHCursor);
}

void ResizeBar::mousePressEvent(QMouseEvent* event)
{
    m_pressX = int(event->globalPosition().x());
    m_startWidth = m_resized->width();
}

void ResizeBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_resized->isHidden())
        return;
    int width = m_startWidth + int(event->globalPosition().x()) - m_pressX;
    // Room for the widgets after the bar as well.
    const int room = parentWidget()->width() - m_resized->x() - this->width() - MinSize;
    // For example, a start of 200, a press at x 500 and a move to 560 give 260; in a parent 400
    // wide with the widget at 0, room is 365. When room falls below MinSize, MinSize wins.
    width = std::max(MinSize, std::min(width, room));
    m_resized->setFixedWidth(width);
}

} // namespace Widgets
