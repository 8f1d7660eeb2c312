// The main window's commands that make documents from outside material: a file,
// a scanned page, or every file of a folder.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/LongCommandGuard.h"
#include "Platform/Widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QThreadPool>

#include <deque>
#include <future>

#include <dirent.h>
#include <sys/stat.h>

namespace {

const QString ScanBusyText = QStringLiteral("Сканирование и обработка изображения,\nпожалуйста подождите ...");
const QString FolderCaption = QStringLiteral("Выберите папку, документы из которой желаете занести в базу данных");
const QString ImportCaption = QStringLiteral("Импорт документов из папки");
const QString ProcessingText = QStringLiteral("Обрабатывается файл: ");
// Failed files named in the result; the rest are counted.
constexpr int NamedFailures = 5;
// The status text is repainted no more often than this, however small the files.
constexpr int RepaintMs = 50;

// The folder's regular files (a link to one counts), in the order the file system
// gives them. Subfolders are skipped, and so are pipes, devices and sockets,
// which would block or never end when read. Hidden files are files like others.
QStringList regularFilesOf(const QString& folder)
{
    QStringList files;
    const QByteArray base = QFile::encodeName(folder);
    DIR* dir = ::opendir(base.constData());
    if (!dir)
        throw std::runtime_error(QStringLiteral("Не удается открыть папку «%1»").arg(folder).toStdString());
    auto close = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (::stat((base + '/' + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            files << QFile::decodeName(name);
    }
    return files;
}

// "Прервать" and Esc during a long command whose guard drops all other input:
// seen first, because the filter is installed after the guard's.
class StopRequest : public QObject {
public:
    explicit StopRequest(QPushButton* button) : m_button(button) { qApp->installEventFilter(this); }
    ~StopRequest() override { qApp->removeEventFilter(this); }
    bool requested() const { return m_requested; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool esc = event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        const bool click = watched == m_button && event->type() == QEvent::MouseButtonRelease;
        if (!esc && !click)
            return false;
        m_requested = true;
        m_button->setEnabled(false);
        return true;
    }

private:
    QPushButton* m_button;
    bool m_requested = false;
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
        Widgets::LongCommandGuard guard;
        PlzWaitFrm->lblMessage->setText(ScanBusyText);
        PlzWaitFrm->setCancelAction([] { Scanning::ScanSession::cancelActiveScan(); });
        PlzWaitFrm->show();
        guard.paint(PlzWaitFrm);
        // Hidden whether the scan ends well or not.
        auto hide = qScopeGuard([] {
            PlzWaitFrm->hide();
            PlzWaitFrm->setCancelAction({});
        });
        scanned = DBMod->ScanNewDocument(ScanFrm->chbDriverUI->isChecked(), qint8(ScanFrm->cbSource->currentIndex()),
                                         ScanFrm->FDpi, ScanFrm->FRotation, ScanFrm->FUseFrame, ScanFrm->FFrameLeft,
                                         ScanFrm->FFrameRight, ScanFrm->FFrameTop, ScanFrm->FFrameBottom);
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
    const QStringList files = regularFilesOf(folder);
    const qint64 sizeLimit = DBMod->CopySizeLimit();

    int imported = 0;
    QStringList failed;
    {
        Widgets::LongCommandGuard guard;
        auto* progress = new QProgressBar(sbStatus);
        progress->setRange(0, int(files.size()));
        progress->setMaximumWidth(160);
        auto* stop = new QPushButton(QStringLiteral("Прервать"), sbStatus);
        stop->setObjectName(QStringLiteral("btnStopImport"));
        stop->setToolTip(QStringLiteral("Остановить импорт после текущего файла (Esc)"));
        // Right after the status text, before the last panel.
        sbStatus->insertWidget(2, progress);
        sbStatus->insertWidget(3, stop);
        StopRequest stopRequest(stop);
        auto cleanUp = qScopeGuard([&] {
            delete progress;
            delete stop;
            sbStatus->setPanelText(1, QString());
        });

        // Files are read, decoded and encoded on worker threads, a few ahead of
        // the one being stored, so memory holds only those; the catalogue is
        // written here, on the connection's thread, in the folder's order.
        QThreadPool workers;
        workers.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        const qsizetype ahead = workers.maxThreadCount() + 2;
        std::deque<std::pair<QString, std::future<TDBMod::PreparedImport>>> pending;
        qsizetype submitted = 0;
        auto submitMore = [&] {
            while (submitted < files.size() && qsizetype(pending.size()) < ahead) {
                const QString name = files[submitted++];
                const QString path = folder + QLatin1Char('/') + name;
                auto task = std::make_shared<std::packaged_task<TDBMod::PreparedImport()>>([path, sizeLimit] {
                    // Refused before it is read: it could not be stored, and it might not fit in memory.
                    if (QFileInfo(path).size() > sizeLimit)
                        throw std::runtime_error("too large");
                    return TDBMod::PrepareImport(path);
                });
                pending.emplace_back(name, task->get_future());
                workers.start([task] { (*task)(); });
            }
        };
        // The pending work is dropped when the import ends early.
        auto finishWorkers = qScopeGuard([&] { workers.waitForDone(); });

        QElapsedTimer sincePaint;
        sincePaint.start();
        int done = 0;
        submitMore();
        while (!pending.empty()) {
            auto [name, prepared] = std::move(pending.front());
            pending.pop_front();
            sbStatus->setPanelText(1, ProcessingText + name);
            progress->setValue(done);
            if (sincePaint.elapsed() >= RepaintMs) {
                guard.paint(sbStatus);
                sincePaint.restart();
            }
            while (prepared.wait_for(std::chrono::milliseconds(RepaintMs)) != std::future_status::ready)
                QCoreApplication::processEvents(); // paints; the guard drops the user's input, StopRequest sees its own
            try {
                DBMod->StoreImport(prepared.get());
                ++imported;
            } catch (const std::exception&) {
                failed << name;
            }
            ++done;
            QCoreApplication::processEvents();
            if (stopRequest.requested())
                break;
            submitMore();
        }
    }
    ShowDocumentCount();

    QString text = QStringLiteral("Импортировано документов: ") + QString::number(imported);
    if (!failed.isEmpty()) {
        text += QStringLiteral("\nНе удалось импортировать: ") + QString::number(failed.size());
        for (const QString& name : failed.first(std::min<qsizetype>(failed.size(), NamedFailures)))
            text += QStringLiteral("\n") + name;
        if (failed.size() > NamedFailures)
            text += QStringLiteral("\n…");
    }
    Shell::information(this, text, ImportCaption);
}
