// Printing one bitmap onto pages: the geometry with the worked numbers, pictures
// painted on an image "printer" whose horizontal and vertical resolutions differ,
// and real PDF jobs from the printer chosen through the shell.
#include "Catalog/Card/BitmapPrint.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QRgb Ink = qRgb(200, 20, 30);

int dotsPerMeter(int dpi) { return qRound(dpi / 0.0254); }

QImage solid(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Ink);
    return image;
}

// The smallest rectangle holding every pixel nearer the ink than white (an
// edge resampled between them counts by its larger part).
QRect inked(const QImage& page)
{
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            if (qGreen(line[x]) < (qGreen(Ink) + 255) / 2)
                box |= QRect(x, y, 1, 1);
    }
    return box;
}

// An image device standing for a printer: each new page keeps the one painted.
struct ImagePrinter {
    QImage page;
    QList<QImage> pages;

    ImagePrinter(const QSize& size, int dpiX, int dpiY) : page(size, QImage::Format_RGB32)
    {
        page.setDotsPerMeterX(dotsPerMeter(dpiX));
        page.setDotsPerMeterY(dotsPerMeter(dpiY));
        page.fill(Qt::white);
    }

    NewPageStep newPage()
    {
        return [this](QPainter& painter) {
            pages << page.copy();
            painter.fillRect(page.rect(), Qt::white);
            return true;
        };
    }

    QList<QImage> all() const { return pages + QList<QImage>{page}; }
};

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int pdfPages(const QByteArray& pdf)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(pdf).count(page));
}

} // namespace

class BitmapPrintTest : public QObject {
    Q_OBJECT

private slots:
    void geometry_data()
    {
        QTest::addColumn<QSize>("bitmap");
        QTest::addColumn<QSize>("page");
        QTest::addColumn<int>("lx");
        QTest::addColumn<int>("ly");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<bool>("noEnlarge");
        QTest::addColumn<bool>("centre");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QRect>("rect");
        const QSize a4(2480, 3508);
        // Twice as wide as high on a portrait page: the printable width, proportions kept, in the middle.
        QTest::newRow("fit, wide picture") << QSize(1000, 500) << a4 << 300 << 300 << true << false << true << 300
                                           << QRect(0, 1134, 2480, 1240);
        QTest::newRow("pixel for pixel") << QSize(1000, 500) << a4 << 300 << 300 << false << false << true << 300
                                         << QRect(740, 1504, 1000, 500);
        QTest::newRow("larger than the page, cut equally")
            << QSize(3000, 4000) << a4 << 300 << 300 << false << false << true << 300 << QRect(-260, -246, 3000, 4000);
        QTest::newRow("fit, never enlarged: its own size at 150 dpi")
            << QSize(100, 50) << a4 << 300 << 300 << true << true << true << 150 << QRect(1140, 1704, 200, 100);
        QTest::newRow("fit, no enlarge, shrinks all the same")
            << QSize(3000, 4000) << a4 << 300 << 300 << true << true << true << 300 << QRect(0, 101, 2480, 3306);
        QTest::newRow("not centred") << QSize(1000, 500) << a4 << 300 << 300 << true << false << false << 300
                                     << QRect(0, 0, 2480, 1240);
        // 4 inches by 2 on a printer of 300 × 600 dpi: proportions kept in inches.
        QTest::newRow("resolutions differ") << QSize(200, 100) << QSize(1200, 2400) << 300 << 600 << true << false
                                            << true << 100 << QRect(0, 600, 1200, 1200);
    }

    void geometry()
    {
        QFETCH(QSize, bitmap);
        QFETCH(QSize, page);
        QFETCH(int, lx);
        QFETCH(int, ly);
        QFETCH(bool, fit);
        QFETCH(bool, noEnlarge);
        QFETCH(bool, centre);
        QFETCH(int, dpi);
        QFETCH(QRect, rect);
        QCOMPARE(BitmapPrintRect(bitmap, page, lx, ly, fit, noEnlarge, centre, dpi), rect);
    }

