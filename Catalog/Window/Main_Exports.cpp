// The main window's export, report, backup and reference-book commands.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PeriodFrmUnit.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Catalog/Window/VocabFormUnit.h"
#include "Platform/Shell/Shell.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPointer>

const QString TMainFrm::BackupBusyText = QStringLiteral("Пожалуйста дождитесь завершения процесса создания резервной "
                                                        "копии.\r\nПроцесс может занять несколько минут.");

void TMainFrm::ConnectExportCommands()
{
    const auto run = [this](void (TMainFrm::*handler)()) {
        return [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(actOpis, &QAction::triggered, this, run(&TMainFrm::actOpisExecute));
    connect(actBackup, &QAction::triggered, this, run(&TMainFrm::actBackupExecute));
    connect(actReport, &QAction::triggered, this, run(&TMainFrm::actReportExecute));
    connect(actVocab, &QAction::triggered, this, run(&TMainFrm::actVocabExecute));
}

void TMainFrm::actBackupExecute()
{
    FileDialog dialog;
    dialog.defaultSuffix = QStringLiteral("sql");
    dialog.setWindowsFilter(QStringLiteral("Резервные копии|*.sql"));
    if (!Shell::instance().chooseSaveFile(this, dialog))
        return;
    {
        // No other command may start, and no window close, while the dump runs.
        TBusyBox busy(BackupBusyText);
        DBMod->MakeBackup(dialog.fileName, busy);
    }
    Shell::information(this, QStringLiteral("Резервная копия успешно создана"), QStringLiteral("Резервное копирование"));
}

void TMainFrm::actOpisExecute()
{
    if (!Shell::instance().chooseSaveFile(this, dlgSave))
        return;
    const QString path = dlgSave.fileName;
    // Nothing was written: opening the name would show a stale file as the new one.
    if (DBMod->MakeOpis(FCurFond, FCurOpis, path) != 0) {
        Shell::error(this, QStringLiteral("Не найдены файлы шаблона"));
        return;
    }
    // The word processor first, then whatever the desktop opens such files with;
    // the inventory is where the user saved it, so the message says so. The path
    // is one argument, blanks and all.
    const QPointer<QWidget> owner(this);
    Shell::instance().startProgram(QStringLiteral("libreoffice"), {QStringLiteral("--writer"), path},
                                   [owner, path](const QString&) {
                                       Shell::instance().openFile(path, [owner, path](const QString& reason) {
                                           Shell::error(owner, QStringLiteral("Не удается открыть опись. Она сохранена "
                                                                              "в файле %1\n\n%2")
                                                                   .arg(QDir::toNativeSeparators(path), reason));
                                       });
                                   });
}

void TMainFrm::actReportExecute()
{
    if (PeriodFrm->exec() != 1)
        return;
    if (PeriodFrm->chbAllTime->isChecked())
        DBMod->MakeReport(std::nullopt, QDate());
    else
        DBMod->MakeReport(PeriodFrm->dtFrom->date(), PeriodFrm->dtTo->date().addDays(1));
}

void TMainFrm::actVocabExecute() { VocabForm->exec(); }
