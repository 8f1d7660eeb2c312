// The bound edit controls against real datasets in the embedded server: what a
// record card relies on when the user types, picks and leaves its fields.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/DbCheckBox.h"
#include "Platform/Widgets/DbDateEdit.h"
#include "Platform/Widgets/DbEdit.h"
#include "Platform/Widgets/DbLookupCombo.h"
#include "Platform/Widgets/DbMemo.h"
#include "Platform/Widgets/ErrorSink.h"
#include "support/TestServer.h"

#include <QAction>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace Data;
using namespace Widgets;

// A window holding the control under test and one plain box to move the focus to.
struct Host {
    // The window owns the layout and everything added to it, so a control handed to Host is
    // deleted with it when the test returns.
    QWidget window;
    QLineEdit* elsewhere;

    // setActiveWindow only requests activation; ready() then waits for it. Focus-out writes, which
    // leave() triggers, need the window to be active.
    explicit Host(QWidget* control)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(control);
        elsewhere = new QLineEdit(&window);
        layout->addWidget(elsewhere);
        window.show();
        QApplication::setActiveWindow(&window);
    }
    bool ready() { return QTest::qWaitForWindowActive(&window); }
    // Moving focus to the other box with a tab reason is how the tests make a control write on
    // leaving.
    void leave() { elsewhere->setFocus(Qt::TabFocusReason); }
};

// What the controls hand to the error sink while it lives, as the program's
// handler receives it: the error as thrown, with its type.
struct CapturedErrors {
    // The errors are kept in the order the sink received them, and refusal(i) indexes into this
    // list.
    QList<std::exception_ptr> errors;
    ErrorSink previous;

    CapturedErrors()
    {
        // The lambda captures this. The destructor puts the previous sink back, so the lambda is
        // not called after errors is gone; nested instances must be destroyed in reverse order.
        previous = setErrorSink([this](QWidget*, std::exception_ptr error) { errors.append(error); });
    }
    ~CapturedErrors() { setErrorSink(previous); }
    qsizetype count() const { return errors.size(); }
    // The refusal's text; empty when it is no refusal of the dataset.
    QString refusal(qsizetype i) const
    {
        try {
            // An exception_ptr can only be inspected by rethrowing it. A DbError yields its
            // message, and any other type yields an empty string, which a contains() check never
            // matches.
            std::rethrow_exception(errors.at(i));
        } catch (const DbError& e) {
            return e.message();
        } catch (...) {
            return QString();
        }
    }
};

// Types text as key presses; QTest::keyClicks takes only Latin-1.
void typeText(QWidget* widget, const QString& text)
{
    // For ASCII, the upper-case code equals the matching Qt::Key, so 'a' is sent as Key_A with the
    // text "a". Cyrillic letters and other non-ASCII characters go out as Key_unknown, with the
    // character carried only in the event text.
    for (const QChar c : text) {
        const auto key = c.unicode() < 128 ? Qt::Key(c.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Press, widget, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, key, QString(c), Qt::NoModifier);
    }
}

// The controls are run against two tables, docs and kinds, in a database recreated before each
// test. The queries and data sources are rebuilt in init and freed in cleanup, and most controls
// are bound to the docs source.
class DbControlsTest : public QObject {
    Q_OBJECT

    Connection db;
    ScriptedShell shell; // no test may wait on a real message box
    // The shell is installed in initTestCase and stays in place for the whole run;
    // readOnlyDatasetBlocksEditing and refusedValueWithNoSinkShowsErrorBox each install one of
    // their own in its scope.
    std::unique_ptr<ScopedShell> useShell;
    std::unique_ptr<Query> docs;
    std::unique_ptr<Query> kinds;
    std::unique_ptr<DataSource> srcDocs;
    std::unique_ptr<DataSource> srcKinds;

    // A fresh query reads what was posted to the table, not what the docs dataset holds. NULL
    // comes back as "<NULL>" to keep it apart from an empty string, and dates come back as
    // day.month.year text, such as "05.03.1921".
    QString stored(const QString& column, int id)
    {
        Query q(&db);
        // The column name and id are put into the SQL text as they are; callers pass only literal
        // column names and ids.
        q.setSql(QStringLiteral("SELECT %1 FROM docs WHERE id = %2").arg(column).arg(id));
        q.open();
        return q.field(0)->isNull() ? QStringLiteral("<NULL>") : q.field(0)->asString();
    }

    // A control on one column of docs; its owner is whoever it is given to.
    template <typename Control>
    Control* bound(const QString& field)
    {
        auto* control = new Control;
        control->setDataSource(srcDocs.get());
        control->setDataField(field);
        return control;
    }

private slots:
    // The embedded server is started before db.open so that the connection has something to reach.
    void initTestCase()
    {
        TestSupport::startEmbedded();
        db.open();
        useShell = std::make_unique<ScopedShell>(shell);
    }

