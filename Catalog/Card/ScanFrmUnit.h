#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace Widgets {
class ImageView;
}

// The scan set-up dialog: the scanner, the resolution, a preview at 75 dpi that
// can be turned in quarter turns, a frame drawn on it, and whether the device's
// own settings dialog comes first. It stores nothing: after OK (result 1) its
// callers read the fields and cbSource / chbDriverUI and hand them to the scan.
class TScanFrm : public QDialog {
    Q_OBJECT
public:
    explicit TScanFrm(QWidget* parent = nullptr);

    QLabel* lblScannerSelect;
    QComboBox* cbSource;
    QGroupBox* rgDPI;
    QButtonGroup* rgDPIButtons; // ids 0..3: 150, 300, 600, 1200 dpi
    QGroupBox* GroupBox1;
    QPushButton* btnRotateCCW;
    QPushButton* btnRotateCW;
    Widgets::ImageView* imgPrev;
    QCheckBox* chbDriverUI;
    QPushButton* btnPreview;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // Degrees the preview is turned, counter-clockwise positive: -180, -90, 0, 90, 180.
    qint16 FRotation = 0;
    // Set on OK: 150 << the index of the chosen resolution.
    quint16 FDpi = 0;
    // Whether a frame was drawn when OK was pressed; its edges then, in pixels of
    // the 75-dpi preview as the scanner delivered it, before turning (kept from
    // the OK before when no frame was drawn).
    bool FUseFrame = false;
    quint16 FFrameLeft = 0;
    quint16 FFrameRight = 0;
    quint16 FFrameTop = 0;
    quint16 FFrameBottom = 0;

    // The turn after one press of the counter-clockwise or clockwise button:
    // 0, 90, 180, -90, 0 … and 0, -90, -180, 90, 0 …
    static qint16 TurnedCCW(qint16 rotation);
    static qint16 TurnedCW(qint16 rotation);
    // The frame on the unturned page for a selection (x1, y1)–(x2, y2) on a
    // preview shown W × H after the turn: {left, right, top, bottom}.
    struct Frame {
        int left, right, top, bottom;
        bool operator==(const Frame&) const = default;
    };
    static Frame UnturnedFrame(const QRect& selection, const QSize& shown, qint16 rotation);
    // A selection narrower or lower than this (preview pixels) is no frame.
    static constexpr int MinimumFrame = 2;

    void btnPreviewClick();
    void btnRotateCCWClick();
    void btnRotateCWClick();
    void btnOkClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void readSources();
    void turnPreview(int degreesCounterClockwise);

    bool m_sourcesRead = false;
    bool m_previewing = false;
};

extern TScanFrm* ScanFrm;
