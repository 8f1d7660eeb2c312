// The selection window's way into the image viewer.
#include "Catalog/Window/SelectionFrmUnit.h"

// The viewer takes mySelect and srcSelect and starts at the grid's current row;
// until the viewer is built, the double-click shows nothing.
void TSelectionForm::ShowViewer() {}
