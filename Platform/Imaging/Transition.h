#pragma once

#include <QImage>

#include <chrono>

class QPainter;

namespace Imaging {

// The effects that lead from one picture to the next, numbered as the
// settings store them. Each frame is a pure function of the two pictures, the
// progress (0 = the old picture whole, 1 = the new one whole) and the effect,
// so whoever animates it maps time to progress and may drop frames without
// stretching the effect.
class Transition
{
public:
    enum Effect {
        Cut = 0,
        CrossFade = 1,
        WipeRight = 2,       // the new picture uncovered from the left edge
        WipeLeft = 3,
        WipeDown = 4,
        WipeUp = 5,
        SlideInFromLeft = 6, // the new picture moves in over the old
        SlideInFromRight = 7,
        SlideInFromTop = 8,
        SlideInFromBottom = 9,
        PushLeft = 10,       // the new picture pushes the old one out
        PushRight = 11,
        PushUp = 12,
        PushDown = 13,
        BoxOut = 14,         // a growing rectangle from the centre
        BoxIn = 15,          // the old picture shrinks to the centre as a rectangle
        DoorsHorizontal = 16, // opens left and right from the vertical centre line
        DoorsVertical = 17,   // opens up and down from the horizontal centre line
        CircleOut = 18,
        CircleIn = 19,
        ZoomIn = 20,          // the new picture grows from the centre
        ZoomOut = 21,         // the old picture shrinks away into the centre
        DiagonalWipe = 22,    // from the top left corner to the bottom right
        BlindsHorizontal = 23,
        BlindsVertical = 24,
        BlockDissolve = 25,
    };

    // Effects 0..Count-1 exist; a random choice takes one of 0..RandomCount-1.
    static constexpr int Count = 26;
    static constexpr int RandomCount = 25;
    static constexpr std::chrono::milliseconds Duration{400};

    // The effect a stored setting names: its low byte, and the cross-fade for
    // a number that names no effect.
    static Effect effectFor(quint16 setting);

    // The progress after `elapsed` of an effect lasting `duration`, 0..1.
    static qreal progressAt(std::chrono::milliseconds elapsed, std::chrono::milliseconds duration = Duration);

    // Paints the frame over the rectangle (0, 0, to.size()) of the painter's
    // device. Both pictures have that size; a null `from` counts as black.
    // Progress is clamped to 0..1; the cut shows the new picture as soon as
    // progress is above 0.
    static void paint(QPainter &painter, const QImage &from, const QImage &to, qreal progress, Effect effect);

    // The frame as a picture of the new picture's size, in Format_RGB32.
    static QImage frame(const QImage &from, const QImage &to, qreal progress, Effect effect);
    // The same into a picture kept from frame to frame (made the right size and
    // format when it is not), so an animation allocates nothing per frame. A
    // large frame is drawn in bands of rows on a few threads at once; the
    // cross-fade, the circles and the zooms are computed here directly, row by
    // row, each pixel written once, and give what paint() gives to the pixel.
    static void render(QImage &target, const QImage &from, const QImage &to, qreal progress, Effect effect);
};

} // namespace Imaging
