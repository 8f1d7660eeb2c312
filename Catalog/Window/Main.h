#pragma once

#include "Catalog/Card/CardHost.h"
#include "Platform/Shell/FileDialog.h"

#include <QFrame>
#include <QMainWindow>
#include <QString>

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QSpinBox;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace Widgets {
class DataGrid;
class DbMemo;
class ResizeBar;
class StatusPanels;
}

// ---- the main window --------------------------------------------------------------

// The main window: the menu bar and tool panel on top, the navigation tree beside
// the document grid and its details box, the status bar below. Its first showing
// applies the saved window settings and logs the user in; closing it writes the
// settings back, empties the temporary work folder and ends the program. It
// answers the card's questions with its topic chooser and its busy box.
class TMainFrm : public QMainWindow, public CardHost {
    Q_OBJECT
public:
    explicit TMainFrm(QWidget* parent = nullptr);
    ~TMainFrm() override;

    // ---- actions: menu bar, tool buttons and the grid's pop-up menu --------------
    QMenuBar* ActionMainMenuBar1;
    // "Каталог"
    QAction* actNewItem;
    QAction* actNewFile;
    QAction* actNewScanner;
    QAction* actImport;
    QAction* actAdvSearch;
    QAction* actOpis;
    QAction* actSelect;
    QAction* actBackup;
    QAction* actClose;
    // "Вид"
    QAction* actNavigator;
    QAction* actFonds;
    QAction* actTopics;
    QAction* actFontUp;
    QAction* actFontDown;
    QAction* actDetails; // opens the submenu of actBottom, actRight, actHide
    QAction* actBottom;
    QAction* actRight;
    QAction* actHide;
    QAction* actContent;
    // "Фильтр"
    QAction* actEmptyContent;
    QAction* actFullContent;
    QAction* actHasImage;
    QAction* actNoImage;
    QAction* actToday;
    QAction* actYesterday;
    QAction* actWeek;
    QAction* actMonth;
    QAction* actYear;
    QAction* actShowAll;
    // "Отчёты"
    QAction* actReport;
    // "Настройка" (actSetup's menu item reads "Пароль")
    QAction* actVocab;
    QAction* actSetup;
    // "Помощь"
    QAction* actHelp;
    QAction* actAbout;
    // In no menu.
    QAction* actExport;
    QAction* actUpdate;

    // The radio groups: one check mark at most in each.
    QActionGroup* grpTreeMode; // actFonds, actTopics
    QActionGroup* grpDetails;  // actBottom, actRight, actHide
    QActionGroup* grpFilter;   // the "Фильтр" menu

    // The grid's pop-up menu; its opening runs PopupMenu1->aboutToShow.
    QMenu* PopupMenu1;
    QAction* N2; // "Карточка", the default item
    QAction* N1;
    QAction* miShowContents;
    QAction* N5; // separator
    QAction* miSelect;
    QAction* miRemoveFrom;
    QAction* miSelectAll;
    QAction* N6; // separator
    QAction* N4;
    QAction* miDelete;

    // Gives the actions and pop-up items that name a picture (their property
    // "imageIndex") the picture of that index.
    void SetActionImages(const QList<QIcon>& images);

    // ---- layout ---------------------------------------------------------------------
    QFrame* TopPanel;
    QToolButton* btnNewDoc;
    QToolButton* btnNewFile;
    QToolButton* btnNewScanner;
    QLineEdit* edSearch;
    QCheckBox* chbHere;
    QLabel* Label3;
    QComboBox* cbYear;
    QSpinBox* edYear;
    QTreeWidget* tvNavTree;
    Widgets::ResizeBar* Splitter1;
    QWidget* Panel2;
    Widgets::DataGrid* MainGrid;
    QGroupBox* gbDetails;
    Widgets::DbMemo* edAnnotation;
    Widgets::StatusPanels* sbStatus;
    FileDialog dlgSave;

    // The grid's columns, in order.
    enum GridColumn { colFnum, colOnum, colDnum, colListNums, colNum, colCaption, colDocDate, GridColumnCount };

