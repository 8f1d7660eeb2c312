/*
 * The selection window keeps a list of document ids as text in FIdList and shows those documents
 * in a grid through a read-only query filtered by that list. Every change to the list goes through
 * applyIdList, which closes or reopens the query and refreshes the count in the status bar. The
 * list is saved to and loaded from a two-line Windows-1251 text file: the selection's name, then
 * its ids. FSaved is set by Save and Open and cleared by New, and New, Open, closing and the end
 * of the session use it to decide whether to ask about saving. The actions also print or export
 * the selection as an HTML list or as photo files, and each action runs under RunReportingErrors.
 */
#include "Catalog/Window/SelectionFrmUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/Statements.h"
#include "Catalog/Data/WhereFragments.h"
#include "Catalog/Window/ActionImages.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/Query.h"
#include "Platform/Data/TextCodec.h"
#include "Platform/Files/WholeFile.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/LongCommandGuard.h"
#include "Platform/Widgets/ScreenPlacement.h"
#include "Platform/Widgets/StatusPanels.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

TSelectionForm* SelectionForm = nullptr;

namespace {

// New, Open, closing and the end of the session ask this question while the selection is unsaved.
const QString SaveQuestion = QStringLiteral("Сохранить подборку, чтобы Вы могли вернуться к работе с ней через некоторое время?");
const QString SaveQuestionCaption = QStringLiteral("Подборка не сохранена!");
// Pairs of a description and a pattern separated by bars, in the form setWindowsFilter takes.
const QString SelectionFilter = QStringLiteral("Файлы подборок|*.txt|Все файлы|*.*");
const QString ExportProgress = QStringLiteral("Идёт выгрузка изображений, пожалуйста подождите");
const QString ExportDone = QStringLiteral("Выгрузка изображений завершена!");

// The ids of a list written by hand or by the program, in the program's own form:
// decimal ids from 1 to 2147483647 separated by commas, blanks around them
// ignored; "12,015" gives "12, 15". Nothing when anything else stands there, so
// no text of a file ever reaches the query's condition. Blank text is the empty list.
std::optional<QString> canonicalIdList(QStringView text)
{
    // The test runs on the trimmed text, so a file's empty second line, or blanks alone, give an
    // empty list and not a failure.
    if (text.trimmed().isEmpty())
        return QString();
    QStringList ids;
    for (QStringView token : text.split(QLatin1Char(','))) {
        token = token.trimmed();
        // More than ten digits cannot fit the range checked below, and rejecting them first keeps
        // toLongLong from overflowing. An empty token, as in "1,,2" or after a trailing comma,
        // rejects the whole list.
        if (token.isEmpty() || token.size() > 10)
            return std::nullopt;
        for (QChar c : token)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        // After the digits-only check this conversion is exact, and it drops leading zeros, so
        // "007" becomes "7".
        const qint64 id = token.toLongLong();
        if (id < 1 || id > 2147483647)
            return std::nullopt;
        ids.append(QString::number(id));
    }
    // The ids are joined with exactly ", ", the separator RemoveDocument searches for.
    return ids.join(QStringLiteral(", "));
}

// Whether the lines read can be a selection file's: text in Windows-1251, so no
// control characters but the tab, and no byte-order mark of a UTF-16 text
// (whose first two bytes would read as a name "яю").
bool isSelectionText(const QList<QByteArray>& lines)
{
    // value(0) is empty for a file with no lines, so an empty file passes and reads as an empty
    // selection with an empty name.
    const QByteArray first = lines.value(0);
    if (first.startsWith("\xFF\xFE") || first.startsWith("\xFE\xFF"))
        return false;
    // readSelectionFile has already removed CR and LF, so any control byte left here marks the
    // text as not a selection file.
    for (const QByteArray& line : lines)
        for (char c : line)
            if ((uchar(c) < 0x20 && c != '\t') || c == '\x7F')
                return false;
    return true;
}

// The selection's name as a proposed file name: a "/" would make it a path.
QString proposedFileName(QString name)
{
    // Both '/' and NUL become '_', so "a/b" gives "a_b". Every other character is kept.
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('_');
    return name;
}

} // namespace

