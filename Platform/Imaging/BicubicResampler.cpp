/*
 * Gives SeparableResampler the Keys cubic kernel with support 2; the kernel is zero from |t| = 2
 * on.
 */
#include "BicubicResampler.h"

#include "SeparableResampler.h"

#include <cmath>

namespace Imaging {

namespace {

// Keys' cubic convolution kernel with a = -0.5.
double bicubic(double t)
{
    constexpr double a = -0.5;
    t = std::fabs(t);
    // At t = 0 the kernel is 1 and at t = 1 both pieces give 0; at t = 1.5 the outer piece gives
    // -0.0625, the negative lobe.
    if (t < 1.0)
        return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    if (t < 2.0)
        return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
    return 0.0;
}

} // namespace

QImage BicubicResampler::resampled(const QImage &source, const QSize &size)
{
    return SeparableResampler::resampled(source, size, ResampleFilter{bicubic, 2.0});
}

} // namespace Imaging
