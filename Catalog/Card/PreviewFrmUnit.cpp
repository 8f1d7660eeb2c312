#include "Catalog/Card/PreviewFrmUnit.h"

#include "Catalog/Data/CopySaveName.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/Statements.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Imaging/StoredPicture.h"
#include "Platform/Imaging/Transition.h"
#include "Platform/Widgets/ImageView.h"
#include "Platform/Widgets/StatusPanels.h"
#include "Platform/Widgets/TransitionOverlay.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QRandomGenerator>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <exception>
#include <utility>

TPreviewFrm* PreviewFrm = nullptr;

const int TPreviewFrm::ZoomTable[TPreviewFrm::ZoomSteps] = {10, 25, 50, 66, 75, 100, 150, 200, 400};

namespace {

const QString LoadingText = QStringLiteral("Загрузка изображения, пожалуйста подождите...");
const QString NoCopyText = QStringLiteral("Нет электронной копии");
constexpr int ButtonSize = 28;
constexpr int ToolbarHeight = 32;
// The grey of a button's shadow, behind the picture and the loading panel.
const QColor ViewBackground(160, 160, 160);

// A centred panel over the picture: white text on the view's grey.
QLabel* centredPanel(QWidget* parent, const QString& text)
{
    auto* panel = new QLabel(text, parent);
    panel->setAlignment(Qt::AlignCenter);
    panel->setWordWrap(true);
    panel->setFixedSize(342, 84);
    panel->setFont(Widgets::designFont(13)); // Tahoma 10 points
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, ViewBackground);
    palette.setColor(QPalette::WindowText, Qt::white);
    panel->setPalette(palette);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return panel;
}

// The texts that are there, joined by the separator: an empty field leaves no
// separator behind ("Приказ номер 24." for a document without a date).
QString joinPresent(const QStringList& parts, const QString& separator)
{
    QStringList present;
    for (const QString& part : parts)
        if (!part.trimmed().isEmpty())
            present << part;
    return present.join(separator);
}

// A label with its value, or nothing when the value is empty.
QString labelled(const char* label, const QString& value)
{
    return value.trimmed().isEmpty() ? QString() : QString::fromUtf8(label) + value;
}

} // namespace

