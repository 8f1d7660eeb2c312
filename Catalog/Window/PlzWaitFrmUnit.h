#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

// The busy box: shown modelessly with a message of the caller's while the caller
// does long work on the same thread. It has no behaviour of its own:
//
//     PlzWaitFrm->lblMessage->setText(...);
//     PlzWaitFrm->show();
//     PlzWaitFrm->repaint();      // paint before the work blocks the thread
//     ... long work ...
//     PlzWaitFrm->hide();
//
// Work that can be stopped (a scan) gives the box a way to stop it before it
// shows: "Отмена" then appears under the message, and it or Esc calls that; the
// box is then modal, so it takes input while a long-command guard holds the rest.
class TPlzWaitFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPlzWaitFrm(QWidget* parent = nullptr);

    QLabel* lblMessage;
    QPushButton* btnCancel; // "Отмена", only while the work shown can be stopped

    // For the next showing only: hiding the box forgets it.
    void setCancel(std::function<void()> stop);

    // Sized for the message it holds, at no less than its design size, before it shows.
    void setVisible(bool visible) override;

public slots:
    // Esc stops the work when it can be stopped; the box itself goes only when
    // the work is done.
    void reject() override;

private:
    std::function<void()> m_stop;
};

extern TPlzWaitFrm* PlzWaitFrm;
