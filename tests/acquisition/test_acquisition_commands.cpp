// The main window's commands that make documents from a file, a scanned page and
// a whole folder: the card afterwards, nothing for a cancelled scan, the folder's
// regular files only, the failures named, a stop in the middle of a folder and
// the Esc keys that must not stop it, and the fund tree after a folder import.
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
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QTreeWidget>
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

QString write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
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

    // Runs `during` once, inside the import, when the first file has been stored:
    // the import is still going then, whatever the machine's speed.
    void importWhile(const QString& folder, const std::function<void()>& during)
    {
        QTimer watch;
        bool done = false;
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!done && frm->sbStatus->panelText(1).startsWith(QStringLiteral("Обрабатывается файл: "))) {
                done = true;
                during();
            }
        });
        watch.start(1);
        shell->queueFolder(folder);
        frm->actImport->trigger();
        QVERIFY(done);
    }

    void writeFiles(int files)
    {
        for (int i = 0; i < files; ++i)
            write(dir->filePath(QStringLiteral("ф.%1.jpg").arg(i)), jpeg(i));
    }

    // Esc in the middle: the file being stored is the last; the message says the
    // import was stopped and how many files were left, and counts what the
    // catalogue holds, every document with its copy; the main window could not be
    // closed meanwhile.
    void stopInTheMiddle()
    {
        const int files = 60;
        writeFiles(files);
        shell->expectInformation(QStringLiteral("Импорт прерван."));
        importWhile(dir->path(), [this] {
            frm->close();
            QTest::keyClick(frm, Qt::Key_Escape);
        });
        QVERIFY(frm->isVisible());
        const QStringList lines = shell->messageTexts().value(0).split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 2);
        const QString leftText = QStringLiteral("Импорт прерван. Осталось необработанных файлов: ");
        QVERIFY2(lines[0].startsWith(leftText) && lines[0].endsWith(QLatin1Char('.')), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith(QStringLiteral("Импортировано документов: ")), qPrintable(lines[1]));
        const int left = lines[0].mid(leftText.size()).chopped(1).toInt();
        const int imported = lines[1].section(QLatin1Char(' '), 2).toInt();
        QVERIFY2(imported >= 1 && left >= 1, qPrintable(lines.join(QLatin1Char('/'))));
        QCOMPARE(imported + left, files);
        QCOMPARE(count("documents"), imported);
        QCOMPARE(count("photos"), imported);
    }

    // "Прервать" clicked with the mouse, the click handed to the main window as
    // the window system does: the import stops after the file being stored.
    void stopClickedWithTheMouse()
    {
        const int files = 60;
        writeFiles(files);
        shell->expectInformation(QStringLiteral("Импорт прерван."));
        importWhile(dir->path(), [this] {
            auto* stop = frm->findChild<QPushButton*>(QStringLiteral("btnStopImport"));
            QVERIFY(stop && stop->isVisible() && stop->isEnabled());
            QTest::mouseClick(frm->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              stop->mapTo(frm, stop->rect().center()));
            QVERIFY(!stop->isEnabled());
        });
        const QString message = shell->messageTexts().value(0);
        QVERIFY2(message.startsWith(QStringLiteral("Импорт прерван. Осталось необработанных файлов: ")), qPrintable(message));
        QVERIFY2(count("documents") < files, qPrintable(message));
        QCOMPARE(frm->findChild<QPushButton*>(QStringLiteral("btnStopImport")), nullptr);
    }

    // An Esc that closes something else during the import leaves it running;
    // the next one meant for the main window would stop it.
    void escClosingSomethingElseDoesNotStop_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a menu") << "menu";
        QTest::newRow("a dialog") << "dialog";
        QTest::newRow("a tip") << "tip";
    }
    void escClosingSomethingElseDoesNotStop()
    {
        QFETCH(QString, what);
        const int files = 12;
        writeFiles(files);
        shell->expectInformation(QStringLiteral("Импортировано документов: %1").arg(files));
        importWhile(dir->path(), [&] {
            if (what == QLatin1String("menu")) {
                QMenu menu(frm);
                menu.addAction(QStringLiteral("Пункт"));
                menu.popup(frm->mapToGlobal(QPoint(40, 40)));
                QCOMPARE(QApplication::activePopupWidget(), &menu);
                // The window system gives the key to the window under the menu.
                QTest::keyClick(frm->windowHandle(), Qt::Key_Escape);
                menu.close();
            } else if (what == QLatin1String("dialog")) {
                QDialog dialog(frm);
                QTimer::singleShot(0, &dialog, [&dialog] {
                    QTest::keyClick(&dialog, Qt::Key_Escape);
                    if (dialog.isVisible()) // the key never reached it
                        dialog.accept();
                });
                QCOMPARE(dialog.exec(), int(QDialog::Rejected));
            } else {
                QToolTip::showText(frm->mapToGlobal(QPoint(40, 40)), QStringLiteral("Подсказка"), frm);
                QVERIFY(QToolTip::isVisible());
                QTest::keyClick(frm, Qt::Key_Escape);
                QTRY_VERIFY(!QToolTip::isVisible());
            }
        });
        QCOMPARE(shell->messageTexts(), QStringList{QStringLiteral("Импортировано документов: %1").arg(files)});
        QCOMPARE(count("documents"), files);
    }

    // Documents imported into new funds show in the fund tree at once, under the
    // levels already read; the node the user had selected stays selected.
    void importShowsNewAddressesInTheTree()
    {
        for (const char* name : {"Ф.2.Оп.1.Д.1.Л.1.Было.jpg", "Ф.2.Оп.3.Д.1.Л.1.Было.jpg"})
            DBMod->ImportFile(write(dir->filePath(QString::fromUtf8(name)), jpeg(1)));
        frm->actFonds->trigger();
        QTreeWidget* tree = frm->tvNavTree;
        QTreeWidgetItem* top = tree->topLevelItem(0);
        QTreeWidgetItem* fund2 = top->child(0);
        QCOMPARE(fund2->text(0), QStringLiteral("Ф.2"));
        fund2->setExpanded(true); // its inventories read; Оп.1 and Оп.3 not yet
        tree->setCurrentItem(fund2);
        const QString title = frm->windowTitle();

        QTemporaryDir folder;
        for (const char* name : {"Ф.7.Оп.1.Д.3.Л.1.А.jpg", "Ф.7.Оп.2.Д.1.Л.1.Б.jpg", "Ф.2.Оп.5.Д.1.Л.1.В.jpg",
                                 "Ф.2.Оп.1.Д.9.Л.1.Г.jpg", "Ф.8.Оп.1.Д.1.Л.1.Д.jpg", "Ф.7.Оп.1.Д.3.Л.2.Е.jpg"})
            write(folder.filePath(QString::fromUtf8(name)), jpeg(2));
        shell->queueFolder(folder.path());
        shell->expectInformation(QStringLiteral("Импортировано документов: 6"));
        frm->actImport->trigger();

        auto texts = [](const QTreeWidgetItem* node) {
            QStringList out;
            for (int i = 0; i < node->childCount(); ++i)
                out << node->child(i)->text(0);
            return out;
        };
        QVERIFY(top->isExpanded());
        QStringList funds = texts(top);
        QCOMPARE(funds.takeFirst(), QStringLiteral("Ф.2"));
        funds.sort();
        QCOMPARE(funds, (QStringList{"Ф.7", "Ф.8"}));
        QCOMPARE(texts(fund2), (QStringList{"Оп.1", "Оп.3", "Оп.5"}));
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{fund2});
        QCOMPARE(frm->windowTitle(), title);
        // The new nodes read their levels when first opened, as the others do.
        QTreeWidgetItem* fund7 = top->child(texts(top).indexOf(QStringLiteral("Ф.7")));
        fund7->setExpanded(true);
        QCOMPARE(texts(fund7), (QStringList{"Оп.1", "Оп.2"}));
        fund7->child(0)->setExpanded(true);
        QCOMPARE(texts(fund7->child(0)), QStringList{"Д.3"});
        fund2->child(0)->setExpanded(true);
        QCOMPARE(texts(fund2->child(0)), (QStringList{"Д.1", "Д.9"}));
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{fund2});
    }
};

QTEST_MAIN(AcquisitionCommandsTest)
#include "test_acquisition_commands.moc"