TPreviewFrm::TPreviewFrm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PreviewFrm"));
    setWindowTitle(QStringLiteral("Просмотр изображения"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(false);
    FDocs = DBMod ? DBMod->myDocs : nullptr;
    FImageQuery = new Data::Query(DBMod ? DBMod->MyServer : nullptr, this);
    FImageQuery->setSql(DataStatements::FirstCopyOfDocument);
    FImageQuery->setReadOnly(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildToolbar();
    layout->addWidget(pnToolbar);

    imgView = new Widgets::ImageView(this);
    imgView->setObjectName(QStringLiteral("imgView"));
    imgView->setFrameShape(QFrame::NoFrame);
    imgView->setBackgroundColor(ViewBackground);
    imgView->viewport()->setCursor(Qt::OpenHandCursor);
    imgView->setFilter(Widgets::ImageView::Filter::Hermite);
    imgView->setShrinkToFit(true);
    imgView->setWheelZooms(true);
    layout->addWidget(imgView, 1);
    transition = new Widgets::TransitionOverlay(imgView->viewport());
    pnLoading = centredPanel(imgView, LoadingText);
    pnLoading->setObjectName(QStringLiteral("pnLoading"));
    pnNoCopy = centredPanel(imgView, NoCopyText);
    pnNoCopy->setObjectName(QStringLiteral("pnNoCopy"));
    pnNoCopy->hide();

    buildStatusBar();
    layout->addWidget(sbStatus);

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    tmTimer->setInterval(3000);

    connect(imgView, &Widgets::ImageView::zoomChanged, this, [this] { viewZoomChanged(); });
    connect(imgView, &Widgets::ImageView::wheelZoomRequested, this, [this](int steps) { run([=, this] { wheelZoom(steps); }); });
    connect(imgView, &Widgets::ImageView::doubleClicked, this, [this] {
        // Only a way back from full screen; elsewhere a double-click does nothing.
        if (btnFullScreen->isChecked()) {
            btnFullScreen->setChecked(false);
            run([this] { btnFullScreenClick(); });
        }
    });
    connect(tmTimer, &QTimer::timeout, this, [this] { run([this] { btnNextClick(); }); });

    // The window sees every key before its controls: arrows must not scroll the
    // picture, nor Space press the focused button.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);

    resize(750, 570);
    setMinimumWidth(750);
    updateZoomButtons();
}

TPreviewFrm::~TPreviewFrm() = default;

void TPreviewFrm::buildToolbar()
{
    pnToolbar = new QWidget(this);
    pnToolbar->setObjectName(QStringLiteral("pnToolbar"));
    pnToolbar->setFixedHeight(ToolbarHeight);
    auto* row = new QHBoxLayout(pnToolbar);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(2);

    auto button = [&](const char* name, const char* hint, const char* themeName, QStyle::StandardPixmap fallback,
                      const QString& text, bool toggle, void (TPreviewFrm::*command)()) {
        auto* b = new QToolButton(pnToolbar);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(ButtonSize, ButtonSize);
        b->setAutoRaise(true);
        b->setToolTip(QString::fromUtf8(hint));
        b->setCheckable(toggle);
        b->setFocusPolicy(Qt::NoFocus);
        QIcon icon = QIcon::fromTheme(QLatin1String(themeName));
        if (icon.isNull() && fallback != QStyle::SP_CustomBase)
            icon = style()->standardIcon(fallback);
        if (icon.isNull())
            b->setText(text);
        else
            b->setIcon(icon);
        if (command)
            connect(b, &QToolButton::clicked, this, [this, command] { run([this, command] { (this->*command)(); }); });
        row->addWidget(b);
        return b;
    };
    const auto none = QStyle::SP_CustomBase;
    btnSave = button("btnSave", "Сохранить в файл", "document-save", QStyle::SP_DialogSaveButton, {}, false,
                     &TPreviewFrm::btnSaveClick);
    row->addSpacing(2);
    btnAdd = button("btnAdd", "Добавить в подборку", "list-add", none, QStringLiteral("+"), false, nullptr);
    btnAdd->hide(); // the viewer is only opened over the selection
    btnRemove = button("btnRemove", "Удалить из подборки", "list-remove", QStyle::SP_TrashIcon, {}, false,
                       &TPreviewFrm::btnRemoveClick);
    btnRemove->hide();
    row->addSpacing(10);
    btnFirst = button("btnFirst", "", "go-first", QStyle::SP_MediaSkipBackward, {}, false, &TPreviewFrm::btnFirstClick);
    btnPrev = button("btnPrev", "", "go-previous", QStyle::SP_MediaSeekBackward, {}, false, &TPreviewFrm::btnPrevClick);
    btnPlay = button("btnPlay", "Автоматическая смена кадров", "media-playback-start", QStyle::SP_MediaPlay, {}, true,
                     &TPreviewFrm::btnPlayClick);
    btnNext = button("btnNext", "", "go-next", QStyle::SP_MediaSeekForward, {}, false, &TPreviewFrm::btnNextClick);
    btnLast = button("btnLast", "", "go-last", QStyle::SP_MediaSkipForward, {}, false, &TPreviewFrm::btnLastClick);
    row->addSpacing(18);
    btnZoomOut = button("btnZoomOut", "", "zoom-out", none, QStringLiteral("−"), false, &TPreviewFrm::btnZoomOutClick);
    btnZoomFit = button("btnZoomFit", "Подогнать под размер окна", "zoom-fit-best", none, QStringLiteral("[ ]"), true,
                        &TPreviewFrm::btnZoomFitClick);
    // Pressed exactly while big pictures are shrunk to fit.
    btnZoomFit->setChecked(true);
    btnZoomIn = button("btnZoomIn", "", "zoom-in", none, QStringLiteral("+"), false, &TPreviewFrm::btnZoomInClick);
    btnFullScreen = button("btnFullScreen", "Во весь экран", "view-fullscreen", QStyle::SP_TitleBarMaxButton, {}, true,
                           &TPreviewFrm::btnFullScreenClick);
    row->addSpacing(24);

    tbPeriod = new QSlider(Qt::Horizontal, pnToolbar);
    tbPeriod->setObjectName(QStringLiteral("tbPeriod"));
    tbPeriod->setRange(1, 5);
    tbPeriod->setSingleStep(1);
    tbPeriod->setPageStep(1);
    tbPeriod->setValue(3);
    tbPeriod->setTickPosition(QSlider::TicksBelow);
    tbPeriod->setFixedWidth(111);
    tbPeriod->setFocusPolicy(Qt::NoFocus);
    tbPeriod->hide();
    connect(tbPeriod, &QSlider::valueChanged, this, [this] { run([this] { tbPeriodChange(); }); });
    row->addWidget(tbPeriod);
    row->addStretch(1);

    chbApplyFilter = new QCheckBox(QStringLiteral("Использовать сглаживание"), pnToolbar);
    chbApplyFilter->setObjectName(QStringLiteral("chbApplyFilter"));
    chbApplyFilter->setChecked(true);
    chbApplyFilter->setFocusPolicy(Qt::NoFocus);
    connect(chbApplyFilter, &QCheckBox::toggled, this, [this] { run([this] { chbApplyFilterClick(); }); });
    row->addWidget(chbApplyFilter);
}

void TPreviewFrm::buildStatusBar()
{
    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        sbPanels[i] = new QLabel(sbStatus);
        sbPanels[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        sbPanels[i]->setFrameShape(QFrame::Panel);
        sbPanels[i]->setFrameShadow(QFrame::Sunken);
    }
    // The zoom keeps its width, the title and date take what the window gives,
    // and the archival address is never cut: at a large font it outgrows 100 pixels.
    sbPanels[0]->setFixedWidth(130);
    sbPanels[1]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // a long title is cut, not the window widened
    sbPanels[2]->setMinimumWidth(100);
    sbPanels[2]->setAlignment(Qt::AlignCenter);
    sbStatus->addWidget(sbPanels[0]);
    sbStatus->addWidget(sbPanels[1], 1);
    sbStatus->addWidget(sbPanels[2]);
}

int TPreviewFrm::ShowModal()
{
    FormShow();
    return exec();
}

void TPreviewFrm::FormShow()
{
    m_pressedHere.clear();
    btnAdd->setVisible(false);
    btnRemove->setVisible(FFromSelection);
    startSlideshow(false);
    m_activationArmed = true;
}

void TPreviewFrm::run(const std::function<void()>& command)
{
    RunReportingErrors(this, [&] {
        try {
            command();
        } catch (...) {
            // Timer ticks must not pile error boxes up behind this one.
            startSlideshow(false);
            throw;
        }
    });
}

void TPreviewFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_activationArmed)
        QTimer::singleShot(0, this, [this] { run([this] { FormActivate(); }); });
}

