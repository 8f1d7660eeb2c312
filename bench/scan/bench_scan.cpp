// Scanning and acquisition, each figure against a reference measured in this run:
//  - the folder import command over 200 generated A4 pages at 300 dpi against
//    importing one page alone × 200 ÷ the cores (the files are read and encoded on
//    every core, the catalogue written in order), and its peak memory after 200
//    files against after 10;
//  - the work after a scan (turn, thumbnail, two encodes, store) against the same
//    steps called directly on the same page with a plain INSERT;
//  - our SANE reader against a raw sane_read loop on the same device and settings
//    (SANE's `test` device, colour, 300 dpi);
//  - the scan window shown again, ready with its preview at 75 dpi, against the
//    device's own time for that preview (at most 100 ms more);
//  - the peak memory of a scan at 1200 dpi into a document, turned, against the
//    page as read.
//   bench_scan [<documents>] [--catalogue <program folder>]
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/ImageRotation.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/ImageView.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchPictures.h"
#include "support/BenchReport.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <vector>

namespace {

constexpr int FolderPages = 200;
constexpr int FewPages = 10;
constexpr int Rounds = 3;
constexpr int PeakRounds = 5;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// 200 distinct pages, made on every core; the first few also in a folder of their own.
bool makePages(const QString& folder, const QString& fewFolder)
{
    std::vector<std::future<bool>> made;
    for (int i = 0; i < FolderPages; ++i)
        made.push_back(std::async(std::launch::async, [&, i] {
            const QByteArray jpeg = Imaging::JpegCodec::encode(Bench::scannedPage(i), Imaging::JpegSettings(92, false));
            const QString name = QStringLiteral("Ф.1.Оп.1.Д.%1.Л.1.Страница.jpg").arg(i + 1);
            return writeFile(folder + QLatin1Char('/') + name, jpeg)
                && (i >= FewPages || writeFile(fewFolder + QLatin1Char('/') + name, jpeg));
        }));
    bool ok = true;
    for (auto& f : made)
        ok = f.get() && ok;
    return ok;
}

// The folder command as the user starts it, the folder answered.
void importFolder(TMainFrm& window, ScriptedShell& shell, const QString& folder)
{
    shell.queueFolder(folder);
    window.actImport->trigger();
}

// The comparison with its reference times scaled: the reference measured a part
// of the work it stands for.
Bench::Comparison scaledReference(Bench::Comparison c, double factor)
{
    c.reference.fastest *= factor;
    c.reference.median *= factor;
    c.ratio /= factor;
    return c;
}

// SANE's own calls on the scanner's handle: start, read into one buffer, end.
size_t rawSaneRead(SANE_Handle handle)
{
    if (sane_start(handle) != SANE_STATUS_GOOD)
        return 0;
    SANE_Parameters p;
    sane_get_parameters(handle, &p);
    std::vector<SANE_Byte> page(size_t(p.bytes_per_line) * size_t(std::max(p.lines, 1)));
    size_t at = 0;
    SANE_Int length = 0;
    while (at < page.size()
           && sane_read(handle, page.data() + at, SANE_Int(std::min<size_t>(page.size() - at, 256 * 1024)), &length)
               == SANE_STATUS_GOOD)
        at += size_t(length);
    sane_cancel(handle);
    return at;
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // SANE's `test` device alone, on an A4-sized bed.
    QTemporaryDir saneConfig;
    writeFile(saneConfig.filePath(QStringLiteral("dll.conf")), "test\n");
    writeFile(saneConfig.filePath(QStringLiteral("test.conf")),
              "number_of_devices 1\nmode Color\ntest-picture \"Color pattern\"\ngeometry_max 297.0\n");
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(saneConfig.path()));
    QApplication app(argc, argv);

