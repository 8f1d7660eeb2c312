#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The edit-password dialog. The stored password is a hash, so the field starts
// empty and masked; "Изменить" stores what was typed (empty: no login at start).
class TSetupForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetupForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLineEdit* edPassword;
    QPushButton* btnPassword;

    // Empties the field.
    void FormShow();
    // Stores the typed password through the data module, reports the outcome,
    // and ends with 1 once it is stored; on a failure the dialog stays open.
    void btnPasswordClick();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TSetupForm* SetupForm;
