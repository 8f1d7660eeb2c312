/*
 * Assembles a scanned page into one malloc'd 8-bit buffer that is handed to a QImage at the end.
 * beginFrame checks each frame and fixes the page's width and channel count on the first one. add
 * cuts the byte stream into lines, keeping a line that arrives in pieces in m_partial. convertLine
 * writes each line into the row rowFor returns, and rowFor grows the buffer as needed. takeImage
 * hands the buffer over and empties the assembler for the next page.
 */
#include "Platform/Scanning/FrameAssembler.h"

#include "Platform/Imaging/PageSizeLimit.h"
#include "Platform/Scanning/ScanError.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace Scanning {

namespace {

// An RGB frame interleaves three samples a pixel; grey and single-colour frames hold one.
int samplesOf(const SANE_Parameters &p) { return p.format == SANE_FRAME_RGB ? 3 : 1; }

// Byte offset of a single-colour frame's colour within an RGB888 pixel; -1 for grey and RGB
// frames.
int channelOf(SANE_Frame format)
{
    switch (format) {
    case SANE_FRAME_RED: return 0;
    case SANE_FRAME_GREEN: return 1;
    case SANE_FRAME_BLUE: return 2;
    default: return -1;
    }
}

bool isKnownFrame(SANE_Frame format)
{
    return format == SANE_FRAME_GRAY || format == SANE_FRAME_RGB || channelOf(format) >= 0;
}

} // namespace

FrameAssembler::~FrameAssembler()
{
    std::free(m_pixels);
}

void FrameAssembler::beginFrame(const SANE_Parameters &p)
{
    if (!isKnownFrame(p.format))
        throw ScanError(QStringLiteral("Сканер передаёт изображение в виде, который программа не умеет принимать (вид кадра %1)")
                            .arg(int(p.format)));
    if (p.depth != 1 && p.depth != 8 && p.depth != 16)
        throw ScanError(QStringLiteral("Сканер передаёт изображение с глубиной цвета %1 бит, "
                                       "программа принимает 1, 8 и 16 бит")
                            .arg(p.depth));
    // For example, 100 pixels of 16-bit RGB need 4800 bits, so bytes_per_line must be at least
    // 600. qint64 keeps the product from overflowing.
    const qint64 lineBits = qint64(p.pixels_per_line) * samplesOf(p) * p.depth;
    if (p.pixels_per_line < 1 || p.bytes_per_line < 1 || qint64(p.bytes_per_line) * 8 < lineBits)
        throw ScanError(QStringLiteral("Сканер сообщил неверные размеры изображения (%1 точек, %2 байт в строке)")
                            .arg(p.pixels_per_line)
                            .arg(p.bytes_per_line));

    // Red, green and blue frames all make a three-channel page.
    const int channels = p.format == SANE_FRAME_GRAY ? 1 : 3;
    if (m_channels == 0) {
        m_channels = channels;
        m_width = p.pixels_per_line;
        // Rounded up to four bytes: a grey page 101 wide gets a stride of 104.
        m_stride = (qsizetype(m_width) * channels + 3) & ~qsizetype(3);
        // With a known line count, the size limit is checked and the whole page is allocated up
        // front. m_height goes back to 0 because no line has come yet.
        if (p.lines > 0) {
            Imaging::PageSizeLimit::check(m_width, p.lines);
            rowFor(p.lines - 1);
            m_height = 0;
        }
    } else if (channels != m_channels || p.pixels_per_line != m_width) {
        throw ScanError(QStringLiteral("Кадры изображения, переданные сканером, не подходят друг к другу"));
    }
    m_frame = p;
    m_channel = channelOf(p.format);
    // Each frame restarts at row 0, so the three passes of a colour page fill the same rows.
    m_line = 0;
    m_partial.clear();
}

