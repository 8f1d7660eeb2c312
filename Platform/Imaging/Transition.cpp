#include "Transition.h"

#include "Platform/Cpu/VectorState.h"

#include <QPainter>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <latch>
#include <numeric>
#include <random>
#include <vector>

namespace Imaging {

namespace {

constexpr int BlindBands = 8;
constexpr int DissolveColumns = 24;
constexpr int DissolveRows = 16;
// The dissolve uncovers its blocks in the same order every time, so a frame
// depends on nothing but its arguments.
constexpr std::mt19937::result_type DissolveSeed = 20240611;

void drawWhole(QPainter &painter, const QImage &picture, const QSize &size)
{
    if (picture.isNull())
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    else
        painter.drawImage(0, 0, picture);
}

// Draws the picture at an offset, as much of it as stays inside the frame.
void drawShifted(QPainter &painter, const QImage &picture, const QSize &size, QPoint offset)
{
    const QRect frame(QPoint(0, 0), size);
    const QRect target = frame.intersected(frame.translated(offset));
    if (target.isEmpty())
        return;
    if (picture.isNull())
        painter.fillRect(target, Qt::black);
    else
        painter.drawImage(target.topLeft(), picture, target.translated(-offset));
}

// Draws only the part of the picture inside `part`.
void drawPart(QPainter &painter, const QImage &picture, const QRect &part)
{
    if (part.isEmpty())
        return;
    if (picture.isNull())
        painter.fillRect(part, Qt::black);
    else
        painter.drawImage(part.topLeft(), picture, part);
}

// A rectangle of the given fraction of the frame, around its centre.
QRect centred(const QSize &size, qreal fraction)
{
    const int w = qRound(size.width() * fraction);
    const int h = qRound(size.height() * fraction);
    return QRect((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

// The radius of a circle around the centre that reaches the corners at fraction 1.
qreal circleRadius(const QSize &size, qreal fraction)
{
    return (std::hypot(size.width() / 2.0, size.height() / 2.0) + 1) * fraction;
}

// The columns [first, last) of row y whose pixels have their middles inside the
// circle of radius r around the frame's centre. The circle is drawn as these
// row spans, both by a painter and straight into a frame, so the two agree to
// the pixel; a clip path would cost the raster engine several plain copies.
std::pair<int, int> chord(const QSize &size, qreal r, int y)
{
    const qreal dy = y + 0.5 - size.height() / 2.0;
    const qreal squared = r * r - dy * dy;
    if (squared <= 0)
        return {0, 0};
    const qreal half = std::sqrt(squared), middle = size.width() / 2.0;
    const int first = std::clamp(int(std::floor(middle - half - 0.5)) + 1, 0, size.width());
    const int last = std::clamp(int(std::ceil(middle + half - 0.5)), first, size.width());
    return {first, last};
}

void drawCircle(QPainter &painter, const QImage &picture, const QSize &size, qreal fraction)
{
    const qreal r = circleRadius(size, fraction);
    for (int y = 0; y < size.height(); ++y) {
        const auto [first, last] = chord(size, r, y);
        drawPart(painter, picture, QRect(first, y, last - first, 1));
    }
}

// The rows of `band` (row `top` of the frame onwards) of a circle effect: the
// over picture within the circle, the under one around it, every pixel written once.
void circleRows(QImage &band, int top, const QImage &under, const QImage &over, qreal r)
{
    const QSize size(band.width(), under.height());
    for (int y = 0; y < band.height(); ++y) {
        const auto [first, last] = chord(size, r, top + y);
        auto *out = reinterpret_cast<QRgb *>(band.scanLine(y));
        const auto *around = reinterpret_cast<const QRgb *>(under.constScanLine(top + y));
        const auto *within = reinterpret_cast<const QRgb *>(over.constScanLine(top + y));
        std::memcpy(out, around, size_t(first) * sizeof(QRgb));
        std::memcpy(out + first, within + first, size_t(last - first) * sizeof(QRgb));
        std::memcpy(out + last, around + last, size_t(size.width() - last) * sizeof(QRgb));
    }
}

// Of `count` pixels, the one nearest to the middle of pixel `at` of `length`
// pixels that stand for them: a picture shrunk by this map is the same whether it
// is drawn whole or a band of rows at a time.
int nearest(int at, int length, int count) { return int((2 * qint64(at) + 1) * count / (2 * qint64(length))); }

// The picture shrunk to `size`, each pixel the nearest of the picture's.
QImage shrunk(const QImage &picture, const QSize &size)
{
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    QImage result(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(nearest(y, size.height(), source.height())));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[nearest(x, size.width(), source.width())];
    }
    return result;
}

void drawScaled(QPainter &painter, const QImage &picture, const QSize &size, qreal fraction)
{
    if (fraction <= 0)
        return;
    const QRect target = centred(size, fraction);
    if (target.isEmpty())
        return;
    if (picture.isNull())
        painter.fillRect(target, Qt::black);
    else
        painter.drawImage(target.topLeft(), shrunk(picture, target.size()));
}

// The rows of `band` (row `top` of the frame onwards) of a zoom: the under
// picture, and the over one shrunk into `box`, as drawScaled draws it. Every
// pixel is written once, the shrinking straight from the over picture.
void zoomRows(QImage &band, int top, const QImage &under, const QImage &over, const QRect &box)
{
    const int width = band.width();
    std::vector<int> columns(size_t(std::max(box.width(), 0)));
    for (int x = 0; x < box.width(); ++x)
        columns[size_t(x)] = nearest(x, box.width(), over.width());
    for (int y = 0; y < band.height(); ++y) {
        const int row = top + y;
        auto *out = reinterpret_cast<QRgb *>(band.scanLine(y));
        const auto *behind = reinterpret_cast<const QRgb *>(under.constScanLine(row));
        if (box.isEmpty() || row < box.top() || row > box.bottom()) {
            std::memcpy(out, behind, size_t(width) * sizeof(QRgb));
            continue;
        }
        const auto *shown =
            reinterpret_cast<const QRgb *>(over.constScanLine(nearest(row - box.top(), box.height(), over.height())));
        std::memcpy(out, behind, size_t(box.left()) * sizeof(QRgb));
        QRgb *inside = out + box.left();
        for (int x = 0; x < box.width(); ++x)
            inside[x] = shown[columns[size_t(x)]];
        const int after = box.left() + box.width();
        std::memcpy(out + after, behind + after, size_t(width - after) * sizeof(QRgb));
    }
}

// Every byte of a and b weighed together, b by weight/256: exact at 0 and
// 256, and the opaque alpha byte stays opaque. The cross-fade is drawn every
// frame of every default transition, so sixteen bytes go at a time through the
// compiler's vector types (the plain loop is not vectorised at -O2).
using Bytes16 = quint8 __attribute__((vector_size(16)));
using Words16 = quint16 __attribute__((vector_size(32)));

void blendRow(const uchar *a, const uchar *b, uchar *out, qsizetype bytes, quint16 wa, quint16 wb)
{
    qsizetype i = 0;
    for (; i + 16 <= bytes; i += 16) {
        Bytes16 va, vb;
        std::memcpy(&va, a + i, 16);
        std::memcpy(&vb, b + i, 16);
        const Words16 sum = __builtin_convertvector(va, Words16) * wa + __builtin_convertvector(vb, Words16) * wb;
        const Bytes16 result = __builtin_convertvector(sum >> 8, Bytes16);
        std::memcpy(out + i, &result, 16);
    }
    for (; i < bytes; ++i)
        out[i] = uchar(quint16(a[i] * wa + b[i] * wb) >> 8);
}

// The rows of `band`, which starts at row `top` of the frame, blended from the
// same rows of a and b.
void blend(QImage &band, int top, const QImage &a, const QImage &b, int weight)
{
    const quint16 wb = quint16(weight), wa = quint16(256 - weight);
    const qsizetype bytes = qsizetype(band.width()) * 4;
    for (int y = 0; y < band.height(); ++y)
        blendRow(a.constScanLine(top + y), b.constScanLine(top + y), band.scanLine(y), bytes, wa, wb);
}

QImage asRgb32(const QImage &picture, const QSize &size)
{
    if (picture.isNull()) {
        QImage black(size, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    return picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_RGB32);
}

// The bands of the blinds, each uncovered from its top (or left) edge.
void drawBlinds(QPainter &painter, const QImage &to, const QSize &size, qreal progress, bool horizontal)
{
    const int length = horizontal ? size.height() : size.width();
    for (int band = 0; band < BlindBands; ++band) {
        const int start = band * length / BlindBands;
        const int end = (band + 1) * length / BlindBands;
        const int open = qRound((end - start) * progress);
        drawPart(painter, to, horizontal ? QRect(0, start, size.width(), open) : QRect(start, 0, open, size.height()));
    }
}

// The triangle left of the line x + y = reach, row by row: a clip of that shape
// costs the raster engine several times a plain copy.
void drawDiagonal(QPainter &painter, const QImage &to, const QSize &size, int reach)
{
    for (int y = 0; y < size.height() && y < reach; ++y)
        drawPart(painter, to, QRect(0, y, std::min(reach - y, size.width()), 1));
}

// A frame of a screen's size is drawn in horizontal bands at once, on threads of
// its own: a frame costs one to a few plain copies of its size, bound by memory
// and per-pixel work that one core does alone, and the painter of one band
// draws only the rows it owns. The pool is the frames' alone, so a band never
// waits behind a picture being decoded.
constexpr int MaxBands = 4;
constexpr int MinBandRows = 128;

// The threads that draw the bands after the first.
class BandPool : public QThreadPool
{
public:
    BandPool() { setMaxThreadCount(MaxBands - 1); }
};

QThreadPool &bandPool()
{
    static BandPool pool;
    return pool;
}

// Calls draw(band, top) for every band of the target, the first band on this
// thread. Each band is a picture over the target's own rows.
template <typename Draw>
void inBands(QImage &target, const Draw &draw)
{
    const int height = target.height();
    const int bands = std::clamp(height / MinBandRows, 1, MaxBands);
    uchar *bits = target.bits(); // detached here, before any thread writes
    const qsizetype bytesPerLine = target.bytesPerLine();
    const auto drawBand = [&](int band) {
        const int top = band * height / bands, bottom = (band + 1) * height / bands;
        QImage rows(bits + top * bytesPerLine, target.width(), bottom - top, bytesPerLine, target.format());
        draw(rows, top);
    };
    std::latch others(bands - 1);
    for (int band = 1; band < bands; ++band)
        bandPool().start([&, band] {
            drawBand(band);
            others.count_down();
        });
    drawBand(0);
    others.wait();
}

const std::vector<int> &dissolveOrder()
{
    static const std::vector<int> order = [] {
        std::vector<int> blocks(DissolveColumns * DissolveRows);
        std::iota(blocks.begin(), blocks.end(), 0);
        std::shuffle(blocks.begin(), blocks.end(), std::mt19937(DissolveSeed));
        return blocks;
    }();
    return order;
}

void drawDissolve(QPainter &painter, const QImage &to, const QSize &size, qreal progress)
{
    const std::vector<int> &order = dissolveOrder();
    const int shown = qRound(progress * qreal(order.size()));
    for (int i = 0; i < shown; ++i) {
        const int column = order[size_t(i)] % DissolveColumns, row = order[size_t(i)] / DissolveColumns;
        const int x0 = column * size.width() / DissolveColumns, x1 = (column + 1) * size.width() / DissolveColumns;
        const int y0 = row * size.height() / DissolveRows, y1 = (row + 1) * size.height() / DissolveRows;
        drawPart(painter, to, QRect(x0, y0, x1 - x0, y1 - y0));
    }
}

} // namespace

Transition::Effect Transition::effectFor(quint16 setting)
{
    const int number = setting & 0xff;
    return number < Count ? Effect(number) : CrossFade;
}

qreal Transition::progressAt(std::chrono::milliseconds elapsed, std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        return 1;
    return std::clamp(qreal(elapsed.count()) / qreal(duration.count()), qreal(0), qreal(1));
}

void Transition::paint(QPainter &painter, const QImage &from, const QImage &to, qreal progress, Effect effect)
{
    const QSize size = to.size();
    const int w = size.width(), h = size.height();
    const qreal p = std::clamp(progress, qreal(0), qreal(1));
    const QRect frame(QPoint(0, 0), size);

    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setClipRect(frame);

    switch (effect) {
    case Cut:
        drawWhole(painter, p > 0 ? to : from, size);
        break;
    case CrossFade:
        drawWhole(painter, from, size);
        painter.setOpacity(p);
        drawWhole(painter, to, size);
        break;
    case WipeRight:
        drawWhole(painter, from, size);
        drawPart(painter, to, QRect(0, 0, qRound(w * p), h));
        break;
    case WipeLeft: {
        const int x = qRound(w * (1 - p));
        drawWhole(painter, from, size);
        drawPart(painter, to, QRect(x, 0, w - x, h));
        break;
    }
    case WipeDown:
        drawWhole(painter, from, size);
        drawPart(painter, to, QRect(0, 0, w, qRound(h * p)));
        break;
    case WipeUp: {
        const int y = qRound(h * (1 - p));
        drawWhole(painter, from, size);
        drawPart(painter, to, QRect(0, y, w, h - y));
        break;
    }
    case SlideInFromLeft:
    case SlideInFromRight:
    case SlideInFromTop:
    case SlideInFromBottom:
    case PushLeft:
    case PushRight:
    case PushUp:
    case PushDown: {
        // The direction the new picture travels in.
        QPoint towards;
        switch (effect) {
        case SlideInFromLeft: case PushRight: towards = QPoint(w, 0); break;
        case SlideInFromRight: case PushLeft: towards = QPoint(-w, 0); break;
        case SlideInFromTop: case PushDown: towards = QPoint(0, h); break;
        default: towards = QPoint(0, -h); break;
        }
        const QPoint travelled(qRound(towards.x() * p), qRound(towards.y() * p));
        const bool push = effect >= PushLeft;
        if (push)
            drawShifted(painter, from, size, travelled);
        else
            drawWhole(painter, from, size);
        drawShifted(painter, to, size, travelled - towards);
        break;
    }
    case BoxOut:
        drawWhole(painter, from, size);
        drawPart(painter, to, centred(size, p));
        break;
    case BoxIn:
        drawWhole(painter, to, size);
        drawPart(painter, from, centred(size, 1 - p));
        break;
    case DoorsHorizontal: {
        const int open = qRound(w * p);
        drawWhole(painter, from, size);
        drawPart(painter, to, QRect((w - open) / 2, 0, open, h));
        break;
    }
    case DoorsVertical: {
        const int open = qRound(h * p);
        drawWhole(painter, from, size);
        drawPart(painter, to, QRect(0, (h - open) / 2, w, open));
        break;
    }
    case CircleOut:
        drawWhole(painter, from, size);
        drawCircle(painter, to, size, p);
        break;
    case CircleIn:
        drawWhole(painter, to, size);
        drawCircle(painter, from, size, 1 - p);
        break;
    case ZoomIn:
        drawWhole(painter, from, size);
        drawScaled(painter, to, size, p);
        break;
    case ZoomOut:
        drawWhole(painter, to, size);
        drawScaled(painter, from, size, 1 - p);
        break;
    case DiagonalWipe:
        drawWhole(painter, from, size);
        drawDiagonal(painter, to, size, qRound((w + h) * p));
        break;
    case BlindsHorizontal:
    case BlindsVertical:
        drawWhole(painter, from, size);
        drawBlinds(painter, to, size, p, effect == BlindsHorizontal);
        break;
    case BlockDissolve:
        drawWhole(painter, from, size);
        drawDissolve(painter, to, size, p);
        break;
    }
    painter.restore();
}

void Transition::render(QImage &target, const QImage &from, const QImage &to, qreal progress, Effect effect)
{
    // A frame follows the painting of the one before; this thread draws a band too.
    Cpu::clearWideVectorState();
    if (target.size() != to.size() || target.format() != QImage::Format_RGB32)
        target = QImage(to.size(), QImage::Format_RGB32);
    const qreal p = std::clamp(progress, qreal(0), qreal(1));
    if (effect == CrossFade) {
        const int weight = qRound(p * 256);
        const QImage a = asRgb32(from, to.size()), b = asRgb32(to, to.size());
        inBands(target, [&](QImage &band, int top) { blend(band, top, a, b, weight); });
        return;
    }
    const bool zoom = effect == ZoomIn || effect == ZoomOut;
    if (zoom || effect == CircleOut || effect == CircleIn) {
        // The new picture grows over the old one, or the old one shrinks away from over the new.
        const bool grows = effect == ZoomIn || effect == CircleOut;
        const QImage under = asRgb32(grows ? from : to, to.size()), over = asRgb32(grows ? to : from, to.size());
        const qreal fraction = grows ? p : 1 - p;
        if (zoom) {
            const QRect box = fraction > 0 ? centred(to.size(), fraction) : QRect();
            inBands(target, [&](QImage &band, int top) { zoomRows(band, top, under, over, box); });
        } else {
            const qreal r = circleRadius(to.size(), fraction);
            inBands(target, [&](QImage &band, int top) { circleRows(band, top, under, over, r); });
        }
        return;
    }
    inBands(target, [&](QImage &band, int top) {
        QPainter painter(&band);
        painter.translate(0, -top);
        paint(painter, from, to, progress, effect);
    });
}

QImage Transition::frame(const QImage &from, const QImage &to, qreal progress, Effect effect)
{
    QImage result;
    render(result, from, to, progress, effect);
    return result;
}

} // namespace Imaging
