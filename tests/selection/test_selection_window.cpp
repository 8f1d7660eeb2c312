// The selection window on a real catalogue: the id list and its removal rule, the
// selection file (exact bytes, strict reading, a failed open changing nothing),
// the questions about unsaved selections, export, print and the icons.
#include "SelectionTestSupport.h"

#include "Platform/Data/Query.h"
#include "Platform/Widgets/DataGrid.h"

#include <QAction>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QToolButton>

using namespace SelectionTest;
using Call = ScriptedShell::Call;
using Kind = ScriptedShell::Call::Kind;

namespace {
// The warning asked before a selection that is not saved is replaced or closed; the tests compare
// its text and caption exactly.
const QString SaveQuestion = QStringLiteral("Сохранить подборку, чтобы Вы могли вернуться к работе с ней через некоторое время?");
const QString SaveCaption = QStringLiteral("Подборка не сохранена!");
} // namespace

class SelectionWindowTest : public QObject {
    Q_OBJECT

    Windows w;
    // A new folder for each test, removed in cleanup, so files written by one test are never seen
    // by the next.
    std::unique_ptr<QTemporaryDir> dir;

    QString file(const QString& name) const { return dir->filePath(name); }

    // Opens a selection file with the given bytes through the window's command.
    void openFile(const QString& name, const QByteArray& bytes)
    {
        // The queued path answers the next file dialog. If the window holds an unsaved selection,
        // Open asks a question first, so the caller must queue that answer too.
        writeFile(file(name), bytes);
        w.shell().queueFile(file(name));
        w.sel->actOpen->trigger();
    }

    // Everything a user can see of the selection; the defaulted comparison checks all seven fields
    // at once, so a test can show that a failed command changed none of them.
    struct State {
        QString name, fileName, ids, count, path, caption;
        bool saved;
        bool operator==(const State&) const = default;
    };
    State state() const
    {
        // The order follows the struct: name, file, ids, count panel, path panel, title, saved
        // flag.
        return {w.sel->SelectionName(), w.sel->FileName(), w.sel->FIdList,      w.count(),
                w.path(),              w.sel->windowTitle(), w.sel->Saved()};
    }

private slots:
    void init()
    {
        // Each test gets new windows, a new folder and nine documents; some ids appear as digits
        // inside others (5 in 15 and 25, 1 in 12 and 15, 3 in 33), which the removal cases rely
        // on.
        w.create();
        dir = std::make_unique<QTemporaryDir>();
        w.addDocuments({1, 5, 7, 8, 9, 12, 15, 25, 33});
    }
    void cleanup()
    {
        dir.reset();
        w.release();
    }

    void startsEmpty();
    void addDocuments();
    void removeDocument_data();
    void removeDocument();
    void emptySelectionSavedAndOpened();
    void fileReadStrictlyAndWrittenCanonically();
    void hostileFilesChangeNothing_data();
    void hostileFilesChangeNothing();
    void cancelledOpenChangesNothing();
    void newAsksAndForgetsTheFile();
    void closingAsksAboutUnsavedRows();
    void openAsksBeforeReplacingUnsaved();
    void exportVariants();
    void exportOfAnEmptySelection();
    void printAndMissingTemplate();
    void printWithoutWorkFolderWritesNothing();
    void desktopFailuresNameWhatWasSaved();
    void removeAndSortCommands();
    void actionImages();
};

void SelectionWindowTest::startsEmpty()
{
    QCOMPARE(w.sel->windowTitle(), QStringLiteral("Подборка"));
    // A fresh window has no name or file, an empty list, a zero count, and is not marked saved.
    QCOMPARE(state(), (State{{}, {}, {}, countText(0), {}, QStringLiteral("Подборка"), false}));
    // No query runs while the list is empty.
    QVERIFY(!w.sel->mySelect->isActive());
    // The list of documents is the default export; the two image commands stay hidden.
    QCOMPARE(w.sel->ExportVariant(), w.sel->actDocs);
    QVERIFY(!w.sel->actDocwImg->isVisible());
    QVERIFY(!w.sel->actGallery->isVisible());
}