void TPreviewFrm::FormActivate()
{
    if (!m_activationArmed)
        return;
    m_activationArmed = false;
    imgView->setFocus();
    ShowCurrentImage();
}

void TPreviewFrm::done(int result)
{
    FormHide();
    QDialog::done(result);
}

void TPreviewFrm::FormHide()
{
    m_activationArmed = false;
    m_pendingMove = Move::None;
    m_pressedHere.clear();
    transition->finish();
    imgView->clear();
    m_picture.reset();
    FImageQuery->close();
    pnLoading->hide();
    pnNoCopy->hide();
    FZoomStep = DefaultZoomStep;
    updateZoomButtons();
    setWindowTitle(QStringLiteral("Просмотр: "));
    startSlideshow(false);
}

void TPreviewFrm::centrePanels()
{
    for (QLabel* panel : {pnLoading, pnNoCopy})
        panel->move((imgView->width() - panel->width()) / 2, (imgView->height() - panel->height()) / 2);
}

QString TPreviewFrm::field(const char* name) const
{
    return FDocs->fieldByName(QLatin1String(name))->asString();
}

// ---- showing an image --------------------------------------------------------------

void TPreviewFrm::ShowCurrentImage()
{
    if (m_loading)
        return;
    // The next interval of the slideshow counts from the moment the image is shown.
    const bool playing = tmTimer->isActive();
    tmTimer->stop();
    m_loading = true;
    try {
        loadCurrentImage();
    } catch (...) {
        m_loading = false;
        m_pendingMove = Move::None;
        throw;
    }
    m_loading = false;
    // A key or a tick that came while the image loaded moves on from it now.
    if (const Move pending = std::exchange(m_pendingMove, Move::None); pending != Move::None && isVisible())
        moveTo(pending);
    if (playing && btnPlay->isChecked() && isVisible())
        tmTimer->start();
}

