// The backup of a catalogue of the number of documents given (100,000 unless
// told) with 1,000 electronic copies of 1 to 3 MB (VELMORA_BENCH_COPIES sets
// another number): our dump writer against mariadb-dump --hex-blob on the same
// network server, the writer on the program's own server against the same writer
// over the network, the writer's peak memory, and the restore of that backup by
// our script runner against the stock client.
//   bench_backup [<documents>] [--catalogue <program folder>]
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Dump.h"
#include "Platform/Data/ScriptRunner.h"
#include "Platform/Files/FileError.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"
#include "support/BenchScratch.h"
#include "support/TestServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace {

// Why the benchmark cannot go on; caught in main(), which reports it.
struct Failure : std::runtime_error {
    explicit Failure(const QString& reason) : std::runtime_error(reason.toStdString()) {}
};

[[noreturn]] void fail(const QString& message)
{
    throw Failure(message);
}

// The file's text on the disk, as the backup's own file is before it takes its
// name, so that both sides of the comparison do the same work.
void syncToDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        fail(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    if (::fdatasync(file.handle()) != 0)
        fail(QStringLiteral("cannot write %1 to the disk: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

int copiesToMake()
{
    const int asked = qEnvironmentVariableIntValue("VELMORA_BENCH_COPIES");
    return asked > 0 ? asked : 1000;
}

// The same copies, 1 to 3 MB of bytes that do not compress, on any server.
qint64 addCopies(Data::Connection& connection, int copies, int documents)
{
    qint64 largest = 0;
    QRandomGenerator random(7);
    for (int i = 0; i < copies; ++i) {
        const qsizetype size = (1 << 20) + qsizetype(random.bounded(2 << 20));
        QByteArray image(size & ~qsizetype(3), Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);
        largest = std::max<qint64>(largest, image.size());
        connection.execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, 'pdf', 0)"),
                           QVariantList{1 + i * (documents / copies), image});
    }
    return largest;
}

// The growth of resident memory, in MB, while the work ran.
double peakGrowthMb(const std::function<void()>& work)
{
    const double growth = Bench::peakGrowthMb(work);
    if (growth < 0)
        fail(QStringLiteral("cannot reset the peak of resident memory"));
    return growth;
}

void dump(const Data::Connection& settings, const QString& path)
{
    Data::DumpWriter(settings).write(path);
}

// Gigabytes of the last dump, even written and synced, stay in the page cache,
// and the next dump would first have to make room for them: a cost that falls
// on whichever dump comes next. So before every timed dump, untimed, the files
// of both sides go and the disk is settled, and every dump starts alike.
void settle(const QStringList& files)
{
    for (const QString& file : files)
        QFile::remove(file);
    ::sync();
}

// Runs one of MariaDB's own programs on the network server on `port`, as root,
// with its input or output already set on `process`; fails when it does.
void runTool(QProcess& process, const QString& tool, unsigned port, const QStringList& arguments)
{
    process.start(tool, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                                    QStringLiteral("--port=%1").arg(port), QStringLiteral("--user=root")}
                            + arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        fail(tool + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()));
}

int measure(const Bench::Size& size);

} // namespace

int main(int argc, char** argv)
{
    // First, so that whatever the benchmark leaves (its servers, gigabytes of
    // dumps) goes with it, even when it is stopped or runs out of disk.
    const Bench::ScratchFolder scratch(argv[0]);
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    QCoreApplication app(argc, argv);
    QString reason;
    try {
        return measure(size);
    } catch (const Data::DbError& e) {
        reason = e.message();
    } catch (const Files::FileError& e) {
        reason = e.message();
    } catch (const std::exception& e) {
        reason = QString::fromStdString(e.what());
    }
    std::fprintf(stderr, "bench_backup FAILED: %s\n", reason.toLocal8Bit().constData());
    return 1;
}

