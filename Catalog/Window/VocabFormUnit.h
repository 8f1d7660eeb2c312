#pragma once

#include <QDialog>

class QPushButton;
class QTabBar;

namespace Data {
class Query;
}
namespace Widgets {
class DataGrid;
}

// The reference books editor: the authorities and the document kinds, one tab
// each, edited in place in the data module's shared queries, so the card's
// lookups see every change at once. Created once; it keeps the tab last shown.
//
// A pending edit is posted when the focus leaves the grid (a button click does
// that before the button acts), on "Сохранить", on a change of tab and on every
// kind of closing. A new row left without a name is dropped, an existing row
// edited to an empty name gets its name back. An entry that documents carry is
// deleted only after a warning that says how many.
class TVocabForm : public QDialog {
    Q_OBJECT
public:
    explicit TVocabForm(QWidget* parent = nullptr);

    QTabBar* tcKind;
    Widgets::DataGrid* grItems;
    QPushButton* btnAdd;
    QPushButton* btnRemove;
    QPushButton* btnSave;
    QPushButton* btnClose;

    void tcKindChange();
    void btnAddClick();
    void btnRemoveClick();
    void btnSaveClick();
    void grItemsExit();

    // The message before deleting an entry that `documents` documents carry.
    static QString RemoveQuestion(const QString& name, qint64 documents);

    // Closing posts the pending edit first; a post the server refuses is shown
    // and the dialog stays open on the row.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Data::Query* shownBook() const;
    QString shownField() const;
    // Posts the shown book's pending edit by the rules above; throws when the
    // server refuses.
    void postShownBook();
    // The same for a row the user is leaving inside the grid.
    void settleRowBeingLeft();
    void showBook(int tab);

    int m_shownTab = 0;
};

extern TVocabForm* VocabForm;
