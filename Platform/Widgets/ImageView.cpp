/*
 * Draws one picture in a scroll area, mapping between viewport and picture pixels through m_scale
 * and origin(), and keeps the scroll bars' ranges in step with the zoomed size. Painting scales
 * only the visible piece; a smoothed copy is cached in m_rendered and made again only when its
 * picture, scale, source rectangle, filter or size changes. Zooming, scrolling and resizing
 * restart the m_settle timer; while it runs, drawing is unsmoothed, and its timeout repaints with
 * smoothing. Mouse handling either pans the picture or draws, moves and resizes the selection,
 * depending on whether selection is enabled.
 */
#include "Platform/Widgets/ImageView.h"

#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/ImageError.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace Widgets {

namespace {

// The smallest scale, 0.1 %, which also keeps mapToImage from dividing by zero.
constexpr double MinimumScale = 0.001;
// How near an edge of the selection, in screen pixels, a press takes hold of it.
constexpr double EdgeReach = 5.0;
constexpr int HandleSize = 6;
// Black at 110 of 255 opacity, laid over the picture outside the selection.
const QColor Shade(0, 0, 0, 110);

} // namespace

ImageView::ImageView(QWidget* parent) : QAbstractScrollArea(parent)
{
    m_settle.setSingleShot(true);
    // The timeout only repaints; paintPicture then finds the timer inactive and smooths.
    connect(&m_settle, &QTimer::timeout, viewport(), qOverload<>(&QWidget::update));
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::OpenHandCursor);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

void ImageView::setImage(QImage image)
{
    m_image = std::move(image);
    // Releases the old smoothed copy at once.
    m_rendered = Rendered();
    // Recorded before clearing, so selectionChanged fires only when there was a selection to lose.
    const bool hadSelection = hasSelection();
    m_selection = QRect();
    const double old = m_scale;
    if (m_shrinkToFit)
        m_scale = fittedScale();
    updateScrollBars();
    setScrollPosition(QPoint(0, 0));
    unsettle();
    viewport()->update();
    if (m_scale != old)
        emit zoomChanged(zoom());
    if (hadSelection)
        emit selectionChanged(m_selection);
}

