// The card's electronic-copy page on a real catalogue, with real picture files:
// browsing the copies, adding them from files, deleting, saving, opening,
// copying and printing them (into real PDF files), and what the document's
// `file` mark says afterwards, whatever way the card is left.
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/DbEdit.h"
#include "Platform/Widgets/DbMemo.h"
#include "Platform/Widgets/ImageView.h"
#include "support/FakePrograms.h"
#include "support/MainWindowFixture.h"
#include "support/SaneTestDevices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using Call = ScriptedShell::Call;

namespace {

const QDateTime ScanTime(QDate(2024, 3, 5), QTime(14, 30, 0));
const QDateTime OldScan(QDate(2001, 1, 2), QTime(9, 0, 0));
const QRgb Red = Red;

// The colour in the middle of a picture, to tell copies apart.
QRgb middle(const QImage& image) { return image.pixel(image.width() / 2, image.height() / 2); }

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) < 16 && qAbs(qGreen(a) - qGreen(b)) < 16 && qAbs(qBlue(a) - qBlue(b)) < 16;
}

const QStringList WhitePages{QStringLiteral("mode Color"), QStringLiteral("test-picture \"Solid white\"")};

void setScannerOption(const char* name, const QVariant& value)
{
    Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(0);
    scanner.setValue(scanner.optionIndex(name), value);
}

int pdfPages(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    return int(QString::fromLatin1(file.readAll()).count(page));
}

} // namespace

class CardCopiesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    ScriptedShell* shell = nullptr;
    TUnitFrm* card = nullptr;

    Data::Query* thumbs() const { return DBMod->myThumbs; }
    QString scalar(const QString& sql) const { return fixture->scalar(sql); }
    QString folder() const { return fixture->programPath(); }

    // A complete, stored document with the mark and scan date given; current in myDocs.
    int addDocument(int file = 0, const QDateTime& scanned = OldScan)
    {
        DBMod->MyServer->execute(
            QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list_nums, doctype, num, authority, caption, "
                           "file, date_scan) VALUES ('12', '1', '5', '1-3', 2, '15', 1, 'Об отводе земли', ?, ?)"),
            QVariantList{file, scanned});
        const int id = scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt();
        DBMod->myDocs->close();
        DBMod->myDocs->open();
        [&] { QVERIFY(DBMod->myDocs->locate(QStringLiteral("id"), id)); }();
        return id;
    }

    QString picture(const QString& name, QRgb colour, const QSize& size = QSize(400, 300))
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder() + name;
        [&] { QVERIFY2(image.save(path, Imaging::formatName(Imaging::formatFromFileName(name)).toLatin1()), qPrintable(path)); }();
        return path;
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder() + name);
        [&] { QVERIFY(f.open(QIODevice::WriteOnly)); }();
        f.write(bytes);
        return f.fileName();
    }

    // The card on its copy page, as the user gets there.
    void showCopyPage()
    {
        card->open();
        QApplication::setActiveWindow(card);
        card->PageControl1->setCurrentPage(card->tshImage);
        QCoreApplication::processEvents();
    }

    // A marked document with one red JPEG copy, on the copy page.
    int showDocumentWithCopy(const QSize& size = QSize(400, 300))
    {
        const int doc = addDocument(1);
        DBMod->AddPhoto(picture(QStringLiteral("a.jpg"), Red, size));
        showCopyPage();
        return doc;
    }

    // "Получить фотографию со сканера": once the set-up shows its preview, a
    // frame of 2 × 1 inches at 150 dpi and OK (or "Отмена"). With `whenBusy`,
    // the page is read slowly and `whenBusy` runs once the busy box shows.
    void pressScan(bool ok = true, const std::function<void()>& whenBusy = {})
    {
        QTimer::singleShot(0, [ok, whenBusy] {
            QTRY_VERIFY(!ScanFrm->imgPrev->image().isNull());
            if (!ok) {
                ScanFrm->btnCancel->click();
                return;
            }
            ScanFrm->rgDPIButtons->button(0)->click();
            ScanFrm->imgPrev->setSelection(QRect(0, 0, 150, 75));
            if (whenBusy) {
                setScannerOption("read-limit", true);
                setScannerOption("read-limit-size", 512);
                setScannerOption("read-delay", true);
                setScannerOption("read-delay-duration", 100000);
                auto* poll = new QTimer(PlzWaitFrm);
                QObject::connect(poll, &QTimer::timeout, [poll, whenBusy] {
                    if (!PlzWaitFrm->isVisible())
                        return;
                    poll->deleteLater();
                    poll->stop();
                    whenBusy();
                });
                poll->start(20);
            }
            ScanFrm->btnOk->click();
        });
        card->btnScan->click();
    }

    void addFromFile(const QString& path)
    {
        shell->queueFile(path);
        card->btnOpenPic->click();
    }

    QImage shown() const { return card->imgPhoto->pixmap().toImage(); }
    int copies(int doc) const { return scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE doc_id = %1").arg(doc)).toInt(); }
    QString mark(int doc) const
    {
        return scalar(QStringLiteral("SELECT CONCAT(file, ' ', DATE_FORMAT(date_scan, '%Y-%m-%d %H:%i')) FROM documents WHERE id = %1")
                          .arg(doc));
    }

    void verifyNoCopyState()
    {
        QVERIFY(!card->lblNoCopy->isHidden());
        QCOMPARE(card->lblNoCopy->text(), QStringLiteral("Нет электронной копии"));
        QVERIFY(card->imgPhoto->pixmap().isNull());
        for (QToolButton* b : {card->btnCopy, card->btnSave, card->btnPrint, card->btnDel})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(card->btnNextImage->isHidden());
        QVERIFY(card->btnPrevImage->isHidden());
        QVERIFY(card->btnOpenPic->isEnabled());
        QVERIFY(card->btnScan->isEnabled());
    }

private slots:
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        shell->setNow(ScanTime);
        fixture->createCardWindows();
        card = UnitFrm;
        ScanFrm = new TScanFrm(MainFrm);
        PlzWaitFrm = new TPlzWaitFrm(MainFrm);
        // The program's icons for files kept as they came.
        QDir().mkpath(folder() + QStringLiteral("ext"));
        for (const char* icon : {"JPG.png", "PDF.png", "custom.png"})
            QVERIFY(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/ext/") + QLatin1String(icon),
                                folder() + QStringLiteral("ext/") + QLatin1String(icon)));
    }

    void cleanup()
    {
        fixture.reset();
        ScanFrm = nullptr;
        PlzWaitFrm = nullptr;
        card = nullptr;
        shell = nullptr;
    }

    void design()
    {
        const std::pair<QToolButton*, int> tops[] = {{card->btnOpenPic, 3}, {card->btnScan, 37},  {card->btnCopy, 71},
                                                     {card->btnSave, 105},   {card->btnPrint, 139}, {card->btnDel, 173},
                                                     {card->btnNextImage, 252}, {card->btnPrevImage, 284}};
        for (const auto& [button, top] : tops) {
            QCOMPARE(button->geometry(), QRect(3, top, 30, 30));
            QVERIFY(button->autoRaise());
        }
        QCOMPARE(card->btnOpenPic->toolTip(), QStringLiteral("Вставить фотографию из файла"));
        QCOMPARE(card->btnScan->toolTip(), QStringLiteral("Получить фотографию со сканера"));
        QCOMPARE(card->btnCopy->toolTip(), QStringLiteral("Копировать"));
        QCOMPARE(card->btnSave->toolTip(), QStringLiteral("Сохранить в файл"));
        QCOMPARE(card->btnPrint->toolTip(), QString());
        QCOMPARE(card->btnDel->toolTip(), QStringLiteral("Удалить"));
        QCOMPARE(card->Panel1->frameShadow(), QFrame::Raised);
        QVERIFY(card->Panel1->minimumSize() == QSize(520, 384));
    }

    // No copies: the caption, commands off, no arrows, a double click does nothing.
    void documentWithoutCopies()
    {
        addDocument();
        showCopyPage();
        verifyNoCopyState();
        QTest::mouseDClick(card->imgPhoto, Qt::LeftButton);
        QVERIFY(shell->calls(Call::Kind::OpenFile).isEmpty());
    }

    // The copies in the order they were stored; arrows at two or more, and no
    // wrapping at either end.
    void steppingThroughCopies()
    {
        const int doc = addDocument(1);
        const QRgb colours[] = {Red, qRgb(30, 200, 30), qRgb(30, 30, 200)};
        DBMod->AddPhoto(picture(QStringLiteral("a.jpg"), colours[0]));
        showCopyPage();
        QVERIFY(card->btnNextImage->isHidden() && card->btnPrevImage->isHidden());
        QVERIFY(card->lblNoCopy->isHidden());

        for (int i = 1; i < 3; ++i)
            addFromFile(picture(QStringLiteral("p%1.jpg").arg(i), colours[i]));
        QCOMPARE(copies(doc), 3);
        QVERIFY(!card->btnNextImage->isHidden() && !card->btnPrevImage->isHidden());
        QVERIFY(near(middle(shown()), colours[2])); // the one just added

        const int order[] = {1, 0, 0, 1, 2, 2};
        QToolButton* presses[] = {card->btnPrevImage, card->btnPrevImage, card->btnPrevImage,
                                  card->btnNextImage, card->btnNextImage, card->btnNextImage};
        for (int i = 0; i < 6; ++i) {
            presses[i]->click();
            QVERIFY2(near(middle(shown()), colours[order[i]]), qPrintable(QString::number(i)));
            QVERIFY(!card->btnNextImage->isHidden() && !card->btnPrevImage->isHidden());
        }
    }

    // The card's document buttons bring the page the copies of the document now current.
    void followsTheDocument()
    {
        const int withCopy = showDocumentWithCopy();
        card->close();
        addDocument();
        QVERIFY(DBMod->myDocs->locate(QStringLiteral("id"), withCopy));
        showCopyPage();
        QVERIFY(!shown().isNull());
        card->btnNext->click();
        verifyNoCopyState();
        card->btnPrev->click();
        QVERIFY(near(middle(shown()), Red));
        QVERIFY(card->btnDel->isEnabled());
    }

    // "x.JPG" is kept as it came (its icon shows), "x.jpg" is re-encoded with a
    // thumbnail; either way the document is marked at once.
    void addingFromFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QSize>("picture");
        QTest::newRow("jpg re-encoded") << "x.jpg" << 1 << QSize(360, 270);
        QTest::newRow("JPG kept as it came") << "x.JPG" << 0 << QImage(QStringLiteral(VELMORA_SOURCE_DIR "/ext/JPG.png")).size();
        QTest::newRow("pdf kept as it came") << "x.pdf" << 0 << QImage(QStringLiteral(VELMORA_SOURCE_DIR "/ext/PDF.png")).size();
    }

    void addingFromFile()
    {
        QFETCH(QString, name);
        QFETCH(int, format);
        QFETCH(QSize, picture);
        const int doc = addDocument();
        showCopyPage();
        const QString path = name.endsWith(QLatin1String("pdf")) ? file(name, "%PDF-1.4\n%%EOF\n")
                                                                 : this->picture(name, qRgb(90, 120, 150));
        addFromFile(path);
        QCOMPARE(thumbs()->fieldByName(QStringLiteral("format"))->asInteger(), format);
        QCOMPARE(shown().size(), picture);
        for (QToolButton* b : {card->btnCopy, card->btnSave, card->btnPrint, card->btnDel})
            QVERIFY(b->isEnabled());
        QCOMPARE(mark(doc), QStringLiteral("1 2024-03-05 14:30"));
        QCOMPARE(DBMod->myDocs->fieldByName(QStringLiteral("file"))->asInteger(), 1);

        shell->queueCancel();
        card->btnOpenPic->click();
        QCOMPARE(copies(doc), 1);
    }

    // Copies are stored at once: "Отмена" drops what was typed, never the copy
    // or its mark; "ОК" keeps both.
    void leavingTheCard_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Отмена") << false << QStringLiteral("Об отводе земли");
        QTest::newRow("ОК") << true << QStringLiteral("Новый заголовок");
    }

    void leavingTheCard()
    {
        QFETCH(bool, ok);
        QFETCH(QString, caption);
        const int doc = addDocument();
        showCopyPage();
        card->edTitle->setFieldText(QStringLiteral("Новый заголовок"));
        addFromFile(picture(QStringLiteral("x.jpg"), qRgb(90, 120, 150)));
        (ok ? card->btnOk : card->btnCancel)->click();
        QVERIFY(!card->isVisible());
        QCOMPARE(copies(doc), 1);
        QCOMPARE(mark(doc), QStringLiteral("1 2024-03-05 14:30"));
        QCOMPARE(scalar(QStringLiteral("SELECT caption FROM documents WHERE id = %1").arg(doc)), caption);
    }

    // Deleting shows the copy that became current; the last one gone, the
    // document is marked as having none, its scan date kept. "Нет" deletes nothing.
    void deletingCopies()
    {
        const int doc = addDocument(1, ScanTime);
        DBMod->AddPhoto(picture(QStringLiteral("a.jpg"), Red));
        DBMod->AddPhoto(picture(QStringLiteral("b.jpg"), qRgb(30, 30, 200)));
        showCopyPage();

        shell->queueAnswer(Shell::Answer::No);
        card->btnDel->click();
        QCOMPARE(copies(doc), 2);
        const Call asked = shell->calls(Call::Kind::Message).front();
        QCOMPARE(asked.text, QStringLiteral("Удалить фотографию?"));
        QCOMPARE(asked.caption, QStringLiteral("Подтверждение удаления"));
        QCOMPARE(asked.icon, Shell::Icon::Warning);
        QCOMPARE(asked.buttons, Shell::Buttons::YesNo);

        shell->queueAnswer(Shell::Answer::Yes);
        card->btnDel->click();
        QCOMPARE(copies(doc), 1);
        QVERIFY(near(middle(shown()), qRgb(30, 30, 200)));
        QVERIFY(card->btnNextImage->isHidden());
        QCOMPARE(mark(doc), QStringLiteral("1 2024-03-05 14:30"));

        shell->queueAnswer(Shell::Answer::Yes);
        card->btnDel->click();
        QCOMPARE(copies(doc), 0);
        verifyNoCopyState();
        QCOMPARE(mark(doc), QStringLiteral("0 2024-03-05 14:30"));
        card->btnCancel->click();
        QCOMPARE(mark(doc), QStringLiteral("0 2024-03-05 14:30"));
    }

    // A thumbnail that does not decode shows the general icon and leaves the
    // copy deletable.
    void undecodableThumbnail()
    {
        const int doc = addDocument(1);
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (?, '', '', 1)"),
                                 QVariantList{doc});
        showCopyPage();
        QCOMPARE(shown().size(), QImage(folder() + QStringLiteral("ext/custom.png")).size());
        QVERIFY(card->btnDel->isEnabled());
        shell->queueAnswer(Shell::Answer::Yes);
        card->btnDel->click();
        QCOMPARE(copies(doc), 0);
        QCOMPARE(mark(doc).left(1), QStringLiteral("0"));
    }

    // The proposed name is the document's archival address; the format chosen
    // in the dialog gives the file its extension; the folder is then shown.
    void savingACopy()
    {
        showDocumentWithCopy();
        const QString typed = folder() + QStringLiteral("Ф.12.Оп.1.Д.5.Л.1-3");
        shell->queueFile(typed);
        card->btnSave->click();
        QCOMPARE(shell->calls(Call::Kind::ChooseSaveFile).front().dialog.fileName, QStringLiteral("Ф.12.Оп.1.Д.5.Л.1-3"));
        QFile written(typed + QStringLiteral(".jpg"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(Imaging::formatFromContent(written.read(16)), Imaging::ImageFormat::Jpeg);
        QCOMPARE(shell->calls(Call::Kind::ExploreFolder).front().text, QDir(folder()).absolutePath());

        shell->queueFile(typed, 1); // PNG
        card->btnSave->click();
        QVERIFY(QFile::exists(typed + QStringLiteral(".png")));
    }

    // A copy that is no picture leaves the card as the bytes it was stored
    // with, under its own extension, offered alone in the dialog; when the file
    // manager cannot show the folder, the user still learns where the file is.
    void savingAPdfCopy()
    {
        const QByteArray pdf("%PDF-1.4\n1 0 obj\n<<>>\nendobj\n%%EOF\n");
        addDocument(1);
        DBMod->AddFileAsIs(file(QStringLiteral("act.pdf"), pdf));
        showCopyPage();
        const QString typed = folder() + QStringLiteral("Ф.12.Оп.1.Д.5.Л.1-3");
        shell->queueFile(typed);
        card->btnSave->click();
        const FileDialog offered = shell->calls(Call::Kind::ChooseSaveFile).front().dialog;
        QCOMPARE(offered.fileName, QStringLiteral("Ф.12.Оп.1.Д.5.Л.1-3.pdf"));
        QCOMPARE(offered.filters, QStringList{QStringLiteral("Файлы PDF (*.pdf)")});
        QFile written(typed + QStringLiteral(".pdf"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), pdf);
        QVERIFY(shell->messageTexts().isEmpty());

        TestSupport::FakePrograms programs;
        programs.add(QStringLiteral("xdg-open"), 3);
        shell->useDesktopPrograms(true);
        const QString named = folder() + QStringLiteral("акт");
        shell->queueFile(named);
        shell->expectWarning(QStringLiteral("Копия сохранена в файле %1.pdf, но открыть его папку не удалось.\n\n"
                                            "На компьютере не нашлось программы, которая открывает папки")
                                 .arg(QDir::toNativeSeparators(named)));
        card->btnSave->click();
        QTRY_COMPARE(shell->expectedLeft(), 0);
        QFile second(named + QStringLiteral(".pdf"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), pdf);
        QCOMPARE(programs.argumentsOf(QStringLiteral("xdg-open")), QStringList{QDir(folder()).absolutePath()});
    }

    // A double click opens the copy with the desktop's program; when the
    // opener ends in failure, the user hears it and why.
    void openingACopy()
    {
        const int doc = showDocumentWithCopy();
        QTest::mouseDClick(card->imgPhoto, Qt::LeftButton);
        QCOMPARE(shell->calls(Call::Kind::OpenFile).front().text, fixture->workPath() + QStringLiteral("%1.jpg").arg(doc));
        QVERIFY(shell->messageTexts().isEmpty());

        TestSupport::FakePrograms programs;
        programs.add(QStringLiteral("xdg-open"), 4);
        shell->useDesktopPrograms(true);
        shell->expectInformation(QStringLiteral("Ошибка открытия файла\n\nПрограмма, которой рабочий стол открывает "
                                                "файлы этого вида, завершилась с ошибкой (xdg-open, код 4)."));
        QTest::mouseDClick(card->imgPhoto, Qt::LeftButton);
        QTRY_COMPARE(shell->expectedLeft(), 0);
        const Call failed = shell->calls(Call::Kind::Message).front();
        QCOMPARE(failed.caption, QStringLiteral("Ошибка"));
        QCOMPARE(failed.icon, Shell::Icon::Information);
        QCOMPARE(programs.argumentsOf(QStringLiteral("xdg-open")),
                 QStringList{fixture->workPath() + QStringLiteral("%1.jpg").arg(doc)});
    }

    // The clipboard gets the picture shown, never the full page.
    void copyingToTheClipboard()
    {
        showDocumentWithCopy(QSize(1600, 1200));
        card->btnCopy->click();
        const QImage copied = QGuiApplication::clipboard()->image();
        QCOMPARE(copied.size(), QSize(360, 270));
        QVERIFY(near(middle(copied), Red));
    }

    // A page goes to the printer chosen, fitted, as a job named after the title;
    // a cancelled choice prints nothing; a failed job says so.
    void printingAPage()
    {
        showDocumentWithCopy();
        const QString pdf = folder() + QStringLiteral("page.pdf");
        shell->queuePrinter(pdf);
        card->btnPrint->click();
        QCOMPARE(pdfPages(pdf), 1);
        QCOMPARE(card->dlgPrinter->docName(), QStringLiteral("Об отводе земли"));
        QVERIFY(shell->messageTexts().isEmpty());

        shell->queuePrinterCancel();
        card->btnPrint->click();
        QCOMPARE(shell->calls(Call::Kind::ChoosePrinter).size(), 2);
        QVERIFY(shell->messageTexts().isEmpty());

        shell->queuePrinter(folder() + QStringLiteral("no such folder/page.pdf"));
        shell->expectWarning(QStringLiteral("Не удалось напечатать электронную копию"));
        card->btnPrint->click();
        const Call failed = shell->calls(Call::Kind::Message).front();
        QCOMPARE(failed.text, QStringLiteral("Не удалось напечатать электронную копию"));
        QCOMPARE(failed.icon, Shell::Icon::Warning);
    }

    // A stored file that is no picture goes to the desktop's print command; a
    // picture kept as it came is printed as a page.
    void printingAFileKeptAsItCame()
    {
        addDocument(1);
        DBMod->AddFileAsIs(file(QStringLiteral("act.pdf"), "%PDF-1.4\n%%EOF\n"));
        DBMod->AddFileAsIs(picture(QStringLiteral("b.JPG"), qRgb(30, 30, 200)));
        showCopyPage();
        thumbs()->first();
        card->ShowThumbnail();
        card->btnPrint->click();
        QVERIFY(shell->calls(Call::Kind::ChoosePrinter).isEmpty());
        QCOMPARE(shell->calls(Call::Kind::PrintFile).size(), 1);
        QVERIFY(shell->calls(Call::Kind::PrintFile).front().text.endsWith(QLatin1String(".pdf")));

        {
            // A desktop without a print command: the user hears why, and what to do.
            TestSupport::FakePrograms programs;
            programs.hideSystemPrograms();
            shell->useDesktopPrograms(true);
            shell->expectWarning(QStringLiteral("Не удалось напечатать электронную копию.\n\nНа компьютере нет команды "
                                                "печати lp: система печати CUPS не установлена.\n\nСохраните копию"));
            card->btnPrint->click();
            QCOMPARE(shell->expectedLeft(), 0);
            shell->useDesktopPrograms(false);
        }

        card->btnNextImage->click();
        const QString pdf = folder() + QStringLiteral("b.pdf");
        shell->queuePrinter(pdf);
        card->btnPrint->click();
        QCOMPARE(pdfPages(pdf), 1);
    }

    // A scanned page is stored at once and shown; the document is marked with
    // the moment of the scan; the busy box is gone afterwards.
    void scanningIntoTheDocument()
    {
        TestSupport::SaneTestDevices sane(1, WhitePages);
        const int doc = addDocument();
        showCopyPage();
        pressScan();
        QCOMPARE(copies(doc), 1);
        QCOMPARE(mark(doc), QStringLiteral("1 2024-03-05 14:30"));
        QCOMPARE(shown().width(), 280); // a page of about 300 × 150
        QVERIFY(qAbs(shown().height() - 140) <= 1);
        QVERIFY(card->btnDel->isEnabled());
        QVERIFY(!PlzWaitFrm->isVisible());
        QVERIFY(shell->messageTexts().isEmpty());

        // The set-up cancelled: nothing scanned, no busy box.
        pressScan(false);
        QCOMPARE(copies(doc), 1);
    }

    // The busy box's "Отмена" stops the reading: nothing is stored, the page
    // is only refreshed.
    void scanCancelledFromTheBusyBox()
    {
        TestSupport::SaneTestDevices sane(1, WhitePages);
        const int doc = addDocument();
        showCopyPage();
        QString busyText;
        pressScan(true, [&] {
            busyText = PlzWaitFrm->lblMessage->text();
            QVERIFY(PlzWaitFrm->btnCancel->isVisible());
            QTest::mouseClick(PlzWaitFrm->btnCancel, Qt::LeftButton);
        });
        QCOMPARE(busyText, QStringLiteral("Сканирование и обработка изображения,\nпожалуйста подождите ..."));
        QCOMPARE(copies(doc), 0);
        QCOMPARE(mark(doc), QStringLiteral("0 2001-01-02 09:00"));
        verifyNoCopyState();
        QVERIFY(!PlzWaitFrm->isVisible());
        QVERIFY(shell->messageTexts().isEmpty());
        // The box gone, nothing blocks the card.
        QVERIFY(!QGuiApplication::modalWindow() || QGuiApplication::modalWindow() == card->windowHandle());
        // Without work to stop, the box offers no "Отмена" and Esc does not close it.
        PlzWaitFrm->show();
        QVERIFY(!PlzWaitFrm->btnCancel->isVisible());
        QTest::keyClick(PlzWaitFrm, Qt::Key_Escape);
        QVERIFY(PlzWaitFrm->isVisible());
    }

    // What the user changed is checked and stored before the scan stores the
    // row: a missing required field stops the scan, a complete change is kept
    // even after "Отмена".
    void scanningAChangedDocument()
    {
        TestSupport::SaneTestDevices sane(1, WhitePages);
        const int doc = addDocument();
        showCopyPage();
        card->edDocNum->setFieldText(QString());
        shell->expectWarning(QStringLiteral("Пожалуйста заполните следующие поля: №"));
        pressScan();
        QCOMPARE(shell->messageTexts(),
                 QStringList{QStringLiteral("Пожалуйста заполните следующие поля: №")});
        QCOMPARE(copies(doc), 0);
        QVERIFY(DBMod->myDocs->isEditing());

        card->edDocNum->setFieldText(QStringLiteral("16"));
        pressScan();
        QCOMPARE(copies(doc), 1);
        card->btnCancel->click();
        QCOMPARE(scalar(QStringLiteral("SELECT CONCAT(num, ' ', file) FROM documents WHERE id = %1").arg(doc)),
                 QStringLiteral("16 1"));
    }

    // View-only work: the thumbnail shows, nothing answers.
    void viewOnly()
    {
        addDocument(1);
        DBMod->AddPhoto(picture(QStringLiteral("a.jpg"), Red));
        ViewOnly = true;
        card->ApplyViewOnlyMode();
        card->open();
        card->PageControl1->setCurrentPage(card->tshImage);
        QVERIFY(!card->tshImage->isEnabled());
        QVERIFY(!shown().isNull());
        QTest::mouseDClick(card->imgPhoto, Qt::LeftButton);
        QVERIFY(shell->calls().isEmpty());
    }

    // "Новая запись" clears the picture.
    void newRecordClearsThePicture()
    {
        showDocumentWithCopy();
        QVERIFY(!shown().isNull());
        card->btnSameUnit->click();
        QVERIFY(card->imgPhoto->pixmap().isNull());
        QVERIFY(!card->lblNoCopy->isHidden());
    }
};

QTEST_MAIN(CardCopiesTest)
#include "test_card_copies.moc"
