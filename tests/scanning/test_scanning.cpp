// Scanning through SANE with its `test` devices: the device list read once, every
// kind of page a device may deliver turned into an 8-bit picture, the area and
// resolution set on every acquisition, cancelling, and the device's failures.
#include "Platform/Scanning/DriverThreads.h"
#include "Platform/Scanning/ScanError.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Scanning/ScannerOptionsDialog.h"
#include "support/SaneTestDevices.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <dlfcn.h>
#include <pthread.h>

#include <thread>

using Scanning::ScanError;
using Scanning::ScanSession;
using Scanning::Scanner;
using TestSupport::SaneTestDevices;

namespace {

void set(Scanner &scanner, const char *name, const QVariant &value)
{
    const int option = scanner.optionIndex(name);
    QVERIFY2(option > 0, name);
    scanner.setValue(option, value);
}

// Two inches by one at 50 dpi, unless the test says otherwise.
QImage scan(Scanner &scanner, std::optional<QRectF> area = QRectF(0, 0, 2, 1), double dpi = 50)
{
    scanner.setResolution(dpi);
    scanner.setArea(area);
    std::optional<QImage> page = scanner.acquire();
    if (!page)
        return QImage();
    return *page;
}

struct Settings {
    QString mode;
    int depth;
    bool threePass = false;
    QString order = QStringLiteral("RGB");
    bool handScanner = false;
    int readLimit = 0;
};

void apply(Scanner &scanner, const Settings &s, const QString &picture)
{
    set(scanner, "mode", s.mode);
    set(scanner, "depth", s.depth);
    set(scanner, "hand-scanner", s.handScanner);
    if (s.mode == QLatin1String("Color")) {
        set(scanner, "three-pass", s.threePass);
        if (s.threePass)
            set(scanner, "three-pass-order", s.order);
    }
    set(scanner, "read-limit", s.readLimit > 0);
    if (s.readLimit > 0)
        set(scanner, "read-limit-size", s.readLimit);
    set(scanner, "test-picture", picture);
}

// SANE's fixed-point millimetres lose a hair, and devices count whole pixels:
// a size may come one pixel short.
bool about(const QSize &size, const QSize &expected)
{
    return expected.width() - size.width() >= 0 && expected.width() - size.width() <= 1
        && expected.height() - size.height() >= 0 && expected.height() - size.height() <= 1;
}

} // namespace

Q_DECLARE_METATYPE(Settings)

class ScanningTest : public QObject {
    Q_OBJECT

private slots:
    void listsTheDevicesOnce()
    {
        SaneTestDevices sane(2);
        const auto devices = ScanSession::instance().devices();
        QCOMPARE(devices.size(), 2);
        QCOMPARE(devices[0].name, QStringLiteral("test:0"));
        // Two alike devices are told apart by their SANE names.
        QCOMPARE(devices[0].displayName, QStringLiteral("Noname frontend-tester (test:0)"));
        QCOMPARE(devices[1].displayName, QStringLiteral("Noname frontend-tester (test:1)"));
        // A device unplugged meanwhile is still listed until the next run.
        QFile dll(SaneTestDevices::folder() + QStringLiteral("/dll.conf"));
        QVERIFY(dll.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dll.close();
        QCOMPARE(ScanSession::instance().devices().size(), 2);
        QCOMPARE(&ScanSession::instance().scanner(1), &ScanSession::instance().scanner(1));
    }

    void withoutScanners()
    {
        SaneTestDevices sane(0);
        QVERIFY(ScanSession::instance().devices().isEmpty());
        for (int index : {0, -1}) {
            try {
                ScanSession::instance().scanner(index);
                QFAIL("a scanner outside the list was given");
            } catch (const ScanError &e) {
                QCOMPARE(e.message(), QStringLiteral("Сканер не выбран"));
            }
        }
    }

    void pagesBecomeEightBitPictures_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<QColor>("colour");
        const QString white = QStringLiteral("Solid white"), black = QStringLiteral("Solid black");
        const auto grey = QImage::Format_Grayscale8;
        const auto rgb = QImage::Format_RGB888;
        QTest::newRow("grey 8") << Settings{"Gray", 8} << white << grey << QColor(Qt::white);
        QTest::newRow("grey 16") << Settings{"Gray", 16} << white << grey << QColor(Qt::white);
        QTest::newRow("line art, white") << Settings{"Gray", 1} << white << grey << QColor(Qt::white);
        QTest::newRow("line art, black") << Settings{"Gray", 1} << black << grey << QColor(Qt::black);
        QTest::newRow("colour 8") << Settings{"Color", 8} << white << rgb << QColor(Qt::white);
        QTest::newRow("colour 16") << Settings{"Color", 16} << white << rgb << QColor(Qt::white);
        QTest::newRow("colour 1") << Settings{"Color", 1} << white << rgb << QColor(Qt::white);
        QTest::newRow("three passes 16") << Settings{"Color", 16, true} << white << rgb << QColor(Qt::white);
        QTest::newRow("in pieces of 7 bytes") << Settings{"Color", 16, false, "RGB", false, 7} << white << rgb
                                              << QColor(Qt::white);
    }
    void pagesBecomeEightBitPictures()
    {
        QFETCH(Settings, settings);
        QFETCH(QString, picture);
        QFETCH(QImage::Format, format);
        QFETCH(QColor, colour);
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        apply(scanner, settings, picture);
        const QImage page = scan(scanner);
        QCOMPARE(page.format(), format);
        QVERIFY(about(page.size(), QSize(100, 50)));
        QCOMPARE(page.pixelColor(0, 0), colour);
        QCOMPARE(page.pixelColor(page.width() - 1, page.height() - 1), colour);
    }