void SelectionWindowTest::addDocuments()
{
    w.sel->AddDocuments(QStringLiteral("7"));
    QCOMPARE(w.sel->FIdList, QStringLiteral("7"));
    w.sel->AddDocuments(QStringLiteral("8, 9"));
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8, 9"));
    w.sel->AddDocuments(QStringLiteral("7"));
    // An id already present is appended again; the list keeps entries as given.
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8, 9, 7"));
    // The grid lists a document once, whatever the list holds; ids of documents
    // that no longer exist give no row.
    QCOMPARE(w.sel->mySelect->recordCount(), 3);
    // Id 404 has no document: it is appended but gives no row, and an empty string adds nothing,
    // so the count panel shows 3 rows for a list of 5 entries.
    w.sel->AddDocuments(QStringLiteral("404"));
    w.sel->AddDocuments(QString());
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8, 9, 7, 404"));
    QCOMPARE(w.count(), countText(3));
    // Any addition clears the saved flag.
    QVERIFY(!w.sel->Saved());

    // Only ids reach the query's condition.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, w.sel->AddDocuments(QStringLiteral("1) OR (1=1")));
    // The rejected text leaves the list as it was, so the check comes before any change.
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8, 9, 7, 404"));
}

void SelectionWindowTest::removeDocument_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("expected");

    // Removal matches whole ids between separators, not digits inside other ids.
    QTest::newRow("inner") << "12, 15, 33" << 15 << "12, 33";
    QTest::newRow("first") << "12, 15, 33" << 12 << "15, 33";
    QTest::newRow("last") << "12, 15, 33" << 33 << "12, 15";
    QTest::newRow("alone") << "15" << 15 << "";
    // 5 occurs inside 15 and 25 as text but is not removed.
    QTest::newRow("5 is not in 15, 25") << "15, 25" << 5 << "15, 25";
    QTest::newRow("1 is not in 12, 15") << "12, 15" << 1 << "12, 15";
    // With repeats only one occurrence goes: a trailing one before a leading one here, and a
    // leading one before an inner one in the next row.
    QTest::newRow("the last occurrence first") << "5, 7, 5" << 5 << "5, 7";
    QTest::newRow("one occurrence of a first") << "5, 7, 5, 9" << 5 << "7, 5, 9";
}

void SelectionWindowTest::removeDocument()
{
    QFETCH(QString, list);
    QFETCH(int, id);
    QFETCH(QString, expected);

    // Adding the whole list builds the starting state; an empty expected list means the last id
    // went.
    w.sel->AddDocuments(list);
    w.sel->RemoveDocument(id);
    QCOMPARE(w.sel->FIdList, expected);
    // The query is closed once the list is empty and stays open otherwise.
    QCOMPARE(w.sel->mySelect->isActive(), !expected.isEmpty());
    // recordCount is read only on an open query; an empty list counts as 0 rows.
    const int rows = expected.isEmpty() ? 0 : w.sel->mySelect->recordCount();
    const QStringList left = expected.split(QStringLiteral(", "), Qt::SkipEmptyParts);
    // Every id in these rows has a document, so rows equal the distinct ids left, e.g. 2 for "5,
    // 7".
    QCOMPARE(rows, int(QSet<QString>(left.begin(), left.end()).size()));
    QCOMPARE(w.count(), countText(rows));
}

