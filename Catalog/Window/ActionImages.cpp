/*
 * Draws the command pictures in code. Each entry of one static list of lambdas paints a picture on
 * a 16 × 16 unit grid. The lambdas are built from shared helpers (sheet, folder, badge, star,
 * landscape, calendar, letter, arrow) and a fixed palette. DrawActionImages renders every lambda
 * in list order at 16 and 32 pixels into one icon, so a picture's list position is the index
 * callers use, and the list's length must equal ActionImageCount.
 */
#include "Catalog/Window/ActionImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// The palette all helpers and drawings share; outlines come from darker() variants, e.g. a badge's
// rim is its fill colour darker(130).
const QColor Ink(0x30, 0x30, 0x30);
const QColor Paper(0xFF, 0xFF, 0xFF);
const QColor Folder(0xF2, 0xC1, 0x4E);
const QColor FolderDark(0xC8, 0x8F, 0x1A);
const QColor Blue(0x2F, 0x6F, 0xC8);
const QColor Green(0x2E, 0x9E, 0x3E);
const QColor Red(0xD0, 0x30, 0x30);
const QColor Grey(0x9A, 0x9A, 0x9A);

// Miter joins and flat caps end each stroke exactly at its end points, so corners stay sharp and
// lines do not poke past a shape; coordinates ending in .5 put a 1-unit line's centre mid-pixel,
// so at 16 pixels it fills one pixel row instead of blurring over two.
QPen pen(const QColor& color, qreal width = 1.0)
{
    QPen p(color, width);
    p.setJoinStyle(Qt::MiterJoin);
    p.setCapStyle(Qt::FlatCap);
    return p;
}

// A sheet of paper with a folded corner, in the given rectangle.
void page(QPainter& p, const QRectF& r = QRectF(2.5, 0.5, 10, 14))
{
    // The outline skips the top-right corner: the top edge stops 3 units short and a diagonal
    // rejoins the right edge 3 units down; with the default rectangle (2.5, 0.5, 10, 14), right()
    // is 12.5, so the cut runs from (9.5, 0.5) to (12.5, 3.5).
    QPainterPath sheet;
    sheet.moveTo(r.topLeft());
    sheet.lineTo(r.right() - 3, r.top());
    sheet.lineTo(r.right(), r.top() + 3);
    sheet.lineTo(r.bottomRight());
    sheet.lineTo(r.bottomLeft());
    sheet.closeSubpath();
    p.setPen(pen(Ink));
    p.setBrush(Paper);
    p.drawPath(sheet);
    // The fold: a vertical then a horizontal stroke from the cut's two ends, drawn after the
    // filled path so they lie on top of it.
    p.drawLine(QPointF(r.right() - 3, r.top()), QPointF(r.right() - 3, r.top() + 3));
    p.drawLine(QPointF(r.right() - 3, r.top() + 3), QPointF(r.right(), r.top() + 3));
}

// Count grey strokes 2 units apart from top down; e.g. top 4.5 with count 5 gives lines at 4.5,
// 6.5, 8.5, 10.5 and 12.5.
void textLines(QPainter& p, qreal left, qreal right, qreal top, int count)
{
    p.setPen(pen(Grey));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + 2 * i), QPointF(right, top + 2 * i));
}

void folder(QPainter& p, bool open)
{
    // The dark back and its tab go first and the light front is painted over them; a closed front
    // starts at 5.5, leaving 2 units of back showing, and ends at 13.5 like the back, while an
    // open front is a slanted shape whose top edge reaches 15.5, past the back's right edge at
    // 14.5.
    p.setPen(pen(FolderDark));
    p.setBrush(FolderDark);
    p.drawRect(QRectF(0.5, 3.5, 14, 10));
    p.drawRect(QRectF(0.5, 2.5, 5, 2));
    p.setBrush(Folder);
    if (open) {
        QPolygonF front{{3.0, 6.5}, {15.5, 6.5}, {13.0, 13.5}, {0.5, 13.5}};
        p.drawPolygon(front);
    } else {
        p.drawRect(QRectF(0.5, 5.5, 14, 8));
    }
}

