/*
 * Builds a status bar from sunken fixed-width labels kept in m_panels in the order they were
 * added, so a panel is addressed by that index. An index out of range reads as an empty text, and
 * a write to one is dropped.
 */
#include "Platform/Widgets/StatusPanels.h"

#include <QLabel>

namespace Widgets {

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent) {}

void StatusPanels::addPanel(int width, Qt::Alignment alignment)
{
    auto* panel = new QLabel(this);
    panel->setFixedWidth(width);
    panel->setAlignment(alignment);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    addWidget(panel);
    m_panels.append(panel);
}

void StatusPanels::addStretchingPanel(int minimumWidth)
{
    addPanel(minimumWidth);
    QLabel* panel = m_panels.last();
    panel->setMinimumWidth(minimumWidth);
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    // The label is added again with stretch 1 so that it takes the bar's spare room. removeWidget
    // hides it, hence the show() after.
    removeWidget(panel);
    addWidget(panel, 1);
    panel->show();
}

QString StatusPanels::panelText(int index) const
{
    return m_panels.value(index) ? m_panels[index]->text() : QString();
}

void StatusPanels::setPanelText(int index, const QString& text)
{
    if (QLabel* panel = m_panels.value(index))
        panel->setText(text);
}

} // namespace Widgets