void SelectionWindowTest::emptySelectionSavedAndOpened()
{
    // New asks even on the fresh, empty selection.
    w.shell().queueAnswer(Shell::Answer::No);
    // No is queued first, so New neither saves nor shows a save dialog, and the window takes the
    // default new name.
    w.sel->actNew->trigger();
    // value(0) gives an empty Call if nothing was asked, so the comparisons then fail instead of
    // reading past the list.
    const Call question = w.calls(Kind::Message).value(0);
    QCOMPARE(question.text, SaveQuestion);
    QCOMPARE(question.caption, SaveCaption);
    QCOMPARE(question.icon, Shell::Icon::Warning);
    QCOMPARE(question.buttons, Shell::Buttons::YesNo);
    QCOMPARE(w.sel->windowTitle(), QStringLiteral("Новая подборка"));

    // The name has no suffix; the expected path below shows the dialog's txt suffix is added,
    // giving empty.txt.
    w.shell().queueFile(file(QStringLiteral("empty")));
    w.sel->actSave->trigger();
    const FileDialog dialog = w.calls(Kind::ChooseSaveFile).value(0).dialog;
    QCOMPARE(dialog.fileName, QStringLiteral("Новая подборка"));
    QCOMPARE(dialog.defaultSuffix, QStringLiteral("txt"));
    QCOMPARE(dialog.filters, FileDialog::filtersFromWindows(QStringLiteral("Файлы подборок|*.txt|Все файлы|*.*")));
    const QString saved = file(QStringLiteral("empty.txt"));
    // An empty selection is written as its name and a CR LF, with no id line.
    QCOMPARE(readAll(saved), cp(u"Новая подборка\r\n"));
    // After saving, the path panel shows the file.
    QCOMPARE(w.path(), saved);
    QVERIFY(w.sel->Saved());

    w.sel->AddDocuments(QStringLiteral("7"));
    w.shell().queueFile(saved);
    // Opening replaces the list: the 7 added after saving is gone and the query is closed again.
    w.sel->actOpen->trigger();
    // A selection read from a file is titled with the prefix and its name.
    QCOMPARE(state(), (State{QStringLiteral("Новая подборка"), saved, {}, countText(0), saved,
                             QStringLiteral("Подборка: Новая подборка"), true}));
    QVERIFY(!w.sel->mySelect->isActive());
}

void SelectionWindowTest::fileReadStrictlyAndWrittenCanonically()
{
    // Blanks, leading zeros and a third line are read; a CR alone is dropped.
    openFile(QStringLiteral("a.txt"), cp(u"Указы 19\r20 года\r\n 12,15 , 033 \r\nжурнал"));
    QCOMPARE(state(), (State{QStringLiteral("Указы 1920 года"), file(QStringLiteral("a.txt")), QStringLiteral("12, 15, 33"),
                             countText(3), file(QStringLiteral("a.txt")), QStringLiteral("Подборка: Указы 1920 года"), true}));

    // Saved back without a dialog, in the program's own form.
    w.sel->actSave->trigger();
    // The file is known, so Save writes at once without a dialog.
    QVERIFY(w.calls(Kind::ChooseSaveFile).isEmpty());
    // Written form: name, CR LF, ids joined by comma and blank, no trailing line break; the third
    // line is not kept.
    QCOMPARE(readAll(file(QStringLiteral("a.txt"))), cp(u"Указы 1920 года\r\n12, 15, 33"));

    // LF alone ends a line too; a missing second line is the empty selection.
    openFile(QStringLiteral("b.txt"), cp(u"Один\n5"));
    QCOMPARE(w.sel->FIdList, QStringLiteral("5"));
    // A single line is a name with an empty list, so no query is opened.
    openFile(QStringLiteral("c.txt"), cp(u"Без списка"));
    QCOMPARE(w.sel->SelectionName(), QStringLiteral("Без списка"));
    QCOMPARE(w.sel->FIdList, QString());
    QVERIFY(!w.sel->mySelect->isActive());
}

