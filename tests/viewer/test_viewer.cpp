// The image viewer on a real catalogue: documents with copies stored in the
// embedded server, pictures made by the test, the window on Qt's offscreen
// platform driven through its buttons and keys.
#include "Catalog/Card/PreviewFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/ImageView.h"
#include "Platform/Widgets/TransitionOverlay.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/CatalogFixture.h"

#include <QBuffer>
#include <QImageReader>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QImage picture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The copy is lossy JPEG, so the viewer tests compare only sizes, never colours.
QByteArray jpegOf(const QImage& image) { return Imaging::JpegCodec::encode(image, Imaging::JpegSettings()); }

QByteArray pngOf(const QImage& image)
{
    // The image is saved through a QBuffer into the byte array, and the buffer must be open for
    // writing before save() is called.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString zoomText(double percent)
{
    // Builds the expected text of zoom panel 0 with one decimal and the system locale's separator,
    // so 150 becomes 150 and one zero decimal followed by %.
    return QStringLiteral("Масштаб: ") + QLocale::system().toString(percent, 'f', 1) + QLatin1Char('%');
}

} // namespace

class ViewerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedShell> shell;
    // The shell is scoped over the ScriptedShell. It is declared after that shell, so it is
    // destroyed first, and cleanup resets the two in the same order.
    std::unique_ptr<ScopedShell> useShell;
    // The fixture is made once per test case and lives until cleanupTestCase.
    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // The viewer is recreated by init for every test and deleted by cleanup.
    TPreviewFrm* viewer = nullptr;

    // This is the document query the viewer uses by default; windowAtStart checks that FDocs
    // starts as this query.
    Data::Query* docs() const { return DBMod->myDocs; }

    int addDocument(const QString& caption, const QString& sheet = QStringLiteral("1"))
    {
        // The fund, inventory, file and date are fixed, so panel 2 reads "Ф.12, Оп.3, Д.45, Л."
        // followed by the sheet.
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption, fnum, onum, dnum, list, custom_date) "
                                                "VALUES (?, '12', '3', '45', ?, '01.02.1931')"),
                                 QVariantList{caption, sheet});
        // The new document's id is taken as the largest id in the table.
        return fixture->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt();
    }
    void addCopy(int docId, const QByteArray& bytes, int format = TDBMod::pfJpeg, const QString& thumb = {})
    {
        // The thumb is stored as UTF-8 bytes. Only as-is copies are given a thumb in
        // firstCopyAsStored.
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, ?, ?, ?)"),
                                 QVariantList{docId, bytes, thumb.toUtf8(), format});
    }
    // Documents with one small JPEG each, in the order given.
    QList<int> addPictures(int count)
    {
        // The colours repeat every five documents through i % 5.
        static const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
        QList<int> ids;
        for (int i = 0; i < count; ++i) {
            ids << addDocument(QStringLiteral("Документ %1").arg(i + 1));
            addCopy(ids.last(), jpegOf(picture(QSize(320, 200), colours[i % 5])));
        }
        return ids;
    }
    void openDocs()
    {
        // Closing and reopening the query makes it re-read the rows inserted since it was last
        // opened.
        docs()->close();
        docs()->open();
    }

    // Shows the viewer as its caller does, without waiting in a modal loop.
    void showViewer(int atRow = 0)
    {
        openDocs();
        // The row is chosen before FormShow, so the viewer opens on that document.
        docs()->moveTo(atRow);
        viewer->FormShow();
        viewer->show();
        // The viewer starts with a different title (see windowAtStart). Polling until the
        // "Просмотр: " prefix appears waits for a document to be shown.
        QTRY_VERIFY(viewer->windowTitle().startsWith(QStringLiteral("Просмотр: ")));
    }
    // This reads the current row of the data module's query, not of FDocs, so the selection tests
    // check captions instead.
    int shownId() const { return docs()->fieldByName(QStringLiteral("id"))->asInteger(); }
    // One tick of the slideshow timer, at once.
    void tick() { QVERIFY(QMetaObject::invokeMethod(viewer->tmTimer, "timeout")); }
    // Panel 0 holds the zoom, panel 1 the caption and date, and panel 2 the archive address.
    QString panel(int i) const { return viewer->sbPanels[i]->text(); }
    void press(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the image view, which is where the viewer takes its keys.
        QTest::keyClick(viewer->imgView, Qt::Key(code), modifiers);
    }

