// The scan set-up dialog: the scanner, the resolution, the preview with its turn
// and frame, and the choice of the device's own settings dialog.
#include "Catalog/Card/ScanFrmUnit.h"

#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/ImageRotation.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/ImageView.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

TScanFrm* ScanFrm = nullptr;

namespace {

constexpr int HelpContext = 1120;
constexpr QSize DesignClientSize(530, 526);
constexpr QSize MinimumSize(535, 550);
constexpr int PreviewDpi = 75;
constexpr int DefaultDpiIndex = 1;

} // namespace

TScanFrm::TScanFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ScanFrm"));
    setWindowTitle(QStringLiteral("Сканирование"));
    setFont(Widgets::designFont(11));
    Help::setContext(this, HelpContext);
    setMinimumSize(MinimumSize);
    resize(DesignClientSize);

    lblScannerSelect = new QLabel(QStringLiteral("Выберите сканер"), this);
    cbSource = new QComboBox(this);
    cbSource->setObjectName(QStringLiteral("cbSource"));
    cbSource->addItem(QStringLiteral("Сканер не подключен"));
    // Room for a vendor and model; the full name stays in the list.
    cbSource->setMinimumWidth(200);
    lblScannerSelect->setBuddy(cbSource);

    rgDPI = new QGroupBox(QStringLiteral("Качество"), this);
    rgDPIButtons = new QButtonGroup(this);
    auto* dpiLayout = new QVBoxLayout(rgDPI);
    const QString dpiItems[] = {QStringLiteral("Плакат A4+ (150 dpi)"), QStringLiteral("Стандарт (300 dpi)"),
                                QStringLiteral("Высокое (600 dpi)"), QStringLiteral("Наилучшее (1200 dpi)")};
    for (int i = 0; i < 4; ++i) {
        auto* item = new QRadioButton(dpiItems[i], rgDPI);
        rgDPIButtons->addButton(item, i);
        dpiLayout->addWidget(item);
    }
    rgDPIButtons->button(DefaultDpiIndex)->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Повернуть"), this);
    btnRotateCCW = new QPushButton(QStringLiteral("↺"), GroupBox1);
    btnRotateCCW->setObjectName(QStringLiteral("btnRotateCCW"));
    btnRotateCCW->setToolTip(QStringLiteral("Повернуть против часовой стрелки"));
    btnRotateCW = new QPushButton(QStringLiteral("↻"), GroupBox1);
    btnRotateCW->setObjectName(QStringLiteral("btnRotateCW"));
    btnRotateCW->setToolTip(QStringLiteral("Повернуть по часовой стрелке"));
    for (QPushButton* b : {btnRotateCCW, btnRotateCW}) {
        QFont glyph = b->font();
        glyph.setPixelSize(20);
        b->setFont(glyph);
        b->setFixedSize(40, 32);
    }
    auto* turnLayout = new QHBoxLayout(GroupBox1);
    turnLayout->addWidget(btnRotateCCW);
    turnLayout->addWidget(btnRotateCW);
    turnLayout->addStretch();

    imgPrev = new Widgets::ImageView(this);
    imgPrev->setObjectName(QStringLiteral("imgPrev"));
    imgPrev->setSelectionEnabled(true); // the mouse draws the frame; the cursor is a cross
    imgPrev->setShrinkToFit(true);
    imgPrev->setFilter(Widgets::ImageView::Filter::Smooth);
    imgPrev->setSettleDelay(0); // a preview is small: smooth at once
    imgPrev->setBackgroundColor(palette().color(QPalette::Mid)); // the page stands out from the room around it
    imgPrev->setToolTip(QStringLiteral("Выделите мышью область сканирования; рамку можно двигать и тянуть за края"));

    chbDriverUI = new QCheckBox(QStringLiteral("Использовать интерфейс сканера"), this);
    chbDriverUI->setObjectName(QStringLiteral("chbDriverUI"));
    btnPreview = new QPushButton(QStringLiteral("Пред. просмотр"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    // The settings on the left, the preview growing with the window on the right.
    auto* settings = new QVBoxLayout;
    settings->addWidget(lblScannerSelect);
    settings->addWidget(cbSource);
    settings->addWidget(rgDPI);
    settings->addWidget(GroupBox1);
    settings->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chbDriverUI);
    buttons->addStretch();
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QGridLayout(this);
    layout->addLayout(settings, 0, 0);
    layout->addWidget(imgPrev, 0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 1);
    layout->addLayout(buttons, 1, 0, 1, 2);

    auto on = [this](QPushButton* button, void (TScanFrm::*handler)()) {
        connect(button, &QPushButton::clicked, this, [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); });
    };
    on(btnPreview, &TScanFrm::btnPreviewClick);
    on(btnRotateCCW, &TScanFrm::btnRotateCCWClick);
    on(btnRotateCW, &TScanFrm::btnRotateCWClick);
    on(btnOk, &TScanFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TScanFrm::reject);
}

qint16 TScanFrm::TurnedCCW(qint16 rotation) { return rotation > 90 ? qint16(-90) : qint16(rotation + 90); }

qint16 TScanFrm::TurnedCW(qint16 rotation) { return rotation < -90 ? qint16(90) : qint16(rotation - 90); }

