/*
 * Keeps a picture so it can be decoded at the detail needed. A JPEG keeps its bytes and its header
 * size, and atLeast decodes it at the smallest covering scale, decoding again only when a larger
 * scale is asked for. Other formats are decoded whole at once.
 */
#include "StoredPicture.h"

#include <QtMath>

#include "ImageFormat.h"
#include "ImageReader.h"
#include "JpegCodec.h"

namespace Imaging {

StoredPicture::StoredPicture(QByteArray data) : m_data(std::move(data))
{
    m_jpeg = formatFromContent(m_data) == ImageFormat::Jpeg;
    if (m_jpeg) {
        m_size = JpegCodec::size(m_data);
    } else {
        m_decoded = ImageReader::read(m_data);
        m_size = m_decoded.size();
        m_data.clear(); // decoded whole, the bytes are not needed again
    }
}

qreal StoredPicture::scaleOf(const QImage& decoded) const
{
    return m_size.width() > 0 ? qreal(decoded.width()) / m_size.width() : 1;
}

QImage StoredPicture::atLeast(qreal scale)
{
    // Nothing beyond full size exists. A non-JPEG picture is already full size, so its scale is 1
    // and it never decodes again.
    const qreal wanted = qMin(scale, qreal(1));
    if (m_decoded.isNull() || scaleOf(m_decoded) < wanted)
        m_decoded = JpegCodec::decodeCovering(m_data, [wanted](const QSize& full) {
            return QSize(qCeil(full.width() * wanted), qCeil(full.height() * wanted));
        });
    return m_decoded;
}

} // namespace Imaging