TSelectionForm::TSelectionForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SelectionForm"));
    // Without DBMod the query has no server. It is opened only once the id list is non-empty.
    mySelect = new Data::Query(DBMod ? DBMod->MyServer : nullptr, this);
    mySelect->setObjectName(QStringLiteral("mySelect"));
    mySelect->setSql(DataStatements::SelectedDocuments);
    mySelect->setReadOnly(true);
    mySelect->setWording({QStringLiteral("Не удается прочитать документы подборки"), {}, {}});
    srcSelect = new Data::DataSource(mySelect, this);

    // The images must exist before createActions, which takes each action's icon from this list by
    // index.
    ilActions = DrawActionImages();
    createActions();
    createLayout();

    setWindowTitle(QStringLiteral("Подборка"));
    Help::setContext(this, HelpContext);
    resize(574, 397);
    // This call comes last because it writes to the status bar that createLayout makes. The query
    // is not open yet, so the count shows zero.
    showCount();
}

TSelectionForm::~TSelectionForm() = default;

void TSelectionForm::createActions()
{
    // Builds one action and also stores its image index as the "imageIndex" property.
    auto action = [this](const char* name, const char* caption, int image, const char* hint = nullptr) {
        auto* a = new QAction(ilActions.value(image), QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setProperty("imageIndex", image);
        if (hint)
            a->setToolTip(QString::fromUtf8(hint));
        return a;
    };
    actNew = action("actNew", "Новая ...", 5);
    actOpen = action("actOpen", "Открыть ...", 1, "Загрузить подборку из файла");
    actSave = action("actSave", "Сохранить ...", 0, "Сохранить подборку в файл");
    actPrint = action("actPrint", "Печать", 17);
    actExport = action("actExport", "Экспорт", 16);
    actDocs = action("actDocs", "Список документов", 16);
    actDocwImg = action("actDocwImg", "Список документов с изображениями", 15);
    actFiles = action("actFiles", "Только файлы", 2);
    actGallery = action("actGallery", "На сайт", 3, "Создать выставку документов для сайта");
    actRemove = action("actRemove", "Удалить", 4, "Удалить документ из подборки");
    // Reached by no control, as the exhibition and the list with pictures are not offered.
    actDocwImg->setVisible(false);
    actGallery->setVisible(false);

    // An action group is exclusive by default, so checking one export variant unchecks the others.
    grpExport = new QActionGroup(this);
    for (QAction* variant : {actDocs, actDocwImg, actFiles}) {
        variant->setCheckable(true);
        grpExport->addAction(variant);
    }
    // The plain document list is the starting variant, so the export button runs it until another
    // variant is used.
    actDocs->setChecked(true);
    m_exportVariant = actDocs;

    // Wraps a member handler so its exceptions are reported by RunReportingErrors instead of
    // escaping the signal. A bool result, such as actSaveExecute's, is dropped.
    const auto run = [this](auto handler) {
        return [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); };
    };
    connect(actNew, &QAction::triggered, this, run(&TSelectionForm::actNewExecute));
    connect(actOpen, &QAction::triggered, this, run(&TSelectionForm::actOpenExecute));
    connect(actSave, &QAction::triggered, this, run(&TSelectionForm::actSaveExecute));
    connect(actPrint, &QAction::triggered, this, run(&TSelectionForm::actPrintExecute));
    connect(actExport, &QAction::triggered, this, run(&TSelectionForm::actExportExecute));
    connect(actDocs, &QAction::triggered, this, run(&TSelectionForm::actDocsExecute));
    connect(actDocwImg, &QAction::triggered, this, run(&TSelectionForm::actDocwImgExecute));
    connect(actFiles, &QAction::triggered, this, run(&TSelectionForm::actFilesExecute));
    connect(actGallery, &QAction::triggered, this, run(&TSelectionForm::actGalleryExecute));
    connect(actRemove, &QAction::triggered, this, run(&TSelectionForm::actRemoveExecute));
}

