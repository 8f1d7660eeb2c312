/*
 * Exercises the Shell layer through which the program shows message boxes and file dialogs and
 * hands files, folders, addresses and printing to the desktop. Shell::instance() is a DesktopShell
 * unless a ScopedShell installs another shell for its lifetime, such as a ScriptedShell. A
 * ScriptedShell answers from queues of answers, files and folders, records each call as a Call,
 * and expects every informational box to be announced beforehand. FileDialog turns Windows-style
 * filter strings into Qt filters with a suffix per filter. DesktopShell reports failures through a
 * Failure callback: at once for missing targets, or later from the event loop for programs that
 * FakePrograms stands in for.
 */
#include "Platform/Shell/DesktopShell.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/FakePrograms.h"

#include <QAbstractButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using Answer = Shell::Answer;
using Buttons = Shell::Buttons;
using Icon = Shell::Icon;
using Kind = ScriptedShell::Call::Kind;

// Registering these enums lets them serve as QTest data columns and QFETCH targets.
Q_DECLARE_METATYPE(Shell::Answer)
Q_DECLARE_METATYPE(Shell::Buttons)
Q_DECLARE_METATYPE(Shell::Icon)

namespace {

// Windows-style filter in which descriptions and patterns alternate between '|' separators; these
// two pairs become two Qt filters with the suffixes html and doc.
const QString kHtmlOrDoc = QStringLiteral("в формате для Интернета|*.html|в формате MS Word|*.doc");

// Save dialog shared by two tests; setWindowsFilter supplies a suffix for each filter, and
// defaultSuffix is the fallback.
FileDialog twoFormatDialog()
{
    FileDialog dialog;
    dialog.caption = QStringLiteral("Сохранить как");
    dialog.setWindowsFilter(kHtmlOrDoc);
    dialog.defaultSuffix = QStringLiteral("doc");
    return dialog;
}

} // namespace

class TestShell : public QObject
{
    Q_OBJECT

private slots:
    void defaultInstanceIsTheDesktop();
    void scopedShellInstallsAndRestores();

    void scriptedMessageAnswers_data();
    void scriptedMessageAnswers();
    void okBoxesLeaveTheQueueAlone();
    void helpersUseTheCurrentShell();
    void boxesMustBeAnnounced_data();
    void boxesMustBeAnnounced();

    void scriptedSaveAddsTheFilterSuffix_data();
    void scriptedSaveAddsTheFilterSuffix();
    void scriptedFileDialogsRecordAndCancel();
    void scriptedFolderDialog();
    void scriptedDesktopCallsAndClock();

    void windowsFilters_data();
    void windowsFilters();

    void desktopMessageBoxLooksRight_data();
    void desktopMessageBoxLooksRight();
    void desktopAnswerMapping();
    void desktopSaveDialogSetup();
    void desktopRefusesMissingTargets();
    void desktopProgramFailures_data();
    void desktopProgramFailures();
    void printingWithoutOrAgainstTheSpooler();
    void scriptedShellCarriesOutWithDesktopPrograms();
};

namespace {

// Collects the reasons a desktop call reports.
struct Reasons
{
    QStringList got;
    // Every callback returned here appends to the same list, so one Reasons collects across
    // several calls; the lambda captures this, so the Reasons must outlive any call that still
    // reports later from the event loop.
    Shell::Failure failure()
    {
        return [this](const QString& reason) { got.append(reason); };
    }
};

} // namespace

void TestShell::defaultInstanceIsTheDesktop()
{
    // With no ScopedShell active, the instance is a DesktopShell, and now() must fall between two
    // readings of the real clock.
    QVERIFY(dynamic_cast<DesktopShell*>(&Shell::instance()));
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Shell::instance().now();
    QVERIFY(now >= before && now <= QDateTime::currentDateTime());
}

void TestShell::scopedShellInstallsAndRestores()
{
    ScriptedShell outer;
    ScriptedShell inner;
    {
        // Each ScopedShell restores the shell that was current before it, so nested scopes unwind
        // like a stack and the desktop returns after both.
        ScopedShell useOuter(outer);
        QCOMPARE(&Shell::instance(), &outer);
        {
            ScopedShell useInner(inner);
            QCOMPARE(&Shell::instance(), &inner);
        }
        QCOMPARE(&Shell::instance(), &outer);
    }
    QVERIFY(dynamic_cast<DesktopShell*>(&Shell::instance()));
}