void SelectionWindowTest::hostileFilesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");

    // Every row but the last expects this text in the error shown; none may change the open
    // selection.
    const QString notSelection = QStringLiteral("не является файлом подборки");
    // These rows are not a comma list of positive ids: SQL text, zero, a negative, 2147483648 (one
    // past the largest 32-bit signed value), an empty item, a blank as separator and non-ASCII
    // digits.
    QTest::newRow("injection") << QByteArray("x\r\n1) OR (1=1") << notSelection;
    QTest::newRow("second statement") << QByteArray("x\r\n12; DROP TABLE documents") << notSelection;
    QTest::newRow("union") << QByteArray("x\r\n0) UNION SELECT * FROM settings WHERE (1") << notSelection;
    QTest::newRow("zero") << QByteArray("x\r\n0") << notSelection;
    QTest::newRow("negative") << QByteArray("x\r\n-5") << notSelection;
    QTest::newRow("beyond 32 bits") << QByteArray("x\r\n2147483648") << notSelection;
    QTest::newRow("empty item") << QByteArray("x\r\n12,,15") << notSelection;
    QTest::newRow("blank between") << QByteArray("x\r\n12 15") << notSelection;
    QTest::newRow("other digits") << cp(u"x\r\n١٢") << notSelection;
    // A selection file is text: bytes of another kind are no selection, whatever a
    // second line holds.
    QByteArray noise(4096, Qt::Uninitialized);
    // A fixed seed gives the same 4096 bytes on every run, so a failure can be repeated.
    QRandomGenerator random(1931);
    for (char& c : noise)
        c = char(random.bounded(256));
    QTest::newRow("random bytes") << noise << notSelection;
    // With every LF replaced, the whole noise is one name line, so the name itself is checked, not
    // only the id line.
    QTest::newRow("random bytes without a line break") << QByteArray(noise).replace('\n', 'x') << notSelection;
    // The explicit length keeps the bytes after the zero, which the one-argument constructor would
    // drop.
    QTest::newRow("name only, with a zero byte") << QByteArray("\xFF\xFE\0abc", 6) << notSelection;
    // The length is given for the same reason, since every second byte of this UTF-16 text is
    // zero.
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFEN\0a\0m\0e\0\r\0\n\0001\0", 16) << notSelection;
    QTest::newRow("UTF-16 mark alone") << QByteArray("\xFF\xFE") << notSelection;
    QTest::newRow("UTF-16 big-endian mark") << QByteArray("\xFE\xFF") << notSelection;
    QTest::newRow("control character in the name") << QByteArray("x\x01y\r\n12") << notSelection;
    // Empty bytes mean no file at all: this row opens a path never written and expects the open
    // error.
    QTest::newRow("no such file") << QByteArray() << QStringLiteral("Не удается открыть файл");
}

void SelectionWindowTest::hostileFilesChangeNothing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);

    // A good selection of two documents is opened first, so there is state that the bad file must
    // leave alone.
    openFile(QStringLiteral("good.txt"), cp(u"Хорошая\r\n12, 15"));
    const State before = state();

    // The error is announced before the command; expectedErrorsLeft being 0 afterwards shows it
    // was shown.
    w.shell().expectError(error);
    if (bytes.isEmpty()) {
        w.shell().queueFile(file(QStringLiteral("missing.txt")));
        w.sel->actOpen->trigger();
    } else {
        // The good selection came from a file and counts as saved, so Open asks no question before
        // its dialog.
        openFile(QStringLiteral("bad.txt"), bytes);
    }
    QCOMPARE(w.shell().expectedErrorsLeft(), 0);
    QCOMPARE(state(), before);
    // The grid still holds the two rows: the query was not rerun with the rejected list.
    QCOMPARE(w.sel->mySelect->recordCount(), 2);
}

void SelectionWindowTest::cancelledOpenChangesNothing()
{
    openFile(QStringLiteral("first.txt"), cp(u"Первая\r\n7, 8"));
    const State before = state();
    // Cancel answers the open dialog itself; a selection read from a file is saved, so no question
    // comes first.
    w.shell().queueCancel();
    w.sel->actOpen->trigger();
    QCOMPARE(state(), before);
    QCOMPARE(w.sel->mySelect->recordCount(), 2);
}

void SelectionWindowTest::newAsksAndForgetsTheFile()
{
    // Yes, then a cancelled save dialog: New stops and the selection stays.
    w.sel->AddDocuments(QStringLiteral("7, 8"));
    // Yes leads to a save dialog, which the queued cancel closes; New then stops, keeping the ids
    // and the old title.
    w.shell().queueAnswer(Shell::Answer::Yes);
    w.shell().queueCancel();
    w.sel->actNew->trigger();
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8"));
    QCOMPARE(w.sel->windowTitle(), QStringLiteral("Подборка"));

    // A selection from a file: no question, and the next Save asks for a new file.
    w.shell().queueAnswer(Shell::Answer::No); // not to save the one it replaces
    // The queued No answers the question Open raises, because 7, 8 was never saved.
    openFile(QStringLiteral("old.txt"), cp(u"Старая\r\n7"));
    // Clearing the record lets the next checks see only what New does.
    w.shell().clearCalls();
    // The selection came from a file, so New asks nothing, resets everything and forgets the file
    // name.
    w.sel->actNew->trigger();
    QVERIFY(w.calls(Kind::Message).isEmpty());
    QCOMPARE(state(), (State{QStringLiteral("Новая подборка"), {}, {}, countText(0), {}, QStringLiteral("Новая подборка"), false}));
    QVERIFY(!w.sel->mySelect->isActive());
    w.sel->AddDocuments(QStringLiteral("9"));
    w.shell().queueCancel();
    w.sel->actSave->trigger();
    // A dialog shows because the file was forgotten; cancelling it leaves old.txt as it was.
    QCOMPARE(w.calls(Kind::ChooseSaveFile).size(), 1);
    QCOMPARE(readAll(file(QStringLiteral("old.txt"))), cp(u"Старая\r\n7"));
}

