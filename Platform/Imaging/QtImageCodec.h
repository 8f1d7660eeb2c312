#pragma once

#include "ImageFormat.h"

#include <QByteArray>
#include <QImage>

namespace Imaging {

// PNG, TIFF, BMP and GIF through Qt's own readers and writers (which use the
// system libpng and libtiff). The caller names the format; Qt is not left to
// guess it, so a misnamed file cannot reach the wrong decoder.
class QtImageCodec
{
public:
    // The first picture of the data (the first page of a TIFF, the first
    // frame of a GIF). Throws ImageError when it does not decode.
    static QImage decode(const QByteArray &data, ImageFormat format);

    // PNG, TIFF (LZW, lossless) or BMP. GIF and the formats of the other codecs
    // throw ImageError, as does a null picture.
    static QByteArray encode(const QImage &image, ImageFormat format);

private:
    static QByteArray qtFormatName(ImageFormat format);
};

} // namespace Imaging
