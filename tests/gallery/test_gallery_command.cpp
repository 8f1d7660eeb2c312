// The exhibition command as the main window runs it: the wizard answered as a
// user would, the question about a folder that holds files, the busy box, the
// page opened, and what a failure leaves, with the scripted shell answering.

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/GalleryFormUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Platform/Data/Query.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Shell/FolderCopy.h"
#include "Platform/Widgets/LongCommandGuard.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Call = ScriptedShell::Call;

// Each slot gets a fresh main-window fixture from init, whose scripted shell records message boxes
// and file openings instead of showing them. The wizard's answers are queued on a zero timer
// before the command is called, so they run once the command has shown the wizard and its event
// loop turns.
class TestGalleryCommand : public QObject {
    Q_OBJECT

private slots:
    // Runs once per test and once per data row. It fills the fixture's database with two
    // documents, each with one JPEG photo, so the exhibition always has exactly two documents to
    // write.
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        // Holds the inserted documents' keys as text: ids[0] is "Первый" and ids[1] is "Второй".
        ids.clear();
        shell = &fixture->shell();
        // The gallery templates are copied under the fixture's program folder before the window is
        // made; the lightbox script checked in the first test is found in the written exhibition.
        FolderCopy::copyInto(QStringLiteral(VELMORA_SOURCE_DIR "/templates/gallery"),
                             fixture->programPath() + QStringLiteral("templates"));
        frm = fixture->createMainWindow();
        // Parented to the window, which deletes it; cleanup therefore only clears the pointer.
        PlzWaitFrm = new TPlzWaitFrm(frm);
        out = fixture->programPath() + QStringLiteral("web/Выставка");
        for (const char* caption : {"Первый", "Второй"}) {
            DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption) VALUES (?)"),
                                     QVariantList{QString::fromUtf8(caption)});
            // Read right after the documents insert. The photo insert below reads lastInsertId
            // again while building its argument list, before execute runs, so it still gets the
            // document's id.
            ids << QString::number(DBMod->MyServer->lastInsertId());
            // Each document gets the same solid page() JPEG, with format 1.
            DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, format) VALUES (?, ?, 1)"),
                                     QVariantList{DBMod->MyServer->lastInsertId(), page()});
        }
        // Reopened so the query sees the two rows just inserted.
        DBMod->myDocs->reopen();
    }
    void cleanup()
    {
        PlzWaitFrm = nullptr; // owned by the window
        // The selection test makes this form with the window as parent, so the window's
        // destruction takes it too.
        SelectionForm = nullptr;
        fixture.reset();
    }

    void theWizardsExhibitionIsWrittenAndOpened()
    {
        // Overwritten on every move of the document query's current row, so it ends as the state
        // seen at the last move.
        bool busyWhileWriting = false;
        // The busy box is up and no other command can start while the pages are written.
        connect(DBMod->myDocs, &Data::Query::currentChanged, this, [&] {
            busyWhileWriting = PlzWaitFrm->isVisible() && Widgets::LongCommandGuard::isActive();
        });
        // The box is unchecked, yet the main window's command still writes the document pages
        // (checked further down).
        answerWizard(out, false);
        frm->actGalleryExecute();
        // The command leaves no wizard behind once it has finished.
        QVERIFY(!GalleryForm);
        QVERIFY(busyWhileWriting);
        QVERIFY(!PlzWaitFrm->isVisible());
        // The label keeps the exhibition's message after the box is hidden.
        QCOMPARE(PlzWaitFrm->lblMessage->text(), QStringLiteral("Пожалуйста дождитесь завершения процесса создания выставки"));
        QCOMPARE(shell->calls(Call::Kind::OpenFile).size(), 1);
        // Exactly one file is opened, the exhibition's index page.
        QCOMPARE(shell->calls(Call::Kind::OpenFile)[0].text, out + QStringLiteral("/index.html"));
        QVERIFY(shell->messageTexts().isEmpty());
        // No browser: the first page is named.
        shell->setSucceeds(Call::Kind::OpenFile, false);
        // A second folder, so the first exhibition's files do not bring up the question about a
        // folder that holds files.
        const QString second = out + QStringLiteral("-2");
        // The expected error names the page that could not be opened and then, after a blank line,
        // the shell's failure reason.
        shell->expectError(QStringLiteral("Не удается открыть выставку. Её первая страница сохранена в файле %1\n\n%2")
                               .arg(second + QStringLiteral("/index.html"), ScriptedShell::FailureReason));
        answerWizard(second, false);
        frm->actGalleryExecute();
        // Zero means the expected error was shown during the second run.
        QCOMPARE(shell->expectedLeft(), 0);
        // The main window's command makes the document pages whatever the box says.
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.html")}).size(), 3);
        QVERIFY(QFile::exists(out + QStringLiteral("/js/lightbox.js")));
        // Across both runs, the only message is the failure of the second run.
        QCOMPARE(shell->messageTexts().size(), 1);
    }

    void aFolderThatHoldsFilesIsAskedAbout_data()
    {
        QTest::addColumn<Shell::Answer>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("yes") << Shell::Answer::Yes << true;
        QTest::newRow("no") << Shell::Answer::No << false;
    }
    void aFolderThatHoldsFilesIsAskedAbout()
    {
        QFETCH(Shell::Answer, answer);
        QFETCH(bool, written);
        // The folder is given a page of the user's own before the command runs, so it is not
        // empty.
        QVERIFY(QDir().mkpath(out));
        QFile own(out + QStringLiteral("/index.html"));
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("the user's own page");
        own.close();
        // The queued answer is what the shell gives to the question about the folder.
        shell->queueAnswer(answer);
        answerWizard(out, true);
        frm->actGalleryExecute();
        // The question is the only message. With "No", nothing is written and nothing is opened.
        const QList<Call> questions = shell->calls(Call::Kind::Message);
        QCOMPARE(questions.size(), 1);
        QVERIFY(questions[0].text.startsWith(QStringLiteral("Папка «") + out + QStringLiteral("» не пуста.")));
        QCOMPARE(questions[0].buttons, Shell::Buttons::YesNo);
        QCOMPARE(questions[0].icon, Shell::Icon::Warning);
        // The images folder exists only when the user agreed to write into the folder.
        QCOMPARE(QFile::exists(out + QStringLiteral("/images")), written);
        QCOMPARE(shell->calls(Call::Kind::OpenFile).size(), written ? 1 : 0);
    }

    void aClosedWizardDoesNothing()
    {
        // Cancels the wizard as soon as it shows.
        QTimer::singleShot(0, frm, [] { GalleryForm->btnCancel->click(); });
        frm->actGalleryExecute();
        // The output folder is never created, and the shell sees no call at all.
        QVERIFY(!QFileInfo::exists(out));
        QVERIFY(shell->calls().isEmpty());
    }

    // The selection window's hidden command: the selection's documents only,
    // with document pages as the wizard says; an empty selection writes the
    // folders and opens nothing.
    void theSelectionWindowsExhibition_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("second document") << QStringLiteral("second") << QStringList{QStringLiteral("index.html")};
        QTest::newRow("empty selection") << QString() << QStringList{};
    }
    void theSelectionWindowsExhibition()
    {
        QFETCH(QString, selected);
        QFETCH(QStringList, pages);
        // A fresh selection window, parented to the main window; it starts with no documents.
        SelectionForm = new TSelectionForm(frm);
        // Only the second document is selected, so only its picture may appear.
        if (!selected.isEmpty())
            SelectionForm->AddDocuments(ids[1]);
        answerWizard(out, false);
        SelectionForm->actGallery->trigger();
        // With the box off, only index.html is written, because this command follows the wizard.
        // An empty selection writes no page at all.
        QCOMPARE(QDir(out).entryList({QStringLiteral("*.html")}), pages);
        // Pictures are named after the document key: here only ids[1] + ".jpg".
        QCOMPARE(QDir(out + QStringLiteral("/images")).entryList(QDir::Files),
                 selected.isEmpty() ? QStringList{} : QStringList{ids[1] + QStringLiteral(".jpg")});
        // One opening for each page written: one with the second document selected, none for an
        // empty selection.
        QCOMPARE(shell->calls(Call::Kind::OpenFile).size(), pages.size());
        QVERIFY(!PlzWaitFrm->isVisible());
    }

    void aFailureIsShownAfterTheBusyBoxWent()
    {
        // The first run fills the folder, so the second run meets existing files.
        answerWizard(out, true);
        frm->actGalleryExecute();
        // Clears the first run's calls, so the checks below see only the second run.
        shell->clearCalls();
        // The second exhibition into the same folder is refused, without a
        // question about the folder first.
        answerWizard(out, true);
        bool busyBoxGone = false;
        // Called on every shell call; it records whether the busy box was already hidden when the
        // error message came.
        shell->onCall = [&](const Call& call) {
            if (call.icon == Shell::Icon::Error)
                busyBoxGone = !PlzWaitFrm->isVisible();
        };
        // The refusal names the images folder inside the output folder.
        shell->expectError(QStringLiteral("Не удается создать папку ") + out + QStringLiteral("/images"));
        frm->actGalleryExecute();
        QVERIFY(busyBoxGone);
        QVERIFY(shell->calls(Call::Kind::OpenFile).isEmpty());
        // No warning means the not-empty question was never asked.
        for (const Call& call : shell->calls(Call::Kind::Message))
            QVERIFY(call.icon != Shell::Icon::Warning);
    }

private:
    // A solid 120 × 90 picture encoded with default JPEG settings, stored as every document's
    // photo.
    static QByteArray page()
    {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(QColor(200, 180, 150));
        return Imaging::JpegCodec::encode(image, {});
    }
    // The wizard, once it shows: the folder typed over the proposed one, the
    // box set, and the pages walked to "Создать".
    void answerWizard(const QString& folder, bool singlePages)
    {
        // Captures by value, because the lambda runs after answerWizard has returned. Its QVERIFY
        // leaves only the lambda, but a failure is still recorded.
        QTimer::singleShot(0, frm, [folder, singlePages] {
            QVERIFY(GalleryForm && GalleryForm->isVisible());
            GalleryForm->edFolder->setText(folder);
            GalleryForm->chbSingle->setChecked(singlePages);
            // Three clicks: two move from page 1 to page 3, and the third presses "Создать".
            for (int i = 0; i < 3; ++i)
                GalleryForm->btnNext->click();
        });
    }

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Points into the fixture and is valid only until cleanup resets the fixture.
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    QString out;
    QStringList ids;
};

QTEST_MAIN(TestGalleryCommand)
#include "test_gallery_command.moc"
