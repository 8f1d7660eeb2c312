#include "Catalog/Window/PeriodFrmUnit.h"


TPeriodFrm* PeriodFrm = nullptr;

TPeriodFrm::TPeriodFrm(QWidget* parent) : QDialog(parent)
{
}
