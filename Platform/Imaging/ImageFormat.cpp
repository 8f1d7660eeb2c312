/*
 * Maps leading bytes and file extensions to ImageFormat and each format to a name for messages.
 * The test by content and the test by suffix are independent of each other; ImageReader decides
 * between them.
 */
#include "ImageFormat.h"

#include <QFileInfo>

namespace Imaging {

namespace {

bool startsWith(QByteArrayView data, QByteArrayView signature)
{
    // Data shorter than the signature never matches, so an empty or truncated buffer gives Unknown
    // and nothing past its end is read.
    return data.size() >= signature.size() && data.first(signature.size()) == signature;
}

} // namespace

ImageFormat formatFromContent(QByteArrayView head)
{
    using namespace Qt::StringLiterals;
    // The tests run in turn and the first match wins.
    if (startsWith(head, "\xFF\xD8\xFF"_ba))
        return ImageFormat::Jpeg;
    if (startsWith(head, "\x89PNG\r\n\x1A\n"_ba))
        return ImageFormat::Png;
    // Classic TIFF and BigTIFF, both byte orders.
    if (startsWith(head, QByteArrayView("II*\0", 4)) || startsWith(head, QByteArrayView("MM\0*", 4))
        || startsWith(head, QByteArrayView("II+\0", 4)) || startsWith(head, QByteArrayView("MM\0+", 4)))
        return ImageFormat::Tiff;
    if (startsWith(head, "GIF87a"_ba) || startsWith(head, "GIF89a"_ba))
        return ImageFormat::Gif;
    // The JP2 signature box: length 12, type "jP  ", content CR LF 0x87 LF.
    if (startsWith(head, QByteArrayView("\0\0\0\x0CjP  \r\n\x87\n", 12)))
        return ImageFormat::Jp2;
    // A codestream opens with SOC followed by SIZ.
    if (startsWith(head, "\xFF\x4F\xFF\x51"_ba))
        return ImageFormat::J2k;
    // "BM" alone is weak; the file header's reserved words are zero in practice.
    if (startsWith(head, "BM"_ba) && head.size() >= 14 && head[6] == 0 && head[7] == 0 && head[8] == 0
        && head[9] == 0)
        return ImageFormat::Bmp;
    // A "BM" head shorter than 14 bytes, or one with a nonzero byte among bytes 6 to 9, ends here
    // too.
    return ImageFormat::Unknown;
}

ImageFormat formatFromSuffix(const QString &suffix)
{
    // Lower-cased so "JPG" and "Jpg" match; a leading dot is not stripped, so ".jpg" gives
    // Unknown.
    const QString s = suffix.toLower();
    if (s == u"jpg" || s == u"jpeg" || s == u"jpe" || s == u"jfif")
        return ImageFormat::Jpeg;
    if (s == u"png")
        return ImageFormat::Png;
    if (s == u"tif" || s == u"tiff")
        return ImageFormat::Tiff;
    if (s == u"bmp" || s == u"dib")
        return ImageFormat::Bmp;
    if (s == u"gif")
        return ImageFormat::Gif;
    if (s == u"jp2")
        return ImageFormat::Jp2;
    if (s == u"j2k" || s == u"j2c" || s == u"jpc")
        return ImageFormat::J2k;
    return ImageFormat::Unknown;
}

ImageFormat formatFromFileName(const QString &path)
{
    // QFileInfo::suffix is the text after the last dot, so "scan.tar.tif" gives "tif"; a name with
    // no dot gives an empty suffix and Unknown.
    return formatFromSuffix(QFileInfo(path).suffix());
}

QString formatName(ImageFormat format)
{
    // Unknown, and any value outside the enum, end in the phrase meaning "of unknown kind".
    switch (format) {
    case ImageFormat::Jpeg: return QStringLiteral("JPEG");
    case ImageFormat::Png: return QStringLiteral("PNG");
    case ImageFormat::Tiff: return QStringLiteral("TIFF");
    case ImageFormat::Bmp: return QStringLiteral("BMP");
    case ImageFormat::Gif: return QStringLiteral("GIF");
    case ImageFormat::Jp2: return QStringLiteral("JPEG 2000");
    case ImageFormat::J2k: return QStringLiteral("JPEG 2000 (кодовый поток)");
    case ImageFormat::Unknown: break;
    }
    return QStringLiteral("неизвестного вида");
}

} // namespace Imaging
