/*
 * Edits two reference books, the authorities and the document kinds, in one grid; the tab picks
 * which of DBMod's queries and data sources the grid shows. The Books table maps each tab index to
 * members of TDBMod, so every handler works on the shown book through m_shownTab. Pending edits
 * are posted when the tab changes, on Save, when the grid is left, and on every closing; a row
 * whose name is blank is cancelled instead. Removing an entry first counts the documents that
 * carry it and asks only when there are any.
 */
#include "Catalog/Window/VocabFormUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Data/Query.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QTabBar>
#include <QVBoxLayout>

TVocabForm* VocabForm = nullptr;

namespace {

// Passed to fitAndCentreDialog on each showing made by the program.
constexpr QSize DesignSize(458, 289);
const QString Caption = QStringLiteral("Справочник органов власти");

// Member pointers let one table choose DBMod's data source, query, name field and document count
// for a book.
struct Book {
    Data::DataSource* TDBMod::*source;
    Data::Query* TDBMod::*query;
    const char* field;
    qint64 (TDBMod::*documentsCarrying)(qint64 Id);
};

// The order matches the tabs added in the constructor: index 0 is the authorities, index 1 the
// document kinds.
const Book Books[] = {
    {&TDBMod::srcAuthority, &TDBMod::myAuthority, "authority_name", &TDBMod::CountDocumentsOfAuthority},
    {&TDBMod::srcDocTypes, &TDBMod::myDocTypes, "doctype_name", &TDBMod::CountDocumentsOfKind},
};

} // namespace

TVocabForm::TVocabForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("VocabForm"));
    setWindowTitle(Caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFont(Widgets::designFont(11));

    tcKind = new QTabBar(this);
    tcKind->addTab(QStringLiteral("Органы власти"));
    tcKind->addTab(QStringLiteral("Виды документов"));
    tcKind->setExpanding(false);
    grItems = new Widgets::DataGrid(this);
    grItems->setObjectName(QStringLiteral("grItems"));
    grItems->setEditable(true);
    grItems->setAutoFitColumns(true);
    grItems->setSelectionMode(QAbstractItemView::SingleSelection);
    // The tab bar and the grid together take at least 250 pixels.
    grItems->setMinimumHeight(250 - tcKind->sizeHint().height());
    btnAdd = new QPushButton(QStringLiteral("Добавить"), this);
    btnRemove = new QPushButton(QStringLiteral("Удалить"), this);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnClose = new QPushButton(QStringLiteral("Закрыть"), this);
    for (QPushButton* b : {btnAdd, btnRemove, btnSave, btnClose})
        b->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addWidget(tcKind);
    layout->addWidget(grItems, 1);
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addWidget(btnSave);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    layout->addLayout(buttons);

    connect(tcKind, &QTabBar::currentChanged, this, &TVocabForm::tcKindChange);
    // Wraps a handler so that its exceptions are reported in a message instead of escaping the
    // slot.
    const auto run = [this](void (TVocabForm::*handler)()) {
        return [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(btnAdd, &QPushButton::clicked, this, run(&TVocabForm::btnAddClick));
    connect(btnRemove, &QPushButton::clicked, this, run(&TVocabForm::btnRemoveClick));
    connect(btnSave, &QPushButton::clicked, this, run(&TVocabForm::btnSaveClick));
    // Close goes through done, which posts the shown book first.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(2); });
    connect(grItems, &Widgets::DataGrid::exited, this, run(&TVocabForm::grItemsExit));
    // Leaving a row only drops a blank one; nothing is posted here.
    connect(grItems, &Widgets::DataGrid::leavingRow, this, &TVocabForm::settleRowBeingLeft);
    if (DBMod)
        showBook(0);
}

void TVocabForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        Widgets::fitAndCentreDialog(this, DesignSize);
    QDialog::showEvent(event);
}

Data::Query* TVocabForm::shownBook() const { return DBMod->*Books[m_shownTab].query; }

QString TVocabForm::shownField() const { return QString::fromLatin1(Books[m_shownTab].field); }

void TVocabForm::showBook(int tab)
{
    m_shownTab = tab;
    // The columns are set again for each book, because each book names a different field.
    grItems->setColumns({{.fieldName = shownField(), .title = QStringLiteral("Название"), .width = 391}});
    grItems->setDataSource(DBMod->*Books[tab].source);
}

void TVocabForm::postShownBook()
{
    // The open editor is committed first, so text still being typed reaches the field before it is
    // checked.
    grItems->commitOpenEditor();
    Data::Query* book = shownBook();
    if (!book->isEditing())
        return;
    // A name of blanks is no entry: a new row goes, an existing one keeps its name.
    if (book->fieldByName(shownField())->asString().trimmed().isEmpty()) {
        book->cancel();
        return;
    }
    // A failed post throws to the caller, which reports it and keeps the row in edit.
    DBMod->PostIfEditing(book);
}

void TVocabForm::settleRowBeingLeft()
{
    Data::Query* book = shownBook();
    if (book->isEditing() && book->fieldByName(shownField())->asString().trimmed().isEmpty())
        book->cancel();
}

void TVocabForm::tcKindChange()
{
    const int chosen = tcKind->currentIndex();
    if (chosen == m_shownTab)
        return;
    try {
        postShownBook();
    } catch (const std::exception& error) {
        // The book being left keeps its row in edit, and stays shown for correction.
        const QSignalBlocker quiet(tcKind);
        tcKind->setCurrentIndex(m_shownTab);
        ReportError(this, error);
        return;
    }
    showBook(chosen);
}

void TVocabForm::btnAddClick()
{
    Data::Query* book = shownBook();
    // The new row is put straight into edit; a row left blank is cancelled later when it is left
    // or posted.
    book->append();
    grItems->setFocus();
    grItems->editCurrentRow();
}

void TVocabForm::btnRemoveClick()
{
    Data::Query* book = shownBook();
    // A closed or empty book, or a row still being inserted and not yet stored, has no entry to
    // remove.
    if (!book->isActive() || book->isEmpty() || book->state() == Data::Query::State::Insert)
        return;
    const qint64 documents =
        (DBMod->*Books[m_shownTab].documentsCarrying)(book->fieldByName(QStringLiteral("id"))->asLargeInt());
    if (documents > 0
        && !Shell::confirm(this, RemoveQuestion(book->fieldByName(shownField())->asString(), documents), Caption))
        return;
    book->remove();
}

QString TVocabForm::RemoveQuestion(const QString& name, qint64 documents)
{
    return QStringLiteral("Удалить «%1» из справочника?\r\nОн указан в документах: %2. У них это значение станет "
                          "пустым.")
        .arg(name)
        .arg(documents);
}

void TVocabForm::btnSaveClick() { postShownBook(); }

void TVocabForm::grItemsExit() { postShownBook(); }

void TVocabForm::done(int result)
{
    // QDialog::reject also ends here, so Esc is covered too; a failed post is reported and the
    // dialog stays open.
    try {
        postShownBook();
    } catch (const std::exception& error) {
        ReportError(this, error);
        return;
    }
    QDialog::done(result);
}
