#pragma once

#include <QStringList>

class QWidget;

namespace TestSupport {

// What a user would see wrong in a shown window, one line per fault: a control
// lower than its contents need, a label, button or check box narrower than its
// text, a control reaching out of its parent, or two controls of one parent partly
// on top of each other. Controls with their own inner widgets (edits, combos, lists,
// tab bars) are checked whole, not inside.
QStringList layoutFaults(const QWidget* window);

} // namespace TestSupport