void TestShell::scriptedMessageAnswers_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QList<Answer>>("queued");
    QTest::addColumn<Answer>("expected");
    QTest::newRow("yes/no answered no") << Buttons::YesNo << QList<Answer>{Answer::No} << Answer::No;
    QTest::newRow("yes/no/cancel answered yes") << Buttons::YesNoCancel << QList<Answer>{Answer::Yes} << Answer::Yes;
    QTest::newRow("ok/cancel answered ok") << Buttons::OkCancel << QList<Answer>{Answer::Ok} << Answer::Ok;
    // With nothing queued, the box counts as closed: No where there is no Cancel button, Cancel
    // where there is one.
    QTest::newRow("yes/no unanswered is closed: no") << Buttons::YesNo << QList<Answer>{} << Answer::No;
    QTest::newRow("yes/no/cancel unanswered: cancel") << Buttons::YesNoCancel << QList<Answer>{} << Answer::Cancel;
    QTest::newRow("ok/cancel unanswered: cancel") << Buttons::OkCancel << QList<Answer>{} << Answer::Cancel;
}

void TestShell::scriptedMessageAnswers()
{
    QFETCH(Buttons, buttons);
    QFETCH(QList<Answer>, queued);
    QFETCH(Answer, expected);

    ScriptedShell shell;
    for (const Answer answer : queued)
        shell.queueAnswer(answer);
    // A box with no queued answer must be announced by a part of its text, or it counts as
    // unannounced (see boxesMustBeAnnounced).
    if (queued.isEmpty())
        shell.expectQuestion(QStringLiteral("подборку")); // to be closed
    QWidget owner;
    QCOMPARE(shell.message(&owner, QStringLiteral("Сохранить подборку?"), QStringLiteral("Внимание"),
                           Icon::Question, buttons),
             expected);
    // The single queued answer must have been used up by the one box.
    QVERIFY(!shell.hasQueuedAnswers());

    // calls() with no kind returns every recorded call, so this also proves that nothing else was
    // recorded.
    QCOMPARE(shell.calls().size(), 1);
    const ScriptedShell::Call& call = shell.calls().front();
    QCOMPARE(call.kind, Kind::Message);
    QCOMPARE(call.owner, &owner);
    QCOMPARE(call.text, QStringLiteral("Сохранить подборку?"));
    QCOMPARE(call.caption, QStringLiteral("Внимание"));
    QCOMPARE(call.icon, Icon::Question);
    QCOMPARE(call.buttons, buttons);
    QCOMPARE(call.answer, expected);
}

// A box with only OK returns Ok without taking from the queue, so Yes and No stay for the two
// questions; messageTexts lists each box's text in the order shown.
void TestShell::okBoxesLeaveTheQueueAlone()
{
    ScriptedShell shell;
    shell.queueAnswer(Answer::Yes);
    shell.queueAnswer(Answer::No);
    shell.expectInformation(QStringLiteral("Готово"));
    QCOMPARE(shell.message(nullptr, QStringLiteral("Готово"), QString(), Icon::Information, Buttons::Ok), Answer::Ok);
    QCOMPARE(shell.message(nullptr, QStringLiteral("1?"), QString(), Icon::Warning, Buttons::YesNo), Answer::Yes);
    QCOMPARE(shell.message(nullptr, QStringLiteral("2?"), QString(), Icon::Warning, Buttons::YesNo), Answer::No);
    QCOMPARE(shell.messageTexts(), (QStringList{QStringLiteral("Готово"), QStringLiteral("1?"), QStringLiteral("2?")}));
}

// The static helpers go through Shell::instance(), here the scripted shell; each helper that shows
// an OK box needs its own announcement, and the last confirm finds no answer queued, so it is
// announced as the warning that confirm shows and is closed as No.
void TestShell::helpersUseTheCurrentShell()
{
    ScriptedShell shell;
    ScopedShell use(shell);
    shell.queueAnswer(Answer::Yes);
    shell.queueAnswer(Answer::No);
    shell.expectInformation(QStringLiteral("i"));
    shell.expectWarning(QStringLiteral("w"));
    shell.expectError(QStringLiteral("e"));
    shell.expectMessage(QStringLiteral("n"));
    shell.expectWarning(QStringLiteral("closed?"));

    Shell::information(nullptr, QStringLiteral("i"), QStringLiteral("c1"));
    Shell::warning(nullptr, QStringLiteral("w"), QStringLiteral("c2"));
    Shell::error(nullptr, QStringLiteral("e"), QStringLiteral("c3"));
    Shell::notice(nullptr, QStringLiteral("n"), QStringLiteral("c4"));
    QVERIFY(Shell::confirm(nullptr, QStringLiteral("y?"), QStringLiteral("c5")));
    QVERIFY(!Shell::confirm(nullptr, QStringLiteral("n?"), QStringLiteral("c6")));
    QVERIFY(!Shell::confirm(nullptr, QStringLiteral("closed?"), QStringLiteral("c7")));

    // Seven helper calls in order; the table gives each one's icon and buttons, and the captions
    // c1 to c7 follow the index plus one.
    const QList<ScriptedShell::Call> calls = shell.calls(Kind::Message);
    QCOMPARE(calls.size(), 7);
    const std::pair<Icon, Buttons> expected[] = {
        {Icon::Information, Buttons::Ok}, {Icon::Warning, Buttons::Ok}, {Icon::Error, Buttons::Ok},
        {Icon::None, Buttons::Ok},        {Icon::Warning, Buttons::YesNo}, {Icon::Warning, Buttons::YesNo},
        {Icon::Warning, Buttons::YesNo},
    };
    for (int i = 0; i < calls.size(); ++i) {
        QCOMPARE(calls[i].icon, expected[i].first);
        QCOMPARE(calls[i].buttons, expected[i].second);
        QCOMPARE(calls[i].caption, QStringLiteral("c%1").arg(i + 1));
    }
}

