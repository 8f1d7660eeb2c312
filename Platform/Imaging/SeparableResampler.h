#pragma once

#include <QImage>
#include <QSize>

namespace Imaging {

// A symmetric reconstruction filter: its weight at a distance t (in source
// pixels, t ≥ 0 given as |t|) and the distance beyond which the weight is 0.
struct ResampleFilter
{
    double (*weight)(double t);
    double support;
};

// Resizes a picture separably with a given filter: rows, then columns, or the
// other way round when that is cheaper. When shrinking, the filter is widened
// by the scale factor so every source pixel counts; enlarging interpolates
// between neighbours. Weights of every output pixel sum to exactly one, so a
// flat colour stays exactly that colour; what a filter with negative lobes
// overshoots at an edge is clamped to the channel's range.
class SeparableResampler
{
public:
    // A new picture of the given size; the source is only read. Grayscale
    // pictures (including black-and-white palettes) stay Format_Grayscale8,
    // RGB888 and RGB32 keep their format, pictures with transparency come back
    // as Format_ARGB32_Premultiplied, anything else as Format_RGB32.
    // Throws ImageError for a null source or a size below 1 × 1.
    static QImage resampled(const QImage &source, const QSize &size, const ResampleFilter &filter);
};

} // namespace Imaging
