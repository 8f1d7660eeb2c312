/*
 * Finds the first character Windows-1251 cannot hold by a round trip through the codec, words a
 * refusal naming it, and shows that refusal after the current event. Cp1251Validator wraps a line
 * edit's existing validator, refuses input holding such a character and reports it through the
 * deferred path, where a control property keeps piled-up refusals to one message.
 */
#include "Platform/Widgets/Cp1251Input.h"

#include "Platform/Data/TextCodec.h"
#include "Platform/Shell/Shell.h"

#include <QLineEdit>
#include <QTimer>
#include <QWidget>

namespace Widgets {
namespace {

// Set on a control while its refusal waits to be shown.
constexpr const char* RefusalPending = "cp1251RefusalPending";

// Whether Windows-1251 holds text: what the codec cannot hold does not come back.
bool holds(QStringView text) { return Data::Cp1251::decode(Data::Cp1251::encode(text)) == text; }

} // namespace

QString firstCharacterOutsideCp1251(QStringView text)
{
    // The whole text is tried first, so text that holds costs one round trip.
    if (holds(text))
        return {};
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tried as one character: an emoji at i spans i and i+1, and the step
        // below then skips past both.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView character = text.mid(i, length);
        if (!holds(character))
            return character.toString();
        i += length - 1;
    }
    return {};
}

QString cp1251RefusalMessage(const QString& character)
{
    // The first code point, padded to four hex digits: 0x44F gives 044F.
    const char32_t code = QStringView(character).toUcs4().value(0);
    return QStringLiteral("Символ «%1» (U+%2) нельзя сохранить: текст каталога хранится в кодировке "
                          "Windows-1251, в которой этого символа нет. Текст с ним не принят.")
        .arg(character, QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0')));
}

void showCp1251Refusal(QWidget* owner, const QString& character)
{
    Shell::warning(owner, cp1251RefusalMessage(character), QStringLiteral("Недопустимый символ"));
}

void reportCharacterOutsideCp1251(QWidget* control, const QString& character)
{
    if (!control || control->property(RefusalPending).toBool())
        return;
    // Set before the timer so refusals arriving meanwhile are dropped, and cleared before the box
    // shows so a later refusal can queue again.
    control->setProperty(RefusalPending, true);
    QTimer::singleShot(0, control, [control, character] {
        control->setProperty(RefusalPending, false);
        showCp1251Refusal(control->window(), character);
    });
}

Cp1251Validator::Cp1251Validator(QLineEdit* edit, QValidator* inner) : QValidator(edit), m_edit(edit), m_inner(inner) {}

QValidator::State Cp1251Validator::validate(QString& input, int& pos) const
{
    const QString refused = firstCharacterOutsideCp1251(input);
    if (!refused.isEmpty()) {
        reportCharacterOutsideCp1251(m_edit, refused);
        return Invalid;
    }
    return m_inner ? m_inner->validate(input, pos) : Acceptable;
}

void Cp1251Validator::fixup(QString& input) const
{
    if (m_inner)
        m_inner->fixup(input);
}

void refuseTextOutsideCp1251(QLineEdit* edit)
{
    // validator() returns a const pointer; the old validator keeps answering everything but the
    // encoding check.
    auto* inner = const_cast<QValidator*>(edit->validator());
    edit->setValidator(new Cp1251Validator(edit, inner));
}

} // namespace Widgets