// Any box the program shows tells the user something: one a test did not
// announce, or one other than announced, fails the test that showed it.
void TestShell::boxesMustBeAnnounced_data()
{
    QTest::addColumn<Icon>("icon");
    // section(1) keeps everything after the first colon, so "error:" announces an error with an
    // empty text part, which the rows show matches any error text; "any" goes to expectMessage,
    // which accepts a box of any kind.
    QTest::addColumn<QString>("announced"); // "error:сохранить"; empty: nothing announced
    QTest::addColumn<bool>("fails");
    QTest::newRow("error announced") << Icon::Error << "error:сохранить" << false;
    QTest::newRow("error announced without a text") << Icon::Error << "error:" << false;
    QTest::newRow("warning announced") << Icon::Warning << "warning:сохранить" << false;
    QTest::newRow("information announced") << Icon::Information << "information:" << false;
    QTest::newRow("any kind announced") << Icon::Warning << "any:сохранить" << false;
    QTest::newRow("error not announced") << Icon::Error << "" << true;
    QTest::newRow("warning not announced") << Icon::Warning << "" << true;
    QTest::newRow("information not announced") << Icon::Information << "" << true;
    QTest::newRow("another text announced") << Icon::Error << "error:удалить" << true;
    QTest::newRow("another kind announced") << Icon::Information << "error:сохранить" << true;
}

void TestShell::boxesMustBeAnnounced()
{
    QFETCH(Icon, icon);
    QFETCH(QString, announced);
    QFETCH(bool, fails);
    ScriptedShell shell;
    ScopedShell use(shell);
    if (!announced.isEmpty()) {
        const QString kind = announced.section(QLatin1Char(':'), 0, 0);
        const QString part = announced.section(QLatin1Char(':'), 1);
        if (kind == QLatin1String("error"))
            shell.expectError(part);
        else if (kind == QLatin1String("warning"))
            shell.expectWarning(part);
        else if (kind == QLatin1String("information"))
            shell.expectInformation(part);
        else
            shell.expectMessage(part);
    }
    // An empty data tag applies to the current row only; Continue keeps the function running after
    // the expected failure of the next check.
    if (fails)
        QEXPECT_FAIL("", "the box was not the one announced", Continue);
    shell.message(nullptr, QStringLiteral("Не удалось сохранить документ."), QString(), icon, Buttons::Ok);
    // expectedLeft counts announcements not yet matched by a box; a box that matches uses up its
    // announcement.
    QCOMPARE(shell.expectedLeft(), 0);
    // A question answered beforehand was announced by its answer.
    shell.queueAnswer(Answer::Yes);
    QVERIFY(Shell::confirm(nullptr, QStringLiteral("Удалить?"), QStringLiteral("c")));
}

void TestShell::scriptedSaveAddsTheFilterSuffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filterIndex");
    QTest::addColumn<QString>("expected");
    // The filter's suffix is added only when the last path component has no extension, so a dot in
    // a folder name does not count; index -1 keeps the dialog's own filter 0 and so adds html.
    QTest::newRow("first filter") << "/tmp/list" << 0 << "/tmp/list.html";
    QTest::newRow("second filter") << "/tmp/list" << 1 << "/tmp/list.doc";
    QTest::newRow("extension typed") << "/tmp/list.txt" << 1 << "/tmp/list.txt";
    QTest::newRow("dot in folder only") << "/tmp/a.b/list" << 1 << "/tmp/a.b/list.doc";
    QTest::newRow("dialog's own filter") << "/tmp/list" << -1 << "/tmp/list.html";
}

