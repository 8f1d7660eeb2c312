#include "Catalog/Card/ContentFromUnit.h"


TContentForm* ContentForm = nullptr;

TContentForm::TContentForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
}
