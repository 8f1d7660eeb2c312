#include "ImageRotation.h"

#include "ImageError.h"

#include <QTransform>

namespace Imaging {

QImage ImageRotation::rotated(const QImage &source, int degreesCounterClockwise)
{
    if (source.isNull())
        throw ImageError(QStringLiteral("Нельзя повернуть пустое изображение."));
    if (degreesCounterClockwise % 90 != 0)
        throw ImageError(QStringLiteral("Нельзя повернуть изображение на %1°: поворачивать можно только на углы, кратные 90°.")
                             .arg(degreesCounterClockwise));

    // Qt's y axis points down, so its positive angles turn clockwise on screen.
    // For quarter turns QImage::transformed takes its exact block-rotation path.
    const int clockwise = ((-degreesCounterClockwise) % 360 + 360) % 360;
    if (clockwise == 0)
        return source.copy();
    return source.transformed(QTransform().rotate(clockwise));
}

} // namespace Imaging
