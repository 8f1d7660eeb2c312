#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QAction;
class QActionGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;
class CardHost;

namespace Widgets {
class DbCheckBox;
class DbDateEdit;
class DbEdit;
class DbLookupCombo;
class DbMemo;
}

// Pages under tabs whose user may be refused a change of page: a tab chosen with
// the mouse or the keyboard is asked about through `changing` (given the page
// index wanted) before its page is shown, and stays unchosen when the answer is
// false. Changes made by the program are not asked about. Hidden tabs are skipped.
class CardPageControl : public QWidget {
    Q_OBJECT
public:
    explicit CardPageControl(QWidget* parent = nullptr);

    int addPage(QWidget* page, const QString& caption);
    int count() const;
    QWidget* page(int index) const;
    int indexOf(const QWidget* page) const;

    int currentIndex() const;
    QWidget* currentPage() const;
    void setCurrentIndex(int index);
    void setCurrentPage(QWidget* page) { setCurrentIndex(indexOf(page)); }

    // A hidden page has no tab; when it is the page shown, the first visible one
    // takes its place.
    void setPageVisible(QWidget* page, bool visible);
    bool isPageVisible(const QWidget* page) const;
    // A disabled page keeps its tab, greyed, which cannot be chosen.
    void setPageEnabled(QWidget* page, bool enabled);
    bool isPageEnabled(const QWidget* page) const;

    QTabBar* tabBar() const { return m_tabs; }

    std::function<bool(int index)> changing;

signals:
    void currentChanged(int index);

private:
    void tabChosen(int index);
    void show(int index);

    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    bool m_programChange = false;
};

// "Карточка документа": the modal card of the current row of DBMod->myDocs, for
// viewing, creating and editing one document. Its controls are bound to the
// documents row and the document's content row; it asks the data module for
// everything it stores. Shown with ShowModal(): 1 after "ОК", 2 after any other
// way out.
class TUnitFrm : public QDialog {
    Q_OBJECT
public:
    explicit TUnitFrm(QWidget* parent = nullptr);
    ~TUnitFrm() override;

    // ---- pages --------------------------------------------------------------------
    CardPageControl* PageControl1;
    QWidget* tshGeneral;     // "Основное"
    QWidget* tshDescription; // "Краткое содержание"
    QWidget* tshImage;       // "Электронная копия"

    // "Основное"
    QGroupBox* gbGeneral; // "Общая информация"
    QLabel* lblFond;
    QLabel* lblOpis;
    QLabel* lblUnit;
    QLabel* lblLists;
    QLabel* lblDocType;
    QLabel* lblDocNum;
    QLabel* lblDocDate;
    QLabel* lblAuthority;
    QLabel* lblParagraph; // hidden, as edParagraph
    QLabel* lblTitle;
    QLabel* lblTopics;
    Widgets::DbEdit* edFond;
    Widgets::DbEdit* edOpis;
    Widgets::DbEdit* edUnit;
    Widgets::DbEdit* edLists;
    Widgets::DbLookupCombo* cbDocType;   // from the list only
    Widgets::DbEdit* edDocNum;
    Widgets::DbDateEdit* edDocDate;
    Widgets::DbLookupCombo* cbAuthority; // from the list, or typed
    Widgets::DbEdit* edParagraph;
    Widgets::DbMemo* edTitle;
    QLineEdit* edTopics;            // the names of the document's topics, not bound
    QAction* edTopicsEditButton;    // its ellipsis button: the topic picker
    Widgets::DbCheckBox* chbAccess;

    // "Краткое содержание"
    QGroupBox* gbDescription; // "Краткое изложение, ключевые слова"
    Widgets::DbMemo* edAnnotation;

    // "Электронная копия": the copies of the document, one at a time, in the
    // order they were stored (UnitFrmUnit_Image.cpp)
    QToolButton* btnOpenPic;   // "Вставить фотографию из файла"
    QToolButton* btnScan;      // "Получить фотографию со сканера"
    QToolButton* btnCopy;      // "Копировать"
    QToolButton* btnSave;      // "Сохранить в файл"
    QToolButton* btnPrint;     // "Распечатать"
    QToolButton* btnDel;       // "Удалить"
    QToolButton* btnNextImage;
    QToolButton* btnPrevImage;
    QFrame* Panel1;            // "Нет электронной копии" while no picture covers it
    QLabel* lblNoCopy;         // that caption
    QLabel* imgPhoto;          // the picture, centred at its own size
    std::unique_ptr<QPrinter> dlgPrinter; // the printer chosen last