void TestShell::scriptedSaveAddsTheFilterSuffix()
{
    QFETCH(QString, typed);
    QFETCH(int, filterIndex);
    QFETCH(QString, expected);

    ScriptedShell shell;
    shell.queueFile(typed, filterIndex);
    FileDialog dialog = twoFormatDialog();
    QVERIFY(shell.chooseSaveFile(nullptr, dialog));
    QCOMPARE(dialog.fileName, expected);
    QCOMPARE(dialog.fileNames, QStringList{expected});
    // The queued index replaces the dialog's filterIndex, except -1, which leaves it at 0.
    QCOMPARE(dialog.filterIndex, filterIndex < 0 ? 0 : filterIndex);
    // The recorded call keeps the final name, suffix included.
    QCOMPARE(shell.calls().front().chosen, QStringList{expected});
}

void TestShell::scriptedFileDialogsRecordAndCancel()
{
    ScriptedShell shell;
    FileDialog dialog;
    dialog.caption = QStringLiteral("Открыть подборку");
    dialog.setWindowsFilter(QStringLiteral("Файлы подборок|*.txt|Все файлы|*.*"));
    dialog.fileName = QStringLiteral("прошлая.txt");

    // Nothing queued: cancelled, and the dialog keeps what it had.
    QVERIFY(!shell.chooseOpenFile(nullptr, dialog));
    QCOMPARE(dialog.fileName, QStringLiteral("прошлая.txt"));
    QVERIFY(dialog.fileNames.isEmpty());

    // The cancel and the two files are used in the order they were queued, one by each of the next
    // two dialogs.
    shell.queueCancel();
    shell.queueFiles({QStringLiteral("/a/1.jpg"), QStringLiteral("/a/2.jpg")}, 1);
    QVERIFY(!shell.chooseOpenFiles(nullptr, dialog));
    QVERIFY(shell.chooseOpenFiles(nullptr, dialog));
    QCOMPARE(dialog.fileNames, (QStringList{QStringLiteral("/a/1.jpg"), QStringLiteral("/a/2.jpg")}));
    // With several files chosen, fileName takes the first.
    QCOMPARE(dialog.fileName, QStringLiteral("/a/1.jpg"));
    QCOMPARE(dialog.filterIndex, 1);

    const QList<ScriptedShell::Call> calls = shell.calls();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].kind, Kind::ChooseOpenFile);
    QCOMPARE(calls[1].kind, Kind::ChooseOpenFiles);
    QCOMPARE(calls[0].caption, QStringLiteral("Открыть подборку"));
    // The record shows the dialog as the program set it up, before the answer.
    QCOMPARE(calls[2].dialog.fileName, QStringLiteral("прошлая.txt"));
    // Filters are kept in Qt form, "description (pattern)".
    QCOMPARE(calls[2].dialog.filters,
             (QStringList{QStringLiteral("Файлы подборок (*.txt)"), QStringLiteral("Все файлы (*.*)")}));
    // The cancelled call records nothing chosen, while the accepted third call records both files.
    QVERIFY(calls[1].chosen.isEmpty());
    QCOMPARE(calls[2].chosen.size(), 2);
}

void TestShell::scriptedFolderDialog()
{
    ScriptedShell shell;
    shell.queueFolder(QStringLiteral("/srv/выставка"));
    // A queued empty folder acts as a cancel, as does a call with nothing queued; all three calls
    // are still recorded.
    shell.queueFolder(QString());
    QWidget wizard;
    QCOMPARE(shell.chooseFolder(&wizard, QStringLiteral("Выберите папку для выставки"), QStringLiteral("/srv")),
             QStringLiteral("/srv/выставка"));
    QVERIFY(shell.chooseFolder(&wizard, QStringLiteral("again")).isEmpty());
    QVERIFY(shell.chooseFolder(&wizard, QStringLiteral("unscripted")).isEmpty());

    const QList<ScriptedShell::Call> calls = shell.calls(Kind::ChooseFolder);
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls[0].caption, QStringLiteral("Выберите папку для выставки"));
    // folder records the starting folder passed as the third argument.
    QCOMPARE(calls[0].folder, QStringLiteral("/srv"));
    QCOMPARE(calls[0].owner, &wizard);
    QCOMPARE(calls[0].chosen, QStringList{QStringLiteral("/srv/выставка")});
}

