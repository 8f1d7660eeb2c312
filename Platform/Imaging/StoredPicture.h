#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace Imaging {

// The bytes of a stored picture, decoded no finer than they are shown. A JPEG
// shown far below its size is decoded at a reduced scale (JpegCodec::decodeCovering)
// and decoded finer only when a larger zoom asks for it; other kinds are decoded
// whole once. The finest decoding made so far is kept for the next request.
class StoredPicture
{
public:
    // Reads the size (from the header alone for a JPEG). Throws ImageError when
    // the bytes are no picture ImageReader reads.
    explicit StoredPicture(QByteArray data);

    // The whole picture's size.
    QSize size() const { return m_size; }

    // A decoding at least `scale` of the whole picture's size (its width over
    // the whole width, see scaleOf); the whole picture for 1 and more.
    QImage atLeast(qreal scale);
    QImage whole() { return atLeast(1); }

    // How much of the whole picture's size a decoding has, 0 < scale ≤ 1.
    qreal scaleOf(const QImage& decoded) const;

private:
    QByteArray m_data;
    bool m_jpeg = false;
    QSize m_size;
    QImage m_decoded;
};

} // namespace Imaging
