/*
 * Defines the global TScanFrm pointer, null until assigned, and its constructor.
 */
#include "Catalog/ScanFrmUnit.h"

TScanFrm* ScanFrm = nullptr;

TScanFrm::TScanFrm(QWidget* parent) : QDialog(parent)
{
}
