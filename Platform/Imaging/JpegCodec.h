#pragma once

#include "JpegSettings.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QSize>

#include <functional>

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

    // As decode, but colour pictures come back as Format_RGB32, the layout the
    // screen's pixmaps keep: a picture decoded to be shown at once (a thumbnail)
    // then goes to the screen without a converted second copy. Takes a third
    // more memory than decode, so pages are decoded by decode.
    static QImage decodeForScreen(QByteArrayView data);

    // The picture's width and height from its header, without decoding it.
    // Throws ImageError when the bytes are not a JPEG.
    static QSize size(QByteArrayView data);

    // As decode, but at the smallest of the scales 1/8, 2/8 ... 8/8 at which
    // the picture still covers, in both directions, the size that `wanted`
    // names for the picture's full size (from its header). For a picture that
    // is about to be reduced: the decoder leaves out the detail the reduction
    // would throw away, several times faster and in a fraction of the memory.
    static QImage decodeCovering(QByteArrayView data, const std::function<QSize(const QSize &full)> &wanted);

    // Encodes with the given quality and Huffman option. Grayscale pictures
    // stay single-channel; transparent parts are laid over white, since JPEG
    // has no alpha. Throws ImageError for a null picture.
    static QByteArray encode(const QImage &image, const JpegSettings &settings);
};

} // namespace Imaging
