#pragma once

#include <QWidget>

// The content editor of the current document.
class TContentForm : public QWidget {
    Q_OBJECT
public:
    explicit TContentForm(QWidget* parent = nullptr);

    // The content words of the last advanced search that had some, as typed:
    // the editor marks them.
    QString FHighlightText;
};

extern TContentForm* ContentForm;
