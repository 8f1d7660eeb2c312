// Keeping windows within the screen's available area: the rule on rectangles,
// then real top-level windows on Qt's offscreen screen, framed and not.
#include "Platform/Widgets/ScreenPlacement.h"

#include <QMainWindow>
#include <QScreen>
#include <QStatusBar>
#include <QtTest>

class ScreenPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void fittedInto_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("fitted");
        const QRect screen(0, 0, 1600, 1000);
        // A panel along the top: the area starts below it.
        const QRect belowPanel(0, 30, 1600, 970);
        QTest::newRow("inside stays") << QRect(100, 100, 800, 600) << screen << QRect(100, 100, 800, 600);
        QTest::newRow("touching every edge stays") << screen << screen << screen;
        QTest::newRow("maximised size centred, status bar below the screen")
            << QRect(0, 49, 1600, 1005) << screen << QRect(0, 0, 1600, 1000);
        QTest::newRow("beyond the right and the bottom")
            << QRect(1200, 800, 800, 600) << screen << QRect(800, 400, 800, 600);
        QTest::newRow("above and left of the screen") << QRect(-50, -20, 800, 600) << screen << QRect(0, 0, 800, 600);
        QTest::newRow("wider only") << QRect(10, 10, 2000, 300) << screen << QRect(0, 10, 1600, 300);
        QTest::newRow("taller only") << QRect(10, 300, 300, 1200) << screen << QRect(10, 0, 300, 1000);
        QTest::newRow("under a top panel") << QRect(0, 0, 800, 600) << belowPanel << QRect(0, 30, 800, 600);
        QTest::newRow("taller than the area under a panel")
            << QRect(0, 0, 1600, 1000) << belowPanel << QRect(0, 30, 1600, 970);
        QTest::newRow("second screen to the right") << QRect(1500, 100, 400, 300) << QRect(1600, 0, 1280, 1024)
                                                    << QRect(1600, 100, 400, 300);
    }
    void fittedInto()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QTEST(Widgets::fittedInto(frame, area), "fitted");
    }

    // A window larger than the screen, placed before it first shows and again
    // once it has its frame, ends wholly within the available area, its status bar too.
    void windowLargerThanTheScreen()
    {
        QMainWindow window;
        window.setStatusBar(new QStatusBar);
        const QRect area = window.screen()->availableGeometry();
        window.resize(area.width() + 300, area.height() + 200);
        window.move(area.topLeft() + QPoint(0, 49));
        Widgets::fitIntoAvailableArea(&window);
        QVERIFY(area.contains(window.geometry()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        Widgets::fitIntoAvailableArea(&window);
        QVERIFY2(area.contains(window.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                       .arg(window.frameGeometry().x())
                                                                       .arg(window.frameGeometry().y())
                                                                       .arg(window.frameGeometry().width())
                                                                       .arg(window.frameGeometry().height())));
        const QRect statusBar(window.statusBar()->mapToGlobal(QPoint(0, 0)), window.statusBar()->size());
        QVERIFY(area.contains(statusBar));
    }

    // A maximised window is the window manager's to place: nothing is changed.
    void maximisedWindowIsLeftAlone()
    {
        QMainWindow window;
        window.resize(300, 200);
        window.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect before = window.geometry();
        Widgets::fitIntoAvailableArea(&window);
        QCOMPARE(window.geometry(), before);
        QVERIFY(window.isMaximized());
    }
};

QTEST_MAIN(ScreenPlacementTest)
#include "test_screen_placement.moc"
