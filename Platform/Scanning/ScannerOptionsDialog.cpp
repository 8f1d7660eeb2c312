/*
 * Shows a modal form with every active option of one open device, grouped as the device groups
 * them, above "Сканировать" and "Отмена" buttons that only accept or reject the dialog.
 * editorFor() picks a widget for each option from its type and constraint. Each edit goes through
 * apply(), which sends the value to the Scanner and asks for a deferred rebuild of the whole form,
 * because the device may round the value or change other options. After each build, fitToOptions()
 * sizes the dialog to the form, never below a minimum and never beyond the screen.
 */
#include "Platform/Scanning/ScannerOptionsDialog.h"

#include "Platform/Scanning/ScanError.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Shell/Shell.h"

#include <libintl.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace Scanning {

namespace {

// The least room the form gets, however few the device's options.
constexpr QSize DesignSize(460, 120);

// SANE's titles and explanations in the user's language, where the backends' translations have them.
QString translated(const char *text)
{
    // The guard matters: gettext maps an empty string to the catalogue's header, not to an empty
    // title. Text with no translation comes back unchanged.
    return text && *text ? QString::fromUtf8(dgettext("sane-backends", text)) : QString();
}

QString unitSuffix(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_PIXEL: return QStringLiteral(" пикс.");
    case SANE_UNIT_BIT: return QStringLiteral(" бит");
    case SANE_UNIT_MM: return QStringLiteral(" мм");
    case SANE_UNIT_DPI: return QStringLiteral(" dpi");
    case SANE_UNIT_PERCENT: return QStringLiteral(" %");
    case SANE_UNIT_MICROSECOND: return QStringLiteral(" мкс");
    default: return QString();
    }
}

// Turns a raw word into a displayed number; for a fixed-point option the word 98304, which is
// SANE_FIX(1.5), gives 1.5.
double number(const SANE_Option_Descriptor &d, SANE_Word w) { return d.type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : w; }

} // namespace

ScannerOptionsDialog::ScannerOptionsDialog(Scanner &scanner, QWidget *parent) : QDialog(parent), m_scanner(scanner)
{
    setObjectName(QStringLiteral("ScannerOptionsDialog"));
    setWindowTitle(QStringLiteral("Параметры сканера"));
    setModal(true);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    auto *buttons = m_buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Сканировать"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnScan"));
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_scroll);
    layout->addWidget(buttons);
    // build() comes last because fitToOptions() measures the scroll area and the button box made
    // above.
    build();
}

// Finds an editor by the SANE option name that build() gives it as its object name. The result is
// null for an option left out of the form, for example an inactive, list-valued or unreadable one.
QWidget *ScannerOptionsDialog::editor(const char *optionName) const
{
    return m_scroll->widget() ? m_scroll->widget()->findChild<QWidget *>(QString::fromUtf8(optionName)) : nullptr;
}

void ScannerOptionsDialog::build()
{
    // Cleared first, so that an edit made on this new form can schedule a further rebuild.
    m_rebuildPending = false;
    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    QFormLayout *form = nullptr;
    auto startGroup = [&](const QString &title) {
        auto *group = new QGroupBox(title, page);
        form = new QFormLayout(group);
        pageLayout->addWidget(group);
    };
    const int count = m_scanner.optionCount();
    // Starts at 1 because option 0 holds the option count.
    for (int option = 1; option < count; ++option) {
        const SANE_Option_Descriptor *d = m_scanner.descriptor(option);
        if (!d)
            continue;
        // A group option only opens a new box; the options that follow it are placed in that box
        // until the next group option.
        if (d->type == SANE_TYPE_GROUP) {
            startGroup(translated(d->title));
            continue;
        }
        if (!SANE_OPTION_IS_ACTIVE(d->cap))
            continue;
        QWidget *edit = editorFor(option);
        if (!edit)
            continue;
        // Options that come before any group option go into a box with no title.
        if (!form)
            startGroup(QString());
        edit->setObjectName(QString::fromUtf8(d->name ? d->name : ""));
        edit->setToolTip(translated(d->desc));
        // Options that are active but cannot be set are still shown, disabled, so their values can
        // be read.
        edit->setEnabled(SANE_OPTION_IS_SETTABLE(d->cap));
        // Buttons and check boxes show the title themselves, so their row has no label.
        if (d->type == SANE_TYPE_BUTTON || d->type == SANE_TYPE_BOOL)
            form->addRow(edit);
        else
            form->addRow(translated(d->title) + QLatin1Char(':'), edit);
    }
    pageLayout->addStretch();
    m_scroll->setWidget(page); // the former page goes
    fitToOptions();
}

void ScannerOptionsDialog::fitToOptions()
{
    QWidget *page = m_scroll->widget();
    const QSize pageSize = page->sizeHint();
    const QMargins margins = layout()->contentsMargins();
    const QSize buttons = m_buttons->sizeHint();
    const int frame = 2 * m_scroll->frameWidth();
    // Room for the vertical scroll bar too, which a long form on a small screen needs.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
    // Example: a page of 400×300, a frame of 2, a scroll bar of 16, buttons of 200×30, margins of
    // 11 and spacing of 6 give a width of max(418, 200) + 22 = 440 and a height of 300 + 2 + 6 +
    // 30 + 22 = 360, which DesignSize then widens to 460×360.
    QSize wanted(std::max(pageSize.width() + frame + scrollBar, buttons.width()) + margins.left() + margins.right(),
                 pageSize.height() + frame + layout()->spacing() + buttons.height() + margins.top() + margins.bottom());
    wanted = wanted.expandedTo(DesignSize);
    // A form built again for changed options may need more room, never less:
    // the dialog does not jump under the user's pointer.
    if (isVisible())
        wanted = wanted.expandedTo(size());
    // Within the screen, its title bar and frame included.
    const QWidget *anchor = parentWidget() ? parentWidget()->window() : this;
    // The parent's window decides the screen, so the limit is known even before this dialog is
    // shown.
    if (const QScreen *screen = anchor->screen()) {
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        // Reserves one title-bar height in width and two in height for the window frame.
        wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(titleBar, 2 * titleBar));
    }
    resize(wanted);
}