namespace {

int measure(const Bench::Size& size)
{
    const int copies = copiesToMake();
    // Nine rounds: a dump goes to the disk, whose speed moves by a few percent
    // from one minute to the next.
    const int runs = 9;

    Data::Connection embedded;
    Bench::startCatalog(embedded, size);
    TestSupport::NetworkServer server;
    QString error;
    if (!server.start(&error))
        fail(error);
    Data::Connection network;
    network.setHost(QStringLiteral("127.0.0.1"));
    network.setPort(server.port());
    network.open();
    Bench::createCatalog(network, size.documents);
    const qint64 largest = addCopies(network, copies, size.documents);
    addCopies(embedded, copies, size.documents);

    QTemporaryDir out;
    const QString ours = out.filePath(QStringLiteral("ours.sql"));
    const QString theirs = out.filePath(QStringLiteral("theirs.sql"));
    const auto mariadbDump = [&] {
        QProcess tool;
        tool.setStandardOutputFile(theirs);
        runTool(tool, QStringLiteral("mariadb-dump"), server.port(), {QStringLiteral("--hex-blob"), Bench::databaseName()});
        syncToDisk(theirs);
    };
    // Memory that grows with the catalogue would show here as a growth far past
    // a few rows. What one reading shows depends on what the heaps and the
    // program's server held before it (one reading moved by a third between
    // runs), so each is the median of three dumps, the two kinds in turns.
    const double limit = 64 + 3 * largest / 1048576.0;
    std::vector<double> networkPeaks, embeddedPeaks;
    for (int round = 0; round < 3; ++round) {
        networkPeaks.push_back(peakGrowthMb([&] { dump(network, ours); }));
        embeddedPeaks.push_back(peakGrowthMb([&] { dump(embedded, ours); }));
    }
    Bench::printRatio(QStringLiteral("peak memory of a backup over the network vs 64 MB + 3 x largest row"),
                      Bench::timingOf(networkPeaks).median, limit, "MB", 1.0);
    Bench::printRatio(QStringLiteral("peak memory of a backup of the program's server vs 64 MB + 3 x largest row"),
                      Bench::timingOf(embeddedPeaks).median, limit, "MB", 1.0);
    const QString measured = QStringLiteral("%1 documents, %2 copies").arg(Bench::grouped(size.documents)).arg(copies);
    const auto settleBoth = [&] { settle({ours, theirs}); };
    // Each file is gone by the next dump, so its size is taken as it is written.
    qint64 ourBytes = 0;
    qint64 theirBytes = 0;
    const Bench::Comparison againstTool = Bench::compareInTurns(
        runs,
        [&] {
            dump(network, ours);
            ourBytes = QFile(ours).size();
        },
        [&] {
            mariadbDump();
            theirBytes = QFile(theirs).size();
        },
        settleBoth);
    std::printf("backup file: %.0f MB, mariadb-dump's: %.0f MB (%s)\n", ourBytes / 1048576.0,
                theirBytes / 1048576.0, measured.toUtf8().constData());
    // Both sides wait for the same server, which alone takes most of the time
    // (reading every row of this catalogue and dropping it takes 80 % of a dump),
    // so the two come out even within a few percent, and the target is that ours
    // costs no more than 1.3 times the tool's.
    Bench::printRatio(QStringLiteral("backup over the network vs mariadb-dump --hex-blob"), againstTool, "ms", 1.3);
    const Bench::Comparison embeddedVsNetwork =
        Bench::compareInTurns(runs, [&] { dump(embedded, ours); }, [&] { dump(network, ours); }, settleBoth);
    Bench::printRatio(QStringLiteral("backup of the program's server vs the same over the network"), embeddedVsNetwork,
                      "ms");
    std::printf("backup of the program's server: %.0f MB/s\n",
                ourBytes / 1048576.0 / (embeddedVsNetwork.subject.fastest / 1000));

    // The backup restored into an empty database of the same server, as a user
    // does with the script window: our runner, on a session of its own, against
    // the stock client reading the same file. Each restore writes the whole
    // catalogue again, so three rounds; before each, untimed, the database is
    // made empty and the disk settled, so that no restore pays for the last.
    settleBoth();
    dump(network, ours);
    Data::Connection restoring;
    restoring.setHost(network.host());
    restoring.setPort(server.port());
    restoring.setDatabase(QStringLiteral("restored"));
    const auto emptyDatabase = [&] {
        network.execute(QStringLiteral("DROP DATABASE IF EXISTS restored"));
        network.execute(QStringLiteral("CREATE DATABASE restored"));
        ::sync();
    };
    // A restore that left rows out would be quick for the wrong reason, so each
    // of ours is counted: a count of the documents, well under a second against
    // a restore of a minute or more.
    const auto ourRestore = [&] {
        restoring.open();
        Data::ScriptRunner(restoring).runFile(ours);
        Bench::expectDocuments(restoring, size.documents);
        restoring.close();
    };
    const auto stockRestore = [&] {
        QProcess client;
        client.setStandardInputFile(ours);
        runTool(client, QStringLiteral("mariadb"), server.port(),
                {QStringLiteral("--default-character-set=cp1251"), QStringLiteral("restored")});
    };
    const Bench::Comparison restore = Bench::compareInTurns(3, ourRestore, stockRestore, emptyDatabase);
    Bench::printRatio(QStringLiteral("restore through our runner vs mariadb < file"), restore, "ms", 1.3);
    return 0;
}

} // namespace
