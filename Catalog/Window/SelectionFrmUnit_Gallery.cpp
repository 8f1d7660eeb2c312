// The selection window's exhibition command.
#include "Catalog/Window/SelectionFrmUnit.h"

// The exhibition wizard and the exhibition of mySelect's documents, under a
// Widgets::LongCommandGuard; until the exhibition is built, the hidden command
// does nothing.
void TSelectionForm::actGalleryExecute() {}