    void init()
    {
        // Every test starts from the same rows. The database uses the cp1251 character set, which
        // the length and character tests assume.
        db.execute(QStringLiteral("DROP DATABASE IF EXISTS wctest"));
        db.execute(QStringLiteral("CREATE DATABASE wctest CHARACTER SET cp1251"));
        db.execute(QStringLiteral("USE wctest"));
        db.execute(QStringLiteral(
            "CREATE TABLE docs (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, title VARCHAR(100), num INT, "
            "flag TINYINT(1) DEFAULT 0, d DATE, note TEXT, kind INT)"));
        db.execute(QStringLiteral("CREATE TABLE kinds (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50))"));
        // Row 1 has every column filled, with a CR LF break in its note. Row 2 has NULLs and kind
        // 99, which has no row in kinds. Row 3 has a NULL flag and an empty note.
        db.execute(QStringLiteral(
            "INSERT INTO docs VALUES (1, 'Первый', 10, 0, '1921-03-05', 'строка 1\\r\\nстрока 2', 1), "
            "(2, 'Второй', NULL, 1, NULL, NULL, 99), (3, 'Третий', 3, NULL, NULL, '', NULL)"));
        db.execute(QStringLiteral("INSERT INTO kinds VALUES (1, 'Приказ'), (2, 'Распоряжение'), (3, 'Письмо')"));
        // Ordering by id makes record positions line up with ids, so position 0 is id 1 and
        // position 2 is id 3.
        docs = std::make_unique<Query>(&db);
        docs->setSql(QStringLiteral("SELECT * FROM docs ORDER BY id"));
        docs->open();
        kinds = std::make_unique<Query>(&db);
        kinds->setSql(QStringLiteral("SELECT * FROM kinds ORDER BY id"));
        kinds->open();
        srcDocs = std::make_unique<DataSource>(docs.get());
        srcKinds = std::make_unique<DataSource>(kinds.get());
    }

    void cleanup()
    {
        // The sources are reset before the queries they point at. Controls made on the stack or
        // owned by a Host are already gone by this point.
        srcDocs.reset();
        srcKinds.reset();
        docs.reset();
        kinds.reset();
    }

    // ---- following the dataset -------------------------------------------

    void controlsFollowTheRow()
    {
        DbEdit edit;
        edit.setDataSource(srcDocs.get());
        edit.setDataField(QStringLiteral("title"));
        DbMemo memo;
        memo.setDataSource(srcDocs.get());
        memo.setDataField(QStringLiteral("note"));
        DbDateEdit date;
        date.setDataSource(srcDocs.get());
        date.setDataField(QStringLiteral("d"));
        DbCheckBox check;
        check.setDataSource(srcDocs.get());
        check.setDataField(QStringLiteral("flag"));
        DbLookupCombo kind;
        // The list source is set before the data field, so the stored key is shown as its name
        // from the start.
        kind.setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
        kind.setDataSource(srcDocs.get());
        kind.setDataField(QStringLiteral("kind"));

        QCOMPARE(edit.text(), QStringLiteral("Первый"));
        // The stored CR LF appears as a single LF in the memo.
        QCOMPARE(memo.text(), QStringLiteral("строка 1\nстрока 2"));
        // The date box shows the date as dd.MM.yyyy.
        QCOMPARE(date.text(), QStringLiteral("05.03.1921"));
        QCOMPARE(date.date(), QDate(1921, 3, 5));
        QVERIFY(!check.isChecked());
        QCOMPARE(kind.text(), QStringLiteral("Приказ"));
        QCOMPARE(kind.keyValue().toInt(), 1);

        // Row 2 covers the NULL cases: an empty memo, a blank date box, a set flag, and a key with
        // no matching list row.
        docs->next();
        QCOMPARE(edit.text(), QStringLiteral("Второй"));
        QCOMPARE(memo.text(), QString());
        QCOMPARE(date.text(), QString()); // NULL date: a blank box
        QVERIFY(!date.date().isValid());
        QVERIFY(check.isChecked());
        QCOMPARE(kind.text(), QString()); // key 99 has no list row
        // An unknown key does not count as unmatched; that flag is only for typed text with no
        // list row, as lookupTyping checks.
        QVERIFY(!kind.isTextUnmatched());
        QCOMPARE(kind.keyValue().toInt(), 99);

        // A field written by the program elsewhere shows at once.
        docs->edit();
        // A value set through the field shows in the control while the row is still in Edit, and
        // cancel brings back the stored value.
        docs->fieldByName(QStringLiteral("title"))->setAsString(QStringLiteral("Изменён"));
        QCOMPARE(edit.text(), QStringLiteral("Изменён"));
        docs->cancel();
        QCOMPARE(edit.text(), QStringLiteral("Второй"));

        // Closed: nothing shown, nothing to type into; open again: the first row.
        docs->close();
        QCOMPARE(edit.text(), QString());
        QVERIFY(!edit.canModify());
        // The cast reaches the base line edit's own read-only flag, which must follow the closed
        // dataset alongside canModify.
        QVERIFY(static_cast<QLineEdit&>(edit).isReadOnly());
        QCOMPARE(kind.text(), QString());
        docs->open();
        QCOMPARE(edit.text(), QStringLiteral("Первый"));
        QVERIFY(edit.canModify());

        // A new row starts blank and can be typed into.
        docs->append();
        QCOMPARE(edit.text(), QString());
        QCOMPARE(date.text(), QString());
        QVERIFY(edit.canModify());
        docs->cancel();

        // The data source pointed at another dataset.
        Query other(&db);
        other.setSql(QStringLiteral("SELECT * FROM docs WHERE id = 3"));
        other.open();
        // Pointing the source at another dataset rebinds every control on it. Row id 3 has a NULL
        // flag, which shows unchecked.
        srcDocs->setDataSet(&other);
        QCOMPARE(edit.text(), QStringLiteral("Третий"));
        QVERIFY(!check.isChecked()); // NULL flag
        srcDocs->setDataSet(docs.get());
        QCOMPARE(edit.text(), QStringLiteral("Первый"));
    }

