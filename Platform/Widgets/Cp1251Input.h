#pragma once

#include <QPointer>
#include <QString>
#include <QValidator>

class QLineEdit;
class QWidget;

namespace Widgets {

// Every text the catalogue stores is Windows-1251, which holds Cyrillic and Latin
// letters and the usual signs but not, say, an emoji, a Kazakh letter or a Chinese
// character pasted from elsewhere: stored, such a character would silently become
// "?". So it is refused where the user types or pastes it, with a message that
// names it.

// The first character of text that Windows-1251 cannot hold; empty when it holds all.
QString firstCharacterOutsideCp1251(QStringView text);

// The message that refuses such a character, naming it and its code point.
QString cp1251RefusalMessage(const QString& character);

// The refusal in a warning box over owner.
void showCp1251Refusal(QWidget* owner, const QString& character);

// The same over the control's window once the current event is over: the user's
// keystroke, paste or drop must not be interrupted by a modal box. Refusals that
// pile up before it shows make one message.
void reportCharacterOutsideCp1251(QWidget* control, const QString& character);

// A line edit's validator that refuses every change that would bring a character
// outside Windows-1251 into the box (the box then keeps its text) and reports the
// character. Over another validator, it asks that one about everything else.
class Cp1251Validator : public QValidator {
    Q_OBJECT
public:
    explicit Cp1251Validator(QLineEdit* edit, QValidator* inner = nullptr);

    State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

private:
    QPointer<QLineEdit> m_edit;
    QPointer<QValidator> m_inner;
};

// Installs the validator on a line edit, over the validator it has.
void refuseTextOutsideCp1251(QLineEdit* edit);

} // namespace Widgets
