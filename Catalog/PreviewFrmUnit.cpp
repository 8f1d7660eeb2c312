/*
 * A top-level window with nothing of its own, behind a pointer that starts null.
 */
#include "Catalog/PreviewFrmUnit.h"

TPreviewFrm* PreviewFrm = nullptr;

TPreviewFrm::TPreviewFrm(QWidget* parent) : QWidget(parent, Qt::Window)
{
}
