#pragma once

#include <QFrame>

class QMouseEvent;

namespace Widgets {

// A bar between two widgets of a horizontal layout that gives the widget before
// it a new fixed width when dragged. Unlike QSplitter's handle it stays where it
// is when that widget is hidden.
class ResizeBar : public QFrame {
    Q_OBJECT
public:
    ResizeBar(QWidget* resized, QWidget* parent = nullptr);

    static constexpr int MinSize = 30; // neither side is dragged narrower

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QWidget* m_resized;
    int m_pressX = 0;
    int m_startWidth = 0;
};

} // namespace Widgets
