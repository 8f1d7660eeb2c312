#pragma once

#include "ImageFormat.h"
#include "JpegSettings.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace Imaging {

// Encodes pictures and writes image files. It holds the JPEG settings: they
// stay as set, and every later JPEG encoding through this writer uses them,
// until someone sets them again. An application keeps one writer for the
// whole run when its operations rely on each other's settings.
//
// Every function throws ImageError when it fails: a null picture, a kind or
// extension it cannot write, a file that cannot be written.
class ImageWriter
{
public:
    ImageWriter() = default;
    explicit ImageWriter(const JpegSettings &settings) : m_jpeg(settings) {}

    const JpegSettings &jpegSettings() const { return m_jpeg; }
    void setJpegSettings(const JpegSettings &settings) { m_jpeg = settings; }
    void setJpegQuality(int quality) { m_jpeg.setQuality(quality); }
    void setJpegOptimizedHuffman(bool on) { m_jpeg.setOptimizedHuffman(on); }

    // The picture as a JPEG with the current settings.
    QByteArray encodeJpeg(const QImage &image) const;

    // The picture in the given kind: Jpeg, Png, Tiff, Bmp, Jp2 or J2k.
    QByteArray encode(const QImage &image, ImageFormat format) const;

    // Writes the picture in the kind named by the path's extension, any letter
    // case: jpg/jpeg, png, tif/tiff, bmp, jp2, j2k/j2c. An existing file is
    // replaced; on failure the old file is left as it was. A picture that cannot
    // be encoded throws ImageError, a file that cannot be written Files::FileError.
    void writeFile(const QImage &image, const QString &path) const;

private:
    JpegSettings m_jpeg;
};

} // namespace Imaging
