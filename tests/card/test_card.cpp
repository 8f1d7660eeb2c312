// The document card on a real catalogue (required fields, tidy addresses, moving,
// new records, topics, view-only work) and the main window's commands that create,
// open and delete documents and open their electronic copies.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DbCheckBox.h"
#include "Platform/Widgets/DbDateEdit.h"
#include "Platform/Widgets/DbEdit.h"
#include "Platform/Widgets/DbLookupCombo.h"
#include "Platform/Widgets/DbMemo.h"
#include "support/LayoutCheck.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using Call = ScriptedShell::Call;
using State = Data::Query::State;
using Values = QList<std::pair<const char*, QVariant>>;

namespace {
// Every required-field warning starts with this text and then lists the labels of the empty
// fields, joined by ", ", in the order the data rows of requiredFields show.
const QString RequiredPrefix = QStringLiteral("Пожалуйста заполните следующие поля: ");
}

// Each test builds a new catalogue through the fixture, which creates the main window and the card
// windows as globals. frm and card point at those globals and are nulled in cleanup, when they go.
class CardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    TUnitFrm* card = nullptr;

    // The query that the card and the grid share. Its state, Browse, Edit or Insert, is how the
    // tests tell whether a row is being changed or added.
    Data::Query* docs() const { return DBMod->myDocs; }
    // Reads straight from the database, so a check sees what was stored, not what the query still
    // holds in memory.
    QString scalar(const QString& sql) const { return fixture->scalar(sql); }
    // Reads the current row of the shared query, including unsaved changes.
    QString field(const char* name) const { return docs()->fieldByName(QLatin1String(name))->asString(); }
    int documentCount() const { return scalar(QStringLiteral("SELECT COUNT(*) FROM documents")).toInt(); }
    QList<Call> messages() const { return shell->calls(Call::Kind::Message); }

    // Builds an INSERT with one placeholder per value, bound in the order given. It returns
    // MAX(id), which is the new row's id as long as ids grow with each insert.
    int addDocument(const Values& values)
    {
        QStringList names, marks;
        QVariantList args;
        for (const auto& [name, value] : values) {
            names << QLatin1String(name);
            marks << QStringLiteral("?");
            args << value;
        }
        DBMod->MyServer->execute(
            QStringLiteral("INSERT INTO documents (%1) VALUES (%2)").arg(names.join(','), marks.join(',')), args);
        return scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt();
    }

    // A document whose seven required fields are filled: kind 2 is "Приказ",
    // authority 1 a row of every new catalogue.
    int addComplete(const QString& caption, const Values& changes = {})
    {
        // The defaults fill all seven required fields; fund 12, inventory 3 and file 45 make the
        // address "Ф.12, Оп.3, Д.45" seen in the tree tests.
        Values values{{"fnum", "12"}, {"onum", "3"},    {"dnum", "45"},       {"list", 7},
                      {"doctype", 2}, {"num", "15"},    {"authority", 1},     {"caption", caption}};
        // A change whose name matches a default replaces that default, compared as C strings. Any
        // other change is appended. For example {{"num", "16"}} gives number 16, and {{"file", 1}}
        // adds the file column.
        for (const auto& change : changes) {
            auto same = std::find_if(values.begin(), values.end(),
                                     [&](const auto& v) { return qstrcmp(v.first, change.first) == 0; });
            if (same != values.end())
                same->second = change.second;
            else
                values << change;
        }
        return addDocument(values);
    }

    // The documents in the order they were added.
    void openDocuments()
    {
        // Closed first so that the new sort parameter takes effect, and so that rows inserted by
        // SQL since the last open show up after the reopen.
        docs()->close();
        docs()->setColumnListParam(QStringLiteral("SORTFIELD"), QStringLiteral("id"));
        docs()->open();
        DBMod->myThumbs->open();
        DBMod->myTopics->open();
    }

    // Moves the shared query's cursor to the row with that id, and fails the check when there is
    // no such row.
    void locate(int id) { QVERIFY(docs()->locate(QStringLiteral("id"), id)); }

    // Processing events after activating the card lets its pending show and focus work finish
    // before the test types or clicks.
    void showCard()
    {
        card->open();
        QApplication::setActiveWindow(card);
        QCoreApplication::processEvents();
    }

    // The window is shown and activated before the documents are opened.
    void showMainWindow()
    {
        frm->show();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(frm);
        openDocuments();
    }

    // Key presses carrying the text, one character at a time: QTest::keyClicks
    // takes Latin-1 alone.
    static void keyClicks(QWidget* widget, const QString& text)
    {
        // Each character goes as a key event whose text is that character. Only the space gets a
        // real key code; the others carry Key_unknown, so the widget takes the text.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    }

    // Types into a box as a user does: enters it, replaces its text, leaves it for next.
    void type(QWidget* box, const QString& text, QWidget* next)
    {
        // Selecting everything first makes the typed text replace the box's contents. For empty
        // text a single Backspace erases that selection.
        box->setFocus();
        if (auto* edit = qobject_cast<QLineEdit*>(box))
            edit->selectAll();
        else if (auto* combo = qobject_cast<QComboBox*>(box))
            combo->lineEdit()->selectAll();
        else if (auto* memo = qobject_cast<QPlainTextEdit*>(box))
            memo->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            keyClicks(box, text);
        // Moving focus away is what runs the box's leave handling, such as tidying an address or
        // checking a date.
        next->setFocus();
    }

    // The seven required fields as the program writes bound boxes.
    void fillRequired(const QString& title = QStringLiteral("Об отводе земли"))
    {
        // Writes through the bound fields without focus moving, so no leave handling runs.
        card->edFond->setFieldText(QStringLiteral("12"));
        card->edOpis->setFieldText(QStringLiteral("3"));
        card->edUnit->setFieldText(QStringLiteral("45"));
        card->cbDocType->setKeyValue(2);
        card->edDocNum->setFieldText(QStringLiteral("15"));
        card->cbAuthority->setKeyValue(1);
        card->edTitle->setFieldText(title);
    }

    // Messages are counted from the start of the test, so the count of one also asserts that no
    // earlier message came.
    void verifyRequiredWarning(const QString& missing)
    {
        QCOMPARE(messages().size(), 1);
        const Call m = messages().first();
        QCOMPARE(m.text, RequiredPrefix + missing);
        QCOMPARE(m.caption, QStringLiteral("Не заполнены обязательные поля"));
        QCOMPARE(m.icon, Shell::Icon::Warning);
        QCOMPARE(m.buttons, Shell::Buttons::Ok);
    }

    // The copy is written into the program folder and attached to the document. The thumbnails are
    // reopened so that the shared data sees the new copy.
    void addCopy(int docId, const QString& name, const QByteArray& content)
    {
        const QString path = fixture->programPath() + name;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        locate(docId);
        DBMod->AddFileAsIs(path);
        DBMod->myThumbs->close();
        DBMod->myThumbs->open();
    }

private slots:
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        fixture->createCardWindows();
        frm = MainFrm;
        card = UnitFrm;
    }

    void cleanup()
    {
        fixture.reset(); // the main window goes, and the windows it owns
        frm = nullptr;
        card = nullptr;
        shell = nullptr;
    }

    // ---- the card ---------------------------------------------------------------

    void design()
    {
        // The card's design: title, tab names and order, button texts, copy modes with the blank
        // one checked, help contexts, and the hidden paragraph box.
        QCOMPARE(card->windowTitle(), QStringLiteral("Карточка документа"));
        QStringList tabs;
        for (int i = 0; i < card->PageControl1->count(); ++i)
            tabs << card->PageControl1->tabBar()->tabText(i);
        QCOMPARE(tabs, (QStringList{"Основное", "Краткое содержание", "Электронная копия"}));
        // The third page is the electronic copy page, which the view-only test disables and the
        // restricted-access case hides.
        QCOMPARE(card->PageControl1->page(2), card->tshImage);
        QStringList buttons;
        for (QPushButton* b : {card->btnPrev, card->btnNext, card->btnContent, card->btnSameUnit, card->btnOk, card->btnCancel})
            buttons << b->text();
        QCOMPARE(buttons, (QStringList{"<=-", "-=>", "Содержание", "Новая запись", "ОК", "Отмена"}));
        QCOMPARE(card->btnPrev->toolTip(), QStringLiteral("Предыдущий документ"));
        QCOMPARE(card->btnNext->toolTip(), QStringLiteral("Следующий документ"));
        QStringList modes;
        for (const QAction* a : card->pmNewDoc->actions())
            modes << a->text();
        QCOMPARE(modes, (QStringList{"копировать Ф.О.Д.", "копировать всё", "не копировать"}));
        // "не копировать" is the mode checked when the card is created.
        QVERIFY(card->pmiBlank->isChecked() && !card->pmiCopyBase->isChecked() && !card->pmiCopyAll->isChecked());
        QCOMPARE(Help::contextOf(card), 1124);
        QCOMPARE(Help::contextOf(card->edFond), 1121);
        QCOMPARE(Help::contextOf(card->edAnnotation), 1121);
        QCOMPARE(Help::contextOf(card->tshImage), 1122);
        QVERIFY(card->edParagraph->isHidden() && card->lblParagraph->isHidden());
        // The topics box takes no typing; topics are set only through its edit button and the
        // topic dialog.
        QVERIFY(card->edTopics->isReadOnly());
    }

    void showing()
    {
        // AddTopic returns the new topic's id, which the topic list below embeds so that the card
        // can show the topic's name.
        const int culture = DBMod->AddTopic(QStringLiteral("Культура"), 1);
        // Restricted access hides nothing in editing work.
        addComplete(QStringLiteral("Приказ о школах"),
                    {{"doc_date", QDate(2003, 2, 1)}, {"access", 1}, {"topic_list", QStringLiteral(".1.%1.;").arg(culture)}});
        openDocuments();
        // The copy page is made current before opening; the title check after it shows that the
        // card opens on the general page anyway.
        card->PageControl1->setCurrentPage(card->tshImage);
        showCard();
        // The title joins the kind's name, the number and the date as dd.MM.yyyy. Without a date
        // it ends in "от ", as the navigation tests show.
        QCOMPARE(card->windowTitle(), QStringLiteral("Приказ № 15 от 01.02.2003"));
        QCOMPARE(card->PageControl1->currentPage(), card->tshGeneral);
        QCOMPARE(card->edTopics->text(), QStringLiteral("Культура; "));
        QVERIFY(DBMod->myContent->isActive());
        QVERIFY(card->PageControl1->isPageVisible(card->tshDescription));
        QVERIFY(card->PageControl1->isPageVisible(card->tshImage));
        QVERIFY(!card->btnContent->isHidden());
        QCOMPARE(card->edFond->text(), QStringLiteral("12"));
        QCOMPARE(card->cbDocType->text(), QStringLiteral("Приказ"));
        QCOMPARE(card->cbAuthority->text(), scalar(QStringLiteral("SELECT authority_name FROM authorities WHERE id = 1")));
        // The access column of 1 shows as a checked box.
        QVERIFY(card->chbAccess->isChecked());
        QVERIFY(card->EmptyRequiredFields().isEmpty());
    }

    void okAfterOnlyLooking()
    {
        // Required fields empty, yet nothing was changed: no check, result 1.
        const int id = addDocument({{"caption", "Только заголовок"}});
        // The documents are opened after the insert so that the query holds the new row.
        openDocuments();
        showCard();
        // Changing the tab through the tab bar, as a click would, is what the card reacts to.
        card->PageControl1->tabBar()->setCurrentIndex(1);
        QCOMPARE(card->PageControl1->currentPage(), card->tshDescription);
        card->edAnnotation->setFocus();
        keyClicks(card->edAnnotation, QStringLiteral("Кратко"));
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(card->result(), 1);
        QVERIFY(!card->isVisible());
        QVERIFY(messages().isEmpty());
        QCOMPARE(docs()->state(), State::Browse);
        // The summary is stored even though the document's required fields are empty, since only
        // the document's own changes are checked.
        QCOMPARE(scalar(QStringLiteral("SELECT summary FROM content WHERE doc_id = %1").arg(id)), QStringLiteral("Кратко"));
        // Closing the card by OK also closes the content and photo queries that it opened.
        QVERIFY(!DBMod->myContent->isActive());
        QVERIFY(!DBMod->myPhotos->isActive());
    }

    void summaryRowOnlyWhenWritten()
    {
        // A complete document whose summary page is opened but left untouched.
        const int id = addComplete(QStringLiteral("Без содержания"));
        openDocuments();
        showCard();
        card->PageControl1->setCurrentPage(card->tshDescription);
        card->edAnnotation->setFocus();
        QVERIFY(card->edAnnotation->canModify()); // a row to type into
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(card->result(), 1);
        // No content row is created unless a summary is written.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM content WHERE doc_id = %1").arg(id)), QStringLiteral("0"));
    }

    void requiredFields_data()
    {
        // The rows set only some fields of a new record, then press OK and expect either
        // acceptance or a warning listing the rest.
        QTest::addColumn<QString>("fnum");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("doctype");      // 0: none chosen
        QTest::addColumn<QString>("authority"); // typed into the box; empty: none
        QTest::addColumn<bool>("rest");         // inventory, file and number filled
        QTest::addColumn<QString>("missing");   // the warning's list; empty: accepted
        const QString council = QStringLiteral("Городской совет");
        QTest::newRow("all empty") << "" << "" << 0 << "" << false
                                   << "Фонд, Опись, Дело, Вид документа, №, Орган власти, принявший документ, Заголовок документа";
        QTest::newRow("fund and title") << "" << "" << 2 << council << true << "Фонд, Заголовок документа";
        // A title made only of spaces still counts as filled and is stored as typed.
        QTest::newRow("title of blanks") << "12" << "   " << 2 << council << true << "";
        // Typed authority text matches a list entry regardless of letter case and trailing spaces.
        QTest::newRow("authority in other case") << "12" << "О школах" << 2 << "городской совет  " << true << "";
        // Text that matches no entry leaves the authority unset, so it is reported as missing.
        QTest::newRow("authority not in list") << "12" << "О школах" << 2 << "Сельский сход" << true
                                               << "Орган власти, принявший документ";
        // Key 99 belongs to no kind, so the kind box counts as empty.
        QTest::newRow("kind not in list") << "12" << "О школах" << 99 << council << true << "Вид документа";
    }
    void requiredFields()
    {
        QFETCH(QString, fnum);
        QFETCH(QString, title);
        QFETCH(int, doctype);
        QFETCH(QString, authority);
        QFETCH(bool, rest);
        QFETCH(QString, missing);
        addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();
        // With the default mode still checked, the new record starts with every field blank.
        card->btnSameUnit->click(); // "не копировать"
        QCOMPARE(docs()->state(), State::Insert);
        if (!fnum.isEmpty())
            card->edFond->setFieldText(fnum);
        if (!title.isEmpty())
            card->edTitle->setFieldText(title);
        if (doctype)
            card->cbDocType->setKeyValue(doctype);
        if (rest) {
            card->edOpis->setFieldText(QStringLiteral("3"));
            card->edUnit->setFieldText(QStringLiteral("45"));
            card->edDocNum->setFieldText(QStringLiteral("15"));
        }
        // The authority is typed through key presses, not set by key, so the box's matching of
        // typed text is what decides.
        if (!authority.isEmpty())
            type(card->cbAuthority, authority, card->edLists);

        if (!missing.isEmpty())
            shell->expectWarning(RequiredPrefix + missing);
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        // Accepted: no message, result 1, a second document stored with the title as given.
        // Refused: the card stays open and still inserting, and nothing is stored.
        if (missing.isEmpty()) {
            QVERIFY(messages().isEmpty());
            QCOMPARE(card->result(), 1);
            QCOMPARE(documentCount(), 2);
            QCOMPARE(field("caption"), title);
        } else {
            verifyRequiredWarning(missing);
            QVERIFY(card->isVisible());
            QCOMPARE(docs()->state(), State::Insert);
            QCOMPARE(documentCount(), 1);
        }
    }

    void addressFieldsNormalised_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // Spaces are removed, and letters become capitals in the fund but small letters in the
        // inventory and the file: "12 а" gives "12А" and " 5 Б в " gives "5бв".
        QTest::newRow("fund") << "edFond" << "12 а" << "12А";
        QTest::newRow("inventory") << "edOpis" << "1 Л" << "1л";
        QTest::newRow("file") << "edUnit" << " 5 Б в " << "5бв";
        // Only the space character goes.
        QTest::newRow("no-break space stays") << "edFond" << "12\u00A0а" << "12\u00A0А";
    }
    void addressFieldsNormalised()
    {
        QFETCH(QString, box);
        QFETCH(QString, expected);
        const int id = addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();
        auto* edit = card->findChild<Widgets::DbEdit*>(box);
        QVERIFY(edit);
        QFETCH(QString, typed);
        // Typing and then leaving the box is what tidies it.
        type(edit, typed, card->edLists);
        QCOMPARE(edit->text(), expected);
        QCOMPARE(docs()->fieldByName(edit->dataField())->asString(), expected);
        // Tidying wrote the field, so the row is in Edit and OK stores the tidied value.
        QCOMPARE(docs()->state(), State::Edit);
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(card->result(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT %1 FROM documents WHERE id = %2").arg(edit->dataField()).arg(id)), expected);
    }

    void leavingTidyFieldChangesNothing()
    {
        // A fund already in tidy form.
        addComplete(QStringLiteral("Первый"), {{"fnum", "12А"}});
        openDocuments();
        showCard();
        card->edFond->setFocus();
        card->edOpis->setFocus();
        card->edUnit->setFocus();
        card->edLists->setFocus();
        // Entering and leaving boxes whose values are already tidy starts no edit.
        QCOMPARE(docs()->state(), State::Browse);
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(card->result(), 1);
        QVERIFY(messages().isEmpty());

        // An untidy stored fund is tidied on leaving, which the next OK checks.
        addComplete(QStringLiteral("Второй"), {{"fnum", "7 б"}, {"num", ""}});
        // The second document's fund "7 б" needs tidying and its number is empty, so the number is
        // the only missing required field.
        openDocuments();
        // Goes to the last row, the second document, since rows are sorted by id.
        docs()->last();
        showCard();
        card->edFond->setFocus();
        card->edLists->setFocus();
        // Leaving the fund tidies it even though the user typed nothing, which starts an edit that
        // OK then checks.
        QCOMPARE(card->edFond->text(), QStringLiteral("7Б"));
        QCOMPARE(docs()->state(), State::Edit);
        shell->expectWarning(RequiredPrefix + QStringLiteral("№"));
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        verifyRequiredWarning(QStringLiteral("№"));
        QVERIFY(card->isVisible());
    }

    // The previous and next buttons check and store the current row before moving, and at either
    // end of the list they stay put and read the row again.
    void previousNextCheckFirst()
    {
        const int first = addComplete(QStringLiteral("Первый"));
        const int second = addComplete(QStringLiteral("Второй"), {{"num", "16"}});
        const int third = addComplete(QStringLiteral("Третий"), {{"num", "17"}});
        openDocuments();
        locate(second);
        showCard();
        // No date was given, so the title ends in "от ".
        QCOMPARE(card->windowTitle(), QStringLiteral("Приказ № 16 от "));

        // A required field emptied: "-=>" warns and stays on the changed row.
        type(card->edDocNum, QString(), card->edLists);
        // Emptying the number made the row invalid, so the move is refused with this warning.
        shell->expectWarning(RequiredPrefix + QStringLiteral("№"));
        QTest::mouseClick(card->btnNext, Qt::LeftButton);
        verifyRequiredWarning(QStringLiteral("№"));
        QCOMPARE(field("id").toInt(), second);
        QCOMPARE(docs()->state(), State::Edit);

        // A valid number lets "-=>" store the row and move on.
        type(card->edDocNum, QStringLiteral("16а"), card->edLists);
        QTest::mouseClick(card->btnNext, Qt::LeftButton);
        QCOMPARE(field("id").toInt(), third);
        // The number is stored as typed, letters included.
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM documents WHERE id = %1").arg(second)), QStringLiteral("16а"));
        QCOMPARE(card->windowTitle(), QStringLiteral("Приказ № 17 от "));

        // At the ends the same document stays, read again.
        DBMod->MyServer->execute(QStringLiteral("UPDATE documents SET num = '18' WHERE id = %1").arg(third));
        // The row is changed behind the query, then the query is reopened and put on its last row.
        docs()->close();
        docs()->open();
        docs()->last();
        // Pressing next on the last row stays there but reads the row again, so the changed number
        // 18 shows in the title.
        card->btnNext->click();
        QCOMPARE(field("id").toInt(), third);
        QCOMPARE(card->windowTitle(), QStringLiteral("Приказ № 18 от "));
        // Two presses lead back from the third document to the first, and a third press stays on
        // the first.
        card->btnPrev->click();
        card->btnPrev->click();
        QCOMPARE(field("id").toInt(), first);
        card->btnPrev->click();
        QCOMPARE(field("id").toInt(), first);
        QCOMPARE(card->windowTitle(), QStringLiteral("Приказ № 15 от "));
        // The only message is the warning from the emptied number.
        QCOMPARE(messages().size(), 1);
    }

    void newRecordCopyModes_data()
    {
        // Each copy mode decides what a new record takes from the current one.
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("expected"); // fnum onum dnum list caption
        // The base and all modes copy fund, inventory and file and put the sheet one past the
        // copied one, 7 giving 8. Only the all mode also copies the caption.
        QTest::newRow("base") << "pmiCopyBase" << QStringList{"12", "3", "45", "8", ""};
        QTest::newRow("all") << "pmiCopyAll" << QStringList{"12", "3", "45", "8", "Об отводе земли"};
        QTest::newRow("blank") << "pmiBlank" << QStringList{"", "", "", "", ""};
    }
    void newRecordCopyModes()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, expected);
        const int culture = DBMod->AddTopic(QStringLiteral("Культура"), 1);
        addComplete(QStringLiteral("Об отводе земли"), {{"topic_list", QStringLiteral(".1.%1.;").arg(culture)}});
        openDocuments();
        showCard();
        card->PageControl1->tabBar()->setCurrentIndex(1);
        QVERIFY(!card->edTopics->text().isEmpty());

        // Choosing a mode marks it and starts a new record at once.
        auto* mode = card->findChild<QAction*>(item);
        // Triggering a mode both checks it and starts the new record right away.
        QVERIFY(mode);
        mode->trigger();
        QVERIFY(mode->isChecked());
        QCOMPARE(docs()->state(), State::Insert);
        QCOMPARE(card->windowTitle(), QStringLiteral("Новый документ"));
        // The new record's topics are empty in every mode, and the card goes back to the general
        // page.
        QCOMPARE(card->edTopics->text(), QString());
        QCOMPARE(card->PageControl1->currentPage(), card->tshGeneral);
        QCOMPARE((QStringList{field("fnum"), field("onum"), field("dnum"), field("list"), field("caption")}), expected);
        QCOMPARE(card->edFond->text(), expected[0]);

        // The next plain "Новая запись" stores the complete row and uses the same mode.
        fillRequired();
        // Pressing "Новая запись" with a complete row stores it and starts the next new record,
        // copying by the same checked mode.
        card->btnSameUnit->click();
        QCOMPARE(documentCount(), 2);
        QCOMPARE(docs()->state(), State::Insert);
        QVERIFY(mode->isChecked());
        // In the copying modes the fund is copied again; in the blank mode it stays empty.
        QCOMPARE(field("fnum"), expected[0].isEmpty() ? QString() : QStringLiteral("12"));

        // "Отмена" drops the new row only.
        card->btnCancel->click();
        // Cancel gives result 2 and drops only the unsaved new row; the two stored documents
        // remain.
        QCOMPARE(card->result(), 2);
        QCOMPARE(documentCount(), 2);
        QCOMPARE(docs()->state(), State::Browse);
        QVERIFY(messages().isEmpty());
    }

    void newRecordNeedsCompleteRow()
    {
        addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();
        card->btnSameUnit->click();
        card->edFond->setFieldText(QStringLiteral("12"));
        // Only the start of the warning is registered as expected here; verifyRequiredWarning then
        // checks the full list.
        shell->expectWarning(RequiredPrefix);
        card->btnSameUnit->click();
        // With only the fund filled, every other required field is listed, and the new row keeps
        // what was entered.
        verifyRequiredWarning(QStringLiteral("Опись, Дело, Вид документа, №, Орган власти, принявший документ, Заголовок документа"));
        QCOMPARE(docs()->state(), State::Insert);
        QCOMPARE(field("fnum"), QStringLiteral("12"));
        QCOMPARE(documentCount(), 1);
    }

    void secondPageOfNewDocument()
    {
        addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();
        card->btnSameUnit->click();
        QTabBar* tabs = card->PageControl1->tabBar();
        // Changing the page of an incomplete new record warns and brings back the general tab.
        shell->expectWarning(RequiredPrefix);
        tabs->setCurrentIndex(1);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(card->PageControl1->currentPage(), card->tshGeneral);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(docs()->state(), State::Insert);

        fillRequired(QStringLiteral("Новый"));
        // Once the row is complete, changing the page stores it, so the state returns to Browse
        // and a second document exists.
        tabs->setCurrentIndex(1);
        QCOMPARE(card->PageControl1->currentPage(), card->tshDescription);
        QCOMPARE(docs()->state(), State::Browse);
        QCOMPARE(documentCount(), 2);
        const int id = field("id").toInt();

        // The stored document takes its summary.
        card->edAnnotation->setFocus();
        // The summary is written for the document that the page change stored.
        keyClicks(card->edAnnotation, QStringLiteral("Кратко"));
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(card->result(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT summary FROM content WHERE doc_id = %1").arg(id)), QStringLiteral("Кратко"));
        // The one message is the warning from the earlier page change.
        QCOMPARE(messages().size(), 1);
    }

    void titleBarCloseCancels()
    {
        const int id = addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();
        card->edDocNum->setFocus();
        // Typing in the number starts an edit that is never confirmed.
        keyClicks(card->edDocNum, QStringLiteral("99"));
        QCOMPARE(docs()->state(), State::Edit);
        // Closing by the title bar works as "Отмена": result 2, the edit is dropped, the stored
        // number is unchanged and the content query is closed.
        card->close();
        QCOMPARE(card->result(), 2);
        QCOMPARE(docs()->state(), State::Browse);
        QCOMPARE(field("num"), QStringLiteral("15"));
        QCOMPARE(scalar(QStringLiteral("SELECT num FROM documents WHERE id = %1").arg(id)), QStringLiteral("15"));
        QVERIFY(!DBMod->myContent->isActive());
    }

    void topicsChosen()
    {
        // A topic that exists before the card opens, so the topic dialog can show it.
        const int culture = DBMod->AddTopic(QStringLiteral("Культура"), 1);
        const int id = addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();

        // Cancelled: nothing changes.
        QTimer::singleShot(0, TopicFrm, [] { TopicFrm->reject(); });
        // The edit button shows the topic dialog modally. The zero-delay timer fires inside that
        // dialog's loop and closes it; using TopicFrm as the timer's context drops the call if the
        // dialog is gone.
        card->edTopicsEditButton->trigger();
        QCOMPARE(docs()->state(), State::Browse);
        QCOMPARE(card->edTopics->text(), QString());

        QTimer::singleShot(0, TopicFrm, [] {
            QTreeWidgetItem* top = TopicFrm->tvTopics->topLevelItem(0);
            top->setExpanded(true);
            // Chooses the first child of the first top-level topic, the one just added, as a click
            // would.
            TopicFrm->tvTopics->choose(top->child(0), OrderedChoiceTree::Gesture::Click);
            TopicFrm->btnOkClick();
        });
        card->edTopicsEditButton->trigger();
        // Choosing a topic starts an edit, and the list is written in the same form that the topic
        // list column uses.
        QCOMPARE(docs()->state(), State::Edit);
        const QString list = QStringLiteral(".1.%1.;").arg(culture);
        QCOMPARE(field("topic_list"), list);
        QCOMPARE(card->edTopics->text(), QStringLiteral("Культура; "));
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(card->result(), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT topic_list FROM documents WHERE id = %1").arg(id)), list);
    }

    void contentButton()
    {
        addComplete(QStringLiteral("Первый"));
        openDocuments();
        showCard();
        bool modalSeen = false;
        QTimer::singleShot(0, ContentForm, [&] {
            // Opened from the card, the content window is modal while shown.
            modalSeen = ContentForm->isVisible() && ContentForm->isModal();
            ContentForm->close();
        });
        card->btnContent->click();
        QVERIFY(modalSeen);
        QVERIFY(!ContentForm->isVisible());
        // After closing it is non-modal again, as the main window opens it in showContents.
        QCOMPARE(ContentForm->windowModality(), Qt::NonModal);

        // A new document must be complete, and is stored, before its content.
        card->btnSameUnit->click();
        // A new, incomplete record cannot open its content: the warning comes and the content
        // window stays closed.
        shell->expectWarning(RequiredPrefix);
        card->btnContent->click();
        QCOMPARE(messages().size(), 1);
        QVERIFY(!ContentForm->isVisible());
        fillRequired();
        // Once the row is filled, the content button stores the new document before the content
        // window opens.
        QTimer::singleShot(0, ContentForm, [] { ContentForm->close(); });
        card->btnContent->click();
        QCOMPARE(docs()->state(), State::Browse);
        QCOMPARE(documentCount(), 2);
    }

    void fontFollowsMainWindow()
    {
        // The main window's font size reaches the card's pages and boxes.
        frm->SetFontSize(12);
        QCOMPARE(card->PageControl1->font().pointSize(), 12);
        QCOMPARE(card->edFond->font().pointSize(), 12);
        QCOMPARE(card->lblFond->font().pixelSize(), 12); // labels keep the design font
    }

    // Whatever font the main window gives the card's pages, no control overlaps
    // another or cuts its text, every tab shows whole, and the card opens at no
    // less than its design size.
    void layoutHoldsAtEveryFont_data()
    {
        // Sizes from small to large, each run as a row of its own.
        QTest::addColumn<int>("points");
        for (int points : {9, 11, 14, 20})
            QTest::newRow(qPrintable(QString::number(points))) << points;
    }
    void layoutHoldsAtEveryFont()
    {
        QFETCH(int, points);
        // A long title and a sheet range make the texts that most need room.
        addComplete(QStringLiteral("Об отводе земли под строительство школы в заречной части города"),
                    {{"doc_date", QDate(2003, 2, 1)}, {"list_nums", "10-13"}});
        openDocuments();
        frm->SetFontSize(points);
        showCard();
        const QStringList faults = TestSupport::layoutFaults(card);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
        // The topics label must sit below the title box, not overlap it.
        QVERIFY(card->lblTopics->geometry().top() >= card->edTitle->geometry().bottom());
        const QTabBar* tabs = card->PageControl1->tabBar();
        // The last tab ends inside the tab bar, so every tab shows whole.
        QVERIFY(tabs->tabRect(tabs->count() - 1).right() < tabs->width());
        // The card is not smaller than its design size at any font.
        QVERIFY(card->width() >= 574 && card->height() >= 458);
        card->reject();
    }

    // Messages name a field as the card's labels name it.
    void badDateNamesTheField()
    {
        addComplete(QStringLiteral("Приказ"));
        openDocuments();
        showCard();
        // A date that does not exist is refused on leaving the box, and the error names the field
        // by its label.
        shell->expectError(QStringLiteral("Дата документа"));
        type(card->edDocDate, QStringLiteral("31.02.2003"), card->edDocNum);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages().first().text, QStringLiteral("«31.02.2003» не является датой (поле «Дата документа»)"));
        card->reject();
    }

    void viewOnlyAndRestrictedAccess()
    {
        const int secret = addComplete(QStringLiteral("Секретный"), {{"access", 1}, {"fnum", "12 а"}});
        const int open = addComplete(QStringLiteral("Открытый"));
        // With an edit password set, a login form is shown while the main window opens. Pressing
        // OK there without the password leaves the program in view-only work.
        EditPassword = QStringLiteral("secret");
        LoginForm = new TLoginForm;
        // The timer is set before the main window is shown, so it fires once the login form is up
        // and its loop is running.
        QTimer::singleShot(0, LoginForm, [] { LoginForm->btnOkClick(); }); // "Только просмотр"
        showMainWindow();
        QVERIFY(ViewOnly);

        // In view-only work the card hides its new-record, menu and OK buttons, and Cancel reads
        // "Закрыть".
        QVERIFY(card->btnSameUnit->isHidden() && card->btnMenu->isHidden() && card->btnOk->isHidden());
        QCOMPARE(card->btnCancel->text(), QStringLiteral("Закрыть"));
        QVERIFY(!card->edTopicsEditButton->isVisible());
        QVERIFY(!card->tshImage->isEnabled());
        QVERIFY(!card->PageControl1->tabBar()->isTabEnabled(card->PageControl1->indexOf(card->tshImage)));
        QVERIFY(card->edAnnotation->isReadOnly());

        // Del in the grid does nothing in view-only work.
        frm->MainGrid->setFocus();
        // Del in the grid during view-only work asks nothing, and nothing is deleted.
        QTest::keyClick(frm->MainGrid, Qt::Key_Delete);
        QVERIFY(messages().isEmpty());

        locate(secret);
        showCard();
        QVERIFY(!card->PageControl1->isPageVisible(card->tshDescription));
        QVERIFY(!card->PageControl1->isPageVisible(card->tshImage));
        QVERIFY(card->btnContent->isHidden());
        // Leaving an untidy fund writes nothing and shows nothing.
        card->edFondExit();
        // Leaving the fund box changes nothing in view-only work.
        card->edFond->setFocus();
        card->edLists->setFocus();
        QCOMPARE(docs()->state(), State::Browse);
        // The untidy fund is shown exactly as stored.
        QCOMPARE(card->edFond->text(), QStringLiteral("12 а"));

        // The open document shows its summary and copy pages again.
        card->btnNext->click();
        QCOMPARE(field("id").toInt(), open);
        QVERIFY(card->PageControl1->isPageVisible(card->tshDescription));
        QVERIFY(card->PageControl1->isPageVisible(card->tshImage));
        QVERIFY(!card->btnContent->isHidden());
        card->PageControl1->tabBar()->setCurrentIndex(1);
        QCOMPARE(card->PageControl1->currentPage(), card->tshDescription);
        // Back to the restricted one: its hidden page gives way to "Основное".
        card->btnPrev->click();
        // The restricted document has no summary page, so the card falls back to the general page.
        QCOMPARE(card->PageControl1->currentPage(), card->tshGeneral);

        card->btnCancel->click();
        QCOMPARE(card->result(), 2);
        QVERIFY(messages().isEmpty());
    }

    // ---- the main window's commands -----------------------------------------------

    void newDocumentCommand_data()
    {
        // Whether the card is confirmed with OK or cancelled.
        QTest::addColumn<bool>("confirm");
        // Whether the main window shows the topic tree instead of the fund tree when the command
        // runs.
        QTest::addColumn<bool>("topicTree");
        QTest::newRow("ok, fund tree") << true << false;
        QTest::newRow("cancel") << false << false;
        QTest::newRow("ok, topic tree") << true << true;
    }
    void newDocumentCommand()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, topicTree);
        // The current document sets the address and the sheet that the new one copies.
        addComplete(QStringLiteral("Первый"), {{"fnum", "12"}, {"onum", "3"}, {"dnum", "45"}, {"list", 7}});
        showMainWindow();
        if (topicTree)
            frm->actTopics->trigger();
        const QTreeWidgetItem* before = frm->tvNavTree->currentItem();
        // The content window is shown first, to check that opening the card hides it.
        ContentForm->show();

        QString title, fund, sheet;
        bool contentShown = true;
        // The card runs modally within the command, so this zero-delay timer does its checks and
        // presses a button from inside that loop.
        QTimer::singleShot(0, card, [&] {
            title = card->windowTitle();
            fund = card->edFond->text();
            sheet = field("list");
            contentShown = ContentForm->isVisible();
            if (confirm) {
                card->cbDocType->setKeyValue(1);
                card->edDocNum->setFieldText(QStringLiteral("2"));
                card->cbAuthority->setKeyValue(1);
                card->edTitle->setFieldText(QStringLiteral("Новый"));
                card->btnOk->click();
            } else {
                card->btnCancel->click();
            }
        });
        frm->actNewItem->trigger();
        QCOMPARE(title, QStringLiteral("Новый документ"));
        QCOMPARE(fund, QStringLiteral("12"));
        // The new record copies the current document's address with the sheet one past it, 7
        // giving 8.
        QCOMPARE(sheet, QStringLiteral("8"));
        QVERIFY(!contentShown);
        QCOMPARE(documentCount(), confirm ? 2 : 1);
        QVERIFY(messages().isEmpty());
        const QTreeWidgetItem* selected = frm->tvNavTree->currentItem();
        // Only with the fund tree and a stored document does the tree move to the new document's
        // file. Otherwise the selection stays where it was.
        if (confirm && !topicTree) {
            QVERIFY(selected);
            QCOMPARE(selected->text(0), QStringLiteral("Д.45"));
            QCOMPARE(selected->parent()->text(0), QStringLiteral("Оп.3"));
            QCOMPARE(selected->parent()->parent()->text(0), QStringLiteral("Ф.12"));
        } else {
            QCOMPARE(selected, before);
        }
    }

    // The texts of a tree node's children, the node expanded as a user expands it
    // (which reads a level not read yet).
    static QStringList childTexts(QTreeWidgetItem* node)
    {
        // Expanding the node first makes the tree read a level it has not read yet.
        node->setExpanded(true);
        QStringList texts;
        for (int i = 0; i < node->childCount(); ++i)
            texts << node->child(i)->text(0);
        return texts;
    }

    // Documents stored by "Новая запись" stay stored after "Отмена": their places
    // join the fund tree at once, and the node the user chose stays chosen.
    void storedDocumentsJoinTheTreeAfterCancel_data()
    {
        // Whether the card is opened for a new document or for the current one.
        QTest::addColumn<bool>("newDocument"); // opened for a new document, else for the current one
        QTest::addColumn<bool>("moved"); // the first stored by a page change, then moved to fund 78
        QTest::newRow("new document") << true << false;
        QTest::newRow("current document") << false << false;
        QTest::newRow("stored by a page change, then moved") << true << true;
    }
    void storedDocumentsJoinTheTreeAfterCancel()
    {
        QFETCH(bool, newDocument);
        QFETCH(bool, moved);
        // Before the card opens, the tree holds only this address.
        addComplete(QStringLiteral("Первый")); // Ф.12, Оп.3, Д.45
        showMainWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm));
        QTreeWidgetItem* top = frm->tvNavTree->topLevelItem(0);
        QCOMPARE(childTexts(top), QStringList{QStringLiteral("Ф.12")});
        QTreeWidgetItem* fund = top->child(0);
        QCOMPARE(childTexts(fund), QStringList{QStringLiteral("Оп.3")});
        QTreeWidgetItem* chosen = fund->child(0);
        // The inventory node the user chose, which must stay chosen afterwards.
        frm->tvNavTree->setCurrentItem(chosen);

        // A new fund, and a new inventory in the fund already read.
        const QList<QStringList> addresses{{"77", "1", "2"}, {"12", "4", "6"}};
        // The card runs modally, so the pressing happens inside this timer, within the card's own
        // loop.
        QTimer::singleShot(0, card, [&] {
            QVERIFY(QTest::qWaitForWindowExposed(card));
            // Presses a button by clicking the card's window at the button's centre, as a user's
            // click would.
            const auto press = [this](QPushButton* button) {
                QTest::mouseClick(card->windowHandle(), Qt::LeftButton, {}, button->mapTo(card, button->rect().center()));
            };
            // Opened for the current document, the card needs one press of "Новая запись" to start
            // the first new record.
            if (!newDocument)
                press(card->btnSameUnit);
            for (const QStringList& address : addresses) {
                fillRequired();
                card->edFond->setFieldText(address[0]);
                card->edOpis->setFieldText(address[1]);
                card->edUnit->setFieldText(address[2]);
                // For the first address, clicking tab 1 and then tab 0 stores the row. The fund is
                // then changed to 78, which moves that stored document.
                if (moved && address == addresses.first()) {
                    QTabBar* tabs = card->PageControl1->tabBar();
                    for (int tab : {1, 0})
                        QTest::mouseClick(card->windowHandle(), Qt::LeftButton, {},
                                          tabs->mapTo(card, tabs->tabRect(tab).center()));
                    QCOMPARE(docs()->state(), State::Browse);
                    card->edFond->setFieldText(QStringLiteral("78"));
                }
                // Each press stores the filled row and starts the next one.
                press(card->btnSameUnit);
            }
            // Cancel drops only the last, unfilled new record.
            press(card->btnCancel);
        });
        // A new document is started by clicking the main window's button; the current one is
        // opened from the menu.
        if (newDocument)
            QTest::mouseClick(frm->windowHandle(), Qt::LeftButton, {},
                              frm->btnNewDoc->mapTo(frm, frm->btnNewDoc->rect().center()));
        else
            frm->N2->trigger();
        QVERIFY(!card->isVisible());
        QCOMPARE(card->result(), 2);
        // The first document plus the two stored by the card.
        QCOMPARE(documentCount(), 3);
        QVERIFY(messages().isEmpty());

        // The chosen node stays current, and the current inventory is still 3.
        QCOMPARE(frm->tvNavTree->currentItem(), chosen);
        QCOMPARE(frm->FCurOpis, QStringLiteral("3"));
        // The new or moved fund has joined the tree next to fund 12 without the tree being reread
        // by the user.
        QCOMPARE(childTexts(top), (QStringList{QStringLiteral("Ф.12"), moved ? QStringLiteral("Ф.78") : QStringLiteral("Ф.77")}));
        QCOMPARE(childTexts(top->child(1)), QStringList{QStringLiteral("Оп.1")});
        QCOMPARE(childTexts(top->child(1)->child(0)), QStringList{QStringLiteral("Д.2")});
        // The new inventory 4 has joined fund 12, which was already read.
        QCOMPARE(childTexts(fund), (QStringList{QStringLiteral("Оп.3"), QStringLiteral("Оп.4")}));
        QCOMPARE(childTexts(fund->child(1)), QStringList{QStringLiteral("Д.6")});
        QCOMPARE(frm->tvNavTree->currentItem(), chosen);
    }

    void cardOpeners_data()
    {
        QTest::addColumn<QString>("opener");
        QTest::newRow("menu") << "menu";
        QTest::newRow("enter") << "enter";
        QTest::newRow("double-click") << "double-click";
    }
    void cardOpeners()
    {
        QFETCH(QString, opener);
        addComplete(QStringLiteral("Первый"));
        const int second = addComplete(QStringLiteral("Второй"), {{"num", "16"}});
        showMainWindow();
        locate(second);
        ContentForm->show();
        QString title;
        bool contentShown = true;
        // The card runs modally, so its title and the content window's visibility are read inside
        // the card's loop, and then Cancel is pressed.
        QTimer::singleShot(0, card, [&] {
            title = card->windowTitle();
            contentShown = ContentForm->isVisible();
            card->btnCancel->click();
        });
        Widgets::DataGrid* grid = frm->MainGrid;
        if (opener == QLatin1String("menu")) {
            frm->N2->trigger();
        } else if (opener == QLatin1String("enter")) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Return);
        } else {
            // Double-clicks the middle of the current row's first cell.
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->currentIndex()).center());
        }
        // Every way of opening shows the card for the current row, the second document.
        QCOMPARE(title, QStringLiteral("Приказ № 16 от "));
        QVERIFY(!contentShown);
        QCOMPARE(card->result(), 2);
    }

    void deleteRows_data()
    {
        // Positions in the grid of the rows that are selected before the delete.
        QTest::addColumn<QList<int>>("selected"); // grid positions
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QList<int>>("deleted"); // grid positions
        QTest::newRow("three selected") << QList<int>{0, 2, 3} << 1 << true << QList<int>{0, 2, 3};
        // With fewer than two rows selected, the current row is deleted, not the selected one.
        QTest::newRow("one selected, cursor elsewhere") << QList<int>{3} << 1 << true << QList<int>{1};
        QTest::newRow("none selected") << QList<int>{} << 2 << true << QList<int>{2};
        // Answering no deletes nothing, whatever is selected.
        QTest::newRow("answer no") << QList<int>{0, 1} << 0 << false << QList<int>{};
    }
    void deleteRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, current);
        QFETCH(bool, yes);
        QFETCH(QList<int>, deleted);
        QList<int> ids;
        // Five documents, each with two photos, so the photo count shows that a document's photos
        // go with it.
        for (int i = 0; i < 5; ++i) {
            ids << addComplete(QStringLiteral("Документ %1").arg(i));
            for (int copy = 0; copy < 2; ++copy)
                DBMod->MyServer->execute(QStringLiteral("INSERT INTO photos (doc_id, image, format) VALUES (?, 'x', 0)"),
                                         QVariantList{ids.last()});
        }
        showMainWindow();
        // Sets the current row by position, which may differ from the selection.
        docs()->moveTo(current);
        Widgets::DataGrid* grid = frm->MainGrid;
        for (int position : selected)
            grid->selectionModel()->select(grid->model()->index(position, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(grid->selectedPositions(), selected);
        shell->queueAnswer(yes ? Shell::Answer::Yes : Shell::Answer::No);

        frm->miDelete->trigger();

        QCOMPARE(messages().size(), 1);
        // The question counts the selected rows when two or more are selected; otherwise it speaks
        // of one.
        QCOMPARE(messages()[0].text, TMainFrm::DeleteQuestion(selected.size() >= 2 ? int(selected.size()) : 1));
        QCOMPARE(messages()[0].caption, QStringLiteral("Удаление"));
        QCOMPARE(messages()[0].icon, Shell::Icon::Warning);
        QCOMPARE(messages()[0].buttons, Shell::Buttons::YesNo);
        QStringList remaining, gone;
        // Sorts each document into the remaining or deleted list by its grid position.
        for (int position = 0; position < ids.size(); ++position)
            (deleted.contains(position) ? gone : remaining) << QString::number(ids[position]);
        QCOMPARE(scalar(QStringLiteral("SELECT GROUP_CONCAT(id ORDER BY id) FROM documents")), remaining.join(','));
        QCOMPARE(docs()->recordCount(), remaining.size());
        // Each remaining document keeps its two photos.
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM photos")).toInt(), 2 * remaining.size());
        // After a confirmed delete, no selection is left.
        if (yes)
            QVERIFY(grid->selectedPositions().isEmpty());
    }

    void delKeyOnlyWithGridFocus()
    {
        for (int i = 0; i < 3; ++i)
            addComplete(QStringLiteral("Документ %1").arg(i));
        showMainWindow();
        // With the grid focused, Del asks, and the answer yes deletes one document.
        frm->MainGrid->setFocus();
        shell->queueAnswer(Shell::Answer::Yes);
        QTest::keyClick(frm->MainGrid, Qt::Key_Delete);
        QCOMPARE(documentCount(), 2);

        frm->edSearch->setFocus();
        shell->queueAnswer(Shell::Answer::Yes);
        // In the search box, Del is the box's own key: no question and no delete, so the message
        // count stays at one.
        QTest::keyClick(frm->edSearch, Qt::Key_Delete);
        QCOMPARE(documentCount(), 2);
        QCOMPARE(messages().size(), 1);
    }

    void copyEntryFollowsFileFlag()
    {
        const int without = addComplete(QStringLiteral("Без копии"));
        const int with = addComplete(QStringLiteral("С копией"), {{"file", 1}});
        showMainWindow();
        locate(without);
        // Called directly, as opening the menu would, so that the item is enabled or disabled by
        // the current row.
        frm->PopupMenu1Popup();
        QVERIFY(!frm->N1->isEnabled());
        locate(with);
        frm->PopupMenu1Popup();
        QVERIFY(frm->N1->isEnabled());

        // The flag promises a copy that is not there: a message, nothing opened.
        shell->expectInformation(QStringLiteral("У этого документа нет электронной копии."));
        // The file flag is set but no copy is stored: an information message, and no file opened.
        frm->N1->trigger();
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].text, QStringLiteral("У этого документа нет электронной копии."));
        QCOMPARE(messages()[0].icon, Shell::Icon::Information);
        QVERIFY(shell->calls(Call::Kind::OpenFile).isEmpty());
    }

    void openCopy_data()
    {
        // A copy opens only when neither its name nor its contents mark it as something that runs;
        // the rows pair such contents with ordinary and misleading names.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("opened");
        QTest::newRow("text") << "notes.txt" << QByteArray("Опись дел") << true;
        QTest::newRow("pdf") << "scan.pdf" << QByteArray("%PDF-1.4\n") << true;
        QTest::newRow("shell script") << "run.sh" << QByteArray("echo hi\n") << false;
        QTest::newRow("program in capitals") << "SETUP.EXE" << QByteArray("MZ\x90\0", 4) << false;
        QTest::newRow("desktop entry") << "viewer.desktop" << QByteArray("[Desktop Entry]\nExec=sh\n") << false;
        QTest::newRow("script named as text") << "photo.txt" << QByteArray("#!/bin/sh\nrm -rf ~\n") << false;
        QTest::newRow("entry named as text") << "readme.txt" << QByteArray("# note\n\n[Desktop Entry]\nExec=sh\n") << false;
        QTest::newRow("program named as picture") << "picture.jpg" << QByteArray("\x7F" "ELF\2\1\1", 7) << false;
    }
    void openCopy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, opened);
        const int id = addComplete(QStringLiteral("С копией"), {{"file", 1}});
        showMainWindow();
        // Attaches the copy to the document after the window is shown.
        addCopy(id, name, content);

        // Refused copies bring a warning containing this text.
        if (!opened)
            shell->expectWarning(QStringLiteral("каталог не открывает её сам"));
        frm->N1->trigger();

        const QList<Call> opens = shell->calls(Call::Kind::OpenFile);
        // The copy is written to the temporary folder, named by the document's id with the
        // original suffix.
        const QString path = TempPath + QString::number(id) + QLatin1Char('.') + QFileInfo(name).suffix();
        // The file is written even when it is not opened, and the warning names its path.
        QVERIFY(QFile::exists(path));
        // The user bits are masked out because they mirror the owner's for the current user; what
        // remains must be read and write for the owner alone.
        QCOMPARE(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), QFile::ReadOwner | QFile::WriteOwner);
        if (opened) {
            QCOMPARE(opens.size(), 1);
            QCOMPARE(opens[0].text, path);
            QVERIFY(messages().isEmpty());
        } else {
            QVERIFY(opens.isEmpty());
            QCOMPARE(messages().size(), 1);
            QCOMPARE(messages()[0].icon, Shell::Icon::Warning);
            QVERIFY(messages()[0].text.contains(QDir::toNativeSeparators(path)));
        }
    }

    void openCopyFails()
    {
        const int id = addComplete(QStringLiteral("С копией"), {{"file", 1}});
        showMainWindow();
        addCopy(id, QStringLiteral("notes.txt"), "text");
        // Opening the file reports failure.
        shell->setSucceeds(Call::Kind::OpenFile, false);
        shell->expectInformation(QStringLiteral("Ошибка открытия файла"));
        frm->N1->trigger();
        QCOMPARE(messages().size(), 1);
        // The message begins with the fixed text and then the reason the shell gives for the
        // failure. It is captioned "Ошибка" but shown with the information icon.
        QVERIFY(messages()[0].text.startsWith(QStringLiteral("Ошибка открытия файла\n\n") + ScriptedShell::FailureReason));
        QCOMPARE(messages()[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(messages()[0].icon, Shell::Icon::Information);
    }

    void showContents()
    {
        addComplete(QStringLiteral("Первый"));
        showMainWindow();
        // Both the menu item and the action show the content window non-modally from the main
        // window.
        frm->miShowContents->trigger();
        QVERIFY(ContentForm->isVisible());
        QCOMPARE(ContentForm->windowModality(), Qt::NonModal);
        ContentForm->close();
        frm->actContent->trigger();
        QVERIFY(ContentForm->isVisible());
    }
};

// A full application object is needed for the windows, clicks and key presses these tests use.
QTEST_MAIN(CardTest)
#include "test_card.moc"
