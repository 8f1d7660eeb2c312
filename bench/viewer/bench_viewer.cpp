// The image viewer's hot paths, each against a reference measured in the same run:
//  - composing one transition frame at 1920 × 1080, for every effect, against one
//    QPainter::drawImage of a whole frame (at most 3×, so 400 ms effects keep their
//    frame rate);
//  - the first display of a 300-dpi A4 page fitted to the window, from its row in
//    the catalogue to the picture on screen, against libjpeg-turbo decoding its
//    bytes whole (at most 1.3×), and of a 1200-dpi page against what it cannot go
//    below, reading its copy from the catalogue and decoding it at an eighth (at
//    most 1.1×), its full decode shown beside;
//  - moving to a document with 20 copies against moving to one with a single copy
//    (at most 1.2×: only the first copy is read);
//  - a zoom step on a 140-megapixel page held whole: the repaint at once (under
//    50 ms), and the smoothing once the view settles against the resampler on the
//    part in sight alone (at most 2×).
// The documents go into a catalogue of the number of documents given.
//   bench_viewer [<documents>] [--catalogue <program folder>]
#include "Catalog/Card/PreviewFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/Query.h"
#include "Platform/Data/Field.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Imaging/Transition.h"
#include "Platform/Widgets/ImageView.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Imaging::Transition;

QImage gradientFrame(QSize size, int hue)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor::fromHsv(hue, 200, 230));
    gradient.setColorAt(1, QColor::fromHsv((hue + 120) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    return image;
}

void benchTransitionFrames()
{
    const QSize size(1920, 1080);
    const QImage from = gradientFrame(size, 10), to = gradientFrame(size, 200);
    QImage surface(size, QImage::Format_RGB32);
    // A frame is drawn by a few threads: their waking moves single rounds, and
    // many rounds give an undisturbed one.
    constexpr int Runs = 31;
    // Every round draws the same frames along the whole effect, as an animation
    // does: how much a frame costs depends on how far the effect has gone, so a
    // round of one frame each would measure the progress, not the machine.
    constexpr int Frames = 8;

    const auto plain = [&] {
        for (int i = 0; i < Frames; ++i) {
            QPainter painter(&surface);
            painter.drawImage(0, 0, to);
        }
    };
    Bench::Comparison worst;
    int worstEffect = 0;
    for (int effect = 0; effect < Transition::Count; ++effect) {
        const Bench::Comparison frame = Bench::perItem(Bench::compareInTurns(Runs, [&] {
            for (int i = 0; i < Frames; ++i)
                Transition::render(surface, from, to, 0.05 + 0.9 * i / (Frames - 1.0), Transition::Effect(effect));
        }, plain), Frames);
        std::printf("effect %2d: %.2f ms a frame, %.2f x one drawImage\n", effect, frame.subject.fastest,
                    frame.ratio);
        if (frame.ratio > worst.ratio) {
            worst = frame;
            worstEffect = effect;
        }
    }
    std::printf("slowest effect: %d\n", worstEffect);
    Bench::printRatio(QStringLiteral("transition frame 1920x1080, slowest effect, vs one drawImage"), worst, "ms", 3.0);
}

// A scanned page: paper with grain and dark strokes where the lines of text
// are, so the JPEG is as large as a real scan's.
QImage scannedPage(int width, int height)
{
    QImage page(width, height, QImage::Format_RGB888);
    quint32 state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        uchar* p = page.scanLine(y);
        const bool textRow = (y / (height / 60)) % 2 == 1;
        for (int x = 0; x < width; ++x, p += 3) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const bool ink = textRow && (state & 7) == 0 && x > width / 12 && x < width - width / 12;
            const int value = ink ? 40 + int(state >> 27) : 228 + int(state >> 28);
            p[0] = uchar(value);
            p[1] = uchar(value);
            p[2] = uchar(value - 10);
        }
    }
    page.setDotsPerMeterX(11811);
    page.setDotsPerMeterY(11811);
    return page;
}

int addDocument(const QString& caption)
{
    DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, list) "
                                            "VALUES (?, '1', '1', '1', 1)"),
                             QVariantList{caption});
    return int(DBMod->MyServer->lastInsertId());
}

void addCopy(int document, const QByteArray& jpeg)
{
    DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, '', 1)"),
                             QVariantList{document, jpeg});
}

// The view shows the page at each of two zooms in turn, so that no paint finds
// the part in sight already smoothed.
void benchZoom(const QImage& page)
{
    Widgets::ImageView view;
    view.resize(1280, 900);
    view.setFilter(Widgets::ImageView::Filter::Hermite);
    view.setImage(page);
    view.show();
    QCoreApplication::processEvents();
    constexpr std::array<double, 2> Zooms = {50, 66};
    constexpr int Runs = 9;
    size_t step = 0;
    const auto zoomAndPaint = [&] {
        view.setZoom(Zooms[step++ % Zooms.size()]);
        view.viewport()->repaint();
    };

    // While the user zooms, the view draws with the fast filter until it settles.
    view.setSettleDelay(200);
    const Bench::Timing fast = Bench::timingOf([&] {
        std::vector<double> times;
        for (int run = 0; run < Runs; ++run) {
            Bench::startRound(times.empty() ? std::nullopt : std::optional(times.back()), zoomAndPaint);
            times.push_back(Bench::timeMs(zoomAndPaint));
        }
        return times;
    }());
    Bench::printTimeBelow(QStringLiteral("zoom step on a 140-megapixel page, repainted"), fast,
                          QStringLiteral("%1x%2").arg(page.width()).arg(page.height()), 50);

    // Settled, the part in sight is smoothed: against copying that part out and
    // resampling it to the window's pixels, the same zooms in turn.
    view.setSettleDelay(0);
    QElapsedTimer settling; // the last fast step's wait for the smoothing runs out
    settling.start();
    while (settling.elapsed() < 400)
        QCoreApplication::processEvents();
    std::array<QRect, Zooms.size()> inSight;
    for (size_t i = 0; i < Zooms.size(); ++i) {
        view.setZoom(Zooms[i]);
        const QPointF corner(view.viewport()->width(), view.viewport()->height());
        inSight[i] = QRectF(view.mapToImage(QPointF(0, 0)), view.mapToImage(corner)).toAlignedRect() & page.rect();
    }
    size_t crop = 0;
    const auto partInSight = [&] {
        const size_t i = crop++ % Zooms.size();
        const QSize size = (QSizeF(inSight[i].size()) * (Zooms[i] / 100.0)).toSize();
        Imaging::HermiteResampler::resampled(page.copy(inSight[i]), size);
    };
    Bench::printRatio(QStringLiteral("zoom step on a 140-megapixel page, smoothed, vs resampling the part in sight"),
                      Bench::compareInTurns(Runs, zoomAndPaint, partInSight), "ms", 2.0);
}