    // The colour pattern read in every other way gives the same picture as read
    // plainly: no colour, line or byte goes astray.
    void everyWayOfDeliveringGivesOnePicture_data()
    {
        QTest::addColumn<Settings>("settings");
        QTest::newRow("three passes") << Settings{"Color", 8, true};
        QTest::newRow("three passes, blue first") << Settings{"Color", 8, true, "BGR"};
        QTest::newRow("in pieces of 7 bytes") << Settings{"Color", 8, false, "RGB", false, 7};
    }
    void everyWayOfDeliveringGivesOnePicture()
    {
        QFETCH(Settings, settings);
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        const QString pattern = QStringLiteral("Color pattern");
        apply(scanner, Settings{"Color", 8}, pattern);
        const QImage plain = scan(scanner);
        apply(scanner, settings, pattern);
        QCOMPARE(scan(scanner), plain);
    }

    void handScannerPagesEndWithTheirData()
    {
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        apply(scanner, Settings{"Gray", 8, false, "RGB", true}, QStringLiteral("Solid white"));
        const QImage page = scan(scanner);
        QCOMPARE(page.format(), QImage::Format_Grayscale8);
        QCOMPARE(page.width(), 216); // the test hand scanner is 11 cm wide
        QVERIFY(page.height() > 0);
    }

    void everyScanSetsItsAreaAndResolution()
    {
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        QCOMPARE(scanner.setResolution(75), 75.0);
        // The whole 300 mm bed, not the device's smaller default area.
        const QSize whole = scan(scanner, std::nullopt).size();
        QCOMPARE(whole, QSize(590, 590));
        QVERIFY(about(scan(scanner, QRectF(QPointF(1, 1), QPointF(3, 2))).size(), QSize(100, 50)));
        // Nothing of the frame stays for the next scan.
        QCOMPARE(scan(scanner, std::nullopt).size(), whole);
        // A frame reaching off the bed ends at its edge.
        QVERIFY(about(scan(scanner, QRectF(QPointF(10, 0), QPointF(14, 1))).size(), QSize(91, 50))); // 254–300 mm
    }

    void cancelStopsTheReading()
    {
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        apply(scanner, Settings{"Gray", 8, false, "RGB", false, 512}, QStringLiteral("Solid white"));
        set(scanner, "read-delay", true);
        set(scanner, "read-delay-duration", 100000);
        bool eventsHandled = false;
        QTimer::singleShot(200, [&] {
            eventsHandled = true;
            ScanSession::cancelActiveScan();
        });
        QElapsedTimer clock;
        clock.start();
        // 590 × 590 bytes at 512 bytes a tenth of a second would take a minute.
        QVERIFY(scan(scanner, std::nullopt).isNull());
        QVERIFY(eventsHandled);
        QVERIFY(clock.elapsed() < 20000);
        // The device scans again afterwards.
        set(scanner, "read-delay", false);
        QVERIFY(about(scan(scanner).size(), QSize(100, 50)));
    }