    // A dataset closed and opened again at once, as a new selection does, makes the
    // memo lay out its text once, not an empty text and then the row's; closed and
    // left so, the memo tells itself empty at once and empties on the next turn.
    void memoLaysOutOnceWhenTheDatasetReopens()
    {
        DbMemo memo;
        memo.setDataSource(srcDocs.get());
        memo.setDataField(QStringLiteral("note"));
        const QString first = QStringLiteral("строка 1\nстрока 2");
        // Each textChanged emission is one replacement of the memo's document, so the count
        // measures how many layouts happened.
        QSignalSpy laidOut(&memo, &QPlainTextEdit::textChanged);

        docs->close();
        QCOMPARE(memo.text(), QString());
        QVERIFY(!memo.canModify());
        // Closing and reopening onto the same first row produces no emission at all, even after
        // events are processed, because the empty text of the closed state never reaches the
        // widget.
        docs->open();
        QCOMPARE(memo.text(), first);
        QCoreApplication::processEvents();
        QCOMPARE(memo.toPlainText(), first);
        QCOMPARE(laidOut.count(), 0);

        docs->close(); // reopened on another first row: one new text, at once
        docs->setSql(QStringLiteral("SELECT * FROM docs WHERE id = 3"));
        docs->open();
        QCOMPARE(memo.text(), QString());
        // Row id 3 has an empty note, so the switch makes one emission; switching back to id 1
        // makes the second.
        QCOMPARE(laidOut.count(), 1);
        docs->close();
        docs->setSql(QStringLiteral("SELECT * FROM docs ORDER BY id"));
        docs->open();
        QCOMPARE(laidOut.count(), 2);

        // Left closed, text() answers empty at once, while the widget itself only empties once
        // events are processed, which raises the count to 3.
        docs->close();
        QCOMPARE(memo.text(), QString());
        QCoreApplication::processEvents();
        QCOMPARE(memo.toPlainText(), QString());
        QCOMPARE(laidOut.count(), 3);
        QVERIFY(static_cast<QPlainTextEdit&>(memo).isReadOnly());
    }

    // The query is destroyed while the source still refers to it. The edit must then show nothing
    // and refuse input, without the test touching the source.
    void datasetGoneLeavesControlEmpty()
    {
        DbEdit edit;
        auto q = std::make_unique<Query>(&db);
        q->setSql(QStringLiteral("SELECT * FROM docs ORDER BY id"));
        q->open();
        DataSource source(q.get());
        edit.setDataSource(&source);
        edit.setDataField(QStringLiteral("title"));
        QCOMPARE(edit.text(), QStringLiteral("Первый"));
        q.reset();
        QCOMPARE(edit.text(), QString());
        QVERIFY(!edit.canModify());
    }

    // ---- writing ---------------------------------------------------------

    void typingEditsAndLeavingWrites()
    {
        auto* edit = bound<DbEdit>(QStringLiteral("title"));
        Host host(edit);
        QVERIFY(host.ready());

        edit->setFocus();
        // Selecting everything first makes the typed word replace "Первый" instead of being added
        // to it.
        edit->selectAll();
        typeText(edit, QStringLiteral("Новое"));
        // The first keystroke puts the row into editing; the field waits for leaving.
        QCOMPARE(docs->state(), Query::State::Edit);
        QVERIFY(edit->isUserModified());
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("Первый"));

