// The web exhibition of 200 documents whose copies are A4 pages scanned at 300
// dpi (2480 × 3508 JPEG, stored as the import stores them), written by
// TDBMod::MakeGallery with the wizard's sizes (pictures 650 × 600, thumbnails
// 200 × 180), per picture against
//  - libjpeg-turbo alone decoding the page and encoding the two outputs at
//    quality 60 (the floor),
//  - ImageMagick's convert doing the same two resizes at quality 60,
// and the peak memory of the whole exhibition against one decoded page. The
// documents are added to a catalogue that already holds the number of
// documents given (100,000 unless told).
//   bench_gallery [<documents>] [--catalogue <program folder>]
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/Transaction.h"
#include "Platform/Imaging/JpegCodec.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchPictures.h"
#include "support/BenchReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int Documents = 200;
// Different pages, so the caches do not see one page again and again.
constexpr int DistinctPages = 4;
// What the wizard proposes.
const QSize PictureBox(650, 600), ThumbnailBox(200, 180);
// An A4 page fitted into those boxes.
const QSize Picture(424, 600), Thumbnail(127, 180);
// The documents' fund, to find them among the catalogue's.
const QString Fund = QStringLiteral("900");

// The same two resizes in one convert run: the picture with the Hermite filter,
// the thumbnail from it with a bicubic one, both at quality 60.
void convertWithImageMagick(const QString& program, const QString& page, const QString& outDir)
{
    const auto exact = [](const QSize& size) { return QStringLiteral("%1x%2!").arg(size.width()).arg(size.height()); };
    Bench::runImageMagick(program, {page, QStringLiteral("-filter"), QStringLiteral("Hermite"),
                                    QStringLiteral("-resize"), exact(Picture), QStringLiteral("-quality"),
                                    QStringLiteral("60"), QStringLiteral("-write"), outDir + QStringLiteral("/picture.jpg"),
                                    QStringLiteral("-filter"), QStringLiteral("Catrom"), QStringLiteral("-resize"),
                                    exact(Thumbnail), QStringLiteral("-quality"), QStringLiteral("60"),
                                    outDir + QStringLiteral("/thumbnail.jpg")});
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);

    QList<QByteArray> pages;
    qint64 bytes = 0;
    for (int i = 0; i < DistinctPages; ++i) {
        pages << Imaging::JpegCodec::encode(Bench::scannedPage(i), Imaging::JpegSettings(85, true));
        bytes += pages.back().size();
    }
    std::printf("pages: %d documents, each with a generated A4 scan at 300 dpi, %dx%d JPEG, %.2f MB on average\n",
                Documents, Bench::PageWidth, Bench::PageHeight, double(bytes) / DistinctPages / 1e6);

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    AppPath = QStringLiteral(VELMORA_SOURCE_DIR "/");
    {
        Data::Transaction transaction(*mod.MyServer);
        for (int i = 0; i < Documents; ++i) {
            mod.MyServer->execute(QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum) VALUES (?, ?, '1', ?)"),
                                  QVariantList{QStringLiteral("Страница %1").arg(i + 1), Fund, QString::number(i + 1)});
            mod.MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, '', 1)"),
                                  QVariantList{mod.MyServer->lastInsertId(), pages[i % DistinctPages]});
        }
        transaction.commit();
    }
    Data::Query exhibits(mod.MyServer);
    exhibits.setSql(QStringLiteral("SELECT * FROM documents WHERE fnum = '%1' ORDER BY id").arg(Fund));
    exhibits.open();
    std::printf("catalogue: %d documents, %d of them in the exhibition\n", size.documents + Documents,
                exhibits.recordCount());

    QTemporaryDir work;
    int runs = 0;
    const auto exhibition = [&] {
        const QString folder = work.filePath(QStringLiteral("exhibition%1").arg(++runs));
        mod.MakeGallery(&exhibits, QStringLiteral("Выставка"), folder, PictureBox.width(), PictureBox.height(),
                        ThumbnailBox.width(), ThumbnailBox.height(), 5, 4, true);
        QDir(folder).removeRecursively();
    };
    const auto floor = [&] {
        for (int i = 0; i < Documents; ++i) {
            const Bench::RawPicture page = Bench::decodeWithLibjpeg(pages[i % DistinctPages]);
            Bench::encodeWithLibjpeg(page, Picture.width(), Picture.height(), 60);
            Bench::encodeWithLibjpeg(page, Thumbnail.width(), Thumbnail.height(), 60);
        }
    };
    const Bench::Comparison gallery = Bench::compareInTurns(3, exhibition, floor);
    Bench::printRatio(QStringLiteral("MakeGallery per picture vs libjpeg-turbo decode+2 encodes"),
                      Bench::perItem(gallery, Documents), "ms", 1.25);

    const QString magick = Bench::imageMagick();
    if (magick.isEmpty()) {
        std::printf("ImageMagick comparison skipped: no ImageMagick convert found (Debian package imagemagick)\n");
    } else {
        // Twenty pages are enough for a per-picture figure of a separate program.
        constexpr int MagickPages = 20;
        QStringList files;
        for (int i = 0; i < DistinctPages; ++i) {
            files << work.filePath(QStringLiteral("page%1.jpg").arg(i));
            QFile f(files.back());
            if (!f.open(QIODevice::WriteOnly) || f.write(pages[i]) != pages[i].size())
                return 1;
        }
        convertWithImageMagick(magick, files[0], work.path());
        const double magickMs = Bench::fastestMs(3, [&] {
            for (int i = 0; i < MagickPages; ++i)
                convertWithImageMagick(magick, files[i % DistinctPages], work.path());
        }) / MagickPages;
        Bench::printRatio(QStringLiteral("MakeGallery per picture vs ImageMagick convert (2 resizes, q60)"),
                          gallery.subject.fastest / Documents, magickMs, "ms", 1.0);
    }

    // From here on every large block is mapped and unmapped on its own, so the
    // resident size shows what the exhibition holds at its peak.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    const double decodedMb = double(Bench::PageWidth) * Bench::PageHeight * 3 / (1024.0 * 1024.0);
    // The first exhibition after the change still finds the heaps' earlier
    // blocks in memory and reads half the peak of every later one, so it runs
    // once untimed. The exhibition's threads make its peak move by a tenth from
    // one to the next, so the figure is the median of five after it.
    exhibition();
    std::vector<double> peaks;
    for (int round = 0; round < 5; ++round)
        peaks.push_back(Bench::peakGrowthMb(exhibition));
    if (peaks.front() < 0)
        std::printf("peak memory skipped: /proc/self/clear_refs cannot be written here\n");
    else
        Bench::printRatio(QStringLiteral("peak memory of an exhibition vs decoded page"),
                          Bench::timingOf(peaks).median, decodedMb, "MB", 3.0);
    return 0;
}
