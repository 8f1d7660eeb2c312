/*
 * A date-range dialog: two calendar pickers for the first and last day, an "all time" box that
 * disables them, and six buttons that fill both pickers with a common period counted from today's
 * date on the shell's clock. Every preset, and the constructor's starting range, writes the dates
 * through setPeriod. OK closes the dialog with result 1 and Cancel with result 2, so a caller
 * tells them apart by the value exec returns.
 */
#include "Catalog/Window/PeriodFrmUnit.h"

#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TPeriodFrm* PeriodFrm = nullptr;

namespace {

// The size the dialog is laid out for; it is handed to fitAndCentreDialog each time the program
// shows the dialog.
constexpr QSize DesignSize(340, 186);

// Each preset reads the date afresh on its click, so a dialog left open past midnight counts from
// the new day.
QDate today() { return Shell::instance().now().date(); }

// The Monday on or before the day: a Sunday belongs to the week it ends.
QDate mondayOf(const QDate& day) { return day.addDays(1 - day.dayOfWeek()); }

QDateEdit* dayPicker(QWidget* parent)
{
    auto* picker = new QDateEdit(parent);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    return picker;
}

QPushButton* button(const char* text, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    // No button is the default: Enter in a picker must not close the dialog.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}

} // namespace

TPeriodFrm::TPeriodFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PeriodFrm"));
    setWindowTitle(QStringLiteral("Выберите временной период"));
    // The fixed-size hint and the title and close flags leave the window without minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(Widgets::designFont(11));

    chbAllTime = new QCheckBox(QStringLiteral("За всё время"), this);
    lblFrom = new QLabel(QStringLiteral("С"), this);
    dtFrom = dayPicker(this);
    lblFrom->setBuddy(dtFrom);
    lblTo = new QLabel(QStringLiteral("По"), this);
    dtTo = dayPicker(this);
    lblTo->setBuddy(dtTo);
    GroupBox1 = new QGroupBox(QStringLiteral("Часто используемые даты"), this);
    btnCurWeek = button("Текущая неделя", GroupBox1);
    btnCurMonth = button("Текущий месяц", GroupBox1);
    btnCurYear = button("Текущий год", GroupBox1);
    btnPrevWeek = button("Прошедшая неделя", GroupBox1);
    btnPrevMonth = button("Прошедший месяц", GroupBox1);
    btnPrevYear = button("Прошедший год", GroupBox1);
    btnOk = button("Готово!", this);
    btnCancel = button("Отмена", this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(chbAllTime);
    auto* dates = new QHBoxLayout;
    dates->addWidget(lblFrom);
    dates->addWidget(dtFrom, 1);
    dates->addSpacing(12);
    dates->addWidget(lblTo);
    dates->addWidget(dtTo, 1);
    layout->addLayout(dates);
    auto* buttons = new QGridLayout(GroupBox1);
    buttons->addWidget(btnCurWeek, 0, 0);
    buttons->addWidget(btnCurMonth, 1, 0);
    buttons->addWidget(btnCurYear, 2, 0);
    buttons->addWidget(btnPrevWeek, 0, 1);
    buttons->addWidget(btnPrevMonth, 1, 1);
    buttons->addWidget(btnPrevYear, 2, 1);
    layout->addWidget(GroupBox1);
    auto* closing = new QHBoxLayout;
    closing->addStretch(1);
    closing->addWidget(btnOk);
    closing->addWidget(btnCancel);
    layout->addLayout(closing);

    // The tab order runs through the pickers, then the presets column by column, then OK and
    // Cancel, and comes back round to the all-time box.
    setTabOrder(dtFrom, dtTo);
    setTabOrder(dtTo, btnCurWeek);
    setTabOrder(btnCurWeek, btnCurMonth);
    setTabOrder(btnCurMonth, btnCurYear);
    setTabOrder(btnCurYear, btnPrevWeek);
    setTabOrder(btnPrevWeek, btnPrevMonth);
    setTabOrder(btnPrevMonth, btnPrevYear);
    setTabOrder(btnPrevYear, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, chbAllTime);

    connect(chbAllTime, &QCheckBox::clicked, this, &TPeriodFrm::chbAllTimeClick);
    connect(btnCurWeek, &QPushButton::clicked, this, &TPeriodFrm::btnCurWeekClick);
    connect(btnCurMonth, &QPushButton::clicked, this, &TPeriodFrm::btnCurMonthClick);
    connect(btnCurYear, &QPushButton::clicked, this, &TPeriodFrm::btnCurYearClick);
    connect(btnPrevWeek, &QPushButton::clicked, this, &TPeriodFrm::btnPrevWeekClick);
    connect(btnPrevMonth, &QPushButton::clicked, this, &TPeriodFrm::btnPrevMonthClick);
    connect(btnPrevYear, &QPushButton::clicked, this, &TPeriodFrm::btnPrevYearClick);
    // Closing the window or pressing Esc rejects with 0 rather than 2, so a caller that tests only
    // for 1 treats both as a cancel.
    connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
    FormCreate();
}

void TPeriodFrm::showEvent(QShowEvent* event)
{
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window, so the dialog is fitted and centred only when the program shows it.
    if (!event->spontaneous())
        Widgets::fitAndCentreDialog(this, DesignSize);
    QDialog::showEvent(event);
}

void TPeriodFrm::FormCreate()
{
    const QDate day = today();
    setPeriod(QDate(day.year(), 1, 1), day);
}

void TPeriodFrm::chbAllTimeClick()
{
    // Only the pickers are disabled; they keep their dates.
    dtFrom->setEnabled(!chbAllTime->isChecked());
    dtTo->setEnabled(!chbAllTime->isChecked());
}

void TPeriodFrm::btnCurWeekClick()
{
    // On a Wednesday, dayOfWeek is 3, so Monday lies two days back and the period runs to the
    // coming Sunday, which can be after today, unlike the month and year presets.
    const QDate monday = mondayOf(today());
    setPeriod(monday, monday.addDays(6));
}

void TPeriodFrm::btnPrevWeekClick()
{
    // The seven days ending on the Sunday just before this week's Monday.
    const QDate monday = mondayOf(today()).addDays(-7);
    setPeriod(monday, monday.addDays(6));
}

void TPeriodFrm::btnCurMonthClick()
{
    const QDate day = today();
    setPeriod(QDate(day.year(), day.month(), 1), day);
}

void TPeriodFrm::btnPrevMonthClick()
{
    const QDate day = today();
    // Going back from the first day never hits a shorter month's overflow. In March of a leap
    // year, first is 1 February, daysInMonth is 29, and the period ends on 29 February.
    const QDate first = QDate(day.year(), day.month(), 1).addMonths(-1);
    setPeriod(first, first.addDays(first.daysInMonth() - 1));
}

void TPeriodFrm::btnCurYearClick()
{
    const QDate day = today();
    setPeriod(QDate(day.year(), 1, 1), day);
}

void TPeriodFrm::btnPrevYearClick()
{
    const int year = today().year() - 1;
    setPeriod(QDate(year, 1, 1), QDate(year, 12, 31));
}

void TPeriodFrm::setPeriod(const QDate& from, const QDate& to)
{
    // The two pickers have no link, so neither date limits the other.
    dtFrom->setDate(from);
    dtTo->setDate(to);
}