    // ---- life of the window -------------------------------------------------------
    void FormCreate();
    // The first showing: runs once, before the window appears; it may close the
    // window instead (no connection, login closed), which ends the program.
    void FormShow();
    // The first activation: runs once.
    void FormActivate();
    // Every close: the window settings go back to setup.ini (not after a failed
    // connection) and the temporary work folder is emptied.
    void FormClose();

    // The window settings, section "COMMON" of setup.ini in AppPath. The size is
    // the window's when not maximised; "Maximized" says whether it was.
    void ReadWindowSettings();
    void WriteWindowSettings();

    // ---- commands of the window itself ------------------------------------------------
    void actCloseExecute();
    void actNavigatorExecute();
    void actRightExecute();
    void actDetailsExecute();
    void actFontUpExecute();
    void actFontDownExecute();
    void actHelpExecute();
    void actSetupExecute();
    void actAboutExecute();

    // The grid's font size in points, given to the tree, the details box, the
    // card's pages and the topic picker's tree.
    void SetFontSize(int points);

    static constexpr int MinFontSize = 9;
    static constexpr int MaxFontSize = 14;
    static constexpr int HelpContext = 1040;

    // ---- navigation tree and grid (Main_Navigation.cpp) ----
    // The fund, inventory and file of the selected fund-tree node, each empty
    // above the node's level.
    QString FCurFond;
    QString FCurOpis;
    QString FCurUnit;
    // Rebuilds the fund tree, collapsed: "Все фонды" with one node per fund
    // ("Ф." + fund), each with a placeholder child until first expanded; selects
    // nothing and leaves the grid alone. When the funds cannot be read it throws
    // Data::DbError, leaving "Все фонды" alone in the tree.
    void FillFondTree();
    // Finds the path, texts with their prefixes ("Ф." + fund, "Оп." + inventory,
    // "Д." + file), loading the levels on the way; adds what is missing as last
    // children, and selects the file node, which shows its documents. For the
    // fund tree only: callers check FundTreeShown() first.
    void SelectNavPath(const QString& FondText, const QString& OpisText, const QString& UnitText);
    // Makes the path of a newly stored document show in the fund tree, texts as
    // for SelectNavPath, reading and selecting nothing: the first missing node
    // under a loaded one is added last, as an unloaded node (its own levels are
    // read at its first expansion), and a new fund opens "Все фонды"; a level not
    // yet read finds the path when it is. For the fund tree only.
    void AddNavPath(const QString& FondText, const QString& OpisText, const QString& UnitText);
    // Opens the documents query if closed, shows its count in panel 0 and the
    // breadcrumb of FCurFond/FCurOpis/FCurUnit (or the tree's first node) in the caption.
    void UpdateStatus();
    // Whether the fund tree is the one shown: "Навигатор" and "Фондовый" both checked.
    bool FundTreeShown() const;

    // Handlers of the tree; the mode commands exchange the fund pair and the topic pair.
    // Expanding loads a node's children once (one query); a failed read is shown
    // and keeps the placeholder, so the next expansion asks again.
    void tvNavTreeExpanding(QTreeWidgetItem* Node);
    void TopicTreeExpanding(QTreeWidgetItem* Node);
    // Selecting filters the documents query by the node (the fund tree also sets
    // its order, FCurFond/FCurOpis/FCurUnit and the caption). False when the
    // node stands for nothing or the server refused: the grid then keeps its
    // previous fragment and rows, and the error has been shown.
    bool tvNavTreeChange(QTreeWidgetItem* Node);
    bool TopicTreeChange(QTreeWidgetItem* Node);
    // "Фондовый" and "Тематический": rebuild that tree and take its handlers;
    // the grid, the count and the caption stay until a node is selected.
    void actFondsExecute();
    void actTopicsExecute();
    // The grid's title marker as the documents query's client order.
    void MainGridSortMarkingChanged();
    // "Показать полный список": no fragment, no year filter, the first node selected.
    void N4Click();
    // Wires the tree, the mode commands, the grid's titles and N4; once, at construction.
    void ConnectNavigation();

