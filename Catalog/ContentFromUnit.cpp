/*
 * Defines the global content-window pointer and builds an empty top-level window.
 */
#include "Catalog/ContentFromUnit.h"

TContentForm* ContentForm = nullptr;

TContentForm::TContentForm(QWidget* parent) : QWidget(parent, Qt::Window)
{
}
