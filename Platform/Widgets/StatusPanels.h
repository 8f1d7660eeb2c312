#pragma once

#include <QList>
#include <QStatusBar>
#include <QString>

class QLabel;

namespace Widgets {

// A status bar of fixed panels, each a text in a box of its own width.
class StatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    void addPanel(int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
    // A last panel at least minimumWidth wide that reaches to the bar's right edge.
    void addStretchingPanel(int minimumWidth);
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

private:
    QList<QLabel*> m_panels;
};

} // namespace Widgets
