#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QImage;
class QPaintDevice;
class QPainter;
class QPrinter;

// Printing one bitmap, scaled onto the page, as the card prints an electronic
// copy. Usable without the card.

// Where the bitmap lands on a page of Page printer pixels (the printable area)
// with LX × LY printer pixels per inch, Dpi being what one bitmap pixel stands
// for. Fit scales it, up or down, into the page with its proportions kept in
// inches (also when LX ≠ LY), NoEnlarge keeps a fitted bitmap at most at its Dpi
// size, Centre centres it: a bitmap larger than the page then overhangs every
// edge equally (negative left or top). Sizes are truncated to whole pixels.
QRect BitmapPrintRect(const QSize& Bitmap, const QSize& Page, int LX, int LY, bool Fit, bool NoEnlarge,
                      bool Centre, int Dpi);

// Starts the next page of the job being painted; false when it cannot.
using NewPageStep = std::function<bool(QPainter&)>;

// Prints Bitmap Copies times (0 counts as 1), one page each, on Device, whose
// width and height are the printable area and whose logical resolution is the
// printer's; NewPage goes from one page to the next. A bitmap printed smaller
// than it is gets resampled (Hermite) to its printed size first, once, so a big
// page never reaches the spool at full size. Throws std::runtime_error
// "BitmapPrint: bitmap is empty." for a null bitmap, before anything is
// painted; false when starting the job, a page or ending the job failed. An
// exception while painting (out of memory) ends the job and is passed on.
bool BitmapPrint(QPaintDevice& Device, const NewPageStep& NewPage, const QImage& Bitmap, quint16 Copies,
                 bool Fit, bool NoEnlarge, bool Centre, int Dpi);

// The same on a printer, as one job named Title.
bool BitmapPrint(QPrinter& Printer, const QImage& Bitmap, quint16 Copies, bool Fit, bool NoEnlarge, bool Centre,
                 int Dpi, const QString& Title);
