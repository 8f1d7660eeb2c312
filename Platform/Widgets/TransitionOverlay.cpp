#include "TransitionOverlay.h"

#include <QEvent>
#include <QPainter>

namespace Widgets {

using Imaging::Transition;

TransitionOverlay::TransitionOverlay(QWidget* covered) : QWidget(covered), m_covered(covered)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Clicks, the wheel and drags still reach the picture underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
    covered->installEventFilter(this);
    // About sixty frames a second, when the machine keeps up.
    m_ticks.setTimerType(Qt::PreciseTimer);
    m_ticks.setInterval(16);
    connect(&m_ticks, &QTimer::timeout, this, &TransitionOverlay::advance);
}

void TransitionOverlay::play(const QImage& from, const QImage& to, Transition::Effect effect,
                             std::chrono::milliseconds duration)
{
    finish();
    if (effect == Transition::Cut || duration.count() <= 0 || to.isNull())
        return;
    m_from = from;
    m_to = to;
    m_effect = effect;
    m_duration = duration;
    m_progress = 0;
    m_frame = QImage();
    setGeometry(m_covered->rect());
    show();
    raise();
    m_clock.start();
    m_ticks.start();
}

void TransitionOverlay::finish()
{
    m_ticks.stop();
    if (m_from.isNull() && m_to.isNull() && isHidden())
        return;
    m_progress = 1;
    hide();
    m_from = m_to = m_frame = QImage();
    emit finished();
}

QImage TransitionOverlay::grabCovered()
{
    finish();
    return m_covered->grab().toImage();
}

void TransitionOverlay::advance()
{
    // The time since the start decides the frame, whatever frames were missed.
    m_progress = Transition::progressAt(std::chrono::milliseconds(m_clock.elapsed()), m_duration);
    if (m_progress >= 1)
        finish();
    else
        update();
}

bool TransitionOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_covered && event->type() == QEvent::Resize && isVisible())
        finish(); // the pictures no longer match the widget
    return QWidget::eventFilter(watched, event);
}

void TransitionOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_to.isNull())
        return;
    Transition::render(m_frame, m_from, m_to, m_progress, m_effect);
    m_frame.setDevicePixelRatio(m_to.devicePixelRatio());
    painter.drawImage(0, 0, m_frame);
}

} // namespace Widgets
