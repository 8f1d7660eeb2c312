#include "Catalog/Card/ScanFrmUnit.h"


TScanFrm* ScanFrm = nullptr;

TScanFrm::TScanFrm(QWidget* parent) : QDialog(parent)
{
}
