#include "SeparableResampler.h"

#include "ImageError.h"
#include "Platform/Cpu/VectorState.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Imaging {

namespace {

// Weights are fixed-point with this many fractional bits: fine enough for the
// thousands of tiny weights of a drastic reduction, while 8-bit samples under
// weights summing to exactly 1 (with negative lobes, to at most about 1.3 in
// absolute value) keep the sum well inside 32 bits.
constexpr int WeightBits = 22;
constexpr int WeightOne = 1 << WeightBits;
constexpr int Rounding = 1 << (WeightBits - 1);

// For every output column (or row): the first source index it reads and the
// integer weights of the source pixels from there on, summing to WeightOne.
struct Contributions
{
    std::vector<int> first;
    std::vector<int> count;
    std::vector<int32_t> weights; // `stride` entries per output index
    int stride = 0;

    double averageTaps() const
    {
        double sum = 0;
        for (int c : count)
            sum += c;
        return count.empty() ? 0 : sum / double(count.size());
    }
};

Contributions contributions(int inSize, int outSize, const ResampleFilter &filter)
{
    const double scale = double(inSize) / double(outSize);
    const double filterScale = std::max(scale, 1.0); // widen the filter when shrinking
    const double support = filter.support * filterScale;

    Contributions result;
    result.stride = int(std::ceil(support)) * 2 + 2;
    result.first.resize(size_t(outSize));
    result.count.resize(size_t(outSize));
    result.weights.assign(size_t(outSize) * size_t(result.stride), 0);
    std::vector<double> w(size_t(result.stride));

    for (int i = 0; i < outSize; ++i) {
        // Pixel centres are at half-integers in both grids.
        const double center = (i + 0.5) * scale;
        int lo = std::max(0, int(std::floor(center - support + 0.5)));
        int hi = std::min(inSize, int(std::floor(center + support + 0.5)));
        hi = std::min(hi, lo + result.stride);

        double total = 0;
        for (int x = lo; x < hi; ++x) {
            w[size_t(x - lo)] = filter.weight((x + 0.5 - center) / filterScale);
            total += w[size_t(x - lo)];
        }
        // Drop the zero weights at both ends so the inner loops do less.
        while (hi > lo && w[size_t(hi - 1 - lo)] == 0.0)
            --hi;
        int skip = 0;
        while (lo + skip < hi && w[size_t(skip)] == 0.0)
            ++skip;

        int32_t *dst = &result.weights[size_t(i) * size_t(result.stride)];
        if (total <= 0.0 || lo + skip >= hi) {
            // Cannot happen with a support of at least one pixel, but never divide by zero.
            result.first[size_t(i)] = std::clamp(int(center), 0, inSize - 1);
            result.count[size_t(i)] = 1;
            dst[0] = WeightOne;
            continue;
        }
        result.first[size_t(i)] = lo + skip;
        result.count[size_t(i)] = hi - lo - skip;

        // Round to fixed point and give the rounding error to the largest
        // weight, so the weights sum to exactly one.
        int32_t sum = 0;
        int largest = 0;
        for (int j = 0; j < result.count[size_t(i)]; ++j) {
            dst[j] = int32_t(std::lround(w[size_t(j + skip)] / total * WeightOne));
            sum += dst[j];
            if (dst[j] > dst[largest])
                largest = j;
        }
        dst[largest] += WeightOne - sum;
    }
    return result;
}

inline uchar toByte(int32_t acc)
{
    // A filter with negative lobes overshoots at sharp edges, both ways.
    return uchar(std::clamp<int32_t>(acc >> WeightBits, 0, 255));
}

// Resamples along rows: every row of `src` becomes a row of `dst`, narrower or wider.
template <int Channels>
void resampleRows(const QImage &src, QImage &dst, const Contributions &c)
{
    const int outWidth = dst.width();
    for (int y = 0; y < src.height(); ++y) {
        const uchar *in = src.constScanLine(y);
        uchar *out = dst.scanLine(y);
        for (int x = 0; x < outWidth; ++x) {
            const int32_t *w = &c.weights[size_t(x) * size_t(c.stride)];
            const uchar *p = in + size_t(c.first[size_t(x)]) * Channels;
            const int taps = c.count[size_t(x)];
            int32_t acc[Channels];
            for (int ch = 0; ch < Channels; ++ch)
                acc[ch] = Rounding;
            for (int j = 0; j < taps; ++j, p += Channels)
                for (int ch = 0; ch < Channels; ++ch)
                    acc[ch] += w[j] * p[ch];
            for (int ch = 0; ch < Channels; ++ch)
                out[x * Channels + ch] = toByte(acc[ch]);
        }
    }
}

// acc[i] += weight * in[i] over a row. The fixed-length blocks and the
// restrict qualifiers let the compiler vectorise it at the project's -O2.
void accumulateRow(int32_t *__restrict acc, const uchar *__restrict in, int32_t weight, size_t count)
{
    constexpr size_t Block = 32;
    size_t i = 0;
    for (; i + Block <= count; i += Block)
        for (size_t k = 0; k < Block; ++k)
            acc[i + k] += weight * in[i + k];
    for (; i < count; ++i)
        acc[i] += weight * in[i];
}

// Resamples along columns: each output row is a weighted sum of whole source
// rows, which keeps the inner loop running straight through memory.
void resampleColumns(const QImage &src, QImage &dst, const Contributions &c, int channels)
{
    const size_t rowBytes = size_t(src.width()) * size_t(channels);
    std::vector<int32_t> acc(rowBytes);
    for (int y = 0; y < dst.height(); ++y) {
        std::fill(acc.begin(), acc.end(), Rounding);
        const int32_t *w = &c.weights[size_t(y) * size_t(c.stride)];
        const int first = c.first[size_t(y)];
        for (int j = 0; j < c.count[size_t(y)]; ++j)
            accumulateRow(acc.data(), src.constScanLine(first + j), w[j], rowBytes);
        uchar *out = dst.scanLine(y);
        for (size_t i = 0; i < rowBytes; ++i)
            out[i] = toByte(acc[i]);
    }
}

void resampleRows(const QImage &src, QImage &dst, const Contributions &c, int channels)
{
    switch (channels) {
    case 1: resampleRows<1>(src, dst, c); break;
    case 3: resampleRows<3>(src, dst, c); break;
    default: resampleRows<4>(src, dst, c); break;
    }
}

// The source in a layout of 8-bit channels that can be filtered one by one.
QImage workingImage(const QImage &source)
{
    switch (source.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return source;
    default:
        break;
    }
    // Colour must be premultiplied by alpha before filtering, or the colour of
    // invisible pixels bleeds into the visible ones.
    if (source.hasAlphaChannel())
        return source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Black-and-white and grey palettes (scanned line art) shrink into grey.
    if (source.format() == QImage::Format_Grayscale16 || (source.colorCount() > 0 && source.isGrayscale()))
        return source.convertToFormat(QImage::Format_Grayscale8);
    return source.convertToFormat(QImage::Format_RGB32);
}

int channelsOf(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Grayscale8: return 1;
    case QImage::Format_RGB888: return 3;
    default: return 4;
    }
}

} // namespace

