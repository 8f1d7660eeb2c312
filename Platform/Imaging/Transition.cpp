#include "Transition.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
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

void drawClipped(QPainter &painter, const QImage &picture, const QSize &size, const QPainterPath &path)
{
    painter.save();
    painter.setClipPath(path);
    drawWhole(painter, picture, size);
    painter.restore();
}

// A rectangle of the given fraction of the frame, around its centre.
QRect centred(const QSize &size, qreal fraction)
{
    const int w = qRound(size.width() * fraction);
    const int h = qRound(size.height() * fraction);
    return QRect((size.width() - w) / 2, (size.height() - h) / 2, w, h);
}

// A circle around the centre that reaches the corners at fraction 1.
QPainterPath circle(const QSize &size, qreal fraction)
{
    const qreal reach = std::hypot(size.width() / 2.0, size.height() / 2.0) + 1;
    const qreal r = reach * fraction;
    QPainterPath path;
    path.addEllipse(QPointF(size.width() / 2.0, size.height() / 2.0), r, r);
    return path;
}

void drawScaled(QPainter &painter, const QImage &picture, const QSize &size, qreal fraction)
{
    if (fraction <= 0)
        return;
    // Whole pixels, so the raster engine takes its fast path for scaled copies.
    const QRect target = centred(size, fraction);
    if (target.isEmpty())
        return;
    if (picture.isNull())
        painter.fillRect(target, Qt::black);
    else
        painter.drawImage(target, picture, picture.rect());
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

void blend(QImage &target, const QImage &a, const QImage &b, int weight)
{
    const quint16 wb = quint16(weight), wa = quint16(256 - weight);
    const qsizetype bytes = qsizetype(target.width()) * 4;
    for (int y = 0; y < target.height(); ++y)
        blendRow(a.constScanLine(y), b.constScanLine(y), target.scanLine(y), bytes, wa, wb);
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
        if (p > 0)
            drawClipped(painter, to, size, circle(size, p));
        break;
    case CircleIn:
        drawWhole(painter, to, size);
        if (p < 1)
            drawClipped(painter, from, size, circle(size, 1 - p));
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
    if (target.size() != to.size() || target.format() != QImage::Format_RGB32)
        target = QImage(to.size(), QImage::Format_RGB32);
    if (effect == CrossFade) {
        const int weight = qRound(std::clamp(progress, qreal(0), qreal(1)) * 256);
        blend(target, asRgb32(from, to.size()), asRgb32(to, to.size()), weight);
        return;
    }
    QPainter painter(&target);
    paint(painter, from, to, progress, effect);
}

QImage Transition::frame(const QImage &from, const QImage &to, qreal progress, Effect effect)
{
    QImage result;
    render(result, from, to, progress, effect);
    return result;
}

} // namespace Imaging
