#pragma once

#include "ImageFormat.h"

#include <QByteArray>
#include <QImage>

#include <memory>

namespace Imaging {

class QtImageSource;

// PNG, TIFF, BMP and GIF through Qt's own readers and writers (which use the
// system libpng and libtiff). The caller names the format; Qt is not left to
// guess it, so a misnamed file cannot reach the wrong decoder.
class QtImageCodec
{
public:
    // The first picture of the data (the first page of a TIFF, the first
    // frame of a GIF). Throws ImageError when it does not decode or is larger
    // than a page may be (PageSizeLimit).
    static QImage decode(const QByteArray &data, ImageFormat format);

    // PNG, TIFF (LZW, lossless) or BMP. GIF and the formats of the other codecs
    // throw ImageError, as does a null picture.
    static QByteArray encode(const QImage &image, ImageFormat format);

    static QByteArray qtFormatName(ImageFormat format);
};

// The pages of a TIFF, one at a time in page order, so a long file never
// sits whole in memory. Each page passes the same checks as
// QtImageCodec::decode(). The data must outlive the reader.
class TiffPageReader
{
public:
    explicit TiffPageReader(const QByteArray &data);
    ~TiffPageReader();

    int pageCount() const { return m_count; }
    bool atEnd() const { return m_next > m_count; }

    // The next page. Throws ImageError naming the page when it does not
    // decode; reading stops there.
    QImage readNext();

private:
    std::unique_ptr<QtImageSource> m_source;
    int m_count = 0;
    int m_next = 1;
};

} // namespace Imaging
