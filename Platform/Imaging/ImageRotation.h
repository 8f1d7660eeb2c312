#pragma once

#include <QImage>

namespace Imaging {

// Turns a picture by a multiple of 90 degrees, pixel for pixel (no smoothing
// is needed or applied).
class ImageRotation
{
public:
    // Positive degrees turn counter-clockwise as seen on screen, negative ones
    // clockwise: 90 brings the top-left corner to the bottom-left, -90 brings
    // it to the top-right; ±180 and 0 (or any multiple of 360) as expected.
    // Returns a new picture; the source is only read. Throws ImageError for a
    // null picture or an angle that is not a multiple of 90.
    static QImage rotated(const QImage &source, int degreesCounterClockwise);
};

} // namespace Imaging
