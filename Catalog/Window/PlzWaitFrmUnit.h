#pragma once

#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/LongCommandGuard.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// The busy box: shown modelessly with a message of the caller's while the caller
// does long work on the same thread. Long work shows it through TBusyBox below.
// Its title bar is its own, with no button: nothing but the work ends it.
class TPlzWaitFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPlzWaitFrm(QWidget* parent = nullptr);

    QLabel* lblMessage;
    // "Отмена", shown only while a cancel action is set.
    QPushButton* btnCancel;

    // Work that can be stopped sets what stops it before showing the box: the box
    // then offers "Отмена" (Esc too) and is modal, so it takes that click while a
    // long-command guard holds the other windows. An empty action takes it away.
    void setCancelAction(std::function<void()> cancel);

    // Sized for the message it holds, at no less than its design size, before it shows.
    void setVisible(bool visible) override;

protected:
    // Esc stops the work when it can be stopped; it never just hides the box.
    void reject() override;
    // The box's border: it has no frame of the window manager's.
    void paintEvent(QPaintEvent* event) override;

private:
    void fitToMessage();

    // Below the box's own title bar: the message at its design place, and "Отмена".
    QWidget* m_client;
    std::function<void()> m_cancel;
};

extern TPlzWaitFrm* PlzWaitFrm;

// The busy box as the progress of long work on this thread. While it lives, the
// box shows the text, no other command can start and no window close (a
// long-command guard holds them), and the box paints whenever the work keeps its
// progress alive. Work that can be stopped gets "Отмена" (Esc too), which
// cancels the progress until the work passes its point of no return; the box
// goes when this goes, however the work ended.
//
//     TBusyBox busy(ScanBusyText, TBusyBox::Cancellable);
//     DBMod->ScanToDocument(..., &busy);
class TBusyBox : public Tasks::Progress {
public:
    enum Stopping { NotCancellable, Cancellable };
    explicit TBusyBox(const QString& text, Stopping stopping = NotCancellable);
    ~TBusyBox() override;

    // Paints the box; while "Отмена" is offered, also takes the click on it (or
    // Esc) that came meanwhile.
    void keepAlive() override;

protected:
    // The work can no longer stop: "Отмена" is no longer offered.
    void pointOfNoReturnPassed() override;

private:
    Widgets::LongCommandGuard m_guard;
    bool m_cancellable;
};
