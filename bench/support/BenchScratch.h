#pragma once

#include <QString>

namespace Bench {

// One folder for everything a benchmark writes: its catalogue, the data of the
// servers it starts and the files it makes. It becomes the process's temporary
// folder (TMPDIR), so every QTemporaryDir made afterwards lies inside it.
//
// However the benchmark ends (returning, failing, stopped by SIGTERM or SIGINT,
// killed), a small watcher process forked here then ends every process whose
// command line names the folder (the servers it started) and removes the folder:
// a benchmark stopped half way leaves no server running and no gigabytes behind.
//
// Call it first in main(), before any thread or child process exists.
class ScratchFolder {
public:
    // Makes the folder under the temporary folder, named after the program.
    // Ends the process with a message when it cannot.
    explicit ScratchFolder(const char* program);
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    QString path() const { return m_path; }

private:
    QString m_path;
    int m_lifeline = -1; // the watcher reads until this end closes with the process
};

} // namespace Bench
