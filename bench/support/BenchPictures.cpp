/*
 * Test pictures and JPEG tools for the imaging benchmarks. scannedPage draws a deterministic page
 * from a seed, using a small xorshift generator: grainy paper, rows of dark glyph boxes and a blue
 * ring like a stamp. The libjpeg functions decode a JPEG into packed RGB and re-encode RGB,
 * returning only the compressed size, to give raw reference figures. imageMagick finds a working
 * ImageMagick program, and runImageMagick runs it, ending the process on failure.
 */
#include "support/BenchPictures.h"

#include <QProcess>
#include <QStandardPaths>

#include <jpeglib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Bench {

namespace {

// A small, fast generator: the pages only need to look like scans, not be random.
struct XorShift {
    // Must not be zero, since xorshift maps zero to zero forever.
    quint32 state;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // n must be positive. The modulo gives 0 to n-1, so below(14) adds between 0 and 13.
    int below(int n) { return int(next() % quint32(n)); }
};

} // namespace

QImage scannedPage(int seed)
{
    QImage page(PageWidth, PageHeight, QImage::Format_RGB888);
    // The state depends only on the seed, so the same seed always draws the same page.
    XorShift rng{quint32(seed) * 2654435761u + 1};
    for (int y = 0; y < PageHeight; ++y) {
        uchar* p = page.scanLine(y);
        for (int x = 0; x < PageWidth; ++x, p += 3) {
            const int grain = rng.below(14);
            // Paper colour plus a grain shared by all three channels: a grain of 5 gives (238,
            // 229+5, 219).
            p[0] = uchar(233 + grain);
            p[1] = uchar(229 + grain);
            p[2] = uchar(214 + grain);
        }
    }
    // Text rows sit every 64 pixels, with 300-pixel margins at top and bottom and a ragged left
    // edge between 240 and 319.
    for (int line = 300; line < PageHeight - 300; line += 64) {
        int x = 240 + rng.below(80);
        while (x < PageWidth - 320) {
            const int word = 60 + rng.below(260);
            for (int g = x; g < x + word; g += 16 + rng.below(10)) {
                const int h = 22 + rng.below(14), w = 8 + rng.below(8);
                // Each glyph is a box 8 to 15 wide and 22 to 35 high, in a dark grey from 35 to
                // 74, resting on the row's baseline at line + 36.
                for (int y = line + 36 - h; y < line + 36; ++y) {
                    uchar* p = page.scanLine(y) + g * 3;
                    for (int i = 0; i < w; ++i, p += 3)
                        p[0] = p[1] = p[2] = uchar(35 + rng.below(40));
                }
            }
            x += word + 24 + rng.below(20);
        }
    }
    const int cx = 1700, cy = 3000, r = 220;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // Only points whose squared distance lies between 202² and 220² are painted, which
            // makes a ring 18 pixels thick.
            if (d2 <= r * r && d2 >= (r - 18) * (r - 18)) {
                uchar* p = page.scanLine(y) + x * 3;
                p[0] = 60, p[1] = 70, p[2] = 170;
            }
        }
    return page;
}

RawPicture decodeWithLibjpeg(const QByteArray& jpeg)
{
    jpeg_decompress_struct in;
    jpeg_error_mgr errors;
    // libjpeg's standard error handler ends the process on a corrupt stream, so this function has
    // no failure return.
    in.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(jpeg.constData()), (unsigned long)jpeg.size());
    jpeg_read_header(&in, TRUE);
    // Set after the header is read and before decompression starts, so that every pixel comes out
    // as 3 bytes of RGB.
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    RawPicture picture;
    picture.width = int(in.output_width);
    picture.height = int(in.output_height);
    const size_t stride = size_t(in.output_width) * 3;
    picture.rgb.resize(stride * in.output_height);
    while (in.output_scanline < in.output_height) {
        // Rows are written straight into the packed buffer, so the picture's stride is exactly
        // width × 3.
        JSAMPROW row = picture.rgb.data() + in.output_scanline * stride;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);
    jpeg_destroy_decompress(&in);
    return picture;
}

size_t encodeWithLibjpeg(const RawPicture& picture, int width, int height, int quality)
{
    jpeg_compress_struct out;
    jpeg_error_mgr errors;
    out.err = jpeg_std_error(&errors);
    jpeg_create_compress(&out);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    out.image_width = JDIMENSION(width);
    out.image_height = JDIMENSION(height);
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    // Optimised Huffman coding adds a second pass over the data, and that pass is part of the
    // measured cost.
    jpeg_set_quality(&out, quality, TRUE);
    out.optimize_coding = TRUE;
    jpeg_start_compress(&out, TRUE);
    const size_t stride = size_t(picture.width) * 3;
    while (out.next_scanline < out.image_height) {
        // Rows are read with the source picture's stride, so a width and height smaller than the
        // picture encode its top-left corner.
        JSAMPROW row = const_cast<unsigned char*>(picture.rgb.data()) + out.next_scanline * stride;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    // Only the compressed size is kept, and the buffer that jpeg_mem_dest allocated is freed here.
    std::free(buffer);
    return size;
}

QString imageMagick()
{
    // Tries the names in this order. A program must pass the -version probe within 10 seconds and
    // name ImageMagick in its output, because another tool on PATH can also be called convert.
    for (const char* name : {"convert-im6.q16", "magick", "convert"}) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(name));
        if (program.isEmpty())
            continue;
        QProcess probe;
        probe.start(program, {QStringLiteral("-version")});
        if (probe.waitForFinished(10000) && probe.exitCode() == 0
            && probe.readAllStandardOutput().contains("ImageMagick"))
            return program;
    }
    return {};
}

void runImageMagick(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    // A run longer than two minutes or with a non-zero exit prints the program's error output and
    // ends the process with status 1.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "convert failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

} // namespace Bench
