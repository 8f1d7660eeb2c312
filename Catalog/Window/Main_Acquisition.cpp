// The main window's commands that make documents from outside material: a file,
// a scanned page, or every file of a folder.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/FolderImport.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/LongCommandGuard.h"
#include "Platform/Widgets/StatusPanels.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolTip>
#include <QWindow>

namespace {

const QString ScanBusyText = QStringLiteral("Сканирование и обработка изображения,\nпожалуйста подождите ...");
const QString FolderCaption = QStringLiteral("Выберите папку, документы из которой желаете занести в базу данных");
const QString ImportCaption = QStringLiteral("Импорт документов из папки");
// The status text is repainted no more often than this, however small the files.
constexpr int RepaintMs = 50;

// The folder import's progress in the main window's status bar: the file in
// panel 1, a bar and "Прервать" after it. While it lives no other command can
// start and no window close; "Прервать", which the guard lets take clicks, and
// Esc, seen before the guard drops every other input (this filter is installed
// after the guard's), cancel it.
// Only an Esc meant for the main window itself counts: one that closes a menu,
// a drop-down list, a dialog or a tip belongs to them.
class StatusBarProgress : public QObject, public Tasks::Progress {
public:
    explicit StatusBarProgress(Widgets::StatusPanels* status) : m_status(status)
    {
        m_bar = new QProgressBar(status);
        m_bar->setMaximumWidth(160);
        m_stop = new QPushButton(QStringLiteral("Прервать"), status);
        m_stop->setObjectName(QStringLiteral("btnStopImport"));
        m_stop->setToolTip(QStringLiteral("Остановить импорт после текущего файла (Esc)"));
        // Right after the status text, before the last panel.
        status->insertWidget(2, m_bar);
        status->insertWidget(3, m_stop);
        m_guard.offer(m_stop);
        qApp->installEventFilter(this);
        m_sincePaint.start();
    }
    ~StatusBarProgress() override
    {
        qApp->removeEventFilter(this);
        delete m_bar;
        delete m_stop;
        m_status->setPanelText(1, QString());
    }

    void setStatus(const QString& text) override { m_status->setPanelText(1, text); }
    void setProgress(qint64 done, qint64 total) override
    {
        m_bar->setRange(0, int(total));
        m_bar->setValue(int(done));
    }
    void keepAlive() override
    {
        QCoreApplication::processEvents(); // the guard drops the user's input, eventFilter sees its own
        if (m_sincePaint.elapsed() >= RepaintMs) {
            m_guard.paint(m_status);
            m_sincePaint.restart();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool click = watched == m_stop && event->type() == QEvent::MouseButtonRelease;
        if (!click && !isEscForMainWindow(watched, event))
            return false;
        m_stop->setEnabled(false);
        cancel();
        return true;
    }

private:
    // A pop-up takes the keys while it is open, even those the window system
    // gives the main window's own platform window. A tip takes none, so Esc
    // closes it here; the tip of "Прервать" names Esc, so that one stops.
    bool isEscForMainWindow(const QObject* watched, const QEvent* event) const
    {
        if (event->type() != QEvent::KeyPress || static_cast<const QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
            return false;
        if (QToolTip::isVisible() && !m_stop->underMouse()) {
            QToolTip::hideText();
            return false;
        }
        const QWidget* mainWindow = m_status->window();
        if (watched->isWidgetType())
            return static_cast<const QWidget*>(watched)->window() == mainWindow;
        return watched == static_cast<const QObject*>(mainWindow->windowHandle());
    }

    Widgets::LongCommandGuard m_guard;
    Widgets::StatusPanels* m_status;
    QProgressBar* m_bar;
    QPushButton* m_stop;
    QElapsedTimer m_sincePaint;
};

} // namespace

void TMainFrm::ConnectAcquisitionCommands()
{
    connect(actNewFile, &QAction::triggered, this, [this] { RunReportingErrors(this, [this] { actNewFileExecute(); }); });
    connect(actNewScanner, &QAction::triggered, this,
            [this] { RunReportingErrors(this, [this] { actNewScannerExecute(); }); });
    connect(actImport, &QAction::triggered, this, [this] { RunReportingErrors(this, [this] { actImportExecute(); }); });
}

void TMainFrm::actNewFileExecute()
{
    if (ViewOnly)
        return;
    if (!Shell::instance().chooseOpenFile(this, DBMod->dlgPhoto))
        return;
    DBMod->ImportFile(DBMod->dlgPhoto.fileName);
    if (ContentForm)
        ContentForm->close();
    ShowNewDocument();
}

void TMainFrm::actNewScannerExecute()
{
    if (ViewOnly)
        return;
    if (ContentForm)
        ContentForm->close();
    if (ScanFrm->exec() != 1)
        return;
    bool scanned = false;
    {
        TBusyBox busy(ScanBusyText, TBusyBox::Cancellable);
        scanned = DBMod->ScanNewDocument(ScanFrm->chbDriverUI->isChecked(), qint8(ScanFrm->cbSource->currentIndex()),
                                         ScanFrm->FDpi, ScanFrm->FRotation, ScanFrm->FUseFrame, ScanFrm->FFrameLeft,
                                         ScanFrm->FFrameRight, ScanFrm->FFrameTop, ScanFrm->FFrameBottom, &busy);
    }
    if (scanned)
        ShowNewDocument();
}

void TMainFrm::actImportExecute()
{
    if (ViewOnly)
        return;
    const QString folder = Shell::instance().chooseFolder(this, FolderCaption);
    if (folder.isEmpty())
        return;
    // Each stored document shows in the fund tree as it is stored, the selected
    // node staying as it was.
    FolderImport::StoredHandler showInTree;
    if (FundTreeShown())
        showInTree = [this](const FolderImport::Address& stored) {
            AddNavPath(QStringLiteral("Ф.") + stored.fund, QStringLiteral("Оп.") + stored.inventory,
                       QStringLiteral("Д.") + stored.file);
        };
    FolderImport import(*DBMod, showInTree);
    FolderImport::Result result;
    {
        StatusBarProgress progress(sbStatus);
        result = import.run(folder, progress);
    }
    // Once connected again the import goes on with the files it never tried,
    // never one that was stored or may have been.
    while (result.lost) {
        if (!OfferReconnect(this, *result.lost, result.goingOn()))
            return; // the program ends; what was stored stays
        StatusBarProgress progress(sbStatus);
        result = import.goOn(progress);
    }
    ShowDocumentCount();
    Shell::information(this, result.message(), ImportCaption);
}
