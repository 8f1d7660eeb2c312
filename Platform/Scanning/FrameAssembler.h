#pragma once

#include <sane/sane.h>

#include <QImage>

#include <cstddef>

namespace Scanning {

// Builds one page from the frames a SANE device delivers: grey or colour, 1, 8
// or 16 bits a sample, colour in one frame or in three (red, green, blue), a
// known number of lines or, for hand scanners, as many as come before the end.
// The page is always 8 bits a sample, Format_Grayscale8 or Format_RGB888 (what
// a JPEG holds): samples are converted line by line as they arrive, so no
// 16-bit copy of the page is ever kept and the page is held once.
class FrameAssembler
{
public:
    FrameAssembler() = default;
    ~FrameAssembler();
    FrameAssembler(const FrameAssembler &) = delete;
    FrameAssembler &operator=(const FrameAssembler &) = delete;

    // Each frame: begin with its parameters (throws ScanError for a kind of
    // frame the program cannot show), add its bytes in any pieces, end it.
    void beginFrame(const SANE_Parameters &parameters);
    void add(const SANE_Byte *data, std::size_t size);
    void endFrame();

    // The page once its last frame has ended; the assembler is empty afterwards.
    // A null picture when no whole line came.
    QImage takeImage();

private:
    void convertLine(const SANE_Byte *line, uchar *row) const;
    uchar *rowFor(int y);

    SANE_Parameters m_frame{};
    int m_channel = -1;      // the colour a single-colour frame holds; -1 for all
    int m_channels = 0;      // of the page: 1 or 3
    int m_width = 0;
    int m_height = 0;        // lines of the page known so far
    qsizetype m_stride = 0;  // bytes a row of the page, a multiple of 4 as QImage wants
    uchar *m_pixels = nullptr;
    qsizetype m_capacity = 0; // rows allocated
    int m_line = 0;          // the frame's line being filled
    QByteArray m_partial;    // the bytes of that line received so far
};

} // namespace Scanning
