/*
 * Makes DbEdit read and write dates. textOf and assign are overridden so that a field date shows
 * as dd.MM.yyyy and typed text is parsed as d.M.yyyy. Text that is no date falls back to the base
 * assign. The trailing button opens a calendar popup, created on first use, whose pick goes
 * through pickText.
 */
#include "Platform/Widgets/DbDateEdit.h"

#include "Platform/Data/Field.h"
#include "Platform/Shell/Shell.h"

#include <QAction>
#include <QCalendarWidget>
#include <QRegularExpressionValidator>
#include <QStyle>

namespace Widgets {
namespace {

QDate parse(const QString& text) { return QDate::fromString(text.trimmed(), QStringLiteral("d.M.yyyy")); }

} // namespace

DbDateEdit::DbDateEdit(QWidget* parent) : DbEdit(parent)
{
    // Ten characters is the length of dd.MM.yyyy.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,10}")), this));
    QAction* drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, &DbDateEdit::showCalendar);
}

QDate DbDateEdit::date() const { return parse(text()); }

void DbDateEdit::setFieldDate(const QDate& date) { setFieldText(date.isValid() ? date.toString(format()) : QString()); }

QString DbDateEdit::textOf(const Data::Field& field) const
{
    const QDate d = field.asDate();
    // A value that is no valid date shows its own text rather than a blank box.
    return d.isValid() ? d.toString(format()) : field.asString();
}

void DbDateEdit::assign(Data::Field& field, const QString& text) const
{
    // Blank text writes NULL instead of reaching the field's parsing.
    if (text.trimmed().isEmpty()) {
        field.clear();
        return;
    }
    const QDate d = parse(text);
    if (d.isValid())
        field.setAsDate(d);
    else
        DbEdit::assign(field, text); // the field's own parsing, and its message when it refuses
}

void DbDateEdit::showCalendar()
{
    if (!canModify())
        return;
    // The popup and its connection are made once and kept for later openings.
    if (!m_calendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setWindowFlags(Qt::Popup);
        m_calendar->setGridVisible(true);
        connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate chosen) {
            m_calendar->hide();
            pickText(chosen.toString(format()));
        });
    }
    const QDate shown = date();
    // A box with no date opens the calendar on Shell's current date.
    m_calendar->setSelectedDate(shown.isValid() ? shown : Shell::instance().now().date());
    m_calendar->move(mapToGlobal(QPoint(0, height())));
    m_calendar->show();
}

} // namespace Widgets
