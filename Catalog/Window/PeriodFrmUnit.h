#pragma once

#include <QDialog>

class QCheckBox;
class QDate;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

// The report period dialog: two days, six buttons that fill both with a common
// period, and a box for all time. Created once and reused; it keeps what the user
// left in it. "Today" is the shell's clock at the moment of the click.
class TPeriodFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPeriodFrm(QWidget* parent = nullptr);

    QCheckBox* chbAllTime;
    QLabel* lblFrom;
    QDateEdit* dtFrom;
    QLabel* lblTo;
    QDateEdit* dtTo; // the last day of the period, included
    QGroupBox* GroupBox1;
    QPushButton* btnCurWeek;
    QPushButton* btnCurMonth;
    QPushButton* btnCurYear;
    QPushButton* btnPrevWeek;
    QPushButton* btnPrevMonth;
    QPushButton* btnPrevYear;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // 1 January of this year up to today.
    void FormCreate();
    // The pickers are enabled exactly when the box is not ticked.
    void chbAllTimeClick();
    // Weeks run from Monday to Sunday; each button sets dtFrom, then dtTo.
    void btnCurWeekClick();
    void btnCurMonthClick();
    void btnCurYearClick();
    void btnPrevWeekClick();
    void btnPrevMonthClick();
    void btnPrevYearClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setPeriod(const QDate& from, const QDate& to);
};

extern TPeriodFrm* PeriodFrm;
