#pragma once

#include <QDialog>

// The report period dialog.
class TPeriodFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPeriodFrm(QWidget* parent = nullptr);
};

extern TPeriodFrm* PeriodFrm;