private slots:
    void initTestCase()
    {
        fixture = std::make_unique<TestSupport::CatalogFixture>();
    }
    void init()
    {
        // A fresh shell per test keeps the recorded calls and queued answers of one test out of
        // the next.
        shell = std::make_unique<ScriptedShell>();
        useShell = std::make_unique<ScopedShell>(*shell);
        // Photos are deleted before documents, and both tables are emptied so each test builds its
        // own catalogue.
        DBMod->MyServer->execute(QStringLiteral("DELETE FROM photos"));
        DBMod->MyServer->execute(QStringLiteral("DELETE FROM documents"));
        // 0 is the cut, so no transition plays unless a test asks for one.
        TransitionType = 0;
        RandomTransition = false;
        viewer = new TPreviewFrm;
    }
    void cleanup()
    {
        // The viewer is deleted before the query it reads is closed and before the shell scope
        // ends.
        delete viewer;
        viewer = nullptr;
        docs()->close();
        useShell.reset();
        shell.reset();
    }
    void cleanupTestCase() { fixture.reset(); }

    void windowAtStart()
    {
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр изображения"));
        QCOMPARE(viewer->FDocs, docs());
        // The 3000 ms interval matches slider position 3; slideshow_data shows each position as a
        // whole number of seconds.
        QCOMPARE(viewer->tmTimer->interval(), 3000);
        QVERIFY(!viewer->tmTimer->isActive());
        QCOMPARE(viewer->tbPeriod->value(), 3);
        QVERIFY(viewer->chbApplyFilter->isChecked());
        QCOMPARE(viewer->imgView->filter(), Widgets::ImageView::Filter::Hermite);
        QVERIFY(viewer->btnZoomFit->isChecked());
        QVERIFY(viewer->imgView->shrinkToFit());
        QCOMPARE(viewer->pnLoading->text(), QStringLiteral("Загрузка изображения, пожалуйста подождите..."));
        QCOMPARE(viewer->btnSave->toolTip(), QStringLiteral("Сохранить в файл"));
        QCOMPARE(viewer->btnRemove->toolTip(), QStringLiteral("Удалить из подборки"));
        QCOMPARE(viewer->btnPlay->toolTip(), QStringLiteral("Автоматическая смена кадров"));
        QCOMPARE(viewer->btnZoomFit->toolTip(), QStringLiteral("Подогнать под размер окна"));
        QCOMPARE(viewer->btnFullScreen->toolTip(), QStringLiteral("Во весь экран"));
    }

    void captionAndPanels()
    {
        addPictures(1);
        // Opening from the selection adds " (в подборке)" to the title and shows Remove instead of
        // Add.
        viewer->FFromSelection = true;
        showViewer();
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: Документ 1 (в подборке)"));
        QCOMPARE(panel(0), zoomText(100));
        QCOMPARE(panel(1), QStringLiteral("Документ 1, 01.02.1931"));
        QCOMPARE(panel(2), QStringLiteral("Ф.12, Оп.3, Д.45, Л.1"));
        QVERIFY(viewer->btnRemove->isVisible());
        QVERIFY(!viewer->btnAdd->isVisible());
        QVERIFY(!viewer->pnLoading->isVisible());
        QCOMPARE(viewer->imgView->image().size(), QSize(320, 200));
        // Hiding the viewer cuts the title back to its prefix and drops the picture.
        viewer->reject();
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: "));
        QVERIFY(viewer->imgView->image().isNull());
        // Nothing of the copy stays open once the viewer is hidden.
        QVERIFY(!viewer->FImageQuery->isActive());
    }

    // Whatever field is empty, no separator is left dangling, in the panels and
    // in the name the save dialog proposes from them.
    void statusPanelsWithoutSomeFields_data()
    {
        QTest::addColumn<QStringList>("fields"); // caption, custom_date, fnum, onum, dnum
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("proposed");
        const QString order = QStringLiteral("Приказ номер 24.");
        // The proposed name is the address, an underscore and the title panel. With an empty title
        // the underscore is left out too, as in the row without title or date. The sheet is always
        // 7, from the insert below.
        QTest::newRow("every field") << QStringList{order, "01.02.1931", "12", "3", "45"} << order + ", 01.02.1931"
                                     << "Ф.12, Оп.3, Д.45, Л.7" << "Ф.12, Оп.3, Д.45, Л.7_" + order + ", 01.02.1931";
        QTest::newRow("no date") << QStringList{order, "", "12", "3", "45"} << order << "Ф.12, Оп.3, Д.45, Л.7"
                                 << "Ф.12, Оп.3, Д.45, Л.7_" + order;
        // A date of spaces counts as empty.
        QTest::newRow("blank date") << QStringList{order, "  ", "12", "3", "45"} << order << "Ф.12, Оп.3, Д.45, Л.7"
                                    << "Ф.12, Оп.3, Д.45, Л.7_" + order;
        QTest::newRow("no title") << QStringList{"", "01.02.1931", "12", "3", "45"} << "01.02.1931"
                                  << "Ф.12, Оп.3, Д.45, Л.7" << "Ф.12, Оп.3, Д.45, Л.7_01.02.1931";
        QTest::newRow("no title, no date") << QStringList{"", "", "12", "3", "45"} << ""
                                           << "Ф.12, Оп.3, Д.45, Л.7" << "Ф.12, Оп.3, Д.45, Л.7";
        QTest::newRow("no fund") << QStringList{order, "", "", "3", "45"} << order << "Оп.3, Д.45, Л.7"
                                 << "Оп.3, Д.45, Л.7_" + order;
        QTest::newRow("no inventory, no file") << QStringList{order, "1931", "12", "", ""} << order + ", 1931"
                                               << "Ф.12, Л.7" << "Ф.12, Л.7_" + order + ", 1931";
    }
    void statusPanelsWithoutSomeFields()
    {
        QFETCH(QStringList, fields);
        // The five fields are bound in column order, and the sheet is a literal 7.
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption, custom_date, fnum, onum, dnum, list) "
                                                "VALUES (?, ?, ?, ?, ?, 7)"),
                                 QVariantList(fields.begin(), fields.end()));
        addCopy(fixture->scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt(),
                jpegOf(picture(QSize(32, 20), Qt::red)));
        showViewer();
        QTEST(panel(1), "title");
        QTEST(panel(2), "address");
        viewer->btnSave->click(); // no answer queued: the dialog is cancelled
        // QList::value gives an empty call when no dialog was recorded, so the comparison fails
        // instead of reading out of range.
        QTEST(shell->calls(ScriptedShell::Call::Kind::ChooseSaveFile).value(0).dialog.fileName, "proposed");
    }

    void zoomSteps_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QList<int>>("zooms");
        // The table runs 10, 25, 50, 66, 75, 100, 150, 200, 400 %, with step 5 being 100 %.
        // Zooming in from 100 goes 150, 200, 400, then stays at 400. Zooming out goes 75, 66, 50,
        // 25, 10, then stays at 10.
        QTest::newRow("in") << int(Qt::Key_Plus) << 4 << QList<int>{150, 200, 400, 400};
        QTest::newRow("out") << int(Qt::Key_Minus) << 6 << QList<int>{75, 66, 50, 25, 10, 10};
    }
    void zoomSteps()
    {
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QList<int>, zooms);
        addPictures(2);
        showViewer();
        QCOMPARE(viewer->shownZoom(), 100.0);
        for (int i = 0; i < presses; ++i) {
            // The buttons and the keypad keys go the same way; at the end of the
            // table the key does nothing, as the disabled button.
            if (i % 2 == 0 || i == presses - 1)
                this->press(key, Qt::KeypadModifier);
            else
                (key == Qt::Key_Plus ? viewer->btnZoomIn : viewer->btnZoomOut)->click();
            // For "in" the presses are key, button, key, key. The last one, at 400 %, must leave
            // the zoom at 400.
            QCOMPARE(qRound(viewer->shownZoom()), zooms[i]);
            QCOMPARE(panel(0), zoomText(zooms[i]));
        }
        // At an end of the table, only the button leading past it is disabled.
        QVERIFY(!(key == Qt::Key_Plus ? viewer->btnZoomIn : viewer->btnZoomOut)->isEnabled());
        QVERIFY((key == Qt::Key_Plus ? viewer->btnZoomOut : viewer->btnZoomIn)->isEnabled());
        // A zoom of its own ends fitting, and the fit button says so.
        QVERIFY(!viewer->btnZoomFit->isChecked());
        QVERIFY(!viewer->imgView->shrinkToFit());
        // The keys off the keypad do not zoom.
        const int step = viewer->zoomStep();
        // The opposite key is pressed without the keypad modifier, so a zoom step here would show
        // the main keys acting too.
        this->press(key == Qt::Key_Plus ? Qt::Key_Minus : Qt::Key_Plus);
        QCOMPARE(viewer->zoomStep(), step);

        // A move starts the next image at step 5 with both buttons enabled.
        press(Qt::Key_Right);
        // The step here is 5, which is 100 %.
        QCOMPARE(viewer->zoomStep(), TPreviewFrm::DefaultZoomStep);
        QVERIFY(viewer->btnZoomIn->isEnabled() && viewer->btnZoomOut->isEnabled());
    }

    void wheelZoomsByTheSameSteps()
    {
        addPictures(1);
        showViewer();
        // The wheel moves by table steps. From step 5, +2 gives step 7 (200 %), and −9 is held at
        // step 0 (10 %).
        emit viewer->imgView->wheelZoomRequested(2);
        QCOMPARE(viewer->zoomStep(), 7);
        QCOMPARE(panel(0), zoomText(200));
        emit viewer->imgView->wheelZoomRequested(-9);
        QCOMPARE(viewer->zoomStep(), 0);
        QCOMPARE(panel(0), zoomText(10));
        QVERIFY(!viewer->btnZoomOut->isEnabled());
    }

    void navigation_data()
    {
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expected");
        QTest::newRow("right") << 3 << 0 << int(Qt::Key_Right) << 1;
        QTest::newRow("space") << 3 << 1 << int(Qt::Key_Space) << 2;
        QTest::newRow("enter") << 3 << 0 << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad enter") << 3 << 0 << int(Qt::Key_Enter) << 1;
        // Moving past either end wraps around. With a single document, both directions stay on it.
        QTest::newRow("next wraps to the first") << 3 << 2 << int(Qt::Key_Right) << 0;
        QTest::newRow("left") << 3 << 2 << int(Qt::Key_Left) << 1;
        QTest::newRow("backspace") << 3 << 1 << int(Qt::Key_Backspace) << 0;
        QTest::newRow("previous wraps to the last") << 3 << 0 << int(Qt::Key_Left) << 2;
        QTest::newRow("home") << 3 << 2 << int(Qt::Key_Home) << 0;
        QTest::newRow("end") << 3 << 0 << int(Qt::Key_End) << 2;
        QTest::newRow("one document, next") << 1 << 0 << int(Qt::Key_Right) << 0;
        QTest::newRow("one document, previous") << 1 << 0 << int(Qt::Key_Left) << 0;
        QTest::newRow("other keys do nothing") << 3 << 1 << int(Qt::Key_A) << 1;
    }
    void navigation()
    {
        QFETCH(int, documents);
        QFETCH(int, start);
        QFETCH(int, key);
        QFETCH(int, expected);
        const QList<int> ids = addPictures(documents);
        showViewer(start);
        QCOMPARE(shownId(), ids[start]);
        // Clearing the title means the later check proves the document was shown again, even when
        // the move stays on the same document.
        viewer->setWindowTitle(QString());
        this->press(key);
        QCOMPARE(shownId(), ids[expected]);
        // For the ignored key the title stays empty, so only the id is checked.
        if (key != Qt::Key_A) // shown again, even the same document
            QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: Документ %1").arg(expected + 1));
    }

    void aMoveDuringALoadFollowsIt()
    {
        const QList<int> ids = addPictures(4);
        showViewer();
        // The key arrives while the next image loads (the load paints its text first).
        QCoreApplication::postEvent(viewer->imgView, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
        QCoreApplication::postEvent(viewer->imgView, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier));
        viewer->btnNext->click();
        QCOMPARE(shownId(), ids[2]);
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: Документ 3"));
    }

    // A key pressed in a dialog over the viewer (the save dialog) closes that
    // dialog on its press; its release then reaches the viewer, which must not
    // act on it. A key pressed in the viewer afterwards works as ever.
    void keysPressedInADialogDoNothingHere_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter saves") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter saves") << int(Qt::Key_Enter);
        QTest::newRow("Esc cancels") << int(Qt::Key_Escape);
        QTest::newRow("Space on the focused button") << int(Qt::Key_Space);
    }
    void keysPressedInADialogDoNothingHere()
    {
        QFETCH(int, key);
        const QList<int> ids = addPictures(3);
        showViewer(1);
        // The dialog is the viewer's child, and its button is the default, so Return and Enter
        // accept it while Escape rejects it.
        QDialog dialog(viewer);
        auto* save = new QPushButton(QStringLiteral("Сохранить"), &dialog);
        save->setDefault(true);
        connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
        dialog.show();
        save->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        QTest::keyPress(save, Qt::Key(key));
        // Space clicks a button only on release, so its press leaves the dialog open.
        if (key != Qt::Key_Space)
            QVERIFY(!dialog.isVisible()); // closed on the press
        // Hiding the dialog covers the Space row, whose press left it open.
        dialog.hide();
        // The release reaches the image view without a matching press there; the viewer must stay
        // on the same document and remain open.
        QTest::keyRelease(viewer->imgView, Qt::Key(key));

        QVERIFY(viewer->isVisible());
        QCOMPARE(shownId(), ids[1]);
        press(Qt::Key_Right);
        QCOMPARE(shownId(), ids[2]);
        press(Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());
    }

    void slideshow_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("interval");
        QTest::newRow("1") << 1 << 1000;
        QTest::newRow("3") << 3 << 3000;
        QTest::newRow("5") << 5 << 5000;
    }
    void slideshow()
    {
        QFETCH(int, position);
        QFETCH(int, interval);
        const QList<int> ids = addPictures(2);
        showViewer();
        viewer->btnPlay->click();
        QVERIFY(viewer->tmTimer->isActive());
        QVERIFY(viewer->tbPeriod->isVisible());
        viewer->tbPeriod->setValue(1);
        // QSlider emits valueChanged only when the value changes. Going through 1 first makes the
        // row at 3, which is already the default, run the handler too.
        viewer->tbPeriod->setValue(position);
        QCOMPARE(viewer->tmTimer->interval(), interval);
        // A tick moves on and the timer starts again once the image is shown;
        // the loading panel stays away while playing.
        tick();
        // One tick moves from the first document to the second.
        QCOMPARE(shownId(), ids[1]);
        QVERIFY(viewer->tmTimer->isActive());
        QVERIFY(!viewer->pnLoading->isVisible());
        viewer->btnPlay->click();
        QVERIFY(!viewer->tmTimer->isActive());
        QVERIFY(!viewer->tbPeriod->isVisible());
    }

    void slideshowStopsBeforeAnErrorBox()
    {
        addPictures(2);
        showViewer();
        viewer->btnPlay->click();
        bool playingAtTheBox = true;
        // The timer's state is recorded at the moment the message box is asked for. The flag
        // starts true, so the check fails if no box is shown at all.
        shell->onCall = [&](const ScriptedShell::Call&) { playingAtTheBox = viewer->tmTimer->isActive(); };
        shell->expectError();
        // With the photos table renamed, loading the next copy fails. The table is renamed back so
        // later tests and cleanup find it.
        DBMod->MyServer->execute(QStringLiteral("RENAME TABLE photos TO photos_away"));
        tick();
        DBMod->MyServer->execute(QStringLiteral("RENAME TABLE photos_away TO photos"));
        QCOMPARE(shell->calls(ScriptedShell::Call::Kind::Message).size(), 1);
        QVERIFY(!playingAtTheBox);
        QVERIFY(!viewer->btnPlay->isChecked());
        QVERIFY(!viewer->tmTimer->isActive());
    }

    void fullScreenAndEscape()
    {
        addPictures(1);
        showViewer();
        // The state before full screen is saved so that leaving full screen can be checked against
        // it.
        const Qt::WindowStates before = viewer->windowState();
        viewer->btnFullScreen->click();
        QVERIFY(viewer->windowState() & Qt::WindowFullScreen);
        QVERIFY(viewer->pnToolbar->isHidden());
        QVERIFY(viewer->sbStatus->isHidden());
        // The loading panel stays in the middle of the picture's room.
        QTRY_VERIFY((viewer->pnLoading->geometry().center() - viewer->imgView->rect().center()).manhattanLength() <= 2);
        // In full screen, Escape leaves full screen only; the viewer stays open.
        press(Qt::Key_Escape);
        QCOMPARE(viewer->windowState(), before);
        QVERIFY(!viewer->btnFullScreen->isChecked());
        QVERIFY(viewer->pnToolbar->isVisible());
        QVERIFY(viewer->sbStatus->isVisible());
        QVERIFY(viewer->isVisible());
        // A double-click outside full screen does nothing; inside it leaves.
        emit viewer->imgView->doubleClicked(QPointF());
        QVERIFY(!(viewer->windowState() & Qt::WindowFullScreen));
        viewer->btnFullScreen->click();
        emit viewer->imgView->doubleClicked(QPointF());
        QVERIFY(!(viewer->windowState() & Qt::WindowFullScreen));
        QVERIFY(viewer->pnToolbar->isVisible());
        // Outside full screen, Escape closes the viewer as rejected.
        press(Qt::Key_Escape);
        QVERIFY(!viewer->isVisible());
        QCOMPARE(viewer->result(), int(QDialog::Rejected));
    }

    void firstCopyAsStored_data()
    {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("jpeg page") << jpegOf(picture(QSize(120, 90), Qt::red)) << int(TDBMod::pfJpeg) << QSize(120, 90);
        // A PNG stored as is is still decoded and shown at its own size.
        QTest::newRow("png stored as is") << pngOf(picture(QSize(64, 48), Qt::blue)) << int(TDBMod::pfFileAsIs)
                                          << QSize(64, 48);
        // Bytes that no image reader decodes are shown as no picture, with a size of 0 × 0.
        QTest::newRow("pdf stored as is") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n") << int(TDBMod::pfFileAsIs)
                                          << QSize(0, 0);
        // A format of −1 means no photo row is added at all.
        QTest::newRow("no copy") << QByteArray() << -1 << QSize(0, 0);
    }
    void firstCopyAsStored()
    {
        QFETCH(QByteArray, first);
        QFETCH(int, format);
        QFETCH(QSize, shown);
        // A document with a picture comes first, so the viewer reaches the checked one by moving
        // right and then moves back to a picture.
        const int before = addDocument(QStringLiteral("С картинкой"));
        addCopy(before, jpegOf(picture(QSize(200, 100), Qt::green)));
        const int id = addDocument(QStringLiteral("Проверяемый"));
        if (format >= 0) {
            // Only as-is copies get a thumb.
            addCopy(id, first, format, format == TDBMod::pfFileAsIs ? QStringLiteral("x") : QString());
            addCopy(id, jpegOf(picture(QSize(30, 30), Qt::black))); // a later copy is never shown
        }
        showViewer();
        press(Qt::Key_Right);
        QCOMPARE(shownId(), id);
        QCOMPARE(viewer->imgView->image().size(), shown);
        // A 0 × 0 QSize is empty, so these rows expect no picture.
        const bool picture = !shown.isEmpty();
        QCOMPARE(viewer->pnNoCopy->isVisible(), !picture);
        QCOMPARE(viewer->pnNoCopy->text(), QStringLiteral("Нет электронной копии"));
        QCOMPARE(viewer->btnSave->isEnabled(), picture);
        QCOMPARE(viewer->hasPicture(), picture);
        // The copy's query is closed after every load, whether or not a picture resulted.
        QVERIFY(!viewer->FImageQuery->isActive());
        press(Qt::Key_Left);
        // Moving back to a picture enables Save again and hides the no-copy panel.
        QVERIFY(viewer->btnSave->isEnabled());
        QVERIFY(!viewer->pnNoCopy->isVisible());
    }

    void aDamagedCopyIsReportedOverItsOwnDocument()
    {
        addPictures(1);
        const int id = addDocument(QStringLiteral("Повреждённая копия"));
        const QByteArray whole = jpegOf(picture(QSize(320, 200), Qt::magenta));
        // Half of a JPEG cannot be decoded in full.
        addCopy(id, whole.left(whole.size() / 2));
        showViewer();
        // The slideshow is playing so the test also checks that the decoding error stops it.
        viewer->btnPlay->click();
        shell->expectError(QStringLiteral("JPEG"));
        press(Qt::Key_Right);
        QCOMPARE(shell->calls(ScriptedShell::Call::Kind::Message).size(), 1);
        // The title names the damaged document, not the one shown before it.
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: Повреждённая копия"));
        QVERIFY(viewer->imgView->image().isNull());
        QVERIFY(viewer->pnNoCopy->isVisible());
        QVERIFY(!viewer->btnSave->isEnabled());
        QVERIFY(!viewer->tmTimer->isActive());
    }

    void bigJpegIsDecodedAsFinelyAsShown()
    {
        const int id = addDocument(QStringLiteral("Большая страница"));
        addCopy(id, jpegOf(picture(QSize(4000, 3000), Qt::darkGreen)));
        showViewer();
        // Fitted into a window of about 750 × 500, a quarter of the page is decoded.
        QCOMPARE(viewer->imgView->image().size(), QSize(1000, 750));
        const double fitted = viewer->shownZoom();
        QVERIFY2(fitted > 10 && fitted < 25, qPrintable(QString::number(fitted)));
        QCOMPARE(panel(0), zoomText(fitted));
        // The zoom table's 150 % needs the whole page.
        viewer->btnZoomIn->click();
        QCOMPARE(viewer->imgView->image().size(), QSize(4000, 3000));
        QCOMPARE(viewer->shownZoom(), 150.0);
        // 25 % makes do with what is decoded.
        for (int i = 0; i < 5; ++i)
            viewer->btnZoomOut->click();
        QCOMPARE(viewer->shownZoom(), 25.0);
    }

    void transitions_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<bool>("random");
        QTest::newRow("cross-fade") << 1 << false;
        QTest::newRow("the last effect") << 25 << false;
        // A setting of 40 matches no effect. With random on, each move writes a new effect below
        // 25 into TransitionType.
        QTest::newRow("random") << 40 << true;
    }
    void transitions()
    {
        QFETCH(int, setting);
        QFETCH(bool, random);
        TransitionType = quint16(setting);
        RandomTransition = random;
        addPictures(3);
        showViewer();
        for (int move = 0; move < 3; ++move) {
            press(Qt::Key_Right);
            // Every effect but the cut plays over the picture.
            QCOMPARE(viewer->transition->isPlaying(), TransitionType != 0);
            if (random)
                QVERIFY(TransitionType < 25);
            else
                QCOMPARE(int(TransitionType), setting);
            // The effect lasts 400 ms, however few frames were painted.
            QTRY_VERIFY_WITH_TIMEOUT(!viewer->transition->isPlaying(), 1500);
        }
    }

    void smoothing()
    {
        // Smoothing is switched on the viewer even before it is shown.
        viewer->chbApplyFilter->click();
        QCOMPARE(viewer->imgView->filter(), Widgets::ImageView::Filter::None);
        viewer->chbApplyFilter->click();
        QCOMPARE(viewer->imgView->filter(), Widgets::ImageView::Filter::Hermite);
    }

    void emptiedDocumentsCloseTheViewer()
    {
        addPictures(2);
        showViewer();
        // The viewer's query is closed under it, and its next move closes the viewer.
        docs()->close();
        press(Qt::Key_Right);
        QVERIFY(!viewer->isVisible());
    }

    // ---- over the selection, as the selection window opens it ----------------------

    void removeShowsTheFollowingDocument_data()
    {
        QTest::addColumn<int>("documents");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("shownAfter");
        // Removing a document shows the one after it. Removing the last shows the one before, and
        // removing the only one closes the viewer.
        QTest::newRow("first") << 3 << 0 << QStringLiteral("Документ 2");
        QTest::newRow("middle") << 3 << 1 << QStringLiteral("Документ 3");
        QTest::newRow("last: the one before") << 3 << 2 << QStringLiteral("Документ 2");
        QTest::newRow("the only one: the viewer closes") << 1 << 0 << QString();
    }
    void removeShowsTheFollowingDocument()
    {
        QFETCH(int, documents);
        QFETCH(int, row);
        QFETCH(QString, shownAfter);
        QStringList ids;
        for (int id : addPictures(documents))
            ids << QString::number(id);
        // SelectionForm is a global, so it is deleted and reset to null at the end for later
        // tests.
        SelectionForm = new TSelectionForm;
        // The ids are passed as one comma-separated list.
        SelectionForm->AddDocuments(ids.join(QStringLiteral(", ")));
        // As the selection window does when it opens the viewer.
        connect(viewer, &TPreviewFrm::RemovedFromSelection, SelectionForm, &TSelectionForm::RemoveDocument);
        Data::Query* selection = SelectionForm->mySelect;
        viewer->FFromSelection = true;
        // Here the viewer reads the selection's query, so captions are checked instead of shownId.
        viewer->FDocs = selection;
        selection->moveTo(row);
        viewer->FormShow();
        viewer->show();
        QTRY_VERIFY(viewer->windowTitle().endsWith(QStringLiteral(" (в подборке)")));
        QVERIFY(viewer->btnRemove->isVisible());

        viewer->btnRemove->click();
        // The selection's id list loses exactly one id.
        QCOMPARE(SelectionForm->FIdList.split(QStringLiteral(", "), Qt::SkipEmptyParts).size(), documents - 1);
        if (shownAfter.isEmpty()) {
            QVERIFY(!viewer->isVisible());
        } else {
            QVERIFY(viewer->isVisible());
            QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: ") + shownAfter + QStringLiteral(" (в подборке)"));
            // The selection's grid follows the viewer.
            QCOMPARE(selection->fieldByName(QStringLiteral("caption"))->asString(), shownAfter);
        }
        viewer->reject();
        delete SelectionForm;
        SelectionForm = nullptr;
    }

    void theSelectionsDoubleClickOpensTheViewer()
    {
        QStringList ids;
        for (int id : addPictures(3))
            ids << QString::number(id);
        SelectionForm = new TSelectionForm;
        SelectionForm->AddDocuments(ids.join(QStringLiteral(", ")));
        SelectionForm->mySelect->moveTo(1);
        SelectionForm->show();
        QVERIFY(QTest::qWaitForWindowExposed(SelectionForm));
        // The global PreviewFrm is pointed at this test's viewer so the double-click opens it.
        PreviewFrm = viewer;
        QString shownCaption;
        bool fromSelection = false;
        // The double-click returns only once the viewer has closed, so these checks run from a
        // queued call inside that wait. The call moves right and then presses Escape, which closes
        // the viewer.
        QTimer::singleShot(0, viewer, [&] {
            QVERIFY(QTest::qWaitFor([&] { return viewer->windowTitle().startsWith(QStringLiteral("Просмотр: ")); }));
            shownCaption = viewer->windowTitle();
            // The viewer must be reading the selection's own query and offer Remove.
            fromSelection = viewer->FDocs == SelectionForm->mySelect && viewer->btnRemove->isVisible();
            press(Qt::Key_Right); // the grid follows the viewer
            press(Qt::Key_Escape);
        });
        SelectionForm->grSelectionDblClick();
        QCOMPARE(shownCaption, QStringLiteral("Просмотр: Документ 2 (в подборке)"));
        QVERIFY(fromSelection);
        // The move made in the viewer moved the selection's current row too.
        QCOMPARE(SelectionForm->mySelect->recNo(), 2);
        // Closing the viewer cut its title back to the prefix.
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Просмотр: "));
        // Back in front once the viewer closes, not left behind the main window.
        QTRY_COMPARE(QApplication::activeWindow(), SelectionForm);
        // The global is cleared before the form is deleted so later tests see neither.
        PreviewFrm = nullptr;
        delete SelectionForm;
        SelectionForm = nullptr;
    }

    void saveWritesTheWholePicture_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QByteArray>("kind");
        // The proposal ends in the date: its ".1931" is no picture kind, so the
        // chosen format's extension follows it.
        QTest::newRow("proposed name, PNG") << QString() << 1
                                            << QStringLiteral("Ф.12, Оп.3, Д.45, Л.1_Большая страница, 01.02.1931.png")
                                            << QByteArray("png");
        QTest::newRow("typed with an extension") << QStringLiteral("страница.jpg") << 0 << QStringLiteral("страница.jpg")
                                                 << QByteArray("jpeg");
        // ':' and '?' in a typed name become '_'.
        QTest::newRow("unsafe characters") << QStringLiteral("a:b?.bmp") << 3 << QStringLiteral("a_b_.bmp")
                                           << QByteArray("bmp");
    }
    void saveWritesTheWholePicture()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QFETCH(QByteArray, kind);
        const int id = addDocument(QStringLiteral("Большая страница"));
        addCopy(id, jpegOf(picture(QSize(2400, 1800), Qt::darkBlue)));
        showViewer();
        // The picture is shown reduced, yet the file written must have the full size.
        QVERIFY(viewer->imgView->image().width() < 2400); // shown reduced
        QTemporaryDir dir;
        const QString proposed = QStringLiteral("Ф.12, Оп.3, Д.45, Л.1_Большая страница, 01.02.1931");
        // The queued answer is the path and filter that the next save dialog returns.
        shell->queueFile(dir.filePath(typed.isEmpty() ? proposed : typed), filter);
        viewer->btnSave->click();
        const QList<ScriptedShell::Call> dialogs = shell->calls(ScriptedShell::Call::Kind::ChooseSaveFile);
        QCOMPARE(dialogs.size(), 1);
        // The dialog proposes the name without an extension.
        QCOMPARE(dialogs[0].dialog.fileName, proposed);
        QImageReader reader(dir.filePath(written));
        QCOMPARE(reader.format(), kind);
        // The file read back has the expected format and the full 2400 × 1800 size.
        QCOMPARE(reader.size(), QSize(2400, 1800));
    }

    void saveCancelledWritesNothing()
    {
        addPictures(1);
        showViewer();
        QTemporaryDir dir;
        // The save dialog's folder is set to an empty temporary directory, so any file written
        // would show there.
        DBMod->dlgSave.folder = dir.path();
        viewer->btnSave->click(); // no answer queued: the dialog is cancelled
        QCOMPARE(shell->calls(ScriptedShell::Call::Kind::ChooseSaveFile).size(), 1);
        QVERIFY(QDir(dir.path()).isEmpty());
    }
};

// QTEST_MAIN supplies main() and the application. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(ViewerTest)
#include "test_viewer.moc"
