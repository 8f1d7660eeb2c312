#pragma once

#include <QDialog>

class QDialogButtonBox;
class QScrollArea;

namespace Scanning {

class Scanner;

// The device's own settings, where a scanner driver would show its dialog: a
// form built from the options the device describes (mode, depth, resolution,
// source, area, brightness ...), with the device's titles and explanations.
// Every change goes to the device at once and stays there for the run; when a
// change alters the device's other options, the form is built again. "Сканировать"
// accepts, "Отмена" rejects (no scan).
class ScannerOptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ScannerOptionsDialog(Scanner &scanner, QWidget *parent = nullptr);

    // The editor of an option, by the option's SANE name; null when not shown.
    QWidget *editor(const char *optionName) const;

private:
    void build();
    void rebuildLater();
    // As wide as the widest option with its list, as tall as the options, within the screen.
    void fitToOptions();
    QWidget *editorFor(int option);
    void apply(int option, const QVariant &value);

    Scanner &m_scanner;
    QScrollArea *m_scroll;
    QDialogButtonBox *m_buttons;
    bool m_rebuildPending = false;
};

} // namespace Scanning
