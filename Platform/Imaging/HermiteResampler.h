#pragma once

#include <QImage>
#include <QSize>

namespace Imaging {

// Resizes a picture with the Hermite filter (support 1, f(t) = (2|t| - 3)t² + 1),
// separably: rows, then columns, or the other way round when that is cheaper.
// When shrinking, the filter is widened by the scale factor so every source
// pixel counts; enlarging interpolates between neighbours. The filter has no
// negative lobes, so edges get no halos and a flat colour stays exactly that
// colour.
class HermiteResampler
{
public:
    // A new picture of the given size; the source is only read. Grayscale
    // pictures (including black-and-white palettes) stay Format_Grayscale8,
    // RGB888 and RGB32 keep their format, pictures with transparency come back
    // as Format_ARGB32_Premultiplied, anything else as Format_RGB32.
    // Throws ImageError for a null source or a size below 1 × 1.
    static QImage resampled(const QImage &source, const QSize &size);
    static QImage resampled(const QImage &source, int width, int height)
    {
        return resampled(source, QSize(width, height));
    }
};

} // namespace Imaging