    using NavExpandingHandler = void (TMainFrm::*)(QTreeWidgetItem*);
    using NavChangeHandler = bool (TMainFrm::*)(QTreeWidgetItem*);
    NavExpandingHandler FNavExpanding = &TMainFrm::tvNavTreeExpanding;
    NavChangeHandler FNavChange = &TMainFrm::tvNavTreeChange;

    // ---- search bar and filters (Main_Search.cpp) ----
    // Wires the search box, the year combo and box, the "Фильтр" menu and the
    // advanced search command to the handlers below; once, at construction.
    void ConnectSearch();
    // The search box. Entering it drops the placeholder "Поиск ...". Esc shows all
    // documents; Enter searches titles for the words of three or more characters
    // typed (for one phrase between double quotes), with the year combo and box.
    // Key is a Qt::Key; true when the box must not see it any more.
    void edSearchEnter();
    bool edSearchKeyPress(int Key);
    // The year combo and box: a client-side filter on the documents' year, lifted
    // by "не важен" or an empty box.
    void cbYearChange();
    void edYearChange();
    // The "Фильтр" menu: each sets its WHERE fragment and shows the count.
    void actEmptyContentExecute();
    void actFullContentExecute();
    void actHasImageExecute();
    void actNoImageExecute();
    void actTodayExecute();
    void actYesterdayExecute();
    void actWeekExecute();
    void actMonthExecute();
    void actYearExecute();
    void actShowAllExecute();
    // "Расширенный поиск": the dialog sets the fragment; the count follows.
    void actAdvSearchExecute();
    // Sets the documents' WHERE fragment; a fragment the server rejects is shown
    // as an error, the previous one and its rows stay, and the result is false.
    bool SetDocumentsFilter(const QString& Fragment);
    void ApplyMenuFilter(const QString& Fragment);
    // "Документов: " and the number of rows in the first status panel.
    void ShowDocumentCount();
    // The card of a new document, current in the grid; after "ОК" the fund tree,
    // when shown, selects the document's file.
    void ShowNewDocument();

    // ---- document commands (Main_Documents.cpp) ----
    // "Новый документ ...": a new row started from the current document's address
    // and next sheet, confirmed or dropped on the card; after "ОК" the fund tree,
    // when shown, selects the new document's file.
    void actNewItemExecute();
    // "Карточка", a double-click on a row and Enter in the grid (both reach
    // MainGridDblClick): the card of the current document, the content editor closed.
    void N2Click();
    void MainGridDblClick();
    // "Открыть эл. копию": the document's current copy, written owner-only into
    // the work folder and opened with the desktop's program. A document without a
    // copy, or a copy that is a program, script or desktop entry, gets a message instead.
    void N1Click();
    // "Открыть содержание" and "Вид" > "Содержание": the content editor, modeless.
    void miShowContentsClick();
    // "Удалить", and Del while the grid has the focus: after one confirmation, the
    // selected documents when two or more are selected, else the current one, with
    // their copies.
    void miDeleteClick();
    // The confirmation of deleting count documents, naming how many when more than one.
    static QString DeleteQuestion(int count);
    // Before the grid's menu opens: the copy entry only for documents with a copy.
    void PopupMenu1Popup();
    // Wires the commands above; once, at construction.
    void ConnectDocumentCommands();
    // Whether a file would run as a program if the desktop opened it: an
    // executable, a script or a desktop entry, by its extension or its content.
    static bool IsProgramFile(const QString& Path);

    // ---- acquisition, export, selection commands ----

    // ---- export, report, backup and reference-book commands (Main_Exports.cpp) ----
    // "Печать описи": dlgSave, then the inventory of FCurFond/FCurOpis (the
    // current document's when either is empty) into the chosen file, opened in
    // LibreOffice Writer, else with the file's own program. A missing template
    // is reported and nothing is opened.
    void actOpisExecute();
    // "Резервная копия ...": a save dialog made for each use, then the whole
    // database into the chosen file under the busy box; the success message only
    // once the file is complete.
    void actBackupExecute();
    // "Отчёт по введенной информации": the period dialog, then the report over
    // that period (the day after its last day as the end), or over all time.
    void actReportExecute();
    // "Справочник": the reference books editor, modally; the result is ignored.
    void actVocabExecute();
    // The busy text of the backup.
    static const QString BackupBusyText;
    // Wires the commands above; once, at construction.
    void ConnectExportCommands();