void ImageView::setZoom(double percent)
{
    m_shrinkToFit = false;
    // Clamped to MinimumScale, so a zoom of 0 or below becomes 0.1 %; the viewport's centre is the
    // point kept still.
    applyScale(std::max(percent / 100.0, MinimumScale), QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void ImageView::setShrinkToFit(bool on)
{
    m_shrinkToFit = on;
    // Turning it off leaves the current scale as it is.
    if (on)
        applyScale(fittedScale(), QPointF());
}

void ImageView::setFilter(Filter filter)
{
    m_filter = filter;
    viewport()->update();
}

QPoint ImageView::scrollPosition() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void ImageView::setScrollPosition(const QPoint& position)
{
    horizontalScrollBar()->setValue(position.x());
    verticalScrollBar()->setValue(position.y());
}

void ImageView::setBackgroundColor(const QColor& color)
{
    QPalette palette = viewport()->palette();
    palette.setColor(viewport()->backgroundRole(), color);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
}

QPointF ImageView::mapToImage(const QPointF& viewportPoint) const
{
    // Example: at 200 % with origin (10, 0), viewport point (30, 40) falls on picture point (10,
    // 20).
    return (viewportPoint - origin()) / m_scale;
}

QPointF ImageView::mapFromImage(const QPointF& imagePoint) const
{
    return origin() + imagePoint * m_scale;
}

void ImageView::setSelectionEnabled(bool on)
{
    m_selectionEnabled = on;
    viewport()->setCursor(on ? Qt::CrossCursor : Qt::OpenHandCursor);
}

void ImageView::setSelection(const QRect& rect)
{
    // Normalized first so a rectangle with a negative width is flipped, then intersected with the
    // picture; an empty result becomes a null QRect, the one form kept for none.
    QRect clipped = rect.normalized() & m_image.rect();
    if (clipped.isEmpty())
        clipped = QRect();
    if (clipped == m_selection)
        return;
    m_selection = clipped;
    viewport()->update();
    emit selectionChanged(m_selection);
}

double ImageView::fittedScale() const
{
    if (m_image.isNull())
        return 1.0;
    // The room without scroll bars: a fitted picture never needs them.
    const QSize room = maximumViewportSize();
    // Example: a 4000×3000 picture in a 1000×800 room gives min(1, 0.25, 0.267) = 0.25; a picture
    // smaller than the room stays at 1.
    const double scale = std::min({1.0, double(room.width()) / m_image.width(), double(room.height()) / m_image.height()});
    return std::max(scale, MinimumScale);
}

QSize ImageView::zoomedSize() const
{
    if (m_image.isNull())
        return QSize(0, 0);
    // Rounded to the nearest pixel and never below one: a 3-pixel side at scale 0.1 gives int(0.3
    // + 0.5) = 0, raised to 1.
    return QSize(std::max(1, int(m_image.width() * m_scale + 0.5)), std::max(1, int(m_image.height() * m_scale + 0.5)));
}

QPointF ImageView::origin() const
{
    const QSize content = zoomedSize();
    const QSize room = viewport()->size();
    // A picture smaller than the window stands in its middle; a larger one moves with the scroll bars.
    const int x = content.width() < room.width() ? (room.width() - content.width()) / 2 : -horizontalScrollBar()->value();
    const int y = content.height() < room.height() ? (room.height() - content.height()) / 2 : -verticalScrollBar()->value();
    return QPointF(x, y);
}

void ImageView::applyScale(double scale, const QPointF& keepViewportPoint)
{
    // Taken before m_scale changes, since mapToImage uses the old scale and origin.
    const QPointF kept = mapToImage(keepViewportPoint);
    const double old = m_scale;
    m_scale = scale;
    updateScrollBars();
    // Scroll so that the picture point that was under keepViewportPoint is there again.
    const QPointF wanted = kept * m_scale - keepViewportPoint;
    // The scroll bars clamp a value outside their new range.
    setScrollPosition(QPoint(qRound(wanted.x()), qRound(wanted.y())));
    unsettle();
    viewport()->update();
    if (m_scale != old)
        emit zoomChanged(zoom());
}

void ImageView::updateScrollBars()
{
    const QSize content = zoomedSize();
    const QSize room = viewport()->size();
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - room.width()));
    verticalScrollBar()->setRange(0, std::max(0, content.height() - room.height()));
    horizontalScrollBar()->setPageStep(room.width());
    verticalScrollBar()->setPageStep(room.height());
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void ImageView::unsettle()
{
    // With a delay of 0 the timer never runs, so the next paint smooths at once.
    if (m_settleDelay > 0)
        m_settle.start(m_settleDelay);
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_shrinkToFit) {
        const double old = m_scale;
        m_scale = fittedScale();
        if (m_scale != old)
            emit zoomChanged(zoom());
    }
    updateScrollBars();
    unsettle();
}

void ImageView::scrollContentsBy(int, int)
{
    // Restarts the settle timer as well as repainting, so scrolling draws unsmoothed until it
    // stops.
    unsettle();
    viewport()->update();
}

void ImageView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    if (m_image.isNull())
        return;
    paintPicture(painter, event->rect());
    if (hasSelection())
        paintSelection(painter);
}

void ImageView::paintPicture(QPainter& painter, const QRect& visible)
{
    const QRectF onScreen(origin(), QSizeF(zoomedSize()));
    const QRectF shown = onScreen & QRectF(visible);
    if (shown.isEmpty())
        return;
    // The picture pixels in sight, whole pixels, and where they land on the screen.
    const QPointF from = mapToImage(shown.topLeft()), to = mapToImage(shown.bottomRight());
    // floor and ceil widen the span to whole picture pixels so partly visible edge pixels are
    // drawn, and the -1 makes the corner inclusive; at scale 2 a screen span 0 to 101 maps to 0 to
    // 50.5, giving pixels 0 to 50.
    const QRect source = QRect(QPoint(int(std::floor(from.x())), int(std::floor(from.y()))),
                               QPoint(int(std::ceil(to.x())) - 1, int(std::ceil(to.y())) - 1))
        & m_image.rect();
    if (source.isEmpty())
        return;
    const QRectF target(mapFromImage(source.topLeft()), QSizeF(source.size()) * m_scale);

    // At 100 % there is nothing to smooth, and while the settle timer runs the unsmoothed
    // drawImage keeps scrolling fast.
    const bool smooth = m_filter != Filter::None && m_scale != 1.0 && !m_settle.isActive();
    if (!smooth) {
        painter.drawImage(target, m_image, QRectF(source));
        return;
    }
    const QSize size(std::max(1, qRound(target.width())), std::max(1, qRound(target.height())));
    // The cached copy is reused only when all five match: picture, scale, source rectangle, filter
    // and output size.
    if (m_rendered.imageKey != m_image.cacheKey() || m_rendered.scale != m_scale || m_rendered.source != source
        || m_rendered.filter != m_filter || m_rendered.picture.size() != size) {
        try {
            const QImage part = m_image.copy(source);
            m_rendered.picture = m_filter == Filter::Hermite
                ? Imaging::HermiteResampler::resampled(part, size)
                : part.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        } catch (const Imaging::ImageError&) {
            // A picture the filter cannot take is still shown, unsmoothed.
            painter.drawImage(target, m_image, QRectF(source));
            return;
        }
        // The key fields are stored only after a successful resample, so a failure leaves the
        // cache to be tried again on the next paint.
        m_rendered.imageKey = m_image.cacheKey();
        m_rendered.scale = m_scale;
        m_rendered.source = source;
        m_rendered.filter = m_filter;
    }
    painter.drawImage(target.topLeft(), m_rendered.picture);
}