void TPreviewFrm::loadCurrentImage()
{
    // A selection emptied under the viewer leaves it nothing to show.
    if (!FDocs || !FDocs->isActive() || FDocs->isEmpty()) {
        reject();
        return;
    }
    if (!btnPlay->isChecked())
        pnLoading->show();
    sbPanels[1]->setText(LoadingText);
    // Both texts are painted before the decoding starts.
    QCoreApplication::processEvents();
    if (!isVisible())
        return; // closed meanwhile

    const QImage from = transition->grabCovered();

    FImageQuery->close();
    FImageQuery->setParam(QStringLiteral("doc_id"), FDocs->fieldByName(QStringLiteral("id"))->asLargeInt());
    FImageQuery->open();
    const QByteArray bytes =
        FImageQuery->isEmpty() ? QByteArray() : FImageQuery->fieldByName(QStringLiteral("image"))->asBytes();
    FImageQuery->close();

    // The zoom the last picture was shown at, in its own pixels, carries over
    // when the user set one.
    const double shownBefore = shownZoom();
    m_picture.reset();
    if (!bytes.isEmpty()) {
        try {
            m_picture = std::make_unique<Imaging::StoredPicture>(bytes);
        } catch (const Imaging::ImageError&) {
            // A file stored as it is (a PDF, a text) has no picture to show.
        }
    }
    FZoomStep = DefaultZoomStep;
    // A copy whose data is damaged is reported once this document's texts are
    // up, so the box never stands over the previous document's picture.
    std::exception_ptr damaged;
    if (m_picture) {
        try {
            // A page far larger than the window is decoded only as finely as it is shown.
            const QSize full = m_picture->size();
            const QSize room = imgView->viewport()->size();
            const qreal scale = imgView->shrinkToFit()
                ? qMin(qreal(room.width()) / full.width(), qreal(room.height()) / full.height())
                : shownBefore / 100;
            const QImage decoded = m_picture->atLeast(scale);
            imgView->setImage(decoded);
            if (!imgView->shrinkToFit())
                imgView->setZoom(shownBefore / m_picture->scaleOf(decoded));
        } catch (const Imaging::ImageError&) {
            damaged = std::current_exception();
            m_picture.reset();
        }
    }
    if (!m_picture)
        imgView->clear();
    pnLoading->hide();
    pnNoCopy->setVisible(!m_picture);
    btnSave->setEnabled(m_picture != nullptr);

    if (RandomTransition)
        TransitionType = quint16(QRandomGenerator::global()->bounded(Imaging::Transition::RandomCount));
    transition->play(from, transition->grabCovered(), Imaging::Transition::effectFor(TransitionType));

    QString caption = QStringLiteral("Просмотр: ") + field("caption");
    if (FFromSelection)
        caption += QStringLiteral(" (в подборке)");
    setWindowTitle(caption);
    updateZoomButtons();
    showZoomText();
    sbPanels[1]->setText(joinPresent({field("caption"), field("custom_date")}, QStringLiteral(", ")));
    sbPanels[2]->setText(joinPresent({labelled("Ф.", field("fnum")), labelled("Оп.", field("onum")),
                                      labelled("Д.", field("dnum")), labelled("Л.", field("list"))},
                                     QStringLiteral(", ")));
    if (damaged)
        std::rethrow_exception(damaged);
}

// ---- navigation ----------------------------------------------------------------------

void TPreviewFrm::moveTo(Move move)
{
    if (m_loading) {
        m_pendingMove = move;
        return;
    }
    if (!FDocs || !FDocs->isActive() || FDocs->isEmpty()) {
        reject();
        return;
    }
    const int count = FDocs->recordCount();
    const int at = FDocs->recNo();
    switch (move) {
    case Move::First: FDocs->first(); break;
    case Move::Last: FDocs->last(); break;
    case Move::Next: FDocs->moveTo(at + 1 < count ? at + 1 : 0); break;
    case Move::Prior: FDocs->moveTo(at > 0 ? at - 1 : count - 1); break;
    case Move::None: return;
    }
    ShowCurrentImage();
}

