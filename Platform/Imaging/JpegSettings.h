#pragma once

namespace Imaging {

// How JPEG pictures are encoded. A plain value: whoever owns one (usually an
// ImageWriter) keeps it until it is set again, so every later encoding uses it.
class JpegSettings
{
public:
    static constexpr int DefaultQuality = 80;

    JpegSettings() = default;
    JpegSettings(int quality, bool optimizedHuffman) { setQuality(quality); setOptimizedHuffman(optimizedHuffman); }

    // 1 (smallest file) ... 100 (best picture); values outside are clamped.
    int quality() const { return m_quality; }
    void setQuality(int quality) { m_quality = quality < 1 ? 1 : (quality > 100 ? 100 : quality); }

    // Huffman tables computed for the picture instead of the standard ones:
    // a smaller file for an extra pass over the data, with identical pixels.
    bool optimizedHuffman() const { return m_optimizedHuffman; }
    void setOptimizedHuffman(bool on) { m_optimizedHuffman = on; }

    friend bool operator==(const JpegSettings &, const JpegSettings &) = default;

private:
    int m_quality = DefaultQuality;
    bool m_optimizedHuffman = false;
};

} // namespace Imaging
