#pragma once

#include <QDialog>

// The scan set-up dialog.
class TScanFrm : public QDialog {
    Q_OBJECT
public:
    explicit TScanFrm(QWidget* parent = nullptr);
};

extern TScanFrm* ScanFrm;