QRectF ImageView::selectionOnScreen() const
{
    return QRectF(mapFromImage(m_selection.topLeft()), QSizeF(m_selection.size()) * m_scale);
}

void ImageView::paintSelection(QPainter& painter)
{
    const QRectF picture(origin(), QSizeF(zoomedSize()));
    const QRectF frame = selectionOnScreen();
    // The picture outside the selection is shaded.
    QPainterPath outside;
    outside.addRect(picture);
    QPainterPath inside;
    inside.addRect(frame);
    // Shading only the picture, not the whole window, leaves the background around a centred
    // picture untouched.
    painter.fillPath(outside.subtracted(inside), Shade);

    // Inset half a pixel so the one-pixel lines fall on pixel centres; a white line under the
    // dashed black one keeps the frame visible on both dark and light pictures.
    const QRectF line = frame.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(line);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(line);

    const double xs[] = {frame.left(), frame.center().x(), frame.right()};
    const double ys[] = {frame.top(), frame.center().y(), frame.bottom()};
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != 1 || j != 1) // eight handles: the corners and the middles of the sides
                painter.drawRect(QRectF(xs[i] - HandleSize / 2.0, ys[j] - HandleSize / 2.0, HandleSize, HandleSize));
}

int ImageView::edgesAt(const QPointF& p) const
{
    if (!hasSelection())
        return NoEdge;
    const QRectF s = selectionOnScreen();
    // A band EdgeReach wide around the rectangle on each axis, so a press just outside a corner
    // still takes both of its edges.
    const bool withinX = p.x() >= s.left() - EdgeReach && p.x() <= s.right() + EdgeReach;
    const bool withinY = p.y() >= s.top() - EdgeReach && p.y() <= s.bottom() + EdgeReach;
    int edges = NoEdge;
    // When the rectangle is narrower than twice EdgeReach both tests could hold; else-if lets left
    // win over right, as top wins over bottom below.
    if (withinY && std::abs(p.x() - s.left()) <= EdgeReach)
        edges |= LeftEdge;
    else if (withinY && std::abs(p.x() - s.right()) <= EdgeReach)
        edges |= RightEdge;
    if (withinX && std::abs(p.y() - s.top()) <= EdgeReach)
        edges |= TopEdge;
    else if (withinX && std::abs(p.y() - s.bottom()) <= EdgeReach)
        edges |= BottomEdge;
    // Inside only when no edge is near, so in a small rectangle most presses resize rather than
    // move.
    if (edges == NoEdge && s.contains(p))
        edges = Inside;
    return edges;
}

void ImageView::updateCursor(const QPointF& viewportPoint)
{
    if (!m_selectionEnabled)
        return;
    Qt::CursorShape shape = Qt::CrossCursor;
    switch (edgesAt(viewportPoint)) {
    // The cases are Edge bit sums: LeftEdge | TopEdge is 3, RightEdge | BottomEdge is 12.
    case LeftEdge | TopEdge:
    case RightEdge | BottomEdge: shape = Qt::SizeFDiagCursor; break;
    case RightEdge | TopEdge:
    case LeftEdge | BottomEdge: shape = Qt::SizeBDiagCursor; break;
    case LeftEdge:
    case RightEdge: shape = Qt::SizeHorCursor; break;
    case TopEdge:
    case BottomEdge: shape = Qt::SizeVerCursor; break;
    case Inside: shape = Qt::SizeAllCursor; break;
    default: break;
    }
    viewport()->setCursor(shape);
}

