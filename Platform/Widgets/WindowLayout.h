#pragma once

#include <QSize>

class QWidget;

namespace Widgets {

// Gives a window of fixed size its design client size, or more where its layout,
// at the fonts its controls have now, needs more room: so no font makes its controls
// overlap or cut their texts. The layouts are measured afresh, since a hidden
// window's layouts do not follow a change of its controls' fonts by themselves.
void fitFixedSize(QWidget* window, const QSize& designSize);

} // namespace Widgets
