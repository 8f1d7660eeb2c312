// The card's electronic-copy page: the document's copies one at a time as
// thumbnails, and the commands that add, copy, save, open, print and delete them.
// Copies are stored and deleted at once; "Отмена" on the card does not undo them.
#include "Catalog/Card/BitmapPrint.h"
#include "Catalog/Card/CardHost.h"
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/CopySaveName.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/DbEdit.h"
#include "Platform/Widgets/LongCommandGuard.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int ButtonSize = 30;
constexpr int ButtonColumnWidth = 36;
constexpr int PanelWidth = 520;
constexpr int PanelHeight = 384;
// Every copy is printed scaled to the page; what a pixel stands for then plays no part.
constexpr int PrintDpi = 300;

const QString PrintFailed = QStringLiteral("Не удалось напечатать электронную копию");

// A picture from the desktop's icon theme, or the style's own where the theme has none.
QIcon pageIcon(const char* name, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

QString documentCaption() { return DBMod->myDocs->fieldByName(QStringLiteral("caption"))->asString(); }

bool chosenCopyKeptAsIs()
{
    return DBMod->myThumbs->fieldByName(QStringLiteral("format"))->asInteger() <= TDBMod::pfFileAsIs;
}

// The card's picture of the chosen copy. A thumbnail that does not decode (damaged,
// or left empty by a scan that delivered no page) shows the general file icon, so
// that the copy can still be deleted.
QImage cardPicture()
{
    try {
        return DBMod->GetThumbnail();
    } catch (const Imaging::ImageError&) {
        return QImage(AppPath + QStringLiteral("ext/custom.png"));
    }
}

} // namespace

void TUnitFrm::createImagePage()
{
    tshImage = new QWidget;
    tshImage->setObjectName(QStringLiteral("tshImage"));
    Help::setContext(tshImage, HelpContextImage);

    // Flat buttons down the left edge, at the tops they always had: the arrows
    // stand apart below the commands.
    auto* column = new QWidget(tshImage);
    column->setFixedWidth(ButtonColumnWidth);
    auto button = [column](const char* name, int top, const char* hint, const QIcon& icon) {
        auto* b = new QToolButton(column);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(3, top, ButtonSize, ButtonSize);
        b->setAutoRaise(true);
        b->setIcon(icon);
        b->setIconSize(QSize(ButtonSize - 8, ButtonSize - 8));
        b->setFocusPolicy(Qt::NoFocus);
        if (hint)
            b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    btnOpenPic = button("btnOpenPic", 3, "Вставить фотографию из файла", pageIcon("document-open", QStyle::SP_DialogOpenButton));
    btnScan = button("btnScan", 37, "Получить фотографию со сканера", pageIcon("scanner", QStyle::SP_DesktopIcon));
    btnCopy = button("btnCopy", 71, "Копировать", pageIcon("edit-copy", QStyle::SP_FileDialogDetailedView));
    btnSave = button("btnSave", 105, "Сохранить в файл", pageIcon("document-save", QStyle::SP_DialogSaveButton));
    // Its hint is never shown as a tip.
    btnPrint = button("btnPrint", 139, nullptr, pageIcon("document-print", QStyle::SP_ComputerIcon));
    btnPrint->setAccessibleName(QStringLiteral("Распечатать"));
    btnDel = button("btnDel", 173, "Удалить", pageIcon("edit-delete", QStyle::SP_TrashIcon));
    btnNextImage = button("btnNextImage", 252, nullptr, pageIcon("go-next", QStyle::SP_ArrowRight));
    btnPrevImage = button("btnPrevImage", 284, nullptr, pageIcon("go-previous", QStyle::SP_ArrowLeft));
    for (QToolButton* b : {btnCopy, btnSave, btnPrint, btnDel})
        b->setEnabled(false);

    Panel1 = new QFrame(tshImage);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Raised);
    Panel1->setMinimumSize(PanelWidth, PanelHeight);
    lblNoCopy = new QLabel(QStringLiteral("Нет электронной копии"), Panel1);
    lblNoCopy->setObjectName(QStringLiteral("lblNoCopy"));
    lblNoCopy->setAlignment(Qt::AlignCenter);
    // The picture lies over the caption and takes the double click anywhere on the panel.
    imgPhoto = new QLabel(Panel1);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setAlignment(Qt::AlignCenter);
    imgPhoto->installEventFilter(this);
    auto* panel = new QGridLayout(Panel1);
    panel->addWidget(lblNoCopy, 0, 0);
    panel->addWidget(imgPhoto, 0, 0);

    auto* page = new QHBoxLayout(tshImage);
    page->setContentsMargins(0, 0, 4, 4);
    page->setSpacing(2);
    page->addWidget(column);
    page->addWidget(Panel1, 1);

    runOnClick(btnOpenPic, &TUnitFrm::btnOpenPicClick);
    runOnClick(btnScan, &TUnitFrm::btnScanClick);
    runOnClick(btnCopy, &TUnitFrm::btnCopyClick);
    runOnClick(btnSave, &TUnitFrm::btnSaveClick);
    runOnClick(btnPrint, &TUnitFrm::btnPrintClick);
    runOnClick(btnDel, &TUnitFrm::btnDelClick);
    runOnClick(btnNextImage, &TUnitFrm::btnNextImageClick);
    runOnClick(btnPrevImage, &TUnitFrm::btnPrevImageClick);
}