void TSelectionForm::createLayout()
{
    ActionToolBar1 = new QToolBar(this);
    ActionToolBar1->setObjectName(QStringLiteral("ActionToolBar1"));
    ActionToolBar1->setIconSize(QSize(16, 16));
    ActionToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ActionToolBar1->addAction(actNew);
    // Only New shows its caption beside its picture. The other tool bar actions show pictures
    // alone.
    if (auto* newButton = qobject_cast<QToolButton*>(ActionToolBar1->widgetForAction(actNew)))
        newButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ActionToolBar1->addAction(actOpen);
    ActionToolBar1->addAction(actSave);
    ActionToolBar1->addAction(actPrint);
    ActionToolBar1->addSeparator();

    auto* variants = new QMenu(this);
    variants->addActions({actDocs, actDocwImg, actFiles});
    // In MenuButtonPopup mode the button's main part triggers actExport, which repeats the last
    // variant used, and its arrow opens the variant menu.
    btnExport = new QToolButton(this);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnExport->setDefaultAction(actExport);
    btnExport->setMenu(variants);
    btnExport->setPopupMode(QToolButton::MenuButtonPopup);
    ActionToolBar1->addWidget(btnExport);
    ActionToolBar1->addAction(actGallery);
    ActionToolBar1->addSeparator();

    // The tool bar shows removal with a picture of its own.
    btnRemove = new QToolButton(this);
    btnRemove->setObjectName(QStringLiteral("btnRemove"));
    btnRemove->setIcon(ilActions.value(13));
    btnRemove->setToolTip(actRemove->toolTip());
    // The button triggers actRemove, so removal from the tool bar still goes through the
    // error-reporting wrapper.
    connect(btnRemove, &QToolButton::clicked, actRemove, &QAction::trigger);
    ActionToolBar1->addWidget(btnRemove);

    grSelection = new Widgets::DataGrid(this);
    grSelection->setObjectName(QStringLiteral("grSelection"));
    grSelection->setFont(Widgets::designFont(13));
    // Only the title and the date can be sorted on.
    const auto column = [](const char* field, const char* title, int width, int minWidth, int maxWidth,
                           bool sortable) {
        return Widgets::GridColumn{.fieldName = QLatin1String(field), .title = QString::fromUtf8(title), .width = width,
                                   .minWidth = minWidth, .maxWidth = maxWidth, .titleButton = sortable,
                                   .contentSample = QString()};
    };
    QList<Widgets::GridColumn> columns{
        column("fnum", "Фонд", 75, 50, 75, false),
        column("onum", "Опись", 45, 40, 60, false),
        column("dnum", "Дело", 54, 50, 80, false),
        column("list", "Лист", 40, 40, 55, false),
        column("caption", "Заголовок", 250, 200, 0, true),
        column("custom_date", "Дата", 85, 65, 100, true),
    };
    columns[4].yieldsFirst = true; // cut with an ellipsis
    // The sample lets the grid size the date column for a date of this shape.
    columns[5].contentSample = QStringLiteral("00.00.0000");
    grSelection->setColumns(columns);
    grSelection->setAutoFitColumns(true);
    grSelection->setDataSource(srcSelect);
    // Sort clicks and row activation run under RunReportingErrors like the actions, so a failing
    // reorder or viewer is reported in this window.
    connect(grSelection, &Widgets::DataGrid::sortMarkingChanged, this,
            [this] { RunReportingErrors(this, [this] { grSelectionSortMarkingChanged(); }); });
    connect(grSelection, &Widgets::DataGrid::rowActivated, this,
            [this] { RunReportingErrors(this, [this] { grSelectionDblClick(); }); });

    sbSelStatus = new Widgets::StatusPanels(this);
    sbSelStatus->setObjectName(QStringLiteral("sbSelStatus"));
    // Panel 0 holds the document count. Panel 1 holds the file's path or the state of an export.
    sbSelStatus->addPanel(200);
    // The last panel reaches to the window's edge, so long paths and texts show.
    sbSelStatus->addStretchingPanel(150);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ActionToolBar1);
    layout->addWidget(grSelection, 1);
    layout->addWidget(sbSelStatus);
}

