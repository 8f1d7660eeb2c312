/*
 * Implements the Shell interface on the user's desktop: message boxes, file and folder dialogs, a
 * text prompt and the print dialog are Qt widgets with fixed Russian labels, while files, folders
 * and addresses are opened through xdg-open and other programs are started through WatchedProgram.
 * Failures of those programs are turned into sentences for the user and handed to the caller's
 * Failure callback, never thrown. The create functions only build a dialog, and the run and choose
 * functions exec it, so a dialog can be inspected before it is shown. lastFolder_ is the one
 * shared state: each accepted file or folder choice sets it, and the next dialog without a folder
 * of its own opens there.
 */
#include "Platform/Shell/DesktopShell.h"

#include "Platform/Shell/FilePrinter.h"
#include "Platform/Shell/WatchedProgram.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace {

// How many characters of an answer an input prompt shows at once.
constexpr int LongAnswerCharacters = 50;

// A null owner falls back to the active window, so the dialog sits over the window the user is
// working in; with no active window the dialog has no parent.
QWidget* parentFor(QWidget* owner)
{
    return owner ? owner : QApplication::activeWindow();
}

// Each mapping switch here ends with a return after it, so a value outside the listed enumerators
// still yields a result; here that result is no icon.
QMessageBox::Icon qtIcon(Shell::Icon icon)
{
    switch (icon) {
    case Shell::Icon::None: return QMessageBox::NoIcon;
    case Shell::Icon::Information: return QMessageBox::Information;
    case Shell::Icon::Warning: return QMessageBox::Warning;
    case Shell::Icon::Error: return QMessageBox::Critical;
    case Shell::Icon::Question: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons qtButtons(Shell::Buttons buttons)
{
    // YesNo and YesNoDefaultNo offer the same buttons; they differ only in which one Enter takes,
    // which enterButton decides.
    switch (buttons) {
    case Shell::Buttons::Ok: return QMessageBox::Ok;
    case Shell::Buttons::OkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case Shell::Buttons::YesNo:
    case Shell::Buttons::YesNoDefaultNo: return QMessageBox::Yes | QMessageBox::No;
    case Shell::Buttons::YesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// Closing the box without a button means the most cautious choice it offers.
Shell::Answer escapeAnswer(Shell::Buttons buttons)
{
    switch (buttons) {
    case Shell::Buttons::Ok: return Shell::Answer::Ok;
    case Shell::Buttons::YesNo:
    // A Yes/No question has no Cancel, so closing it counts as No.
    case Shell::Buttons::YesNoDefaultNo: return Shell::Answer::No;
    case Shell::Buttons::OkCancel:
    case Shell::Buttons::YesNoCancel: return Shell::Answer::Cancel;
    }
    return Shell::Answer::Cancel;
}

// As on Windows, Enter takes the first button, unless the question says otherwise.
QMessageBox::StandardButton enterButton(Shell::Buttons buttons)
{
    switch (buttons) {
    case Shell::Buttons::Ok:
    case Shell::Buttons::OkCancel: return QMessageBox::Ok;
    case Shell::Buttons::YesNo:
    case Shell::Buttons::YesNoCancel: return QMessageBox::Yes;
    case Shell::Buttons::YesNoDefaultNo: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// This maps an answer back to its button, so escapeAnswer's choice can be turned into the button
// that Escape presses.
QMessageBox::StandardButton qtButton(Shell::Answer answer)
{
    switch (answer) {
    case Shell::Answer::Ok: return QMessageBox::Ok;
    case Shell::Answer::Cancel: return QMessageBox::Cancel;
    case Shell::Answer::Yes: return QMessageBox::Yes;
    case Shell::Answer::No: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

} // namespace

std::unique_ptr<QMessageBox> DesktopShell::createMessageBox(QWidget* owner, const QString& text,
                                                            const QString& caption, Icon icon,
                                                            Buttons buttons)
{
    auto box = std::make_unique<QMessageBox>(parentFor(owner));
    // Without a caption the title is the application's display name, so the box is never untitled.
    box->setWindowTitle(caption.isEmpty() ? QApplication::applicationDisplayName() : caption);
    // Messages quote file names and user text; never let those turn into markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setIcon(qtIcon(icon));
    box->setStandardButtons(qtButtons(buttons));

    // These fixed labels replace whatever Qt's translation would show. The labels are set only on
    // buttons the box actually has, because button() gives null for a button that is not offered.
    const std::pair<QMessageBox::StandardButton, const char*> texts[] = {
        {QMessageBox::Ok, "OK"},
        {QMessageBox::Cancel, "Отмена"},
        {QMessageBox::Yes, "Да"},
        {QMessageBox::No, "Нет"},
    };
    for (const auto& [button, label] : texts) {
        if (QAbstractButton* widget = box->button(button))
            widget->setText(QString::fromUtf8(label));
    }

    box->setDefaultButton(enterButton(buttons));
    // Example: with YesNoCancel, Escape presses Cancel; with Ok, Escape presses Ok, the only
    // button.
    box->setEscapeButton(box->button(qtButton(escapeAnswer(buttons))));
    return box;
}

// exec() returns the pressed standard button. Anything that is not among the offered buttons is
// read as the cautious answer. Example: with OkCancel, a return of Yes is not offered, so the
// answer is Cancel.
Shell::Answer DesktopShell::answerFor(int standardButton, Buttons buttons)
{
    const auto offered = qtButtons(buttons);
    const auto pressed = static_cast<QMessageBox::StandardButton>(standardButton);
    if (!offered.testFlag(pressed))
        return escapeAnswer(buttons);
    switch (pressed) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Cancel: return Answer::Cancel;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    default: return escapeAnswer(buttons);
    }
}

Shell::Answer DesktopShell::message(QWidget* owner, const QString& text, const QString& caption,
                                    Icon icon, Buttons buttons)
{
    // The box is deleted when this function returns, even though it has a parent.
    const std::unique_ptr<QMessageBox> box = createMessageBox(owner, text, caption, icon, buttons);
    return answerFor(box->exec(), buttons);
}

std::unique_ptr<QFileDialog> DesktopShell::createFileDialog(QWidget* owner, const FileDialog& dialog,
                                                            FileMode mode) const
{
    auto fileDialog = std::make_unique<QFileDialog>(parentFor(owner), dialog.caption);
    fileDialog->setAcceptMode(mode == FileMode::Save ? QFileDialog::AcceptSave
                                                     : QFileDialog::AcceptOpen);
    // Save accepts a name that does not exist yet. OpenSeveral requires one or more existing
    // files, and Open requires exactly one.
    fileDialog->setFileMode(mode == FileMode::Save          ? QFileDialog::AnyFile
                            : mode == FileMode::OpenSeveral ? QFileDialog::ExistingFiles
                                                            : QFileDialog::ExistingFile);
    // A folder given by the caller wins; otherwise the folder of the last accepted choice is used;
    // with neither, Qt chooses the folder.
    const QString folder = dialog.folder.isEmpty() ? lastFolder_ : dialog.folder;
    if (!folder.isEmpty())
        fileDialog->setDirectory(folder);
    if (!dialog.filters.isEmpty()) {
        fileDialog->setNameFilters(dialog.filters);
        // An out-of-range filterIndex leaves Qt's own selection, which is the first filter.
        if (dialog.filterIndex >= 0 && dialog.filterIndex < dialog.filters.size())
            fileDialog->selectNameFilter(dialog.filters[dialog.filterIndex]);
    }
    if (mode == FileMode::Save) {
        fileDialog->setOption(QFileDialog::DontConfirmOverwrite, !dialog.confirmOverwrite);
        // The dialog adds the suffix itself before it checks for an existing
        // file, so keep its suffix in step with the filter the user picks.
        fileDialog->setDefaultSuffix(dialog.suffixFor(dialog.filterIndex));
        // The lambda keeps the raw pointer and a copy of dialog. Its connection has the file
        // dialog as context, so the lambda cannot run after that dialog is gone. A filter that is
        // not in the list gives index -1, and suffixFor then falls back to defaultSuffix.
        QFileDialog* raw = fileDialog.get();
        QObject::connect(raw, &QFileDialog::filterSelected, raw, [raw, dialog](const QString& filter) {
            raw->setDefaultSuffix(dialog.suffixFor(dialog.filters.indexOf(filter)));
        });
    }
    if (!dialog.fileName.isEmpty())
        fileDialog->selectFile(dialog.fileName);
    return fileDialog;
}

bool DesktopShell::runFileDialog(QWidget* owner, FileDialog& dialog, FileMode mode)
{
    const std::unique_ptr<QFileDialog> fileDialog = createFileDialog(owner, dialog, mode);
    // A cancelled dialog returns before anything in dialog or lastFolder_ is written.
    if (fileDialog->exec() != QDialog::Accepted)
        return false;
    QStringList files = fileDialog->selectedFiles();
    if (files.isEmpty())
        return false;

    // indexOf gives -1 when the chosen filter is not one of dialog.filters, for example when no
    // filters were given; the previous index is then kept.
    const int filterIndex = dialog.filters.indexOf(fileDialog->selectedNameFilter());
    if (filterIndex >= 0)
        dialog.filterIndex = filterIndex;
    if (mode == FileMode::Save)
        files = QStringList{dialog.withSuffix(files.front(), dialog.filterIndex)};
    dialog.fileNames = files;
    dialog.fileName = files.front();
    // The folder of the first chosen file is where the next dialog without a folder of its own
    // opens.
    lastFolder_ = QFileInfo(dialog.fileName).absolutePath();
    return true;
}

bool DesktopShell::chooseOpenFile(QWidget* owner, FileDialog& dialog)
{
    return runFileDialog(owner, dialog, FileMode::Open);
}

bool DesktopShell::chooseOpenFiles(QWidget* owner, FileDialog& dialog)
{
    return runFileDialog(owner, dialog, FileMode::OpenSeveral);
}

bool DesktopShell::chooseSaveFile(QWidget* owner, FileDialog& dialog)
{
    return runFileDialog(owner, dialog, FileMode::Save);
}

QString DesktopShell::chooseFolder(QWidget* owner, const QString& caption, const QString& startFolder)
{
    const QString folder = QFileDialog::getExistingDirectory(
        parentFor(owner), caption, startFolder.isEmpty() ? lastFolder_ : startFolder,
        QFileDialog::ShowDirsOnly);
    // A cancelled choice returns an empty string and leaves lastFolder_ where it was.
    if (!folder.isEmpty())
        lastFolder_ = folder;
    return folder;
}

// text is both the proposed answer and the result; it is changed only when the user presses OK.
bool DesktopShell::inputText(QWidget* owner, const QString& caption, const QString& prompt,
                             QString& text)
{
    QInputDialog dialog(parentFor(owner));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(text);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    // Room for the caption beside the title bar's buttons, and for a long answer:
    // the prompt is small otherwise, and cuts both. The dialog sizes itself from its
    // layout, so the box is what is widened.
    if (auto* box = dialog.findChild<QLineEdit*>()) {
        const QFontMetrics metrics(box->font());
        // The title width is the caption scaled by 5/4, plus six line heights for the title bar's
        // buttons. The answer width is the larger of 50 average characters and the current text,
        // plus two line heights. Example: with a 200 px caption, 16 px lines and 7 px characters,
        // the title width is 250+96=346 and the answer width is 350+32=382, so the minimum width
        // is 382.
        const int titleBar = metrics.horizontalAdvance(caption) * 5 / 4 + 6 * metrics.height();
        const int answer = std::max(metrics.averageCharWidth() * LongAnswerCharacters, metrics.horizontalAdvance(text))
            + 2 * metrics.height();
        box->setMinimumWidth(std::max(titleBar, answer));
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    text = dialog.textValue();
    return true;
}

// The dialog writes the user's settings straight into printer; true only when the user accepts.
bool DesktopShell::choosePrinter(QWidget* owner, QPrinter& printer)
{
    QPrintDialog dialog(&printer, parentFor(owner));
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// What the opener was asked to show, for the words of its failure.
enum class Target { File, Folder, Address };

QString openerReason(const ProgramFailure& failure, Target target)
{
    // These words fill only the messages for codes 3 and 4.
    const QString kind = target == Target::File     ? QStringLiteral("файлы этого вида")
                         : target == Target::Folder ? QStringLiteral("папки")
                                                    : QStringLiteral("такие адреса");
    switch (failure.kind) {
    // xdg-open failing to start is reported as its absence.
    case ProgramFailure::Kind::NotStarted:
        return QStringLiteral("На компьютере нет программы xdg-open (пакет xdg-utils), через которую "
                              "рабочий стол открывает файлы, папки и адреса.");
    case ProgramFailure::Kind::Crashed:
        return QStringLiteral("Программа открытия xdg-open завершилась аварийно.");
    case ProgramFailure::Kind::ExitCode:
        break;
    }
    // xdg-open's documented exit statuses.
    switch (failure.exitCode) {
    case 2:
        return QStringLiteral("Файл не найден (xdg-open, код 2).");
    case 3:
        return QStringLiteral("На компьютере не нашлось программы, которая открывает %1 (xdg-open, код 3).").arg(kind);
    case 4:
        return QStringLiteral("Программа, которой рабочий стол открывает %1, завершилась с ошибкой (xdg-open, код 4).")
            .arg(kind);
    case 5:
        return QStringLiteral("Нет прав на чтение файла (xdg-open, код 5).");
    // Any other code, for example 1, gets the generic sentence with its number.
    default:
        return QStringLiteral("Программа открытия xdg-open завершилась с ошибкой (код %1).").arg(failure.exitCode);
    }
}

// The same three kinds of failure as for the opener, but each sentence names the program that was
// started.
QString programReason(const QString& program, const ProgramFailure& failure)
{
    switch (failure.kind) {
    case ProgramFailure::Kind::NotStarted:
        return QStringLiteral("Программа «%1» не найдена.").arg(program);
    case ProgramFailure::Kind::Crashed:
        return QStringLiteral("Программа «%1» завершилась аварийно.").arg(program);
    case ProgramFailure::Kind::ExitCode:
        break;
    }
    return QStringLiteral("Программа «%1» завершилась с ошибкой (код %2).").arg(program).arg(failure.exitCode);
}

// The desktop's opener, found on PATH as any program started from a terminal
// would find it.
void runOpener(const QString& target, Target kind, const Shell::Failure& failed)
{
    // xdg-open gets the target as its only argument. The callback turns a reported ProgramFailure
    // into a sentence worded for the kind of target.
    WatchedProgram::start(QStringLiteral("xdg-open"), {target},
                          [failed, kind](const ProgramFailure& failure) { failed(openerReason(failure, kind)); });
}

} // namespace

// The opener would find a missing file too, but only the program it hands the
// file to could say so; check first, so the user hears the plain reason.
void DesktopShell::openFile(const QString& path, const Failure& failed)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        failed(QStringLiteral("Файл «%1» не найден.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    // The absolute path is passed, so the argument does not depend on the opener's working
    // directory.
    runOpener(info.absoluteFilePath(), Target::File, failed);
}

void DesktopShell::exploreFolder(const QString& path, const Failure& failed)
{
    const QFileInfo info(path);
    if (!info.isDir()) {
        failed(QStringLiteral("Папка «%1» не найдена.").arg(QDir::toNativeSeparators(path)));
        return;
    }
    runOpener(info.absoluteFilePath(), Target::Folder, failed);
}

void DesktopShell::openUrl(const QUrl& url, const Failure& failed)
{
    // Invalid or empty addresses are refused before any program is started.
    if (!url.isValid() || url.isEmpty()) {
        failed(QStringLiteral("Адрес «%1» неверен.").arg(url.toString()));
        return;
    }
    // toEncoded gives the percent-encoded form, so spaces and non-ASCII characters reach xdg-open
    // as escapes. file: URLs get the file wording on failure; every other scheme gets the address
    // wording.
    runOpener(QString::fromUtf8(url.toEncoded()), url.isLocalFile() ? Target::File : Target::Address, failed);
}

void DesktopShell::printFile(QWidget* owner, const QString& path, const Failure& failed)
{
    // A local FilePrinter is enough here: HTML is printed before print returns, and a spooled
    // job's callback captures only failed.
    FilePrinter printer;
    printer.print(parentFor(owner), path, failed);
}

void DesktopShell::startProgram(const QString& program, const QStringList& arguments, const Failure& failed)
{
    WatchedProgram::start(program, arguments,
                          [failed, program](const ProgramFailure& failure) { failed(programReason(program, failure)); });
}

QDateTime DesktopShell::now()
{
    // The local wall-clock time of this machine.
    return QDateTime::currentDateTime();
}
