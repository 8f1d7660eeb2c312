// The program's start on a catalogue of the number of documents given (100,000
// unless told): from the process's start to the main window shown with its
// document count, against the embedded server's own start with the program's
// options, connect and documents query through the raw client API
// (startup_reference, in this folder). The server starts only once per process,
// so every start measured is a new child process, timed from its spawn to the
// line it prints; the two kinds alternate and their fastest starts are compared.
//
//   bench_startup [<documents>] [--catalogue <program folder>]
//                                      the benchmark, on a copy of the program
//                                      folder when one is given
//   bench_startup --generate <folder> <documents>
//                                      makes a program folder: the catalogue in
//                                      "data" and the setup.ini that names it
//   bench_startup --program <folder>   the program's start in that folder; prints
//                                      "shown <count>" once the main window is
//                                      shown with its count, then closes it
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/ProgramWindows.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Shell/DesktopShell.h"
#include "Platform/Shell/Help.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/BenchCatalog.h"
#include "support/BenchMeasure.h"
#include "support/BenchReport.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWindow>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Fifteen starts of each kind: a start of the program takes a quarter longer
// while the host is busy, which lasts from seconds to a minute, and its fastest
// start must meet a quiet moment.
const int Runs = 15;
const QString CountCaption = QStringLiteral("Документов: ");
const QByteArray ShownLine = QByteArrayLiteral("shown ");
const QByteArray OpenedLine = QByteArrayLiteral("opened ");
const int StartTimeoutMs = 120 * 1000;

// Thrown to end the benchmark; unwinding kills the running child and removes
// the temporary folder.
struct BenchFailure {
    QString text;
};

[[noreturn]] void fail(const QString& text)
{
    throw BenchFailure{text};
}

// ---- the program's start ----------------------------------------------------------

// Any message box during the start means it went wrong; with nobody to answer
// it the child would wait for ever, so it ends with the text instead.
class StartFailureShell : public DesktopShell {
public:
    Answer message(QWidget*, const QString& text, const QString& caption, Icon, Buttons) override
    {
        std::fprintf(stderr, "message box \"%s\": %s\n", caption.toLocal8Bit().constData(),
                     text.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(3);
    }
};

// Reports the main window once its first showing has run (the count is in the
// status bar by then) and its window has been exposed and painted: the expose
// event paints the window, and the report, queued from it, comes after.
class ShownReporter : public QObject {
public:
    explicit ShownReporter(TMainFrm* window) : m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show && m_window->windowHandle())
            m_window->windowHandle()->installEventFilter(this);
        else if (!m_reported && watched == m_window->windowHandle() && event->type() == QEvent::Expose
                 && m_window->windowHandle()->isExposed()) {
            m_reported = true;
            QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report()
    {
        const QString status = m_window->sbStatus->panelText(0);
        if (!status.startsWith(CountCaption)) {
            std::fprintf(stderr, "the main window shows no count: \"%s\"\n", status.toLocal8Bit().constData());
            std::_Exit(4);
        }
        std::printf("%s%s\n", ShownLine.constData(), status.mid(CountCaption.size()).toLocal8Bit().constData());
        std::fflush(stdout);
        // The run ends as a user's would: the main window closed.
        m_window->close();
    }

    TMainFrm* m_window;
    bool m_reported = false;
};

// The start of the program block, on the given program folder.
int runProgram(int argc, char** argv, const QString& folder)
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Велмора"));
    app.installEventFilter(new Help::KeyFilter(&app));
    app.setQuitOnLastWindowClosed(false);
    StartFailureShell shell;
    ScopedShell scoped(shell);

