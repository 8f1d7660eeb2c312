// The effects between two pictures: every effect starts on the old picture and
// ends on the new one, and halfway shows each where its geometry says; a large
// frame, drawn in bands at once, is the frame one painter draws whole.

#include "Platform/Imaging/Transition.h"

#include <QPainter>
#include <QTest>

using Imaging::Transition;

Q_DECLARE_METATYPE(Imaging::Transition::Effect)

namespace {

// The two colours differ in every channel, so shownAt can tell the old picture, the new one and
// any blend of them apart by exact pixel equality.
const QRgb OldColour = qRgb(200, 30, 30);
const QRgb NewColour = qRgb(20, 40, 220);
// Every point that the halfway rows below check lies inside this 200 × 100 frame.
const QSize FrameSize(200, 100);

QImage solid(QRgb colour, QSize size = FrameSize)
{
    // With Format_RGB32 each pixel reads back with alpha 255, so a solid picture's pixels equal
    // the qRgb constants exactly.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Which picture a point of a frame shows: 'o' old, 'n' new, 'm' a mix of both.
char shownAt(const QImage &frame, QPoint point)
{
    // The comparison is exact, so a pixel even one unit off either colour, whether from a blend,
    // from rounding or from a smoothed edge, counts as 'm'.
    const QRgb pixel = frame.pixel(point);
    if (pixel == OldColour)
        return 'o';
    if (pixel == NewColour)
        return 'n';
    return 'm';
}

// A picture whose every pixel differs from its neighbours, so that a band
// drawn a row or a column off shows.
QImage textured(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // RGB32 keeps 32 bits per pixel, which is why each scan line can be written directly as
        // QRgb values.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        // The mask wraps each channel at 256. Red steps by 7 across, green by 5 down and blue by 1
        // either way. With seed 3, pixel (1, 0) is (10, 3, 4) and its right neighbour is (17, 3,
        // 5).
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb((x * 7 + seed) & 255, (y * 5 + seed) & 255, (x + y + seed) & 255);
    }
    return image;
}

} // namespace

// QTest runs each slot once per row that its _data slot of the same name adds, fetching that row's
// columns with QFETCH.
class TestTransitions : public QObject
{
    Q_OBJECT

private slots:
    void everyEffectStartsOldAndEndsNew_data();
    void everyEffectStartsOldAndEndsNew();
    void halfwayFrames_data();
    void halfwayFrames();
    void dissolveUncoversHalfItsBlocksHalfway();
    void paintsOntoTheGivenPainter();
    void bandsMakeTheWholeFrame_data();
    void bandsMakeTheWholeFrame();
    void effectForSetting_data();
    void effectForSetting();
    void progressFollowsTime_data();
    void progressFollowsTime();
};

void TestTransitions::everyEffectStartsOldAndEndsNew_data()
{
    QTest::addColumn<Transition::Effect>("effect");
    // Casting each number below Count covers every effect in the enum, so an effect added before
    // Count is tested without a new row.
    for (int number = 0; number < Transition::Count; ++number)
        QTest::addRow("effect %d", number) << Transition::Effect(number);
}

void TestTransitions::everyEffectStartsOldAndEndsNew()
{
    QFETCH(Transition::Effect, effect);
    // An odd size: no effect may lose a row or column to rounding.
    const QSize size(97, 61);
    const QImage from = solid(OldColour, size), to = solid(NewColour, size);

    // QImage comparison goes pixel by pixel, so the end frames must equal the inputs exactly, not
    // nearly.
    QCOMPARE(Transition::frame(from, to, 0, effect), from);
    QCOMPARE(Transition::frame(from, to, 1, effect), to);
    // Progress outside 0..1 is held at the ends.
    QCOMPARE(Transition::frame(from, to, -0.5, effect), from);
    QCOMPARE(Transition::frame(from, to, 1.5, effect), to);
    // Without an old picture the effect starts from black.
    QCOMPARE(Transition::frame(QImage(), to, 0, effect), solid(qRgb(0, 0, 0), size));
}

