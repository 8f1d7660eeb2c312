/*
 * Stands in for the desktop in tests. Each override records a Call and takes its answer from the
 * queue of its kind; when that queue is empty, it gives the answer of a closed dialog. Message
 * boxes that take no queued answer are checked by checkAnnounced against the queue of
 * expectations, and a mismatch fails the running QTest function. A desktop call can be scripted to
 * fail at once, or it is handed to a temporary DesktopShell when desktop programs are turned on.
 * record runs the onCall hook before it stores each call.
 */
#include "Platform/Shell/ScriptedShell.h"

#include "Platform/Shell/DesktopShell.h"

#include <QDebug>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTest>
#include <QUrl>

namespace {

// True when the answer is one of the buttons shown; YesNoCancel accepts everything but Ok. Used
// only for a warning.
bool offers(Shell::Buttons buttons, Shell::Answer answer)
{
    switch (buttons) {
    case Shell::Buttons::Ok: return answer == Shell::Answer::Ok;
    case Shell::Buttons::OkCancel: return answer == Shell::Answer::Ok || answer == Shell::Answer::Cancel;
    case Shell::Buttons::YesNo:
    case Shell::Buttons::YesNoDefaultNo: return answer == Shell::Answer::Yes || answer == Shell::Answer::No;
    case Shell::Buttons::YesNoCancel: return answer != Shell::Answer::Ok;
    }
    // Reached only for a value outside the listed enumerators; kindName and closedAnswer end the
    // same way.
    return false;
}

QString kindName(Shell::Icon icon)
{
    switch (icon) {
    case Shell::Icon::None: return QStringLiteral("plain");
    case Shell::Icon::Information: return QStringLiteral("information");
    case Shell::Icon::Warning: return QStringLiteral("warning");
    case Shell::Icon::Error: return QStringLiteral("error");
    case Shell::Icon::Question: return QStringLiteral("question");
    }
    return QString();
}

// Follows Shell's rule for a box closed without a button: Cancel when present, else No, else Ok.
Shell::Answer closedAnswer(Shell::Buttons buttons)
{
    switch (buttons) {
    case Shell::Buttons::Ok: return Shell::Answer::Ok;
    case Shell::Buttons::YesNo:
    case Shell::Buttons::YesNoDefaultNo: return Shell::Answer::No;
    case Shell::Buttons::OkCancel:
    case Shell::Buttons::YesNoCancel: return Shell::Answer::Cancel;
    }
    return Shell::Answer::Cancel;
}

} // namespace

void ScriptedShell::queueAnswer(Answer answer)
{
    answers_.enqueue(answer);
}

void ScriptedShell::queueFile(const QString& path, int filterIndex)
{
    // An empty path becomes an empty list, which fileDialog treats as a cancelled dialog.
    queueFiles(path.isEmpty() ? QStringList() : QStringList{path}, filterIndex);
}

void ScriptedShell::queueFiles(const QStringList& paths, int filterIndex)
{
    files_.enqueue(FileAnswer{paths, filterIndex});
}

void ScriptedShell::queuePrinter(const QString& pdfPath, int resolution)
{
    printers_.enqueue(PrinterAnswer{pdfPath, resolution});
}

void ScriptedShell::queueFolder(const QString& folder)
{
    folders_.enqueue(folder);
}

bool ScriptedShell::hasQueuedAnswers() const
{
    // Expectations are not counted here; expectedLeft() reports them.
    return !answers_.isEmpty() || !files_.isEmpty() || !folders_.isEmpty() || !texts_.isEmpty()
        || !printers_.isEmpty();
}

QList<ScriptedShell::Call> ScriptedShell::calls(Call::Kind kind) const
{
    QList<Call> result;
    for (const Call& call : calls_) {
        if (call.kind == kind)
            result.append(call);
    }
    return result;
}

QStringList ScriptedShell::messageTexts() const
{
    QStringList texts;
    for (const Call& call : calls_) {
        if (call.kind == Call::Kind::Message)
            texts.append(call.text);
    }
    return texts;
}

void ScriptedShell::record(Call call)
{
    // The hook runs before the call is stored, so calls() read inside it does not yet hold this
    // call.
    if (onCall)
        onCall(call);
    calls_.append(std::move(call));
}