// A round badge in the bottom-right corner with a plus, a minus or a cross.
enum class Badge { Plus, Minus, Cross };
void badge(QPainter& p, const QColor& color, Badge kind, const QPointF& centre = {11.5, 11.5}, qreal radius = 4.0)
{
    // The default centre and radius keep the disc inside the grid (7.5 to 15.5); the white
    // strokes' half-length a is radius minus 1.6, so 2.4 by default and 5.4 for picture 13's large
    // minus.
    p.setPen(pen(color.darker(130)));
    p.setBrush(color);
    p.drawEllipse(centre, radius, radius);
    p.setPen(pen(Paper, 1.6));
    const qreal a = radius - 1.6;
    // The diagonal arms use a × 0.7 on each axis, so their half-length (about 1.68 × √2 ≈ 2.4 by
    // default) matches the straight arms; the cross returns before the horizontal stroke that
    // minus and plus share.
    if (kind == Badge::Cross) {
        p.drawLine(centre + QPointF(-a * 0.7, -a * 0.7), centre + QPointF(a * 0.7, a * 0.7));
        p.drawLine(centre + QPointF(-a * 0.7, a * 0.7), centre + QPointF(a * 0.7, -a * 0.7));
        return;
    }
    p.drawLine(centre + QPointF(-a, 0), centre + QPointF(a, 0));
    if (kind == Badge::Plus)
        p.drawLine(centre + QPointF(0, -a), centre + QPointF(0, a));
}

void star(QPainter& p, const QPointF& centre, qreal outer, const QColor& color)
{
    QPolygonF points;
    // Ten points alternate between the outer radius and 0.45 of it, 36° apart, starting at −90°,
    // which is straight up since y grows downwards; the result is a five-pointed star with a point
    // on top, and outer 4.2 gives an inner radius of 1.89.
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? outer * 0.45 : outer;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        points << centre + QPointF(r * std::cos(angle), r * std::sin(angle));
    }
    p.setPen(pen(color.darker(140)));
    p.setBrush(color);
    p.drawPolygon(points);
}

// A small landscape picture: sky, sun and hill.
void picture(QPainter& p, const QRectF& r)
{
    p.setPen(pen(Ink));
    p.setBrush(QColor(0xBF, 0xDF, 0xFF));
    p.drawRect(r);
    // Sun and hill are filled without outlines so they stay inside the framed sky; the sun sits
    // 2.5 units in from the top-right corner, and the hill's peak sits at 40% of the width and 45%
    // of the height down.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF5, 0xC0, 0x20));
    p.drawEllipse(QPointF(r.right() - 2.5, r.top() + 2.5), 1.3, 1.3);
    p.setBrush(Green);
    QPolygonF hill{{r.left() + 0.5, r.bottom()}, {r.left() + r.width() * 0.4, r.top() + r.height() * 0.45},
                   {r.right() - 0.5, r.bottom()}};
    p.drawPolygon(hill);
}

// A calendar sheet; marked lists the day cells (0..11, three rows of four) to fill.
void calendar(QPainter& p, const QList<int>& marked, const QString& label = QString())
{
    // The sheet is 13 × 12 with a red header 3 units high; the two ring strokes from y 1 to 4
    // cross the header's top edge.
    p.setPen(pen(Ink));
    p.setBrush(Paper);
    p.drawRect(QRectF(1.5, 2.5, 13, 12));
    p.setBrush(Red);
    p.drawRect(QRectF(1.5, 2.5, 13, 3));
    p.setPen(pen(Ink, 1.2));
    p.drawLine(QPointF(4.5, 1), QPointF(4.5, 4));
    p.drawLine(QPointF(11.5, 1), QPointF(11.5, 4));
    // A label replaces the day cells; its font pixel size of 7 is in grid units because the
    // painter is scaled, so it becomes 14 device pixels at 32.
    if (!label.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(7);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Ink);
        p.drawText(QRectF(1.5, 6, 13, 8.5), Qt::AlignCenter, label);
        return;
    }
    // Cell c sits in column c % 4 and row c / 4, at x = 3 + column × 2.6 and y = 7 + row × 2.5;
    // cell 6 is column 2, row 1, at (8.2, 9.5). Marked cells are blue, the rest grey.
    for (int cell = 0; cell < 12; ++cell) {
        const QRectF box(3 + (cell % 4) * 2.6, 7 + (cell / 4) * 2.5, 1.8, 1.6);
        p.setPen(Qt::NoPen);
        p.setBrush(marked.contains(cell) ? Blue : Grey);
        p.drawRect(box);
    }
}

void letterA(QPainter& p, qreal size, const QPointF& at)
{
    // int(size) drops any fraction; the bold letter sits at the bottom left of a 10 × 14 box whose
    // top-left corner is at.
    QFont f = p.font();
    f.setPixelSize(int(size));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Ink);
    p.drawText(QRectF(at.x(), at.y(), 10, 14), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("A"));
}

void triangle(QPainter& p, bool up)
{
    // Both triangles span x 10.5 to 15.5, right of the letter: up is green with its tip at y 3,
    // down is red with its tip at y 13.
    p.setPen(Qt::NoPen);
    p.setBrush(up ? Green : Red);
    const QPolygonF t = up ? QPolygonF{{10.5, 7.0}, {15.5, 7.0}, {13.0, 3.0}} : QPolygonF{{10.5, 9.0}, {15.5, 9.0}, {13.0, 13.0}};
    p.drawPolygon(t);
}