QImage SeparableResampler::resampled(const QImage &source, const QSize &size, const ResampleFilter &filter)
{
    if (source.isNull())
        throw ImageError(QStringLiteral("Нельзя изменить размер пустого изображения."));
    if (size.width() < 1 || size.height() < 1)
        throw ImageError(QStringLiteral("Нельзя изменить размер изображения на %1 × %2 точек.").arg(size.width()).arg(size.height()));

    Cpu::clearWideVectorState();
    const QImage src = workingImage(source);
    const QImage::Format format = src.format();
    const int channels = channelsOf(format);
    const int inW = src.width(), inH = src.height();
    const int outW = size.width(), outH = size.height();

    auto allocate = [&](int w, int h) {
        QImage image(w, h, format);
        if (image.isNull())
            throw ImageError(QStringLiteral("Не хватает памяти, чтобы изменить размер изображения на %1 × %2 точек.").arg(w).arg(h));
        return image;
    };

    // A dimension that keeps its size needs no pass at all (the weights would be 1 and 0).
    const bool scaleX = outW != inW;
    const bool scaleY = outH != inH;
    QImage result;
    if (!scaleX && !scaleY) {
        result = src.copy();
    } else if (!scaleY) {
        result = allocate(outW, inH);
        resampleRows(src, result, contributions(inW, outW, filter), channels);
    } else if (!scaleX) {
        result = allocate(inW, outH);
        resampleColumns(src, result, contributions(inH, outH, filter), channels);
    } else {
        const Contributions cx = contributions(inW, outW, filter);
        const Contributions cy = contributions(inH, outH, filter);
        // Both orders give practically the same picture; take the cheaper one.
        // A tap along a row costs about three along a column, whose inner loop
        // runs over a whole row at once (measured on A4 pages).
        constexpr double RowTapCost = 3.0;
        const double rowsFirst =
            RowTapCost * double(inH) * outW * cx.averageTaps() + double(outH) * outW * cy.averageTaps();
        const double columnsFirst =
            double(outH) * inW * cy.averageTaps() + RowTapCost * double(outH) * outW * cx.averageTaps();
        result = allocate(outW, outH);
        if (rowsFirst <= columnsFirst) {
            QImage between = allocate(outW, inH);
            resampleRows(src, between, cx, channels);
            resampleColumns(between, result, cy, channels);
        } else {
            QImage between = allocate(inW, outH);
            resampleColumns(src, between, cy, channels);
            resampleRows(between, result, cx, channels);
        }
    }
    result.setDotsPerMeterX(source.dotsPerMeterX());
    result.setDotsPerMeterY(source.dotsPerMeterY());
    return result;
}

} // namespace Imaging
