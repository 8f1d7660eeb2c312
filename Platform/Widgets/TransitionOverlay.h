#pragma once

#include "Platform/Imaging/Transition.h"

#include <QImage>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

namespace Widgets {

// Plays a transition over the widget it is made for: it covers that widget
// while the effect runs and is hidden otherwise. The frame shown depends only
// on the time since the start, so a busy machine shows fewer frames, never a
// longer effect: the last frame comes no later than the first frame after the
// duration.
class TransitionOverlay : public QWidget
{
    Q_OBJECT
public:
    // Made as a child of `covered`, following its size.
    explicit TransitionOverlay(QWidget* covered);

    // Starts the effect from one picture to the other, both of the covered
    // widget's size (see grabCovered). A cut, or a duration of 0, shows nothing.
    // An effect still running ends at once first.
    void play(const QImage& from, const QImage& to, Imaging::Transition::Effect effect,
              std::chrono::milliseconds duration = Imaging::Transition::Duration);
    // Ends a running effect at once (its last frame is the covered widget itself).
    void finish();
    bool isPlaying() const { return m_ticks.isActive(); }
    // The progress of the frame on screen, 0..1.
    qreal progress() const { return m_progress; }

    // What the covered widget shows now; an effect still running ends first.
    QImage grabCovered();

signals:
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void advance();

    QWidget* m_covered;
    // The clock runs from the start of play(), so the time a caller keeps the
    // event loop busy afterwards counts as part of the effect.
    QElapsedTimer m_clock;
    QTimer m_ticks;
    std::chrono::milliseconds m_duration{0};
    QImage m_from, m_to, m_frame;
    Imaging::Transition::Effect m_effect = Imaging::Transition::Cut;
    qreal m_progress = 0;
};

} // namespace Widgets
