// The content editor on a real catalogue: what reaches the content row when
// the editor is saved, closed or left from the main window and from the card,
// view-only work, old texts it cannot keep whole, dropped Word files through
// the real converters, the highlight of searched words, zoom and orientation.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/Query.h"
#include "Platform/RichText/DbRichText.h"
#include "Platform/RichText/PlainText.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"
#include "Platform/RichText/WordImport.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/MainWindowFixture.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

using RichText::PageEditor;
using Answer = Shell::Answer;

namespace {
// Folder of the sample Word and RTF files, built from the source tree's path at compile time;
// every drop test takes its files from here or copies them out of it.
QString filesFolder() { return QStringLiteral(VELMORA_SOURCE_DIR "/tests/richtext/files/"); }
}

// Each test gets a fresh catalogue and fresh windows from init(), so no test depends on another's
// rows or editor state.
class ContentEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // The fixture owns the scripted shell and both windows; these three pointers are only borrowed
    // and are cleared in cleanup() once the fixture is gone.
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    TContentForm* form = nullptr;

    // The main window's document query, which the grid, the quick search and the fund tree all
    // read and move.
    Data::Query* docs() const { return DBMod->myDocs; }
    QString scalar(const QString& sql) const { return fixture->scalar(sql); }

    // Inserts a document in the given fund and returns its id. The caption is bound twice, as dnum
    // and as caption. The newest row's MAX(id) is taken as the id just inserted.
    int addDocument(const QString& caption, const QString& fund = QStringLiteral("1"))
    {
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, list, doctype, num, authority, caption) "
                                                "VALUES (?, '1', ?, 1, 2, '1', 1, ?)"),
                                 {fund, caption, caption});
        return scalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt();
    }

    // Stores a content row with an empty plain column and the given RTF. fromLatin1 maps each byte
    // to one character, so the RTF's backslash escapes reach the row exactly as written.
    void addContent(int id, const QByteArray& rtf)
    {
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO content (doc_id, content, content_rtf, summary) VALUES (?, '', ?, '')"),
                                 {id, QString::fromLatin1(rtf)});
    }

    // Reads one column of the document's content row. The column name is pasted into the SQL, so
    // only the fixed names used below are passed. Where no row exists the tests compare the result
    // with an empty string.
    QString stored(int id, const char* column) const
    {
        return scalar(QStringLiteral("SELECT %1 FROM content WHERE doc_id = %2").arg(QLatin1String(column)).arg(id));
    }

    int contentRows(int id) const { return scalar(QStringLiteral("SELECT COUNT(*) FROM content WHERE doc_id = %1").arg(id)).toInt(); }

    // The window is shown only once. The query is reopened sorted by id, so next(), prior() and
    // last() follow the order the tests inserted in, and rows added since the last open become
    // visible.
    void openDocuments()
    {
        if (!frm->isVisible()) {
            frm->show();
            QCoreApplication::processEvents();
        }
        docs()->close();
        docs()->setColumnListParam(QStringLiteral("SORTFIELD"), QStringLiteral("id"));
        docs()->open();
    }

    // Opens the editor from the main window, on the current document.
    void showModeless()
    {
        // Opens the editor the way the menu does. Making it the active window first puts the
        // keystrokes typed next into its text.
        frm->miShowContentsClick();
        QApplication::setActiveWindow(form);
        QCoreApplication::processEvents();
    }

    // Typing at the caret, as keystrokes reach the text.
    void type(const QString& text)
    {
        form->wpContent->setFocus();
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, form->wpContent, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
    }

    QString shownText() const { return form->wpContent->document()->toPlainText(); }

    // Hands the editor the same list of local-file URLs that a drop from the file manager brings.
    // The order matters, because only the first file is ever read.
    void drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        form->WMDropFiles(urls);
    }