void TestShell::scriptedDesktopCallsAndClock()
{
    ScriptedShell shell;
    // Calls of a kind set to fail report ScriptedShell::FailureReason synchronously; the other
    // kinds succeed silently, and onCall runs once for each recorded call, six in all.
    shell.setSucceeds(Kind::StartProgram, false);
    int seen = 0;
    shell.onCall = [&seen](const ScriptedShell::Call&) { ++seen; };
    Reasons reasons;

    shell.startProgram(QStringLiteral("lowriter"), {QStringLiteral("/tmp/list.doc")}, reasons.failure());
    QCOMPARE(reasons.got, QStringList{ScriptedShell::FailureReason}); // at once
    shell.openFile(QStringLiteral("/tmp/list.doc"), reasons.failure());
    shell.exploreFolder(QStringLiteral("/tmp"), reasons.failure());
    shell.openUrl(QUrl(QStringLiteral("mailto:support@example.org")), reasons.failure());
    shell.printFile(nullptr, QStringLiteral("/tmp/photo_list_tmp.html"), reasons.failure());
    // Still one reason after four successful calls.
    QCOMPARE(reasons.got.size(), 1);
    shell.setSucceeds(Kind::OpenFile, false);
    shell.openFile(QStringLiteral("/tmp/missing.jpg"), reasons.failure());
    QCOMPARE(reasons.got.size(), 2);
    QCOMPARE(seen, 6);

    const QList<ScriptedShell::Call> calls = shell.calls();
    QCOMPARE(calls[0].kind, Kind::StartProgram);
    QCOMPARE(calls[0].text, QStringLiteral("lowriter"));
    QCOMPARE(calls[0].arguments, QStringList{QStringLiteral("/tmp/list.doc")});
    QVERIFY(!calls[0].succeeded);
    QVERIFY(calls[1].succeeded);
    // For openUrl the record's text is the address as a string.
    QCOMPARE(calls[3].text, QStringLiteral("mailto:support@example.org"));
    QCOMPARE(calls[4].kind, Kind::PrintFile);
    // Two OpenFile calls: calls[1] and calls[5].
    QCOMPARE(shell.calls(Kind::OpenFile).size(), 2);
    QVERIFY(!calls[5].succeeded);

    const QDateTime fixed(QDate(2024, 2, 29), QTime(23, 59, 59));
    // setNow fixes the clock, and through ScopedShell, Shell::instance().now() returns the same
    // fixed value.
    shell.setNow(fixed);
    QCOMPARE(shell.now(), fixed);
    ScopedShell use(shell);
    QCOMPARE(Shell::instance().now(), fixed);
}

void TestShell::windowsFilters_data()
{
    QTest::addColumn<QString>("windows");
    QTest::addColumn<QStringList>("qt");
    QTest::addColumn<QString>("defaultSuffix");
    QTest::addColumn<QStringList>("suffixes");
    // Each filter's suffix is the extension of its first pattern; "*.*" has none, so it falls back
    // to the default suffix without its dot, which turns ".jpg" into "jpg". A description that
    // already shows its pattern is not given it twice, a trailing description with no pattern is
    // dropped, and an empty string gives no filters.
    QTest::newRow("two formats") << kHtmlOrDoc
                                 << QStringList{"в формате для Интернета (*.html)", "в формате MS Word (*.doc)"}
                                 << "doc" << QStringList{"html", "doc"};
    QTest::newRow("several patterns") << "Изображения|*.jpg;*.jpeg|Все файлы|*.*"
                                      << QStringList{"Изображения (*.jpg *.jpeg)", "Все файлы (*.*)"}
                                      << ".jpg" << QStringList{"jpg", "jpg"};
    QTest::newRow("description shows its pattern") << "JPEG (*.jpg)|*.jpg"
                                                   << QStringList{"JPEG (*.jpg)"} << "" << QStringList{"jpg"};
    QTest::newRow("odd trailing part dropped") << "SQL|*.sql|broken"
                                               << QStringList{"SQL (*.sql)"} << "sql" << QStringList{"sql"};
    QTest::newRow("empty") << "" << QStringList{} << "txt" << QStringList{};
}

void TestShell::windowsFilters()
{
    QFETCH(QString, windows);
    QFETCH(QStringList, qt);
    QFETCH(QString, defaultSuffix);
    QFETCH(QStringList, suffixes);

    FileDialog dialog;
    dialog.setWindowsFilter(windows);
    dialog.defaultSuffix = defaultSuffix;
    QCOMPARE(dialog.filters, qt);
    for (int i = 0; i < suffixes.size(); ++i)
        QCOMPARE(dialog.suffixFor(i), suffixes[i]);
    // Out of range, or no filters at all: the default suffix, without its dot.
    QCOMPARE(dialog.suffixFor(suffixes.size()), defaultSuffix.startsWith(u'.') ? defaultSuffix.mid(1) : defaultSuffix);
}