void SelectionWindowTest::closingAsksAboutUnsavedRows()
{
    w.sel->show();
    // Closing an empty selection asks nothing and succeeds.
    QVERIFY(w.sel->close()); // empty: no question
    QVERIFY(w.calls(Kind::Message).isEmpty());

    w.sel->AddDocuments(QStringLiteral("7"));
    w.sel->show();
    w.shell().expectWarning(SaveQuestion); // closed without an answer
    QVERIFY(!w.sel->close()); // the closed box counts as Cancel
    QVERIFY(w.sel->isVisible());
    // Closing offers Cancel, whereas New asks with Yes and No only.
    QCOMPARE(w.calls(Kind::Message).value(0).buttons, Shell::Buttons::YesNoCancel);
    QCOMPARE(w.calls(Kind::Message).value(0).text, SaveQuestion);

    w.shell().queueAnswer(Shell::Answer::No);
    QVERIFY(w.sel->close());
    QVERIFY(!w.sel->isVisible());
    // Closing only hides the window; the list survives for the next showing.
    QCOMPARE(w.sel->FIdList, QStringLiteral("7")); // hidden, not dropped

    // Yes hides even when the save dialog was cancelled.
    w.sel->show();
    w.shell().queueAnswer(Shell::Answer::Yes);
    w.shell().queueCancel();
    // Unlike New, closing goes ahead after Yes even though the save dialog was cancelled.
    QVERIFY(w.sel->close());
    // The record still holds the earlier question, but this is the only save dialog so far.
    QCOMPARE(w.calls(Kind::ChooseSaveFile).size(), 1);

    // Opened from a file, then added to: saved as far as closing goes.
    w.shell().queueAnswer(Shell::Answer::No);
    // No answers Open's question about the unsaved 7.
    openFile(QStringLiteral("s.txt"), cp(u"С\r\n5"));
    w.sel->AddDocuments(QStringLiteral("7"));
    w.sel->show();
    w.shell().clearCalls();
    // Adding to a selection read from a file leaves it counted as saved, so closing asks nothing.
    QVERIFY(w.sel->close());
    QVERIFY(w.calls(Kind::Message).isEmpty());
}

void SelectionWindowTest::openAsksBeforeReplacingUnsaved()
{
    w.sel->AddDocuments(QStringLiteral("7, 8"));
    writeFile(file(QStringLiteral("other.txt")), cp(u"Другая\r\n9"));

    // Cancel stops Open, and so does Yes followed by a cancelled save dialog; neither reaches the
    // open dialog.
    w.shell().queueAnswer(Shell::Answer::Cancel);
    w.sel->actOpen->trigger();
    w.shell().queueAnswer(Shell::Answer::Yes);
    w.shell().queueCancel(); // the save dialog
    w.sel->actOpen->trigger();
    QVERIFY(w.calls(Kind::ChooseOpenFile).isEmpty());
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 8"));

    // No drops the unsaved list and lets the open dialog replace it with the file's 9.
    w.shell().queueAnswer(Shell::Answer::No);
    w.shell().queueFile(file(QStringLiteral("other.txt")));
    w.sel->actOpen->trigger();
    QCOMPARE(w.sel->FIdList, QStringLiteral("9"));

    // The end of the program asks the same; Cancel keeps it running.
    w.sel->AddDocuments(QStringLiteral("7"));
    w.shell().clearCalls();
    // QueryEndSession answers true when there is nothing to ask.
    QVERIFY(w.sel->QueryEndSession()); // opened from a file: nothing to ask
    QVERIFY(w.calls(Kind::Message).isEmpty());
    // New forgets the file, so the 7 added next makes the selection unsaved again.
    w.sel->actNew->trigger();
    w.sel->AddDocuments(QStringLiteral("7"));
    // Closing the main window runs the same question; FormClosed counts whether it really closed.
    QSignalSpy ended(w.frm, &TMainFrm::FormClosed);
    w.shell().expectWarning(SaveQuestion); // closed without an answer
    // An unanswered box refuses the close and the signal does not fire.
    QVERIFY(!w.frm->close());
    QCOMPARE(ended.size(), 0);
    QCOMPARE(w.calls(Kind::Message).last().buttons, Shell::Buttons::YesNoCancel);
    w.shell().queueAnswer(Shell::Answer::No);
    // With No the main window closes and the signal fires once.
    QVERIFY(w.frm->close());
    QCOMPARE(ended.size(), 1);
}