bool ScriptedShell::matches(const Expected& expected, const QString& text, Icon icon)
{
    // An empty textPart is found in any text, so it matches every box of the right kind.
    return (!expected.icon || *expected.icon == icon) && text.contains(expected.textPart);
}

void ScriptedShell::checkAnnounced(const QString& text, Icon icon)
{
    QString failure;
    if (expected_.isEmpty()) {
        failure = QStringLiteral("unexpected %1 box: %2").arg(kindName(icon), text);
    } else {
        // The head is taken even when it does not fit, so later boxes are compared with the
        // expectations after it rather than with this one.
        const Expected expected = expected_.dequeue();
        if (expected.icon && *expected.icon != icon)
            failure = QStringLiteral("%1 box \"%2\" where %3 box was expected")
                          .arg(kindName(icon), text, kindName(*expected.icon));
        else if (!text.contains(expected.textPart))
            failure = QStringLiteral("%1 box \"%2\" does not hold \"%3\"").arg(kindName(icon), text, expected.textPart);
    }
    // Outside a test run (a child process that only reports what it saw) there
    // is nothing to fail.
    if (!failure.isEmpty() && QTest::currentTestFunction())
        QTest::qFail(qPrintable(failure), __FILE__, __LINE__);
}

Shell::Answer ScriptedShell::message(QWidget* owner, const QString& text, const QString& caption,
                                     Icon icon, Buttons buttons)
{
    // Boxes with only OK never take from answers_: with Yes queued, an error box and then a Yes/No
    // question, the error box is checked against the expectations and the question gets Yes.
    Answer answer = closedAnswer(buttons);
    if (buttons != Buttons::Ok && !answers_.isEmpty()) {
        // A question the test answered beforehand was announced by that answer;
        // an expectation written for it as well is taken with it.
        answer = answers_.dequeue();
        // A queued answer that is not a button of this box is still returned; it only produces a
        // warning.
        if (!offers(buttons, answer))
            qWarning() << "ScriptedShell: answer" << int(answer) << "is not a button of" << text;
        // Only a fitting head is taken; one that does not fit stays for the next box.
        if (!expected_.isEmpty() && matches(expected_.head(), text, icon))
            expected_.dequeue();
    } else {
        checkAnnounced(text, icon);
    }
    Call call;
    call.kind = Call::Kind::Message;
    call.owner = owner;
    call.text = text;
    call.caption = caption;
    call.icon = icon;
    call.buttons = buttons;
    call.answer = answer;
    record(std::move(call));
    return answer;
}

bool ScriptedShell::fileDialog(Call::Kind kind, QWidget* owner, FileDialog& dialog)
{
    Call call;
    call.kind = kind;
    call.owner = owner;
    call.caption = dialog.caption;
    // The dialog is copied before the answer is applied, so call.dialog shows it as the program
    // set it up.
    call.dialog = dialog;

    // An empty queue gives a default FileAnswer with no paths, which means cancelled, and the
    // dialog is left untouched.
    const FileAnswer answer = files_.isEmpty() ? FileAnswer{} : files_.dequeue();
    if (!answer.paths.isEmpty()) {
        if (answer.filterIndex >= 0)
            dialog.filterIndex = answer.filterIndex;
        dialog.fileNames = answer.paths;
        // A save dialog keeps only the first path and adds the suffix of the filter in use, which
        // may have just been changed by the queued index.
        if (kind == Call::Kind::ChooseSaveFile)
            dialog.fileNames = QStringList{dialog.withSuffix(answer.paths.front(), dialog.filterIndex)};
        dialog.fileName = dialog.fileNames.front();
        call.chosen = dialog.fileNames;
    }
    record(std::move(call));
    return !answer.paths.isEmpty();
}

bool ScriptedShell::chooseOpenFile(QWidget* owner, FileDialog& dialog)
{
    return fileDialog(Call::Kind::ChooseOpenFile, owner, dialog);
}

bool ScriptedShell::chooseOpenFiles(QWidget* owner, FileDialog& dialog)
{
    return fileDialog(Call::Kind::ChooseOpenFiles, owner, dialog);
}