void TestShell::desktopMessageBoxLooksRight_data()
{
    QTest::addColumn<Buttons>("buttons");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<QString>("escapeText");
    QTest::newRow("ok") << Buttons::Ok << QStringList{"OK"} << "OK" << "OK";
    // The rows expect Escape to give Cancel where it is offered, else No, else OK.
    QTest::newRow("ok/cancel") << Buttons::OkCancel << QStringList{"OK", "Отмена"} << "OK" << "Отмена";
    QTest::newRow("yes/no") << Buttons::YesNo << QStringList{"Да", "Нет"} << "Да" << "Нет";
    // A question whose "Да" throws away what was typed: Enter keeps it.
    QTest::newRow("yes/no, no by default") << Buttons::YesNoDefaultNo << QStringList{"Да", "Нет"} << "Нет" << "Нет";
    QTest::newRow("yes/no/cancel") << Buttons::YesNoCancel << QStringList{"Да", "Нет", "Отмена"} << "Да" << "Отмена";
}

void TestShell::desktopMessageBoxLooksRight()
{
    QFETCH(Buttons, buttons);
    QFETCH(QStringList, texts);
    QFETCH(QString, defaultText);
    QFETCH(QString, escapeText);

    // The text holds markup; with Qt::PlainText the tags are shown as typed, not rendered.
    const QString text = QStringLiteral("Файл <b>не</b> найден");
    const auto box = DesktopShell::createMessageBox(nullptr, text, QStringLiteral("Ошибка"), Icon::Error, buttons);
    QCOMPARE(box->windowTitle(), QStringLiteral("Ошибка"));
    QCOMPARE(box->text(), text);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // Icon::Error maps to QMessageBox::Critical.
    QCOMPARE(box->icon(), QMessageBox::Critical);
    QStringList shown;
    for (QAbstractButton* button : box->buttons())
        shown.append(button->text());
    // Sorting both lists compares the set of buttons, whatever order the box lays them out in.
    shown.sort();
    texts.sort();
    QCOMPARE(shown, texts);
    QCOMPARE(box->defaultButton()->text(), defaultText);
    QCOMPARE(box->escapeButton()->text(), escapeText);
}

void TestShell::desktopAnswerMapping()
{
    // answerFor maps the clicked standard button onto an Answer for the buttons the box offered.
    QCOMPARE(DesktopShell::answerFor(QMessageBox::Yes, Buttons::YesNo), Answer::Yes);
    QCOMPARE(DesktopShell::answerFor(QMessageBox::No, Buttons::YesNoCancel), Answer::No);
    QCOMPARE(DesktopShell::answerFor(QMessageBox::Cancel, Buttons::OkCancel), Answer::Cancel);
    QCOMPARE(DesktopShell::answerFor(QMessageBox::Ok, Buttons::Ok), Answer::Ok);
    // Anything the box does not offer counts as closing it.
    QCOMPARE(DesktopShell::answerFor(QMessageBox::NoButton, Buttons::YesNo), Answer::No);
    QCOMPARE(DesktopShell::answerFor(QMessageBox::Ok, Buttons::YesNoCancel), Answer::Cancel);
    // The numeric values of Ok and Cancel are checked as well.
    QCOMPARE(int(Answer::Ok), 1);
    QCOMPARE(int(Answer::Cancel), 2);
}

