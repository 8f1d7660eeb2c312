#pragma once

#include "ImageFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>

namespace Imaging {

// Reads JPEG, PNG, TIFF, BMP, GIF and JPEG 2000 (.jp2 and bare codestreams)
// into a QImage. Every function either returns a non-null picture or throws
// ImageError: a file that is missing, unreadable, of an unknown kind or that
// does not decode never comes back as an empty picture.
//
// Decoded pictures come in the decoder's natural layout: Format_RGB888 or
// Format_Grayscale8 for JPEG, whatever Qt's reader gives for PNG/TIFF/BMP/GIF
// (Format_ARGB32 when there is transparency, indexed for palette files...).
// Orientation tags (EXIF, TIFF) are not applied: every kind is delivered as
// stored, and turning a picture is the caller's decision (ImageRotation).
//
// A picture larger than a page may be (PageSizeLimit) is refused from its
// header before it is decoded, and a picture whose data is cut short or
// damaged is refused rather than delivered with the gap filled in.
class ImageReader
{
public:
    // The kind is recognised from the leading bytes.
    static QImage read(const QByteArray &data);
    // As read, but a JPEG in colour comes back as Format_RGB32 (JpegCodec::decodeForScreen):
    // for a small picture that is shown at once.
    static QImage readForScreen(const QByteArray &data);
    static QImage readFile(const QString &path);

    // The kind is taken from the extension of the path (any letter case).
    // When the extension names no known kind, or the file's signature shows
    // it is of another kind than its name says (a PNG saved as .jpg), the
    // content decides.
    static QImage readFileByExtension(const QString &path);

    // Every page of the file in page order, its kind found as by
    // readFileByExtension: each page of a multi-page TIFF, the one picture of
    // the other kinds. Each page is handed to takePage before the next is
    // decoded, so a long file never sits whole in memory, and passes the same
    // checks as a single picture. Throws ImageError naming the file and the
    // page that fails; the pages before it have been handed over by then.
    static void readFilePages(const QString &path, const std::function<void(const QImage &page)> &takePage);

    // Decodes as the given kind, without looking at the signature.
    static QImage decode(const QByteArray &data, ImageFormat format);

private:
    static QByteArray readFileBytes(const QString &path);
    static ImageFormat formatByExtension(const QString &path, const QByteArray &data);
};

} // namespace Imaging