void SelectionWindowTest::exportVariants()
{
    // Only document 12 gets a photo row, so exporting both ids writes one file.
    DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, thumb, format) VALUES (12, 'page', 't', 1)"));
    // The name holds a slash, quotes, angle brackets and braces, to see how each output treats
    // them.
    openFile(QStringLiteral("sel.txt"), cp(u"Указы 1920/21 \"О\" <b> {title}\r\n12, 15"));

    // A cancelled folder browser keeps the previous variant.
    w.shell().queueFolder(QString());
    w.sel->actFiles->trigger();
    QCOMPARE(w.sel->ExportVariant(), w.sel->actDocs);
    QCOMPARE(w.calls(Kind::ChooseFolder).value(0).caption,
             QStringLiteral("Пожалуйста, выберите папку, в которую будут помещены фотографии"));

    const QString folder = file(QStringLiteral("photos"));
    QDir().mkpath(folder);
    w.shell().queueFolder(folder);
    w.sel->actFiles->trigger();
    QCOMPARE(w.sel->ExportVariant(), w.sel->actFiles);
    // Document 15 has no photo, so one .jpg file appears, named after document 12.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("12_№ от 05.03.2014.jpg")});
    // After a photo export the path panel shows the completion message, and the folder is opened
    // on the desktop.
    QCOMPARE(w.path(), QStringLiteral("Выгрузка изображений завершена!"));
    QCOMPARE(w.calls(Kind::ExploreFolder).value(0).text, folder);

    // The button runs the files again.
    w.shell().queueFolder(QString());
    // The Export button repeats the current variant, now the files, so a third folder browser is
    // asked for.
    w.sel->actExport->trigger();
    QCOMPARE(w.calls(Kind::ChooseFolder).size(), 3);

    // The list becomes the default at once, even when its dialog is cancelled.
    w.shell().queueCancel();
    // Choosing the list switches the variant before its save dialog, which is cancelled here.
    w.sel->actDocs->trigger();
    QCOMPARE(w.sel->ExportVariant(), w.sel->actDocs);
    w.shell().queueFile(file(QStringLiteral("list")));
    w.sel->actExport->trigger();
    const FileDialog dialog = w.calls(Kind::ChooseSaveFile).last().dialog;
    // In the suggested file name only the slash is replaced, by an underscore.
    QCOMPARE(dialog.fileName, QStringLiteral("Указы 1920_21 \"О\" <b> {title}"));
    QCOMPARE(dialog.defaultSuffix, QStringLiteral("html"));
    QCOMPARE(dialog.filters, FileDialog::filtersFromWindows(QStringLiteral("Документы HTML|*.html")));
    const QString list = file(QStringLiteral("list.html"));
    // The saved list is then opened on the desktop.
    QCOMPARE(w.calls(Kind::OpenFile).value(0).text, list);
    const QByteArray page = readAll(list);
    // Inside the page title, quotes and angle brackets become entities, while the slash and braces
    // stay as written.
    QVERIFY(page.contains(cp(u"<title>Указы 1920/21 &quot;О&quot; &lt;b&gt; {title}</title>")));
    QVERIFY(page.contains(cp(u"<td>Док 12</td>")));
    QVERIFY(page.contains(cp(u"<td>Док 15</td>")));
}

void SelectionWindowTest::exportOfAnEmptySelection()
{
    const QString folder = file(QStringLiteral("none"));
    QDir().mkpath(folder);
    w.shell().queueFolder(folder);
    w.sel->actFiles->trigger();
    // An empty selection writes no photos, yet the folder is still opened.
    QVERIFY(QDir(folder).isEmpty());
    QCOMPARE(w.calls(Kind::ExploreFolder).size(), 1);

    w.shell().queueFile(file(QStringLiteral("empty")));
    w.sel->actDocs->trigger();
    // The list export still writes a page, with an empty table.
    QVERIFY(readAll(file(QStringLiteral("empty.html"))).contains("</table>"));
}

