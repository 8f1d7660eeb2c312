#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// How a program started for the desktop failed.
struct ProgramFailure
{
    enum class Kind {
        NotStarted, // not found, not executable
        Crashed,    // ended by a signal
        ExitCode,   // ended with a status other than 0
    };
    Kind kind = Kind::NotStarted;
    int exitCode = 0;
    QString output; // what it wrote, when asked to keep it; trimmed
};

// Starts one of the desktop's programs (the file opener, the print command, a
// word processor) without waiting for it, and watches it for a while: the
// opener hands a file to the program of its kind and only its exit status
// tells whether there was one. failed is called once, from the event loop,
// when the program cannot start or ends in failure within WatchMs; a program
// still running then is taken to have shown its window, and what it does
// later is its own affair (a viewer closed with an odd status an hour later
// is no failure to open).
//
// A program still running when this program ends is left running: ending the
// catalogue must not close the file the user is reading.
class WatchedProgram
{
public:
    static constexpr int WatchMs = 30000;
    // keepOutput: standard output and error are read and handed to failed
    // (for a command that ends at once, like the print spooler); otherwise
    // they stay this program's, as a program started from a terminal has them.
    static void start(const QString& program, const QStringList& arguments,
                      std::function<void(const ProgramFailure&)> failed, bool keepOutput = false);
};
