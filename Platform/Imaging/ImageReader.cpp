/*
 * Reads pictures from bytes or files and sends each to the decoder for its format: JpegCodec for
 * JPEG, Jpeg2000Codec for both JPEG 2000 kinds and QtImageCodec for the rest. read and readFile
 * judge the format by content alone; the ByExtension and Pages paths use the name, overruled by
 * content that names another kind. The file-reading entry points wrap a decoder's ImageError so
 * its message names the file, and readFilePages hands each TIFF page in turn to a callback.
 */
#include "ImageReader.h"

#include "ImageError.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "QtImageCodec.h"

#include <QDir>
#include <QFile>

namespace Imaging {

// The single point where a format is matched to its decoder; Unknown falls through to the throw.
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
    // Empty data has no signature and so arrives here as Unknown; the message then says the file
    // is empty instead of calling its kind unrecognised.
    throw ImageError(data.isEmpty() ? QStringLiteral("Нет данных изображения: файл пуст.")
                                    : QStringLiteral("Вид изображения не распознан: это не JPEG, PNG, TIFF, BMP, "
                                                     "GIF и не JPEG 2000."));
}

QImage ImageReader::read(const QByteArray &data)
{
    return decode(data, formatFromContent(data));
}

QImage ImageReader::readForScreen(const QByteArray &data)
{
    const ImageFormat format = formatFromContent(data);
    // Only JPEG has a decoding meant for the screen; every other format takes the same path as
    // read.
    return format == ImageFormat::Jpeg ? JpegCodec::decodeForScreen(data) : decode(data, format);
}

QByteArray ImageReader::readFileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("Не удается открыть файл «%1» (%2).").arg(QDir::toNativeSeparators(path), file.errorString()));
    // Open and read fail separately, each with its own message naming the file.
    QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw ImageError(QStringLiteral("Не удается прочитать файл «%1» (%2).").arg(QDir::toNativeSeparators(path), file.errorString()));
    return data;
}

ImageFormat ImageReader::formatByExtension(const QString &path, const QByteArray &data)
{
    const ImageFormat byName = formatFromFileName(path);
    const ImageFormat byContent = formatFromContent(data);
    // Misnamed files are common (browsers save PNGs as .jpg); the bytes are the truth.
    if (byName == ImageFormat::Unknown || (byContent != ImageFormat::Unknown && byContent != byName))
        return byContent;
    // The name stands when the content agrees or names no kind; "photo.jpg" holding PNG bytes is
    // read as PNG, while "a.tif" with unrecognised bytes goes to the TIFF decoder, whose error is
    // the one reported.
    return byName;
}

namespace {

// Puts the file's name in front of a decoder's message, which only knows bytes.
[[noreturn]] void rethrowFor(const QString &path, const ImageError &error)
{
    throw ImageError(QStringLiteral("Не удается прочитать изображение «%1». %2")
                         .arg(QDir::toNativeSeparators(path), error.message()));
}

} // namespace

QImage ImageReader::readFile(const QString &path)
{
    // Outside the try: readFileBytes already names the file in its messages.
    const QByteArray data = readFileBytes(path);
    try {
        return read(data);
    } catch (const ImageError &error) {
        // rethrowFor never returns, so control cannot run off the end of the function.
        rethrowFor(path, error);
    }
}

QImage ImageReader::readFileByExtension(const QString &path)
{
    const QByteArray data = readFileBytes(path);
    try {
        return decode(data, formatByExtension(path, data));
    } catch (const ImageError &error) {
        rethrowFor(path, error);
    }
}

void ImageReader::readFilePages(const QString &path, const std::function<void(const QImage &page)> &takePage)
{
    const QByteArray data = readFileBytes(path);
    const ImageFormat format = formatByExtension(path, data);
    // Only the reading names the file; what takePage throws is the caller's own.
    const auto named = [&path](const std::function<QImage()> &read) {
        try {
            return read();
        } catch (const ImageError &error) {
            rethrowFor(path, error);
        }
    };
    // Every kind other than TIFF gives exactly one page.
    if (format != ImageFormat::Tiff) {
        takePage(named([&] { return decode(data, format); }));
        return;
    }
    // A page is read only when the loop reaches it, so when page n fails the pages before it have
    // already been passed to takePage.
    TiffPageReader pages(data);
    while (!pages.atEnd())
        takePage(named([&] { return pages.readNext(); }));
}

} // namespace Imaging