void TestTransitions::halfwayFrames_data()
{
    // Points of a 200 × 100 frame at progress 0.5 and what each shows.
    QTest::addColumn<Transition::Effect>("effect");
    QTest::addColumn<QList<QPoint>>("points");
    QTest::addColumn<QByteArray>("shown");
    // Left and right lie a quarter in from the sides on the middle row, and top and bottom lie 20
    // rows from the edges. The corner and edge points lie three pixels in, where an effect opening
    // from the centre or from one side has not yet arrived at halfway.
    const QPoint left(50, 50), right(150, 50), top(100, 20), bottom(100, 80), centre(100, 50),
        topLeft(3, 3), bottomRight(196, 96), middleTop(100, 3), middleLeft(3, 50);
    // The letters follow the points in order. A cut already shows the new picture at 0.5, while a
    // cross-fade mixes both pictures at every point.
    QTest::newRow("cut") << Transition::Cut << QList{centre, topLeft} << QByteArray("nn");
    QTest::newRow("cross-fade") << Transition::CrossFade << QList{centre, topLeft} << QByteArray("mm");
    // "no" means the first point already shows the new picture and the second still shows the old
    // one. Reversing the direction swaps the letters.
    QTest::newRow("wipe left to right") << Transition::WipeRight << QList{left, right} << QByteArray("no");
    QTest::newRow("wipe right to left") << Transition::WipeLeft << QList{left, right} << QByteArray("on");
    QTest::newRow("wipe top to bottom") << Transition::WipeDown << QList{top, bottom} << QByteArray("no");
    QTest::newRow("wipe bottom to top") << Transition::WipeUp << QList{top, bottom} << QByteArray("on");
    QTest::newRow("slide in from left") << Transition::SlideInFromLeft << QList{left, right} << QByteArray("no");
    QTest::newRow("slide in from right") << Transition::SlideInFromRight << QList{left, right} << QByteArray("on");
    QTest::newRow("slide in from top") << Transition::SlideInFromTop << QList{top, bottom} << QByteArray("no");
    QTest::newRow("slide in from bottom") << Transition::SlideInFromBottom << QList{top, bottom} << QByteArray("on");
    // Pushing left brings the new picture in from the right, so the right point is new, as with
    // sliding in from the right.
    QTest::newRow("push left") << Transition::PushLeft << QList{left, right} << QByteArray("on");
    QTest::newRow("push right") << Transition::PushRight << QList{left, right} << QByteArray("no");
    QTest::newRow("push up") << Transition::PushUp << QList{top, bottom} << QByteArray("on");
    QTest::newRow("push down") << Transition::PushDown << QList{top, bottom} << QByteArray("no");
    // The box and the circle grow from the centre, so the centre is new halfway and the corner
    // old. Their "in" forms close from the edges instead, so the letters swap.
    QTest::newRow("box out") << Transition::BoxOut << QList{centre, topLeft} << QByteArray("no");
    QTest::newRow("box in") << Transition::BoxIn << QList{centre, topLeft} << QByteArray("on");
    // Doors opening sideways show the new picture along the vertical middle line first, so
    // middleTop is new and middleLeft old. For doors opening up and down the gap runs along the
    // middle row, which swaps the letters.
    QTest::newRow("doors open sideways") << Transition::DoorsHorizontal << QList{middleTop, middleLeft} << QByteArray("no");
    QTest::newRow("doors open up and down") << Transition::DoorsVertical << QList{middleTop, middleLeft} << QByteArray("on");
    QTest::newRow("circle out") << Transition::CircleOut << QList{centre, topLeft} << QByteArray("no");
    QTest::newRow("circle in") << Transition::CircleIn << QList{centre, topLeft} << QByteArray("on");
    QTest::newRow("zoom in") << Transition::ZoomIn << QList{centre, topLeft} << QByteArray("no");
    QTest::newRow("zoom out") << Transition::ZoomOut << QList{centre, topLeft} << QByteArray("on");
    QTest::newRow("diagonal wipe") << Transition::DiagonalWipe << QList{topLeft, bottomRight} << QByteArray("no");
    // Bands of 12 or 13 rows, 25 columns: each half open from its first edge.
    QTest::newRow("horizontal blinds") << Transition::BlindsHorizontal
                                       << QList{QPoint(100, 1), QPoint(100, 10), QPoint(100, 88), QPoint(100, 98)}
                                       << QByteArray("nono");
    // Rows 1 and 10 fall in the first horizontal band and rows 88 and 98 in the last. Columns 1
    // and 22 fall in the first 25-column band (0 to 24), and columns 176 and 198 in the last (175
    // to 199). In each pair the lower point is in the half that has opened and the higher one in
    // the half still closed.
    QTest::newRow("vertical blinds") << Transition::BlindsVertical
                                     << QList{QPoint(1, 50), QPoint(22, 50), QPoint(176, 50), QPoint(198, 50)}
                                     << QByteArray("nono");
}

