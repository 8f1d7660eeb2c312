#include "Platform/Shell/WatchedProgram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <memory>

namespace {

// Enough of a spooler's complaint to show; a chatty program is not kept whole.
constexpr qsizetype MaxOutputBytes = 4096;

void report(const std::function<void(const ProgramFailure&)>& failed, ProgramFailure failure)
{
    // Never from inside start() or a QProcess signal: the caller's command has
    // finished, and the process object is free to go, before anyone is told.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [failed, failure = std::move(failure)] { failed(failure); },
        Qt::QueuedConnection);
}

} // namespace

void WatchedProgram::start(const QString& program, const QStringList& arguments,
                           std::function<void(const ProgramFailure&)> failed, bool keepOutput)
{
    // Not parented: a program outliving the catalogue must not be killed with it.
    auto* process = new QProcess;
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(keepOutput ? QProcess::MergedChannels : QProcess::ForwardedChannels);

    struct Watch
    {
        QElapsedTimer since;
        QByteArray output;
        bool reported = false;
    };
    auto watch = std::make_shared<Watch>();
    watch->since.start();
    const auto fail = [watch, failed](ProgramFailure failure) {
        if (watch->reported || watch->since.elapsed() > WatchMs)
            return;
        watch->reported = true;
        failure.output = QString::fromLocal8Bit(watch->output).trimmed();
        report(failed, std::move(failure));
    };

    if (keepOutput) {
        QObject::connect(process, &QProcess::readyRead, process, [process, watch] {
            watch->output += process->readAll();
            if (watch->output.size() > MaxOutputBytes)
                watch->output = watch->output.right(MaxOutputBytes);
        });
    }
    QObject::connect(process, &QProcess::errorOccurred, process, [process, fail](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        fail({ProgramFailure::Kind::NotStarted, 0, {}});
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::finished, process,
                     [process, watch, fail](int exitCode, QProcess::ExitStatus status) {
                         watch->output += process->readAll();
                         if (status == QProcess::CrashExit)
                             fail({ProgramFailure::Kind::Crashed, 0, {}});
                         else if (exitCode != 0)
                             fail({ProgramFailure::Kind::ExitCode, exitCode, {}});
                         process->deleteLater();
                     });
    process->start();
}
