#pragma once

#include <QWidget>

// The image viewer with its slideshow.
class TPreviewFrm : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrm(QWidget* parent = nullptr);
};

extern TPreviewFrm* PreviewFrm;
