// The reference books editor as a user works in it: adding, renaming and
// deleting authorities and document kinds in place, with what is posted when.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/VocabFormUnit.h"
#include "Platform/Data/Query.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DataGridModel.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QtTest>

#include <memory>

using Call = ScriptedShell::Call;

// Each test drives the reference-book window as a user would, on a fresh main-window fixture. It
// then checks the rows that reach the database and the message boxes the scripted shell recorded.
class VocabTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Borrowed from the fixture in init and cleared in cleanup, so it is valid only while the
    // fixture lives.
    ScriptedShell* shell = nullptr;

    QString scalar(const QString& sql) const { return fixture->scalar(sql); }

    // Waiting for activation matters because the later steps depend on focus: Add leaves its
    // editor as the focus widget, and the tests read it from there. A failed wait is recorded, but
    // QVERIFY returns only from this helper, not from the calling test.
    void open()
    {
        VocabForm->show();
        VocabForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(VocabForm));
    }

    // The cell editor on the grid's current row, as F2 opens it.
    QLineEdit* editCurrent()
    {
        // The grid takes focus first so that the row editor it opens becomes the application's
        // focus widget. The cast yields null when no line edit got focus, and every caller checks
        // that with QVERIFY.
        VocabForm->grItems->setFocus();
        VocabForm->grItems->editCurrentRow();
        return qobject_cast<QLineEdit*>(QApplication::focusWidget());
    }

    void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

