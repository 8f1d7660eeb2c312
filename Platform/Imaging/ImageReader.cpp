#include "ImageReader.h"

#include "ImageError.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "QtImageCodec.h"

#include <QDir>
#include <QFile>

namespace Imaging {

QImage ImageReader::decode(const QByteArray &data, ImageFormat format)
{
    switch (format) {
    case ImageFormat::Jpeg:
        return JpegCodec::decode(data);
    case ImageFormat::Jp2:
    case ImageFormat::J2k:
        return Jpeg2000Codec::decode(data, format);
    case ImageFormat::Png:
    case ImageFormat::Tiff:
    case ImageFormat::Bmp:
    case ImageFormat::Gif:
        return QtImageCodec::decode(data, format);
    case ImageFormat::Unknown:
        break;
    }
    throw ImageError(data.isEmpty() ? QStringLiteral("Cannot read the picture: no data")
                                    : QStringLiteral("Cannot read the picture: unknown image format"));
}

QImage ImageReader::read(const QByteArray &data)
{
    return decode(data, formatFromContent(data));
}

QByteArray ImageReader::readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("Cannot open \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImageError(QStringLiteral("Cannot read \"%1\": %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    return data;
}

namespace {

// Puts the file's name in front of a decoder's message, which only knows bytes.
[[noreturn]] void rethrowFor(const QString &path, const ImageError &error)
{
    throw ImageError(QStringLiteral("\"%1\": %2").arg(QDir::toNativeSeparators(path), error.message()));
}

} // namespace

QImage ImageReader::readFile(const QString &path)
{
    const QByteArray data = readFileBytes(path);
    try {
        return read(data);
    } catch (const ImageError &error) {
        rethrowFor(path, error);
    }
}

QImage ImageReader::readFileByExtension(const QString &path)
{
    const QByteArray data = readFileBytes(path);
    ImageFormat format = formatFromFileName(path);
    const ImageFormat byContent = formatFromContent(data);
    // Misnamed files are common (browsers save PNGs as .jpg); the bytes are the truth.
    if (format == ImageFormat::Unknown || (byContent != ImageFormat::Unknown && byContent != format))
        format = byContent;
    try {
        return decode(data, format);
    } catch (const ImageError &error) {
        rethrowFor(path, error);
    }
}

} // namespace Imaging
