#pragma once

#include <QImage>
#include <QSize>

namespace Imaging {

// Resizes a picture with the Hermite filter (support 1, f(t) = (2|t| - 3)t² + 1),
// separably (SeparableResampler). The filter has no negative lobes, so edges
// get no halos.
class HermiteResampler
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
