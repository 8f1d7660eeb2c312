// The selection window's way into the image viewer.
#include "Catalog/Window/SelectionFrmUnit.h"

#include "Catalog/Card/PreviewFrmUnit.h"

// The viewer walks mySelect from the grid's current row and moves it, so the
// grid follows; it reads each document's first copy by the document's id.
void TSelectionForm::ShowViewer()
{
    connect(PreviewFrm, &TPreviewFrm::RemovedFromSelection, this, &TSelectionForm::RemoveDocument,
            Qt::UniqueConnection);
    PreviewFrm->FFromSelection = true;
    PreviewFrm->FDocs = mySelect;
    PreviewFrm->ShowModal();
    // The viewer belongs to the main window, which the desktop activates when
    // the viewer closes: the selection the user came from comes back in front.
    if (isVisible())
        ShowInFront();
}