void TestShell::desktopSaveDialogSetup()
{
    QTemporaryDir dir;
    FileDialog dialog = twoFormatDialog();
    dialog.folder = dir.path();
    dialog.filterIndex = 1;
    dialog.confirmOverwrite = false;
    dialog.fileName = QStringLiteral("Список");

    DesktopShell shell;
    // createFileDialog returns the set-up QFileDialog without showing it; filterIndex 1 selects
    // the doc filter, and confirmOverwrite false becomes DontConfirmOverwrite.
    const auto fileDialog = shell.createFileDialog(nullptr, dialog, DesktopShell::FileMode::Save);
    QCOMPARE(fileDialog->windowTitle(), QStringLiteral("Сохранить как"));
    QCOMPARE(fileDialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(fileDialog->fileMode(), QFileDialog::AnyFile);
    QCOMPARE(fileDialog->nameFilters(), dialog.filters);
    QCOMPARE(fileDialog->selectedNameFilter(), dialog.filters[1]);
    QCOMPARE(fileDialog->defaultSuffix(), QStringLiteral("doc"));
    QVERIFY(fileDialog->testOption(QFileDialog::DontConfirmOverwrite));
    // Both folders are compared as canonical paths, so two spellings of the same folder still
    // match.
    QCOMPARE(QDir(fileDialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());

    // Picking the other format changes the suffix a typed name receives.
    emit fileDialog->filterSelected(dialog.filters[0]);
    QCOMPARE(fileDialog->defaultSuffix(), QStringLiteral("html"));

    // OpenSeveral opens in ExistingFiles mode, so only files that already exist can be chosen.
    const auto openDialog = shell.createFileDialog(nullptr, dialog, DesktopShell::FileMode::OpenSeveral);
    QCOMPARE(openDialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(openDialog->fileMode(), QFileDialog::ExistingFiles);
}

void TestShell::desktopRefusesMissingTargets()
{
    // Nothing here may reach the desktop: every target is missing, and each says so at once.
    QTemporaryDir dir;
    DesktopShell shell;
    Reasons reasons;
    // Each of these checks its target before handing anything to the desktop and reports
    // synchronously; an empty QUrl counts as missing as well.
    shell.openFile(dir.filePath(QStringLiteral("missing.jpg")), reasons.failure());
    shell.openFile(dir.path(), reasons.failure()); // a folder is not a file
    shell.exploreFolder(dir.filePath(QStringLiteral("missing")), reasons.failure());
    shell.printFile(nullptr, dir.filePath(QStringLiteral("missing.html")), reasons.failure());
    shell.openUrl(QUrl(), reasons.failure());
    QCOMPARE(reasons.got.size(), 5);
    QVERIFY(reasons.got[0].startsWith(QStringLiteral("Файл «")));
    QVERIFY(reasons.got[0].endsWith(QStringLiteral("missing.jpg» не найден.")));
    QVERIFY(reasons.got[2].startsWith(QStringLiteral("Папка «")));
    // A program that cannot start is known only once the event loop runs.
    shell.startProgram(dir.filePath(QStringLiteral("no-such-program")), {}, reasons.failure());
    QCOMPARE(reasons.got.size(), 5);
    QTRY_COMPARE(reasons.got.size(), 6);
    QCOMPARE(reasons.got[5], QStringLiteral("Программа «%1» не найдена.").arg(dir.filePath(QStringLiteral("no-such-program"))));
}

// The opener's exit status is the only word on whether a program took the file:
// each failure reaches the caller with its reason; success says nothing.
void TestShell::desktopProgramFailures_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("exitCode"); // -1: the program crashes; -2: there is none
    QTest::addColumn<QString>("reason"); // empty: no failure

    // Reason expected when no xdg-open can be found at all.
    const QString noOpener = QStringLiteral("На компьютере нет программы xdg-open (пакет xdg-utils), через которую "
                                            "рабочий стол открывает файлы, папки и адреса.");
    QTest::newRow("file opened") << "file" << 0 << QString();
    // The rows expect xdg-open codes 3 and 4 to be worded by the kind of target (file, folder or
    // address), any other code to get a general wording with the code, and a program started
    // directly to be named in its reason.
    QTest::newRow("no program for the file") << "file" << 3
                                             << "На компьютере не нашлось программы, которая открывает файлы этого "
                                                "вида (xdg-open, код 3).";
    QTest::newRow("the file's program failed") << "file" << 4
                                               << "Программа, которой рабочий стол открывает файлы этого вида, "
                                                  "завершилась с ошибкой (xdg-open, код 4).";
    QTest::newRow("no file manager") << "folder" << 3
                                     << "На компьютере не нашлось программы, которая открывает папки (xdg-open, код 3).";
    QTest::newRow("no mail program") << "address" << 4
                                     << "Программа, которой рабочий стол открывает такие адреса, завершилась с "
                                        "ошибкой (xdg-open, код 4).";
    QTest::newRow("opener crashed") << "file" << -1 << "Программа открытия xdg-open завершилась аварийно.";
    QTest::newRow("other status") << "file" << 7 << "Программа открытия xdg-open завершилась с ошибкой (код 7).";
    QTest::newRow("no opener") << "folder" << -2 << noOpener;
    QTest::newRow("word processor ended") << "program" << 0 << QString();
    QTest::newRow("word processor failed") << "program" << 1 << "Программа «writer» завершилась с ошибкой (код 1).";
}

void TestShell::desktopProgramFailures()
{
    QFETCH(QString, call);
    QFETCH(int, exitCode);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("отчёт 1.xlsx"));
    // An empty file is enough to pass openFile's existence check; the blank in its name lets the
    // last check prove that the path reaches the program as one argument.
    QFile(file).open(QIODevice::WriteOnly);
    TestSupport::FakePrograms programs;
    // The "program" rows fake writer itself; every other row fakes the xdg-open opener.
    const QString program = call == QLatin1String("program") ? QStringLiteral("writer") : QStringLiteral("xdg-open");
    if (exitCode == -1)
        programs.addCrashing(program);
    else if (exitCode == -2)
        programs.hideSystemPrograms();
    else
        programs.add(program, exitCode);

    DesktopShell shell;
    Reasons reasons;
    QString target;
    if (call == QLatin1String("file")) {
        shell.openFile(file, reasons.failure());
        target = file;
    } else if (call == QLatin1String("folder")) {
        shell.exploreFolder(dir.path(), reasons.failure());
        target = dir.path();
    } else if (call == QLatin1String("address")) {
        shell.openUrl(QUrl(QStringLiteral("mailto:support@example.org")), reasons.failure());
        target = QStringLiteral("mailto:support@example.org");
    } else {
        shell.startProgram(program, {QStringLiteral("--writer"), file}, reasons.failure());
    }
    // No row may report synchronously, since its target exists.
    QVERIFY(reasons.got.isEmpty()); // the opener's end is heard from the event loop

    // Rows with a faked program wait until it has run before judging the reasons.
    if (exitCode >= 0)
        QTRY_VERIFY(programs.ran(program));
    if (reason.isEmpty()) {
        // Success reports nothing, so the test waits 200 ms for any late report and then checks
        // that none came.
        QTest::qWait(200);
        QCOMPARE(reasons.got, QStringList());
    } else {
        QTRY_COMPARE(reasons.got, QStringList{reason});
    }
    // The "program" row leaves target empty and skips this check, as it passes two arguments.
    if (exitCode >= 0 && !target.isEmpty())
        QCOMPARE(programs.argumentsOf(program), QStringList{target}); // one argument, blanks and all
}

// A file that is no web page goes to the CUPS print command, and the user hears
// why nothing was printed: no print command at all, or the spooler's own words.
void TestShell::printingWithoutOrAgainstTheSpooler()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("копия.pdf"));
    QFile(pdf).open(QIODevice::WriteOnly);
    DesktopShell shell;
    Reasons reasons;
    {
        // Each block has its own FakePrograms, so its fakes end with the block while the same
        // DesktopShell is reused.
        TestSupport::FakePrograms programs;
        programs.hideSystemPrograms();
        shell.printFile(nullptr, pdf, reasons.failure());
        // With lp hidden, the reason arrives synchronously, which a plain QCOMPARE proves.
        QCOMPARE(reasons.got,
                 QStringList{QStringLiteral("На компьютере нет команды печати lp: система печати CUPS не установлена.")});
    }
    reasons.got.clear();
    {
        TestSupport::FakePrograms programs;
        programs.add(QStringLiteral("lp"), 1, QStringLiteral("lp: Error - No default destination."));
        shell.printFile(nullptr, pdf, reasons.failure());
        // The spooler's own output is appended to the reason after the code.
        QTRY_COMPARE(reasons.got, QStringList{QStringLiteral("Команда печати lp отказалась печатать файл (код 1): "
                                                             "lp: Error - No default destination.")});
        // lp receives the PDF path as its only argument.
        QCOMPARE(programs.argumentsOf(QStringLiteral("lp")), QStringList{pdf});
    }
    reasons.got.clear();
    {
        TestSupport::FakePrograms programs;
        programs.add(QStringLiteral("lp"), 0);
        shell.printFile(nullptr, pdf, reasons.failure());
        QTRY_VERIFY(programs.ran(QStringLiteral("lp")));
        QTest::qWait(200);
        // A successful print reports nothing, even after a 200 ms wait.
        QCOMPARE(reasons.got, QStringList());
    }
}

// For tests of the program's commands: the calls are recorded, then made.
void TestShell::scriptedShellCarriesOutWithDesktopPrograms()
{
    QTemporaryDir dir;
    TestSupport::FakePrograms programs;
    programs.add(QStringLiteral("xdg-open"), 3);
    ScriptedShell shell;
    Reasons reasons;
    // By default a ScriptedShell only records the call, so the fake xdg-open never runs.
    shell.exploreFolder(dir.path(), reasons.failure());
    QTest::qWait(200);
    QVERIFY(!programs.ran(QStringLiteral("xdg-open"))); // only recorded, as before
    // useDesktopPrograms(true) makes the shell also carry the call out through the desktop
    // programs, so the fake's code 3 comes back as a reason from the event loop.
    shell.useDesktopPrograms(true);
    shell.exploreFolder(dir.path(), reasons.failure());
    QTRY_COMPARE(reasons.got.size(), 1);
    QVERIFY(reasons.got[0].endsWith(QStringLiteral("(xdg-open, код 3).")));
    // Both calls are recorded, before and after the switch.
    QCOMPARE(shell.calls(Kind::ExploreFolder).size(), 2);
}

QTEST_MAIN(TestShell)
#include "test_shell.moc"
