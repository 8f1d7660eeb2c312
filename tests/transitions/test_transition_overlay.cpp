// A transition played over a real widget on Qt's offscreen platform: it covers
// the widget while it runs, starts on the old picture, and is gone once its
// time is up, however few frames were painted meanwhile.
#include "Platform/Widgets/TransitionOverlay.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using Imaging::Transition;
using Widgets::TransitionOverlay;

namespace {

QImage solid(QSize size, QRgb colour)
{
    // RGB32 makes the pixel() reads below compare directly with qRgb values.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

} // namespace

// Each case plays on a fresh 120×80 blue widget made in init and deleted in cleanup.
class TestTransitionOverlay : public QObject
{
    Q_OBJECT

    QWidget* covered = nullptr;
    TransitionOverlay* overlay = nullptr;

private slots:
    void init()
    {
        covered = new QWidget;
        covered->resize(120, 80);
        // With autoFillBackground, the palette's blue is actually painted, so grabs show a known
        // colour.
        covered->setAutoFillBackground(true);
        QPalette palette = covered->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 255));
        covered->setPalette(palette);
        overlay = new TransitionOverlay(covered);
        covered->show();
        // Waiting for exposure lets grabs and painting work on the offscreen platform before any
        // play.
        QVERIFY(QTest::qWaitForWindowExposed(covered));
    }
    void cleanup() { delete covered; }

    void playsOverTheWidgetForItsDuration()
    {
        const QImage from = solid(covered->size(), qRgb(255, 0, 0));
        // The covered widget's own picture is blue before any play.
        QCOMPARE(overlay->grabCovered().convertToFormat(QImage::Format_RGB32).pixel(5, 5), qRgb(0, 0, 255));
        QSignalSpy finished(overlay, &TransitionOverlay::finished);
        // The transition runs from red to the widget's current picture over 300 ms.
        overlay->play(from, overlay->grabCovered(), Transition::CrossFade, std::chrono::milliseconds(300));
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), covered->rect());
        // The first frame is the old picture.
        QCOMPARE(overlay->grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(60, 40), qRgb(255, 0, 0));
        // Allows more than three times the duration for finished to arrive.
        QVERIFY(finished.wait(1000));
        QCOMPARE(finished.size(), 1);
        QVERIFY(!overlay->isVisible());
        QCOMPARE(overlay->progress(), qreal(1));
    }

    void aBusyMachineDropsFramesNotTime()
    {
        QSignalSpy finished(overlay, &TransitionOverlay::finished);
        overlay->play(solid(covered->size(), qRgb(255, 0, 0)), overlay->grabCovered(), Transition::WipeRight,
                      std::chrono::milliseconds(200));
        // qSleep blocks the event loop past the 200 ms duration, so no frames run. finished must
        // still come promptly once events resume, because the end is judged by elapsed time, not
        // frames painted.
        QTest::qSleep(500); // no frame painted meanwhile
        QVERIFY(finished.wait(100));
        QVERIFY(!overlay->isVisible());
    }

    void endsAtOnce_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("finished by hand") << 0;
        QTest::newRow("the widget resized") << 1;
        QTest::newRow("a new effect") << 2;
    }
    void endsAtOnce()
    {
        QFETCH(int, how);
        QSignalSpy finished(overlay, &TransitionOverlay::finished);
        // No duration is given here. Each way of ending below must stop the play before it
        // finishes by itself.
        overlay->play(solid(covered->size(), qRgb(255, 0, 0)), overlay->grabCovered(), Transition::BoxOut);
        QVERIFY(overlay->isPlaying());
        if (how == 0)
            overlay->finish();
        else if (how == 1)
            covered->resize(200, 100);
        else
            overlay->play(QImage(), overlay->grabCovered(), Transition::Cut);
        QVERIFY(!overlay->isPlaying());
        QVERIFY(!overlay->isVisible());
        // Exactly one finished is emitted, synchronously, for the interrupted play.
        QCOMPARE(finished.size(), 1);
    }

    void aCutShowsNothing()
    {
        // A Cut never shows the overlay and is not playing right after play returns.
        overlay->play(solid(covered->size(), qRgb(255, 0, 0)), overlay->grabCovered(), Transition::Cut);
        QVERIFY(!overlay->isVisible());
        QVERIFY(!overlay->isPlaying());
    }
};

QTEST_MAIN(TestTransitionOverlay)
#include "test_transition_overlay.moc"
