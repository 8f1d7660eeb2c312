#pragma once

#include <QImage>
#include <QSize>

namespace Imaging {

// Resizes a picture with the bicubic convolution filter (Keys, a = -0.5, the
// Catmull-Rom spline; support 2), separably (SeparableResampler). Its negative
// lobes keep small pictures such as thumbnails sharper than the Hermite filter
// does, at the price of a slight ring along hard edges, clamped to the
// channel's range. Straight gradients come through unchanged.
class BicubicResampler
{
public:
    // As SeparableResampler::resampled: formats kept or widened the same way;
    // throws ImageError for a null source or a size below 1 × 1.
    static QImage resampled(const QImage &source, const QSize &size);
    static QImage resampled(const QImage &source, int width, int height)
    {
        return resampled(source, QSize(width, height));
    }
};

} // namespace Imaging
