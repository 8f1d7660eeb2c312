#pragma once

#include "Platform/Shell/Shell.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <map>
#include <optional>

// A shell for tests: nothing is shown and nothing is started. Every call is
// recorded, and the answers come from queues the test fills beforehand:
//
//     ScriptedShell shell;
//     ScopedShell use(shell);
//     shell.queueAnswer(Shell::Answer::Yes);
//     shell.queueFile(dir.filePath("list"));   // typed without an extension
//     ... run the code ...
//     QCOMPARE(shell.messageTexts(), QStringList{"Удалить документ?"});
//
// With a queue empty, the user is taken to have closed the dialog: a question
// gives Cancel (or No when it has no Cancel), a file or folder dialog is
// cancelled. A box with only OK takes no answer from the queue, so queued
// answers go to the questions they were meant for.
//
// Every box the program shows must be announced: a question by the answer the
// test queued for it, any other box (and a question left to be closed) by an
// expectation: expectError(), expectWarning(), expectInformation(),
// expectQuestion() or expectMessage(). A box nobody announced fails the running
// test function, so a fault does not pass unseen behind a box that nobody
// reads, whether it shows as an error, a warning or a piece of information.
class ScriptedShell : public Shell
{
public:
    struct Call
    {
        enum class Kind {
            Message,
            ChooseOpenFile,
            ChooseOpenFiles,
            ChooseSaveFile,
            ChooseFolder,
            InputText,
            ChoosePrinter,
            OpenFile,
            ExploreFolder,
            OpenUrl,
            PrintFile,
            StartProgram,
        };
        Kind kind = Kind::Message;
        const QWidget* owner = nullptr;  // for identity checks only; may be gone
        QString text;         // message text; the path, URL or program of a desktop call
        QString caption;      // of a message box or a dialog
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        FileDialog dialog;    // a file dialog as the program set it up
        QString folder;       // the start folder of a folder dialog
        QStringList arguments; // of a started program
        QString proposed;     // the text an input prompt offered (its prompt is in text)
        // What the shell answered: the button; the chosen paths (empty when
        // cancelled; the PDF file of a printer set-up).
        Answer answer = Answer::Ok;
        QStringList chosen;
        bool succeeded = true;  // a desktop call's result: false when it reported a failure at once
    };

    // Answers, taken in order by the calls of their kind.
    void queueAnswer(Answer answer);
    // The next open or save dialog chooses path (typed as given: a save dialog
    // adds its suffix as the real one would). filterIndex -1 keeps the
    // dialog's filter. An empty path cancels that dialog.
    void queueFile(const QString& path, int filterIndex = -1);
    void queueFiles(const QStringList& paths, int filterIndex = -1);
    void queueCancel() { queueFiles({}); }
    // The next folder dialog chooses folder; empty cancels it.
    void queueFolder(const QString& folder);
    // The next input prompt is answered with text (OK), or cancelled.
    void queueText(const QString& text) { texts_.enqueue(text); }
    void queueTextCancel() { texts_.enqueue(std::nullopt); }
    // The next printer set-up chooses a PDF printer writing pdfPath, A4 portrait
    // at the resolution given (dots per inch); an empty path cancels it.
    void queuePrinter(const QString& pdfPath, int resolution = 300);
    void queuePrinterCancel() { queuePrinter(QString()); }
    bool hasQueuedAnswers() const;

    // The next box that takes no queued answer is expected: of that kind (any
    // kind for expectMessage), its text holding textPart (any text when empty).
    // Expectations are taken in order, one per box; a question answered from
    // the queue takes the next one only when it fits.
    void expectError(const QString& textPart = QString()) { expect(Icon::Error, textPart); }
    void expectWarning(const QString& textPart = QString()) { expect(Icon::Warning, textPart); }
    void expectInformation(const QString& textPart = QString()) { expect(Icon::Information, textPart); }
    void expectQuestion(const QString& textPart = QString()) { expect(Icon::Question, textPart); }
    void expectMessage(const QString& textPart = QString()) { expected_.enqueue(Expected{std::nullopt, textPart}); }
    // How many announced boxes have not been shown yet.
    int expectedLeft() const { return int(expected_.size()); }
    int expectedErrorsLeft() const { return expectedLeft(); }

    // Desktop calls of a kind succeed unless set otherwise; a failing one tells
    // the program at once, with FailureReason as its reason.
    void setSucceeds(Call::Kind kind, bool succeeds) { succeeds_[kind] = succeeds; }
    static const QString FailureReason;
    // Desktop calls are still recorded, and then carried out by the desktop's
    // own programs as DesktopShell carries them out (the opener, the print
    // command and programs found on PATH), so that a test can put programs of
    // its own on PATH and see what the program makes of their failure. Boxes
    // and dialogs stay scripted.
    void useDesktopPrograms(bool use) { desktopPrograms_ = use; }

    // Fixes the clock; until then now() is the real time.
    void setNow(const QDateTime& time) { now_ = time; }

    // Called with every call as it is made, before the program gets the
    // answer: to look at the program's state while a message is "on screen".
    std::function<void(const Call&)> onCall;

    const QList<Call>& calls() const { return calls_; }
    QList<Call> calls(Call::Kind kind) const;
    QStringList messageTexts() const;
    void clearCalls() { calls_.clear(); }

    Answer message(QWidget* owner, const QString& text, const QString& caption,
                   Icon icon, Buttons buttons) override;
    bool chooseOpenFile(QWidget* owner, FileDialog& dialog) override;
    bool chooseOpenFiles(QWidget* owner, FileDialog& dialog) override;
    bool chooseSaveFile(QWidget* owner, FileDialog& dialog) override;
    QString chooseFolder(QWidget* owner, const QString& caption,
                         const QString& startFolder = QString()) override;
    bool inputText(QWidget* owner, const QString& caption, const QString& prompt,
                   QString& text) override;
    bool choosePrinter(QWidget* owner, QPrinter& printer) override;
    void openFile(const QString& path, const Failure& failed) override;
    void exploreFolder(const QString& path, const Failure& failed) override;
    void openUrl(const QUrl& url, const Failure& failed) override;
    void printFile(QWidget* owner, const QString& path, const Failure& failed) override;
    void startProgram(const QString& program, const QStringList& arguments, const Failure& failed) override;
    QDateTime now() override;

private:
    struct FileAnswer
    {
        QStringList paths;
        int filterIndex = -1;
    };
    struct PrinterAnswer
    {
        QString pdfPath; // empty: cancelled
        int resolution = 300;
    };

    bool fileDialog(Call::Kind kind, QWidget* owner, FileDialog& dialog);
    // Records the call and tells failed at once when it is to fail; true when
    // the desktop's programs are then to carry it out.
    bool desktopCall(Call::Kind kind, const QString& text, const Failure& failed,
                     const QStringList& arguments = {}, const QWidget* owner = nullptr);
    struct Expected
    {
        std::optional<Icon> icon; // none: any kind of box
        QString textPart;
    };

    void expect(Icon icon, const QString& textPart) { expected_.enqueue(Expected{icon, textPart}); }
    void record(Call call);
    static bool matches(const Expected& expected, const QString& text, Icon icon);
    void checkAnnounced(const QString& text, Icon icon);

    QQueue<Answer> answers_;
    QQueue<FileAnswer> files_;
    QQueue<QString> folders_;
    QQueue<std::optional<QString>> texts_;
    QQueue<PrinterAnswer> printers_;
    QQueue<Expected> expected_;
    std::map<Call::Kind, bool> succeeds_;
    std::optional<QDateTime> now_;
    bool desktopPrograms_ = false;
    QList<Call> calls_;
};