void TPreviewFrm::btnFirstClick() { moveTo(Move::First); }
void TPreviewFrm::btnPrevClick() { moveTo(Move::Prior); }
void TPreviewFrm::btnNextClick() { moveTo(Move::Next); }
void TPreviewFrm::btnLastClick() { moveTo(Move::Last); }

// ---- zoom ------------------------------------------------------------------------------

double TPreviewFrm::shownZoom() const
{
    if (!m_picture || imgView->image().isNull())
        return imgView->zoom();
    return imgView->zoom() * m_picture->scaleOf(imgView->image());
}

void TPreviewFrm::updateZoomButtons()
{
    btnZoomOut->setEnabled(FZoomStep > 0);
    btnZoomIn->setEnabled(FZoomStep < ZoomSteps - 1);
}

void TPreviewFrm::showZoomText()
{
    sbPanels[0]->setText(QStringLiteral("Масштаб: ") + QLocale::system().toString(shownZoom(), 'f', 1)
                         + QLatin1Char('%'));
}

void TPreviewFrm::setZoomStep(int step)
{
    if (step < 0 || step >= ZoomSteps)
        return;
    FZoomStep = step;
    updateZoomButtons();
    // A zoom of its own ends shrinking to fit, and the fit button shows it.
    btnZoomFit->setChecked(false);
    const double percent = ZoomTable[step];
    if (m_picture) {
        const QImage shown = imgView->image();
        if (m_picture->scaleOf(shown) < percent / 100) {
            // A finer decoding, with the picture point at the window's centre kept there.
            const QPointF centre = imgView->mapToImage(QRectF(imgView->viewport()->rect()).center())
                / m_picture->scaleOf(shown);
            const QImage finer = m_picture->atLeast(percent / 100);
            const qreal scale = m_picture->scaleOf(finer);
            imgView->setShrinkToFit(false);
            imgView->setImage(finer);
            imgView->setZoom(percent / scale);
            const QPointF off = imgView->mapFromImage(centre * scale) - QRectF(imgView->viewport()->rect()).center();
            imgView->setScrollPosition(imgView->scrollPosition() + off.toPoint());
        } else {
            imgView->setZoom(percent / m_picture->scaleOf(shown));
        }
    } else {
        imgView->setZoom(percent);
    }
    showZoomText();
}

void TPreviewFrm::btnZoomInClick() { setZoomStep(FZoomStep + 1); }
void TPreviewFrm::btnZoomOutClick() { setZoomStep(FZoomStep - 1); }

void TPreviewFrm::wheelZoom(int steps)
{
    // The wheel goes through the table as the buttons do, and stops at its ends.
    for (; steps > 0; --steps)
        setZoomStep(FZoomStep + 1);
    for (; steps < 0; ++steps)
        setZoomStep(FZoomStep - 1);
}

void TPreviewFrm::btnZoomFitClick()
{
    imgView->setShrinkToFit(btnZoomFit->isChecked());
    showZoomText();
}

void TPreviewFrm::viewZoomChanged()
{
    // Fitting a larger window may ask for more detail than the reduced decoding holds.
    if (m_picture && imgView->shrinkToFit() && !imgView->image().isNull()) {
        const qreal needed = shownZoom() / 100;
        if (needed > m_picture->scaleOf(imgView->image()) * 1.001) {
            run([&] { imgView->setImage(m_picture->atLeast(needed)); });
            return; // the view fits it again and calls back
        }
    }
    showZoomText();
}

void TPreviewFrm::chbApplyFilterClick()
{
    imgView->setFilter(chbApplyFilter->isChecked() ? Widgets::ImageView::Filter::Hermite
                                                   : Widgets::ImageView::Filter::None);
}

// ---- slideshow and full screen -----------------------------------------------------------

void TPreviewFrm::startSlideshow(bool on)
{
    btnPlay->setChecked(on);
    tbPeriod->setVisible(on);
    if (on)
        tmTimer->start();
    else
        tmTimer->stop();
}