    QTemporaryDir pages, fewPages;
    if (!makePages(pages.path(), fewPages.path()))
        return 1;
    const int cores = QThread::idealThreadCount();
    std::printf("pages: %d generated A4 scans at 300 dpi; %d cores\n", FolderPages, cores);

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    mod.myDocs->open();
    ScriptedShell shell;
    ScopedShell useShell(shell);
    TMainFrm window;
    MainFrm = &window;

    // ---- the folder import ------------------------------------------------------------
    // In turns, three rounds: the folder command over all 200 pages, and as many
    // pages imported one by one as one core's share of them, so that both sides of
    // a round meet the same catalogue, caches and load.
    const QStringList names = QDir(pages.path()).entryList(QDir::Files);
    mod.ImportFile(pages.filePath(names[0])); // warm the caches, the server and the allocator
    TDBMod::PreparedImport prepared;
    const double prepareMs = Bench::fastestMs(5, [&] { prepared = TDBMod::PrepareImport(pages.filePath(names[2])); });
    const double storeMs = Bench::fastestMs(5, [&] { mod.StoreImport(prepared); });
    const int share = std::max(1, FolderPages / cores);
    qsizetype next = 0;
    const Bench::Comparison folder = Bench::compareInTurns(
        Rounds, [&] { importFolder(window, shell, pages.path()); },
        [&] {
            for (int i = 0; i < share; ++i)
                mod.ImportFile(pages.filePath(names[next++ % names.size()]));
        });
    std::printf("one page alone: %.1f ms, of which reading and encoding %.1f ms, storing %.1f ms\n",
                folder.reference.fastest / share, prepareMs, storeMs);
    Bench::printRatio(QStringLiteral("folder import of 200 pages vs one page alone x 200 / cores"),
                      scaledReference(folder, double(FolderPages) / cores / share), "ms", 1.5);

    // The peak memory of the command, the few pages and the many in turns: the
    // median of five rounds. Ten files on every core hold a varying number of
    // pages at once, so their peak moves more from round to round than the many's.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 256 * 1024);
    importFolder(window, shell, fewPages.path()); // the heaps settle to the new settings
    std::vector<double> fewPeaks, manyPeaks;
    const auto measurePeak = [&](const QString& folder, std::vector<double>& peaks) {
        peaks.push_back(Bench::peakGrowthMb([&] { importFolder(window, shell, folder); }));
    };
    for (int round = 0; round < PeakRounds; ++round) {
        if (round % 2 == 0)
            measurePeak(fewPages.path(), fewPeaks);
        measurePeak(pages.path(), manyPeaks);
        if (round % 2 == 1)
            measurePeak(fewPages.path(), fewPeaks);
    }
    if (fewPeaks.front() < 0)
        std::printf("peak memory skipped: /proc/self/clear_refs cannot be written here\n");
    else
        Bench::printRatio(QStringLiteral("folder import peak memory after 200 files vs after 10"),
                          Bench::timingOf(manyPeaks).median, Bench::timingOf(fewPeaks).median, "MB", 1.1);

