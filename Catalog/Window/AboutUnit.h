#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The about box: created for each showing and destroyed afterwards.
class TAboutFrm : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget* parent = nullptr);

    QFrame* Bevel1;
    QLabel* Image1;
    QLabel* lblTitle;
    QLabel* Label6;
    QLabel* Label7;
    QLabel* lblWeb;
    QLabel* lblWebLink;
    QLabel* lblEmail;
    QLabel* lblEmailLink;
    QPushButton* btnClose;

    void FormCreate();
    void lblWebLinkClick();
    void lblEmailLinkClick();

    // Esc and the close box end the box as its button does.
    void reject() override { done(2); }

    // Where the two links lead.
    static const QString WebAddress;
    static const QString SupportAddress;
};

extern TAboutFrm* AboutFrm;