void TestTransitions::halfwayFrames()
{
    QFETCH(Transition::Effect, effect);
    QFETCH(QList<QPoint>, points);
    QFETCH(QByteArray, shown);
    // The old and new pictures are both FrameSize, so the frame must keep that size.
    const QImage frame = Transition::frame(solid(OldColour), solid(NewColour), 0.5, effect);
    QCOMPARE(frame.size(), FrameSize);
    // The letters are gathered into one string, so a failing row reports every point of that row
    // at once.
    QByteArray actual;
    for (const QPoint &point : points)
        actual += shownAt(frame, point);
    QCOMPARE(actual, shown);
}

void TestTransitions::dissolveUncoversHalfItsBlocksHalfway()
{
    const QImage from = solid(OldColour), to = solid(NewColour);
    // Counts the pixels that exactly equal the new colour and returns their share of the frame.
    auto newShare = [&](qreal progress) {
        const QImage frame = Transition::frame(from, to, progress, Transition::BlockDissolve);
        int count = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                count += frame.pixel(x, y) == NewColour;
        // The division is done in qreal to avoid integer division; the total here is 200 × 100 =
        // 20000 pixels.
        return qreal(count) / (frame.width() * frame.height());
    };
    // Halfway, the share of uncovered blocks must lie between 0.4 and 0.6. The share must also
    // grow with progress.
    QVERIFY(qAbs(newShare(0.5) - 0.5) < 0.1);
    QVERIFY(newShare(0.25) < newShare(0.5));
    QVERIFY(newShare(0.75) > newShare(0.5));
    // The same frame every time.
    QCOMPARE(Transition::frame(from, to, 0.3, Transition::BlockDissolve),
             Transition::frame(from, to, 0.3, Transition::BlockDissolve));
}

void TestTransitions::paintsOntoTheGivenPainter()
{
    // The direct cross-fade and the painter's blend agree to a unit.
    const QImage blended = Transition::frame(solid(OldColour), solid(NewColour), 0.25, Transition::CrossFade);
    QImage painted(FrameSize, QImage::Format_RGB32);
    {
        QPainter painter(&painted);
        // The painter lives inside this block so that painting ends before the pixels are read.
        Transition::paint(painter, solid(OldColour), solid(NewColour), 0.25, Transition::CrossFade);
    }
    const QRgb a = blended.pixel(10, 10), b = painted.pixel(10, 10);
    // At 0.25 the exact mix is red 0.75·200 + 0.25·20 = 155, green 32.5 and blue 77.5. The two
    // paths may round those halves differently, hence the tolerance of one unit per channel.
    QVERIFY2(qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1 && qAbs(qBlue(a) - qBlue(b)) <= 1,
             qPrintable(QString::number(a, 16) + " / " + QString::number(b, 16)));

    // A widget paints frames straight into its own surface; nothing outside the
    // frame's rectangle is touched.
    QImage surface(300, 150, QImage::Format_RGB32);
    surface.fill(Qt::green);
    QPainter painter(&surface);
    // At progress 1 the circle is fully open, so the whole frame is the new picture, drawn from
    // the painter's origin.
    Transition::paint(painter, solid(OldColour), solid(NewColour), 1, Transition::CircleOut);
    // Painting must end before the surface's pixels are read.
    painter.end();
    // (199, 99) is the frame's last pixel. (200, 50) is one column past its right edge and (100,
    // 100) is one row below it; both must stay green.
    QCOMPARE(surface.pixel(199, 99), NewColour);
    QCOMPARE(surface.pixel(200, 50), QColor(Qt::green).rgb());
    QCOMPARE(surface.pixel(100, 100), QColor(Qt::green).rgb());
}

