// The image viewer's hot paths, each against a reference measured in the same run:
//  - composing one transition frame at 1920 × 1080, for every effect, against one
//    QPainter::drawImage of a whole frame (at most 3×, so 400 ms effects keep their
//    frame rate);
//   bench_viewer [<documents>] [--catalogue <program folder>]
#include "Platform/Imaging/Transition.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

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
    constexpr int Runs = 15;

    const double plain = Bench::medianMs(Runs, [&] {
        QPainter painter(&surface);
        painter.drawImage(0, 0, to);
    });
    double worst = 0;
    int worstEffect = 0;
    for (int effect = 0; effect < Transition::Count; ++effect) {
        // Frames along the whole effect, as an animation draws them.
        int step = 0;
        const double frame = Bench::medianMs(Runs, [&] {
            Transition::render(surface, from, to, 0.05 + 0.9 * (step++ % 8) / 7.0, Transition::Effect(effect));
        });
        std::printf("effect %2d: %.2f ms a frame, %.2f x one drawImage\n", effect, frame, frame / plain);
        if (frame / plain > worst) {
            worst = frame / plain;
            worstEffect = effect;
        }
    }
    std::printf("slowest effect: %d\n", worstEffect);
    Bench::printRatio(QStringLiteral("transition frame 1920x1080, slowest effect, vs one drawImage"), worst * plain, plain,
                      "ms", 3.0);
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    (void)size;
    QGuiApplication app(argc, argv);
    benchTransitionFrames();
    return 0;
}