// ---- the selection ----------------------------------------------------------------------

void TSelectionForm::AddDocuments(const QString& Ids)
{
    // Ids from any caller are made canonical first, so FIdList only ever holds canonical ids
    // joined by ", ".
    const std::optional<QString> ids = canonicalIdList(Ids);
    if (!ids)
        throw std::invalid_argument("not a list of document ids");
    // An empty list leaves FIdList unchanged, but the query is still applied again. Ids already
    // present are appended again, so adding "5" twice gives "5, 5".
    if (!ids->isEmpty())
        FIdList = FIdList.isEmpty() ? *ids : FIdList + QStringLiteral(", ") + *ids;
    applyIdList();
}

void TSelectionForm::RemoveDocument(int Id)
{
    const QString s = QString::number(Id);
    const qsizetype n = s.size();
    qsizetype inner = -1;
    // FIdList has the form "a, b, c". Each case removes the id together with one neighbouring
    // separator, and it matches the id only between delimiters, so 2 never matches inside 12.
    if (FIdList == s)
        FIdList.clear();
    else if (FIdList.endsWith(QLatin1Char(' ') + s))
        FIdList.chop(n + 2);
    else if (FIdList.startsWith(s + QLatin1Char(',')))
        FIdList.remove(0, n + 2);
    else if ((inner = FIdList.indexOf(QLatin1Char(' ') + s + QLatin1Char(','))) >= 0)
        FIdList.remove(inner, n + 2);
    applyIdList();
}

void TSelectionForm::applyIdList()
{
    // An empty list closes the query instead of building a condition from no ids. showCount and
    // the grid commands check isActive before they read the query.
    if (FIdList.isEmpty()) {
        mySelect->close();
    } else {
        mySelect->setFilterSql(WhereFragments::DocumentsWithIds(FIdList));
        // Opening runs the query again with the new condition, so every addition or removal reads
        // the selection afresh.
        mySelect->open();
    }
    showCount();
}

void TSelectionForm::showCount()
{
    sbSelStatus->setPanelText(0, QStringLiteral("Отобрано документов: ")
                                     + QString::number(mySelect->isActive() ? mySelect->recordCount() : 0));
}

// ---- file commands --------------------------------------------------------------------------

bool TSelectionForm::askToSave(bool withCancel)
{
    // Cancel is offered only where the caller can still back out. The method returns true when the
    // caller may go on, which means after a completed save or after No. A save cancelled in its
    // file dialog, or Cancel, returns false.
    const Shell::Answer answer = Shell::instance().message(this, SaveQuestion, SaveQuestionCaption, Shell::Icon::Warning,
                                                           withCancel ? Shell::Buttons::YesNoCancel : Shell::Buttons::YesNo);
    if (answer == Shell::Answer::Yes)
        return actSaveExecute();
    return answer == Shell::Answer::No;
}

void TSelectionForm::actNewExecute()
{
    // Asked even for an empty selection; a save cancelled in its dialog keeps it.
    if (!FSaved && !askToSave(false))
        return;
    FIdList.clear();
    FSelectionName = QStringLiteral("Новая подборка");
    setWindowTitle(FSelectionName);
    // The new selection counts as unsaved, so a second New asks the question again.
    FSaved = false;
    // The next Save asks for a file, so the previous selection's file is not overwritten.
    FFileName.clear();
    sbSelStatus->setPanelText(1, QString());
    // Closing the query empties the grid and sets the count back to zero.
    applyIdList();
}

void TSelectionForm::actOpenExecute()
{
    // Unlike New, Open asks only when the open selection has rows, and it offers Cancel.
    if (mySelect->isActive() && !mySelect->isEmpty() && !FSaved && !askToSave(true))
        return;
    dlgOpen.setWindowsFilter(SelectionFilter);
    if (!Shell::instance().chooseOpenFile(this, dlgOpen))
        return;
    const QString path = dlgOpen.fileName;
    // A null result means the file was rejected and the error was already shown. Failures to open
    // or read the file throw instead and reach the action's error report.
    const std::optional<SelectionFile> file = readSelectionFile(path);
    if (!file)
        return;
    // Only a file read whole and checked replaces the open selection.
    FIdList.clear();
    // This call cannot throw, because readSelectionFile has already made the ids canonical.
    AddDocuments(file->ids);
    FFileName = path;
    FSelectionName = file->name;
    setWindowTitle(QStringLiteral("Подборка: ") + FSelectionName);
    sbSelStatus->setPanelText(1, FFileName);
    FSaved = true;
}

