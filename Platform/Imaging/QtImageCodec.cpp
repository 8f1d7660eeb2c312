#include "QtImageCodec.h"

#include "ImageError.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace Imaging {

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
    const QByteArray name = qtFormatName(format);
    if (name.isEmpty())
        throw ImageError(QStringLiteral("Cannot decode %1 with Qt's readers").arg(formatName(format)));
    if (data.isEmpty())
        throw ImageError(QStringLiteral("Cannot decode %1: no data").arg(formatName(format)));

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, name);
    // The picture is delivered as stored, like the JPEG and JPEG 2000 paths.
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull())
        throw ImageError(QStringLiteral("Cannot decode %1: %2").arg(formatName(format), reader.errorString()));
    return image;
}

QByteArray QtImageCodec::encode(const QImage &image, ImageFormat format)
{
    if (format == ImageFormat::Gif || qtFormatName(format).isEmpty())
        throw ImageError(QStringLiteral("Cannot encode %1 with Qt's writers").arg(formatName(format)));
    if (image.isNull())
        throw ImageError(QStringLiteral("Cannot encode %1: the picture is empty").arg(formatName(format)));

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, qtFormatName(format));
    if (format == ImageFormat::Tiff)
        writer.setCompression(1); // LZW: an uncompressed A4 colour page would take 26 MB
    if (!writer.write(image))
        throw ImageError(QStringLiteral("Cannot encode %1: %2").arg(formatName(format), writer.errorString()));
    return data;
}

} // namespace Imaging
