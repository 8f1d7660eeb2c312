// The main window on a real catalogue: its first showing (settings, login, view-only
// work), its closing (settings written back, the work folder emptied), its commands,
// menus and view commands, which documents Del takes, the about box and the help.
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Data/SQLSetupFrmUnit.h"
#include "Catalog/Data/SetupFormUnit.h"
#include "Catalog/Window/AboutUnit.h"
#include "Catalog/Window/AdvSearchFrmUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Ini/IniFile.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DbMemo.h"
#include "Platform/Widgets/ResizeBar.h"
#include "Platform/Widgets/StatusPanels.h"
#include "support/LayoutCheck.h"
#include "support/MainWindowFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QButtonGroup>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using Call = ScriptedShell::Call;

// Runs as a Qt Test suite. Qt calls init before each private slot and cleanup after it, so every
// test starts with its own fixture, scripted shell and main window, and the globals the fixture
// sets up are rebuilt each time.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Points into the current fixture and is valid only while that fixture lives. It records the
    // message boxes and URL opens the code under test asks for, and the tests script its answers.
    ScriptedShell* shell = nullptr;
    // The main window under test, created by the fixture. It is not owned here; cleanup only drops
    // the pointer after the fixture is destroyed.
    TMainFrm* frm = nullptr;

    // The settings file the window reads on its first showing and writes on close. Tests write it
    // before showing and read it back through common.
    QString iniPath() const { return AppPath + QStringLiteral("setup.ini"); }

    // Replaces the whole file, since a plain WriteOnly open on a QFile truncates. QVERIFY in a
    // helper returns from the helper only, so a failed open marks the test failed while the caller
    // runs on.
    void writeIni(const QString& text)
    {
        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toLatin1());
    }

    // Reads one integer from the COMMON section. The default of -1 lets a test tell an absent key
    // from any width or flag the window writes, as the Width0 check does.
    int common(const char* key, int defaultValue = -1) const
    {
        return IniFile(iniPath()).readInteger(QStringLiteral("COMMON"), QLatin1String(key), defaultValue);
    }

    // Shows the window as the message loop does: the first showing runs first.
    void showWindow()
    {
        // The events processed next carry the show, so the window's first-showing work has run by
        // the time the caller asserts.
        frm->show();
        QCoreApplication::processEvents();
    }

    // Matches the menu bar caption exactly and returns null when no top-level menu has that title.
    QMenu* menu(const QString& title) const
    {
        for (QAction* a : frm->ActionMainMenuBar1->actions())
            if (a->text() == title)
                return a->menu();
        return nullptr;
    }

    // Separators come out as an em dash so the expected lists can show where they stand. Hidden
    // actions are listed too, because actions() ignores visibility.
    QStringList itemTexts(const QMenu* m) const
    {
        QStringList texts;
        for (const QAction* a : m->actions())
            texts << (a->isSeparator() ? QStringLiteral("—") : a->text());
        return texts;
    }

    // Inserts rows straight into the database with fnum i % 2 + 1. For count 3 that gives fnum 2,
    // 1, 2, so two distinct fnum values appear. Captions are numbered from 1.
    void addDocuments(int count)
    {
        for (int i = 1; i <= count; ++i)
            DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, caption) VALUES (?, '1', '2', ?)"),
                                     {QStringLiteral("%1").arg(i % 2 + 1), QStringLiteral("Документ %1").arg(i)});
    }

    // The main window with the card beside it, as the program makes them.
    void withCardWindows()
    {
        // The fixture made by init is destroyed first, so only one fixture's windows exist at a
        // time.
        fixture.reset();
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        // The card windows are made here instead of by createMainWindow. The main window is then
        // taken from the global the fixture set, since this call returns nothing.
        fixture->createCardWindows();
        frm = MainFrm;
    }

    // A click on a grid row as the user makes it, through the main window.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {})
    {
        // Clicks the centre of the caption cell. visualRect is in viewport coordinates, so the
        // point is mapped into the top-level window's coordinates, which are what a click on the
        // window handle expects.
        Widgets::DataGrid* grid = frm->MainGrid;
        const QRect cell = grid->visualRect(grid->model()->index(row, TMainFrm::colCaption));
        QTest::mouseClick(frm->windowHandle(), Qt::LeftButton, modifiers, grid->viewport()->mapTo(frm, cell.center()));
    }

    // The document id in each grid row, top down.
    QStringList gridIds() const
    {
        // Follows the dataset's record order, which is the grid's row order. A null cell in column
        // 0 yields an empty id instead of failing.
        QStringList ids;
        for (int row = 0; row < DBMod->myDocs->recordCount(); ++row)
            ids << QString::fromLatin1(DBMod->myDocs->cellAt(row, 0).value_or(QByteArrayView()).toByteArray());
        return ids;
    }