void TUnitFrm::tshImageShow() { ShowThumbnail(); }

void TUnitFrm::ShowThumbnail()
{
    Data::Query* thumbs = DBMod->myThumbs;
    // A copy stored meanwhile by another path is found by reading again.
    if (!thumbs->isActive())
        thumbs->open();
    else if (thumbs->isEmpty())
        thumbs->reopen();
    const bool hasCopy = !thumbs->isEmpty();
    if (hasCopy) {
        imgPhoto->setPixmap(QPixmap::fromImage(cardPicture()));
        lblNoCopy->hide();
    } else {
        showNoPicture();
    }
    for (QToolButton* b : {btnPrint, btnCopy, btnDel, btnSave})
        b->setEnabled(hasCopy);
    const bool several = thumbs->recordCount() >= 2;
    btnNextImage->setVisible(several);
    btnPrevImage->setVisible(several);
}

void TUnitFrm::showNoPicture()
{
    imgPhoto->clear();
    lblNoCopy->show();
}

// At the last or the first copy nothing moves: there is no wrapping round.
void TUnitFrm::btnNextImageClick()
{
    DBMod->myThumbs->next();
    ShowThumbnail();
}

void TUnitFrm::btnPrevImageClick()
{
    DBMod->myThumbs->prior();
    ShowThumbnail();
}

void TUnitFrm::btnOpenPicClick()
{
    if (!Shell::instance().chooseOpenFile(this, DBMod->dlgPhoto))
        return;
    const QString name = DBMod->dlgPhoto.fileName;
    // Each marks the document as having a copy in the copy's own transaction, so
    // the mark stays when the card's other changes are cancelled.
    if (IsPageExtension(FileExtNoDot(name)))
        DBMod->AddPhoto(name);
    else
        DBMod->AddFileAsIs(name);
    showNewestCopy();
}

void TUnitFrm::showNewestCopy()
{
    Data::Query* thumbs = DBMod->myThumbs;
    if (thumbs->isActive())
        thumbs->reopen();
    else
        thumbs->open();
    thumbs->last();
    ShowThumbnail();
}

void TUnitFrm::btnScanClick()
{
    if (!ScanFrm || ScanFrm->exec() != 1)
        return;
    // The scan stores the documents row with its mark, so what the user changed
    // in it is checked and stored first, as "Содержание" does; the check refused,
    // nothing is scanned.
    if (!postCheckedDocument())
        return;
    bool scanned = false;
    {
        // The page is read while events run, so the card's own commands and its
        // closing wait; the busy box, shown after its guard began, can stop the scan.
        const auto scan = [&scanned](Tasks::Progress* progress) {
            scanned = DBMod->ScanToDocument(ScanFrm->chbDriverUI->isChecked(), qint8(ScanFrm->cbSource->currentIndex()),
                                            ScanFrm->FDpi, ScanFrm->FRotation, ScanFrm->FUseFrame, ScanFrm->FFrameLeft,
                                            ScanFrm->FFrameRight, ScanFrm->FFrameTop, ScanFrm->FFrameBottom, progress);
        };
        if (m_host) {
            m_host->RunUnderBusyBox(QStringLiteral("Сканирование и обработка изображения,\nпожалуйста подождите ..."),
                                    [&scan](Tasks::Progress& progress) { scan(&progress); });
        } else {
            Widgets::LongCommandGuard guard;
            scan(nullptr);
        }
    }
    // A cancelled scan stored nothing: the page is only refreshed.
    if (scanned)
        showNewestCopy();
    else
        ShowThumbnail();
}