void TPreviewFrm::btnPlayClick() { startSlideshow(btnPlay->isChecked()); }

void TPreviewFrm::tbPeriodChange()
{
    tmTimer->setInterval(tbPeriod->value() * 1000);
    QToolTip::showText(tbPeriod->mapToGlobal(QPoint(0, tbPeriod->height())), QString::number(tbPeriod->value()),
                       tbPeriod);
}

void TPreviewFrm::setFullScreen(bool on)
{
    pnToolbar->setVisible(!on);
    sbStatus->setVisible(!on);
    if (on) {
        FSavedWindowState = windowState();
        showFullScreen();
    } else {
        setWindowState(FSavedWindowState);
        show();
    }
}

void TPreviewFrm::btnFullScreenClick() { setFullScreen(btnFullScreen->isChecked()); }

// ---- keys ----------------------------------------------------------------------------------

bool TPreviewFrm::eventFilter(QObject* watched, QEvent* event)
{
    // The panels stay centred however the picture's room changes (full screen
    // hides the tool bar and the status bar).
    if (watched == imgView && event->type() == QEvent::Resize)
        centrePanels();
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Backspace: case Qt::Key_Left: case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Space:
    case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Plus: case Qt::Key_Minus:
    case Qt::Key_Escape:
        break;
    default:
        return QDialog::eventFilter(watched, event);
    }
    // The press is held back from the controls; the command runs on release,
    // once for a key held down, and only for a key pressed here: the release of
    // Enter or Esc that closed the save dialog reaches this window too.
    if (key->isAutoRepeat())
        return true;
    if (event->type() == QEvent::KeyPress) {
        m_pressedHere.insert(key->key());
    } else if (m_pressedHere.remove(key->key())) {
        const int code = key->key();
        const Qt::KeyboardModifiers modifiers = key->modifiers();
        run([=, this] { FormKeyUp(code, modifiers); });
    }
    return true;
}

void TPreviewFrm::FormKeyUp(int key, Qt::KeyboardModifiers modifiers)
{
    const bool keypad = modifiers & Qt::KeypadModifier;
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Left:
        btnPrevClick();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
        btnNextClick();
        break;
    case Qt::Key_Home:
        btnFirstClick();
        break;
    case Qt::Key_End:
        btnLastClick();
        break;
    case Qt::Key_Plus:
        if (keypad && btnZoomIn->isEnabled())
            btnZoomInClick();
        break;
    case Qt::Key_Minus:
        if (keypad && btnZoomOut->isEnabled())
            btnZoomOutClick();
        break;
    case Qt::Key_Escape:
        if (btnFullScreen->isChecked()) {
            btnFullScreen->setChecked(false);
            setFullScreen(false);
        } else {
            reject();
        }
        break;
    default:
        break;
    }
}

void TPreviewFrm::btnSaveClick()
{
    if (m_loading || !m_picture)
        return;
    // The address and the title with its date; CopySavePath then makes sure the
    // name ends in the chosen picture kind, so the date's ".1931" is no extension.
    const QString proposed =
        FitFileNameBytes(SafeFileName(joinPresent({sbPanels[2]->text(), sbPanels[1]->text()}, QStringLiteral("_"))));
    const QString path = ChooseCopySavePath(this, DBMod->dlgSave, proposed);
    if (path.isEmpty())
        return;
    // The whole picture, never the reduced one on screen.
    DBMod->imgIO.writeFile(m_picture->whole(), path);
}

void TPreviewFrm::btnRemoveClick()
{
    if (m_loading)
        return; // the shown document is about to change
    if (!FDocs || !FDocs->isActive() || FDocs->isEmpty()) {
        reject();
        return;
    }
    const int row = FDocs->recNo();
    emit RemovedFromSelection(FDocs->fieldByName(QStringLiteral("id"))->asInteger());
    // The selection reads its rows again: the document that followed the removed
    // one stands in its place, or the one before it when the last went. An
    // emptied selection leaves nothing to view.
    if (!FDocs->isActive() || FDocs->isEmpty()) {
        reject();
        return;
    }
    FDocs->moveTo(qMin(row, FDocs->recordCount() - 1));
    ShowCurrentImage();
}
