#include "Catalog/Window/VocabFormUnit.h"


TVocabForm* VocabForm = nullptr;

TVocabForm::TVocabForm(QWidget* parent) : QDialog(parent)
{
}
