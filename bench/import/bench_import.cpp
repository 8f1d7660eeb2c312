// The import of scanned pages: 20 generated A4 pages at 300 dpi (2480 × 3508
// JPEG), each made a document by TDBMod::ImportFile, against
//  - libjpeg-turbo alone decoding and re-encoding the same file (the floor),
//  - ImageMagick's convert doing the same work (quality 85 and a Hermite thumbnail),
// and the peak memory of one import against the decoded picture's size. The pages
// go into a catalogue that already holds the number of documents given (100,000
// unless told), its documents open as in the main window.
//   bench_import [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Imaging/JpegCodec.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <jpeglib.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int Pages = 20;
constexpr int PageWidth = 2480, PageHeight = 3508;

// A small, fast generator: the pages only need to look like scans, not be random.
struct XorShift {
    quint32 state;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int below(int n) { return int(next() % quint32(n)); }
};

// Off-white paper with grain, lines of dark "words" and a blue stamp: what a
// scanner gives for a typed page, including the noise that makes JPEG work.
QImage scannedPage(int seed)
{
    QImage page(PageWidth, PageHeight, QImage::Format_RGB888);
    XorShift rng{quint32(seed) * 2654435761u + 1};
    for (int y = 0; y < PageHeight; ++y) {
        uchar* p = page.scanLine(y);
        for (int x = 0; x < PageWidth; ++x, p += 3) {
            const int grain = rng.below(14);
            p[0] = uchar(233 + grain);
            p[1] = uchar(229 + grain);
            p[2] = uchar(214 + grain);
        }
    }
    for (int line = 300; line < PageHeight - 300; line += 64) {
        int x = 240 + rng.below(80);
        while (x < PageWidth - 320) {
            const int word = 60 + rng.below(260);
            for (int g = x; g < x + word; g += 16 + rng.below(10)) {
                const int h = 22 + rng.below(14), w = 8 + rng.below(8);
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
            if (d2 <= r * r && d2 >= (r - 18) * (r - 18)) {
                uchar* p = page.scanLine(y) + x * 3;
                p[0] = 60, p[1] = 70, p[2] = 170;
            }
        }
    return page;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The floor: read the file, decode it and encode it again at the import's
// settings (quality 85, optimised tables), libjpeg-turbo alone.
size_t reencodeWithLibjpeg(const QString& path)
{
    const QByteArray file = readAll(path);
    jpeg_decompress_struct in;
    jpeg_error_mgr inErrors;
    in.err = jpeg_std_error(&inErrors);
    jpeg_create_decompress(&in);
    jpeg_mem_src(&in, reinterpret_cast<const unsigned char*>(file.constData()), (unsigned long)file.size());
    jpeg_read_header(&in, TRUE);
    in.out_color_space = JCS_RGB;
    jpeg_start_decompress(&in);
    const size_t stride = size_t(in.output_width) * 3;
    std::vector<unsigned char> pixels(stride * in.output_height);
    while (in.output_scanline < in.output_height) {
        JSAMPROW row = pixels.data() + in.output_scanline * stride;
        jpeg_read_scanlines(&in, &row, 1);
    }
    jpeg_finish_decompress(&in);

    jpeg_compress_struct out;
    jpeg_error_mgr outErrors;
    out.err = jpeg_std_error(&outErrors);
    jpeg_create_compress(&out);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&out, &buffer, &size);
    out.image_width = in.output_width;
    out.image_height = in.output_height;
    out.input_components = 3;
    out.in_color_space = JCS_RGB;
    jpeg_set_defaults(&out);
    jpeg_set_quality(&out, 85, TRUE);
    out.optimize_coding = TRUE;
    jpeg_start_compress(&out, TRUE);
    while (out.next_scanline < out.image_height) {
        JSAMPROW row = pixels.data() + out.next_scanline * stride;
        jpeg_write_scanlines(&out, &row, 1);
    }
    jpeg_finish_compress(&out);
    jpeg_destroy_compress(&out);
    jpeg_destroy_decompress(&in);
    std::free(buffer);
    return size;
}

// ImageMagick's convert when it is really installed: the version text tells
// it from anything else of that name.
QString imageMagick()
{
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

// The same work as the import's picture part, in one convert run: the page at
// quality 85 and the Hermite thumbnail of the size the import makes.
void convertWithImageMagick(const QString& program, const QString& page, const QString& outDir, const QSize& thumb)
{
    const QString size = QStringLiteral("%1x%2!").arg(thumb.width()).arg(thumb.height());
    QProcess p;
    p.start(program, {page, QStringLiteral("("), QStringLiteral("+clone"), QStringLiteral("-filter"),
                      QStringLiteral("Hermite"), QStringLiteral("-resize"), size, QStringLiteral("-quality"),
                      QStringLiteral("85"), QStringLiteral("-write"), outDir + QStringLiteral("/thumb.jpg"),
                      QStringLiteral("+delete"), QStringLiteral(")"), QStringLiteral("-quality"), QStringLiteral("85"),
                      outDir + QStringLiteral("/page.jpg")});
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        std::fprintf(stderr, "convert failed: %s\n", p.readAllStandardError().constData());
        std::exit(1);
    }
}

// Kilobytes of a line of /proc/self/status ("VmRSS", "VmHWM").
long statusKb(const char* key)
{
    const QList<QByteArray> lines = readAll(QStringLiteral("/proc/self/status")).split('\n');
    for (const QByteArray& line : lines)
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// The growth of the process's resident memory at its highest during work: the
// high-water mark is reset first, and freed blocks go back to the system at once.
double peakGrowthMb(const std::function<void()>& work)
{
    malloc_trim(0);
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        return -1;
    reset.close();
    const long before = statusKb("VmRSS:");
    work();
    return double(statusKb("VmHWM:") - before) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QTemporaryDir pagesDir;
    QStringList pages;
    qint64 bytes = 0;
    for (int i = 0; i < Pages; ++i) {
        const QString path = pagesDir.filePath(QStringLiteral("Ф.1.Оп.1.Д.%1.Л.1.Страница.jpg").arg(i + 1));
        const QByteArray jpeg = Imaging::JpegCodec::encode(scannedPage(i), Imaging::JpegSettings(92, false));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            return 1;
        pages << path;
        bytes += jpeg.size();
    }
    std::printf("pages: %d generated A4 scans at 300 dpi, %dx%d JPEG, %.2f MB each on average\n", Pages, PageWidth,
                PageHeight, double(bytes) / Pages / 1e6);

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    mod.myDocs->open();
    std::printf("catalogue: %d documents open in myDocs\n", mod.myDocs->recordCount());

    // Warm the file cache, the server and the allocator on both sides.
    reencodeWithLibjpeg(pages[0]);
    mod.ImportFile(pages[0]);

    const double floorMs = Bench::medianMs(3, [&] {
        for (const QString& page : pages)
            reencodeWithLibjpeg(page);
    }) / Pages;
    const double importMs = Bench::medianMs(3, [&] {
        for (const QString& page : pages)
            mod.ImportFile(page);
    }) / Pages;
    Bench::printRatio(QStringLiteral("ImportFile per page vs libjpeg-turbo decode+encode"), importMs, floorMs, "ms", 1.25);

    const QString magick = imageMagick();
    if (magick.isEmpty()) {
        std::printf("ImageMagick comparison skipped: no ImageMagick convert found (Debian package imagemagick)\n");
    } else {
        const QSize thumb = TDBMod::ThumbnailSize(QSize(PageWidth, PageHeight), 360);
        QTemporaryDir outDir;
        convertWithImageMagick(magick, pages[0], outDir.path(), thumb);
        const double magickMs = Bench::medianMs(3, [&] {
            for (const QString& page : pages)
                convertWithImageMagick(magick, page, outDir.path(), thumb);
        }) / Pages;
        Bench::printRatio(QStringLiteral("ImportFile per page vs ImageMagick convert (q85 + Hermite)"), importMs, magickMs, "ms", 1.0);
    }

    // From here on every large block is mapped and unmapped on its own, so the
    // resident size shows what one import holds at its peak.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    const double decodedMb = double(PageWidth) * PageHeight * 3 / (1024.0 * 1024.0);
    const double importPeak = peakGrowthMb([&] { mod.ImportFile(pages[1]); });
    const double floorPeak = peakGrowthMb([&] { reencodeWithLibjpeg(pages[1]); });
    if (importPeak < 0) {
        std::printf("peak memory skipped: /proc/self/clear_refs cannot be written here\n");
    } else {
        Bench::printRatio(QStringLiteral("peak memory of one import vs decoded picture"), importPeak, decodedMb, "MB", 3.0);
        Bench::printRatio(QStringLiteral("peak memory of libjpeg-turbo alone vs decoded picture"), floorPeak, decodedMb, "MB", 3.0);
    }
    return 0;
}
