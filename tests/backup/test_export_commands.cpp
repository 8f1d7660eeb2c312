// The main window's backup and inventory commands as a user runs them: the
// dialogs they show, what they write, what they open and what they say.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "support/FakePrograms.h"
#include "support/MainWindowFixture.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using Call = ScriptedShell::Call;

namespace {

// Calls `painted` whenever the watched widget paints.
class PaintWatcher : public QObject {
public:
    // The watcher has no parent and is a local of the test that makes it, so it stops watching
    // when that test returns. The callback may capture that test's locals by reference.
    PaintWatcher(QWidget* widget, std::function<void()> painted) : m_painted(std::move(painted))
    {
        widget->installEventFilter(this);
    }

protected:
    // Returns false for every event, so the label still paints as usual. The callback runs before
    // the label draws, so it sees the text that is about to appear on screen.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted();
        return false;
    }

private:
    // May run many times for one command, once per paint. The callbacks given here only set a
    // flag, so repeated calls do no harm.
    std::function<void()> m_painted;
};

} // namespace

// Each test gets a new main window fixture and a new temporary folder in init and loses both in
// cleanup. Dialog answers, recorded calls and written files therefore never pass from one test to
// the next.
class ExportCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Held by pointer so that cleanup can remove the folder after each test rather than once at
    // the end.
    std::unique_ptr<QTemporaryDir> dir;
    // Points into the fixture. It is no longer valid once cleanup resets the fixture, which is why
    // cleanup nulls it.
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;

    // Gives an empty array when the file cannot be opened, so a file that is not written yet
    // compares as empty instead of failing the open.
    QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        dir = std::make_unique<QTemporaryDir>();
        shell = &fixture->shell();
        frm = fixture->createMainWindow();
        // The wait box is a global that the backup command shows and hides. It is made with the
        // main window as its owner, so it goes when the fixture resets, and cleanup only nulls the
        // pointer.
        PlzWaitFrm = new TPlzWaitFrm(frm);
        // Two documents in fund 1, inventory 2 give the backup rows of `documents` to write and
        // give the inventory of that fund something to list. One caption carries double quotes.
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, caption) VALUES "
                                                "('1', '2', '3', 'Приказ \"О земле\"'), ('1', '2', '4', 'Акт')"));
    }

    void cleanup()
    {
        // Resetting the fixture first and nulling the globals afterwards means no pointer outlives
        // the windows it names.
        fixture.reset(); // with the windows the main window owns
        PlzWaitFrm = nullptr;
        frm = nullptr;
        shell = nullptr;
        // The folder goes last, after every window that the commands opened is gone.
        dir.reset();
    }

    // ---- backup ----------------------------------------------------------------------

    void backupThenTheMessage()
    {
        // The name the dump is expected to write: the typed name plus the "sql" suffix that the
        // save dialog is asked to add.
        const QString path = dir->filePath(QStringLiteral("копия от марта.sql"));
        shell->queueFile(dir->filePath(QStringLiteral("копия от марта"))); // typed without the extension
        bool busyGoneAtMessage = false;
        QByteArray fileAtMessage;
        // At the message box this captures two things: whether the wait box is already hidden, and
        // the file as it stands. The checks after the command therefore describe the moment the
        // message appeared, not the end of the test.
        shell->onCall = [&](const Call& call) {
            if (call.kind != Call::Kind::Message)
                return;
            busyGoneAtMessage = !PlzWaitFrm->isVisible();
            fileAtMessage = contents(path);
        };
        // The box shows its text before the dump begins its file, not only at the end.
        bool textBeforeTheWork = false;
        // Sets the flag only when the label paints the busy text while the temporary folder is
        // still empty, that is, before the dump has made its file.
        PaintWatcher watcher(PlzWaitFrm->lblMessage, [&] {
            if (PlzWaitFrm->lblMessage->text() == TMainFrm::BackupBusyText && QDir(dir->path()).isEmpty())
                textBeforeTheWork = true;
        });
        shell->expectInformation(QStringLiteral("Резервная копия успешно создана"));
        // The checks right after this line rely on the whole command, from the dialog to the
        // message, having run within the trigger.
        frm->actBackup->trigger();
        QVERIFY(textBeforeTheWork);
        const QList<Call> calls = shell->calls();
        // Exactly two calls are recorded: the save dialog and the success message. An error box or
        // a second dialog would change the count.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].kind, Call::Kind::ChooseSaveFile);
        QCOMPARE(calls[0].dialog.defaultSuffix, QStringLiteral("sql"));
        QCOMPARE(calls[0].dialog.filters, QStringList{QStringLiteral("Резервные копии (*.sql)")});
        QCOMPARE(calls[1].text, QStringLiteral("Резервная копия успешно создана"));
        QCOMPARE(calls[1].caption, QStringLiteral("Резервное копирование"));
        QCOMPARE(calls[1].icon, Shell::Icon::Information);
        QVERIFY(busyGoneAtMessage);
        // The file was whole before the message: it ends with the closing line.
        QVERIFY(fileAtMessage.contains("INSERT INTO `documents` VALUES"));
        // The last non-blank line of the snapshot must be the dump's closing comment, so a file
        // caught half-written at the message fails here.
        QVERIFY(fileAtMessage.trimmed().split('\n').last().startsWith("-- Dump completed"));
        // The label keeps the busy text after the command. The text has a CRLF break between its
        // two sentences.
        QCOMPARE(PlzWaitFrm->lblMessage->text(), TMainFrm::BackupBusyText);
        QVERIFY(TMainFrm::BackupBusyText.contains(QStringLiteral("копии.\r\nПроцесс")));
    }

    // A file error, not the database's: the file, the system's reason, what to do.
    void backupWhereNoFileCanBeMade()
    {
        // The folder in this path does not exist, so no file can be created there.
        const QString path = dir->filePath(QStringLiteral("нет такой папки/копия.sql"));
        shell->queueFile(path);
        // The expected error begins with the path in native separators and an opening parenthesis,
        // after which comes the system's reason.
        shell->expectError(QStringLiteral("Не удается записать файл «%1» (").arg(QDir::toNativeSeparators(path)));
        frm->actBackup->trigger();
        // Only the save dialog and the error are recorded. A success message after the error would
        // make three.
        QCOMPARE(shell->calls().size(), 2); // the dialog and the error, no success
        QCOMPARE(shell->calls().last().icon, Shell::Icon::Error);
        QVERIFY(shell->calls().last().text.contains(QStringLiteral("право записи")));
        QVERIFY(!PlzWaitFrm->isVisible());
        QVERIFY(!QFile::exists(path));
    }

    void cancelledBackupDoesNothing()
    {
        // No file is queued, so the save dialog comes back without a name. The command then stops
        // after that one call, without the wait box and without writing anything.
        frm->actBackup->trigger();
        QCOMPARE(shell->calls().size(), 1);
        QVERIFY(!PlzWaitFrm->isVisible());
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    // ---- inventory -------------------------------------------------------------------

    void inventoryOpens_data()
    {
        // Whether starting the word processor succeeds. When it fails, the command hands the file
        // to the desktop's opener instead.
        QTest::addColumn<bool>("writerInstalled");
        QTest::newRow("in the word processor") << true;
        QTest::newRow("with the file's own program") << false;
    }

    void inventoryOpens()
    {
        QFETCH(bool, writerInstalled);
        // Points the program folder at the source tree, where the inventory's template files are
        // looked for.
        AppPath = QStringLiteral(VELMORA_SOURCE_DIR "/");
        // Sets whether the recorded start of a program reports success.
        shell->setSucceeds(Call::Kind::StartProgram, writerInstalled);
        // Fund 1, inventory 2 match the two documents that init inserts, so the inventory has
        // rows.
        frm->FCurFond = QStringLiteral("1");
        frm->FCurOpis = QStringLiteral("2");
        const QString path = dir->filePath(QStringLiteral("опись фонда 1.doc"));
        // The second argument goes with the file name and, as the filter check below shows, stands
        // for the .doc filter, the second in the dialog's list.
        shell->queueFile(path, 1);
        frm->actOpis->trigger();
        QCOMPARE(shell->calls().constFirst().dialog.filters,
                 (QStringList{QStringLiteral("в формате для Интернета (*.html)"),
                              QStringLiteral("в формате MS Word (*.doc)")}));
        // The word processor is started once in both rows, with "--writer" and the path. The file
        // is handed to the desktop's opener only in the row where that start fails.
        const QList<Call> started = shell->calls(Call::Kind::StartProgram);
        QCOMPARE(started.size(), 1);
        QCOMPARE(started[0].text, QStringLiteral("libreoffice"));
        QCOMPARE(started[0].arguments, (QStringList{QStringLiteral("--writer"), path}));
        const QList<Call> opened = shell->calls(Call::Kind::OpenFile);
        QCOMPARE(opened.size(), writerInstalled ? 0 : 1);
        if (!writerInstalled)
            QCOMPARE(opened[0].text, path);
        QVERIFY(contents(path).contains("\xc0\xea\xf2")); // "Акт" in Windows-1251
    }

    // A word processor that ends in failure hands over to the desktop's opener;
    // when that fails too, the user learns why and where the inventory is.
    void inventoryNotOpened_data()
    {
        // The exit code of the opener: 0 counts as opened, and any other value makes the command
        // report that nothing could open the file.
        QTest::addColumn<int>("openerStatus");
        QTest::newRow("opened by the desktop") << 0;
        QTest::newRow("nothing opens it") << 3;
    }

    void inventoryNotOpened()
    {
        QFETCH(int, openerStatus);
        AppPath = QStringLiteral(VELMORA_SOURCE_DIR "/");
        // Programs with these names exit with the codes given to add. Their arguments are recorded
        // and read back below.
        TestSupport::FakePrograms programs;
        // The word processor exits with 1, so in both rows the command goes on to the opener.
        programs.add(QStringLiteral("libreoffice"), 1);
        programs.add(QStringLiteral("xdg-open"), openerStatus);
        shell->useDesktopPrograms(true);
        frm->FCurFond = QStringLiteral("1");
        frm->FCurOpis = QStringLiteral("2");
        const QString path = dir->filePath(QStringLiteral("опись фонда 1.doc"));
        shell->queueFile(path, 1);
        // The message names the opener and its exit code, 3 here, and tells where the inventory
        // was saved. It is expected only in the row where the opener fails.
        if (openerStatus != 0)
            shell->expectError(QStringLiteral("Не удается открыть опись. Она сохранена в файле %1\n\nНа компьютере не "
                                              "нашлось программы, которая открывает файлы этого вида (xdg-open, код 3).")
                                   .arg(path));
        frm->actOpis->trigger();
        // The programs run as separate processes and finish after the trigger returns, so these
        // checks wait and retry instead of checking once.
        QTRY_VERIFY(programs.ran(QStringLiteral("xdg-open")));
        QTRY_COMPARE(shell->expectedLeft(), 0);
        QCOMPARE(programs.argumentsOf(QStringLiteral("libreoffice")), (QStringList{QStringLiteral("--writer"), path}));
        QCOMPARE(programs.argumentsOf(QStringLiteral("xdg-open")), QStringList{path});
        // Waits a little longer so that a message arriving late would be counted in the row where
        // none should come.
        QTest::qWait(100);
        QCOMPARE(shell->calls(Call::Kind::Message).size(), openerStatus != 0 ? 1 : 0);
        // The inventory file stays on disk whether or not anything opens it.
        QVERIFY(QFileInfo::exists(path));
    }

    // Nothing written: the file of that name is not opened as if it were new.
    void inventoryWithoutTemplate()
    {
        // A file of the same name from before, with known contents, to show that a failed
        // inventory neither overwrites it nor opens it.
        const QString path = dir->filePath(QStringLiteral("опись.html"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("last month") > 0);
        old.close();
        shell->queueFile(path);
        // This test does not set AppPath as the two tests above do, and it expects the
        // missing-template error.
        shell->expectError(QStringLiteral("Не найдены файлы шаблона"));
        frm->actOpis->trigger();
        QVERIFY(shell->calls(Call::Kind::StartProgram).isEmpty());
        QVERIFY(shell->calls(Call::Kind::OpenFile).isEmpty());
        QCOMPARE(contents(path), QByteArray("last month"));
    }
};

// A full application object is needed, since the tests show windows and send them clicks and key
// presses.
QTEST_MAIN(ExportCommandsTest)
#include "test_export_commands.moc"