        // Leaving writes the typed text into the field and clears the user-modified mark. Only
        // post stores it in the table.
        host.leave();
        QVERIFY(!edit->isUserModified());
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("Новое"));
        docs->post();
        QCOMPARE(stored(QStringLiteral("title"), 1), QStringLiteral("Новое"));

        // Enter writes too; Esc takes back what was typed.
        edit->setFocus();
        // Focus comes back with the cursor after the text, so "!" is appended. Enter writes
        // "Новое!" without leaving; Escape then drops the unwritten "?", and leaving afterwards
        // changes nothing.
        typeText(edit, QStringLiteral("!"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("Новое!"));
        typeText(edit, QStringLiteral("?"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QStringLiteral("Новое!"));
        host.leave();
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("Новое!"));

        // Leaving without typing writes nothing and starts no editing.
        docs->cancel();
        // cancel returns the dataset to Browse. Focusing in and out with no keystroke must keep it
        // there.
        edit->setFocus();
        host.leave();
        QCOMPARE(docs->state(), Query::State::Browse);
    }

    void exitedComesAfterTheWrite()
    {
        auto* edit = bound<DbEdit>(QStringLiteral("title"));
        // A window's correction on leaving, written back by the program.
        QStringList seen;
        // The handler reads the field when exited fires, which shows the write has already
        // happened. It then writes back a corrected text: with spaces removed and letters
        // upper-cased, "12 а" becomes "12А".
        connect(edit, &DbEdit::exited, edit, [&] {
            seen << docs->fieldByName(QStringLiteral("title"))->asString();
            edit->setFieldText(edit->text().remove(QLatin1Char(' ')).toUpper());
        });
        Host host(edit);
        QVERIFY(host.ready());
        edit->setFocus();
        edit->selectAll();
        typeText(edit, QStringLiteral("12 а"));
        host.leave();
        QCOMPARE(seen, QStringList{QStringLiteral("12 а")});
        QCOMPARE(edit->text(), QStringLiteral("12А"));
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("12А"));
    }

    void memoWritesOnLeavingWithWindowsLineBreaks()
    {
        auto* memo = bound<DbMemo>(QStringLiteral("note"));
        Host host(memo);
        QVERIFY(host.ready());

        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        QTest::keyClick(memo, Qt::Key_Return); // a new line, not a write
        typeText(memo, QStringLiteral("строка 3"));
        QCOMPARE(docs->state(), Query::State::Edit);
        // While the memo has focus, the field still holds the old two lines.
        QCOMPARE(docs->fieldByName(QStringLiteral("note"))->asString(), QStringLiteral("строка 1\r\nстрока 2"));
        host.leave();
        docs->post();
        // On leaving, the memo's LF breaks are written as CR LF, and the memo keeps showing them
        // as LF.
        QCOMPARE(stored(QStringLiteral("note"), 1), QStringLiteral("строка 1\r\nстрока 2\r\nстрока 3"));
        QCOMPARE(memo->text(), QStringLiteral("строка 1\nстрока 2\nстрока 3"));
    }

    void programWriteEditsEvenWhenUnchanged_data()
    {
        QTest::addColumn<int>("control");
        QTest::newRow("edit box") << 0;
        QTest::newRow("memo") << 1;
        QTest::newRow("date box") << 2;
    }

    void programWriteEditsEvenWhenUnchanged()
    {
        QFETCH(int, control);
        DbEdit edit;
        DbMemo memo;
        DbDateEdit date;
        edit.setDataSource(srcDocs.get());
        edit.setDataField(QStringLiteral("title"));
        memo.setDataSource(srcDocs.get());
        memo.setDataField(QStringLiteral("note"));
        date.setDataSource(srcDocs.get());
        date.setDataField(QStringLiteral("d"));
        // Read-only to the user: the program still writes.
        edit.setReadOnly(true);

        // Only one control writes per data row, and it writes its own current value. The dataset
        // must still enter Edit with exactly one state change and be marked modified, even for the
        // read-only edit, and posting stores the values unchanged.
        QSignalSpy states(docs.get(), &Query::stateChanged);
        switch (control) {
        case 0: edit.setFieldText(edit.text()); break;
        case 1: memo.setFieldText(memo.text()); break;
        case 2: date.setFieldDate(date.date()); break;
        }
        QCOMPARE(docs->state(), Query::State::Edit);
        QVERIFY(docs->isModified());
        QCOMPARE(states.count(), 1);
        docs->post(); // an unchanged row is stored as it was
        QCOMPARE(stored(QStringLiteral("title"), 1), QStringLiteral("Первый"));
        QCOMPARE(stored(QStringLiteral("note"), 1), QStringLiteral("строка 1\r\nстрока 2"));
        QCOMPARE(stored(QStringLiteral("d"), 1), QStringLiteral("05.03.1921"));
    }

    void programWriteOfNewText()
    {
        DbEdit edit;
        edit.setDataSource(srcDocs.get());
        edit.setDataField(QStringLiteral("title"));
        // A program write updates both the box and the field, and it does not mark the box as
        // modified by the user.
        edit.setFieldText(QStringLiteral("12А"));
        QCOMPARE(edit.text(), QStringLiteral("12А"));
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("12А"));
        QVERIFY(!edit.isUserModified());
    }

    void readOnlyDatasetBlocksEditing()
    {
        // A scripted shell of this test's own is installed for its scope, so its empty call list
        // reflects this test alone.
        ScriptedShell shell;
        ScopedShell use(shell);
        docs->close();
        // The read-only flag is set while the dataset is closed, and it takes effect when the
        // dataset opens again.
        docs->setReadOnly(true);
        docs->open();

        auto* panel = new QWidget;
        auto* edit = new DbEdit(panel);
        auto* check = new DbCheckBox(panel);
        auto* kind = new DbLookupCombo(panel);
        edit->setDataSource(srcDocs.get());
        edit->setDataField(QStringLiteral("title"));
        check->setDataSource(srcDocs.get());
        check->setDataField(QStringLiteral("flag"));
        // ChoiceOrTyping lets the lookup accept typing, so that typing has to be blocked too.
        kind->setMode(DbLookupCombo::Mode::ChoiceOrTyping);
        kind->setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
        kind->setDataSource(srcDocs.get());
        kind->setDataField(QStringLiteral("kind"));
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(edit);
        layout->addWidget(check);
        layout->addWidget(kind);
        Host host(panel);
        QVERIFY(host.ready());

        QVERIFY(!edit->canModify());
        edit->setFocus();
        typeText(edit, QStringLiteral("xyz"));
        // Every user input is dropped: the typed letters, the click and the Down key all leave the
        // row's values and the Browse state as they were.
        QCOMPARE(edit->text(), QStringLiteral("Первый"));
        check->click();
        QVERIFY(!check->isChecked());
        kind->setFocus();
        typeText(kind, QStringLiteral("Письмо"));
        QTest::keyClick(kind, Qt::Key_Down);
        QCOMPARE(kind->text(), QStringLiteral("Приказ"));
        host.leave();
        QCOMPARE(docs->state(), Query::State::Browse);
        QVERIFY(shell.calls().isEmpty()); // blocked, not failed

        // The program is told why it cannot write.
        QVERIFY_THROWS_EXCEPTION(DbError, edit->setFieldText(QStringLiteral("Первый")));
        // Program writes report the block by throwing DbError instead of being ignored, and the
        // dataset still stays in Browse.
        QVERIFY_THROWS_EXCEPTION(DbError, check->setFieldChecked(true));
        QVERIFY_THROWS_EXCEPTION(DbError, kind->setKeyValue(2));
        QCOMPARE(docs->state(), Query::State::Browse);

        // Made writable while shown (the dataset tells nobody): typing works on entry.
        docs->setReadOnly(false);
        // Focusing the box again makes it read the dataset's writability afresh, so the next key
        // starts editing.
        edit->setFocus();
        typeText(edit, QStringLiteral("!"));
        QCOMPARE(docs->state(), Query::State::Edit);
    }

    void controlReadOnlySwitch()
    {
        auto* edit = bound<DbEdit>(QStringLiteral("title"));
        // The control's own read-only flag blocks typing even though the dataset is writable.
        edit->setReadOnly(true);
        Host host(edit);
        QVERIFY(host.ready());
        edit->setFocus();
        typeText(edit, QStringLiteral("xyz"));
        QCOMPARE(edit->text(), QStringLiteral("Первый"));
        QCOMPARE(docs->state(), Query::State::Browse);
        // Clearing the flag takes effect at once, while the box still has focus.
        edit->setReadOnly(false);
        typeText(edit, QStringLiteral("x"));
        QCOMPARE(docs->state(), Query::State::Edit);
    }

    void refusedValueKeepsTheText()
    {
        // num is an INT column, so "двенадцать" cannot be converted when the box is left.
        auto* edit = bound<DbEdit>(QStringLiteral("num"));
        CapturedErrors failures;
        Host host(edit);
        QVERIFY(host.ready());

        edit->setFocus();
        edit->selectAll();
        typeText(edit, QStringLiteral("двенадцать"));
        // The refusal reaches the sink exactly once, as a DbError naming the column. The box keeps
        // the rejected text and its modified mark so the user can correct it, and the field keeps
        // 10.
        host.leave();
        QCOMPARE(failures.count(), 1);
        QVERIFY(failures.refusal(0).contains(QStringLiteral("num")));
        QCOMPARE(edit->text(), QStringLiteral("двенадцать"));
        QVERIFY(edit->isUserModified());
        QCOMPARE(docs->fieldByName(QStringLiteral("num"))->asString(), QStringLiteral("10"));

        // The program's write of a refused value throws; its text stays too.
        QVERIFY_THROWS_EXCEPTION(DbError, edit->setFieldText(QStringLiteral("x")));
        // A program write of a refused value throws instead of going to the sink, and the box
        // still shows the refused text.
        QCOMPARE(edit->text(), QStringLiteral("x"));
    }

    void refusedValueWithNoSinkShowsErrorBox()
    {
        ScriptedShell shell;
        ScopedShell use(shell);
        // With no CapturedErrors installed, the refusal goes to the shell as an error box.
        shell.expectError(QStringLiteral("«x1» не является целым числом"));
        auto* edit = bound<DbEdit>(QStringLiteral("num"));
        edit->setDisplayName(QStringLiteral("Номер документа")); // as the user knows the field
        Host host(edit);
        QVERIFY(host.ready());
        edit->setFocus();
        edit->selectAll();
        typeText(edit, QStringLiteral("x1"));
        host.leave();
        const auto boxes = shell.calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.at(0).icon, Shell::Icon::Error);
        // The box names the field by the display name set on the control, not by the column name.
        QCOMPARE(boxes.at(0).text, QStringLiteral("«x1» не является целым числом (поле «Номер документа»)"));
        QCOMPARE(edit->text(), QStringLiteral("x1"));
    }

    // ---- what the catalogue can store ------------------------------------

    void editsStopWhereTheColumnEnds()
    {
        auto* title = bound<DbEdit>(QStringLiteral("title"));
        auto* number = bound<DbEdit>(QStringLiteral("num"));
        auto* panel = new QWidget;
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(title);
        layout->addWidget(number);
        Host host(panel);
        QVERIFY(host.ready());
        // The limit is taken from the column width. num is not a text column, so its box keeps the
        // default QLineEdit limit of 32767.
        QCOMPARE(title->maxLength(), 100); // VARCHAR(100)
        QCOMPARE(number->maxLength(), 32767); // no text column: the box's own limit

        title->setFocus();
        title->selectAll();
        // 105 characters are typed; only the first 100 are kept, and those 100 are what gets
        // stored.
        typeText(title, QString(105, QChar(u'ж')));
        QCOMPARE(title->text().size(), 100);
        host.leave();
        docs->post();
        QCOMPARE(stored(QStringLiteral("title"), 1), QString(100, QChar(u'ж')));
    }

    void memoStopsWhereTheColumnEnds()
    {
        // The memo is bound to title to get its 100-character limit; note is TEXT.
        auto* memo = bound<DbMemo>(QStringLiteral("title")); // VARCHAR(100)
        Host host(memo);
        QVERIFY(host.ready());
        memo->setFocus();
        memo->selectAll();
        QApplication::clipboard()->setText(QString(97, QLatin1Char('a')));
        memo->paste();
        QTest::keyClick(memo, Qt::Key_Return); // a line break is stored as two characters: 99
        QTest::keyClick(memo, Qt::Key_Return); // no room left for another
        QApplication::clipboard()->setText(QStringLiteral("bcd"));
        memo->paste(); // only what fits
        // The count goes like this: 97 letters plus a break stored as two characters makes 99. A
        // second break would make 101, so it is refused. Of the pasted "bcd" only "b" fits, making
        // 100 stored and 99 shown.
        QCOMPARE(memo->text(), QString(97, QLatin1Char('a')) + QStringLiteral("\nb"));
        host.leave();
        docs->post();
        QCOMPARE(stored(QStringLiteral("title"), 1).size(), 100);
    }

    // Text pasted from elsewhere may hold characters that Windows-1251 has not; they
    // would become "?" in the catalogue, so they are refused where they come in.
    void charactersOutsideCp1251AreRefused_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("character");
        QTest::addColumn<QString>("code");
        // Each row pairs a character outside Windows-1251 with the code point the warning must
        // name.
        const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
        const QString kazakh = QString::fromUtf8("\xD3\x99");
        QTest::newRow("typed into an edit") << "edit" << false << kazakh << "U+04D9";
        QTest::newRow("pasted into an edit") << "edit" << true << emoji << "U+1F600";
        QTest::newRow("typed into a memo") << "memo" << false << kazakh << "U+04D9";
        QTest::newRow("pasted into a memo") << "memo" << true << emoji << "U+1F600";
        QTest::newRow("typed into a lookup") << "lookup" << false << kazakh << "U+04D9";
        // A plain QLineEdit with no data source gets the same guard through
        // refuseTextOutsideCp1251.
        QTest::newRow("pasted into a search box") << "search" << true << QString(QChar(0x200B)) << "U+200B";
    }
    void charactersOutsideCp1251AreRefused()
    {
        QFETCH(QString, control);
        QFETCH(bool, paste);
        QFETCH(QString, character);
        QFETCH(QString, code);
        // The shell member lives across the tests, so calls left by earlier ones are cleared here.
        shell.clearCalls();
        QWidget* box = nullptr;
        if (control == QLatin1String("edit")) {
            box = bound<DbEdit>(QStringLiteral("title"));
        } else if (control == QLatin1String("memo")) {
            box = bound<DbMemo>(QStringLiteral("note"));
        } else if (control == QLatin1String("lookup")) {
            auto* kind = bound<DbLookupCombo>(QStringLiteral("kind"));
            kind->setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
            kind->setMode(DbLookupCombo::Mode::ChoiceOrTyping);
            box = kind;
        } else {
            auto* search = new QLineEdit;
            refuseTextOutsideCp1251(search);
            box = search;
        }
        Host host(box);
        QVERIFY(host.ready());
        // For the lookup, keys and pastes go to the combo's line edit. text() reads any line edit
        // directly and falls back to DbMemo::text for the memo.
        QWidget* typedInto = qobject_cast<QComboBox*>(box) ? static_cast<QComboBox*>(box)->lineEdit() : box;
        auto text = [&] {
            if (auto* edit = qobject_cast<QLineEdit*>(typedInto))
                return edit->text();
            return static_cast<DbMemo*>(box)->text();
        };
        typedInto->setFocus();
        const QString before = text();
        // Only the paste rows use the whole offered text. Text must equal what was there before,
        // so the entire paste is refused, not just the bad character.
        const QString offered = QStringLiteral("Приказ ") + character + QStringLiteral(" № 5");
        // The warning is announced to the scripted shell before the input, because it may be
        // raised while the keys are handled.
        shell.expectWarning(QStringLiteral("Символ «%1» (%2)").arg(character, code));
        if (paste) {
            QApplication::clipboard()->setText(offered);
            QTest::keyClick(typedInto, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeText(typedInto, character);
        }
        QCOMPARE(text(), before);
        // QTRY_COMPARE keeps processing events until the box appears, because the warning may come
        // on a later turn of the event loop.
        QTRY_COMPARE(shell.calls(ScriptedShell::Call::Kind::Message).size(), 1);
        const auto box0 = shell.calls(ScriptedShell::Call::Kind::Message).first();
        QCOMPARE(box0.icon, Shell::Icon::Warning);
        QVERIFY2(box0.text.startsWith(QStringLiteral("Символ «%1» (%2)").arg(character, code)), qPrintable(box0.text));
        shell.clearCalls();

        // What Windows-1251 holds goes in, Ukrainian and Belarusian letters and signs too.
        const QString held = QString::fromUtf8("ґЎ№€…");
        // All five characters exist in Windows-1251. Typed, each is sent as Key_unknown carrying
        // the character as text.
        if (paste) {
            QApplication::clipboard()->setText(held);
            QTest::keyClick(typedInto, Qt::Key_V, Qt::ControlModifier);
        } else {
            typeText(typedInto, held);
        }
        QVERIFY(text().contains(held));
        // Events are processed first, so that a late warning would be caught by the empty-list
        // check.
        QCoreApplication::processEvents();
        QVERIFY(shell.calls(ScriptedShell::Call::Kind::Message).isEmpty());
    }

    void commitPendingEditsWritesWhatWasTyped()
    {
        auto* panel = new QWidget;
        auto* title = new DbEdit(panel);
        auto* num = new DbEdit(panel);
        title->setDataSource(srcDocs.get());
        title->setDataField(QStringLiteral("title"));
        num->setDataSource(srcDocs.get());
        num->setDataField(QStringLiteral("num"));
        auto* layout = new QVBoxLayout(panel);
        layout->addWidget(title);
        layout->addWidget(num);
        Host host(panel);
        QVERIFY(host.ready());
        title->setFocus();
        // end(false) puts the cursor after "Первый" without selecting, so "+" is appended.
        title->end(false);
        typeText(title, QStringLiteral("+"));
        // A shortcut moves no focus: the window commits before it acts.
        QVERIFY(commitPendingEdits(&host.window));
        // The title is written while focus stays in it, and commitPendingEdits reports success.
        QCOMPARE(docs->fieldByName(QStringLiteral("title"))->asString(), QStringLiteral("Первый+"));

        CapturedErrors failures;
        num->setFocus();
        // "10z" is not an integer, so the commit reports failure and the refusal goes to the sink
        // once.
        typeText(num, QStringLiteral("z"));
        QVERIFY(!commitPendingEdits(&host.window));
        QCOMPARE(failures.count(), 1);
    }

    // ---- the date box ----------------------------------------------------

    void dateBox_data()
    {
        // Row id 2 has a NULL date and row id 1 has 1921-03-05. A refused row must show the typed
        // text, raise one failure, and leave the stored date as it was after cancel.
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // as read back; empty: refused
        QTest::addColumn<QString>("shown");
        QTest::newRow("full form") << 2 << "07.11.1917" << "07.11.1917" << "07.11.1917";
        QTest::newRow("short day and month") << 2 << "5.3.1921" << "05.03.1921" << "05.03.1921";
        QTest::newRow("cleared gives NULL") << 1 << "" << "<NULL>" << "";
        // 31.02.1921 fits the pattern but names no real day; "12.1" is incomplete. Both are
        // refused only on leaving, not while being typed.
        QTest::newRow("no such day") << 1 << "31.02.1921" << "" << "31.02.1921";
        QTest::newRow("unfinished") << 1 << "12.1" << "" << "12.1";
    }

    void dateBox()
    {
        QFETCH(int, id);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        // locate makes the given id the current row, and the new date box binds to it.
        QVERIFY(docs->locate(QStringLiteral("id"), id));
        const QString before = this->stored(QStringLiteral("d"), id);
        auto* date = bound<DbDateEdit>(QStringLiteral("d"));
        CapturedErrors failures;
        Host host(date);
        QVERIFY(host.ready());

        date->setFocus();
        date->selectAll();
        // Select-all followed by Delete empties the box, so typed text is not mixed with the old
        // date. For the empty row this alone is the edit, and it stores NULL.
        QTest::keyClick(date, Qt::Key_Delete);
        typeText(date, typed);
        host.leave();
        QCOMPARE(date->text(), shown);
        if (stored.isEmpty()) {
            QCOMPARE(failures.count(), 1);
            QVERIFY(date->isUserModified());
            docs->cancel();
            QCOMPARE(this->stored(QStringLiteral("d"), id), before);
        } else {
            QCOMPARE(failures.count(), 0);
            docs->post();
            QCOMPARE(this->stored(QStringLiteral("d"), id), stored);
        }
    }

    void dateBoxTakesOnlyDigitsAndDots()
    {
        auto* date = bound<DbDateEdit>(QStringLiteral("d"));
        Host host(date);
        QVERIFY(host.ready());
        date->setFocus();
        date->selectAll();
        // The letter and the slash are dropped as they are typed, leaving "1.23.1999". Whether it
        // is a valid date is not checked until leaving.
        typeText(date, QStringLiteral("1x.2/3.1999"));
        QCOMPARE(date->text(), QStringLiteral("1.23.1999"));
    }

    void calendarPickIsWrittenAtOnce()
    {
        auto* date = bound<DbDateEdit>(QStringLiteral("d"));
        Host host(date);
        QVERIFY(host.ready());
        // The box's first action opens a calendar, created as the box's child and showing the
        // field's current date.
        date->actions().constFirst()->trigger();
        auto* calendar = date->findChild<QCalendarWidget*>();
        QVERIFY(calendar);
        QVERIFY(calendar->isVisible());
        QCOMPARE(calendar->selectedDate(), QDate(1921, 3, 5));
        // Emitting clicked directly stands for a user's click. The pick closes the calendar and
        // writes the field at once, putting the row into Edit without any leaving.
        emit calendar->clicked(QDate(1922, 12, 30));
        QVERIFY(!calendar->isVisible());
        QCOMPARE(date->text(), QStringLiteral("30.12.1922"));
        QCOMPARE(docs->fieldByName(QStringLiteral("d"))->asDate(), QDate(1922, 12, 30));
        QCOMPARE(docs->state(), Query::State::Edit);
    }

    void programDateWriteOfNullAndDate()
    {
        DbDateEdit date;
        date.setDataSource(srcDocs.get());
        date.setDataField(QStringLiteral("d"));
        // An invalid QDate writes NULL and empties the box.
        date.setFieldDate(QDate());
        QVERIFY(docs->fieldByName(QStringLiteral("d"))->isNull());
        QCOMPARE(date.text(), QString());
        date.setFieldDate(QDate(1945, 5, 9));
        QCOMPARE(docs->fieldByName(QStringLiteral("d"))->asDate(), QDate(1945, 5, 9));
        QCOMPARE(date.text(), QStringLiteral("09.05.1945"));
    }

    // ---- the check box ---------------------------------------------------

    void checkBoxStoresZeroAndOne()
    {
        // The check box is created with a caption, which has no part in what it stores.
        auto* check = new DbCheckBox(QStringLiteral("Ограничен"));
        check->setDataSource(srcDocs.get());
        check->setDataField(QStringLiteral("flag"));
        Host host(check);
        QVERIFY(host.ready());

        QVERIFY(!check->isChecked());
        check->click();
        QCOMPARE(docs->state(), Query::State::Edit);
        QVERIFY(check->isChecked());
        // Checking stores a LongLong 1. Space unchecks it again, and after post the table reads 0.
        const QVariant value = docs->fieldByName(QStringLiteral("flag"))->value();
        QCOMPARE(value.typeId(), int(QMetaType::LongLong));
        QCOMPARE(value.toLongLong(), 1);
        docs->post();
        QCOMPARE(stored(QStringLiteral("flag"), 1), QStringLiteral("1"));

        check->setFocus();
        QTest::keyClick(check, Qt::Key_Space);
        QVERIFY(!check->isChecked());
        docs->post();
        QCOMPARE(stored(QStringLiteral("flag"), 1), QStringLiteral("0"));

        // The program's write edits even when nothing changes.
        check->setFieldChecked(false);
        QCOMPARE(docs->state(), Query::State::Edit);
        docs->cancel();

        // Any other non-zero value shows marked; NULL shows clear.
        db.execute(QStringLiteral("UPDATE docs SET flag = 2 WHERE id = 1"));
        // After reopening, row id 1 holds 2, which shows checked.
        docs->reopen();
        QVERIFY(check->isChecked());
        // Position 2 is id 3, whose NULL flag shows clear; one click then stores 1.
        docs->moveTo(2);
        QVERIFY(!check->isChecked());
        check->click();
        docs->post();
        QCOMPARE(stored(QStringLiteral("flag"), 3), QStringLiteral("1"));
    }

    // ---- the lookup combo ------------------------------------------------

    void lookupChoiceOnly()
    {
        auto* kind = new DbLookupCombo;
        kind->setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
        kind->setDataSource(srcDocs.get());
        kind->setDataField(QStringLiteral("kind"));
        Host host(kind);
        QVERIFY(host.ready());
        // The default mode is choice only: not editable, with one item for each of the three kinds
        // rows.
        QVERIFY(!kind->isEditable());
        QCOMPARE(kind->count(), 3);
        QCOMPARE(kind->text(), QStringLiteral("Приказ"));

        // A pick by keyboard is written at once, as the key.
        kind->setFocus();
        // Down moves from key 1 to key 2, and the key is written at once without leaving.
        QTest::keyClick(kind, Qt::Key_Down);
        QCOMPARE(kind->text(), QStringLiteral("Распоряжение"));
        QCOMPARE(docs->state(), Query::State::Edit);
        QCOMPARE(docs->fieldByName(QStringLiteral("kind"))->asInteger(), 2);
        docs->post();
        QCOMPARE(stored(QStringLiteral("kind"), 1), QStringLiteral("2"));

        // The program writes by key; a key without a list row shows nothing.
        kind->setKeyValue(3);
        QCOMPARE(kind->text(), QStringLiteral("Письмо"));
        // Key 42 has no list row, so the box goes blank without being flagged unmatched. An
        // invalid QVariant then writes NULL.
        kind->setKeyValue(42);
        QCOMPARE(kind->text(), QString());
        QVERIFY(!kind->isTextUnmatched());
        kind->setKeyValue(QVariant());
        QVERIFY(docs->fieldByName(QStringLiteral("kind"))->isNull());
        QCOMPARE(kind->text(), QString());
        // cancel brings back the posted key 2 and its name.
        docs->cancel();
        QCOMPARE(kind->text(), QStringLiteral("Распоряжение"));
    }

    void lookupTyping_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key"); // as stored; "<NULL>" for none
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("unmatched");
        // Matching ignores case and surrounding spaces, and a typed beginning is completed to the
        // full name. Text with no match is kept, flagged, and stored as NULL; an emptied box
        // stores NULL with no flag.
        QTest::newRow("exact") << "Письмо" << "3" << "Письмо" << false;
        QTest::newRow("other case and spaces") << " распоряжение " << "2" << "Распоряжение" << false;
        QTest::newRow("beginning completed") << "расп" << "2" << "Распоряжение" << false;
        QTest::newRow("no such row") << "Указ" << "<NULL>" << "Указ" << true;
        QTest::newRow("emptied") << "" << "<NULL>" << "" << false;
    }

    void lookupTyping()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(bool, unmatched);
        auto* kind = new DbLookupCombo;
        kind->setMode(DbLookupCombo::Mode::ChoiceOrTyping);
        kind->setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
        kind->setDataSource(srcDocs.get());
        kind->setDataField(QStringLiteral("kind"));
        Host host(kind);
        QVERIFY(host.ready());
        QCOMPARE(kind->text(), QStringLiteral("Приказ"));

        kind->setFocus();
        // Select-all followed by Delete empties the combo's line edit before typing begins.
        kind->lineEdit()->selectAll();
        QTest::keyClick(kind, Qt::Key_Delete);
        typeText(kind, typed);
        // The first keystroke already puts the row into Edit, before the box is left.
        QCOMPARE(docs->state(), Query::State::Edit);
        host.leave();
        QCOMPARE(kind->text(), shown);
        QCOMPARE(kind->isTextUnmatched(), unmatched);
        docs->post();
        QCOMPARE(stored(QStringLiteral("kind"), 1), key);
        // Stored NULL shows as blank once the row is read again.
        docs->next();
        // Moving away and back rereads the row, so text with no match is dropped and a NULL key
        // shows blank.
        docs->prior();
        QCOMPARE(kind->text(), key == QStringLiteral("<NULL>") ? QString() : shown);
        QVERIFY(!kind->isTextUnmatched());
    }

    void lookupEscapeTakesBackTyping()
    {
        auto* kind = new DbLookupCombo;
        kind->setMode(DbLookupCombo::Mode::ChoiceOrTyping);
        kind->setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
        kind->setDataSource(srcDocs.get());
        kind->setDataField(QStringLiteral("kind"));
        Host host(kind);
        QVERIFY(host.ready());
        kind->setFocus();
        kind->lineEdit()->selectAll();
        typeText(kind, QStringLiteral("Указ"));
        QVERIFY(kind->isTextUnmatched());
        // Escape brings back "Приказ" and clears the modified mark, so leaving writes nothing and
        // the key stays 1.
        QTest::keyClick(kind, Qt::Key_Escape);
        QCOMPARE(kind->text(), QStringLiteral("Приказ"));
        QVERIFY(!kind->isUserModified());
        host.leave();
        QCOMPARE(docs->fieldByName(QStringLiteral("kind"))->asInteger(), 1);
    }

    void lookupListFollowsItsRowsWithoutMovingThem()
    {
        DbLookupCombo kind;
        kind.setListSource(srcKinds.get(), QStringLiteral("id"), QStringLiteral("name"));
        kind.setDataSource(srcDocs.get());
        kind.setDataField(QStringLiteral("kind"));
        // Row id 2 has kind 99, and kinds is moved to its last row so the test can check the combo
        // never moves it.
        docs->next(); // kind 99, not in the list yet
        kinds->last();
        QCOMPARE(kind.text(), QString());

        kinds->append();
        kinds->fieldByName(QStringLiteral("id"))->setAsInteger(99);
        kinds->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Указ"));
        // A row being appended does not appear in the list until it is posted. Once posted, key 99
        // shows "Указ", and kinds stays on the new last row at position 3.
        QCOMPARE(kind.count(), 3); // not in the list until stored
        kinds->post();
        QCOMPARE(kind.count(), 4);
        QCOMPARE(kind.text(), QStringLiteral("Указ"));
        QCOMPARE(kinds->recNo(), 3);

        kinds->edit();
        kinds->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Высочайший указ"));
        kinds->post();
        QCOMPARE(kind.text(), QStringLiteral("Высочайший указ"));

        // Closing kinds empties the list and the shown name. Reopening refills them, and kinds
        // stays on its own first row, position 0.
        kinds->close();
        QCOMPARE(kind.count(), 0);
        QCOMPARE(kind.text(), QString());
        kinds->open();
        QCOMPARE(kind.text(), QStringLiteral("Высочайший указ"));
        QCOMPARE(kinds->recNo(), 0);
    }
};

QTEST_MAIN(DbControlsTest)
#include "test_db_controls.moc"
