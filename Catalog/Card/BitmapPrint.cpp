/*
 * Works out where a bitmap lands on a printed page and paints it there, one page per copy.
 * BitmapPrintRect turns the printer's resolution and the bitmap's Dpi into a target rectangle. The
 * device overload shrinks the bitmap once to that rectangle, draws it on each page and calls
 * NewPage between copies. The printer overload names the job and supplies newPage as that step.
 */
#include "Catalog/Card/BitmapPrint.h"

#include "Platform/Imaging/HermiteResampler.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <exception>
#include <stdexcept>

QRect BitmapPrintRect(const QSize& Bitmap, const QSize& Page, int LX, int LY, bool Fit, bool NoEnlarge,
                      bool Centre, int Dpi)
{
    // Printer pixels per bitmap pixel at scale 1.
    const double kx = double(LX) / Dpi;
    const double ky = double(LY) / Dpi;
    // Worked example: bitmap 1000×500 at Dpi 100 on 600 dpi (kx = 6), page 4800×6000: sx = 0.8, sy
    // = 2, so s = 0.8, giving 4800×2400, and centred at (0, 1800).
    const double sx = double(Page.width()) / Bitmap.width() / kx;
    const double sy = double(Page.height()) / Bitmap.height() / ky;
    double s = sx < sy ? sx : sy;
    if (!Fit)
        s = 1;
    else if (NoEnlarge && s > 1.0)
        s = 1;
    const int w = int(Bitmap.width() * s * kx);
    const int h = int(Bitmap.height() * s * ky);
    if (!Centre)
        return QRect(0, 0, w, h);
    return QRect((Page.width() - w) / 2, (Page.height() - h) / 2, w, h);
}

bool BitmapPrint(QPaintDevice& Device, const NewPageStep& NewPage, const QImage& Bitmap, quint16 Copies, bool Fit,
                 bool NoEnlarge, bool Centre, int Dpi)
{
    if (Bitmap.isNull() || Bitmap.width() < 1 || Bitmap.height() < 1)
        throw std::runtime_error("BitmapPrint: bitmap is empty.");
    const int copies = std::max<int>(Copies, 1);
    const QRect target = BitmapPrintRect(Bitmap.size(), QSize(Device.width(), Device.height()), Device.logicalDpiX(),
                                         Device.logicalDpiY(), Fit, NoEnlarge, Centre, Dpi);

    QPainter painter;
    if (!painter.begin(&Device))
        return false;
    bool printed = true;
    std::exception_ptr failure;
    try {
        // Shrunk once for every copy; an enlarged side is left to the device,
        // which then scales a picture no larger than the bitmap.
        const QSize drawn(std::min(target.width(), Bitmap.width()), std::min(target.height(), Bitmap.height()));
        // A side truncated to zero leaves the bitmap unresampled.
        const QImage picture = drawn == Bitmap.size() || drawn.isEmpty()
            ? Bitmap
            : Imaging::HermiteResampler::resampled(Bitmap, drawn);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Stops at the first page the step fails to start, and no page is started after the last
        // copy.
        for (int copy = 1; copy <= copies && printed; ++copy) {
            painter.drawImage(target, picture);
            if (copy < copies)
                printed = NewPage(painter);
        }
    } catch (...) {
        // The job is ended all the same; the reason (out of memory, a page the
        // printer refused) goes on to whoever shows it.
        failure = std::current_exception();
    }
    // Ended before rethrowing, so a failure while painting never leaves the job open.
    const bool ended = painter.end();
    if (failure)
        std::rethrow_exception(failure);
    return ended && printed;
}

bool BitmapPrint(QPrinter& Printer, const QImage& Bitmap, quint16 Copies, bool Fit, bool NoEnlarge, bool Centre,
                 int Dpi, const QString& Title)
{
    if (Bitmap.isNull())
        throw std::runtime_error("BitmapPrint: bitmap is empty.");
    Printer.setDocName(Title);
    const bool printed = BitmapPrint(
        Printer, [&Printer](QPainter&) { return Printer.newPage(); }, Bitmap, Copies, Fit, NoEnlarge, Centre, Dpi);
    // The printer can report an error that painting and ending did not show.
    return printed && Printer.printerState() != QPrinter::Error;
}