TScanFrm::Frame TScanFrm::UnturnedFrame(const QRect& s, const QSize& shown, qint16 rotation)
{
    const int x1 = s.left(), y1 = s.top(), x2 = s.left() + s.width(), y2 = s.top() + s.height();
    const int W = shown.width(), H = shown.height();
    switch (rotation) {
    case 90: return {H - y2, H - y1, x1, x2};
    case -90: return {y1, y2, W - x2, W - x1};
    case 180:
    case -180: return {W - x2, W - x1, H - y2, H - y1};
    default: return {x1, x2, y1, y2};
    }
}

void TScanFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Once the dialog is on the screen: the device search and the preview take time.
    QTimer::singleShot(0, this, [this] { RunReportingErrors(this, [this] { FormShow(); }); });
}

void TScanFrm::readSources()
{
    // Read once for the run, when first needed: searching the network for
    // scanners would slow every start of the program.
    m_sourcesRead = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QList<Scanning::DeviceInfo> devices;
    try {
        devices = Scanning::ScanSession::instance().devices();
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!devices.isEmpty()) {
        cbSource->clear();
        for (const Scanning::DeviceInfo& device : devices)
            cbSource->addItem(device.displayName);
    }
}

void TScanFrm::FormShow()
{
    bool anySource = false;
    try {
        if (!m_sourcesRead)
            readSources();
        anySource = !Scanning::ScanSession::instance().devices().isEmpty();
    } catch (const std::exception& e) {
        // Without the list there is no scanner to offer; the user learns why.
        ReportError(this, e);
    }
    if (!anySource) {
        Shell::warning(this,
                       QStringLiteral("Не обнаружено ни одного сканера, подключенного к компьютеру!\n"
                                      "Убедитесь, что сканер включен, а также проверьте его подключение к компьютеру"),
                       QStringLiteral("Внимание"));
        btnPreview->setEnabled(false);
        btnOk->setEnabled(false);
        return;
    }
    FRotation = 0;
    setWindowTitle(QStringLiteral("Настройте параметры сканирования"));
    cbSource->setCurrentIndex(0);
    btnPreviewClick();
}

void TScanFrm::btnPreviewClick()
{
    if (m_previewing)
        return;
    Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(cbSource->currentIndex());
    // Nothing but "Отмена" while the device reads; "Отмена" stops the preview too.
    m_previewing = true;
    QList<QWidget*> disabled;
    for (QWidget* w : {static_cast<QWidget*>(cbSource), static_cast<QWidget*>(rgDPI), static_cast<QWidget*>(GroupBox1),
                       static_cast<QWidget*>(imgPrev), static_cast<QWidget*>(chbDriverUI),
                       static_cast<QWidget*>(btnPreview), static_cast<QWidget*>(btnOk)})
        if (w->isEnabled()) {
            w->setEnabled(false);
            disabled << w;
        }
    auto restore = qScopeGuard([&] {
        for (QWidget* w : disabled)
            w->setEnabled(true);
        m_previewing = false;
    });
    const double dpi = scanner.setResolution(PreviewDpi);
    scanner.setArea(std::nullopt);
    std::optional<QImage> page = scanner.acquire();
    if (!page)
        return; // cancelled: the earlier picture stays
    // A device that cannot scan at 75 dpi: the preview is brought to 75-dpi size,
    // so that its pixels keep their meaning for the frame.
    if (dpi > 0 && std::abs(dpi - PreviewDpi) > 0.01) {
        const QSize size(std::max(1, qRound(page->width() * PreviewDpi / dpi)),
                         std::max(1, qRound(page->height() * PreviewDpi / dpi)));
        page = Imaging::HermiteResampler::resampled(*page, size);
    }
    // The new preview is shown turned as the page will be stored.
    if (FRotation != 0)
        page = Imaging::ImageRotation::rotated(*page, FRotation);
    imgPrev->setImage(std::move(*page)); // the selection goes with the old picture
}

void TScanFrm::turnPreview(int degreesCounterClockwise)
{
    imgPrev->clearSelection();
    if (!imgPrev->image().isNull())
        imgPrev->setImage(Imaging::ImageRotation::rotated(imgPrev->image(), degreesCounterClockwise));
}

void TScanFrm::btnRotateCCWClick()
{
    turnPreview(90);
    FRotation = TurnedCCW(FRotation);
}

void TScanFrm::btnRotateCWClick()
{
    turnPreview(-90);
    FRotation = TurnedCW(FRotation);
}

void TScanFrm::btnOkClick()
{
    FDpi = quint16(150 << std::max(0, rgDPIButtons->checkedId()));
    const QRect selection = imgPrev->selection();
    FUseFrame = imgPrev->hasSelection() && selection.width() >= MinimumFrame && selection.height() >= MinimumFrame;
    if (FUseFrame) {
        const Frame frame = UnturnedFrame(selection, imgPrev->image().size(), FRotation);
        FFrameLeft = quint16(frame.left);
        FFrameRight = quint16(frame.right);
        FFrameTop = quint16(frame.top);
        FFrameBottom = quint16(frame.bottom);
    }
    setWindowTitle(QStringLiteral("Обработка изображения. Пожалуйста, подождите..."));
    done(1);
}

void TScanFrm::reject()
{
    // "Отмена" and Esc also stop a preview being read.
    if (m_previewing)
        Scanning::ScanSession::cancelActiveScan();
    done(2);
}
