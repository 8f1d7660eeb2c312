#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The advanced search: fund, inventory, file, kind, number, date, authority,
// title and content become one WHERE fragment for the documents query, either
// in place of the current one ("Найти") or within the documents the grid shows
// ("Найти в найденном"). Created once and reused: the fields keep their values
// from one use to the next. Both search buttons close it with 1 once the
// fragment is set; "Закрыть" and closing the window give 2.
class TAdvSearchForm : public QDialog {
    Q_OBJECT
public:
    explicit TAdvSearchForm(QWidget* parent = nullptr);
    ~TAdvSearchForm() override;

    // ---- controls, top to bottom ------------------------------------------------
    QLabel* Label4;
    QLineEdit* edFund;
    QLabel* Label5;
    QLineEdit* edOpis;
    QLabel* Label6;
    QLineEdit* edUnit;
    QLabel* lblDocType;
    QComboBox* cbDocType; // "Любой", then the document kinds 1 to 5
    QLabel* lblNum;
    QLineEdit* edNum;
    QLabel* Label7;
    QLineEdit* edDate; // a year, mm.yyyy or dd.mm.yyyy
    QLabel* Label2;
    QComboBox* cbAuthority;
    QLabel* Label1;
    QLineEdit* edTitle;
    QCheckBox* chbExactAnnotation; // under the title: the title as one phrase
    QLabel* Label3;
    QLineEdit* edContent;
    QCheckBox* chbExactTitle; // under the content: the content text as one phrase
    QPushButton* btnSearchFound;
    QPushButton* btnSearch;
    QPushButton* btnReset;
    QPushButton* btnClose;

    // The items of cbAuthority and, parallel to them, the authorities' ids as
    // text: "Любой" and "0" first, then the rows of the authority reference book.
    QStringList FAuthorityNames;
    QStringList FAuthorityIds;

    // ---- handlers ---------------------------------------------------------------
    void FormCreate();
    void FormDestroy();
    // Offers "Найти в найденном" only while a fragment is set, and reads the
    // authority list again, so that one added meanwhile is offered at once.
    void FormShow();
    // The condition the fields give, each in parentheses, joined by AND. Every
    // typed text is escaped; the date's pieces are numbers parsed from it. Empty,
    // after telling the user so, when no field gives a condition.
    QString BuildCondition();
    // "Найти": the condition replaces the fragment (no condition: all documents)
    // and the dialog closes with 1; when the server rejects it, the error is
    // shown, the previous fragment stays and the dialog stays open.
    void btnSearchClick();
    // "Найти в найденном": the condition is added to the ids of the rows shown now
    // (the year box's hidden rows left out). No condition or no rows: the
    // fragment stays. The dialog closes with 1 in any case.
    void btnSearchFoundClick();
    // "Очистить": empties every field and both combos; the fragment stays.
    void btnResetClick();

    // Closing the window answers Cancel (2), as "Закрыть" does.
    void reject() override;

    static constexpr int HelpContext = 1050;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    // Refills the authority lists from the reference book, keeping the chosen
    // authority chosen while it still exists.
    void ReadAuthorities();
    // Sets the documents' fragment; false after showing the server's refusal.
    bool ApplyFragment(const QString& fragment);
};

extern TAdvSearchForm* AdvSearchForm;