void TestTransitions::bandsMakeTheWholeFrame_data()
{
    QTest::addColumn<Transition::Effect>("effect");
    for (int number = 0; number < Transition::Count; ++number)
        if (number != Transition::CrossFade) // blended by its own rows, not by a painter
            QTest::addRow("effect %d", number) << Transition::Effect(number);
}

void TestTransitions::bandsMakeTheWholeFrame()
{
    QFETCH(Transition::Effect, effect);
    // Tall enough for several bands, of odd sizes.
    const QSize size(641, 533);
    const QImage from = textured(size, 3), to = textured(size, 101);
    QImage banded;
    // These progress values avoid exactly 0 and 1, where the frame would simply be one of the
    // inputs.
    for (const qreal progress : {0.07, 0.31, 0.5, 0.77, 0.96}) {
        // banded is empty on the first pass and holds the previous frame on later passes, so
        // render must give the same frame whatever the image already held.
        Transition::render(banded, from, to, progress, effect);
        QImage whole(size, QImage::Format_RGB32);
        QPainter painter(&whole);
        Transition::paint(painter, from, to, progress, effect);
        painter.end();
        // Equality is exact: with textured pictures, a band drawn one row or column off changes
        // pixels.
        QVERIFY2(banded == whole, qPrintable(QStringLiteral("progress %1").arg(progress)));
    }
}

void TestTransitions::effectForSetting_data()
{
    QTest::addColumn<int>("setting");
    QTest::addColumn<Transition::Effect>("effect");
    QTest::newRow("cut") << 0 << Transition::Cut;
    QTest::newRow("cross-fade") << 1 << Transition::CrossFade;
    // 25 is the last effect. Any low byte past it, such as 26 or 255, falls back to the
    // cross-fade.
    QTest::newRow("last effect") << 25 << Transition::BlockDissolve;
    QTest::newRow("no such effect") << 26 << Transition::CrossFade;
    QTest::newRow("largest byte") << 255 << Transition::CrossFade;
    // Only the low byte selects the effect. 0x0102 has low byte 2, which gives WipeRight, and
    // 65535 has low byte 255, which gives the cross-fade.
    QTest::newRow("low byte counts") << 0x0102 << Transition::WipeRight;
    QTest::newRow("all bits") << 65535 << Transition::CrossFade;
}

void TestTransitions::effectForSetting()
{
    QFETCH(int, setting);
    QFETCH(Transition::Effect, effect);
    QCOMPARE(Transition::effectFor(quint16(setting)), effect);
}

void TestTransitions::progressFollowsTime_data()
{
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<qreal>("progress");
    QTest::newRow("start") << 0 << qreal(0);
    // With the default duration of 400 ms, 200 ms gives 0.5. Anything at or past 400 ms, such as
    // the late frame at 470, is held at 1.
    QTest::newRow("halfway") << 200 << qreal(0.5);
    QTest::newRow("end") << 400 << qreal(1);
    QTest::newRow("a late frame") << 470 << qreal(1);
}

void TestTransitions::progressFollowsTime()
{
    QFETCH(int, elapsed);
    QFETCH(qreal, progress);
    QCOMPARE(Transition::progressAt(std::chrono::milliseconds(elapsed)), progress);
    // A zero duration counts as finished, giving progress 1 even at 0 ms elapsed.
    QCOMPARE(Transition::progressAt(std::chrono::milliseconds(elapsed), std::chrono::milliseconds(0)), qreal(1));
}

// QTEST_MAIN supplies main() and the application object. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestTransitions)
#include "test_transitions.moc"
