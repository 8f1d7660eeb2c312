// The main window's commands that make documents from a file, a scanned page and
// a whole folder: the card afterwards, nothing for a cancelled scan, the folder's
// regular files only, the failures named, and a stop in the middle of a folder.
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Widgets/ImageView.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/MainWindowFixture.h"
#include "support/PostedInput.h"
#include "support/SaneTestDevices.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>

using TestSupport::postClick;
using TestSupport::SaneTestDevices;

namespace {

QByteArray jpeg(int seed)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(qRgb(seed * 7 % 256, 90, 200));
    return Imaging::ImageWriter().encode(image, Imaging::ImageFormat::Jpeg);
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class AcquisitionCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    std::unique_ptr<SaneTestDevices> sane;
    std::unique_ptr<QTemporaryDir> dir;
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    // Answers the dialogs as a person would, every few milliseconds: the scan
    // set-up with OK once its preview is there, the card with "Отмена".
    QTimer autopilot;
    bool cancelTheScan = false;
    int cardsShown = 0;

    int count(const char* table) const { return fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(); }

    void drive()
    {
        if (ScanFrm->isVisible() && !ScanFrm->imgPrev->image().isNull() && ScanFrm->btnOk->isEnabled())
            ScanFrm->btnOk->click();
        else if (PlzWaitFrm->isVisible() && cancelTheScan && PlzWaitFrm->btnCancel->isEnabled())
            PlzWaitFrm->btnCancel->click();
        else if (UnitFrm->isVisible()) {
            ++cardsShown;
            UnitFrm->btnCancel->click();
        }
    }

private slots:
    void init()
    {
        sane = std::make_unique<SaneTestDevices>(1, QStringList{QStringLiteral("mode Color"),
                                                                QStringLiteral("test-picture \"Solid white\"")});
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        fixture->createCardWindows();
        frm = MainFrm;
        ScanFrm = new TScanFrm(frm);
        PlzWaitFrm = new TPlzWaitFrm(frm);
        DBMod->myDocs->open();
        frm->show();
        dir = std::make_unique<QTemporaryDir>();
        cancelTheScan = false;
        cardsShown = 0;
        connect(&autopilot, &QTimer::timeout, this, &AcquisitionCommandsTest::drive, Qt::UniqueConnection);
        autopilot.start(20);
    }

    void cleanup()
    {
        autopilot.stop();
        ScanFrm = nullptr;
        PlzWaitFrm = nullptr;
        fixture.reset();
        sane.reset();
    }

    void documentFromAFile()
    {
        const QString file = dir->filePath(QStringLiteral("Ф.12.Оп.1.Д.45.Л.3.Постановление.jpg"));
        write(file, jpeg(1));
        shell->queueFile(file);
        frm->actNewFile->trigger();
        QCOMPARE(cardsShown, 1);
        QCOMPARE(count("documents"), 1);
        QCOMPARE(count("photos"), 1);
        QCOMPARE(frm->sbStatus->panelText(0), QStringLiteral("Документов: 1"));
    }

    void documentFromTheScanner()
    {
        frm->actNewScanner->trigger();
        QCOMPARE(cardsShown, 1);
        QCOMPARE(count("documents"), 1);
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT doctype FROM documents")), QStringLiteral("6"));
        QCOMPARE(count("photos"), 1);
        QVERIFY(!PlzWaitFrm->isVisible());
        QCOMPARE(PlzWaitFrm->lblMessage->text(), QStringLiteral("Сканирование и обработка изображения,\nпожалуйста подождите ..."));
    }

