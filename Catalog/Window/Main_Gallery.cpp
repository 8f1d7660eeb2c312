// The web exhibition's command: the wizard, then the exhibition written and opened.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/GalleryFormUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PlzWaitFrmUnit.h"
#include "Platform/Shell/Shell.h"

#include <QCheckBox>
#include <QDir>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSpinBox>

#include <memory>

namespace {

// Whether the exhibition may be written into the folder: the files of an
// exhibition replace files of the same names (the user's own index.html, a css
// folder) without a word, so a folder that holds anything is asked about.
bool mayWriteInto(QWidget* owner, const QString& folder)
{
    const QDir dir(folder);
    if (!dir.exists() || dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        return true;
    // A folder that already holds an exhibition is refused by the exhibition's
    // own checks; asking first would only lead to that refusal.
    if (dir.exists(QStringLiteral("images")))
        return true;
    return Shell::instance().message(owner,
                                     QStringLiteral("Папка «%1» не пуста. Файлы выставки заменят в ней файлы с теми же "
                                                    "именами. Создать выставку в этой папке?")
                                         .arg(QDir::toNativeSeparators(folder)),
                                     QStringLiteral("Подготовка выставки"), Shell::Icon::Warning, Shell::Buttons::YesNo)
        == Shell::Answer::Yes;
}

} // namespace

void MakeGalleryFromWizard(QWidget* Owner, Data::Query* Documents, bool AlwaysSinglePages)
{
    const std::unique_ptr<TGalleryForm> wizard(new TGalleryForm(Owner));
    GalleryForm = wizard.get();
    const auto forget = qScopeGuard([] { GalleryForm = nullptr; });
    if (wizard->exec() != 1)
        return;

    const QString folder = wizard->edFolder->text().trimmed();
    if (!mayWriteInto(Owner, folder))
        return;

    QString indexFile;
    {
        TBusyBox busy(QStringLiteral("Пожалуйста дождитесь завершения процесса создания выставки"));
        DBMod->MakeGallery(Documents, wizard->edTitle->text(), folder, wizard->edWidth->value(),
                           wizard->edHeight->value(), wizard->edTnWidth->value(), wizard->edTnHeight->value(),
                           wizard->edRowsPerPage->value(), wizard->edPerRow->value(),
                           AlwaysSinglePages || wizard->chbSingle->isChecked(), &indexFile, &busy);
    }
    // No documents, no page: nothing to open.
    if (!indexFile.isEmpty())
        Shell::instance().openFile(indexFile, [owner = QPointer<QWidget>(Owner), indexFile](const QString& reason) {
            Shell::error(owner, QStringLiteral("Не удается открыть выставку. Её первая страница сохранена в файле "
                                               "%1\n\n%2")
                                    .arg(QDir::toNativeSeparators(indexFile), reason));
        });
}

void TMainFrm::actGalleryExecute()
{
    RunReportingErrors(this, [this] { MakeGalleryFromWizard(this, DBMod->myDocs, true); });
}
