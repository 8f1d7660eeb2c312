#include "Catalog/Window/AboutUnit.h"

#include "Catalog/Window/Main.h"
#include "Catalog/Window/WindowHelpers.h"
#include "Platform/Shell/Shell.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <functional>

TAboutFrm* AboutFrm = nullptr;

const QString TAboutFrm::WebAddress = QStringLiteral("https://velmora.example.org/");
const QString TAboutFrm::SupportAddress = QStringLiteral("support@velmora.example.org");

namespace {

QLabel* label(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(place);
    return l;
}

// A label that reads like a link and reports its click; the address itself is
// opened by the caller through the shell.
QLabel* linkLabel(QWidget* parent, const char* name, const QString& text, const QString& hint,
                  const QRect& place)
{
    auto* l = label(parent, name, text, place);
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

} // namespace

TAboutFrm::TAboutFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutFrm"));
    setFont(DesignFont(11));
    setFixedSize(416, 220);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 133, 133);
    Image1 = label(this, "Image1", QString(), QRect(10, 10, 128, 128));

    lblTitle = label(this, "lblTitle", QString(), QRect(152, 8, 256, 48));
    lblTitle->setFont(DesignFont(16, true));
    QPalette black = lblTitle->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    lblTitle->setPalette(black);
    lblTitle->setWordWrap(true);

    Label6 = label(this, "Label6", QStringLiteral("Разработка:"), QRect(152, 68, 70, 16));
    Label7 = label(this, "Label7", QStringLiteral("Команда проекта «Велмора»"), QRect(226, 68, 182, 32));
    Label7->setWordWrap(true);
    Label7->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    lblWeb = label(this, "lblWeb", QStringLiteral("Web:"), QRect(152, 108, 70, 16));
    lblWebLink = linkLabel(this, "lblWebLink", QStringLiteral("velmora.example.org"),
                           QStringLiteral("Посетить сайт программы"), QRect(226, 108, 182, 16));
    lblEmail = label(this, "lblEmail", QStringLiteral("E-mail:"), QRect(152, 128, 70, 16));
    lblEmailLink = linkLabel(this, "lblEmailLink", SupportAddress, QStringLiteral("Написать авторам"),
                             QRect(226, 128, 182, 16));
    new ClickFilter(lblWebLink, [this] { lblWebLinkClick(); });
    new ClickFilter(lblEmailLink, [this] { lblEmailLinkClick(); });

    btnClose = new QPushButton(QStringLiteral("ОК"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(326, 184, 75, 25);
    btnClose->setDefault(true);
    // Default and cancel button at once: Enter and Esc both close the box with 2.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(2); });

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
    Shell::instance().openUrl(QUrl(WebAddress));
}

void TAboutFrm::lblEmailLinkClick()
{
    Shell::instance().openUrl(QUrl(QStringLiteral("mailto:") + SupportAddress));
}
