#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace Widgets {

// Held for the whole of a long command that runs on the user-interface thread
// (an export of many files, a backup, an exhibition): while it lives, no other
// command can start and no window can be closed, because the user's input and
// close requests are dropped, not put off until the command ends. The busy box
// or a status text still paints when the command calls paint().
//
//     Widgets::LongCommandGuard guard;
//     status->setText("...");
//     guard.paint(status);
//     ... long work, calling guard.paint(status) after each progress text ...
//
// A message box or dialog opened while the guard lives (an error, a question)
// takes input as usual, its drop-down lists and menus included, and so does a
// control the command offers in a window open before (its stop button), which
// takes clicks. Guards nest; the outermost one decides.
class LongCommandGuard : public QObject {
    Q_OBJECT
public:
    LongCommandGuard();
    ~LongCommandGuard() override;
    LongCommandGuard(const LongCommandGuard&) = delete;
    LongCommandGuard& operator=(const LongCommandGuard&) = delete;

    // Whether a long command runs now.
    static bool isActive();

    // A control of the command's own in a window open before the guard began
    // (the stop button of its progress), which takes clicks while it is shown
    // and enabled; the rest of its window stays closed to input.
    static void offer(QWidget* control);

    // Paints what is waiting to be painted, and the changed widget (the busy
    // box, a status bar) at once. Only the window system's events are handled
    // (exposure, painting, timers), never the user's input.
    static void paint(QWidget* changed = nullptr);
    // Shows a window of the command's own (its busy box) and paints it once the
    // window system has put it on screen (a moment at most), so that the
    // command does not start behind an empty frame.
    static void show(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isOpenedSinceStart(const QWidget* window) const;
    // A modal window opened since the guard began, or a pop-up of one.
    bool takesInput(const QWidget* window) const;
    // The widget is a control offered by the command, or a part of one.
    bool isOffered(const QWidget* widget) const;

    static LongCommandGuard* s_active;
    bool m_outermost = false;
    // Windows shown when the guard began: they take no input while it lives.
    QList<QPointer<QWidget>> m_windowsBefore;
    QList<QPointer<QWidget>> m_offered;
};

} // namespace Widgets
