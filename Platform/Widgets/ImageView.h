#pragma once

#include <QAbstractScrollArea>
#include <QImage>
#include <QRect>
#include <QTimer>

namespace Widgets {

// Shows one picture: shrunk to fit the window or at a zoom of its own, scrolled
// with the scroll bars or by dragging it with the mouse, and, when asked, with a
// selection rectangle that the mouse draws, moves and resizes by its handles.
//
// Only the part of the picture in sight is ever scaled, so a page of a hundred
// million pixels zooms and scrolls as quickly as a small one. While the user
// zooms or scrolls, the view draws with the fast filter; once nothing has moved
// for settleDelay() it draws the part in sight again with its smoothing filter.
class ImageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    enum class Filter {
        None,    // nearest pixel
        Smooth,  // Qt's smooth scaling (area average when shrinking, bilinear when enlarging)
        Hermite, // Imaging::HermiteResampler
    };

    explicit ImageView(QWidget* parent = nullptr);

    // The picture is shared with the caller (QImage's own sharing), never copied
    // pixel by pixel. A null picture blanks the view to its background. The
    // selection goes; with shrinking on the zoom is fitted again, otherwise it
    // stays and the view shows the picture's top left corner.
    void setImage(QImage image);
    const QImage& image() const { return m_image; }
    void clear() { setImage(QImage()); }

    // The zoom in percent of the picture's own size (100 = one picture pixel
    // per screen pixel).
    double zoom() const { return m_scale * 100.0; }
    // Sets the zoom (at least 0.1 %), keeping the picture point at the centre of
    // the window in its place; turns shrinking to fit off.
    void setZoom(double percent);

    // Shrinking to fit: a picture larger than the window is shown whole, at the
    // largest zoom that fits; a smaller one at 100 %. Follows the window's size.
    bool shrinkToFit() const { return m_shrinkToFit; }
    void setShrinkToFit(bool on);

    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    // How long after the last zoom, scroll or resize the smoothing filter is
    // applied; 0 smooths at once. 200 ms unless set.
    int settleDelay() const { return m_settleDelay; }
    void setSettleDelay(int ms) { m_settleDelay = ms; }

    // The scroll bars' positions: the screen pixel of the zoomed picture at the
    // window's top left corner.
    QPoint scrollPosition() const;
    void setScrollPosition(const QPoint& position);

    void setBackgroundColor(const QColor& color);

    // Where a point of the window (viewport coordinates) falls on the picture,
    // in picture pixels, and back.
    QPointF mapToImage(const QPointF& viewportPoint) const;
    QPointF mapFromImage(const QPointF& imagePoint) const;

    // Turns the wheel into wheelZoomRequested instead of scrolling.
    void setWheelZooms(bool on) { m_wheelZooms = on; }

    // The selection rectangle. When enabled, the left mouse button draws,
    // moves and resizes it instead of dragging the picture. It is kept in
    // picture pixels, within the picture: its corners (x1, y1) and (x2, y2) are
    // left()/top() and left() + width() / top() + height(), 0 ≤ x1 ≤ x2 ≤ the
    // picture's width (likewise y). A click without a drag draws none.
    bool selectionEnabled() const { return m_selectionEnabled; }
    void setSelectionEnabled(bool on);
    bool hasSelection() const { return !m_selection.isEmpty(); }
    // Empty when none is drawn.
    QRect selection() const { return m_selection; }
    // Clipped to the picture; an empty rectangle removes the selection.
    void setSelection(const QRect& rect);
    void clearSelection() { setSelection(QRect()); }

signals:
    void zoomChanged(double percent);
    void selectionChanged(const QRect& selection);
    void doubleClicked(const QPointF& imagePoint);
    // One step for each notch of the wheel: positive away from the user.
    void wheelZoomRequested(int steps);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // What a press on the selection takes hold of: edges to move (a corner
    // holds two, the inside all four), or nothing (a new rectangle is drawn).
    enum Edge { NoEdge = 0, LeftEdge = 1, TopEdge = 2, RightEdge = 4, BottomEdge = 8, Inside = 15 };

    double fittedScale() const;
    QSize zoomedSize() const;
    QPointF origin() const; // viewport position of the picture's top left corner
    void applyScale(double scale, const QPointF& keepViewportPoint);
    void updateScrollBars();
    void unsettle();
    void paintPicture(QPainter& painter, const QRect& visible);
    void paintSelection(QPainter& painter);
    QRectF selectionOnScreen() const;
    int edgesAt(const QPointF& viewportPoint) const;
    void updateCursor(const QPointF& viewportPoint);
    void dragSelection(const QPointF& imagePoint);
    QPointF clampedToImage(const QPointF& imagePoint) const;

    QImage m_image;
    double m_scale = 1.0;
    bool m_shrinkToFit = true;
    Filter m_filter = Filter::Smooth;
    int m_settleDelay = 200;
    bool m_wheelZooms = false;
    QTimer m_settle;

    // The smoothed part in sight, kept until the picture, zoom or position change.
    struct Rendered {
        qint64 imageKey = 0;
        double scale = 0;
        QRect source;
        Filter filter = Filter::None;
        QImage picture;
    } m_rendered;

    bool m_selectionEnabled = false;
    QRect m_selection;
    // A press in progress: what it holds and where it started, in picture pixels.
    bool m_dragging = false;
    int m_dragEdges = NoEdge;
    QPointF m_pressImagePoint;
    QRectF m_pressSelection;
    QPoint m_pressScroll;
    QPoint m_pressViewportPoint;
};

} // namespace Widgets