QPointF ImageView::clampedToImage(const QPointF& p) const
{
    // Clamped to the width and height themselves, not one less, because selection corners lie
    // between pixels and may sit on the far edge.
    return QPointF(std::clamp(p.x(), 0.0, double(m_image.width())), std::clamp(p.y(), 0.0, double(m_image.height())));
}

void ImageView::dragSelection(const QPointF& imagePoint)
{
    QRectF r;
    if (m_dragEdges == NoEdge) {
        // Spans from the press point to the pointer inside the picture; normalized so dragging up
        // or left works.
        r = QRectF(m_pressImagePoint, clampedToImage(imagePoint)).normalized();
    } else if (m_dragEdges == Inside) {
        // Moved whole: the size stays, the rectangle stops at the picture's edges.
        const QPointF delta = imagePoint - m_pressImagePoint;
        r = m_pressSelection.translated(delta);
        // Example: a 100-wide selection on a 300-wide picture dragged to left 250 is stopped at
        // 200.
        r.moveLeft(std::clamp(r.left(), 0.0, m_image.width() - r.width()));
        r.moveTop(std::clamp(r.top(), 0.0, m_image.height() - r.height()));
    } else {
        // Both corners move by the drag distance and are clamped, only the held edges take the
        // moved values, and normalized() lets an edge dragged past its opposite flip the
        // rectangle.
        const QPointF p = clampedToImage(m_pressSelection.topLeft() + (imagePoint - m_pressImagePoint));
        const QPointF q = clampedToImage(m_pressSelection.bottomRight() + (imagePoint - m_pressImagePoint));
        r = m_pressSelection;
        if (m_dragEdges & LeftEdge)
            r.setLeft(p.x());
        if (m_dragEdges & TopEdge)
            r.setTop(p.y());
        if (m_dragEdges & RightEdge)
            r.setRight(q.x());
        if (m_dragEdges & BottomEdge)
            r.setBottom(q.y());
        r = r.normalized();
    }
    // Rounded to whole picture pixels; width and height come from the rounded corners, so x2 stays
    // left() + width().
    const int x1 = qRound(r.left()), y1 = qRound(r.top()), x2 = qRound(r.right()), y2 = qRound(r.bottom());
    // Kept even while empty, so the drawing can go on; the release drops an empty one.
    const QRect next(x1, y1, x2 - x1, y2 - y1);
    if (next != m_selection) {
        m_selection = next;
        viewport()->update();
        // A rectangle still empty while drawing is reported as a null QRect.
        emit selectionChanged(hasSelection() ? m_selection : QRect());
    }
}

void ImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_image.isNull()) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    const QPointF at = event->position();
    if (m_selectionEnabled) {
        m_dragEdges = edgesAt(at);
        m_pressSelection = QRectF(m_selection);
        // A new rectangle starts at a clamped point; a held selection keeps the raw point, so the
        // drag distance is measured from exactly where the press fell.
        m_pressImagePoint = m_dragEdges == NoEdge ? clampedToImage(mapToImage(at)) : mapToImage(at);
        if (m_dragEdges == NoEdge)
            dragSelection(m_pressImagePoint);
    } else {
        m_pressScroll = scrollPosition();
        m_pressViewportPoint = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
}

void ImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        updateCursor(event->position());
        return;
    }
    if (m_selectionEnabled)
        dragSelection(mapToImage(event->position()));
    else
        setScrollPosition(m_pressScroll - (event->position().toPoint() - m_pressViewportPoint));
}

void ImageView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    if (m_selectionEnabled) {
        // A click without a drag leaves an empty but non-null rectangle, dropped here without a
        // signal: dragSelection has already sent the null QRect for it.
        if (m_selection.isEmpty() && m_selection != QRect()) {
            m_selection = QRect();
            viewport()->update();
        }
        updateCursor(event->position());
    } else {
        viewport()->setCursor(Qt::OpenHandCursor);
    }
}

void ImageView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked(mapToImage(event->position()));
}

void ImageView::wheelEvent(QWheelEvent* event)
{
    if (!m_wheelZooms) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // 120 units of angleDelta are one notch, so 240 gives two steps; a smaller delta from a
    // fine-grained wheel gives no step and is not accumulated.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        emit wheelZoomRequested(steps);
    // Accepted even with no step, so the event never reaches the scroll bars while the wheel
    // zooms.
    event->accept();
}

} // namespace Widgets
