#include "Catalog/Window/PlzWaitFrmUnit.h"

#include "Catalog/Window/Main.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

TPlzWaitFrm* PlzWaitFrm = nullptr;

namespace {
constexpr QSize DesignSize(282, 69);
constexpr QSize DesignMessageSize(230, 32);
constexpr int BorderWidth = 2;
} // namespace

TPlzWaitFrm::TPlzWaitFrm(QWidget* parent)
    // Window managers give a title bar buttons of their own whatever the window
    // asks (a close button at the least), so the box draws its own title bar,
    // without any button, and its own border: the box goes away when the work is
    // done, not before.
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("PlzWaitFrm"));
    setWindowTitle(QStringLiteral("Пожалуйста подождите"));
    setFont(Widgets::designFont(11));
    setModal(false);

    auto* caption = new QLabel(windowTitle(), this);
    caption->setObjectName(QStringLiteral("lblCaption"));
    caption->setFont(Widgets::designFont(11, true));
    caption->setAlignment(Qt::AlignCenter);
    caption->setMargin(3);
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Highlight);
    caption->setForegroundRole(QPalette::HighlightedText);
    m_client = new QWidget(this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    frame->setSpacing(0);
    frame->addWidget(caption);
    frame->addWidget(m_client);

    lblMessage = new QLabel(m_client);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setMinimumSize(DesignMessageSize);
    lblMessage->setAlignment(Qt::AlignCenter);
    lblMessage->setWordWrap(true);
    // The label at (26, 17) of the design, the rest of the box round it.
    auto* layout = new QVBoxLayout(m_client);
    layout->setContentsMargins(26, 17, DesignSize.width() - 26 - DesignMessageSize.width(),
                               DesignSize.height() - 17 - DesignMessageSize.height());
    layout->addWidget(lblMessage);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), m_client);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->hide();
    connect(btnCancel, &QPushButton::clicked, this, &TPlzWaitFrm::reject);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    fitToMessage();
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
        fitToMessage();
    QDialog::setVisible(visible);
}

void TPlzWaitFrm::fitToMessage()
{
    Widgets::fitFixedSize(m_client, DesignSize);
    Widgets::fitFixedSize(this, QSize());
}

void TPlzWaitFrm::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.setPen(QPen(palette().color(QPalette::Shadow), BorderWidth));
    painter.setBrush(Qt::NoBrush);
    const qreal half = BorderWidth / 2.0;
    painter.drawRect(QRectF(rect()).adjusted(half, half, -half, -half));
}

TBusyBox::TBusyBox(const QString& text, Stopping stopping) : m_cancellable(stopping == Cancellable)
{
    if (!PlzWaitFrm)
        return;
    PlzWaitFrm->lblMessage->setText(text);
    if (stopping == Cancellable)
        PlzWaitFrm->setCancelAction([this] { cancel(); });
    m_guard.show(PlzWaitFrm);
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