bool ScriptedShell::chooseSaveFile(QWidget* owner, FileDialog& dialog)
{
    return fileDialog(Call::Kind::ChooseSaveFile, owner, dialog);
}

QString ScriptedShell::chooseFolder(QWidget* owner, const QString& caption, const QString& startFolder)
{
    // Both an empty queue and a queued empty string cancel the dialog.
    const QString folder = folders_.isEmpty() ? QString() : folders_.dequeue();
    Call call;
    call.kind = Call::Kind::ChooseFolder;
    call.owner = owner;
    call.caption = caption;
    call.folder = startFolder;
    if (!folder.isEmpty())
        call.chosen = QStringList{folder};
    record(std::move(call));
    return folder;
}

bool ScriptedShell::inputText(QWidget* owner, const QString& caption, const QString& prompt,
                              QString& text)
{
    // nullopt comes from an empty queue or from queueTextCancel; text is then left unchanged, as
    // Shell's contract requires.
    const std::optional<QString> answer = texts_.isEmpty() ? std::nullopt : texts_.dequeue();
    Call call;
    call.kind = Call::Kind::InputText;
    call.owner = owner;
    call.caption = caption;
    call.text = prompt;
    // The offered text is recorded before an answer overwrites it.
    call.proposed = text;
    if (answer)
        call.chosen = QStringList{*answer};
    record(std::move(call));
    if (answer)
        text = *answer;
    return answer.has_value();
}

bool ScriptedShell::choosePrinter(QWidget* owner, QPrinter& printer)
{
    const PrinterAnswer answer = printers_.isEmpty() ? PrinterAnswer{} : printers_.dequeue();
    Call call;
    call.kind = Call::Kind::ChoosePrinter;
    call.owner = owner;
    if (!answer.pdfPath.isEmpty()) {
        // A fixed PDF target at A4 portrait, so the output does not depend on the printers
        // installed on the machine.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(answer.pdfPath);
        printer.setResolution(answer.resolution);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Portrait);
        call.chosen = QStringList{answer.pdfPath};
    }
    record(std::move(call));
    return !answer.pdfPath.isEmpty();
}

const QString ScriptedShell::FailureReason = QStringLiteral("Отказ, заданный тестом.");

bool ScriptedShell::desktopCall(Call::Kind kind, const QString& text, const Failure& failed,
                                const QStringList& arguments, const QWidget* owner)
{
    const auto found = succeeds_.find(kind);
    Call call;
    call.kind = kind;
    call.owner = owner;
    call.text = text;
    call.arguments = arguments;
    // Kinds never passed to setSucceeds succeed.
    call.succeeded = found == succeeds_.end() || found->second;
    const bool succeeded = call.succeeded;
    record(std::move(call));
    // The failure is reported synchronously, before this method returns.
    if (!succeeded)
        failed(FailureReason);
    // A scripted failure also keeps the real program from running, so failed is called only once.
    return succeeded && desktopPrograms_;
}

void ScriptedShell::openFile(const QString& path, const Failure& failed)
{
    if (desktopCall(Call::Kind::OpenFile, path, failed))
        DesktopShell().openFile(path, failed);
}

void ScriptedShell::exploreFolder(const QString& path, const Failure& failed)
{
    if (desktopCall(Call::Kind::ExploreFolder, path, failed))
        DesktopShell().exploreFolder(path, failed);
}

void ScriptedShell::openUrl(const QUrl& url, const Failure& failed)
{
    if (desktopCall(Call::Kind::OpenUrl, url.toString(), failed))
        DesktopShell().openUrl(url, failed);
}

void ScriptedShell::printFile(QWidget* owner, const QString& path, const Failure& failed)
{
    if (desktopCall(Call::Kind::PrintFile, path, failed, {}, owner))
        DesktopShell().printFile(owner, path, failed);
}

void ScriptedShell::startProgram(const QString& program, const QStringList& arguments, const Failure& failed)
{
    if (desktopCall(Call::Kind::StartProgram, program, failed, arguments))
        DesktopShell().startProgram(program, arguments, failed);
}

QDateTime ScriptedShell::now()
{
    // setNow fixes the clock for good; until it is called, the real time is used.
    return now_ ? *now_ : QDateTime::currentDateTime();
}
