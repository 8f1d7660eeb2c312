#pragma once

#include <QFont>
#include <QSize>

class QWidget;

namespace Widgets {

// Gives a window of fixed size its design client size, or more where its layout,
// at the fonts its controls have now, needs more room: so no font makes its controls
// overlap or cut their texts. The layouts are measured afresh, since a hidden
// window's layouts do not follow a change of its controls' fonts by themselves.
void fitFixedSize(QWidget* window, const QSize& designSize);

// The windows' design font, Tahoma, at a pixel size; where Tahoma is not
// installed the desktop's own font stands in at the same size.
QFont designFont(int pixelSize, bool bold = false);

// Before a fixed-size dialog shows: its design client size, or what its fonts
// need, and centred on the window that owns it (else on the active window).
void fitAndCentreDialog(QWidget* dialog, const QSize& designSize);

} // namespace Widgets
