// The selection window's exhibition command.
#include "Catalog/Window/Main.h"
#include "Catalog/Window/SelectionFrmUnit.h"

// The exhibition of mySelect's documents, a page per document as the wizard says.
void TSelectionForm::actGalleryExecute() { MakeGalleryFromWizard(this, mySelect, false); }
