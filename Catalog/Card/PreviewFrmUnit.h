#pragma once

#include <QDialog>
#include <QImage>
#include <QSet>
#include <QTimer>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QSlider;
class QStatusBar;
class QToolButton;

namespace Data {
class Query;
}
namespace Imaging {
class StoredPicture;
}
namespace Widgets {
class ImageView;
class TransitionOverlay;
}

// "Просмотр изображения": walks a set of documents one at a time and shows the
// first electronic copy of each, with zoom steps, fit to the window, smoothing,
// full screen, a slideshow and a transition between images. Opened modally by
// the selection window over its own documents.
//
// Only the shown document's first copy (lowest id) is read, when it is shown;
// nothing stays open after the viewer hides. A document without a copy, or
// whose copy is no picture, shows "Нет электронной копии" and cannot be saved.
// A move asked for while an image loads is made once it has loaded.
class TPreviewFrm : public QDialog {
    Q_OBJECT
public:
    explicit TPreviewFrm(QWidget* parent = nullptr);
    ~TPreviewFrm() override;

    // The documents walked; the current row is the shown document. The viewer
    // moves it, so a grid on the same query follows.
    Data::Query* FDocs;
    // Walking the selection: the remove button instead of the add button, and
    // the caption says so.
    bool FFromSelection = false;
    // The shown document's first copy, read when it is shown and closed again.
    Data::Query* FImageQuery;

    // Shows the viewer modally from FDocs' current row; the modal result.
    int ShowModal();
    // What every showing starts with (ShowModal runs it): the add or remove
    // button, the slideshow stopped, the first activation armed to show the
    // current image.
    void FormShow();

    // ---- controls, named for what they are in the window --------------------------
    Widgets::ImageView* imgView;
    QLabel* pnLoading;
    QLabel* pnNoCopy;
    QWidget* pnToolbar;
    QToolButton* btnSave;
    QToolButton* btnAdd;
    QToolButton* btnRemove;
    QToolButton* btnFirst;
    QToolButton* btnPrev;
    QToolButton* btnPlay;
    QToolButton* btnNext;
    QToolButton* btnLast;
    QToolButton* btnZoomOut;
    QToolButton* btnZoomFit;
    QToolButton* btnZoomIn;
    QToolButton* btnFullScreen;
    QSlider* tbPeriod;
    QCheckBox* chbApplyFilter;
    QStatusBar* sbStatus;
    QLabel* sbPanels[3];
    QTimer* tmTimer;
    Widgets::TransitionOverlay* transition;

    // The zoom table, in percent, by step.
    static constexpr int ZoomSteps = 9;
    static const int ZoomTable[ZoomSteps];
    static constexpr int DefaultZoomStep = 5;
    int zoomStep() const { return FZoomStep; }

    // ---- commands, as the buttons and keys run them ----------------------------
    void btnFirstClick();
    void btnPrevClick();
    void btnNextClick();
    void btnLastClick();
    void btnZoomInClick();
    void btnZoomOutClick();
    void btnZoomFitClick();
    void btnPlayClick();
    void btnFullScreenClick();
    void btnSaveClick();
    void btnRemoveClick();
    void chbApplyFilterClick();
    void tbPeriodChange();
    // The keys, on the release of a key pressed in this window.
    void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);

    // The zoom shown, in percent of the whole picture's size.
    double shownZoom() const;
    // Whether the shown document has a picture that Save would write.
    bool hasPicture() const { return m_picture != nullptr; }

signals:
    // The user removed the shown document from the selection walked. The
    // selection window takes it out of its list and reads FDocs again before the
    // viewer goes on, so a direct connection is needed.
    void RemovedFromSelection(int DocumentId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    enum class Move { None, First, Prior, Next, Last };

    void buildToolbar();
    void buildStatusBar();
    // Runs a command; a failure stops the slideshow before its error box shows.
    void run(const std::function<void()>& command);
    void FormActivate();
    void FormHide();
    void moveTo(Move move);
    void ShowCurrentImage();
    void loadCurrentImage();
    void setZoomStep(int step);
    void updateZoomButtons();
    void showZoomText();
    void viewZoomChanged();
    void wheelZoom(int steps);
    void startSlideshow(bool on);
    void setFullScreen(bool on);
    void centrePanels();
    QString field(const char* name) const;

    int FZoomStep = DefaultZoomStep;
    Qt::WindowStates FSavedWindowState = Qt::WindowNoState;
    bool m_activationArmed = false;
    // One image loads at a time; a move asked for meanwhile waits here.
    bool m_loading = false;
    Move m_pendingMove = Move::None;
    // The keys pressed while this window had them and not yet released.
    QSet<int> m_pressedHere;
    std::unique_ptr<Imaging::StoredPicture> m_picture;
};

extern TPreviewFrm* PreviewFrm;