private slots:
    // The window is created but not shown; each test chooses between showWindow and calling
    // FormShow directly.
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        frm = fixture->createMainWindow();
    }

    // Destroying the fixture takes its windows and shell with it, so both pointers are cleared
    // rather than left dangling into the next test.
    void cleanup()
    {
        fixture.reset();
        frm = nullptr;
        shell = nullptr;
    }

    // ---- commands: captions, shortcuts, groups, start states ------------------

    void actions_data()
    {
        // One row per command: its object name, its caption, its shortcut, the object name of its
        // action group, and its checkable and checked states right after creation.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("checkable");
        QTest::addColumn<bool>("checked");
        // An empty string marks commands outside any group. The test builds the same empty QString
        // when actionGroup is null.
        const QString none;
        QTest::newRow("new item") << "actNewItem" << "Новый документ ..." << QKeySequence(Qt::Key_Insert) << none << false << false;
        QTest::newRow("new file") << "actNewFile" << "Открыть документ ..." << QKeySequence(Qt::CTRL | Qt::Key_O) << none << false << false;
        QTest::newRow("scanner") << "actNewScanner" << "Сканировать документ ..." << QKeySequence(Qt::CTRL | Qt::Key_S) << none << false << false;
        QTest::newRow("adv search") << "actAdvSearch" << "Расширенный поиск" << QKeySequence(Qt::CTRL | Qt::Key_F) << none << false << false;
        QTest::newRow("navigator") << "actNavigator" << "Навигатор" << QKeySequence() << none << true << true;
        QTest::newRow("fonds") << "actFonds" << "Фондовый" << QKeySequence() << "grpTreeMode" << true << true;
        QTest::newRow("topics") << "actTopics" << "Тематический" << QKeySequence() << "grpTreeMode" << true << false;
        QTest::newRow("font up") << "actFontUp" << "Шрифт больше" << QKeySequence(Qt::CTRL | Qt::Key_Up) << none << false << false;
        QTest::newRow("font down") << "actFontDown" << "Шрифт меньше" << QKeySequence(Qt::CTRL | Qt::Key_Down) << none << false << false;
        QTest::newRow("bottom") << "actBottom" << "Снизу" << QKeySequence() << "grpDetails" << true << true;
        // Auto-checking only from the first activation.
        QTest::newRow("right") << "actRight" << "Сбоку" << QKeySequence() << "grpDetails" << false << false;
        QTest::newRow("hide") << "actHide" << "Скрыть" << QKeySequence() << "grpDetails" << true << false;
        QTest::newRow("today") << "actToday" << "Введено сегодня" << QKeySequence() << "grpFilter" << true << false;
        QTest::newRow("show all") << "actShowAll" << "Показать все" << QKeySequence() << "grpFilter" << true << false;
        QTest::newRow("setup") << "actSetup" << "Параметры" << QKeySequence() << none << false << false;
        QTest::newRow("help") << "actHelp" << "Справка" << QKeySequence(Qt::Key_F1) << none << false << false;
        QTest::newRow("export") << "actExport" << "Экспорт ..." << QKeySequence() << none << false << false;
    }
    // Each QTEST compares against the data column of the same name. Every listed command is
    // expected enabled before the first showing.
    void actions()
    {
        QFETCH(QString, name);
        auto* a = frm->findChild<QAction*>(name);
        QVERIFY(a);
        QTEST(a->text(), "caption");
        QTEST(a->shortcut(), "shortcut");
        QTEST(a->actionGroup() ? a->actionGroup()->objectName() : QString(), "group");
        QTEST(a->isCheckable(), "checkable");
        QTEST(a->isChecked(), "checked");
        QVERIFY(a->isEnabled());
    }

    // Qt triggers neither of two actions that share a shortcut in one window: a
    // key that silently does nothing.
    void noTwoActionsShareAShortcut()
    {
        // Maps each key sequence to the first action that claimed it. A second claimant finds a
        // non-empty owner and fails, naming both actions and the key.
        QHash<QKeySequence, QString> owners;
        for (QAction* a : frm->findChildren<QAction*>()) {
            for (const QKeySequence& key : a->shortcuts()) {
                const QString other = owners.value(key);
                QVERIFY2(other.isEmpty(), qPrintable(QStringLiteral("%1 and %2 share %3")
                                                         .arg(other, a->objectName(), key.toString())));
                owners.insert(key, a->objectName());
            }
        }
        // The listed commands carry seven distinct shortcuts, so this floor keeps the test from
        // passing with an empty search, where nothing would be compared.
        QVERIFY(owners.size() >= 7);
    }

    void menus()
    {
        QStringList titles;
        for (QAction* a : frm->ActionMainMenuBar1->actions())
            titles << a->text();
        // The menu bar's top-level titles, in their order on the bar.
        QCOMPARE(titles, (QStringList{"Каталог", "Вид", "Фильтр", "Отчёты", "Настройка", "Помощь"}));
        QCOMPARE(itemTexts(menu("Каталог")),
                 (QStringList{"Новый документ ...", "Открыть документ ...", "Сканировать документ ...", "Импорт из папки ...",
                              "—", "Расширенный поиск", "Печать описи", "Подборки", "Резервная копия ...", "—", "Выход"}));
        QCOMPARE(itemTexts(menu("Настройка")), (QStringList{"Справочник", "Пароль"}));
        QCOMPARE(itemTexts(frm->actDetails->menu()), (QStringList{"Снизу", "Сбоку", "Скрыть"}));
        QCOMPARE(itemTexts(frm->PopupMenu1),
                 (QStringList{"Карточка", "Открыть эл. копию", "Открыть содержание", "—", "Добавить в подборку",
                              "Удалить из подборки", "Добавить все в подборку", "—", "Показать полный список", "Удалить"}));
        // The popup's default action is checked by object, not by caption.
        QCOMPARE(frm->PopupMenu1->defaultAction(), frm->N2);
        // "Удалить из подборки" is in the popup's item list above but starts hidden.
        QVERIFY(!frm->miRemoveFrom->isVisible());
        QCOMPARE(frm->miDelete->shortcut(), QKeySequence(Qt::Key_Delete));
    }

    // ---- first showing ---------------------------------------------------------

    void startWithoutPassword()
    {
        // With no edit password set, the first showing opens the data directly, without a login.
        addDocuments(3);
        showWindow();
        QVERIFY(frm->isVisible());
        QVERIFY(!ViewOnly);
        QVERIFY(DBMod->myDocs->isActive() && DBMod->myThumbs->isActive() && DBMod->myTopics->isActive());
        // The status panel counts the three inserted documents.
        QCOMPARE(frm->sbStatus->panelText(0), QStringLiteral("Документов: 3"));
        QCOMPARE(frm->windowTitle(), QStringLiteral("Велмора"));
        QCOMPARE(frm->tvNavTree->topLevelItem(0)->text(0), QStringLiteral("Все фонды"));
        // Two children under the root, as many as the distinct fnum values addDocuments(3) stored.
        QCOMPARE(frm->tvNavTree->topLevelItem(0)->childCount(), 2);
        // The first showing raised no message box and opened no URL.
        QVERIFY(shell->calls().isEmpty());
    }

    void viewOnlyMatrix()
    {
        // A non-empty password makes the first showing ask for a login, through the global
        // LoginForm made just below.
        EditPassword = QStringLiteral("secret");
        LoginForm = new TLoginForm;
        // "Войти" with "Только просмотр", the login's first choice.
        QTimer::singleShot(0, LoginForm, [] { LoginForm->btnOkClick(); });
        showWindow();
        QVERIFY(frm->isVisible());
        QVERIFY(ViewOnly);

        for (QAction* a : {frm->actNewItem, frm->actNewFile, frm->actNewScanner, frm->actImport, frm->actSetup, frm->actVocab})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QToolButton* b : {frm->btnNewDoc, frm->btnNewFile, frm->btnNewScanner})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY(!frm->miDelete->isEnabled() && !frm->miDelete->isVisible());
        // The second item of the "Настройка" menu is "Пароль", per the menus test.
        QVERIFY(!menu("Настройка")->actions().at(1)->isEnabled()); // "Пароль"

        // Searching, reports, help, filters and the popup's viewing items stay usable.
        for (QAction* a : {frm->actAdvSearch, frm->actOpis, frm->actSelect, frm->actBackup, frm->actReport, frm->actHelp,
                           frm->actAbout, frm->actShowAll, frm->actFonds, frm->N2, frm->miSelect, frm->N4})
            QVERIFY2(a->isEnabled(), qPrintable(a->objectName()));

        // Only the documents, photos and history queries become read-only. The lookup queries
        // below stay writable.
        QVERIFY(DBMod->myDocs->isReadOnly());
        QVERIFY(DBMod->myPhotos->isReadOnly());
        QVERIFY(DBMod->myHistory->isReadOnly());
        for (Data::Query* q : {DBMod->myContent, DBMod->myThumbs, DBMod->myTopics, DBMod->myAuthority, DBMod->myDocTypes})
            QVERIFY(!q->isReadOnly());
    }

    void loginClosedEndsProgram()
    {
        EditPassword = QStringLiteral("secret");
        LoginForm = new TLoginForm;
        // The spy is attached before showing, because the close happens inside the first showing.
        QSignalSpy closed(frm, &TMainFrm::FormClosed);
        // Rejecting the login ends the program. The window closes once and is never seen, ViewOnly
        // stays false, and the documents query is never opened.
        QTimer::singleShot(0, LoginForm, [] { LoginForm->reject(); });
        showWindow();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!frm->isVisible());
        QVERIFY(!ViewOnly);
        QVERIFY(!DBMod->myDocs->isActive());
    }

    void failedConnectEndsWithoutWriting()
    {
        // A global switch that makes the connection fail during the first showing.
        DBConnectFailed = true;
        // The file's exact bytes, CRLF included, are compared after the close to prove nothing was
        // rewritten.
        const QString before = QStringLiteral("[COMMON]\r\nWidth=900\r\n");
        writeIni(before);
        // Opening for writing creates an empty file in the work folder. Its removal shows the work
        // folder is emptied even on this path, while the settings are not written.
        QFile(TempPath + QStringLiteral("copy.jpg")).open(QIODevice::WriteOnly);
        QSignalSpy closed(frm, &TMainFrm::FormClosed);
        // The box is centred on its owner, which stands centred on the screen meanwhile.
        QPoint ownerCentre;
        // The owner's centre is taken while the box is up, since the window hides on close and its
        // geometry afterwards says nothing about where the box stood.
        shell->onCall = [&](const Call& call) {
            if (call.owner == frm)
                ownerCentre = frm->geometry().center();
        };
        shell->expectError(QStringLiteral("Дальнейшая работа невозможна"));

        showWindow();

        QCOMPARE(closed.count(), 1);
        QVERIFY(!frm->isVisible());
        // Allows two pixels for rounding when the window is centred on the available area.
        QVERIFY((ownerCentre - frm->screen()->availableGeometry().center()).manhattanLength() <= 2);
        // Exactly one box, carrying the full text, caption and error icon.
        const QList<Call> messages = shell->calls(Call::Kind::Message);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages[0].text, QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"));
        QCOMPARE(messages[0].caption, QStringLiteral("Внимание"));
        QCOMPARE(messages[0].icon, Shell::Icon::Error);
        QFile ini(iniPath());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLatin1(ini.readAll()), before);
        QVERIFY(!QFile::exists(TempPath + QStringLiteral("copy.jpg")));
        QVERIFY(!DBMod->myDocs->isActive());
    }

    // ---- window settings -------------------------------------------------------

    void settingsApplied_data()
    {
        // Each row gives a settings file, or none, and the window state it should produce.
        QTest::addColumn<QString>("ini");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<int>>("columns"); // widths of columns 1 to 6
        QTest::addColumn<int>("navWidth");
        QTest::addColumn<bool>("navVisible");
        QTest::addColumn<int>("fontSize");
        // The defaults: 787×570, columns 60/70/50/60/370/100, a 180-pixel tree that is shown, and
        // font size 9.
        QTest::newRow("no ini") << QString() << QSize(787, 570) << QList<int>{60, 70, 50, 60, 370, 100} << 180 << true << 9;
        QTest::newRow("every key") << "[COMMON]\nWidth=760\nHeight=540\nWidth1=50\nWidth2=60\nWidth3=40\nWidth4=66\n"
                                      "Width5=300\nWidth6=90\nNavVisible=0\nNavWidth=210\nFontSize=20\n"
                                   << QSize(760, 540) << QList<int>{50, 60, 40, 66, 300, 90} << 210 << false << 20;
        // Values that do not parse as numbers fall back to the same defaults as a missing file.
        QTest::newRow("not numbers") << "[COMMON]\nWidth=wide\nHeight=\nWidth5=x\nNavVisible=yes\nFontSize=big\n"
                                     << QSize(787, 570) << QList<int>{60, 70, 50, 60, 370, 100} << 180 << true << 9;
    }
    void settingsApplied()
    {
        QFETCH(QString, ini);
        QFETCH(QList<int>, columns);
        if (!ini.isEmpty())
            writeIni(ini);
        // Runs the show handler without showing. For that reason the checks below use isHidden,
        // since isVisible is false for every child of an unshown window.
        frm->FormShow();
        QTEST(frm->size(), "size");
        for (int column = 1; column <= 6; ++column)
            QCOMPARE(frm->MainGrid->columnWidth(column), columns[column - 1]); // within each column's limits
        QTEST(frm->tvNavTree->width(), "navWidth");
        QTEST(!frm->tvNavTree->isHidden(), "navVisible");
        QTEST(frm->MainGrid->font().pointSize(), "fontSize");
        QTEST(frm->tvNavTree->font().pointSize(), "fontSize");
        QTEST(frm->edAnnotation->font().pointSize(), "fontSize");

        // The first activation shows the navigator whatever was saved.
        frm->FormActivate();
        QVERIFY(!frm->tvNavTree->isHidden());
        QVERIFY(frm->actNavigator->isChecked());
        // actRight is not checkable before the first activation, per actions_data, and becomes
        // checkable here.
        QVERIFY(frm->actRight->isCheckable());
    }

    void settingsWrittenOnClose()
    {
        // A foreign section written before showing. Its key must still come first after the window
        // writes its own keys.
        writeIni(QStringLiteral("[MySQL]\r\nhostname=localhost\r\n"));
        QDir(TempPath).mkdir(QStringLiteral("kept"));
        QFile(TempPath + QStringLiteral("copy.jpg")).open(QIODevice::WriteOnly);
        // A dot-name file, which counts as hidden where Qt treats leading-dot names as hidden, as
        // on Unix.
        QFile(TempPath + QStringLiteral(".hidden")).open(QIODevice::WriteOnly);
        showWindow();
        frm->resize(820, 610);
        // Given 70 pixels, yet Width0 must stay absent after the close.
        frm->MainGrid->setColumnWidth(0, 70); // the fund column is not kept
        for (int column = 1; column <= 6; ++column)
            frm->MainGrid->setColumnWidth(column, 40 + column);
        frm->tvNavTree->setFixedWidth(230);
        frm->actNavigator->trigger(); // hides the tree
        // One step up from the default 9 gives the saved FontSize of 10.
        frm->actFontUp->trigger();
        QSignalSpy closed(frm, &TMainFrm::FormClosed);

        frm->actClose->trigger();

        QCOMPARE(closed.count(), 1);
        QCOMPARE(common("Width"), 820);
        QCOMPARE(common("Height"), 610);
        // The widths given, not those the grid's width stretched them to.
        for (int column = 1; column <= 6; ++column)
            QCOMPARE(common(qPrintable(QStringLiteral("Width%1").arg(column))), 40 + column);
        // Column 5 was given 45 but is shown wider, while 45 is what gets saved.
        QVERIFY(frm->MainGrid->columnWidth(5) > 45);
        QCOMPARE(common("Width0"), -1);
        QCOMPARE(common("NavWidth"), 230);
        QCOMPARE(common("NavVisible"), 0);
        QCOMPARE(common("FontSize"), 10);
        // Written as 0 even though the window was never maximised.
        QCOMPARE(common("Maximized"), 0);

        QFile file(iniPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList keys;
        // Splitting on '\n' also works for CRLF files, since the '\r' stays at the end of the
        // value, after the '='.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (line.contains('='))
                keys << QString::fromLatin1(line.left(line.indexOf('=')));
        // Key order: the foreign hostname first, then the window's keys in the order it writes
        // them. No key is repeated.
        QCOMPARE(keys, (QStringList{"hostname", "Width", "Height", "Width1", "Width2", "Width3", "Width4", "Width5",
                                    "Width6", "NavWidth", "NavVisible", "FontSize", "Maximized"}));
        // The written file is readable by neither group nor others.
        QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        // Plain files go; a subfolder and a hidden file stay.
        QCOMPARE(QDir(TempPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{".hidden", "kept"}));
    }

    // However the last session left the window, it reopens wholly within the
    // screen's available area, its status bar in sight: maximised when it was,
    // else at its size, shrunk where the screen is smaller.
    void restoredWithinTheAvailableArea_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<bool>("maximised");
        // An invalid QSize skips the size comparison and checks only that the window fits.
        QTest::addColumn<QSize>("normalSize"); // empty: shrunk to the screen
        QTest::newRow("maximised session") << "[COMMON]\nWidth=700\nHeight=500\nMaximized=1\n" << true << QSize(700, 500);
        // A size as large as a maximised window with Maximized=0 comes back unmaximised and shrunk
        // to the screen, so only containment is checked.
        QTest::newRow("maximised size kept as the size")
            << "[COMMON]\nWidth=1600\nHeight=981\nMaximized=0\n" << false << QSize();
        QTest::newRow("maximised, and larger than this screen")
            << "[COMMON]\nWidth=1600\nHeight=981\nMaximized=1\n" << true << QSize();
        QTest::newRow("normal size") << "[COMMON]\nWidth=700\nHeight=500\n" << false << QSize(700, 500);
    }
    void restoredWithinTheAvailableArea()
    {
        QFETCH(QString, ini);
        QFETCH(bool, maximised);
        QFETCH(QSize, normalSize);
        writeIni(ini);
        showWindow();
        // The window must be exposed before its frame geometry means anything.
        QVERIFY(QTest::qWaitForWindowExposed(frm));
        QTRY_VERIFY(frm->isActiveWindow()); // the first activation has run
        const QRect area = frm->screen()->availableGeometry();
        QCOMPARE(frm->isMaximized(), maximised);
        // frameGeometry includes the window manager's decorations, so the title bar must fit the
        // area too.
        const QRect frame = frm->frameGeometry();
        QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                      .arg(frame.width()).arg(frame.height())));
        // The status bar's rectangle in global coordinates, so it can be compared with the screen
        // area.
        const QRect status(frm->sbStatus->mapToGlobal(QPoint(0, 0)), frm->sbStatus->size());
        QVERIFY(area.contains(status));

        // The size it comes back to from maximised fits as well.
        const QRect normal = maximised ? frm->normalGeometry() : frm->geometry();
        if (normalSize.isValid())
            QCOMPARE(normal.size(), normalSize);
        QVERIFY(area.contains(normal));
    }

    void maximisedStateWrittenOnClose()
    {
        showWindow();
        frm->resize(700, 500);
        // Maximising goes through the window system and completes asynchronously, hence the QTRY
        // waits.
        frm->showMaximized();
        QTRY_VERIFY(frm->isMaximized());
        // Waiting for a width above 700 shows the maximised geometry is in place. The saved 700
        // then proves the normal size was written, not the current one.
        QTRY_VERIFY(frm->width() > 700);

        frm->actClose->trigger();

        // The normal size, not the maximised one, goes with the state.
        QCOMPARE(common("Width"), 700);
        QCOMPARE(common("Height"), 500);
        QCOMPARE(common("Maximized"), 1);
    }

    // Settings that cannot be written (a folder stands where the file goes): the
    // window closes all the same, and the user is warned, naming the file.
    void settingsNotWrittenStillCloses()
    {
        // A directory at the settings path makes the write fail.
        QVERIFY(QDir().mkpath(iniPath()));
        showWindow();
        QSignalSpy closed(frm, &TMainFrm::FormClosed);
        shell->expectWarning(QStringLiteral("Не удается сохранить настройки окна"));

        frm->actClose->trigger();

        QCOMPARE(closed.count(), 1);
        // Zero means the expected warning was raised and consumed.
        QCOMPARE(shell->expectedLeft(), 0);
        const QList<ScriptedShell::Call> boxes = shell->calls(ScriptedShell::Call::Kind::Message);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].icon, Shell::Icon::Warning);
        // The text names the file with native separators and then gives a reason after "Причина:
        // ". Only the prefix is fixed.
        QVERIFY2(boxes[0].text.startsWith(QStringLiteral("Не удается сохранить настройки окна в файл «%1».\nПричина: ")
                                              .arg(QDir::toNativeSeparators(iniPath()))),
                 qPrintable(boxes[0].text));
        // The failed write left the folder where it was.
        QVERIFY(QFileInfo(iniPath()).isDir());
    }

    // ---- view commands ---------------------------------------------------------

    void fontSize_data()
    {
        // The rows show the rule: Down steps only above 9 and Up only below 14, and afterwards Up
        // is enabled only below 14 and Down only above 9. For example, 20 down gives 19, with Up
        // disabled since 19 is not below 14 and Down enabled since 19 is above 9. Sizes outside
        // 9–14 are kept until a step moves them.
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("upEnabled");
        QTest::addColumn<bool>("downEnabled");
        QTest::newRow("9 smaller") << 9 << false << 9 << true << false;
        QTest::newRow("10 smaller") << 10 << false << 9 << true << false;
        QTest::newRow("13 larger") << 13 << true << 14 << false << true;
        QTest::newRow("14 larger") << 14 << true << 14 << false << true;
        QTest::newRow("20 larger") << 20 << true << 20 << false << true;
        QTest::newRow("20 smaller") << 20 << false << 19 << false << true;
        QTest::newRow("5 smaller") << 5 << false << 5 << true << false;
        QTest::newRow("5 larger") << 5 << true << 6 << true << false;
    }
    void fontSize()
    {
        QFETCH(int, start);
        QFETCH(bool, up);
        writeIni(QStringLiteral("[COMMON]\nFontSize=%1\n").arg(start));
        frm->FormShow();
        // Both commands are enabled after FormShow whatever the saved size, even 9 or 20; their
        // states are set only once a step is taken.
        QVERIFY(frm->actFontUp->isEnabled() && frm->actFontDown->isEnabled());
        (up ? frm->actFontUp : frm->actFontDown)->trigger();
        // The grid, the tree and the annotation memo all change together.
        QTEST(frm->MainGrid->font().pointSize(), "size");
        QTEST(frm->tvNavTree->font().pointSize(), "size");
        QTEST(frm->edAnnotation->font().pointSize(), "size");
        QTEST(frm->actFontUp->isEnabled(), "upEnabled");
        QTEST(frm->actFontDown->isEnabled(), "downEnabled");
    }

    void detailsPlacement()
    {
        showWindow();
        frm->FormActivate();
        // Layout changes after a placement command take effect only once events are processed.
        auto settle = [] { QCoreApplication::processEvents(); };
        settle();
        // The details box's height below the grid.
        QCOMPARE(frm->gbDetails->height(), 109);
        QVERIFY(frm->gbDetails->y() > frm->MainGrid->y());

        frm->actRight->trigger();
        settle();
        QVERIFY(frm->actRight->isChecked() && !frm->actBottom->isChecked());
        QVERIFY(frm->gbDetails->x() > frm->MainGrid->x());
        // Beside the grid, its contents are 220 pixels wide and the box matches the grid's height.
        QCOMPARE(frm->gbDetails->contentsRect().width(), 220);
        QCOMPARE(frm->gbDetails->height(), frm->MainGrid->height());

        frm->actHide->trigger();
        QVERIFY(frm->gbDetails->isHidden());
        // Hide acts as a group member, so choosing it again does not uncheck it.
        frm->actHide->trigger(); // chosen again: stays marked, stays hidden
        QVERIFY(frm->actHide->isChecked());
        QVERIFY(frm->gbDetails->isHidden());

        frm->actBottom->trigger();
        settle();
        QVERIFY(!frm->gbDetails->isHidden());
        QVERIFY(frm->gbDetails->y() > frm->MainGrid->y());
        // Back below the grid, its contents are 120 pixels high and it spans the grid's width.
        QCOMPARE(frm->gbDetails->contentsRect().height(), 120);
        QCOMPARE(frm->gbDetails->width(), frm->MainGrid->width());
    }

    // At every font and with the details box beside the grid, the narrow columns keep
    // their values whole and "Заголовок" gives up its room first, down to a readable
    // title, before the grid scrolls sideways; what is saved at the end is what the
    // user gave, not what the fitting made of it.
    void gridColumnsKeepTheirContent_data()
    {
        // scrolls is whether the columns together are expected to exceed the viewport's width.
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("9") << 9 << false << false;
        QTest::newRow("11") << 11 << false << false;
        QTest::newRow("14") << 14 << false << true;
        QTest::newRow("11, details beside") << 11 << true << true;
        QTest::newRow("14, details beside") << 14 << true << true;
    }
    void gridColumnsKeepTheirContent()
    {
        QFETCH(int, fontSize);
        QFETCH(bool, beside);
        writeIni(QStringLiteral("[COMMON]\nFontSize=%1\n").arg(fontSize));
        addDocuments(2);
        showWindow();
        frm->FormActivate();
        if (beside)
            frm->actRight->trigger();
        QCoreApplication::processEvents();

        Widgets::DataGrid* grid = frm->MainGrid;
        // The same margin Qt's common style leaves on each side of item text. With a margin of 3,
        // a 60-pixel column leaves 60 − 1 − 6 = 53 pixels for text.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
        auto showsWhole = [&](int column, const QString& text) {
            // Elision returns the text unchanged only when it fits whole in that room.
            return grid->fontMetrics().elidedText(text, Qt::ElideRight, grid->columnWidth(column) - 1 - 2 * margin) == text;
        };
        QVERIFY(showsWhole(TMainFrm::colDocDate, QStringLiteral("31.12.1999")));
        QVERIFY(showsWhole(TMainFrm::colOnum, QStringLiteral("123")));
        QVERIFY(showsWhole(TMainFrm::colListNums, QStringLiteral("12-15")));
        QVERIFY(showsWhole(TMainFrm::colNum, QStringLiteral("1234-р")));
        QVERIFY(showsWhole(TMainFrm::colCaption, QStringLiteral("Заголовок")));
        // The title stays readable: some thirty letters of the grid's font.
        QVERIFY2(grid->columnWidth(TMainFrm::colCaption) >= 28 * grid->fontMetrics().averageCharWidth(),
                 qPrintable(QString::number(grid->columnWidth(TMainFrm::colCaption))));
        // While "Заголовок" has room to give, the others keep what they were given.
        const QString readableTitle = grid->columns().at(TMainFrm::colCaption).contentSample;
        const int sampleCaption = grid->fontMetrics().horizontalAdvance(readableTitle) + 2 * margin + 2;
        // Only while the caption column is wider than that must the narrow columns keep at least
        // their given widths. Below it they may already have been cut.
        if (grid->columnWidth(TMainFrm::colCaption) > sampleCaption)
            for (int column : {TMainFrm::colOnum, TMainFrm::colDnum, TMainFrm::colListNums, TMainFrm::colNum,
                               TMainFrm::colDocDate})
                QVERIFY(grid->columnWidth(column) >= grid->givenColumnWidth(column));
        // Too narrow for every column's content: the grid scrolls sideways.
        int total = 0;
        for (int column = 0; column < TMainFrm::GridColumnCount; ++column)
            total += grid->columnWidth(column);
        QTEST(total > grid->viewport()->width(), "scrolls");
        // The horizontal scroll bar shows exactly when the columns overflow.
        QCOMPARE(grid->horizontalScrollBar()->isVisible(), total > grid->viewport()->width());

        frm->actClose->trigger();
        // Nothing changed the widths, so the defaults are written back whatever the fitting
        // showed.
        QCOMPARE((QList<int>{common("Width1"), common("Width2"), common("Width3"), common("Width4"), common("Width5"),
                             common("Width6")}),
                 (QList<int>{60, 70, 50, 60, 370, 100})); // the defaults, within each column's limits
    }

    void navigatorHidesTreeOnly()
    {
        showWindow();
        // Remembered so the tree can be shown to come back at the same width.
        const int treeWidth = frm->tvNavTree->width();
        frm->actNavigator->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!frm->actNavigator->isChecked());
        QVERIFY(frm->tvNavTree->isHidden());
        // The splitter stays, at the left edge, and the grid takes the tree's room.
        QVERIFY(!frm->Splitter1->isHidden());
        QCOMPARE(frm->Splitter1->x(), 0);
        // Panel2 starts right after the splitter, taking the tree's former room.
        QCOMPARE(frm->Panel2->x(), frm->Splitter1->width());
        frm->actNavigator->trigger();
        QCoreApplication::processEvents();
        QVERIFY(!frm->tvNavTree->isHidden());
        QCOMPARE(frm->tvNavTree->width(), treeWidth);
        // Shown again, the splitter sits at the tree's right edge.
        QCOMPARE(frm->Splitter1->x(), treeWidth);
    }

    // ---- deleting: which documents Del takes -------------------------------------

    // Del takes the marked rows when two or more are marked, otherwise the document
    // the user is on: the current row, wherever a single mark was left.
    void delTakesWhatTheUserMeant_data()
    {
        // steps is a small script read by the test. "card" is followed by the card's arrow
        // presses, and "ctrl-click" means Ctrl-clicks on other rows.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QList<int>>("deleted"); // grid rows
        QTest::addColumn<QString>("question");
        const QString one = QStringLiteral("Вы действительно хотите удалить документ?");
        // Row 0 is clicked, the card steps to row 1 and is cancelled, so Del takes row 1.
        QTest::newRow("the card moved on") << "click, card -=>" << QList<int>{1} << one;
        // Next then previous brings the card back, so row 0 goes.
        QTest::newRow("the card moved on and back") << "click, card -=> <=-" << QList<int>{0} << one;
        // Rows 0 and 2 are marked, giving the plural question with its count.
        QTest::newRow("two marked") << "click, ctrl-click" << QList<int>{0, 2}
                                    << QStringLiteral("Вы действительно хотите удалить 2 выделенных документа?");
        // Row 1 is Ctrl-clicked on and then off, leaving the single mark on row 0 while the cursor
        // is on row 1, so row 1 goes.
        QTest::newRow("one marked, cursor on another") << "click, ctrl-click twice" << QList<int>{1} << one;
    }
    void delTakesWhatTheUserMeant()
    {
        QFETCH(QString, steps);
        QFETCH(QList<int>, deleted);
        // Return opens the card, so the card windows must exist alongside the main window.
        withCardWindows();
        addDocuments(3);
        showWindow();
        // Key clicks go to the active window, so the main window is activated and the test waits
        // until it is.
        QApplication::setActiveWindow(frm);
        QVERIFY(QTest::qWaitForWindowActive(frm));
        Widgets::DataGrid* grid = frm->MainGrid;
        const QStringList ids = gridIds();
        QCOMPARE(ids.size(), 3);

        clickRow(0);
        // A plain click marks the clicked row.
        QCOMPARE(grid->selectedPositions(), QList<int>{0});
        if (steps.startsWith(QLatin1String("click, card"))) {
            // The card's arrows, clicked as the user clicks them, then "Отмена".
            QStringList arrows = steps.section(QLatin1String("card "), 1).split(' ');
            // The timer runs once events are processed after Return has brought up the card. Its
            // context object is the card.
            QTimer::singleShot(0, UnitFrm, [&arrows] {
                QVERIFY(QTest::qWaitForWindowExposed(UnitFrm));
                auto press = [](QPushButton* button) {
                    QTest::mouseClick(UnitFrm->windowHandle(), Qt::LeftButton, {},
                                      button->mapTo(UnitFrm, button->rect().center()));
                };
                for (const QString& arrow : arrows)
                    press(arrow == QLatin1String("-=>") ? UnitFrm->btnNext : UnitFrm->btnPrev);
                // Clearing the list marks that the lambda ran. It is checked once the card is
                // gone.
                arrows.clear();
                press(UnitFrm->btnCancel);
            });
            QTest::keyClick(frm->windowHandle(), Qt::Key_Return);
            QVERIFY(arrows.isEmpty()); // the card was shown and its arrows pressed
            QVERIFY(!UnitFrm->isVisible());
            QApplication::setActiveWindow(frm);
            QVERIFY(QTest::qWaitForWindowActive(frm));
            // The mark on the first row, left behind when the card moved on, is gone.
            QCOMPARE(grid->selectedPositions(), QList<int>{});
        } else if (steps == QLatin1String("click, ctrl-click")) {
            clickRow(2, Qt::ControlModifier);
        } else {
            // Marked and unmarked again: the cursor stays on the second row.
            clickRow(1, Qt::ControlModifier);
            clickRow(1, Qt::ControlModifier);
            QCOMPARE(grid->selectedPositions(), QList<int>{0});
            // recNo is zero-based, so 1 is the second row.
            QCOMPARE(DBMod->myDocs->recNo(), 1);
        }
        // Before Del, the grid's current row follows the dataset's record.
        QCOMPARE(grid->currentIndex().row(), DBMod->myDocs->recNo());

        QVERIFY(grid->hasFocus());
        // The confirmation is answered Yes.
        shell->queueAnswer(Shell::Answer::Yes);
        QTest::keyClick(frm->windowHandle(), Qt::Key_Delete);

        const QList<Call> asked = shell->calls(Call::Kind::Message);
        QCOMPARE(asked.size(), 1);
        QTEST(asked[0].text, "question");
        QCOMPARE(asked[0].caption, QStringLiteral("Удаление"));
        QStringList remaining;
        for (int row = 0; row < ids.size(); ++row)
            if (!deleted.contains(row))
                remaining << ids[row];
        // GROUP_CONCAT sets no order, so the stored ids and the expected ids are both sorted
        // before comparing. The grid, by contrast, must keep the remaining rows in their order.
        QStringList stored = fixture->scalar(QStringLiteral("SELECT GROUP_CONCAT(id) FROM documents")).split(',');
        QStringList kept = remaining;
        stored.sort();
        kept.sort();
        QCOMPARE(stored, kept);
        QCOMPARE(gridIds(), remaining);
        // No mark survives the delete, and the status panel shows the new count.
        QVERIFY(grid->selectedPositions().isEmpty());
        QCOMPARE(frm->sbStatus->panelText(0), QStringLiteral("Документов: %1").arg(remaining.size()));
    }

    void deleteQuestionNamesTheCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("question");
        const QString many = QStringLiteral("Вы действительно хотите удалить %1?");
        // One document gets its own wording without a number. From two on, the Russian plural
        // follows the last digits: 21 and 1001 end in 1 and take "выделенный документ"; 2, 4 and
        // 22 take "выделенных документа"; 5, 100, and the teens 11, 14 and 111 take "выделенных
        // документов".
        QTest::newRow("1") << 1 << QStringLiteral("Вы действительно хотите удалить документ?");
        QTest::newRow("2") << 2 << many.arg(QStringLiteral("2 выделенных документа"));
        QTest::newRow("4") << 4 << many.arg(QStringLiteral("4 выделенных документа"));
        QTest::newRow("5") << 5 << many.arg(QStringLiteral("5 выделенных документов"));
        QTest::newRow("11") << 11 << many.arg(QStringLiteral("11 выделенных документов"));
        QTest::newRow("14") << 14 << many.arg(QStringLiteral("14 выделенных документов"));
        QTest::newRow("21") << 21 << many.arg(QStringLiteral("21 выделенный документ"));
        QTest::newRow("22") << 22 << many.arg(QStringLiteral("22 выделенных документа"));
        QTest::newRow("100") << 100 << many.arg(QStringLiteral("100 выделенных документов"));
        QTest::newRow("111") << 111 << many.arg(QStringLiteral("111 выделенных документов"));
        QTest::newRow("1001") << 1001 << many.arg(QStringLiteral("1001 выделенный документ"));
    }
    void deleteQuestionNamesTheCount()
    {
        QFETCH(int, count);
        // A static call, so no window is needed.
        QTEST(TMainFrm::DeleteQuestion(count), "question");
    }

    // ---- help and the about box --------------------------------------------------

    void helpCommandOpensItsContext()
    {
        showWindow();
        QVERIFY(QTest::qWaitForWindowActive(frm));
        frm->MainGrid->setFocus();
        QTest::keyClick(frm->MainGrid, Qt::Key_F1); // the command's key, wherever the focus is
        // One open from the key and one from the command. Both go to the local help page with
        // fragment ctx1010.
        frm->actHelp->trigger();
        const QList<Call> calls = shell->calls(Call::Kind::OpenUrl);
        QCOMPARE(calls.size(), 2);
        for (const Call& call : calls) {
            const QUrl url(call.text);
            QVERIFY(url.isLocalFile());
            QVERIFY(url.toLocalFile().endsWith(QStringLiteral("/help/index.html")));
            QCOMPARE(url.fragment(), QStringLiteral("ctx1010"));
        }
    }

    void helpWithoutBrowserNamesTheFile()
    {
        showWindow();
        // Makes opening the URL fail, as when no browser is available.
        shell->setSucceeds(Call::Kind::OpenUrl, false);
        shell->expectInformation(QStringLiteral("Не удалось открыть справку"));
        frm->actHelp->trigger();
        QCOMPARE(shell->calls(Call::Kind::OpenUrl).size(), 1);
        const QList<Call> messages = shell->calls(Call::Kind::Message);
        QCOMPARE(messages.size(), 1);
        // The fallback message ends with the help file's path, and the path ends in
        // /help/index.html.
        QVERIFY(messages[0].text.endsWith(QStringLiteral("Справка находится в файле ") + Help::file));
        QVERIFY(Help::file.endsWith(QStringLiteral("/help/index.html")));
        QCOMPARE(messages[0].caption, QStringLiteral("Справка"));
        QCOMPARE(messages[0].icon, Shell::Icon::Information);
    }

    void f1OpensContextOfFocusedControl()
    {
        // The key filter is installed application-wide, so F1 reaches it from any widget.
        Help::KeyFilter filter;
        qApp->installEventFilter(&filter);
        QDialog dialog;
        // Only the dialog has a context. The line edit has none of its own, and the URL carries
        // the dialog's number 1123.
        Help::setContext(&dialog, 1123);
        auto* edit = new QLineEdit(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F1);
        // Removed right after the key, so no later event in this test passes through it.
        qApp->removeEventFilter(&filter);
        const QList<Call> calls = shell->calls(Call::Kind::OpenUrl);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(QUrl(calls[0].text).fragment(), QStringLiteral("ctx1123"));
    }

    void helpPageHasEveryContext()
    {
        // The help page in the source tree, not a copy.
        QFile page(QStringLiteral(VELMORA_SOURCE_DIR "/help/index.html"));
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(page.readAll());
        // Each listed context number must have an element with id "ctx" followed by that number.
        for (int context : {1010, 1040, 1050, 1060, 1120, 1121, 1122, 1123, 1124})
            QVERIFY2(html.contains(QStringLiteral("id=\"ctx%1\"").arg(context)), qPrintable(QString::number(context)));
    }

    void aboutBox()
    {
        QString caption, title;
        bool closed = false;
        // The about box is shown and run inside trigger, so its checks and clicks are queued to
        // run from within it.
        QTimer::singleShot(0, frm, [&] {
            QVERIFY(AboutFrm);
            caption = AboutFrm->windowTitle();
            title = AboutFrm->lblTitle->text();
            // Clicking both link labels opens two URLs through the shell: the web address first,
            // then a mailto address.
            QTest::mouseClick(AboutFrm->lblWebLink, Qt::LeftButton);
            QTest::mouseClick(AboutFrm->lblEmailLink, Qt::LeftButton);
            AboutFrm->btnClose->click();
            closed = true;
        });
        frm->actAbout->trigger();
        QVERIFY(closed);
        // The global is null again once the box is closed.
        QVERIFY(!AboutFrm);
        QCOMPARE(caption, QStringLiteral("О программе «Велмора»"));
        QCOMPARE(title, QStringLiteral("Велмора"));
        const QList<Call> calls = shell->calls(Call::Kind::OpenUrl);
        QCOMPARE(calls.size(), 2);
        QCOMPARE(QUrl(calls[0].text).toString(), TAboutFrm::WebAddress);
        QCOMPARE(QUrl(calls[1].text).scheme(), QStringLiteral("mailto"));
    }

    // Every window, at the smallest and the largest font of the font commands: no
    // control overlaps another or cuts its text.
    void everyWindowLaysOutFromItsFonts_data()
    {
        QTest::addColumn<int>("fontSize");
        QTest::newRow("9") << 9;
        QTest::newRow("14") << 14;
    }
    void everyWindowLaysOutFromItsFonts()
    {
        QFETCH(int, fontSize);
        // The font is set in the settings before showing, so every window built from the main one
        // picks it up.
        writeIni(QStringLiteral("[COMMON]\nFontSize=%1\n").arg(fontSize));
        TopicFrm = new TTopicFrm(frm);
        // Clears the global when the test ends, so the next test starts without it.
        auto cleanTopics = qScopeGuard([] { TopicFrm = nullptr; });
        DBMod->myAuthority->open();
        auto* search = new TAdvSearchForm(frm);
        showWindow();
        QStringList faults;
        // Shows each window, lets its layout settle, and collects each fault prefixed with the
        // window's title, so one run reports every problem together.
        auto check = [&faults](QWidget* window) {
            window->show();
            QCoreApplication::processEvents();
            for (const QString& fault : TestSupport::layoutFaults(window))
                faults << window->windowTitle() + QStringLiteral(": ") + fault;
        };
        check(frm);
        frm->FormActivate();
        // The details box moved beside the grid is checked as a second layout.
        frm->actRight->trigger();
        check(frm);

        TLoginForm login(frm);
        check(&login);
        // The login's second mode changes its layout, so it is checked again.
        login.rgModeItems->button(1)->click();
        check(&login);
        TSQLSetupFrm connection(frm);
        check(&connection);
        TSetupForm password(frm);
        check(&password);
        check(search);
        check(TopicFrm);
        TAboutFrm about(frm);
        check(&about);
        TPlzWaitFrm busy(frm);
        // A long message, to check wrapping in the busy box.
        busy.lblMessage->setText(QStringLiteral("Идёт резервное копирование базы данных в файл, "
                                                "это может занять несколько минут"));
        check(&busy);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        // At the design fonts the dialogs keep their design sizes.
        QCOMPARE(about.size(), QSize(416, 220));
        QCOMPARE(password.size(), QSize(248, 66));
    }

    // Checks the busy box's fixed layout: the message label's place and size and its parent
    // panel's size.
    void busyBox()
    {
        TPlzWaitFrm box(frm);
        QCOMPARE(box.windowTitle(), QStringLiteral("Пожалуйста подождите"));
        QCOMPARE(box.lblMessage->geometry(), QRect(26, 17, 230, 32));
        // Word wrap lets the long message fit the label's 230-pixel width.
        QCOMPARE(box.lblMessage->parentWidget()->size(), QSize(282, 69));
        QVERIFY(box.lblMessage->wordWrap());
        // Its title bar is its own, so no window manager adds a button to it.
        QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(!(box.windowFlags() & Qt::WindowCloseButtonHint));
        // The box draws its caption in a label of its own, placed above the message panel.
        const auto* caption = box.findChild<QLabel*>(QStringLiteral("lblCaption"));
        QVERIFY(caption);
        QCOMPARE(caption->text(), box.windowTitle());
        QVERIFY(caption->geometry().bottom() < box.lblMessage->parentWidget()->geometry().top());
    }
};

// Creates the application object and runs every private slot in declaration order.
QTEST_MAIN(MainWindowTest)
#include "test_mainwindow.moc"
