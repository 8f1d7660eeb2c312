// The main window's selection commands: putting documents of the grid into the
// open selection, taking them out, and showing the selection window.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Platform/Data/Query.h"

#include <QAction>
#include <QMenu>

bool IdInList(int Id, const QString& List)
{
    const QString s = QString::number(Id);
    return List == s || List.endsWith(QLatin1Char(' ') + s) || List.startsWith(s + QLatin1Char(','))
        || List.contains(QLatin1Char(' ') + s + QLatin1Char(','));
}

namespace {

// The id of the current document; nothing when the grid has no row.
std::optional<qint64> currentDocumentId()
{
    const Data::Query* docs = DBMod->myDocs;
    if (!docs->isActive() || docs->isEmpty() || docs->recNo() < 0 || docs->field(0)->isNull())
        return std::nullopt;
    return docs->field(0)->asLargeInt();
}

TSelectionForm* selectionWindow(QWidget* owner)
{
    if (!SelectionForm)
        SelectionForm = new TSelectionForm(owner);
    return SelectionForm;
}

} // namespace

void TMainFrm::ConnectSelectionCommands()
{
    const auto run = [this](void (TMainFrm::*handler)()) {
        return [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    // Connected after the document commands, so it runs after the copy entry is set.
    connect(PopupMenu1, &QMenu::aboutToShow, this, run(&TMainFrm::PopupMenu1SelectionEntries));
    connect(miSelect, &QAction::triggered, this, run(&TMainFrm::miSelectClick));
    connect(miSelectAll, &QAction::triggered, this, run(&TMainFrm::miSelectAllClick));
    connect(miRemoveFrom, &QAction::triggered, this, run(&TMainFrm::miRemoveFromClick));
    connect(actSelect, &QAction::triggered, this, run(&TMainFrm::actSelectExecute));
}

void TMainFrm::PopupMenu1SelectionEntries()
{
    const std::optional<qint64> id = currentDocumentId();
    const bool selected = id && SelectionForm && IdInList(int(*id), SelectionForm->FIdList);
    miRemoveFrom->setVisible(selected);
    miSelect->setVisible(!selected);
}

void TMainFrm::miSelectClick()
{
    const std::optional<qint64> id = currentDocumentId();
    if (!id)
        return;
    TSelectionForm* selection = selectionWindow(this);
    selection->AddDocuments(QString::number(*id));
    selection->ShowInFront();
}

void TMainFrm::miSelectAllClick()
{
    const Data::Query* docs = DBMod->myDocs;
    if (!docs->isActive() || docs->isEmpty())
        return;
    // The ids are read in the grid's order (its sort and year filter) without
    // moving the current row, so neither the grid nor the details follow a walk.
    const int rows = docs->recordCount();
    QString ids;
    ids.reserve(qsizetype(rows) * 8);
    for (int position = 0; position < rows; ++position) {
        const auto id = docs->cellAt(position, 0);
        if (!id)
            continue;
        if (!ids.isEmpty())
            ids += QStringLiteral(", ");
        ids += QLatin1StringView(id->data(), id->size());
    }
    TSelectionForm* selection = selectionWindow(this);
    selection->AddDocuments(ids);
    selection->ShowInFront();
}

void TMainFrm::miRemoveFromClick()
{
    const std::optional<qint64> id = currentDocumentId();
    if (id && SelectionForm)
        SelectionForm->RemoveDocument(int(*id));
}

void TMainFrm::actSelectExecute()
{
    selectionWindow(this)->ShowInFront();
}
