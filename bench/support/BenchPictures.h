#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// Pictures for the benchmarks of image work: generated scanned pages, and
// libjpeg-turbo alone as the floor that the program's own image work is
// measured against.
namespace Bench {

// An A4 page scanned at 300 dpi.
constexpr int PageWidth = 2480, PageHeight = 3508;

// Off-white paper with grain, lines of dark "words" and a blue stamp, as
// Format_RGB888: what a scanner gives for a typed page. The same seed gives
// the same page.
QImage scannedPage(int seed);

// A picture decoded by libjpeg-turbo alone, in RGB, rows packed.
struct RawPicture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
RawPicture decodeWithLibjpeg(const QByteArray& jpeg);
// Encodes `width` × `height` pixels of the picture, from its top left, with
// libjpeg-turbo alone at the quality given and optimised tables; the size of
// the JPEG.
size_t encodeWithLibjpeg(const RawPicture& picture, int width, int height, int quality);

// ImageMagick's convert when it is really installed (the version text tells it
// from anything else of that name); empty when it is not.
QString imageMagick();
// Runs it with the arguments to its end; a failure ends the benchmark.
void runImageMagick(const QString& program, const QStringList& arguments);

} // namespace Bench