// The folder or the list the desktop could not show is named, with the reason.
void SelectionWindowTest::desktopFailuresNameWhatWasSaved()
{
    w.sel->AddDocuments(QStringLiteral("7"));
    const QString folder = file(QStringLiteral("out"));
    QDir().mkpath(folder);
    // The desktop is made to fail; the warning names the folder and carries the shell's failure
    // reason.
    w.shell().setSucceeds(Kind::ExploreFolder, false);
    w.shell().queueFolder(folder);
    w.shell().expectWarning(QStringLiteral("Фотографии сохранены в папке %1, но открыть её не удалось.\n\n%2")
                                .arg(folder, ScriptedShell::FailureReason));
    w.sel->actFiles->trigger();

    // Opening the list fails the same way; the warning names the file that was written.
    w.shell().setSucceeds(Kind::OpenFile, false);
    w.shell().queueFile(file(QStringLiteral("list")));
    w.shell().expectWarning(QStringLiteral("Список сохранён в файле %1, но открыть его не удалось.\n\n%2")
                                .arg(file(QStringLiteral("list.html")), ScriptedShell::FailureReason));
    w.sel->actDocs->trigger();

    // A failed print is reported with the reason too.
    w.shell().setSucceeds(Kind::PrintFile, false);
    w.shell().expectWarning(QStringLiteral("Не удалось напечатать список.\n\n") + ScriptedShell::FailureReason);
    w.sel->actPrint->trigger();
    // All three warnings were shown, and the list file written earlier stays.
    QCOMPARE(w.shell().expectedLeft(), 0);
    QVERIFY(QFile::exists(file(QStringLiteral("list.html"))));
}

void SelectionWindowTest::printAndMissingTemplate()
{
    w.sel->AddDocuments(QStringLiteral("7"));
    w.sel->actPrint->trigger();
    // Print writes the list to this file in the work folder, then asks the shell to print it.
    const QString printed = w.fixture->workPath() + QStringLiteral("photo_list_tmp.html");
    QCOMPARE(w.calls(Kind::PrintFile).value(0).text, printed);
    QVERIFY(readAll(printed).contains(cp(u"<td>Док 7</td>")));

    // Without templates nothing is printed or opened, and the user is told.
    QFile::remove(printed);
    // With the program folder pointing at one without templates, both print and list export report
    // the error.
    AppPath = file(QStringLiteral("bare/"));
    w.shell().expectError(QStringLiteral("Не найдены файлы шаблона"));
    w.sel->actPrint->trigger();
    w.shell().expectError(QStringLiteral("Не найдены файлы шаблона"));
    w.shell().queueFile(file(QStringLiteral("list")));
    w.sel->actDocs->trigger();
    QCOMPARE(w.shell().expectedErrorsLeft(), 0);
    // The only print call is the earlier one, nothing was opened, and the removed file was not
    // written again.
    QCOMPARE(w.calls(Kind::PrintFile).size(), 1);
    QVERIFY(w.calls(Kind::OpenFile).isEmpty());
    QVERIFY(!QFile::exists(printed));
}

