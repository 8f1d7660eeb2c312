#pragma once

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

namespace TestSupport {

// A click the user made while the program was busy: it waits in the event
// queue until the program handles its events again.
inline void postClick(QWidget* target)
{
    const QPointF at = QRectF(target->rect()).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
        QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                            Qt::NoModifier));
}

} // namespace TestSupport