private slots:
    // Every test gets its own fixture, so database contents and recorded shell calls do not carry
    // over. The card windows exist before the form, which is created with MainFrm as its parent.
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        fixture->createCardWindows();
        VocabForm = new TVocabForm(MainFrm);
    }

    void cleanup()
    {
        fixture.reset(); // with the windows the main window owns
        // The global still points at the deleted form until the next init replaces it, so it is
        // cleared here.
        VocabForm = nullptr;
        shell = nullptr;
    }

    // The typed name holds double quotes, and it must come back as exactly one stored row. It must
    // also be found through DBMod->myAuthority with an id above zero, and no box may have been
    // shown on the way.
    void addedEntryIsStoredOnClose()
    {
        open();
        click(VocabForm->btnAdd);
        QLineEdit* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        QVERIFY(editor);
        // The authority name editor stops at 255 characters, while the document-kind tab stops at
        // 100 (see renamesArePostedOnLeaving).
        QCOMPARE(editor->maxLength(), 255);
        editor->insert(QStringLiteral("Совет \"народных\" депутатов"));
        click(VocabForm->btnClose);
        QVERIFY(!VocabForm->isVisible());
        QCOMPARE(VocabForm->result(), 2);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM authorities WHERE authority_name = 'Совет \"народных\" депутатов'")),
                 QStringLiteral("1"));
        // The card's lookup reads the same query.
        QVERIFY(DBMod->myAuthority->locate(QStringLiteral("authority_name"), QStringLiteral("Совет \"народных\" депутатов")));
        QVERIFY(DBMod->myAuthority->fieldByName(QStringLiteral("id"))->asInteger() > 0);
        // An empty call list means that closing stored the row without asking or warning.
        QVERIFY(shell->calls().isEmpty());
    }

    // Names of blanks: a new row goes, an existing row keeps its name.
    void blankNamesAreNotStored()
    {
        // The count is taken before the form opens. Both blank attempts must leave it unchanged,
        // in the table and in the dataset's recordCount alike.
        const QString authorities = scalar(QStringLiteral("SELECT COUNT(*) FROM authorities"));
        open();
        click(VocabForm->btnAdd);
        // Setting the text property works on whatever editor has focus. Three spaces count as
        // blank, just like the untouched editor of the second Add.
        QApplication::focusWidget()->setProperty("text", QStringLiteral("   "));
        click(VocabForm->btnSave);
        click(VocabForm->btnAdd); // left without a word
        click(VocabForm->btnSave);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM authorities")), authorities);
        QCOMPARE(DBMod->myAuthority->recordCount(), authorities.toInt());
        DBMod->myAuthority->first();
        const QString first = DBMod->myAuthority->fieldByName(QStringLiteral("authority_name"))->asString();
        // The first row's name is read before its editor is cleared. After Save the dataset must
        // have left editing, and both the field and the stored first row must still hold that
        // name.
        QLineEdit* editor = editCurrent();
        QVERIFY(editor);
        editor->clear();
        click(VocabForm->btnSave);
        QVERIFY(!DBMod->myAuthority->isEditing());
        QCOMPARE(DBMod->myAuthority->fieldByName(QStringLiteral("authority_name"))->asString(), first);
        QCOMPARE(scalar(QStringLiteral("SELECT authority_name FROM authorities ORDER BY id LIMIT 1")), first);
    }

    // A rename is posted when the tab changes, and on every kind of closing;
    // the tab stays as it was left.
    void renamesArePostedOnLeaving()
    {
        open();
        // Index 1 is the document-kind tab, and switching to it must rebind the grid's model to
        // DBMod->myDocTypes.
        VocabForm->tcKind->setCurrentIndex(1);
        QCOMPARE(VocabForm->grItems->gridModel()->query(), DBMod->myDocTypes);
        QLineEdit* editor = editCurrent();
        QVERIFY(editor);
        QCOMPARE(editor->maxLength(), 100);
        editor->setText(QStringLiteral("Постановление главы"));
        // Switching back to tab 0 is the moment the typed rename must be posted; the query on
        // doctypes id 1 reads it back.
        VocabForm->tcKind->setCurrentIndex(0);
        QCOMPARE(scalar(QStringLiteral("SELECT doctype_name FROM doctypes WHERE id = 1")),
                 QStringLiteral("Постановление главы"));
        // Typed, the editor still open, and the title bar's close.
        editor = editCurrent();
        QVERIFY(editor);
        editor->setText(QStringLiteral("Исполком"));
        // The editor is still open when close() is called, and the rename must reach the table
        // anyway.
        VocabForm->close();
        QVERIFY(!VocabForm->isVisible());
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM authorities WHERE authority_name = 'Исполком'")),
                 QStringLiteral("1"));
        // The tab is changed to 1 while the form is hidden, then the form is closed and reopened;
        // it must show the tab left last.
        VocabForm->tcKind->setCurrentIndex(1);
        VocabForm->close();
        open();
        QCOMPARE(VocabForm->tcKind->currentIndex(), 1);
    }

    // Each row gives the number of documents that reference the last authority, the answer the
    // shell will give, and whether the authority must be gone afterwards. With no documents, the
    // queued No is never used and the row is still removed.
    void removing_data()
    {
        QTest::addColumn<int>("documents");
        QTest::addColumn<Shell::Answer>("answer");
        QTest::addColumn<bool>("removed");
        QTest::newRow("used by none: no question") << 0 << Shell::Answer::No << true;
        QTest::newRow("used by two, kept") << 2 << Shell::Answer::No << false;
        QTest::newRow("used by two, removed") << 2 << Shell::Answer::Yes << true;
    }

    void removing()
    {
        QFETCH(int, documents);
        QFETCH(Shell::Answer, answer);
        QFETCH(bool, removed);
        // The last authority is used so that the inserted documents point at a known id and name.
        DBMod->myAuthority->last();
        const qint64 id = DBMod->myAuthority->fieldByName(QStringLiteral("id"))->asLargeInt();
        const QString name = DBMod->myAuthority->fieldByName(QStringLiteral("authority_name"))->asString();
        for (int i = 0; i < documents; ++i)
            DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (authority) VALUES (?)"), QVariantList{id});
        // The answer is queued before the click, because the question appears inside btnRemove's
        // click.
        shell->queueAnswer(answer);
        open();
        click(VocabForm->btnRemove);
        if (documents > 0) {
            // The expected text comes from TVocabForm::RemoveQuestion with the name and the count.
            // The extra check ties the count of 2 to the words actually shown.
            QCOMPARE(shell->messageTexts(), QStringList{TVocabForm::RemoveQuestion(name, documents)});
            QVERIFY(shell->messageTexts()[0].contains(QStringLiteral("документах: 2")));
            QCOMPARE(shell->calls()[0].icon, Shell::Icon::Warning);
        } else {
            QVERIFY(shell->calls().isEmpty());
        }
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM authorities WHERE id = %1").arg(id)),
                 removed ? QStringLiteral("0") : QStringLiteral("1"));
        // The documents keep the id either way.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM documents WHERE authority = %1").arg(id)),
                 QString::number(documents));
    }

    void removingFromAnEmptyBookDoesNothing()
    {
        // With doctypes emptied and the dataset reopened, the second tab has no current row, so
        // Remove must neither ask anything nor fail.
        DBMod->MyServer->execute(QStringLiteral("DELETE FROM doctypes"));
        DBMod->myDocTypes->reopen();
        open();
        VocabForm->tcKind->setCurrentIndex(1);
        click(VocabForm->btnRemove);
        QVERIFY(shell->calls().isEmpty());
    }
};

QTEST_MAIN(VocabTest)
#include "test_vocab.moc"
