// The main window's commands on documents: a new one typed in by hand, the card,
// the electronic copy, the content editor and deleting.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/Main.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DbEdit.h"

#include <QAction>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeDatabase>
#include <QScopeGuard>
#include <QSet>

namespace {

const QString OpenCopyCaption = QStringLiteral("Открыть эл. копию");

bool hasCurrentDocument()
{
    const Data::Query* docs = DBMod ? DBMod->myDocs : nullptr;
    return docs && docs->isActive() && !docs->isEmpty() && docs->recNo() >= 0;
}

// Extensions under which the desktops we meet run a file instead of showing it.
const QSet<QString>& programExtensions()
{
    static const QSet<QString> extensions = {
        // Windows programs, installers, shortcuts and scripting hosts
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"), QStringLiteral("cmd"),
        QStringLiteral("msi"), QStringLiteral("msp"), QStringLiteral("scr"), QStringLiteral("pif"),
        QStringLiteral("cpl"), QStringLiteral("hta"), QStringLiteral("lnk"), QStringLiteral("url"),
        QStringLiteral("scf"), QStringLiteral("reg"), QStringLiteral("inf"), QStringLiteral("msc"),
        QStringLiteral("vb"), QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),
        QStringLiteral("jse"), QStringLiteral("ws"), QStringLiteral("wsf"), QStringLiteral("wsc"),
        QStringLiteral("wsh"), QStringLiteral("ps1"), QStringLiteral("psm1"), QStringLiteral("gadget"),
        QStringLiteral("application"), QStringLiteral("dll"),
        // Java
        QStringLiteral("jar"), QStringLiteral("class"), QStringLiteral("jnlp"),
        // Unix programs, scripts, packages and desktop entries
        QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("zsh"), QStringLiteral("csh"),
        QStringLiteral("ksh"), QStringLiteral("fish"), QStringLiteral("command"), QStringLiteral("run"),
        QStringLiteral("bin"), QStringLiteral("appimage"), QStringLiteral("desktop"), QStringLiteral("so"),
        QStringLiteral("dylib"), QStringLiteral("app"), QStringLiteral("deb"), QStringLiteral("rpm"),
        QStringLiteral("apk"), QStringLiteral("py"), QStringLiteral("pyw"), QStringLiteral("pyc"),
        QStringLiteral("pl"), QStringLiteral("rb"), QStringLiteral("php"), QStringLiteral("lua"),
        QStringLiteral("tcl"),
    };
    return extensions;
}

// What a file's first bytes say about it, whatever its name.
bool looksLikeProgram(const QByteArray& head)
{
    static const QByteArray magics[] = {
        QByteArrayLiteral("#!"),               // any script with an interpreter line
        QByteArrayLiteral("\x7F" "ELF"),       // Unix executables and libraries
        QByteArrayLiteral("MZ"),               // DOS and Windows executables
        QByteArrayLiteral("\xCA\xFE\xBA\xBE"), // Mach-O universal binaries, Java classes
        QByteArrayLiteral("\xCE\xFA\xED\xFE"), // Mach-O
        QByteArrayLiteral("\xCF\xFA\xED\xFE"),
    };
    for (const QByteArray& magic : magics)
        if (head.startsWith(magic))
            return true;
    // A desktop entry may open with comments and blank lines before its group.
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    for (const QByteArray& line : text.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#'))
            continue;
        return trimmed.startsWith("[Desktop Entry]") || trimmed.startsWith("[Desktop Action");
    }
    return false;
}

// The card may store new documents whatever its result ("Новая запись", a page
// change, "Содержание", a scan), and "Отмена" keeps them: their places join the
// fund tree as the folder import's do, the selected node staying selected.
void showStoredInTree(TMainFrm& main)
{
    if (!main.FundTreeShown())
        return;
    for (const TUnitFrm::StoredAddress& stored : UnitFrm->StoredNewDocuments())
        main.AddNavPath(QStringLiteral("Ф.") + stored.Fond, QStringLiteral("Оп.") + stored.Opis,
                        QStringLiteral("Д.") + stored.Unit);
}

} // namespace

