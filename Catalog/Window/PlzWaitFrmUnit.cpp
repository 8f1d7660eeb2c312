#include "Catalog/Window/PlzWaitFrmUnit.h"

#include "Catalog/Window/Main.h"
#include "Catalog/Window/WindowHelpers.h"

#include <QLabel>

TPlzWaitFrm* PlzWaitFrm = nullptr;

TPlzWaitFrm::TPlzWaitFrm(QWidget* parent)
    // A title bar without buttons: the box goes away when the work is done, not before.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("PlzWaitFrm"));
    setWindowTitle(QStringLiteral("Пожалуйста подождите"));
    setFont(DesignFont(11));
    setFixedSize(282, 69);
    setModal(false);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setGeometry(26, 17, 230, 32);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
}