    // What reaches the page, on a device whose vertical resolution is twice its
    // horizontal one; copies are pages.
    void paintsPages_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("pages");
        QTest::newRow("0 copies print one page") << 0 << 1;
        QTest::newRow("1 copy") << 1 << 1;
        QTest::newRow("3 copies, 3 pages") << 3 << 3;
    }

    void paintsPages()
    {
        QFETCH(int, copies);
        QFETCH(int, pages);
        ImagePrinter printer(QSize(1200, 2400), 300, 600);
        QVERIFY(BitmapPrint(printer.page, printer.newPage(), solid(200, 100), quint16(copies), true, false, true, 100));
        const QList<QImage> printed = printer.all();
        QCOMPARE(printed.size(), pages);
        for (const QImage& page : printed)
            QCOMPARE(inked(page), QRect(0, 600, 1200, 1200));
    }

    // A page that fails while the job is painted (memory ran out): the job is
    // ended, the failure reaches the caller as it was, and reads as Russian.
    void failureWhilePaintingKeepsItsReason()
    {
        ImagePrinter printer(QSize(600, 800), 100, 100);
        const NewPageStep outOfMemory = [](QPainter&) -> bool { throw std::bad_alloc(); };
        try {
            BitmapPrint(printer.page, outOfMemory, solid(200, 100), 2, true, false, true, 100);
            QFAIL("the failure was swallowed");
        } catch (const std::bad_alloc& e) {
            QVERIFY(!printer.page.paintingActive());
            QCOMPARE(Widgets::errorText(e), QStringLiteral("Не хватает памяти для этого действия. Закройте ненужные "
                                                           "окна и программы и повторите его."));
        }
    }

    // A page far larger than its print is shrunk before it is drawn: the device
    // receives the printed size, and the picture stays whole.
    void bigPageShrunkFirst()
    {
        ImagePrinter printer(QSize(600, 800), 100, 100);
        QImage big(3000, 4000, QImage::Format_RGB32);
        big.fill(Qt::white);
        QPainter(&big).fillRect(QRect(0, 0, 1500, 4000), Ink);
        QVERIFY(BitmapPrint(printer.page, printer.newPage(), big, 1, true, false, true, 300));
        QCOMPARE(inked(printer.page), QRect(0, 0, 300, 800));
    }

    void emptyBitmapPrintsNothing()
    {
        QTemporaryDir dir;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath("never.pdf"));
        try {
            BitmapPrint(printer, QImage(), 1, true, false, true, 300, QStringLiteral("x"));
            QFAIL("an empty bitmap was printed");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("BitmapPrint: bitmap is empty."));
        }
        QVERIFY(!QFile::exists(dir.filePath("never.pdf")));
    }

    // The printer chosen through the shell writes a real PDF: one job, a page per
    // copy, named after the title; a job that cannot start answers false.
    void pdfJob()
    {
        QTemporaryDir dir;
        ScriptedShell shell;
        ScopedShell use(shell);
        const QString path = dir.filePath("job.pdf");
        const QString title = QStringLiteral("Приказ № 15 от 01.02.2003");
        shell.queuePrinter(path, 150);
        QPrinter printer(QPrinter::HighResolution);
        QVERIFY(Shell::instance().choosePrinter(nullptr, printer));
        QCOMPARE(shell.calls(ScriptedShell::Call::Kind::ChoosePrinter).front().chosen, QStringList{path});
        QVERIFY(BitmapPrint(printer, solid(200, 100), 3, true, false, true, 300, title));

        const QByteArray pdf = readAll(path);
        QVERIFY(pdf.startsWith("%PDF"));
        QCOMPARE(pdfPages(pdf), 3);
        QCOMPARE(printer.docName(), title);
        QByteArray utf16Title("\xfe\xff");
        for (const QChar c : title)
            utf16Title += char(c.unicode() >> 8), utf16Title += char(c.unicode() & 0xff);
        QVERIFY(pdf.contains(utf16Title));

        shell.queuePrinterCancel();
        QPrinter cancelled;
        QVERIFY(!Shell::instance().choosePrinter(nullptr, cancelled));

        shell.queuePrinter(dir.filePath("no such folder/job.pdf"));
        QPrinter failing;
        QVERIFY(Shell::instance().choosePrinter(nullptr, failing));
        QVERIFY(!BitmapPrint(failing, solid(20, 10), 1, true, false, true, 300, title));
    }

    // The spool holds the printed size, not the page's: a noisy 3000 × 4000 page
    // fitted onto A4 at 72 dpi.
    void spoolHoldsThePrintedSize()
    {
        QTemporaryDir dir;
        ScriptedShell shell;
        ScopedShell use(shell);
        shell.queuePrinter(dir.filePath("big.pdf"), 72);
        QPrinter printer;
        QVERIFY(Shell::instance().choosePrinter(nullptr, printer));
        QImage noisy(3000, 4000, QImage::Format_RGB32);
        QRandomGenerator random(7);
        for (int y = 0; y < noisy.height(); ++y)
            random.fillRange(reinterpret_cast<quint32*>(noisy.scanLine(y)), noisy.width());
        QVERIFY(BitmapPrint(printer, noisy, 1, true, false, true, 300, QStringLiteral("big")));
        const qint64 printed = qint64(printer.width()) * printer.height() * 3;
        QVERIFY2(QFile(dir.filePath("big.pdf")).size() < 2 * printed,
                 qPrintable(QStringLiteral("%1 bytes").arg(QFile(dir.filePath("big.pdf")).size())));
    }
};

QTEST_MAIN(BitmapPrintTest)
#include "test_bitmap_print.moc"
