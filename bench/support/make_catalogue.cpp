// Makes the program folder that the benchmarks of one run share at one size,
// each copying it instead of generating the same documents again:
//   make_catalogue <folder> <documents>
// Prints how long making it took and what it holds on disk.
#include "support/BenchCatalog.h"
#include "support/BenchReport.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool number = false;
    const int documents = argc == 3 ? QString::fromLocal8Bit(argv[2]).toInt(&number) : 0;
    if (!number || documents <= 0) {
        std::fprintf(stderr, "usage: make_catalogue <folder> <documents>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const auto t0 = std::chrono::steady_clock::now();
    Bench::makeProgramFolder(folder, documents);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.toStdString()))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    std::printf("catalogue of %s documents made in %.1f s (server start, creation script, documents, clean stop), "
                "%.0f MB on disk\n",
                Bench::grouped(documents).toUtf8().constData(), seconds, double(bytes) / (1024.0 * 1024.0));
    return 0;
}