    CreateProgramWindows(folder);
    ShownReporter reporter(MainFrm);
    QObject::connect(MainFrm, &TMainFrm::FormClosed, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    ShowProgramMainWindow();
    const int result = app.exec();
    ReleaseProgramWindows();
    // The server stopped as the program block stops it, outside the time measured.
    Data::EmbeddedServer::stop();
    return result;
}

// ---- the benchmark -------------------------------------------------------------------

struct ChildStart {
    double ms = 0;
    QByteArray line;
};

// Spawns the child in the program folder and times it from the spawn to its
// line starting with `prefix`; then waits for it to end, which must be cleanly.
ChildStart timeChild(const QString& program, const QStringList& arguments, const QString& folder,
                     const QProcessEnvironment& environment, const QByteArray& prefix)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments(arguments);
    child.setWorkingDirectory(folder);
    child.setProcessEnvironment(environment);
    const auto describe = [&] { return QFileInfo(program).fileName() + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')); };
    const auto childFailed = [&](const QString& what) {
        child.kill();
        child.waitForFinished();
        fail(QStringLiteral("%1: %2\n%3").arg(describe(), what, QString::fromLocal8Bit(child.readAllStandardError())));
    };

    ChildStart start;
    const auto t0 = std::chrono::steady_clock::now();
    child.start();
    while (true) {
        if (child.canReadLine()) {
            const QByteArray line = child.readLine();
            if (line.startsWith(prefix)) {
                start.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
                start.line = line.trimmed();
                break;
            }
            continue;
        }
        if (!child.waitForReadyRead(StartTimeoutMs))
            childFailed(QStringLiteral("no line \"%1\"").arg(QString::fromLatin1(prefix)));
    }
    if (!child.waitForFinished(StartTimeoutMs) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        childFailed(QStringLiteral("did not end cleanly (exit code %1)").arg(child.exitCode()));
    return start;
}

// The row count a child's line gives after its prefix.
int countOf(const ChildStart& start, const QByteArray& prefix)
{
    return start.line.mid(prefix.size()).split(' ').value(0).toInt();
}

int runBenchmark(int argc, char** argv, const Bench::Size& size)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    if (!work.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString folder = work.filePath(QStringLiteral("program"));
    const QString temp = work.filePath(QStringLiteral("temp"));
    QDir().mkpath(folder);
    QDir().mkpath(temp);

    const QString self = QCoreApplication::applicationFilePath();
    const QString reference = QCoreApplication::applicationDirPath() + QStringLiteral("/startup_reference");
    if (!QFileInfo(reference).isExecutable())
        fail(QStringLiteral("%1 is missing").arg(reference));

    if (!size.catalogue.isEmpty()) {
        Bench::copyProgramFolder(size.catalogue, folder);
    } else {
        // Made in a process of its own, which ends the server it used.
        QProcess generator;
        generator.setProcessChannelMode(QProcess::ForwardedChannels);
        generator.start(self, {QStringLiteral("--generate"), folder, QString::number(size.documents)});
        if (!generator.waitForFinished(-1) || generator.exitStatus() != QProcess::NormalExit || generator.exitCode() != 0)
            fail(QStringLiteral("the catalogue could not be made"));
    }

    // No display is needed, and the program's work folder (emptied when its main
    // window closes) is kept out of the user's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TEMP"), temp);
    environment.insert(QStringLiteral("TMPDIR"), temp);
    const QStringList programArguments{QStringLiteral("--program"), folder};
    const QStringList referenceArguments{Bench::databaseName()};

    // One start of each first: the files in the system's cache, the program's
    // window settings written once, as for every later start.
    timeChild(self, programArguments, folder, environment, ShownLine);
    timeChild(reference, referenceArguments, folder, environment, OpenedLine);

    // Alternated, so both meet the same state of the machine. Each start is a
    // new process, put wherever the scheduler likes, so the median of the starts
    // tells how many of them met a processor slowed by the host's load that
    // minute (it moved by a fifth between runs); the fastest start of each kind
    // holds still. The bench moves on before each pair, as every other does.
    std::vector<double> programTimes, referenceTimes;
    for (int run = 0; run < Runs; ++run) {
        Bench::moveToNextProcessor();
        const ChildStart program = timeChild(self, programArguments, folder, environment, ShownLine);
        const ChildStart raw = timeChild(reference, referenceArguments, folder, environment, OpenedLine);
        if (countOf(program, ShownLine) != size.documents || countOf(raw, OpenedLine) != size.documents)
            fail(QStringLiteral("expected %1 documents: \"%2\", \"%3\"")
                     .arg(size.documents)
                     .arg(QString::fromLocal8Bit(program.line), QString::fromLocal8Bit(raw.line)));
        programTimes.push_back(program.ms);
        referenceTimes.push_back(raw.ms);
    }
    std::printf("catalogue: %d documents; fastest of %d starts each, every one a new process\n", size.documents,
                Runs);
    Bench::printRatio(QStringLiteral("start to main window with count vs server+connect+query"),
                      Bench::comparisonOf(programTimes, referenceTimes), "ms", 1.5);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--generate") == 0) {
        QCoreApplication app(argc, argv);
        Bench::makeProgramFolder(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]).toInt());
        return 0;
    }
    if (argc == 3 && qstrcmp(argv[1], "--program") == 0)
        return runProgram(argc, argv, QString::fromLocal8Bit(argv[2]));
    const Bench::Size size = Bench::sizeFromArguments(argc, argv);
    try {
        return runBenchmark(argc, argv, size);
    } catch (const BenchFailure& failure) {
        std::fprintf(stderr, "bench_startup: %s\n", failure.text.toLocal8Bit().constData());
        return 1;
    }
}
