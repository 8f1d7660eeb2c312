/*
 * Walks a window's widgets and collects one text line per visible layout fault into a single list
 * passed down by reference. layoutFaults starts checkChildren at the window. checkChildren takes
 * each visible child and checks that it stays inside its parent. It then either descends into the
 * child, if isContainer calls it a container, or hands it to checkControl. Last, it compares the
 * parent's shown children with each other for partial overlap.
 */
#include "support/LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QWidget>

namespace TestSupport {
namespace {

QString nameOf(const QWidget* w)
{
    // An unnamed widget still gives a readable line, such as "QLabel ?".
    const QString name = w->objectName().isEmpty() ? QStringLiteral("?") : w->objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()), name);
}

// Containers are looked into; a control made of inner widgets of its own is one piece.
bool isContainer(const QWidget* w)
{
    // Composite controls are ruled out before the layout test, so one that has a layout of its own
    // is still checked as a single piece.
    if (qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QComboBox*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QTabBar*>(w)
        || qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractButton*>(w))
        return false;
    // The type is compared exactly, so a plain QWidget or QFrame counts as a container even
    // without a layout, while a QFrame subclass such as QLabel does not.
    const QMetaObject* type = w->metaObject();
    return w->layout() || type == &QWidget::staticMetaObject || type == &QFrame::staticMetaObject
        || qobject_cast<const QGroupBox*>(w) || qobject_cast<const QStackedWidget*>(w);
}

// Texts of the labels and buttons without their mnemonic marks.
QString shownText(QString text) { return text.remove(QLatin1Char('&')); }

void checkControl(const QWidget* w, QStringList& faults)
{
    const QFontMetrics fm(w->font());
    if (const auto* label = qobject_cast<const QLabel*>(w); label && !label->text().isEmpty()) {
        // Rich text is skipped because its drawn width is not that of the raw string.
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(label->text()))
            return;
        // A wrapping label needs the height its text takes at its current width; any other label
        // needs one line.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : fm.height();
        // Only a label that does not wrap is checked in width; a wrapping one breaks its text into
        // lines instead.
        if (!label->wordWrap() && label->width() < fm.horizontalAdvance(shownText(label->text())))
            faults << nameOf(w) + QStringLiteral(": text cut in width");
        if (label->height() < needed)
            faults << nameOf(w) + QStringLiteral(": text cut in height");
        return;
    }
    if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
        // The size hint covers both the indicator and the text.
        if (w->width() < w->sizeHint().width() || w->height() < w->sizeHint().height())
            faults << nameOf(w) + QStringLiteral(": text cut");
        return;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        // A button's picture is drawn to its size; only a text can be cut.
        if (!button->text().isEmpty() && (w->width() < fm.horizontalAdvance(shownText(button->text())) + 6
                                          || w->height() < fm.height()))
            faults << nameOf(w) + QStringLiteral(": text cut");
        return;
    }
    // Any other control, such as an edit, combo or list, is checked in height only.
    if (w->height() < w->minimumSizeHint().height())
        faults << nameOf(w) + QStringLiteral(": lower than its contents need");
}

void checkChildren(const QWidget* parent, QStringList& faults)
{
    QList<const QWidget*> shown;
    for (const QObject* o : parent->children()) {
        const auto* w = qobject_cast<const QWidget*>(o);
        // Top-level windows, children hidden relative to this parent, and zero-size children are
        // left out of every check, the overlap test included.
        if (!w || w->isWindow() || !w->isVisibleTo(parent) || w->size().isEmpty())
            continue;
        shown << w;
        // Geometry is in the parent's coordinates and rect() starts at 0,0: in a parent 100 wide,
        // a child at x 90 with width 20 ends at 109 and is reported.
        if (!parent->rect().contains(w->geometry()))
            faults << nameOf(w) + QStringLiteral(": reaches out of ") + nameOf(parent);
        if (isContainer(w)) {
            if (w->height() < w->minimumSizeHint().height() || w->width() < w->minimumSizeHint().width())
                faults << nameOf(w) + QStringLiteral(": smaller than its contents need");
            checkChildren(w, faults);
        } else {
            checkControl(w, faults);
        }
    }
    // Each pair of siblings is compared once, since j starts past i; children of different parents
    // are never compared.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            const QRect a = shown[i]->geometry();
            const QRect b = shown[j]->geometry();
            // One inside the other is a frame drawn round a control; a part over a part is a fault.
            if (a.intersects(b) && !a.contains(b) && !b.contains(a))
                faults << nameOf(shown[i]) + QStringLiteral(" overlaps ") + nameOf(shown[j]);
        }
    }
}

} // namespace

// Only the window's descendants are checked, not the window itself; the list is empty when nothing
// is wrong.
QStringList layoutFaults(const QWidget* window)
{
    QStringList faults;
    checkChildren(window, faults);
    return faults;
}

} // namespace TestSupport
