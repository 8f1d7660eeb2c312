#include "ImageRotation.h"

#include "ImageError.h"

#include <QTransform>

namespace Imaging {

QImage ImageRotation::rotated(const QImage &source, int degreesCounterClockwise)
{
    if (source.isNull())
        throw ImageError(QStringLiteral("Cannot rotate an empty picture"));
    if (degreesCounterClockwise % 90 != 0)
        throw ImageError(QStringLiteral("Cannot rotate by %1 degrees: only quarter turns are supported")
                             .arg(degreesCounterClockwise));

    // Qt's y axis points down, so its positive angles turn clockwise on screen.
    // For quarter turns QImage::transformed takes its exact block-rotation path.
    const int clockwise = ((-degreesCounterClockwise) % 360 + 360) % 360;
    if (clockwise == 0)
        return source.copy();
    return source.transformed(QTransform().rotate(clockwise));
}

} // namespace Imaging
