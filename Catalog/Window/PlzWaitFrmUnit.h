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

private:
    std::function<void()> m_cancel;
};

extern TPlzWaitFrm* PlzWaitFrm;