// TEMP naming a folder that is not there: start-up had no work folder to
// make, and the list is not printed from the folder the program runs in; the
// user reads which folder is missing and that a restart alone will not do.
void SelectionWindowTest::printWithoutWorkFolderWritesNothing()
{
    w.sel->AddDocuments(QStringLiteral("7"));
    const QString missing = file(QStringLiteral("нет такой папки"));
    const QByteArray savedTemp = qgetenv("TEMP");
    const QString savedPath = TempPath;
    const QString savedCurrent = QDir::currentPath();
    // The guard restores TEMP, the work path and the current folder even when a check below ends
    // the test early.
    const auto restore = qScopeGuard([&] {
        qputenv("TEMP", savedTemp);
        TempPath = savedPath;
        QDir::setCurrent(savedCurrent);
    });
    qputenv("TEMP", QFile::encodeName(missing));
    // With TEMP naming a folder that is not there, preparing the work folder gives an empty path.
    TempPath = PrepareTempFolder(TempParentFolder());
    QCOMPARE(TempPath, QString());
    // A new empty current folder: anything written relative to it would show up in the final
    // listing.
    const QString started = file(QStringLiteral("started-here"));
    QVERIFY(QDir().mkpath(started));
    QVERIFY(QDir::setCurrent(started));

    w.shell().expectError(QStringLiteral("Не удается создать рабочую папку программы в папке временных файлов «%1» "
                                         "(такой папки нет).\n\nЭту папку задаёт переменная окружения TEMP или TMPDIR.")
                              .arg(missing));
    w.sel->actPrint->trigger();
    QCOMPARE(w.shell().expectedErrorsLeft(), 0);
    // The message must not speak of a restart.
    QVERIFY(!w.shell().messageTexts().value(0).contains(QStringLiteral("перезапуск")));
    QVERIFY(w.calls(Kind::PrintFile).isEmpty());
    // Print left the current folder empty, hidden entries included.
    QCOMPARE(QDir(started).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden), QStringList());
}

void SelectionWindowTest::removeAndSortCommands()
{
    // With an empty grid, the remove command and the double-click do nothing.
    w.sel->actRemove->trigger(); // nothing to remove: nothing happens
    w.sel->grSelectionDblClick();

    w.sel->AddDocuments(QStringLiteral("7, 8, 9"));
    // Remove takes the current row's id, so the cursor is put on 8 first.
    QVERIFY(w.sel->mySelect->locate(QStringLiteral("id"), 8));
    w.sel->btnRemove->click();
    QCOMPARE(w.sel->FIdList, QStringLiteral("7, 9"));
    QCOMPARE(w.count(), countText(2));

    // Each case sets a column's sort marker and expects the order string: column 4 sorts by
    // caption, column 5 by year and then doc_date.
    const struct {
        int column;
        Widgets::SortMarker marker;
        QString order;
    } cases[] = {
        {4, Widgets::SortMarker::Ascending, QStringLiteral("caption")},
        {4, Widgets::SortMarker::Descending, QStringLiteral("caption DESC")},
        {5, Widgets::SortMarker::Descending, QStringLiteral("year DESC;doc_date DESC")},
        {5, Widgets::SortMarker::Ascending, QStringLiteral("year;doc_date")},
    };
    for (const auto& c : cases) {
        w.sel->grSelection->setSortMarker(c.column, c.marker);
        w.sel->grSelectionSortMarkingChanged();
        QCOMPARE(w.sel->mySelect->indexFieldNames(), c.order);
    }
    // The order holds when the query runs again.
    w.sel->grSelection->setSortMarker(4, Widgets::SortMarker::Descending);
    w.sel->grSelectionSortMarkingChanged();
    // Traced: captions in descending order put the one for 9 first, then 8, then 7, so after
    // adding 8 and rerunning, the first row's id is 9.
    w.sel->AddDocuments(QStringLiteral("8"));
    QCOMPARE(w.sel->mySelect->cellAt(0, 0)->toByteArray(), QByteArray("9"));
}

void SelectionWindowTest::actionImages()
{
    // There are 26 icons, each drawn at 16 by 16; comparing raw pixels shows they all differ.
    QCOMPARE(w.sel->ilActions.size(), 26);
    QSet<QByteArray> drawings;
    for (const QIcon& icon : w.sel->ilActions) {
        const QImage image = icon.pixmap(16, 16).toImage();
        QCOMPARE(image.size(), QSize(16, 16));
        drawings.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
    }
    QCOMPARE(drawings.size(), 26); // each its own picture
    // The main window's commands take theirs from the list.
    QCOMPARE(w.frm->actSelect->icon().pixmap(16, 16).toImage(), w.sel->ilActions[5].pixmap(16, 16).toImage());
    QCOMPARE(w.frm->miRemoveFrom->icon().pixmap(16, 16).toImage(), w.sel->ilActions[18].pixmap(16, 16).toImage());
    QCOMPARE(w.sel->btnRemove->icon().pixmap(16, 16).toImage(), w.sel->ilActions[13].pixmap(16, 16).toImage());
}

QTEST_MAIN(SelectionWindowTest)
#include "test_selection_window.moc"
