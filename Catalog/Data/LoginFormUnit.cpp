#include "Catalog/Data/LoginFormUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TLoginForm* LoginForm = nullptr;

namespace {

// Client area: the width, and the height without and with the password row.
constexpr int FormWidth = 275;
constexpr int ViewOnlyHeight = 105;
constexpr int EditHeight = 143;
constexpr int Margin = 8;

// Tahoma 11 px where it is installed; elsewhere the desktop's own font at that size.
QFont loginFont()
{
    QFont font = QFontDatabase::families().contains(QStringLiteral("Tahoma")) ? QFont(QStringLiteral("Tahoma"))
                                                                               : QApplication::font();
    font.setPixelSize(11);
    return font;
}

} // namespace

TLoginForm::TLoginForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Вход в программу"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(loginFont());

    rgMode = new QGroupBox(QStringLiteral("Выберите режим работы"), this);
    rgModeItems = new QButtonGroup(this);
    auto* items = new QHBoxLayout(rgMode);
    items->setContentsMargins(6, 2, 6, 2);
    const QString captions[] = {QStringLiteral("Только просмотр"), QStringLiteral("Редактирование")};
    for (int i = 0; i < 2; ++i) {
        auto* item = new QRadioButton(captions[i], rgMode);
        rgModeItems->addButton(item, i);
        items->addWidget(item);
    }
    rgModeItems->button(0)->setChecked(true);
    connect(rgModeItems, &QButtonGroup::idClicked, this, &TLoginForm::rgModeClick);

    lblPassword = new QLabel(QStringLiteral("Пароль"), this);
    lblPassword->setMinimumWidth(60);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }")); // "*"
    lblPassword->setBuddy(edPassword);
    lblPassword->hide();
    edPassword->hide();

    btnOk = new QPushButton(QStringLiteral("Войти"), this);
    // Not the default button: Enter in the password field does not log in.
    btnOk->setAutoDefault(false);
    btnOk->setDefault(false);
    btnOk->setMinimumSize(90, 25);

    // Laid out from the fonts, at no less than the design size: the button keeps
    // to the bottom edge, and moves down as the password row opens.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, 4, Margin, Margin);
    layout->addWidget(rgMode);
    auto* password = new QHBoxLayout;
    password->addWidget(lblPassword);
    password->addWidget(edPassword, 1);
    layout->addLayout(password);
    layout->addStretch(1);
    layout->addWidget(btnOk, 0, Qt::AlignHCenter);
    connect(btnOk, &QPushButton::clicked, this, &TLoginForm::btnOkClick);

    fitSize();
}

void TLoginForm::fitSize()
{
    Widgets::fitFixedSize(this, QSize(FormWidth, ModeIndex() == 1 ? EditHeight : ViewOnlyHeight));
}

int TLoginForm::ModeIndex() const { return rgModeItems->checkedId(); }

void TLoginForm::rgModeClick()
{
    const bool editing = ModeIndex() == 1;
    lblPassword->setVisible(editing);
    edPassword->setVisible(editing);
    fitSize();
}

void TLoginForm::btnOkClick()
{
    if (ModeIndex() != 1) {
        done(lrViewOnly);
        return;
    }
    if (EditPasswordMatches(EditPassword, edPassword->text()))
        done(lrEditMode);
    else
        Shell::information(this, QStringLiteral("Неверный пароль, повторите ввод"), QStringLiteral("Неверный пароль"));
}

void TLoginForm::reject() { done(lrCancelled); }

void TLoginForm::keyPressEvent(QKeyEvent* event)
{
    // Escape would end the program; only the close box does that.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}
