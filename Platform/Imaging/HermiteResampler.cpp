/*
 * Gives SeparableResampler the Hermite kernel with support 1; the kernel is zero from |t| = 1 on.
 */
#include "HermiteResampler.h"

#include "SeparableResampler.h"

#include <cmath>

namespace Imaging {

namespace {

double hermite(double t)
{
    t = std::fabs(t);
    // t = 0 gives 1, t = 0.5 gives 0.5 and t = 1 gives 0; between those it never drops below zero.
    return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
}

} // namespace

QImage HermiteResampler::resampled(const QImage &source, const QSize &size)
{
    return SeparableResampler::resampled(source, size, ResampleFilter{hermite, 1.0});
}

} // namespace Imaging
