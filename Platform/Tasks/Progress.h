#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace Tasks {

// What long work tells whoever shows it (a busy box, a status bar), and how it
// learns that the user wants it stopped. The work calls it on the thread that
// started it; a window's subclass shows what it is told and calls cancel() when
// the user asks. This base shows nothing, so work that nobody watches (a test,
// a script) takes it as it is.
//
//     void copyAll(const QStringList& files, Tasks::Progress& progress)
//     {
//         for (qsizetype i = 0; i < files.size() && !progress.isCancelled(); ++i) {
//             progress.setStatus(files[i]);
//             progress.setProgress(i, files.size());
//             copyOne(files[i]);
//             progress.keepAlive();
//         }
//     }
class Progress {
public:
    Progress() = default;
    virtual ~Progress() = default;
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The step now under way, in words for the user.
    virtual void setStatus(const QString& text) { (void)text; }
    // How many of `total` steps are done; total 0 when it is not known.
    virtual void setProgress(qint64 done, qint64 total) { (void)done, (void)total; }
    // Called often while the work runs or waits: the window paints and takes the
    // user's request to stop. Cheap enough to call after every small step.
    virtual void keepAlive() {}

    // Whether stopping was asked for; work that looks stops at its next safe point.
    // Any thread may look.
    bool isCancelled() const { return m_state == Cancelled; }
    // Asks the work to stop. The first call also runs the stop the work set, if
    // any. Refused once the work is past its point of no return.
    void cancel();

    // Work that comes to what it cannot leave halfway or undo (storing what it
    // made) passes its point of no return first: from then on a cancel is
    // refused, and whoever shows the work stops offering it. False when the stop
    // was asked for first: the work then stops instead. Work that can still be
    // cancelled by input the user gave meanwhile calls keepAlive() just before.
    bool passPointOfNoReturn();

    // Work that waits inside a call it cannot leave to look (a scanner reading a
    // page) sets what ends that call, for cancel() to run, and takes it away (an
    // empty function) when the call is over. It does not run for a request made
    // before it was set: the work looks at isCancelled() first.
    void setStop(std::function<void()> stop) { m_stop = std::move(stop); }

protected:
    // Told once, when the work passes its point of no return: a window takes
    // its cancel away.
    virtual void pointOfNoReturnPassed() {}

private:
    enum State { Running, Cancelled, PastPointOfNoReturn };
    std::atomic<State> m_state{Running};
    std::function<void()> m_stop;
};

} // namespace Tasks
