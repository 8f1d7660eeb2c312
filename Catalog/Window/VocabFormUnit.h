#pragma once

#include <QDialog>

// The reference books editor: authorities and document kinds.
class TVocabForm : public QDialog {
    Q_OBJECT
public:
    explicit TVocabForm(QWidget* parent = nullptr);
};

extern TVocabForm* VocabForm;
