#pragma once

#include "ImageFormat.h"

#include <QByteArray>
#include <QImage>
#include <QString>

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
class ImageReader
{
public:
    // The kind is recognised from the leading bytes.
    static QImage read(const QByteArray &data);
    static QImage readFile(const QString &path);

    // The kind is taken from the extension of the path (any letter case).
    // When the extension names no known kind, or the file's signature shows
    // it is of another kind than its name says (a PNG saved as .jpg), the
    // content decides.
    static QImage readFileByExtension(const QString &path);

    // Decodes as the given kind, without looking at the signature.
    static QImage decode(const QByteArray &data, ImageFormat format);

private:
    static QByteArray readFileBytes(const QString &path);
};

} // namespace Imaging
