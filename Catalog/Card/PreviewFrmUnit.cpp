#include "Catalog/Card/PreviewFrmUnit.h"


TPreviewFrm* PreviewFrm = nullptr;

TPreviewFrm::TPreviewFrm(QWidget* parent) : QWidget(parent, Qt::Window)
{
}