const QList<Draw>& drawings()
{
    // Built once, on the first call, and kept for the program's life; inserting or reordering an
    // entry shifts the index of every later picture.
    static const QList<Draw> all{
        // 0 save: a diskette
        [](QPainter& p) {
            p.setPen(pen(Ink));
            p.setBrush(Blue);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setBrush(Paper);
            p.drawRect(QRectF(3.5, 1.5, 9, 6));
            p.setBrush(Grey);
            p.drawRect(QRectF(4.5, 10.5, 7, 4));
            p.setPen(pen(Ink));
            p.drawLine(QPointF(9.5, 11), QPointF(9.5, 14));
        },
        // 1 open: an open folder
        [](QPainter& p) { folder(p, true); },
        // 2 files: two pictures, one on the other
        [](QPainter& p) {
            picture(p, QRectF(0.5, 1.5, 10, 8));
            picture(p, QRectF(5.5, 6.5, 10, 8));
        },
        // 3 web page: a globe
        [](QPainter& p) {
            p.setPen(pen(Blue.darker(140)));
            p.setBrush(QColor(0x8C, 0xC4, 0xF5));
            p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
            p.setBrush(Qt::NoBrush);
            // A 3-wide ellipse inside the 6.8 circle gives the curved meridians; the straight
            // lines add the axis and three parallels.
            p.drawEllipse(QPointF(8, 8), 3, 6.8);
            p.drawLine(QPointF(8, 1.2), QPointF(8, 14.8));
            p.drawLine(QPointF(1.2, 8), QPointF(14.8, 8));
            p.drawLine(QPointF(2.2, 4.5), QPointF(13.8, 4.5));
            p.drawLine(QPointF(2.2, 11.5), QPointF(13.8, 11.5));
        },
        // 4 delete: a red cross
        [](QPainter& p) {
            p.setPen(pen(Red, 3.0));
            p.drawLine(QPointF(3, 3), QPointF(13, 13));
            p.drawLine(QPointF(3, 13), QPointF(13, 3));
        },
        // 5 selections: a stack of sheets with a bookmark
        [](QPainter& p) {
            page(p, QRectF(5.5, 0.5, 9, 12));
            page(p, QRectF(1.5, 3.5, 9, 12));
            textLines(p, 3.5, 8.5, 8.5, 3);
            p.setPen(Qt::NoPen);
            p.setBrush(Red);
            p.drawPolygon(QPolygonF{{3.5, 3.5}, {6.5, 3.5}, {6.5, 8.0}, {5.0, 6.5}, {3.5, 8.0}});
        },
        // 6 add to the selection: a sheet with a green plus
        [](QPainter& p) {
            page(p);
            textLines(p, 4.5, 9.5, 5.5, 3);
            badge(p, Green, Badge::Plus);
        },
        // 7 topic: a label on a string
        [](QPainter& p) {
            p.setPen(pen(FolderDark));
            p.setBrush(Folder);
            p.drawPolygon(QPolygonF{{1.5, 5.5}, {5.5, 1.5}, {14.5, 1.5}, {14.5, 9.5}, {5.5, 9.5}});
            p.setBrush(Paper);
            p.drawEllipse(QPointF(5, 5.5), 1.2, 1.2);
            p.setPen(pen(Ink));
            p.drawLine(QPointF(4, 6.5), QPointF(2, 14.5));
        },
        // 8 card: an index card
        [](QPainter& p) {
            p.setPen(pen(Ink));
            p.setBrush(QColor(0xFF, 0xF4, 0xC8));
            p.drawRect(QRectF(0.5, 2.5, 15, 11));
            p.setPen(pen(Red));
            p.drawLine(QPointF(1, 5.5), QPointF(15, 5.5));
            textLines(p, 2.5, 13.5, 8.5, 3);
        },
        // 9 open a document file: a sheet over a folder
        [](QPainter& p) {
            folder(p, false);
            page(p, QRectF(6.5, 0.5, 8, 10));
            textLines(p, 8, 12.5, 4.5, 3);
        },
        // 10 scanner: a flatbed with its light
        [](QPainter& p) {
            p.setPen(pen(Ink));
            p.setBrush(QColor(0xD8, 0xD8, 0xD8));
            p.drawRect(QRectF(0.5, 7.5, 15, 6));
            p.setBrush(QColor(0x60, 0x60, 0x60));
            p.drawPolygon(QPolygonF{{0.5, 7.5}, {3.5, 3.5}, {15.5, 3.5}, {15.5, 7.5}});
            p.setPen(pen(QColor(0x40, 0xE0, 0x60), 1.5));
            p.drawLine(QPointF(2, 10.5), QPointF(14, 10.5));
        },
        // 11 import a folder: a folder with a green arrow into it
        [](QPainter& p) {
            folder(p, false);
            p.setPen(Qt::NoPen);
            p.setBrush(Green);
            p.drawPolygon(QPolygonF{{6.5, 0.5}, {9.5, 0.5}, {9.5, 5.0}, {12.0, 5.0}, {8.0, 10.0}, {4.0, 5.0}, {6.5, 5.0}});
        },
        // 12 help: a question mark in a blue circle
        [](QPainter& p) {
            p.setPen(pen(Blue.darker(130)));
            p.setBrush(Blue);
            p.drawEllipse(QPointF(8, 8), 7, 7);
            QFont f = p.font();
            f.setPixelSize(12);
            f.setBold(true);
            p.setFont(f);
            p.setPen(Paper);
            p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("?"));
        },
        // 13 remove: a red minus
        [](QPainter& p) { badge(p, Red, Badge::Minus, {8, 8}, 7); },
        // 14 new document: a blank sheet with a star
        [](QPainter& p) {
            page(p);
            star(p, QPointF(11.5, 4.5), 4.2, QColor(0xFF, 0xD0, 0x20));
        },
        // 15 list with pictures: a sheet with a picture and lines
        [](QPainter& p) {
            page(p, QRectF(1.5, 0.5, 13, 15));
            picture(p, QRectF(3.5, 3.5, 5, 4));
            textLines(p, 10, 12.5, 4.5, 2);
            picture(p, QRectF(3.5, 9.5, 5, 4));
            textLines(p, 10, 12.5, 10.5, 2);
        },
        // 16 document list: a sheet of lines
        [](QPainter& p) {
            page(p);
            textLines(p, 4.5, 10.5, 4.5, 5);
        },
        // 17 print: a printer with a sheet
        [](QPainter& p) {
            page(p, QRectF(4.5, 0.5, 7, 7));
            p.setPen(pen(Ink));
            p.setBrush(QColor(0xB0, 0xB0, 0xB0));
            p.drawRect(QRectF(0.5, 6.5, 15, 6));
            p.setBrush(Paper);
            p.drawRect(QRectF(3.5, 10.5, 9, 5));
            p.setPen(pen(Green));
            p.drawPoint(QPointF(13.5, 8.5));
        },
        // 18 take out of the selection: a sheet with a red minus
        [](QPainter& p) {
            page(p);
            textLines(p, 4.5, 9.5, 5.5, 3);
            badge(p, Red, Badge::Minus);
        },
        // 19 smaller font
        [](QPainter& p) {
            letterA(p, 10, {1, 1});
            triangle(p, false);
        },
        // 20 larger font
        [](QPainter& p) {
            letterA(p, 15, {0, 1});
            triangle(p, true);
        },
        // 21 yesterday
        [](QPainter& p) { calendar(p, {}, QStringLiteral("-1")); },
        // 22 this month
        [](QPainter& p) { calendar(p, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); },
        // 23 this week
        [](QPainter& p) { calendar(p, {4, 5, 6, 7}); },
        // 24 today
        [](QPainter& p) { calendar(p, {6}); },
        // 25 search: a magnifier
        [](QPainter& p) {
            p.setPen(pen(Ink, 1.2));
            p.setBrush(QColor(0xD8, 0xEC, 0xFF));
            p.drawEllipse(QPointF(6.5, 6.5), 4.8, 4.8);
            p.setPen(pen(FolderDark.darker(130), 3.0));
            p.drawLine(QPointF(10.2, 10.2), QPointF(14.8, 14.8));
        },
    };
    return all;
}

QPixmap render(const Draw& draw, int size)
{
    // The pixmap starts transparent so only painted shapes show; scaling by size / 16 maps the
    // grid onto it, a factor of 1 at 16 pixels and 2 at 32, and antialiasing keeps the fractional
    // and round edges smooth at both.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    return pixmap;
}

} // namespace

QList<QIcon> DrawActionImages()
{
    QList<QIcon> icons;
    for (const Draw& draw : drawings()) {
        QIcon icon;
        // Each icon holds both sizes, and QIcon picks the one nearer the size it is drawn at.
        for (int size : {16, 32})
            icon.addPixmap(render(draw, size));
        icons.append(icon);
    }
    // Q_ASSERT checks only in debug builds; a drawing added without raising ActionImageCount stops
    // there.
    Q_ASSERT(icons.size() == ActionImageCount);
    return icons;
}