private slots:
    // WordImport gets no office program and whatever wvWare the path offers. Only the LibreOffice
    // test switches that choice for itself.
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        fixture->createCardWindows();
        frm = MainFrm;
        form = ContentForm;
        RichText::WordImport::setPrograms(QString(), QStandardPaths::findExecutable(QStringLiteral("wvWare")));
    }

    // Any error box a test announced with expectError but never got fails the test here, before
    // the windows are destroyed.
    void cleanup()
    {
        QCOMPARE(shell->expectedErrorsLeft(), 0);
        fixture.reset();
        frm = nullptr;
        form = nullptr;
    }

    // From the main window "Сохранить" stores both columns and posts the row;
    // what is stored reads back as what was typed.
    void saveFromTheMainWindowStoresBothColumns()
    {
        // After the save the window hides, and the Browse state shows the content row was posted
        // and is no longer being edited. Reading the stored RTF back through RtfReader proves both
        // columns hold the same text.
        const int id = addDocument(QStringLiteral("Устав"));
        openDocuments();
        showModeless();
        type(QStringLiteral("Приказ о школе"));
        QVERIFY(form->wpContent->isModified());
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(DBMod->myContent->state(), Data::Query::State::Browse);
        QCOMPARE(stored(id, "content"), QStringLiteral("Приказ о школе"));
        const QString rtf = stored(id, "content_rtf");
        QVERIFY(rtf.startsWith(QStringLiteral("{\\rtf1")));
        RichText::RichDocument back;
        RichText::RtfReader::read(rtf.toLatin1(), back);
        QCOMPARE(back.toPlainText(), QStringLiteral("Приказ о школе"));
    }

    // The grid moves while the focus stays in the editor's window: the edit is
    // stored with the document it was made on, not dropped and not moved along.
    void movingToAnotherDocumentStoresTheEdit()
    {
        // Both documents are created before openDocuments(), so next() goes from first to second.
        // The move itself must post the first document's edit and then load the second's text
        // unmodified.
        const int first = addDocument(QStringLiteral("Первый"));
        const int second = addDocument(QStringLiteral("Второй"));
        addContent(second, "{\\rtf1 second text}");
        openDocuments();
        showModeless();
        type(QStringLiteral("новое"));
        docs()->next();
        QCOMPARE(stored(first, "content"), QStringLiteral("новое"));
        QCOMPARE(shownText(), QStringLiteral("second text"));
        QVERIFY(!form->wpContent->isModified());
        // and leaving unchanged writes nothing
        docs()->prior();
        QCOMPARE(stored(second, "content_rtf"), QStringLiteral("{\\rtf1 second text}"));
    }

    // A quick search or a click in the fund tree reads the documents again
    // while the editor holds typed text: the text is stored with its document
    // first, as on a move. When it cannot be (another workstation changed the
    // content meanwhile) the user reads why, and the documents stay as they
    // were, the text in the editor.
    void readingTheDocumentsAgainStoresTheEdit_data()
    {
        // byTree chooses the fund tree over the quick search; refused makes the content row change
        // under the editor, so storing the typed text fails.
        QTest::addColumn<bool>("byTree");
        QTest::addColumn<bool>("refused");
        QTest::newRow("quick search") << false << false;
        QTest::newRow("quick search, content changed elsewhere") << false << true;
        QTest::newRow("fund tree") << true << false;
        QTest::newRow("fund tree, content changed elsewhere") << true << true;
    }

    void readingTheDocumentsAgainStoresTheEdit()
    {
        // The expected box is a prefix of what the shell shows; the refused case then requires
        // this text to be the only box.
        const QString ChangedElsewhere = QStringLiteral("Содержание документа изменено или удалено на другом рабочем месте");
        QFETCH(bool, byTree);
        QFETCH(bool, refused);
        // The documents are put in different funds, so a click on "Ф.1" and a search for "Первый"
        // each leave only the first one listed.
        addDocument(QStringLiteral("Первый"), QStringLiteral("1"));
        const int second = addDocument(QStringLiteral("Второй"), QStringLiteral("2"));
        addContent(second, "{\\rtf1 stored}");
        openDocuments();
        // With the rows sorted by id, last() is the second document, the one whose stored text the
        // editor opens on.
        docs()->last();
        showModeless();
        type(QStringLiteral("новое "));
        const QString typed = shownText();
        QVERIFY(typed.contains(QStringLiteral("новое")));
        if (refused) {
            // The update goes around the editor's open row, so its save meets a row that has
            // changed. It is made after typing and before the new read, so the typing itself stays
            // untouched.
            DBMod->MyServer->execute(QStringLiteral("UPDATE content SET content = 'elsewhere' WHERE doc_id = %1").arg(second));
            shell->expectError(ChangedElsewhere);
        }

        if (byTree) {
            QTreeWidget* tree = frm->tvNavTree;
            QVERIFY(tree->isVisible());
            QTreeWidgetItem* top = tree->topLevelItem(0);
            QVERIFY(top);
            top->setExpanded(true);
            QTreeWidgetItem* fund = top->childCount() > 0 ? top->child(0) : nullptr;
            QVERIFY(fund);
            QCOMPARE(fund->text(0), QStringLiteral("Ф.1"));
            // The click goes to the window at the item's centre, mapped from the viewport, so the
            // tree handles it as a real mouse click would, not as a call to a slot.
            const QPoint at = tree->viewport()->mapTo(frm, tree->visualItemRect(fund).center());
            QTest::mouseClick(frm->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        } else {
            frm->edSearch->setText(QStringLiteral("Первый"));
            QTest::keyClick(frm->edSearch, Qt::Key_Return);
        }
        QCoreApplication::processEvents();

        const QString current = docs()->fieldByName(QStringLiteral("caption"))->asString();
        // When storing works there are no boxes, the typed text sits in the second row, the new
        // read shows one document, and the editor follows it with an empty text and nothing left
        // unsaved.
        if (!refused) {
            QVERIFY(shell->calls(ScriptedShell::Call::Kind::Message).isEmpty());
            QCOMPARE(stored(second, "content"), typed);
            QCOMPARE(docs()->recordCount(), 1);
            QCOMPARE(current, QStringLiteral("Первый"));
            QCOMPARE(shownText(), QString());
            QVERIFY(!form->HoldsUnsavedText());
            return;
        }
        // When storing is refused the new read does not happen: no filter is set, both documents
        // remain and the second is still current. The other workstation's text is kept, and the
        // typed text stays shown and unsaved.
        const QStringList boxes = shell->messageTexts();
        QCOMPARE(boxes, QStringList{ChangedElsewhere});
        QCOMPARE(stored(second, "content"), QStringLiteral("elsewhere"));
        QCOMPARE(docs()->recordCount(), 2);
        QCOMPARE(docs()->filterSql(), QString());
        QCOMPARE(current, QStringLiteral("Второй"));
        QVERIFY(form->isVisible());
        QCOMPARE(shownText(), typed);
        QVERIFY(form->HoldsUnsavedText());
    }

    // Esc takes back what was typed: the text shows the row again, unchanged.
    void escapeResetsFromTheRow()
    {
        // The stored row is read back after the window closes, so a close after Esc must not write
        // the discarded typing either.
        const int id = addDocument(QStringLiteral("Устав"));
        addContent(id, "{\\rtf1 stored}");
        openDocuments();
        showModeless();
        type(QStringLiteral("typed "));
        QTest::keyClick(form->wpContent, Qt::Key_Escape);
        QCOMPARE(shownText(), QStringLiteral("stored"));
        QVERIFY(!form->wpContent->isModified());
        form->close();
        QCOMPARE(stored(id, "content_rtf"), QStringLiteral("{\\rtf1 stored}"));
    }

    // The program ends with the modeless editor open and changed: the change is kept.
    void endingTheProgramStoresTheEdit()
    {
        const int id = addDocument(QStringLiteral("Устав"));
        openDocuments();
        showModeless();
        type(QStringLiteral("до выхода"));
        // The close request goes through the window handle as the title bar's button would send
        // it; it must succeed and write the text first, with no box, since none is expected.
        QVERIFY(frm->windowHandle()->close()); // the title bar's close button
        QVERIFY(!frm->isVisible());
        QCOMPARE(stored(id, "content"), QStringLiteral("до выхода"));
    }

    // From the card the card decides: closing the editor writes both columns
    // into the row, the card's OK stores them and its Отмена drops them.
    void theCardDecides_data()
    {
        // ОК must create the content row with the text; Отмена must leave no row at all.
        QTest::addColumn<bool>("ok");
        QTest::newRow("ОК") << true;
        QTest::newRow("Отмена") << false;
    }

    void theCardDecides()
    {
        QFETCH(bool, ok);
        const int id = addDocument(QStringLiteral("Устав"));
        openDocuments();
        UnitFrm->open();
        QCoreApplication::processEvents();
        bool unposted = false;
        // Queued before the click, so it runs while btnContent->click() is still under way with
        // the editor up. unposted records what closing the editor left behind: the row in edit
        // with both columns filled, and still no row in the table.
        QTimer::singleShot(0, form, [&] {
            QApplication::setActiveWindow(form);
            type(QStringLiteral("из карточки"));
            form->close();
            const Data::Query* content = DBMod->myContent;
            unposted = content->isEditing() && content->fieldByName(QStringLiteral("content"))->asString() == QStringLiteral("из карточки")
                && content->fieldByName(QStringLiteral("content_rtf"))->asString().startsWith(QStringLiteral("{\\rtf1"))
                && contentRows(id) == 0;
        });
        UnitFrm->btnContent->click();
        QVERIFY(unposted);
        // Only the card's button decides whether the edited row reaches the table; contentRows
        // then tells ОК's one row from Отмена's none.
        QTest::mouseClick(ok ? UnitFrm->btnOk : UnitFrm->btnCancel, Qt::LeftButton);
        QCOMPARE(stored(id, "content"), ok ? QStringLiteral("из карточки") : QString());
        QCOMPARE(contentRows(id), ok ? 1 : 0);
    }

    // An old text with parts the editor cannot keep: viewing writes nothing,
    // the first edit asks once, and "Нет" keeps the text read-only.
    void oldTextsAreAskedAboutOnce_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void oldTextsAreAskedAboutOnce()
    {
        QFETCH(bool, agree);
        // The text has a header, a footer and a page field whose shown result is "1", followed by
        // the body.
        const QByteArray legacy = "{\\rtf1{\\header Head}{\\footer Foot}{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}body text}";
        const int id = addDocument(QStringLiteral("Старый"));
        addContent(id, legacy);
        openDocuments();
        showModeless();
        // Only opening and closing the editor: the row must keep the old RTF exactly, since no
        // edit asked the question.
        form->close();
        QCOMPARE(stored(id, "content_rtf"), QString::fromLatin1(legacy));

        showModeless();
        // The answer is queued first because the very first keystroke asks the question; the
        // scripted shell has to answer it while the typing goes on.
        shell->queueAnswer(agree ? Answer::Yes : Answer::No);
        type(QStringLiteral("ab"));
        QCOMPARE(shell->messageTexts(), QStringList{TContentForm::LossyEditQuestion});
        QCOMPARE(form->wpContent->isReadOnly(), !agree);
        // Worked case: "Да" lets both letters in at the caret before the field result, giving
        // "ab1body text". The header and footer are not shown in either case. "Нет" makes the text
        // read-only, so it stays "1body text".
        QCOMPARE(shownText(), agree ? QStringLiteral("ab1body text") : QStringLiteral("1body text"));
        form->close();
        // The old RTF survives exactly when the user refused; after agreeing, the close writes the
        // text as the editor keeps it.
        QCOMPARE(stored(id, "content_rtf") == QString::fromLatin1(legacy), !agree);
        // the next text may be edited again
        const int next = addDocument(QStringLiteral("Новый"));
        openDocuments();
        QVERIFY(docs()->locate(QStringLiteral("id"), next));
        showModeless();
        QVERIFY(!form->wpContent->isReadOnly());
        QCOMPARE(shell->messageTexts().size(), 1);
    }

    // View-only work: neither typing nor a dropped Word file changes the text.
    void viewOnlyChangesNothing()
    {
        const int id = addDocument(QStringLiteral("Устав"));
        addContent(id, "{\\rtf1 kept}");
        // With an edit password set, the queued OK press on the login form is expected to leave
        // the work view-only, as the ViewOnly check right after shows.
        EditPassword = QStringLiteral("secret");
        LoginForm = new TLoginForm;
        QTimer::singleShot(0, LoginForm, [] { LoginForm->btnOkClick(); }); // "Только просмотр"
        openDocuments();
        QVERIFY(ViewOnly);
        showModeless();
        type(QStringLiteral("x"));
        // The drop uses a real Word file that the import tests can read, so only the view-only
        // state can be what keeps it out.
        drop({filesFolder() + QStringLiteral("small.doc")});
        QCOMPARE(shownText(), QStringLiteral("kept"));
        QVERIFY(!form->wpContent->isModified());
        form->close();
        QCOMPARE(stored(id, "content_rtf"), QStringLiteral("{\\rtf1 kept}"));
    }

    // Dropped files: only a first file named exactly ".doc" is read, by its
    // content; what cannot be read leaves the text and its state alone.
    void droppedFiles_data()
    {
        // Names such as "RTFDOC", "SMALL.DOC", "small.docx" and "BROKEN" are placeholders that
        // droppedFiles() swaps for files it writes into a temporary folder.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("text");   // empty: unchanged
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("lossy");     // formatting or parts were left out, and the user is told
        const QString dir = filesFolder();
        QTest::newRow("binary Word through wvWare") << QStringList{dir + QStringLiteral("small.doc")}
                                                    << QStringLiteral("Короткий документ: устав школы.") << false << true;
        // Three files are dropped, yet the text must be the first file's; the other two are never
        // read.
        QTest::newRow("first of three") << QStringList{dir + QStringLiteral("small.doc"), dir + QStringLiteral("protocol.doc"), dir + QStringLiteral("pandoc.rtf")}
                                        << QStringLiteral("Короткий документ: устав школы.") << false << true;
        QTest::newRow("notes and headers left out") << QStringList{dir + QStringLiteral("word/letter.doc")}
                                                    << QStringLiteral("Директор школы Иванов.") << false << true;
        QTest::newRow("web page named .doc") << QStringList{dir + QStringLiteral("word/web-page-cp1251.doc")}
                                             << QStringLiteral("Справка о составе фонда.") << false << false;
        // The content of pandoc.rtf, copied under the name rich.doc, is read because the name ends
        // in ".doc"; the same file named .rtf, in the "rtf" row, is ignored.
        QTest::newRow("rich text named .doc") << QStringList{QStringLiteral("RTFDOC")} << QStringLiteral("Постановление") << false << false;
        QTest::newRow("capital extension") << QStringList{QStringLiteral("SMALL.DOC")} << QString() << false << false;
        QTest::newRow("docx") << QStringList{QStringLiteral("small.docx")} << QString() << false << false;
        QTest::newRow("rtf") << QStringList{dir + QStringLiteral("pandoc.rtf")} << QString() << false << false;
        QTest::newRow("broken Word file") << QStringList{QStringLiteral("BROKEN")} << QString() << true << false;
    }

    void droppedFiles()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, text);
        QFETCH(bool, fails);
        QFETCH(bool, lossy);
        QTemporaryDir dir;
        // The files go into a folder whose name has a space and Cyrillic letters, so the path
        // reaches the converters unmangled.
        const QString dropped = dir.filePath(QStringLiteral("в папке"));
        QDir().mkpath(dropped);
        for (QString& f : files) {
            const QString source = filesFolder() + (f == QStringLiteral("RTFDOC") ? QStringLiteral("pandoc.rtf") : QStringLiteral("small.doc"));
            if (f == QStringLiteral("RTFDOC") || f == QStringLiteral("SMALL.DOC") || f == QStringLiteral("small.docx")) {
                const QString target = dropped + QLatin1Char('/') + (f == QStringLiteral("RTFDOC") ? QStringLiteral("rich.doc") : f);
                QVERIFY(QFile::copy(source, target));
                f = target;
            } else if (f == QStringLiteral("BROKEN")) {
                // A file that starts with the eight bytes given below and carries 600 filler
                // bytes; the import must fail on it with the error box and leave the text alone.
                QFile broken(dropped + QStringLiteral("/broken.doc"));
                QVERIFY(broken.open(QIODevice::WriteOnly));
                broken.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(600, '\x01'));
                f = broken.fileName();
            }
        }
        const int id = addDocument(QStringLiteral("Устав"));
        addContent(id, "{\\rtf1 before}");
        openDocuments();
        showModeless();
        // Expectations are registered before the drop, since the boxes come up during it;
        // cleanup() fails the test if an expected error never came.
        if (fails)
            shell->expectError(TContentForm::WordImportFailed);
        if (lossy)
            shell->expectWarning(TContentForm::WordImportLossy);
        drop(files);
        // An empty text in the data row means the drop must change nothing, neither the shown text
        // nor the modified flag.
        if (text.isEmpty()) {
            QCOMPARE(shownText(), QStringLiteral("before"));
            QVERIFY(!form->wpContent->isModified());
            return;
        }
        QVERIFY2(shownText().contains(text), qPrintable(shownText()));
        QVERIFY(form->wpContent->isModified());
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        QVERIFY(stored(id, "content").contains(text));
        // After the save no "word-" folder may remain in the work path, so whatever the converter
        // put there has been cleaned up.
        QVERIFY(QDir(fixture->workPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("word-")).isEmpty());
    }

    // The formatting keys in the window: the text stored in the catalogue and
    // shown again is bold where it was made bold, centred where it was
    // centred, and in the font it was typed in.
    void formattedTextReopensAsSaved()
    {
        const int id = addDocument(QStringLiteral("Приказ"));
        addDocument(QStringLiteral("Другой"));
        openDocuments();
        showModeless();
        type(QStringLiteral("Приказ "));
        QTest::keyClick(form->wpContent, Qt::Key_B, Qt::ControlModifier);
        type(QStringLiteral("номер"));
        QTest::keyClick(form->wpContent, Qt::Key_E, Qt::ControlModifier);
        // One string per text fragment: its text, the font it resolves to, the point size, whether
        // it is bold, and its block's horizontal alignment. Comparing these lists compares the
        // formatting run by run.
        const auto formats = [this] {
            QStringList runs;
            const QTextDocument& doc = *form->wpContent->document();
            for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
                for (auto it = b.begin(); !it.atEnd(); ++it) {
                    const QTextCharFormat f = it.fragment().charFormat();
                    const QFontInfo font(f.font().resolve(doc.defaultFont()));
                    runs << QStringLiteral("%1 %2 %3 %4 %5").arg(it.fragment().text(), font.family()).arg(font.pointSizeF())
                                .arg(f.fontWeight() >= QFont::Bold).arg(int(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask));
                }
            return runs;
        };
        const QStringList typed = formats();
        // Two runs are expected: "Приказ " in plain weight and "номер" in bold, after Ctrl+B
        // between them.
        QCOMPARE(typed.size(), 2);
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        QCOMPARE(stored(id, "content"), QStringLiteral("Приказ номер"));
        // read again from the catalogue, and shown
        openDocuments();
        docs()->next();
        docs()->prior();
        showModeless();
        QCOMPARE(shownText(), QStringLiteral("Приказ номер"));
        QCOMPARE(formats(), typed);
    }

    // With LibreOffice installed a binary Word file keeps its formatting.
    void droppedWordFileThroughLibreOffice()
    {
        const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");
        // Only the office program is given, with no wvWare, so the drop can only go through
        // LibreOffice.
        RichText::WordImport::setPrograms(office, QString());
        const int id = addDocument(QStringLiteral("Протокол"));
        openDocuments();
        showModeless();
        // Whatever the editor cannot keep of LibreOffice's text is said.
        RichText::RichDocument probe;
        // The same file is converted and loaded separately; the lossy warning is expected only
        // when that load returns true, so the test follows what this installation's LibreOffice
        // output produces.
        if (RichText::WordImport::load(*RichText::WordImport::convert(filesFolder() + QStringLiteral("protocol.doc"), fixture->workPath()), probe))
            shell->expectWarning(TContentForm::WordImportLossy);
        drop({filesFolder() + QStringLiteral("protocol.doc")});
        QVERIFY2(shownText().contains(QStringLiteral("Протокол заседания")), qPrintable(shownText()));
        bool bold = false;
        // At least one fragment containing "Иванов" must be bold, which the wvWare path would not
        // keep.
        for (QTextBlock b = form->wpContent->document()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                bold |= it.fragment().text().contains(QStringLiteral("Иванов")) && it.fragment().charFormat().fontWeight() >= QFont::Bold;
        QVERIFY(bold);
        form->close();
        QVERIFY(stored(id, "content").contains(QStringLiteral("Ремонт школы")));
    }

    // The searched words: each is looked for from the start, the last found wins.
    void searchedWordsAreSelected_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("selected");
        // text: "устав школы приказ о школе"
        QTest::newRow("only the first found") << QStringLiteral("школы нет") << 6 << QStringLiteral("школы");
        // Each word is looked for from the start: "приказ" is found at 12, then "устав" at 0, and
        // the last one found wins.
        QTest::newRow("both found") << QStringLiteral("приказ устав") << 0 << QStringLiteral("устав");
        // The empty word between the two spaces selects nothing; "приказ" is found last, at 12.
        QTest::newRow("two spaces") << QStringLiteral("устав  приказ") << 12 << QStringLiteral("приказ");
        // The quotes make "о школе" one phrase, found at 19 after "устав школы приказ ".
        QTest::newRow("quoted phrase") << QStringLiteral("\"о школе\"") << 19 << QStringLiteral("о школе");
        QTest::newRow("nothing found") << QStringLiteral("нет") << 0 << QString();
    }

    void searchedWordsAreSelected()
    {
        QFETCH(QString, words);
        QFETCH(int, position);
        QFETCH(QString, selected);
        const int id = addDocument(QStringLiteral("Устав"));
        addContent(id, "{\\rtf1\\ansi\\ansicpg1251 \\'f3\\'f1\\'f2\\'e0\\'e2 \\'f8\\'ea\\'ee\\'eb\\'fb \\'ef\\'f0\\'e8\\'ea\\'e0\\'e7 \\'ee \\'f8\\'ea\\'ee\\'eb\\'e5}");
        openDocuments();
        // The words are set before the editor opens; the selection is made when the text is
        // loaded.
        form->SetHighlightText(words);
        showModeless();
        const QTextCursor c = form->wpContent->textCursor();
        QCOMPARE(c.selectedText(), selected);
        QCOMPARE(c.selectionStart(), position);
        QCOMPARE(form->HighlightText(), words); // never cleared
    }

    void zoomFollowsTheList_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("zoom");
        QTest::addColumn<int>("mode");
        QTest::newRow("50%") << QStringLiteral("50%") << 50 << int(PageEditor::AutoZoom::Off);
        QTest::newRow("100%") << QStringLiteral("100%") << 100 << int(PageEditor::AutoZoom::Off);
        QTest::newRow("page width") << QStringLiteral("по ширине страницы") << 100 << int(PageEditor::AutoZoom::PageWidth);
        QTest::newRow("whole page") << QStringLiteral("страница целиком") << 100 << int(PageEditor::AutoZoom::WholePage);
        QTest::newRow("typed text that is no item") << QStringLiteral("33") << 75 << int(PageEditor::AutoZoom::Off);
    }

    void zoomFollowsTheList()
    {
        QFETCH(QString, item);
        QFETCH(int, zoom);
        QFETCH(int, mode);
        // 75% is set first so that a typed entry that is no list item can be seen to leave the
        // earlier zoom in place, as the last row expects.
        form->cbViewScale->setCurrentText(QStringLiteral("75%"));
        form->cbViewScale->setCurrentText(item);
        QCOMPARE(form->wpContent->zoom(), zoom);
        QCOMPARE(int(form->wpContent->autoZoom()), mode);
        // Only with the window shown does the viewport have its real size, so only then is the
        // whole page checked to fit its height at the chosen scale.
        if (mode == int(PageEditor::AutoZoom::WholePage)) {
            form->show();
            QCoreApplication::processEvents();
            const double pageHeight = form->wpContent->pageSize().height() * form->wpContent->scale();
            QVERIFY(pageHeight <= form->wpContent->viewport()->height());
        }
    }

    // The radio shows the loaded text's page; choosing the other changes the
    // page and counts as a change of the text.
    void orientationFollowsTheText()
    {
        const int wide = addDocument(QStringLiteral("Альбом"));
        // The stored RTF marks the page as landscape and gives its paper size; the radio must show
        // this when the text loads.
        addContent(wide, "{\\rtf1\\paperw16838\\paperh11906\\landscape wide}");
        const int tall = addDocument(QStringLiteral("Книга"));
        addContent(tall, "{\\rtf1 tall}");
        openDocuments();
        showModeless();
        // Button 1 stands for landscape and button 0 for portrait, as the checks on the wide and
        // tall texts show.
        QVERIFY(form->rgOrientationItems->button(1)->isChecked());
        // a text only viewed shows the other page without counting it a change
        form->wpContent->setReadOnly(true);
        form->rgOrientationItems->button(0)->click();
        QVERIFY(!form->wpContent->isLandscape());
        QVERIFY(!form->wpContent->isModified());
        form->wpContent->setReadOnly(false);
        docs()->next();
        QVERIFY(form->rgOrientationItems->button(0)->isChecked());
        QVERIFY(!form->wpContent->isModified());
        // On the editable tall text a change of orientation counts as an edit, so closing the
        // window writes the landscape markup and the paper width into its row.
        form->rgOrientationItems->button(1)->click();
        QVERIFY(form->wpContent->isModified());
        form->close();
        QVERIFY(stored(tall, "content_rtf").contains(QStringLiteral("\\landscape")));
        QVERIFY(stored(tall, "content_rtf").contains(QStringLiteral("\\paperw16838")));
    }
};

// QTEST_MAIN builds the application object the windows need and runs every private slot; init()
// and cleanup() run around each test and each data row.
QTEST_MAIN(ContentEditorTest)
#include "test_content_editor.moc"
