#pragma once

#include "Platform/Shell/FileDialog.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QToolBar;
class QToolButton;
namespace Widgets {
class StatusPanels;
}

namespace Data {
class DataSource;
class Query;
}
namespace Widgets {
class DataGrid;
}

// The selection window: one named set of documents collected by the user, listed
// in its own grid, kept in a small text file (the name, CR LF, the ids joined
// with ", ", in Windows-1251), exported as an HTML list or as the documents'
// files, printed as a list. Created once at start-up; closing it only hides it,
// so the selection lives for the whole run. It also owns the program's pictures
// for commands (ilActions), which the main window uses.
class TSelectionForm : public QWidget {
    Q_OBJECT
public:
    explicit TSelectionForm(QWidget* parent = nullptr);
    ~TSelectionForm() override;

    // ---- components -----------------------------------------------------------------
    Data::Query* mySelect;      // "SELECT * FROM documents" on the selection's ids; closed when empty
    Data::DataSource* srcSelect;
    Widgets::DataGrid* grSelection;
    Widgets::StatusPanels* sbSelStatus;  // 0: the count; 1: the file's path or the export's progress
    QToolBar* ActionToolBar1;
    QToolButton* btnExport;     // runs the export variant chosen last; its arrow lists them
    QToolButton* btnRemove;
    QAction* actNew;
    QAction* actOpen;
    QAction* actSave;
    QAction* actPrint;
    QAction* actExport;
    QAction* actDocs;
    QAction* actDocwImg;        // hidden: nothing shows it
    QAction* actFiles;
    QAction* actGallery;        // hidden: nothing shows it
    QAction* actRemove;
    QActionGroup* grpExport;    // actDocs, actDocwImg, actFiles
    FileDialog dlgOpen;
    FileDialog dlgSave;         // shared by Save and the HTML list; each sets it up before use
    QList<QIcon> ilActions;

    // The selection: document ids in decimal joined with ", ", in the order added,
    // an id possibly twice; empty for the empty selection.
    QString FIdList;

    // ---- operations for other windows ----------------------------------------------
    // Appends one id or a list of them and refreshes the grid and the count; the
    // window is not shown and the saved state is unchanged. Anything but decimal
    // ids separated by commas is refused with std::invalid_argument.
    void AddDocuments(const QString& Ids);
    // Takes one occurrence of the id out (the last entry first, then the first,
    // then the first inner one) and refreshes the grid and the count.
    void RemoveDocument(int Id);
    // Before the program ends: when a selection with documents was not saved,
    // asks whether to save it (Yes/No/Cancel). False when the user cancelled,
    // here or in the save dialog: the program goes on.
    bool QueryEndSession();

    // Shows the window in front of the others, with the keyboard: adding
    // documents to a selection open behind the main window brings it forward.
    void ShowInFront();

    QString SelectionName() const { return FSelectionName; }
    QString FileName() const { return FFileName; }
    bool Saved() const { return FSaved; }
    // The export variant that the Export button runs now.
    QAction* ExportVariant() const { return m_exportVariant; }

    // ---- the window's commands -------------------------------------------------------
    void actNewExecute();
    void actOpenExecute();
    // True when the selection was written; false when the dialog was cancelled.
    bool actSaveExecute();
    void actPrintExecute();
    void actExportExecute();
    void actDocsExecute();
    void actDocwImgExecute();
    void actFilesExecute();
    void actRemoveExecute();
    void grSelectionSortMarkingChanged();
    // A double-click on a row: the viewer on the selection's documents, from that row.
    void grSelectionDblClick();
    // Closing: true when the window may hide.
    bool FormCloseQuery();

    void setVisible(bool visible) override;

    // ---- entries for the viewer and the exhibition -----------------------------------
    // Shows the image viewer on mySelect from its current row; reached from the
    // grid's double-click when the selection has a row. Defined in
    // SelectionFrmUnit_Viewer.cpp.
    void ShowViewer();
    // "На сайт": the exhibition wizard, then the exhibition of the selection's
    // documents. Defined in SelectionFrmUnit_Gallery.cpp.
    void actGalleryExecute();

    static constexpr int HelpContext = 1123;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A selection file read and checked, before anything of the open selection changes.
    struct SelectionFile {
        QString name;
        QString ids;
    };
    // Reads the file; a file that is not a selection is said in a message and gives nothing.
    std::optional<SelectionFile> readSelectionFile(const QString& path);
    // The question asked before an unsaved selection is dropped; true to go on.
    // Asked with Yes/No/Cancel or Yes/No; Yes saves, and a cancelled save stops.
    bool askToSave(bool withCancel);
    // Applies the list to the query and shows the count.
    void applyIdList();
    void showCount();
    void setExportVariant(QAction* variant);
    // Writes the list of the selection to path; false after telling the user.
    bool writeList(const QString& path, bool withImages);
    bool chooseListFile();
    // Opens a saved list with the desktop's browser; a failure names the file.
    void openList(const QString& path);
    // Runs an export with its progress texts in panel 1, no other command meanwhile.
    void runExport(const std::function<void()>& work);
    void createActions();
    void createLayout();
    // The first showing's place: the top-left corner of the screen's available
    // area, lowered below the main window's menu bar where it would cover it.
    void placeOnFirstShowing();

    QString FSelectionName;
    QString FFileName;
    bool FSaved = false;
    QAction* m_exportVariant = nullptr;
    bool m_placed = false;
};

extern TSelectionForm* SelectionForm;