void TMainFrm::ConnectDocumentCommands()
{
    const auto run = [this](void (TMainFrm::*handler)()) {
        return [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(actNewItem, &QAction::triggered, this, run(&TMainFrm::actNewItemExecute));
    connect(N2, &QAction::triggered, this, run(&TMainFrm::N2Click));
    // The grid reports a double-click on a row and Enter alike.
    connect(MainGrid, &Widgets::DataGrid::rowActivated, this, run(&TMainFrm::MainGridDblClick));
    connect(N1, &QAction::triggered, this, run(&TMainFrm::N1Click));
    connect(miShowContents, &QAction::triggered, this, run(&TMainFrm::miShowContentsClick));
    connect(actContent, &QAction::triggered, this, run(&TMainFrm::miShowContentsClick));
    connect(miDelete, &QAction::triggered, this, run(&TMainFrm::miDeleteClick));
    connect(PopupMenu1, &QMenu::aboutToShow, this, run(&TMainFrm::PopupMenu1Popup));
}

void TMainFrm::actNewItemExecute()
{
    if (ViewOnly || !UnitFrm)
        return;
    DBMod->NewDocument(true, false);
    if (ContentForm)
        ContentForm->close();
    ShowNewDocument();
}

void TMainFrm::ShowNewDocument()
{
    const int result = UnitFrm->ShowModal();
    ShowDocumentCount();
    showStoredInTree(*this);
    if (result == 1 && FundTreeShown())
        SelectNavPath(QStringLiteral("Ф.") + UnitFrm->edFond->text(), QStringLiteral("Оп.") + UnitFrm->edOpis->text(),
                      QStringLiteral("Д.") + UnitFrm->edUnit->text());
}

void TMainFrm::N2Click()
{
    // An empty grid has no card to show.
    if (!UnitFrm || !hasCurrentDocument())
        return;
    if (ContentForm)
        ContentForm->close();
    UnitFrm->ShowModal();
    ShowDocumentCount();
    showStoredInTree(*this);
}

void TMainFrm::MainGridDblClick() { N2Click(); }

void TMainFrm::N1Click()
{
    if (!hasCurrentDocument())
        return;
    // The flag that enables the entry may promise a copy the document no longer has.
    Data::Query* thumbs = DBMod->myThumbs;
    thumbs->open();
    if (thumbs->isEmpty() || thumbs->recNo() < 0) {
        Shell::information(this, QStringLiteral("У этого документа нет электронной копии."), OpenCopyCaption);
        return;
    }
    const QString path = DBMod->ExtractPhotoToTemp();
    if (IsProgramFile(path)) {
        Shell::warning(this,
                       QStringLiteral("Эта электронная копия — программа, сценарий или ярлык, и каталог не "
                                      "открывает её сам. Если вы доверяете её источнику, сохраните копию и "
                                      "откройте её осознанно.\n\nВременная копия: %1")
                           .arg(QDir::toNativeSeparators(path)),
                       OpenCopyCaption);
        return;
    }
    // The file opened is a temporary one, gone when the program ends.
    Shell::instance().openFile(path, [owner = QPointer<QWidget>(this)](const QString& reason) {
        Shell::information(owner,
                           QStringLiteral("Ошибка открытия файла\n\n%1\n\nСохраните копию в файл (в карточке "
                                          "документа или в просмотре) и откройте её подходящей программой.")
                               .arg(reason),
                           QStringLiteral("Ошибка"));
    });
}

bool TMainFrm::IsProgramFile(const QString& Path)
{
    // Trailing dots and blanks do not count in a Windows file name's extension.
    QString extension = QFileInfo(Path).suffix().toLower();
    while (extension.endsWith(QLatin1Char(' ')) || extension.endsWith(QLatin1Char('.')))
        extension.chop(1);
    if (programExtensions().contains(extension))
        return true;

    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return false; // nothing to run; opening it fails on its own
    if (looksLikeProgram(file.read(4096)))
        return true;
    static const char* const programTypes[] = {
        "application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-msi", "application/x-java-archive",
    };
    const QMimeType type = QMimeDatabase().mimeTypeForFile(Path, QMimeDatabase::MatchContent);
    for (const char* name : programTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

void TMainFrm::miShowContentsClick()
{
    if (!ContentForm)
        return;
    ContentForm->show();
    ContentForm->raise();
    ContentForm->activateWindow();
}

void TMainFrm::miDeleteClick()
{
    Data::Query* docs = DBMod->myDocs;
    if (ViewOnly || !docs->isActive() || docs->isEmpty())
        return;

    // Two or more marked rows go together; otherwise the current row goes, even
    // when the one marked row is another: a single mark is easily left behind,
    // while the current row is the document the user is looking at.
    QList<int> positions = MainGrid->selectedPositions();
    if (positions.size() < 2)
        positions = {docs->recNo()};
    // Each row is known by its document's id from here on, so that whatever moves
    // the rows while the question is open, exactly these documents go.
    const int idColumn = docs->fieldIndex(QStringLiteral("id"));
    QList<std::pair<int, QByteArray>> doomed;
    for (int position : positions)
        if (position >= 0 && position < docs->recordCount())
            doomed.append({position, docs->cellAt(position, idColumn).value_or(QByteArrayView()).toByteArray()});
    if (doomed.isEmpty())
        return;
    if (!Shell::confirm(this, DeleteQuestion(int(doomed.size())), QStringLiteral("Удаление")))
        return;

    MainGrid->beginUpdate();
    const auto resume = qScopeGuard([this] { MainGrid->endUpdate(); });
    // From the bottom up, so the positions still to go stay where they were.
    for (auto row = doomed.crbegin(); row != doomed.crend(); ++row) {
        const auto& [position, id] = *row;
        if (position < docs->recordCount() && docs->cellAt(position, idColumn) == id)
            docs->moveTo(position);
        else if (!docs->locate(QStringLiteral("id"), QString::fromLatin1(id)))
            continue; // gone already
        DBMod->DeleteDocument();
    }
    ShowDocumentCount();
}

QString TMainFrm::DeleteQuestion(int count)
{
    if (count == 1)
        return QStringLiteral("Вы действительно хотите удалить документ?");
    // 1, 21, 101: "документ"; 2-4, 22-24: "документа"; 0, 5-20, 25-30, 111-114: "документов".
    const int tens = count % 100;
    const int units = count % 10;
    const char* noun = (units == 1 && tens != 11)                             ? "выделенный документ"
                     : (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) ? "выделенных документа"
                                                                              : "выделенных документов";
    return QStringLiteral("Вы действительно хотите удалить %1 %2?").arg(count).arg(QString::fromUtf8(noun));
}

void TMainFrm::PopupMenu1Popup()
{
    N1->setEnabled(hasCurrentDocument() && DBMod->myDocs->fieldByName(QStringLiteral("file"))->asInteger() == 1);
}
