#pragma once

#include <QDialog>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The login's answer, its modal result.
enum LoginResult {
    lrEditMode = 1,  // editing, with the right password
    lrCancelled = 2, // closed by the title bar: the program ends
    lrViewOnly = 4,  // view-only work until the program ends
};

// The login window, shown once at start when an edit password is set: the user
// chooses view-only work, or editing with the edit password.
class TLoginForm : public QDialog {
    Q_OBJECT
public:
    explicit TLoginForm(QWidget* parent = nullptr);

    // "Выберите режим работы": item 0 "Только просмотр", item 1 "Редактирование".
    QGroupBox* rgMode;
    // The items of rgMode, the button ids being the item indexes.
    QButtonGroup* rgModeItems;
    QLabel* lblPassword;
    QLineEdit* edPassword;
    QPushButton* btnOk;

    // The chosen item of rgMode.
    int ModeIndex() const;

    // Shows the password row only for editing, growing the window to make room.
    void rgModeClick();
    // View-only at once; editing only with the right password.
    void btnOkClick();

    // The close box: lrCancelled.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The design size for the rows shown, or more where the fonts need it.
    void fitSize();
};

extern TLoginForm* LoginForm;
