// The card's electronic-copy page with a generated A4 page at 300 dpi (2480 × 3508
// JPEG) stored twice in a document of a catalogue of the size given:
//  - showing a copy (stepping to the other one) against decoding its thumbnail alone,
//    into the layout the card shows it in;
//  - printing the page fitted to A4 into a PDF printer at 600 dpi against a full
//    decode + one Hermite resample to the printed size + drawing it into a page-sized
//    picture, and the PDF written against the picture that was drawn.
//   bench_cardcopy [<documents>] [--catalogue <program folder>]
#include "Catalog/Card/BitmapPrint.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/JpegCodec.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

constexpr int PageWidth = 2480, PageHeight = 3508;
constexpr int PrinterDpi = 600;

// Paper with grain and dark blocks of "text": enough detail that the JPEG and the
// PDF carry what a scan carries.
QImage typedPage()
{
    QImage page(PageWidth, PageHeight, QImage::Format_RGB888);
    QRandomGenerator random(11);
    for (int y = 0; y < PageHeight; ++y) {
        uchar* p = page.scanLine(y);
        for (int x = 0; x < PageWidth * 3; ++x)
            p[x] = uchar(225 + random.bounded(20));
    }
    QPainter painter(&page);
    for (int line = 300; line < PageHeight - 300; line += 64)
        for (int x = 240; x < PageWidth - 400; x += 40 + random.bounded(120))
            painter.fillRect(x, line, 20 + random.bounded(90), 30, QColor(40, 40, 50));
    return page;
}

QPrinter* pdfPrinter(const QString& path)
{
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(path);
    printer->setResolution(PrinterDpi);
    printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    mod.myDocs->open();
    mod.myDocs->first();
    const QString pagePath = work.filePath(QStringLiteral("page.jpg"));
    {
        QFile file(pagePath);
        if (!file.open(QIODevice::WriteOnly) || file.write(Imaging::JpegCodec::encode(typedPage(), Imaging::JpegSettings(92, false))) < 0)
            return 1;
    }
    mod.AddPhoto(pagePath);
    mod.AddPhoto(pagePath);
    std::printf("catalogue: %d documents; the first holds the page twice\n", mod.myDocs->recordCount());

    // ---- showing a copy ----
    TUnitFrm card;
    mod.myThumbs->open();
    const QByteArray thumb = mod.myThumbs->fieldByName(QStringLiteral("thumb"))->asBytes();
    card.ShowThumbnail();
    const int steps = 50;
    const Bench::Comparison showing = Bench::compareInTurns(
        15,
        [&] {
            for (int i = 0; i < steps; ++i)
                i % 2 ? card.btnPrevImageClick() : card.btnNextImageClick();
        },
        [&] {
            for (int i = 0; i < steps; ++i)
                Imaging::JpegCodec::decodeForScreen(thumb);
        });
    Bench::printRatio(QStringLiteral("showing a copy vs decoding its thumbnail"), Bench::perItem(showing, steps), "ms",
                      1.2);

    // ---- printing the page ----
    const QString pdfPath = work.filePath(QStringLiteral("print.pdf"));
    QSize printed;
    QSize drawn;
    auto print = [&] {
        std::unique_ptr<QPrinter> printer(pdfPrinter(pdfPath));
        const QImage page = mod.GetPhotoImage();
        printed = BitmapPrintRect(page.size(), QSize(printer->width(), printer->height()), printer->logicalDpiX(),
                                  printer->logicalDpiY(), true, false, true, 300)
                      .size();
        drawn = printed.boundedTo(page.size());
        if (!BitmapPrint(*printer, page, 1, true, false, true, 300, QStringLiteral("bench")))
            std::exit(1);
    };
    const QByteArray pageBytes = [&] {
        QFile file(pagePath);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    auto reference = [&] {
        const QImage page = Imaging::JpegCodec::decode(pageBytes);
        const QImage scaled = Imaging::HermiteResampler::resampled(page, printed);
        QImage sheet(printed, QImage::Format_RGB32);
        QPainter(&sheet).drawImage(QPoint(0, 0), scaled);
    };
    print();
    const Bench::Comparison printing = Bench::compareInTurns(5, print, reference);
    Bench::printRatio(QStringLiteral("printing a page into a PDF vs decode + resample + draw"), printing, "ms", 1.5);
    const double spoolMb = double(QFile(pdfPath).size()) / 1e6;
    const double drawnMb = double(drawn.width()) * drawn.height() * 3 / 1e6;
    std::printf("printed %dx%d at %d dpi from a %dx%d page; %dx%d reached the spool\n", printed.width(), printed.height(),
                PrinterDpi, PageWidth, PageHeight, drawn.width(), drawn.height());
    Bench::printRatio(QStringLiteral("PDF spool vs the picture drawn (RGB)"), spoolMb, drawnMb, "MB", 1.2);
    return 0;
}