    // ---- buttons and the copy-mode menu ----------------------------------------
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnContent;
    QPushButton* btnSameUnit;
    QToolButton* btnMenu;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    QMenu* pmNewDoc;
    QActionGroup* grpNewDocMode;
    QAction* pmiCopyBase; // "копировать Ф.О.Д."
    QAction* pmiCopyAll;  // "копировать всё"
    QAction* pmiBlank;    // "не копировать", marked at start

    // 1 after "ОК", 2 otherwise.
    int ShowModal() { return exec(); }

    // Where a new document the card stored is filed: its fund, inventory and file
    // as last stored.
    struct StoredAddress {
        qint64 Id = 0;
        QString Fond;
        QString Opis;
        QString Unit;
    };
    // The new documents stored since the card was last shown, in the order stored,
    // whatever its result: one stored by "Новая запись", a page change,
    // "Содержание" or a scan stays stored after "Отмена".
    const QList<StoredAddress>& StoredNewDocuments() const { return m_storedNew; }

    // The window that answers the card's questions (topics, the busy box while
    // it scans); none leaves the topics as they are and scans without a box.
    void SetHost(CardHost* Host) { m_host = Host; }

    // True when the seven required fields all show text. Otherwise, unless Silent,
    // first the warning naming the empty ones.
    bool CheckRequiredFields(bool Silent);
    // The labels of the required fields that show no text, in the card's order.
    QStringList EmptyRequiredFields() const;

    // Refreshes the electronic-copy page for the current copy.
    void ShowThumbnail();

    // The card's part of view-only work, once after the login: no new records, no
    // OK, no topics or summary to change, the electronic-copy page disabled.
    void ApplyViewOnlyMode();

    // ---- handlers ------------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormClose();
    void btnOkClick();
    void btnCancelClick();
    // Whether the user may go to another page.
    bool PageControl1Changing(int NewIndex);
    void btnPrevClick();
    void btnNextClick();
    void btnSameUnitClick();
    void btnMenuClick();
    void btnContentClick();
    void edFondExit();
    void edOpisExit();
    void edUnitExit();
    void edTopicsEditButtons0Click();
    // the electronic-copy page
    void tshImageShow();
    void btnNextImageClick();
    void btnPrevImageClick();
    void btnOpenPicClick();
    void btnScanClick();
    void btnCopyClick();
    void btnDelClick();
    void btnSaveClick();
    void imgPhotoDblClick();
    void btnPrintClick();

    static constexpr int HelpContext = 1124;
    static constexpr int HelpContextPages = 1121;
    static constexpr int HelpContextImage = 1122;

public slots:
    // Esc, the title bar's close button and "Отмена" alike.
    void reject() override;
    void done(int result) override;
    // Sized from its fonts before it is placed, so that it opens centred.
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createPages();
    void createGeneralPage();
    void createDescriptionPage();
    void createImagePage();
    void createButtons();
    void linkDataModule();
    // The handler runs when the button is clicked, its failures reported.
    void runOnClick(QAbstractButton* button, void (TUnitFrm::*handler)());

    // Writes what the user typed but has not left yet, normalising an address
    // field as leaving it would. False when a value could not be written.
    bool commitEdits();
    // Posts the documents row when it is being changed, after the required-field
    // check. False (nothing posted) when the check fails.
    bool postCheckedDocument();
    // Posts the documents row, noting where a new document went.
    void postDocument();
    // Fund upper case, inventory and file lower case, blanks removed.
    void normaliseAddressField(Widgets::DbEdit* edit, bool upper);
    void moveDocument(bool forward);
    // Caption and topics of the current document.
    void showDocumentHeader();
    // Hides the summary and copy pages of a restricted document in view-only work.
    void applyAccessRule();
    // The summary of a document without a content row starts one when the user
    // enters the box, and drops it again when nothing was written.
    void startSummaryRow();
    void dropUnwrittenSummaryRow();
    void fitSize();
    // The electronic-copy page without a picture.
    void showNoPicture();
    // The copies read again, the newest shown.
    void showNewestCopy();
    // A copy that is no picture (a PDF kept as it came) printed by the desktop.
    void printThroughDesktop();

    QWidget* m_buttonPanel = nullptr;
    CardHost* m_host = nullptr;
    QList<StoredAddress> m_storedNew;
    bool m_linked = false;
};

extern TUnitFrm* UnitFrm;
