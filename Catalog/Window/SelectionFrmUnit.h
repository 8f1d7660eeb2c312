#pragma once

#include <QWidget>

// The selections window: documents collected by the user, kept in text files.
class TSelectionForm : public QWidget {
    Q_OBJECT
public:
    explicit TSelectionForm(QWidget* parent = nullptr);
};

extern TSelectionForm* SelectionForm;