void ScannerOptionsDialog::rebuildLater()
{
    // Not from inside the signal of an editor that the rebuilding deletes.
    if (!m_rebuildPending) {
        m_rebuildPending = true;
        // A zero-delay timer runs build() once the current signal has returned. The flag merges
        // several changes made in one event into a single rebuild.
        QTimer::singleShot(0, this, &ScannerOptionsDialog::build);
    }
}

void ScannerOptionsDialog::apply(int option, const QVariant &value)
{
    try {
        // The reload flag that setValue returns is not needed here, because the form is rebuilt
        // after every edit.
        m_scanner.setValue(option, value);
    } catch (const ScanError &e) {
        // The form is rebuilt even after a refusal, so the editor goes back to the value the
        // device actually holds.
        Shell::error(this, e.message());
    }
    // The device may have taken another value or changed its other options.
    rebuildLater();
}

QWidget *ScannerOptionsDialog::editorFor(int option)
{
    // Needs a non-null descriptor, which build() checks before calling.
    const SANE_Option_Descriptor &d = *m_scanner.descriptor(option);
    // Lists of values (gamma tables and the like) have no simple editor.
    if ((d.type == SANE_TYPE_INT || d.type == SANE_TYPE_FIXED || d.type == SANE_TYPE_BOOL) && d.size != sizeof(SANE_Word))
        return nullptr;
    if (d.type == SANE_TYPE_BUTTON) {
        auto *button = new QPushButton(translated(d.title));
        connect(button, &QPushButton::clicked, this, [this, option] {
            try {
                m_scanner.press(option);
            } catch (const ScanError &e) {
                Shell::error(this, e.message());
            }
            rebuildLater();
        });
        return button;
    }
    QVariant current;
    // An option whose value the device will not report gets no row.
    try {
        current = m_scanner.value(option);
    } catch (const ScanError &) {
        return nullptr;
    }
    if (d.type == SANE_TYPE_BOOL) {
        auto *box = new QCheckBox(translated(d.title));
        box->setChecked(current.toBool());
        connect(box, &QCheckBox::toggled, this, [this, option](bool on) { apply(option, on); });
        return box;
    }
    // The item text is translated, while the item data keeps SANE's own string or number, which is
    // what apply() sends.
    if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST || d.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        auto *combo = new QComboBox;
        if (d.constraint_type == SANE_CONSTRAINT_STRING_LIST) {
            for (const SANE_String_Const *s = d.constraint.string_list; s && *s; ++s)
                combo->addItem(translated(*s), QString::fromUtf8(*s));
        } else {
            for (int i = 1; i <= d.constraint.word_list[0]; ++i) {
                const double x = number(d, d.constraint.word_list[i]);
                combo->addItem(QString::number(x) + unitSuffix(d.unit), x);
            }
        }
        // When the current value is not in the list, findData gives -1 and the first item is
        // shown.
        combo->setCurrentIndex(std::max(0, combo->findData(current)));
        // activated fires only on a user's choice, so setting the index above sends nothing to the
        // device.
        connect(combo, &QComboBox::activated, this,
                [this, option, combo](int index) { apply(option, combo->itemData(index)); });
        return combo;
    }
    if (d.type == SANE_TYPE_STRING) {
        auto *line = new QLineEdit(current.toString());
        // The size counts the terminating zero byte; max guards against a size of 0.
        line->setMaxLength(std::max(0, d.size - 1));
        // Sends the text once per finished edit, not on every keystroke.
        connect(line, &QLineEdit::editingFinished, this, [this, option, line] { apply(option, line->text()); });
        return line;
    }
    const bool ranged = d.constraint_type == SANE_CONSTRAINT_RANGE;
    if (d.type == SANE_TYPE_INT) {
        auto *spin = new QSpinBox;
        spin->setRange(ranged ? d.constraint.range->min : std::numeric_limits<int>::min(),
                       ranged ? d.constraint.range->max : std::numeric_limits<int>::max());
        if (ranged && d.constraint.range->quant > 0)
            spin->setSingleStep(d.constraint.range->quant);
        spin->setSuffix(unitSuffix(d.unit));
        // The value is set before the signal is connected, so filling the form never writes to the
        // device.
        spin->setValue(current.toInt());
        // With tracking off, typing does not set the device and rebuild the form after each digit;
        // the value is sent when editing ends.
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::valueChanged, this, [this, option](int v) { apply(option, v); });
        return spin;
    }
    if (d.type == SANE_TYPE_FIXED) {
        auto *spin = new QDoubleSpinBox;
        spin->setDecimals(2);
        // Without a range, the limits are those of SANE's 16.16 fixed-point word.
        spin->setRange(ranged ? SANE_UNFIX(d.constraint.range->min) : -32768.0,
                       ranged ? SANE_UNFIX(d.constraint.range->max) : 32767.0);
        if (ranged && d.constraint.range->quant > 0)
            spin->setSingleStep(SANE_UNFIX(d.constraint.range->quant));
        spin->setSuffix(unitSuffix(d.unit));
        spin->setValue(current.toDouble());
        spin->setKeyboardTracking(false);
        connect(spin, &QDoubleSpinBox::valueChanged, this, [this, option](double v) { apply(option, v); });
        return spin;
    }
    return nullptr;
}

} // namespace Scanning
