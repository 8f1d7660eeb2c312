#include "Catalog/Window/PlzWaitFrmUnit.h"

#include "Catalog/Window/Main.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TPlzWaitFrm* PlzWaitFrm = nullptr;

namespace {
constexpr QSize DesignSize(282, 69);
constexpr QSize DesignMessageSize(230, 32);
} // namespace

TPlzWaitFrm::TPlzWaitFrm(QWidget* parent)
    // A title bar without buttons: the box goes away when the work is done, not before.
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("PlzWaitFrm"));
    setWindowTitle(QStringLiteral("Пожалуйста подождите"));
    setFont(Widgets::designFont(11));
    setModal(false);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setMinimumSize(DesignMessageSize);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    // The label at (26, 17) of the design, the rest of the box round it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(26, 17, DesignSize.width() - 26 - DesignMessageSize.width(),
                               DesignSize.height() - 17 - DesignMessageSize.height());
    layout->addWidget(lblMessage);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TPlzWaitFrm::reject);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    Widgets::fitFixedSize(this, DesignSize);
}

void TPlzWaitFrm::setCancelAction(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
    btnCancel->setVisible(bool(m_cancel));
    btnCancel->setEnabled(true);
    setWindowModality(m_cancel ? Qt::ApplicationModal : Qt::NonModal);
}

void TPlzWaitFrm::reject()
{
    if (m_cancel && btnCancel->isEnabled()) {
        btnCancel->setEnabled(false); // once is enough; the work ends on its own time
        m_cancel();
    }
}

void TPlzWaitFrm::setVisible(bool visible)
{
    if (visible)
        Widgets::fitFixedSize(this, DesignSize);
    QDialog::setVisible(visible);
}

TBusyBox::TBusyBox(const QString& text, Stopping stopping) : m_cancellable(stopping == Cancellable)
{
    if (!PlzWaitFrm)
        return;
    PlzWaitFrm->lblMessage->setText(text);
    if (stopping == Cancellable)
        PlzWaitFrm->setCancelAction([this] { cancel(); });
    PlzWaitFrm->show();
    m_guard.paint(PlzWaitFrm);
}

TBusyBox::~TBusyBox()
{
    if (!PlzWaitFrm)
        return;
    PlzWaitFrm->hide();
    PlzWaitFrm->setCancelAction({});
}

void TBusyBox::keepAlive()
{
    // The guard drops every input but the box's own.
    if (m_cancellable)
        QCoreApplication::processEvents();
    Widgets::LongCommandGuard::paint(PlzWaitFrm);
}

void TBusyBox::pointOfNoReturnPassed()
{
    m_cancellable = false;
    if (!PlzWaitFrm)
        return;
    PlzWaitFrm->btnCancel->setEnabled(false);
    Widgets::LongCommandGuard::paint(PlzWaitFrm);
}
