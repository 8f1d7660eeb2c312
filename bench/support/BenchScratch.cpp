#include "support/BenchScratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace Bench {
namespace {

// The processes, other than this one, whose command line names `folder`.
std::vector<pid_t> processesNaming(const std::string& folder)
{
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const pid_t pid = pid_t(std::stol(name));
        if (pid != ::getpid() && line.find(folder) != std::string::npos)
            found.push_back(pid);
    }
    return found;
}

// Gone, or a zombie that holds no file any more.
bool hasEnded(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    return text.empty() || close == std::string::npos || text.compare(close + 1, 2, " Z") == 0;
}

// The watcher: waits for the benchmark's end, however it comes, then clears up.
[[noreturn]] void watch(int lifeline, const std::string& folder)
{
    // Out of the benchmark's session and deaf to the signals that stop it, so
    // that what stops the benchmark (a terminal's ^C, `timeout`) leaves the
    // watcher to do its work.
    ::setsid();
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        std::signal(signal, SIG_IGN);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO); // a pipe reading the benchmark's figures is not held open
    ::dup2(lifeline, 3);
    ::close_range(4, ~0U, 0);
    char byte;
    for (;;) {
        const ssize_t got = ::read(3, &byte, 1);
        if (got == 0 || (got < 0 && errno != EINTR))
            break; // the benchmark's end: its end of the pipe closed with it
    }
    const std::vector<pid_t> left = processesNaming(folder);
    for (pid_t pid : left)
        ::kill(pid, SIGKILL);
    for (int wait = 0; wait < 100; ++wait) {
        bool ended = true;
        for (pid_t pid : left)
            ended = ended && hasEnded(pid);
        if (ended)
            break;
        ::usleep(100 * 1000);
    }
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!left.empty())
        std::fprintf(stderr, "the benchmark ended before its servers: %zu process(es) killed, %s removed\n",
                     left.size(), folder.c_str());
    if (error)
        std::fprintf(stderr, "cannot remove %s: %s\n", folder.c_str(), error.message().c_str());
    ::_exit(0);
}

} // namespace

ScratchFolder::ScratchFolder(const char* program)
{
    const QString name = QFileInfo(QString::fromLocal8Bit(program)).fileName();
    QByteArray pattern = QFile::encodeName(QDir::temp().filePath(name + QStringLiteral("-XXXXXX")));
    if (!::mkdtemp(pattern.data())) {
        std::perror("no temporary folder for the benchmark");
        std::exit(1);
    }
    m_path = QFile::decodeName(pattern);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("no pipe for the benchmark's watcher");
        std::exit(1);
    }
    std::fflush(nullptr);
    const pid_t watcher = ::fork();
    if (watcher < 0) {
        std::perror("no watcher for the benchmark");
        std::exit(1);
    }
    if (watcher == 0) {
        ::close(ends[1]);
        watch(ends[0], pattern.toStdString());
    }
    ::close(ends[0]);
    m_lifeline = ends[1]; // closed by the system when the process ends, never before
    qputenv("TMPDIR", pattern);
}

} // namespace Bench
