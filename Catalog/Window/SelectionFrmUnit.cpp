#include "Catalog/Window/SelectionFrmUnit.h"


TSelectionForm* SelectionForm = nullptr;

TSelectionForm::TSelectionForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
}
