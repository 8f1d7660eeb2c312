#pragma once

#include "JpegSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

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

    // Encodes with the given quality and Huffman option. Grayscale pictures
    // stay single-channel; transparent parts are laid over white, since JPEG
    // has no alpha. Throws ImageError for a null picture.
    static QByteArray encode(const QImage &image, const JpegSettings &settings);
};

} // namespace Imaging