void FrameAssembler::add(const SANE_Byte *data, std::size_t size)
{
    const qsizetype lineBytes = m_frame.bytes_per_line;
    while (size > 0) {
        // Whole lines are converted straight from the driver's buffer; only a line split across
        // calls is copied.
        if (m_partial.isEmpty() && size >= std::size_t(lineBytes)) {
            convertLine(data, rowFor(m_line));
            ++m_line;
            data += lineBytes;
            size -= lineBytes;
            continue;
        }
        // Takes only what completes the current line. For example, with 600-byte lines, 200
        // already held and 1000 arriving, 400 are taken and the loop goes on with the rest.
        const std::size_t take = std::min(size, std::size_t(lineBytes - m_partial.size()));
        m_partial.append(reinterpret_cast<const char *>(data), qsizetype(take));
        data += take;
        size -= take;
        if (m_partial.size() == lineBytes) {
            convertLine(reinterpret_cast<const SANE_Byte *>(m_partial.constData()), rowFor(m_line));
            ++m_line;
            m_partial.clear();
        }
    }
}

void FrameAssembler::endFrame()
{
    // A line cut short by the end of the data is no line.
    m_partial.clear();
}

QImage FrameAssembler::takeImage()
{
    uchar *pixels = m_pixels;
    const int height = m_height;
    const QImage::Format format = m_channels == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888;
    m_pixels = nullptr;
    // m_width and m_stride are kept because the QImage below still needs them.
    m_capacity = m_height = m_channels = 0;
    if (height == 0) {
        std::free(pixels);
        return QImage();
    }
    // Shrinks the buffer to the lines that came, since a hand scan may leave capacity unused; if
    // realloc fails, the larger buffer is kept.
    if (uchar *fitted = static_cast<uchar *>(std::realloc(pixels, m_stride * height)))
        pixels = fitted;
    // The picture takes the buffer over and frees it when its last copy goes.
    return QImage(pixels, m_width, height, m_stride, format, std::free, pixels);
}

uchar *FrameAssembler::rowFor(int y)
{
    if (y >= m_capacity) {
        // Lines of unknown number (hand scanners) come in a growing buffer.
        const qsizetype capacity = std::max<qsizetype>({qsizetype(y) + 1, m_capacity * 2, 64});
        Imaging::PageSizeLimit::check(m_width, capacity);
        auto *grown = static_cast<uchar *>(std::realloc(m_pixels, m_stride * capacity));
        if (!grown)
            throw std::bad_alloc();
        // Zeroed, so a colour not yet delivered by a three-pass device is black, not noise.
        std::memset(grown + m_stride * m_capacity, 0, m_stride * (capacity - m_capacity));
        m_pixels = grown;
        m_capacity = capacity;
    }
    m_height = std::max(m_height, y + 1);
    return m_pixels + m_stride * y;
}

void FrameAssembler::convertLine(const SANE_Byte *line, uchar *row) const
{
    const int count = m_width * samplesOf(m_frame);
    const int depth = m_frame.depth;
    // 8-bit grey and RGB lines already match the page's layout byte for byte.
    if (depth == 8 && m_channel < 0) {
        std::memcpy(row, line, count);
        return;
    }
    // One sample as 8 bits. A 16-bit sample is in the machine's byte order; a
    // set bit of a 1-bit grey sample is black.
    auto sample = [&](int i) -> uchar {
        if (depth == 8)
            return line[i];
        if (depth == 16) {
            quint16 value;
            std::memcpy(&value, line + 2 * i, 2);
            // Only the high byte is kept, so 0x1234 becomes 0x12.
            return uchar(value >> 8);
        }
        // Bits are read most significant first: sample 9 is bit 6 of byte 1.
        const bool set = (line[i >> 3] >> (7 - (i & 7))) & 1;
        // In a colour frame, a set bit is that colour at full intensity.
        return m_frame.format == SANE_FRAME_GRAY ? (set ? 0 : 255) : (set ? 255 : 0);
    };
    if (m_channel >= 0) {
        // Writes every third byte, leaving the other two colours as earlier passes or the zeroed
        // buffer left them.
        for (int x = 0; x < count; ++x)
            row[3 * x + m_channel] = sample(x);
    } else {
        for (int i = 0; i < count; ++i)
            row[i] = sample(i);
    }
}

} // namespace Scanning
