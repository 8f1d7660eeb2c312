#pragma once

#include "Platform/Shell/Shell.h"

#include <memory>

class QFileDialog;
class QMessageBox;

// The shell of the user's desktop: Qt's message boxes and file dialogs with
// Russian button texts, and the desktop's programs through xdg-open, watched
// for failure (WatchedProgram).
class DesktopShell : public Shell
{
public:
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

    // The dialogs as they are about to be shown, built without showing them.
    enum class FileMode { Open, OpenSeveral, Save };
    static std::unique_ptr<QMessageBox> createMessageBox(QWidget* owner, const QString& text,
                                                         const QString& caption, Icon icon,
                                                         Buttons buttons);
    // The answer for what QMessageBox::exec() returned.
    static Answer answerFor(int standardButton, Buttons buttons);
    std::unique_ptr<QFileDialog> createFileDialog(QWidget* owner, const FileDialog& dialog,
                                                  FileMode mode) const;

private:
    bool runFileDialog(QWidget* owner, FileDialog& dialog, FileMode mode);

    QString lastFolder_; // where the next dialog without a folder of its own opens
};