std::optional<TSelectionForm::SelectionFile> TSelectionForm::readSelectionFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Не удается открыть файл «%1»: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    // Two lines are read; a line ends at LF or CR LF, and a CR alone is dropped.
    QList<QByteArray> lines;
    // Only the name line and the id line are used, so nothing after the second line is ever read.
    while (lines.size() < 2 && !file.atEnd()) {
        QByteArray line = file.readLine();
        // This removes every CR in the line, not just one standing before the LF.
        line.replace('\r', QByteArray());
        if (line.endsWith('\n'))
            line.chop(1);
        lines.append(line);
    }
    // A read error after a successful open is reported with the path, as a failed open is.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Не удается прочитать файл «%1»: %2")
                                     .arg(QDir::toNativeSeparators(path), file.errorString())
                                     .toStdString());
    // The ids are decoded from Windows-1251 as well. Since canonicalIdList accepts only digits,
    // commas and blanks, any other text rejects the file. A one-line file has an empty second line
    // and so gives an empty selection.
    const std::optional<QString> ids =
        isSelectionText(lines) ? canonicalIdList(Data::Cp1251::decode(lines.value(1))) : std::nullopt;
    if (!ids) {
        Shell::error(this, QStringLiteral("Файл «%1» не является файлом подборки").arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    return SelectionFile{Data::Cp1251::decode(lines.value(0)), *ids};
}

bool TSelectionForm::actSaveExecute()
{
    // A selection without a file asks for one. After that, Save writes to the same file without
    // asking.
    if (FFileName.isEmpty()) {
        dlgSave.setWindowsFilter(SelectionFilter);
        dlgSave.defaultSuffix = QStringLiteral("txt");
        // The dialog proposes the selection's name, with slashes replaced, and the txt suffix.
        dlgSave.fileName = proposedFileName(FSelectionName);
        if (!Shell::instance().chooseSaveFile(this, dlgSave))
            return false;
        FFileName = dlgSave.fileName;
    }
    // Line one is the name in Windows-1251 and line two the canonical ids. The ids hold only ASCII
    // digits, commas and spaces, so toLatin1 keeps them exactly, and readSelectionFile reads the
    // same two lines back.
    Files::writeWholeFile(FFileName, Data::Cp1251::encode(FSelectionName) + "\r\n" + FIdList.toLatin1());
    sbSelStatus->setPanelText(1, FFileName);
    FSaved = true;
    return true;
}

bool TSelectionForm::FormCloseQuery()
{
    // There is nothing to lose when the query is closed or empty, or when the selection is saved.
    if (!mySelect->isActive() || mySelect->isEmpty() || FSaved)
        return true;
    // Closing only hides the window, so the selection is kept even after a cancelled save.
    const Shell::Answer answer = Shell::instance().message(this, SaveQuestion, SaveQuestionCaption, Shell::Icon::Warning,
                                                           Shell::Buttons::YesNoCancel);
    if (answer == Shell::Answer::Yes)
        actSaveExecute();
    return answer != Shell::Answer::Cancel;
}

bool TSelectionForm::QueryEndSession()
{
    if (!mySelect->isActive() || mySelect->isEmpty() || FSaved)
        return true;
    bool goOn = false;
    // An error while asking or saving is reported and goOn stays false, so the end of the session
    // is refused.
    RunReportingErrors(this, [this, &goOn] { goOn = askToSave(true); });
    return goOn;
}

void TSelectionForm::ShowInFront()
{
    // raise and activateWindow bring an already visible window to the front, which show alone
    // would not do.
    show();
    raise();
    activateWindow();
}

void TSelectionForm::setVisible(bool visible)
{
    // Placed as it is about to appear, when the main window's place is known,
    // and before the window exists on the desktop, so the place is its frame's.
    if (visible && !m_placed) {
        // The flag is set before placing, so placement runs only on the first showing.
        m_placed = true;
        placeOnFirstShowing();
    }
    QWidget::setVisible(visible);
}

void TSelectionForm::placeOnFirstShowing()
{
    // With no screen yet, the window keeps its default place.
    const QScreen* s = screen();
    if (!s)
        return;
    QRect area = s->availableGeometry();
    // Only the main window's menu bar is avoided, and only while both are visible.
    if (MainFrm && MainFrm->isVisible() && MainFrm->menuBar()->isVisible()) {
        const QWidget* bar = MainFrm->menuBar();
        // The bar is mapped to global coordinates so it can be compared with the screen's
        // available area.
        const QRect barRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
        // The window's frame as it would stand at the area's top-left corner.
        const QRect here(area.topLeft(), frameGeometry().size());
        // Lowered only as far as leaves the window a useful height on the screen.
        if (here.intersects(barRect) && area.bottom() - barRect.bottom() >= minimumSizeHint().height())
            area.setTop(barRect.bottom() + 1);
    }
    move(area.topLeft());
    // fitIntoArea then fits the window into the area, whose top may now lie below the menu bar.
    Widgets::fitIntoArea(this, area);
}

void TSelectionForm::closeEvent(QCloseEvent* event)
{
    bool mayClose = true;
    RunReportingErrors(this, [this, &mayClose] { mayClose = FormCloseQuery(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

// ---- lists, print and export ---------------------------------------------------------------

bool TSelectionForm::writeList(const QString& path, bool withImages)
{
    // A false result from MakeDocList is taken as missing template files, the only failure
    // reported here.
    if (DBMod->MakeDocList(mySelect, path, FSelectionName, withImages))
        return true;
    Shell::error(this, QStringLiteral("Не найдены файлы шаблона"));
    return false;
}

void TSelectionForm::actPrintExecute()
{
    // A fixed name in the program's private work folder, replaced each time;
    // never in whatever folder the program was started from.
    if (TempPath.isEmpty())
        ThrowNoWorkFolder();
    // Each print overwrites the same file.
    const QString path = TempPath + QStringLiteral("photo_list_tmp.html");
    if (writeList(path, false))
        Shell::instance().printFile(this, path, [owner = QPointer<QWidget>(this)](const QString& reason) {
            Shell::warning(owner, QStringLiteral("Не удалось напечатать список.\n\n") + reason, QStringLiteral("Печать"));
        });
}

void TSelectionForm::setExportVariant(QAction* variant)
{
    // The export button's icon follows the last variant used, showing what a click on its main
    // part will run.
    m_exportVariant = variant;
    actExport->setIcon(variant->icon());
}

void TSelectionForm::actExportExecute()
{
    // Any other value, actDocs included, runs the plain list.
    if (m_exportVariant == actFiles)
        actFilesExecute();
    else if (m_exportVariant == actDocwImg)
        actDocwImgExecute();
    else
        actDocsExecute();
}

bool TSelectionForm::chooseListFile()
{
    // dlgSave is shared with Save, so its filter, suffix and name are set anew here, and Save sets
    // its own each time as well.
    dlgSave.setWindowsFilter(QStringLiteral("Документы HTML|*.html"));
    dlgSave.defaultSuffix = QStringLiteral("html");
    dlgSave.fileName = proposedFileName(FSelectionName);
    // On success dlgSave.fileName holds the chosen path, which the callers read.
    return Shell::instance().chooseSaveFile(this, dlgSave);
}

void TSelectionForm::actDocsExecute()
{
    // The variant is remembered even if the user then cancels the file dialog.
    setExportVariant(actDocs);
    if (chooseListFile() && writeList(dlgSave.fileName, false))
        openList(dlgSave.fileName);
}

void TSelectionForm::actDocwImgExecute()
{
    setExportVariant(actDocwImg);
    if (!chooseListFile())
        return;
    // The path is copied before runExport, so the work writes to the path chosen here.
    const QString path = dlgSave.fileName;
    bool written = false;
    // The list with images goes through runExport, which blocks other commands and shows progress
    // in the status bar.
    runExport([&] { written = writeList(path, true); });
    if (written)
        openList(path);
}

void TSelectionForm::openList(const QString& path)
{
    // As with printing, the failure message may come after the form is gone.
    Shell::instance().openFile(path, [owner = QPointer<QWidget>(this), path](const QString& reason) {
        Shell::warning(owner,
                       QStringLiteral("Список сохранён в файле %1, но открыть его не удалось.\n\n%2")
                           .arg(QDir::toNativeSeparators(path), reason),
                       QStringLiteral("Экспорт"));
    });
}

void TSelectionForm::runExport(const std::function<void()>& work)
{
    // Nothing else may change the selection while its documents are walked.
    Widgets::LongCommandGuard guard;
    sbSelStatus->setPanelText(1, ExportProgress);
    // The panel is painted at once, because the work runs on this thread and the window would not
    // repaint before it ends.
    guard.paint(sbSelStatus);
    try {
        work();
    } catch (...) {
        // On failure the panel goes back to the file's path, and the error passes on to the
        // caller's report.
        sbSelStatus->setPanelText(1, FFileName);
        throw;
    }
    // Only a completed export leaves this message. The guard is released when the function
    // returns, whether it returns normally or by an exception.
    sbSelStatus->setPanelText(1, ExportDone);
}

void TSelectionForm::actFilesExecute()
{
    const QString folder = Shell::instance().chooseFolder(
        this, QStringLiteral("Пожалуйста, выберите папку, в которую будут помещены фотографии"));
    // An empty result means the folder choice was cancelled. The variant is then left unchanged,
    // unlike with the list variants.
    if (folder.isEmpty())
        return;
    setExportVariant(actFiles);
    // The folder is passed with a trailing '/', which is added when missing.
    runExport([this, &folder] {
        // The empty selection has no query to walk: nothing is written.
        if (mySelect->isActive())
            DBMod->ExportPhotos(mySelect, folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
    });
    // The folder is opened even when the selection was empty and nothing was written.
    Shell::instance().exploreFolder(folder, [owner = QPointer<QWidget>(this), folder](const QString& reason) {
        Shell::warning(owner,
                       QStringLiteral("Фотографии сохранены в папке %1, но открыть её не удалось.\n\n%2")
                           .arg(QDir::toNativeSeparators(folder), reason),
                       QStringLiteral("Экспорт"));
    });
}

// ---- the grid ------------------------------------------------------------------------------------

void TSelectionForm::actRemoveExecute()
{
    // Without a current row, as on an empty query, the list stays unchanged.
    if (!mySelect->isActive() || mySelect->isEmpty() || mySelect->recNo() < 0)
        return;
    // The current row's first field is taken as the document's id, and the removal reopens the
    // query.
    RemoveDocument(int(mySelect->field(0)->asLargeInt()));
}

void TSelectionForm::grSelectionSortMarkingChanged()
{
    const int column = grSelection->sortMarkedColumn();
    // A negative column means no column is marked, and the ordering is dropped.
    if (column < 0) {
        mySelect->setIndexFieldNames(QString());
        return;
    }
    // Example: a descending mark on the date column gives "year DESC;doc_date DESC".
    const QString suffix = grSelection->sortMarker(column) == Widgets::SortMarker::Ascending ? QString()
                                                                                              : QStringLiteral(" DESC");
    QString field = grSelection->columns().at(column).fieldName;
    // The date column orders by the date's parts, the year first.
    if (field == QLatin1String("custom_date"))
        mySelect->setIndexFieldNames(QStringLiteral("year") + suffix + QStringLiteral(";doc_date") + suffix);
    else
        mySelect->setIndexFieldNames(field + suffix);
}

void TSelectionForm::grSelectionDblClick()
{
    if (!mySelect->isActive() || mySelect->isEmpty() || mySelect->recNo() < 0)
        return;
    // The viewer opens only when there is a current row.
    ShowViewer();
}