void benchViewer()
{
    const QByteArray a4 = Imaging::JpegCodec::encode(scannedPage(2480, 3508), Imaging::JpegSettings(85, true));
    const QByteArray big = Imaging::JpegCodec::encode(scannedPage(9920, 14032), Imaging::JpegSettings(85, true));
    std::printf("pages: A4 at 300 dpi %.1f MB, at 1200 dpi %.1f MB\n", a4.size() / 1e6, big.size() / 1e6);

    // In the viewer's order: the two pages, a document of 20 copies, one of one copy.
    QList<int> ids;
    ids << addDocument(QStringLiteral("A4, 300 dpi"));
    addCopy(ids.last(), a4);
    ids << addDocument(QStringLiteral("A4, 1200 dpi"));
    addCopy(ids.last(), big);
    ids << addDocument(QStringLiteral("20 копий"));
    for (int i = 0; i < 20; ++i)
        addCopy(ids.last(), a4);
    ids << addDocument(QStringLiteral("1 копия"));
    addCopy(ids.last(), a4);
    QStringList list;
    for (int id : ids)
        list << QString::number(id);

    Data::Query docs(DBMod->MyServer);
    docs.setSql(QStringLiteral("SELECT * FROM documents WHERE id IN (%1) ORDER BY id").arg(list.join(QLatin1Char(','))));
    docs.open();

    TransitionType = 0; // the effects are measured on their own above
    RandomTransition = false;
    TPreviewFrm viewer;
    viewer.FDocs = &docs;
    viewer.FormShow();
    viewer.show();
    QElapsedTimer waited;
    waited.start();
    while (viewer.imgView->image().isNull() && waited.elapsed() < 10000)
        QCoreApplication::processEvents();

    // The document at `row` shown by a move from the row before it.
    auto showRow = [&](int row) {
        docs.moveTo((row + docs.recordCount() - 1) % docs.recordCount());
        viewer.btnNextClick();
    };
    constexpr int Runs = 9;
    Bench::printRatio(QStringLiteral("first display of a 300-dpi A4 page fitted vs its full decode"),
                      Bench::compareInTurns(Runs, [&] { showRow(0); }, [&] { Imaging::JpegCodec::decode(a4); }), "ms",
                      1.3);

    // What the display cannot go below: the copy comes from the catalogue, and
    // the decoder reads every coefficient of the file even for an eighth of its
    // size. The three measured in turns.
    Data::Query copy(DBMod->MyServer);
    copy.setSql(QStringLiteral("SELECT image FROM photos WHERE doc_id = %1").arg(ids[1]));
    const auto floor = [&] {
        copy.close();
        copy.open();
        Imaging::JpegCodec::decodeCovering(copy.fieldByName(QStringLiteral("image"))->asBytes(),
                                           [](const QSize& full) { return full / 8; });
    };
    // In turns, each of the three first in a third of the rounds, so that none
    // always follows the full decode of 140 megapixels.
    const std::array<std::function<void()>, 3> measures = {
        [&] { showRow(1); }, floor, [&] { Imaging::JpegCodec::decode(big); }};
    std::array<std::vector<double>, 3> times;
    for (size_t round = 0; round < 9; ++round) {
        Bench::moveToNextProcessor();
        for (size_t i = 0; i < measures.size(); ++i) {
            const size_t which = (round + i) % measures.size();
            times[which].push_back(Bench::timeMs(measures[which]));
        }
    }
    const auto& [shown, floors, decoded] = times;
    Bench::printRatio(QStringLiteral("first display of a 1200-dpi page fitted vs reading + decoding at 1/8"),
                      Bench::comparisonOf(shown, floors), "ms", 1.1);
    Bench::printRatio(QStringLiteral("first display of a 1200-dpi page fitted vs its full decode"),
                      Bench::comparisonOf(shown, decoded), "ms");
    Bench::printRatio(QStringLiteral("1200-dpi page read + decoded at 1/8 vs its full decode"),
                      Bench::comparisonOf(floors, decoded), "ms");
    Bench::printRatio(QStringLiteral("move to a document of 20 copies vs one of a single copy"),
                      Bench::compareInTurns(Runs, [&] { showRow(2); }, [&] { showRow(3); }), "ms", 1.2);
    viewer.close();
    benchZoom(Imaging::JpegCodec::decode(big));
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchTransitionFrames();

    TDBMod mod;
    DBMod = &mod;
    Bench::startCatalog(*mod.MyServer, size);
    benchViewer();
    return 0;
}
