#pragma once

#include "ImageFormat.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace Imaging {

// JPEG 2000 through OpenJPEG, both as a .jp2 file (ImageFormat::Jp2) and as a
// bare codestream (ImageFormat::J2k).
class Jpeg2000Codec
{
public:
    // One component gives Format_Grayscale8, two (grey + alpha) and four give
    // Format_ARGB32, three give Format_RGB32. Samples of other precisions are
    // scaled to 8 bits, subsampled components are stretched to the full size
    // and sYCC is converted to RGB. Throws ImageError when the bytes do not
    // decode.
    static QImage decode(QByteArrayView data, ImageFormat format);

    // Lossless (reversible 5/3 wavelet), so saving a picture as JPEG 2000
    // loses nothing of it. Grayscale pictures give one component, opaque
    // colour three, pictures with an alpha channel four. Throws ImageError for
    // a null picture or a failed encoding.
    static QByteArray encode(const QImage &image, ImageFormat format);
};

} // namespace Imaging
