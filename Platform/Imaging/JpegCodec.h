#pragma once

#include "JpegSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

namespace Imaging {

// JPEG through libjpeg-turbo directly: imports, scans and exports all pass
// through here, so it avoids Qt's plugin layer and extra pixel copies.
class JpegCodec
{
public:
    // Colour pictures come back as Format_RGB888 (CMYK ones converted),
    // grayscale ones as Format_Grayscale8; the JFIF density becomes the dots per metre.
    // Throws ImageError when the bytes are not a decodable JPEG.
    static QImage decode(QByteArrayView data);

    // The picture's width and height from its header, without decoding it.
    // Throws ImageError when the bytes are not a JPEG.
    static QSize size(QByteArrayView data);

    // Decodes at the smallest of the scales 1/8, 1/4, 1/2 and 1 that is at
    // least `scale` (0 < scale; 1 and more decode the whole picture). The
    // scaling happens inside the inverse DCT, so a picture shown far below its
    // size costs a fraction of its full decode. The result's size is the
    // header's size times the scale, rounded up; otherwise as decode().
    static QImage decodeReduced(QByteArrayView data, qreal scale);

    // Encodes with the given quality and Huffman option. Grayscale pictures
    // stay single-channel; transparent parts are laid over white, since JPEG
    // has no alpha. Throws ImageError for a null picture.
    static QByteArray encode(const QImage &image, const JpegSettings &settings);
};

} // namespace Imaging
