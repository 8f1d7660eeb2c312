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
#include "support/BenchPictures.h"
#include "support/BenchReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int Pages = 20;

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The floor: read the file, decode it and encode it again at the import's
// settings (quality 85, optimised tables), libjpeg-turbo alone.
size_t reencodeWithLibjpeg(const QString& path)
{
    const Bench::RawPicture picture = Bench::decodeWithLibjpeg(readAll(path));
    return Bench::encodeWithLibjpeg(picture, picture.width, picture.height, 85);
}

// The same work as the import's picture part, in one convert run: the page at
// quality 85 and the Hermite thumbnail of the size the import makes.
void convertWithImageMagick(const QString& program, const QString& page, const QString& outDir, const QSize& thumb)
{
    const QString size = QStringLiteral("%1x%2!").arg(thumb.width()).arg(thumb.height());
    Bench::runImageMagick(program, {page, QStringLiteral("("), QStringLiteral("+clone"), QStringLiteral("-filter"),
                                    QStringLiteral("Hermite"), QStringLiteral("-resize"), size, QStringLiteral("-quality"),
                                    QStringLiteral("85"), QStringLiteral("-write"), outDir + QStringLiteral("/thumb.jpg"),
                                    QStringLiteral("+delete"), QStringLiteral(")"), QStringLiteral("-quality"),
                                    QStringLiteral("85"), outDir + QStringLiteral("/page.jpg")});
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
        const QByteArray jpeg = Imaging::JpegCodec::encode(Bench::scannedPage(i), Imaging::JpegSettings(92, false));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(jpeg) != jpeg.size())
            return 1;
        pages << path;
        bytes += jpeg.size();
    }
    std::printf("pages: %d generated A4 scans at 300 dpi, %dx%d JPEG, %.2f MB each on average\n", Pages, Bench::PageWidth,
                Bench::PageHeight, double(bytes) / Pages / 1e6);

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    mod.myDocs->open();
    std::printf("catalogue: %d documents open in myDocs\n", mod.myDocs->recordCount());

    // Warm the file cache, the server and the allocator on both sides.
    reencodeWithLibjpeg(pages[0]);
    mod.ImportFile(pages[0]);

    // Page by page, the import and its reference in turns, three passes over the
    // pages: a moment of the machine's load slows both sides of one page.
    constexpr int Passes = 3;
    const auto inTurns = [&](const std::function<void(const QString&)>& subject,
                             const std::function<void(const QString&)>& reference) {
        std::vector<double> ours, theirs;
        for (int pass = 0; pass < Passes; ++pass) {
            for (int i = 0; i < Pages; ++i) {
                const QString& page = pages[i];
                Bench::moveToNextProcessor();
                if ((pass + i) % 2 == 0) {
                    ours.push_back(Bench::timeMs([&] { subject(page); }));
                    theirs.push_back(Bench::timeMs([&] { reference(page); }));
                } else {
                    theirs.push_back(Bench::timeMs([&] { reference(page); }));
                    ours.push_back(Bench::timeMs([&] { subject(page); }));
                }
            }
        }
        return Bench::comparisonOf(ours, theirs);
    };
    const auto import = [&](const QString& page) { mod.ImportFile(page); };
    Bench::printRatio(QStringLiteral("ImportFile per page vs libjpeg-turbo decode+encode"),
                      inTurns(import, [](const QString& page) { reencodeWithLibjpeg(page); }), "ms", 1.25);

    const QString magick = Bench::imageMagick();
    if (magick.isEmpty()) {
        std::printf("ImageMagick comparison skipped: no ImageMagick convert found (Debian package imagemagick)\n");
    } else {
        const QSize thumb = TDBMod::ThumbnailSize(QSize(Bench::PageWidth, Bench::PageHeight), 360);
        QTemporaryDir outDir;
        convertWithImageMagick(magick, pages[0], outDir.path(), thumb);
        Bench::printRatio(QStringLiteral("ImportFile per page vs ImageMagick convert (q85 + Hermite)"),
                          inTurns(import, [&](const QString& page) {
                              convertWithImageMagick(magick, page, outDir.path(), thumb);
                          }),
                          "ms", 1.0);
    }

    // From here on every large block is mapped and unmapped on its own, so the
    // resident size shows what one import holds at its peak.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    const double decodedMb = double(Bench::PageWidth) * Bench::PageHeight * 3 / (1024.0 * 1024.0);
    const double importPeak = Bench::peakGrowthMb([&] { mod.ImportFile(pages[1]); });
    const double floorPeak = Bench::peakGrowthMb([&] { reencodeWithLibjpeg(pages[1]); });
    if (importPeak < 0) {
        std::printf("peak memory skipped: /proc/self/clear_refs cannot be written here\n");
    } else {
        Bench::printRatio(QStringLiteral("peak memory of one import vs decoded picture"), importPeak, decodedMb, "MB", 3.0);
        Bench::printRatio(QStringLiteral("peak memory of libjpeg-turbo alone vs decoded picture"), floorPeak, decodedMb, "MB", 3.0);
    }
    return 0;
}
