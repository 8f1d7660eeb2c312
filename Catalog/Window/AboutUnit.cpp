#include "Catalog/Window/AboutUnit.h"

#include "Catalog/Window/Main.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <functional>

TAboutFrm* AboutFrm = nullptr;

const QString TAboutFrm::WebAddress = QStringLiteral("https://velmora.example.org/");
const QString TAboutFrm::SupportAddress = QStringLiteral("support@velmora.example.org");

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// A label that reads like a link and reports its click; the address itself is
// opened by the caller through the shell.
QLabel* linkLabel(QWidget* parent, const char* name, const QString& text, const QString& hint)
{
    auto* l = label(parent, name, text);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    l->setPalette(palette);
    QFont font = l->font();
    font.setUnderline(true);
    l->setFont(font);
    l->setCursor(Qt::PointingHandCursor);
    l->setToolTip(hint);
    return l;
}

// Turns a press on the label into a click handler call.
class ClickFilter : public QObject {
public:
    ClickFilter(QLabel* label, std::function<void()> onClick) : QObject(label), m_onClick(std::move(onClick))
    {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            m_onClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
};

// The address with the desktop's program for it; when there is none, the user
// is told the address to use by hand.
void openAddress(QWidget* owner, const QUrl& url)
{
    Shell::instance().openUrl(url, [owner = QPointer<QWidget>(owner), url](const QString& reason) {
        Shell::warning(owner,
                       QStringLiteral("Не удается открыть адрес %1\n\n%2").arg(url.toString(), reason),
                       QCoreApplication::applicationName());
    });
}

} // namespace

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setFont(Widgets::designFont(11));

    // The picture's frame at the top left.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setFixedSize(133, 133);
    Image1 = label(Bevel1, "Image1", QString());
    Image1->setFixedSize(128, 128);
    auto* frame = new QVBoxLayout(Bevel1);
    frame->setContentsMargins(0, 0, 0, 0); // the frame's own lines are its margin
    frame->addWidget(Image1, 0, Qt::AlignCenter);

    lblTitle = label(this, "lblTitle", QString());
    lblTitle->setFont(Widgets::designFont(16, true));
    QPalette black = lblTitle->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblTitle->setPalette(black);
    lblTitle->setWordWrap(true);
    lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTitle->setMinimumHeight(48);

    Label6 = label(this, "Label6", QStringLiteral("Разработка:"));
    Label7 = label(this, "Label7", QStringLiteral("Команда проекта «Велмора»"));
    Label7->setWordWrap(true);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label7->setMinimumWidth(182);
    lblWeb = label(this, "lblWeb", QStringLiteral("Web:"));
    lblWebLink = linkLabel(this, "lblWebLink", QStringLiteral("velmora.example.org"),
                           QStringLiteral("Посетить сайт программы"));
    lblEmail = label(this, "lblEmail", QStringLiteral("E-mail:"));
    lblEmailLink = linkLabel(this, "lblEmailLink", SupportAddress, QStringLiteral("Написать авторам"));
    new ClickFilter(lblWebLink, [this] { lblWebLinkClick(); });
    new ClickFilter(lblEmailLink, [this] { lblEmailLinkClick(); });
    Label6->setMinimumWidth(70);

    btnClose = new QPushButton(QStringLiteral("ОК"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumSize(75, 25);
    btnClose->setDefault(true);
    // Default and cancel button at once: Enter and Esc both close the box with 2.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(2); });

    // The title and the authors' lines right of the frame, the button at the
    // bottom right; laid out from the fonts at no less than the design size.
    auto* details = new QGridLayout;
    details->setHorizontalSpacing(4);
    details->setVerticalSpacing(4);
    details->addWidget(lblTitle, 0, 0, 1, 2);
    details->setRowMinimumHeight(1, 8);
    details->addWidget(Label6, 2, 0, Qt::AlignTop);
    details->addWidget(Label7, 2, 1);
    details->setRowMinimumHeight(3, 4);
    details->addWidget(lblWeb, 4, 0);
    details->addWidget(lblWebLink, 4, 1);
    details->addWidget(lblEmail, 5, 0);
    details->addWidget(lblEmailLink, 5, 1);
    details->setRowStretch(6, 1);
    details->setColumnStretch(1, 1);
    auto* top = new QHBoxLayout;
    top->setSpacing(11);
    top->addWidget(Bevel1, 0, Qt::AlignTop);
    top->addLayout(details, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    bottom->addSpacing(7);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 11);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);
    Widgets::fitFixedSize(this, QSize(416, 220));

    FormCreate();
}

void TAboutFrm::FormCreate()
{
    const QString title = QCoreApplication::applicationName();
    setWindowTitle(QStringLiteral("О программе «") + title + QStringLiteral("»"));
    lblTitle->setText(title);
}

void TAboutFrm::lblWebLinkClick()
{
    openAddress(this, QUrl(WebAddress));
}

void TAboutFrm::lblEmailLinkClick()
{
    openAddress(this, QUrl(QStringLiteral("mailto:") + SupportAddress));
}
