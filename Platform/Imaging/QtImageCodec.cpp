#include "QtImageCodec.h"

#include "ImageError.h"
#include "PageSizeLimit.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>

namespace Imaging {

// Qt's reader, fed from a buffer over the caller's bytes.
class QtImageSource
{
public:
    QtImageSource(const QByteArray &data, ImageFormat format) : m_format(format)
    {
        m_buffer.setData(data);
        m_buffer.open(QIODevice::ReadOnly);
        m_reader.setDevice(&m_buffer);
        m_reader.setFormat(QtImageCodec::qtFormatName(format));
        // The picture is delivered as stored, like the JPEG and JPEG 2000 paths.
        m_reader.setAutoTransform(false);
        // Qt refuses pictures above a limit of its own (128 MB by default, less
        // than a colour A4 page at 600 dpi takes); ours is the one that holds.
        QImageReader::setAllocationLimit(PageSizeLimit::megabytes());
    }

    QImageReader &reader() { return m_reader; }

    // The picture the reader stands at, refused from its header when it is
    // larger than a page may be.
    QImage readCurrent()
    {
        const QSize size = m_reader.size();
        if (size.isValid()) {
            const QImage::Format layout = m_reader.imageFormat();
            const int bits = layout == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(layout).bitsPerPixel();
            PageSizeLimit::check(size.width(), size.height(), qint64(size.width()) * size.height() * bits / 8);
        }
        QImage image = m_reader.read();
        if (image.isNull())
            throw ImageError(QStringLiteral("Изображение %1 повреждено, обрезано или записано в виде, который не читается.")
                                 .arg(formatName(m_format)));
        return image;
    }

private:
    ImageFormat m_format;
    QBuffer m_buffer;
    QImageReader m_reader;
};

QByteArray QtImageCodec::qtFormatName(ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png: return QByteArrayLiteral("png");
    case ImageFormat::Tiff: return QByteArrayLiteral("tiff");
    case ImageFormat::Bmp: return QByteArrayLiteral("bmp");
    case ImageFormat::Gif: return QByteArrayLiteral("gif");
    default: return QByteArray();
    }
}

QImage QtImageCodec::decode(const QByteArray &data, ImageFormat format)
{
    if (qtFormatName(format).isEmpty())
        throw ImageError(QStringLiteral("Изображения %1 этим способом не читаются.").arg(formatName(format)));
    if (data.isEmpty())
        throw ImageError(QStringLiteral("Нет данных изображения %1.").arg(formatName(format)));
    return QtImageSource(data, format).readCurrent();
}

TiffPageReader::TiffPageReader(const QByteArray &data)
    : m_source(std::make_unique<QtImageSource>(data, ImageFormat::Tiff))
    , m_count(std::max(1, m_source->reader().imageCount())) // a file that is no TIFF fails on its first page
{
}

TiffPageReader::~TiffPageReader() = default;

QImage TiffPageReader::readNext()
{
    const int page = m_next++;
    try {
        // Qt's TIFF reader stays on a page until it is told to move on.
        if (page > 1 && !m_source->reader().jumpToNextImage())
            throw ImageError(QStringLiteral("Страница не найдена в файле."));
        return m_source->readCurrent();
    } catch (const ImageError &error) {
        m_next = m_count + 1;
        if (m_count == 1)
            throw;
        throw ImageError(QStringLiteral("Страница %1 из %2 не читается. %3").arg(page).arg(m_count).arg(error.message()));
    }
}

QByteArray QtImageCodec::encode(const QImage &image, ImageFormat format)
{
    if (format == ImageFormat::Gif || qtFormatName(format).isEmpty())
        throw ImageError(QStringLiteral("Изображения %1 этим способом не записываются.").arg(formatName(format)));
    if (image.isNull())
        throw ImageError(QStringLiteral("Не удается записать изображение %1: изображение пустое.").arg(formatName(format)));

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormatName(format));
    if (format == ImageFormat::Tiff)
        writer.setCompression(1); // LZW: an uncompressed A4 colour page would take 26 MB
    if (!writer.write(image))
        throw ImageError(QStringLiteral("Не удается записать изображение %1 (%2).").arg(formatName(format), writer.errorString()));
    return data;
}

} // namespace Imaging
