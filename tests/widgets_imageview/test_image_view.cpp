// The picture view: shrinking to fit, zoom that keeps its centre, dragging the
// picture, the selection drawn, moved and resized with the mouse and kept on the
// picture, and the smoothing filters applied to what is in sight.
#include "Platform/Widgets/ImageView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using Widgets::ImageView;

// QTest columns need a registered metatype, so Filter is declared here for the filter column.
Q_DECLARE_METATYPE(ImageView::Filter)

namespace {

QImage filled(const QSize& size, QColor colour = Qt::white)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// Black and white pixels in turn: any smoothing at half size gives grey.
QImage checkerboard(const QSize& size)
{
    // Pixels where x + y is odd are 255 and the rest are 0, so (0,0) is 0 and (1,0) is 255.
    QImage image(size, QImage::Format_Grayscale8);
    for (int y = 0; y < size.height(); ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            line[x] = (x + y) % 2 ? 255 : 0;
    }
    return image;
}

void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
{
    // Left is the button that changed, and `buttons` is the set held after the event. sendEvent
    // delivers the event at once, so its effect can be checked as soon as the call returns.
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press, a few moves on the way and a release, with the left button.
void drag(ImageView& view, QPoint from, QPoint to)
{
    // Events go to the viewport, the widget the view takes mouse input on. The fourth step is
    // exactly `to`, so the release lands where the last move did.
    QWidget* viewport = view.viewport();
    send(viewport, QEvent::MouseButtonPress, from, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        send(viewport, QEvent::MouseMove, from + (to - from) * step / 4, Qt::LeftButton);
    send(viewport, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

class ImageViewTest : public QObject {
    Q_OBJECT

    // A view without frame, so its window is exactly the size given.
    static std::unique_ptr<ImageView> makeView(QSize size, const QImage& image)
    {
        auto view = std::make_unique<ImageView>();
        view->setFrameShape(QFrame::NoFrame);
        view->resize(size);
        // The settle delay is 0 here; smoothsOnceSettled raises it to 50 to catch the paint made
        // before smoothing.
        view->setSettleDelay(0);
        view->setImage(image);
        view->show();
        return view;
    }

private slots:
    // Fit is min(window width / picture width, window height / picture height), never above 100.
    // For 800×600 in 400×300 that is min(0.5, 0.5), so 50; in 200×150 it is 25. For 400×1200 it is
    // min(1, 0.25), so 25; a 200×100 picture stays at 100.
    void shrinksToFit_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("halfWindowZoom");
        QTest::newRow("wider than the window") << QSize(800, 600) << 50.0 << 25.0;
        QTest::newRow("higher than the window") << QSize(400, 1200) << 25.0 << 12.5;
        QTest::newRow("smaller: its own size") << QSize(200, 100) << 100.0 << 100.0;
    }
    void shrinksToFit()
    {
        QFETCH(QSize, picture);
        QFETCH(double, zoom);
        QFETCH(double, halfWindowZoom);
        auto view = makeView(QSize(400, 300), filled(picture));
        QCOMPARE(view->zoom(), zoom);
        // Both maximums at 0 mean the whole picture is in sight.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
        QCOMPARE(view->verticalScrollBar()->maximum(), 0);
        // The fit follows the window.
        view->resize(200, 150);
        QCOMPARE(view->zoom(), halfWindowZoom);
    }

    // setZoom must keep the image point under the viewport centre within one picture pixel, emit
    // zoomChanged once and end shrink-to-fit. Turning shrinking back on refits to 300×200:
    // min(300/800, 200/600) is 1/3, so 33.3 %.
    void zoomKeepsTheCentreAndEndsShrinking()
    {
        auto view = makeView(QSize(400, 300), filled(QSize(800, 600)));
        QSignalSpy zoomed(view.get(), &ImageView::zoomChanged);
        const QPointF centre(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        const QPointF before = view->mapToImage(centre);
        view->setZoom(200);
        QVERIFY(!view->shrinkToFit());
        QCOMPARE(zoomed.count(), 1);
        QCOMPARE(view->zoom(), 200.0);
        QVERIFY((view->mapToImage(QPointF(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0)) - before)
                    .manhattanLength()
                < 1.0);
        // The window resized no longer changes the zoom; shrinking again does.
        view->resize(300, 200);
        QCOMPARE(view->zoom(), 200.0);
        view->setShrinkToFit(true);
        QCOMPARE(view->zoom(), 100.0 / 3); // the 600 rows into 200
    }

    void sharesThePicture()
    {
        const QImage picture = filled(QSize(50, 40));
        ImageView view;
        view.setImage(picture);
        // Equal pixel pointers require the view to hold the caller's image data, not a copy of it.
        QCOMPARE(view.image().constBits(), picture.constBits());
    }

    void dragScrollsThePicture()
    {
        // At 200 % the 400×300 picture is 800×600 on screen. Dragging 40 left and 30 up moves the
        // scroll position the opposite way, from (100,100) to (140,130). Selection is not enabled,
        // so nothing is selected.
        auto view = makeView(QSize(200, 150), filled(QSize(400, 300)));
        view->setZoom(200); // 800 × 600 on screen
        view->setScrollPosition(QPoint(100, 100));
        drag(*view, QPoint(100, 100), QPoint(60, 70));
        QCOMPARE(view->scrollPosition(), QPoint(140, 130));
        QVERIFY(!view->hasSelection());
    }

    // Selections in picture pixels, made by the mouse in window pixels.
    void mouseShapesTheSelection_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QRect>("start");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QRect>("expected");
        // 800 × 600 shown at 50 % fills the 400 × 300 window.
        const QSize page(800, 600);
        // At 50 % window points double: (20,10) gives (40,20), and (120,60) gives (240,120), a
        // 200×100 rectangle.
        QTest::newRow("drawn") << page << QRect() << QPoint(20, 10) << QPoint(120, 60) << QRect(40, 20, 200, 100);
        QTest::newRow("drawn backwards") << page << QRect() << QPoint(120, 60) << QPoint(20, 10)
                                         << QRect(40, 20, 200, 100);
        // (500,450) gives (1000,900), which is cut to the picture's 800×600, so the rectangle from
        // (600,400) is 200×200.
        QTest::newRow("drawn past the picture") << page << QRect() << QPoint(300, 200) << QPoint(500, 450)
                                                << QRect(600, 400, 200, 200);
        QTest::newRow("a click draws none") << page << QRect() << QPoint(50, 50) << QPoint(50, 50) << QRect();
        QTest::newRow("a click beside it removes it") << page << QRect(100, 100, 200, 100) << QPoint(300, 250)
                                                      << QPoint(300, 250) << QRect();
        // The start is (50,50)–(150,100) on screen. A grab inside it moved by (30,20) moves it by
        // (60,40) in the picture.
        QTest::newRow("moved") << page << QRect(100, 100, 200, 100) << QPoint(100, 75) << QPoint(130, 95)
                               << QRect(160, 140, 200, 100);
        // A move of (400,-175) would be (800,-350). The rectangle stops at x 600 = 800 − 200 and
        // at y 0, keeping its size.
        QTest::newRow("moved against the edge keeps its size")
            << page << QRect(100, 100, 200, 100) << QPoint(100, 75) << QPoint(500, -100) << QRect(600, 0, 200, 100);
        QTest::newRow("corner pulled") << page << QRect(100, 100, 200, 100) << QPoint(150, 100) << QPoint(200, 150)
                                       << QRect(100, 100, 300, 200);
        // The left side at screen x 50 is pulled to −80, which is −160 in the picture and is cut
        // to 0. The right side stays at 300.
        QTest::newRow("side pulled past the picture") << page << QRect(100, 100, 200, 100) << QPoint(50, 75)
                                                      << QPoint(-80, 75) << QRect(0, 100, 300, 100);
        // The left side pulled to screen x 250 lands at 500, past the right side at 300, so the
        // two swap: x runs from 300 to 500.
        QTest::newRow("side pulled over the other") << page << QRect(100, 100, 200, 100) << QPoint(50, 75)
                                                    << QPoint(250, 75) << QRect(300, 100, 200, 100);
        // 200 × 100 at 100 % stands in the middle of the window, from (100, 100).
        QTest::newRow("drawn from beside the picture") << QSize(200, 100) << QRect() << QPoint(50, 50)
                                                       << QPoint(150, 130) << QRect(0, 0, 50, 30);
    }
    void mouseShapesTheSelection()
    {
        QFETCH(QSize, picture);
        QFETCH(QRect, start);
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, expected);
        auto view = makeView(QSize(400, 300), filled(picture));
        view->setSelectionEnabled(true);
        view->setSelection(start);
        QCOMPARE(view->selection(), start);
        QSignalSpy changed(view.get(), &ImageView::selectionChanged);
        drag(*view, from, to);
        QCOMPARE(view->selection(), expected);
        QCOMPARE(view->hasSelection(), !expected.isEmpty());
        QCOMPARE(view->scrollPosition(), QPoint(0, 0));
        // The signal is read only when the selection changed; with nothing emitted, last() would
        // have no entry.
        if (start != expected)
            QCOMPARE(changed.last().at(0).toRect(), expected);
    }

    // A selection is cut to the picture: x −50..250 and y 500..800 become x 0..250 and y 500..600.
    // One lying wholly outside the picture leaves no selection.
    void selectionStaysOnThePicture()
    {
        auto view = makeView(QSize(400, 300), filled(QSize(800, 600)));
        view->setSelection(QRect(-50, 500, 300, 300));
        QCOMPARE(view->selection(), QRect(0, 500, 250, 100));
        view->setSelection(QRect(900, 0, 10, 10));
        QVERIFY(!view->hasSelection());
        view->setSelection(QRect(10, 10, 10, 10));
        view->setImage(filled(QSize(10, 10)));
        QVERIFY(!view->hasSelection()); // a new picture has no selection
    }

    // At 50 % the picture selection (200,200,200,200) covers screen (100,100) to (200,200). Inside
    // it the picture stays white, and points outside it are shaded darker.
    void shadesOutsideTheSelection()
    {
        auto view = makeView(QSize(400, 300), filled(QSize(800, 600)));
        view->setSelection(QRect(200, 200, 200, 200)); // (100, 100)–(200, 200) on screen
        const QImage shown = view->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(150, 150), QColor(Qt::white));
        QVERIFY(shown.pixelColor(300, 250).lightness() < 200);
        QVERIFY(shown.pixelColor(20, 20).lightness() < 200);
    }

    void filtersSmoothWhatIsInSight_data()
    {
        QTest::addColumn<ImageView::Filter>("filter");
        QTest::addColumn<bool>("grey");
        QTest::newRow("none") << ImageView::Filter::None << false;
        QTest::newRow("smooth") << ImageView::Filter::Smooth << true;
        QTest::newRow("hermite") << ImageView::Filter::Hermite << true;
    }
    // The picture is shown at 50 %. With no filter a screen pixel is a source pixel, so it is pure
    // 0 or 255; a smoothing filter mixes neighbours toward 128, so a value between 90 and 166 is
    // accepted.
    void filtersSmoothWhatIsInSight()
    {
        QFETCH(ImageView::Filter, filter);
        QFETCH(bool, grey);
        auto view = makeView(QSize(400, 300), QImage());
        view->setFilter(filter);
        view->setImage(checkerboard(QSize(800, 600)));
        const int value = qGray(view->viewport()->grab().toImage().pixel(200, 150));
        if (grey)
            QVERIFY2(value > 90 && value < 166, qPrintable(QString::number(value)));
        else
            QVERIFY(value == 0 || value == 255);
    }

    // With a 50 ms settle delay the first grab is still unsmoothed. The check is then retried
    // until the pixel lies within 40 of 128.
    void smoothsOnceSettled()
    {
        auto view = makeView(QSize(400, 300), QImage());
        view->setSettleDelay(50);
        view->setImage(checkerboard(QSize(800, 600)));
        const int fast = qGray(view->viewport()->grab().toImage().pixel(200, 150));
        QVERIFY(fast == 0 || fast == 255);
        QTRY_VERIFY(std::abs(qGray(view->viewport()->grab().toImage().pixel(200, 150)) - 128) < 40);
    }
};

QTEST_MAIN(ImageViewTest)
#include "test_image_view.moc"
