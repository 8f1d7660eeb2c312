#pragma once

#include <QDialog>

class QLabel;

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

    // Sized for the message it holds, at no less than its design size, before it shows.
    void setVisible(bool visible) override;
};

extern TPlzWaitFrm* PlzWaitFrm;
