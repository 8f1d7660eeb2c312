#pragma once

#include <QByteArrayView>
#include <QString>

namespace Imaging {

// The picture kinds the imaging layer reads. Jp2 is the JPEG 2000 file format
// (boxes around a codestream); J2k is a bare JPEG 2000 codestream (.j2k, .j2c).
enum class ImageFormat { Unknown, Jpeg, Png, Tiff, Bmp, Gif, Jp2, J2k };

// The kind named by the leading signature bytes, or Unknown. A few dozen bytes
// are enough; passing the whole file is fine.
ImageFormat formatFromContent(QByteArrayView head);

// The kind named by a file extension without the dot, any letter case
// ("JPG", "jpeg", "Tif", "j2c"...), or Unknown.
ImageFormat formatFromSuffix(const QString &suffix);

// The kind named by the extension of a file name or path, or Unknown.
ImageFormat formatFromFileName(const QString &path);

// A short name for messages: "JPEG", "PNG", "JPEG 2000"...
QString formatName(ImageFormat format);

} // namespace Imaging
