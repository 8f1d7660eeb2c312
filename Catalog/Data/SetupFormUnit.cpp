/*
 * Builds and runs the edit-password dialog. The constructor lays out a masked field and its
 * button. Each show the program asks for centres the dialog and empties the field, and the button
 * passes the typed text to the data module. A failed store is reported and the dialog stays open;
 * a stored one is announced and ends with 1.
 */
#include "Catalog/Data/SetupFormUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

TSetupForm* SetupForm = nullptr;

TSetupForm::TSetupForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Параметры"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Label1 = new QLabel(QStringLiteral("Пароль на редактирование"), this);
    edPassword = new QLineEdit(this);
    edPassword->setEchoMode(QLineEdit::Password);
    edPassword->setMinimumWidth(148);
    Label1->setBuddy(edPassword);
    btnPassword = new QPushButton(QStringLiteral("Изменить"), this);
    btnPassword->setMinimumWidth(76);
    connect(btnPassword, &QPushButton::clicked, this, &TSetupForm::btnPasswordClick);

    // The label over the box and its button, laid out from the font at no less
    // than the design size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    layout->addWidget(Label1);
    auto* row = new QHBoxLayout;
    row->addWidget(edPassword, 1);
    row->addWidget(btnPassword);
    layout->addLayout(row);
    Widgets::fitFixedSize(this, QSize(248, 66));
}

void TSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, so
    // only a show the program asks for recentres and clears the field.
    if (event->spontaneous())
        return;
    // Centred on the main window, whichever window owns the dialog.
    const QWidget* anchor = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    // The anchor is skipped when it is the dialog itself, as when it is the active window and has
    // no parent.
    if (anchor && anchor != this)
        move(anchor->frameGeometry().center() - rect().center());
    FormShow();
}

void TSetupForm::FormShow() { edPassword->clear(); }

void TSetupForm::btnPasswordClick()
{
    try {
        DBMod->SetEditPassword(edPassword->text());
    } catch (const std::exception& e) {
        ReportError(this, e, QStringLiteral("Не удалось сохранить пароль на редактирование."));
        return;
    }
    Shell::information(this, QStringLiteral("Пароль на редактирование успешно изменен"),
                       QStringLiteral("Изменение пароля"));
    // The typed password is cleared before the dialog ends, so it is not kept in the hidden
    // widget.
    edPassword->clear();
    done(1);
}
