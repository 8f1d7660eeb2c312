#include "Platform/Widgets/WindowLayout.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLayout>
#include <QWidget>

#include <algorithm>

namespace Widgets {

void fitFixedSize(QWidget* window, const QSize& designSize)
{
    QLayout* layout = window->layout();
    if (!layout) {
        window->setFixedSize(designSize);
        return;
    }
    // A layout learns of its controls' new sizes from events that a hidden window
    // never acts on, and keeps what it measured before: every size is asked again.
    for (QWidget* widget : window->findChildren<QWidget*>())
        widget->updateGeometry();
    for (QLayout* inner : window->findChildren<QLayout*>())
        inner->invalidate();
    layout->activate();
    QSize size = designSize.expandedTo(layout->totalMinimumSize());
    if (layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    window->setFixedSize(size);
}

QFont designFont(int pixelSize, bool bold)
{
    static const bool hasTahoma = QFontDatabase::families().contains(QStringLiteral("Tahoma"));
    QFont font = hasTahoma ? QFont(QStringLiteral("Tahoma")) : QApplication::font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void fitAndCentreDialog(QWidget* dialog, const QSize& designSize)
{
    fitFixedSize(dialog, designSize);
    const QWidget* anchor = dialog->parentWidget() ? dialog->parentWidget()->window() : QApplication::activeWindow();
    if (anchor && anchor != dialog)
        dialog->move(anchor->frameGeometry().center() - dialog->rect().center());
}

} // namespace Widgets