    // ---- selection commands (Main_Selection.cpp) ----
    // Before the grid's menu opens, after the copy entry: "Удалить из подборки"
    // when the current document is in the selection, else "Добавить в подборку".
    void PopupMenu1SelectionEntries();
    // "Добавить в подборку": the current document into the selection, which shows.
    void miSelectClick();
    // "Добавить все в подборку": every document of the grid, in the grid's order,
    // whether already selected or not; the current row stays where it is.
    void miSelectAllClick();
    // "Удалить из подборки": the current document out of the selection.
    void miRemoveFromClick();
    // "Подборки": shows the selection window.
    void actSelectExecute();
    // Wires the commands above; once, at construction, after the document commands.
    void ConnectSelectionCommands();

    // ---- documents from outside (Main_Acquisition.cpp) ----
    // "Открыть документ ...": a file chosen in DBMod.dlgPhoto becomes a new
    // document (address and title from its name), then its card.
    void actNewFileExecute();
    // "Сканировать документ ...": the scan set-up, then a page scanned into a new
    // document after the current one (the busy box's "Отмена" stops the device),
    // then its card; a cancelled scan shows nothing.
    void actNewScannerExecute();
    // "Импорт из папки ...": every regular file of a chosen folder, in the file
    // system's order, becomes a document; files are read and encoded on worker
    // threads while the catalogue is written here in order. No other command runs
    // meanwhile; "Прервать" or Esc stops after the current file. The message counts
    // the documents imported and names the files that failed.
    void actImportExecute();
    // Wires the commands above; once, at construction.
    void ConnectAcquisitionCommands();

    // ---- the card's questions (Main_Card.cpp) ----
    // "Выберите тематику" (TopicFrm); false when it is missing or cancelled.
    bool ChooseTopics(QString& TopicList, QString& TopicNames) override;
    // The busy box (PlzWaitFrm) with the message and, while Work runs, "Отмена".
    void RunUnderBusyBox(const QString& Message, const std::function<void(Tasks::Progress&)>& Work) override;

    // ---- web exhibition (Main_Gallery.cpp) ----
    // Bound to no control: the exhibition of the grid's documents through
    // MakeGalleryFromWizard, always with a page per document.
    void actGalleryExecute();

signals:
    // The window was closed: the program ends.
    void FormClosed();

public:
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createLayout();
    void createGridMenu();
    // Controls bound to the data module's data sources; done once both exist.
    void linkDataModule();
    // The changes of view-only work, once for the whole run.
    void SetViewOnlyMode();
    void centreOnScreen();
    // Gives the details box a client area of the given width or height.
    void setDetailsClientWidth(int width);
    void setDetailsClientHeight(int height);

    bool m_shown = false;     // the first showing has run
    bool m_activated = false; // the first activation has run
    bool m_closed = false;    // closed from the first showing: it never appears
    bool m_linked = false;
    bool m_openMaximized = false; // the last session ended maximised
};

extern TMainFrm* MainFrm;

// Whether the id is one of the items of a selection's list (ids joined with ", "):
// the list is the id alone, ends with " " + id, begins with id + ",", or holds
// " " + id + ",".
bool IdInList(int Id, const QString& List);

namespace Data {
class Query;
}

// The exhibition command of the main window and of the selection window
// (Main_Gallery.cpp): the exhibition wizard; after "Создать", when the chosen
// folder already holds files, the question whether to write into it; then the
// exhibition of Documents under the busy box, no other command running
// meanwhile, and the index page it wrote opened with the desktop's browser.
// AlwaysSinglePages makes a page per document whatever the wizard says.
// Failures throw, for the caller's error box; the busy box is gone by then.
void MakeGalleryFromWizard(QWidget* Owner, Data::Query* Documents, bool AlwaysSinglePages);