// The picture shown goes to the clipboard: the thumbnail, or the icon of a file
// kept as it came, never the full page.
void TUnitFrm::btnCopyClick() { QGuiApplication::clipboard()->setImage(imgPhoto->pixmap().toImage()); }

void TUnitFrm::btnDelClick()
{
    if (!Shell::confirm(this, QStringLiteral("Удалить фотографию?"), QStringLiteral("Подтверждение удаления")))
        return;
    DBMod->DeleteCopy();
    ShowThumbnail();
}

void TUnitFrm::btnSaveClick()
{
    const QString proposed = ProposedCopyName(edFond->text(), edOpis->text(), edUnit->text(), edLists->text());
    QString path;
    // A picture is written in the kind the user picks; anything else (a PDF)
    // only as it was stored, under its own extension.
    if (DBMod->ChosenCopyIsPicture()) {
        path = ChooseCopySavePath(this, DBMod->dlgSave, proposed);
        if (path.isEmpty())
            return;
        DBMod->SavePhotoAs(path);
    } else {
        path = ChooseStoredCopySavePath(this, DBMod->ChosenCopyExtension(), proposed);
        if (path.isEmpty())
            return;
        DBMod->SaveStoredCopyAs(path);
    }
    const QString folder = QFileInfo(path).absolutePath();
    Shell::instance().exploreFolder(folder, [owner = QPointer<QWidget>(this), path](const QString& reason) {
        Shell::warning(owner,
                       QStringLiteral("Копия сохранена в файле %1, но открыть его папку не удалось.\n\n%2")
                           .arg(QDir::toNativeSeparators(path), reason),
                       QStringLiteral("Сохранение копии"));
    });
}

void TUnitFrm::imgPhotoDblClick()
{
    const Data::Query* thumbs = DBMod->myThumbs;
    if (!PageControl1->isPageEnabled(tshImage) || !thumbs->isActive() || thumbs->isEmpty())
        return;
    // The file opened is a temporary one, gone when the program ends: the way
    // to a copy of one's own is "Сохранить в файл".
    Shell::instance().openFile(DBMod->ExtractPhotoToTemp(), [owner = QPointer<QWidget>(this)](const QString& reason) {
        Shell::information(owner,
                           QStringLiteral("Ошибка открытия файла\n\n%1\n\nСохраните копию в файл кнопкой "
                                          "«Сохранить в файл» и откройте её подходящей программой.")
                               .arg(reason),
                           QStringLiteral("Ошибка"));
    });
}

void TUnitFrm::btnPrintClick()
{
    // A file kept as it came is decoded before the printer is chosen: one that
    // is no picture (a PDF) goes to the desktop's print command instead.
    QImage page;
    if (chosenCopyKeptAsIs()) {
        try {
            page = DBMod->GetPhotoImage();
        } catch (const Imaging::ImageError&) {
            printThroughDesktop();
            return;
        }
    }
    if (!Shell::instance().choosePrinter(this, *dlgPrinter))
        return;
    if (page.isNull())
        page = DBMod->GetPhotoImage();
    bool printed = false;
    try {
        printed = BitmapPrint(*dlgPrinter, page, 1, true, false, true, PrintDpi, documentCaption());
    } catch (const std::exception& e) {
        ReportError(this, e, PrintFailed + QLatin1Char('.'));
        return;
    }
    if (!printed)
        Shell::warning(this, PrintFailed, QStringLiteral("Печать"));
}

void TUnitFrm::printThroughDesktop()
{
    Shell::instance().printFile(this, DBMod->ExtractPhotoToTemp(), [owner = QPointer<QWidget>(this)](const QString& reason) {
        Shell::warning(owner,
                       PrintFailed + QStringLiteral(".\n\n") + reason
                           + QStringLiteral("\n\nСохраните копию в файл кнопкой «Сохранить в файл» и напечатайте её "
                                            "программой, которая открывает такие файлы."),
                       QStringLiteral("Печать"));
    });
}
