/*
 * Turns a picture into file bytes through the codec that fits the requested kind, and writes files
 * whose extension picks that kind. writeFile works out the kind from the name and refuses names it
 * cannot write before encoding anything. It then encodes through encode, prefixes any encoding
 * error with the path, and hands the bytes to the whole-file writer. The JPEG settings held by the
 * writer only reach the JPEG branch; the other codecs take none.
 */
#include "ImageWriter.h"

#include "ImageError.h"
#include "Jpeg2000Codec.h"
#include "JpegCodec.h"
#include "Platform/Files/WholeFile.h"
#include "QtImageCodec.h"

#include <QDir>
#include <QFileInfo>

namespace Imaging {

QByteArray ImageWriter::encodeJpeg(const QImage &image) const
{
    return JpegCodec::encode(image, m_jpeg);
}

QByteArray ImageWriter::encode(const QImage &image, ImageFormat format) const
{
    switch (format) {
    case ImageFormat::Jpeg:
        return encodeJpeg(image);
    case ImageFormat::Jp2:
    case ImageFormat::J2k:
        return Jpeg2000Codec::encode(image, format);
    case ImageFormat::Png:
    case ImageFormat::Tiff:
    case ImageFormat::Bmp:
        return QtImageCodec::encode(image, format);
    case ImageFormat::Gif:
    case ImageFormat::Unknown:
        break;
    }
    // Gif and Unknown fall out of the switch to here; Unknown gets its own sentence rather than
    // one naming a kind.
    if (format == ImageFormat::Unknown)
        throw ImageError(QStringLiteral("Не указан вид, в котором записать изображение."));
    throw ImageError(QStringLiteral("Изображения %1 не записываются.").arg(formatName(format)));
}

void ImageWriter::writeFile(const QImage &image, const QString &path) const
{
    const QString shownPath = QDir::toNativeSeparators(path);
    const ImageFormat format = formatFromFileName(path);
    // Checked before encoding, so a name that cannot be written costs no encoding work; the
    // message differs for a path with no extension at all.
    if (format == ImageFormat::Unknown || format == ImageFormat::Gif) {
        const QString suffix = QFileInfo(path).suffix();
        throw ImageError(suffix.isEmpty()
                             ? QStringLiteral("Не удается записать «%1»: у имени файла нет расширения, "
                                              "по которому выбирается вид изображения.").arg(shownPath)
                             : QStringLiteral("Не удается записать «%1»: изображения с расширением «%2» "
                                              "не записываются.").arg(shownPath, suffix));
    }

    QByteArray data;
    // The encoder's own message is kept and prefixed with the path, so the user learns which file
    // failed.
    try {
        data = encode(image, format);
    } catch (const ImageError &error) {
        throw ImageError(QStringLiteral("Не удается записать «%1». %2").arg(shownPath, error.message()));
    }

    // Written beside the target and renamed over it at the end, so a failure
    // half way never leaves a truncated picture under the user's name.
    Files::writeWholeFile(path, data);
}

} // namespace Imaging