    void scanStoppedOrFailedShowsNoCard_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("set-up cancelled") << "set-up";
        QTest::newRow("busy box's Отмена") << "busy box";
        QTest::newRow("device error") << "error";
    }
    void scanStoppedOrFailedShowsNoCard()
    {
        QFETCH(QString, how);
        Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(0);
        if (how == QLatin1String("set-up")) {
            autopilot.stop();
            QTimer::singleShot(100, [] { ScanFrm->btnCancel->click(); });
        } else if (how == QLatin1String("busy box")) {
            cancelTheScan = true;
            scanner.setValue(scanner.optionIndex("read-limit"), true);
            scanner.setValue(scanner.optionIndex("read-limit-size"), 512);
            scanner.setValue(scanner.optionIndex("read-delay"), true);
            scanner.setValue(scanner.optionIndex("read-delay-duration"), 50000);
        } else {
            scanner.setValue(scanner.optionIndex("read-return-value"), QStringLiteral("SANE_STATUS_JAMMED"));
            shell->expectError(QStringLiteral("застряла")); // the preview
            shell->expectError(QStringLiteral("застряла")); // the scan
            autopilot.stop();
            auto* okOnceReported = new QTimer(this);
            connect(okOnceReported, &QTimer::timeout, this, [this, okOnceReported] {
                if (ScanFrm->isVisible() && shell->expectedErrorsLeft() == 1) {
                    ScanFrm->btnOk->click();
                    okOnceReported->deleteLater();
                }
            });
            okOnceReported->start(20);
        }
        frm->actNewScanner->trigger();
        if (how == QLatin1String("error")) {
            QCOMPARE(shell->expectedErrorsLeft(), 0);
        }
        QCOMPARE(cardsShown, 0);
        QCOMPARE(count("documents"), 0);
        QVERIFY(!PlzWaitFrm->isVisible());
        QVERIFY(!PlzWaitFrm->btnCancel->isVisible());
    }

    // The device's own dialog shows while the busy box and its guard hold the
    // other windows: a value picked in one of its drop-down lists is taken, and
    // the dialog and the windows take input afterwards.
    void deviceDialogListsUnderTheBusyBox()
    {
        Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(0);
        const int mode = scanner.optionIndex("mode");
        QCOMPARE(scanner.value(mode).toString(), QStringLiteral("Color"));
        ScanFrm->chbDriverUI->setChecked(true);
        QTimer user;
        int ticksOpen = 0;
        bool stuck = false;
        connect(&user, &QTimer::timeout, this, [&ticksOpen, &stuck] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != QLatin1String("ScannerOptionsDialog"))
                return;
            QVERIFY(PlzWaitFrm->isVisible());
            auto* list = dialog->findChild<QComboBox*>(QStringLiteral("mode"));
            if (!list)
                return;
            if (QApplication::activePopupWidget()) {
                // A list that stays open holds every input: the dialog is closed
                // from here, or the test would wait for ever.
                if (++ticksOpen > 250) {
                    stuck = true;
                    list->hidePopup();
                    dialog->reject();
                }
                return;
            }
            const int gray = list->findData(QStringLiteral("Gray"));
            if (list->currentIndex() == gray) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnScan")), Qt::LeftButton);
                return;
            }
            // Picked with the mouse in the open list, through the list's own window.
            list->showPopup();
            QAbstractItemView* items = list->view();
            QVERIFY(QTest::qWaitForWindowExposed(items->window()));
            const QPoint at = items->viewport()->mapTo(items->window(), items->visualRect(items->model()->index(gray, 0)).center());
            QTest::mouseClick(items->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        });
        user.start(20);
        frm->actNewScanner->trigger();
        user.stop();
        QVERIFY2(!stuck, "the list stayed open");
        QCOMPARE(scanner.value(mode).toString(), QStringLiteral("Gray"));
        QCOMPARE(count("documents"), 1);
        QCOMPARE(cardsShown, 1);
        QCOMPARE(QApplication::activePopupWidget(), nullptr);
        QVERIFY(!PlzWaitFrm->isVisible());
        ScanFrm->chbDriverUI->setChecked(false);
    }

    // "Отмена" is offered until the work stores what it made: a click that
    // waited while the work could not look is taken when it looks next, and
    // once the storing began the button is no longer offered.
    void busyBoxCancelsUntilThePointOfNoReturn_data()
    {
        QTest::addColumn<bool>("clickedBefore");
        QTest::newRow("clicked while the page was encoded") << true;
        QTest::newRow("clicked while it is stored") << false;
    }
    void busyBoxCancelsUntilThePointOfNoReturn()
    {
        QFETCH(bool, clickedBefore);
        autopilot.stop();
        {
            TBusyBox busy(QStringLiteral("Сканирование и обработка изображения,\nпожалуйста подождите ..."),
                          TBusyBox::Cancellable);
            QVERIFY(PlzWaitFrm->btnCancel->isVisible());
            QVERIFY(PlzWaitFrm->btnCancel->isEnabled());
            if (clickedBefore)
                postClick(PlzWaitFrm->btnCancel);
            busy.keepAlive();
            QCOMPARE(busy.isCancelled(), clickedBefore);
            QCOMPARE(busy.passPointOfNoReturn(), !clickedBefore);
            if (!clickedBefore) {
                QVERIFY(!PlzWaitFrm->btnCancel->isEnabled());
                postClick(PlzWaitFrm->btnCancel);
                QTest::keyClick(PlzWaitFrm, Qt::Key_Escape);
                busy.keepAlive();
                QVERIFY(!busy.isCancelled());
                QVERIFY(PlzWaitFrm->isVisible());
            }
        }
        QVERIFY(!PlzWaitFrm->isVisible());
        // The next work that can stop is offered "Отмена" again.
        TBusyBox next(QStringLiteral("Сканирование"), TBusyBox::Cancellable);
        QVERIFY(PlzWaitFrm->btnCancel->isEnabled());
    }

    void folderImport()
    {
        const QString folder = dir->path();
        write(dir->filePath(QStringLiteral("a.jpg")), jpeg(1));
        write(dir->filePath(QStringLiteral("b.pdf")), "%PDF-1.4");
        write(dir->filePath(QStringLiteral(".hidden")), "x");
        write(dir->filePath(QStringLiteral("Thumbs.db")), "thumbnails");
        write(dir->filePath(QStringLiteral("truncated.jpg")), jpeg(2).left(200));
        QVERIFY(::mkfifo(QFile::encodeName(dir->filePath(QStringLiteral("pipe"))).constData(), 0600) == 0);
        QVERIFY(QDir(folder).mkdir(QStringLiteral("sub")));
        write(dir->filePath(QStringLiteral("sub/inner.jpg")), jpeg(3));

        shell->queueFolder(folder);
        shell->expectInformation(QStringLiteral("Импортировано документов: 4"));
        frm->actImport->trigger();
        const auto boxes = shell->calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.size(), 1);
        // The failed file is named with its reason.
        const QString text = boxes[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("Импортировано документов: 4\nНе удалось импортировать: 1\n"
                                                "truncated.jpg: Не удается прочитать изображение")),
                 qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("Изображение JPEG обрезано: файл записан не до конца.")), qPrintable(text));
        QCOMPARE(boxes[0].caption, QStringLiteral("Импорт документов из папки"));
        QCOMPARE(boxes[0].icon, Shell::Icon::Information);
        QCOMPARE(shell->calls(ScriptedShell::Call::Kind::ChooseFolder).first().caption,
                 QStringLiteral("Выберите папку, документы из которой желаете занести в базу данных"));
        QCOMPARE(count("documents"), 4);
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM documents d WHERE EXISTS "
                                                "(SELECT 1 FROM photos p WHERE p.doc_id = d.id)")),
                 QStringLiteral("4"));
        QCOMPARE(fixture->scalar(QStringLiteral("SELECT thumb FROM photos WHERE format = 0 AND thumb = 'db'")),
                 QStringLiteral("db"));
        QCOMPARE(frm->sbStatus->panelText(0), QStringLiteral("Документов: 4"));
        QCOMPARE(frm->sbStatus->panelText(1), QString());
        QCOMPARE(cardsShown, 0);
    }

    void emptyFolder()
    {
        shell->queueFolder(dir->path());
        shell->expectInformation(QStringLiteral("Импортировано документов: 0"));
        frm->actImport->trigger();
        QCOMPARE(shell->messageTexts(), QStringList{QStringLiteral("Импортировано документов: 0")});
    }

    // Esc in the middle: the file being stored is the last; what the message
    // counts is what the catalogue holds, every document with its copy; the main
    // window could not be closed meanwhile.
    void stopInTheMiddle()
    {
        const int files = 60;
        for (int i = 0; i < files; ++i)
            write(dir->filePath(QStringLiteral("ф.%1.jpg").arg(i)), jpeg(i));
        QTimer::singleShot(0, [this] {
            frm->close();
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(frm, &esc);
        });
        shell->queueFolder(dir->path());
        shell->expectInformation(QStringLiteral("Импортировано документов: "));
        frm->actImport->trigger();
        QVERIFY(frm->isVisible());
        const QString text = shell->messageTexts().value(0);
        QVERIFY2(text.startsWith(QStringLiteral("Импортировано документов: ")), qPrintable(text));
        const int imported = text.section(QLatin1Char(' '), 2).toInt();
        QVERIFY2(imported >= 1 && imported < files, qPrintable(text));
        QCOMPARE(count("documents"), imported);
        QCOMPARE(count("photos"), imported);
    }
};

QTEST_MAIN(AcquisitionCommandsTest)
#include "test_acquisition_commands.moc"
