#pragma once

#include "Platform/Widgets/DbEdit.h"

#include <QDate>

class QCalendarWidget;

namespace Widgets {

// A date box bound to a date field that may be empty: a NULL date shows as a
// blank box and a box cleared by the user writes NULL. Dates read and typed as
// dd.MM.yyyy (one-digit day and month accepted); a button opens a calendar whose
// choice is written at once. Typing is limited to digits and dots; a date that
// does not exist is reported as DbEdit reports a refused value.
class DbDateEdit : public DbEdit {
    Q_OBJECT
public:
    explicit DbDateEdit(QWidget* parent = nullptr);

    // The date shown; invalid when the box is blank or holds no date.
    QDate date() const;
    // Writes the date as setFieldText does; an invalid date writes NULL.
    void setFieldDate(const QDate& date);

    static QString format() { return QStringLiteral("dd.MM.yyyy"); }

protected:
    QString textOf(const Data::Field& field) const override;
    void assign(Data::Field& field, const QString& text) const override;

private:
    void showCalendar();

    QCalendarWidget* m_calendar = nullptr;
};

} // namespace Widgets