    // ---- after a scan: turn, thumbnail, two encodes, store ------------------------------
    const QImage page = Bench::scannedPage(7);
    const Bench::Comparison afterScan = Bench::compareInTurns(
        5,
        [&] {
            // A new document with the page, stored as a scan stores it.
            TDBMod::PreparedImport scan;
            scan.copies = {mod.EncodeScannedPage(page, 90)};
            mod.StoreImport(scan);
        },
        [&] {
            const QImage turned = Imaging::ImageRotation::rotated(page, 90);
            // The settings the scan encodes with: quality 80, the tables as the last operation left them.
            const Imaging::JpegSettings q80(80, mod.imgIO.jpegSettings().optimizedHuffman());
            const QByteArray image = Imaging::JpegCodec::encode(turned, q80);
            const QByteArray thumb = Imaging::JpegCodec::encode(
                Imaging::HermiteResampler::resampled(turned, TDBMod::ThumbnailSize(turned.size(), 280)), q80);
            mod.MyServer->begin();
            mod.MyServer->execute(QStringLiteral("INSERT INTO documents (doctype, file, list) VALUES (6, 1, 1)"));
            mod.MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, ?, 1)"),
                                  QVariantList{qint64(mod.MyServer->lastInsertId()), image, thumb});
            mod.MyServer->commit();
        });
    Bench::printRatio(QStringLiteral("after a scan: turn, thumbnail, encodes, store vs the same steps directly"), afterScan,
                      "ms", 1.5);

    // ---- reading from the device --------------------------------------------------------
    Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(0);
    scanner.setResolution(300);
    scanner.setArea(std::nullopt);
    scanner.acquire();
    const Bench::Comparison reading =
        Bench::compareInTurns(5, [&] { scanner.acquire(); }, [&] { rawSaneRead(scanner.handle()); });
    Bench::printRatio(QStringLiteral("SANE reader (colour, 300 dpi, 297 mm bed) vs raw sane_read loop"), reading,
                      "ms", 1.1);

    // ---- the scan window ----------------------------------------------------------------
    // Each showing reads a new preview of the whole bed at 75 dpi; the devices
    // are listed at the first showing only, which is left out (untimed).
    TScanFrm scanWindow;
    const auto showScanWindow = [&] {
        const qint64 before = scanWindow.imgPrev->image().cacheKey();
        QElapsedTimer waited;
        waited.start();
        scanWindow.show();
        while (scanWindow.imgPrev->image().cacheKey() == before) {
            if (waited.elapsed() > 30000) {
                std::fprintf(stderr, "bench_scan FAILED: the scan window showed no preview in 30 s\n");
                std::exit(1);
            }
            QCoreApplication::processEvents();
        }
        scanWindow.repaint();
    };
    const auto previewOnDevice = [&] {
        scanner.setResolution(75);
        scanner.setArea(std::nullopt);
        rawSaneRead(scanner.handle());
    };
    showScanWindow();
    const Bench::Comparison showing = Bench::compareInTurns(9, showScanWindow, previewOnDevice, [&] { scanWindow.hide(); });
    scanWindow.hide();
    Bench::printTimeBelow(QStringLiteral("scan window shown with its preview, beyond the device's time"),
                          showing.subject.fastest - showing.reference.fastest,
                          QStringLiteral("%1 ms vs %2 ms").arg(showing.subject.fastest, 0, 'f', 1)
                              .arg(showing.reference.fastest, 0, 'f', 1),
                          100);

    // ---- a page at 1200 dpi -------------------------------------------------------------
    // A scan into the current document, turned a quarter, as the scan window
    // makes it: the page read, turned (the unturned page goes as soon as the
    // turned one exists), its thumbnail and the two encodes, the copy stored.
    // At 1200 dpi the page alone is hundreds of megabytes, so what counts is how
    // many of it exist at once: the median of three scans against the page.
    scanner.setResolution(1200);
    const double bigPageMb = [&] {
        const std::optional<QImage> read = scanner.acquire();
        return read ? double(read->sizeInBytes()) / 1048576.0 : 0.0;
    }();
    if (bigPageMb == 0) {
        std::fprintf(stderr, "bench_scan FAILED: no page read at 1200 dpi\n");
        return 1;
    }
    std::vector<double> bigPeaks;
    bool scanned = true;
    for (int round = 0; round < 3; ++round)
        bigPeaks.push_back(
            Bench::peakGrowthMb([&] { scanned = mod.ScanToDocument(false, 0, 1200, 90, false, 0, 0, 0, 0) && scanned; }));
    if (!scanned) {
        std::fprintf(stderr, "bench_scan FAILED: a scan at 1200 dpi stored nothing\n");
        return 1;
    }
    if (bigPeaks.front() >= 0)
        Bench::printRatio(QStringLiteral("peak memory of a scan at 1200 dpi, turned, vs the page read"),
                          Bench::timingOf(bigPeaks).median, bigPageMb, "MB", 2.5);
    MainFrm = nullptr;
    Scanning::ScanSession::shutDown();
    return 0;
}