    void deviceFailures_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message"); // empty: no page, no error
        QTest::newRow("jammed") << "SANE_STATUS_JAMMED" << "Сканирование прервано: в сканере застряла бумага";
        QTest::newRow("cover open") << "SANE_STATUS_COVER_OPEN" << "Сканирование прервано: открыта крышка сканера";
        QTest::newRow("no documents") << "SANE_STATUS_NO_DOCS" << QString();
        QTest::newRow("cancelled") << "SANE_STATUS_CANCELLED" << QString();
    }
    void deviceFailures()
    {
        QFETCH(QString, status);
        QFETCH(QString, message);
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        set(scanner, "read-return-value", status);
        try {
            QVERIFY(scan(scanner).isNull());
            QVERIFY(message.isEmpty());
        } catch (const ScanError &e) {
            QVERIFY2(e.message().startsWith(message) && !message.isEmpty(), qPrintable(e.message()));
        }
        set(scanner, "read-return-value", QStringLiteral("Default"));
        QVERIFY(about(scan(scanner).size(), QSize(100, 50)));
    }

    // A driver's reader thread asks for asynchronous cancellation and gets a
    // deferred one: stopped while it writes (a device failure closes its pipe
    // under it, and it looks up the error's text), it ends at its next write or
    // sleep, never inside libc holding the allocator's or the locales' lock.
    void driverThreadsAreCancelledOnlyWhereTheyWait()
    {
        QVERIFY(Scanning::driverThreadsCancelDeferred());
        int typeSeen = -1;
        std::thread driverLike([&typeSeen] {
            // Bound as a driver loaded later binds it.
            using SetCancelType = int (*)(int, int *);
            const auto bound = reinterpret_cast<SetCancelType>(dlsym(RTLD_DEFAULT, "pthread_setcanceltype"));
            int old = 0;
            bound(PTHREAD_CANCEL_ASYNCHRONOUS, &old);
            bound(PTHREAD_CANCEL_DEFERRED, &typeSeen);
        });
        driverLike.join();
        QCOMPARE(typeSeen, int(PTHREAD_CANCEL_DEFERRED));
    }

    // The stand-in for a driver's dialog sets the device as the user goes.
    void optionsDialogSetsTheDevice()
    {
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        Scanning::ScannerOptionsDialog dialog(scanner);
        auto *mode = qobject_cast<QComboBox *>(dialog.editor("mode"));
        QVERIFY(mode);
        QVERIFY(!dialog.editor("three-pass")); // a colour setting, not offered for grey
        emit mode->activated(mode->findData(QStringLiteral("Color")));
        QCOMPARE(scanner.value(scanner.optionIndex("mode")).toString(), QStringLiteral("Color"));
        QTRY_VERIFY(dialog.editor("three-pass"));
        auto *resolution = qobject_cast<QDoubleSpinBox *>(dialog.editor("resolution"));
        QVERIFY(resolution);
        resolution->setValue(120);
        QCOMPARE(scanner.value(scanner.optionIndex("resolution")).toDouble(), 120.0);
    }

    // The dialog is as wide as its lists, at the desktop's font and at a large
    // one: nothing scrolls sideways, every list shows its longest value, and the
    // dialog stays on the screen, also once a change brings more options.
    void optionsDialogFitsItsLists_data()
    {
        QTest::addColumn<int>("pointSize");
        QTest::newRow("desktop font") << 0;
        QTest::newRow("14 points") << 14;
    }
    void optionsDialogFitsItsLists()
    {
        QFETCH(int, pointSize);
        SaneTestDevices sane(1);
        Scanner &scanner = ScanSession::instance().scanner(0);
        QWidget owner;
        if (pointSize > 0) {
            QFont font = owner.font();
            font.setPointSize(pointSize);
            owner.setFont(font);
        }
        Scanning::ScannerOptionsDialog dialog(scanner, &owner);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto verifyFits = [&dialog] {
            const auto *scroll = dialog.findChild<QScrollArea *>();
            QVERIFY(scroll);
            QVERIFY(!scroll->horizontalScrollBar()->isVisible());
            const auto lists = dialog.findChildren<QComboBox *>();
            QVERIFY(!lists.isEmpty());
            for (const QComboBox *list : lists)
                QVERIFY2(list->width() >= list->sizeHint().width(), qPrintable(list->objectName()));
            QVERIFY(dialog.screen()->availableGeometry().contains(dialog.frameGeometry()));
        };
        verifyFits();
        auto *mode = qobject_cast<QComboBox *>(dialog.editor("mode"));
        emit mode->activated(mode->findData(QStringLiteral("Color")));
        QTRY_VERIFY(dialog.editor("three-pass"));
        QCoreApplication::processEvents();
        verifyFits();
    }
};

QTEST_MAIN(ScanningTest)
#include "test_scanning.moc"
