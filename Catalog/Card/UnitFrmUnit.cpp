// The document card: one document's fields, its summary and its electronic
// copies, with the rules that keep what the card stores complete and tidy.
#include "Catalog/Card/UnitFrmUnit.h"

#include "Catalog/Card/CardHost.h"
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/DbCheckBox.h"
#include "Platform/Widgets/DbDateEdit.h"
#include "Platform/Widgets/DbEdit.h"
#include "Platform/Widgets/DbLookupCombo.h"
#include "Platform/Widgets/DbMemo.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QAction>
#include <QActionGroup>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>

#include <tuple>

TUnitFrm* UnitFrm = nullptr;

namespace {

// The width and height, in pixels, that fitSize keeps for the card unless a larger font needs more
// room.
constexpr int ClientWidth = 574;
constexpr int ClientHeight = 458;
// The pixel size of the design font, used both for the window and for the field labels on the
// general page.
constexpr int DesignPixelSize = 12; // Tahoma 9 points

// Sets the object name and hands back the same pointer, so a widget can be created and named in
// one expression.
template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// The picture of an ellipsis button: three dots in the text colour.
QIcon ellipsisIcon(const QWidget* widget)
{
    // A transparent 16 × 16 pixmap takes its colour and font from the given widget, so the dots
    // match the field they sit in.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(widget->palette().color(QPalette::Text));
    painter.setFont(widget->font());
    painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("..."));
    return QIcon(pixmap);
}

// Quits a local event loop once its window is hidden.
class HideWatcher : public QObject {
public:
    // The watcher is a child of the window, so it is destroyed with the window. It filters the
    // window's own events.
    HideWatcher(QWidget* window, QEventLoop* loop) : QObject(window), m_loop(loop) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop->quit();
        // Returning false lets the hide event reach the window as usual; the watcher only observes
        // it.
        return false;
    }

private:
    QEventLoop* m_loop;
};

// Shows a window and waits until it is closed, the rest of the program blocked
// meanwhile. A dialog runs its own loop; any other window gets one here.
void showModally(QWidget* window)
{
    // A dialog's exec already blocks and returns once the dialog closes, so nothing more is needed
    // here.
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->exec();
        return;
    }
    // The window's own modality is remembered so it can be restored once the loop ends.
    const Qt::WindowModality before = window->windowModality();
    window->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The window may be deleted while the loop runs; the destroyed connection then ends the loop,
    // and the guard tells whether the window still exists afterwards.
    QPointer<QWidget> guard(window);
    auto* watcher = new HideWatcher(window, &loop);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->show();
    loop.exec(QEventLoop::DialogExec);
    // If the window was destroyed, the watcher went with it as its child. Only a live window has
    // its watcher deleted and its modality restored.
    if (guard) {
        delete watcher;
        window->setWindowModality(before);
    }
}

} // namespace

// ---- page control -------------------------------------------------------------------

CardPageControl::CardPageControl(QWidget* parent)
    : QWidget(parent), m_tabs(new QTabBar(this)), m_pages(new QStackedWidget(this))
{
    // The tab bar has no base line and does not stretch its tabs; the stacked pages below carry
    // the frame.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    // Every tab whole: the window grows with the font instead.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_pages->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_pages, 1);
    // Every change of the tab bar passes through tabChosen, which may refuse it before any page is
    // shown.
    connect(m_tabs, &QTabBar::currentChanged, this, &CardPageControl::tabChosen);
}

int CardPageControl::addPage(QWidget* page, const QString& caption)
{
    // While the flag is set, tabChosen ignores the tab bar's signal, so adding a tab never counts
    // as a user's choice. It is restored when the scope ends.
    QScopedValueRollback program(m_programChange, true);
    m_pages->addWidget(page);
    const int index = m_tabs->addTab(caption);
    // Keeps the stack on the page the tab bar shows. show emits only when the page really changes.
    show(m_tabs->currentIndex());
    return index;
}

int CardPageControl::count() const { return m_pages->count(); }
QWidget* CardPageControl::page(int index) const { return m_pages->widget(index); }
// QStackedWidget::indexOf takes a non-const pointer, hence the cast; the page itself is not
// changed.
int CardPageControl::indexOf(const QWidget* page) const { return m_pages->indexOf(const_cast<QWidget*>(page)); }
int CardPageControl::currentIndex() const { return m_pages->currentIndex(); }
QWidget* CardPageControl::currentPage() const { return m_pages->currentWidget(); }

void CardPageControl::setCurrentIndex(int index)
{
    // An index outside 0..count()-1 is ignored, so the tab bar and the stack never disagree.
    if (index < 0 || index >= count())
        return;
    {
        // The flag keeps tabChosen from treating this programmatic move as a user's choice. show
        // then switches the stack and emits currentChanged.
        QScopedValueRollback program(m_programChange, true);
        m_tabs->setCurrentIndex(index);
    }
    show(index);
}

void CardPageControl::setPageVisible(QWidget* page, bool visible)
{
    const int index = indexOf(page);
    if (index < 0)
        return;
    {
        QScopedValueRollback program(m_programChange, true);
        m_tabs->setTabVisible(index, visible);
    }
    // Hiding a page that is not shown, or showing one, needs nothing more. Hiding the shown page
    // moves to the first tab still visible.
    if (visible || index != currentIndex())
        return;
    // Example: with pages 0, 1 and 2 and page 2 shown and then hidden, page 0 is shown if its tab
    // is visible. The changing callback is not asked. If no tab is visible, the shown page stays.
    for (int i = 0; i < count(); ++i) {
        if (m_tabs->isTabVisible(i)) {
            setCurrentIndex(i);
            return;
        }
    }
}

bool CardPageControl::isPageVisible(const QWidget* page) const
{
    const int index = indexOf(page);
    return index >= 0 && m_tabs->isTabVisible(index);
}

void CardPageControl::setPageEnabled(QWidget* page, bool enabled)
{
    const int index = indexOf(page);
    if (index < 0)
        return;
    // Both the tab and the page are disabled, so the page's controls cannot be reached through the
    // tab or through the focus chain.
    m_tabs->setTabEnabled(index, enabled);
    page->setEnabled(enabled);
}

bool CardPageControl::isPageEnabled(const QWidget* page) const
{
    const int index = indexOf(page);
    return index >= 0 && m_tabs->isTabEnabled(index);
}

// The tab bar has moved already: it goes back to the page shown until the change
// is allowed, so a refused change leaves no trace.
void CardPageControl::tabChosen(int index)
{
    // Moves made by the program, an index of -1 (no tab), and a click on the tab already shown are
    // left alone.
    if (m_programChange || index < 0 || index == currentIndex())
        return;
    {
        QScopedValueRollback program(m_programChange, true);
        // The bar goes back first, so a refusal, or an error in changing, leaves the old tab
        // marked.
        m_tabs->setCurrentIndex(currentIndex());
    }
    // With no changing callback set, every change is allowed.
    if (changing && !changing(index))
        return;
    // Moves the bar, under the flag, and the stack to the chosen page, and emits currentChanged.
    setCurrentIndex(index);
}

void CardPageControl::show(int index)
{
    // An index of -1, or the page already shown, changes nothing, so currentChanged fires only on
    // a real change.
    if (index < 0 || index == m_pages->currentIndex())
        return;
    m_pages->setCurrentIndex(index);
    emit currentChanged(index);
}

// ---- the card: construction ---------------------------------------------------------

TUnitFrm::TUnitFrm(QWidget* parent) : QDialog(parent), dlgPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("UnitFrm"));
    // A placeholder title; FormShow replaces it with the current document's title each time the
    // card opens.
    setWindowTitle(QStringLiteral("Карточка документа"));
    // A fixed-size dialog with no context-help button in its title bar.
    setWindowFlags((windowFlags() | Qt::MSWindowsFixedSizeDialogHint) & ~Qt::WindowContextHelpButtonHint);
    setFont(Widgets::designFont(DesignPixelSize));
    Help::setContext(this, HelpContext);

    // The pages and buttons must exist before the layout and the tab order below, which both use
    // them.
    createPages();
    createButtons();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(m_buttonPanel);

    // Tab order: the pages first, then the buttons from left to right.
    QWidget* order[] = {PageControl1->tabBar(), edFond, edOpis, edUnit, edLists, cbDocType, edDocNum, edDocDate,
                        cbAuthority, edTitle, edTopics, chbAccess, edAnnotation, btnPrev, btnNext, btnContent,
                        btnSameUnit, btnMenu, btnOk, btnCancel};
    // Each widget is chained to the next one: the tab bar, then edFond and the other fields, and
    // btnCancel last. The hidden edParagraph is left out.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    fitSize();
    // linkDataModule does nothing while DBMod is still null. FormShow calls it again, so the link
    // is made on the first showing at the latest.
    FormCreate();
    linkDataModule();
}

TUnitFrm::~TUnitFrm() = default;

void TUnitFrm::createPages()
{
    PageControl1 = named(new CardPageControl(this), "PageControl1");
    createGeneralPage();
    createDescriptionPage();
    createImagePage();

    PageControl1->addPage(tshGeneral, QStringLiteral("Основное"));
    PageControl1->addPage(tshDescription, QStringLiteral("Краткое содержание"));
    PageControl1->addPage(tshImage, QStringLiteral("Электронная копия"));
    // The callback reports any error itself. If PageControl1Changing fails before setting allowed,
    // allowed stays false and the tab change is refused.
    PageControl1->changing = [this](int index) {
        bool allowed = false;
        RunReportingErrors(this, [&] { allowed = PageControl1Changing(index); });
        return allowed;
    };
    // The image page is refreshed each time it becomes the shown page, not only the first time.
    connect(PageControl1, &CardPageControl::currentChanged, this, [this](int index) {
        if (PageControl1->page(index) == tshImage)
            RunReportingErrors(this, [this] { tshImageShow(); });
    });
}

void TUnitFrm::createGeneralPage()
{
    // The page is created without a parent; addPage puts it into the stacked widget, which takes
    // ownership of it.
    tshGeneral = named(new QWidget, "tshGeneral");
    Help::setContext(tshGeneral, HelpContextPages);
    gbGeneral = named(new QGroupBox(QStringLiteral("Общая информация"), tshGeneral), "gbGeneral");
    auto* page = new QVBoxLayout(tshGeneral);
    page->setContentsMargins(2, 2, 2, 2);
    page->addWidget(gbGeneral);

    // Labels over their controls, the controls' left edges at 12, 140, 250 and 384.
    auto* grid = new QGridLayout(gbGeneral);
    grid->setContentsMargins(9, 6, 4, 8); // with the box's own frame, the first edge at 12
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(2);
    // The minimum widths 128, 110 and 134 give the left edges: 12 + 128 = 140, 140 + 110 = 250,
    // 250 + 134 = 384. Column 3 takes whatever width is left.
    grid->setColumnMinimumWidth(0, 128);
    grid->setColumnMinimumWidth(1, 110);
    grid->setColumnMinimumWidth(2, 134);
    grid->setColumnStretch(3, 1);

    // Field labels keep the design font when the pages' font grows.
    auto label = [this](const char* name, const char* caption, QWidget* buddy) {
        auto* l = named(new QLabel(QString::fromUtf8(caption), gbGeneral), name);
        l->setFont(Widgets::designFont(DesignPixelSize));
        l->setBuddy(buddy);
        return l;
    };
    // A width of 0 leaves a widget at its natural width, which is what the labels use. Span lets a
    // widget cover several columns.
    auto place = [grid](QWidget* widget, int row, int column, int width, int span = 1) {
        if (width > 0)
            widget->setFixedWidth(width);
        grid->addWidget(widget, row, column, 1, span, Qt::AlignLeft | Qt::AlignVCenter);
    };

    edFond = named(new Widgets::DbEdit(gbGeneral), "edFond");
    edOpis = named(new Widgets::DbEdit(gbGeneral), "edOpis");
    edUnit = named(new Widgets::DbEdit(gbGeneral), "edUnit");
    edLists = named(new Widgets::DbEdit(gbGeneral), "edLists");
    cbDocType = named(new Widgets::DbLookupCombo(gbGeneral), "cbDocType");
    cbDocType->setMode(Widgets::DbLookupCombo::Mode::ChoiceOnly);
    edDocNum = named(new Widgets::DbEdit(gbGeneral), "edDocNum");
    edDocDate = named(new Widgets::DbDateEdit(gbGeneral), "edDocDate");
    cbAuthority = named(new Widgets::DbLookupCombo(gbGeneral), "cbAuthority");
    cbAuthority->setMode(Widgets::DbLookupCombo::Mode::ChoiceOrTyping);
    edParagraph = named(new Widgets::DbEdit(gbGeneral), "edParagraph");
    edTitle = named(new Widgets::DbMemo(gbGeneral), "edTitle");
    edTitle->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edTopics = named(new QLineEdit(gbGeneral), "edTopics");
    edTopics->setReadOnly(true);
    // The trailing action is the ellipsis button. The line itself is read-only, so the topics
    // change only through the chooser.
    edTopicsEditButton = edTopics->addAction(ellipsisIcon(edTopics), QLineEdit::TrailingPosition);
    edTopicsEditButton->setObjectName(QStringLiteral("edTopicsEditButton"));
    edTopicsEditButton->setToolTip(QStringLiteral("Тематика"));
    chbAccess = named(new Widgets::DbCheckBox(QStringLiteral("Ограниченный доступ"), gbGeneral), "chbAccess");

    lblFond = label("lblFond", "Фонд", edFond);
    lblOpis = label("lblOpis", "Опись", edOpis);
    lblUnit = label("lblUnit", "Дело", edUnit);
    lblLists = label("lblLists", "Листы", edLists);
    lblDocType = label("lblDocType", "Вид документа", cbDocType);
    lblDocNum = label("lblDocNum", "№", edDocNum);
    lblDocDate = label("lblDocDate", "От", edDocDate);
    lblAuthority = label("lblAuthority", "Орган власти, принявший документ", cbAuthority);
    lblParagraph = label("lblParagraph", "§ (п.)", edParagraph);
    lblTitle = label("lblTitle", "Заголовок документа", edTitle);
    lblTopics = label("lblTopics", "Тематика", edTopics);

    place(lblFond, 0, 0, 0);
    place(lblOpis, 0, 1, 0);
    place(lblUnit, 0, 2, 0);
    place(lblLists, 0, 3, 0);
    place(edFond, 1, 0, 89);
    place(edOpis, 1, 1, 77);
    place(edUnit, 1, 2, 93);
    place(edLists, 1, 3, 91);
    // Rows 2, 5, 8, 11 and 14 hold no widgets; each is a 6-pixel gap between groups of fields.
    grid->setRowMinimumHeight(2, 6);
    place(lblDocType, 3, 0, 0, 2);
    place(lblDocNum, 3, 2, 0);
    place(lblDocDate, 3, 3, 0);
    place(cbDocType, 4, 0, 205, 2);
    place(edDocNum, 4, 2, 93);
    place(edDocDate, 4, 3, 162);
    grid->setRowMinimumHeight(5, 6);
    place(lblAuthority, 6, 0, 0, 4);
    place(cbAuthority, 7, 0, 533, 4);
    grid->setRowMinimumHeight(8, 6);
    place(lblTitle, 9, 0, 0, 4);
    place(edTitle, 10, 0, 534, 4);
    edTitle->setFixedHeight(112);
    grid->setRowMinimumHeight(11, 6);
    place(lblTopics, 12, 0, 0, 4);
    place(edTopics, 13, 0, 533, 4);
    grid->setRowMinimumHeight(14, 6);
    place(chbAccess, 15, 0, 0, 4);
    // The empty last row takes the spare height, so the fields stay packed at the top of the box.
    grid->setRowStretch(16, 1);

    // The paragraph number is kept in the row but never shown.
    lblParagraph->hide();
    edParagraph->hide();
}

void TUnitFrm::createDescriptionPage()
{
    tshDescription = named(new QWidget, "tshDescription");
    Help::setContext(tshDescription, HelpContextPages);
    gbDescription = named(new QGroupBox(QStringLiteral("Краткое изложение, ключевые слова"), tshDescription),
                          "gbDescription");
    auto* page = new QVBoxLayout(tshDescription);
    page->setContentsMargins(2, 2, 2, 2);
    page->addWidget(gbDescription);
    edAnnotation = named(new Widgets::DbMemo(gbDescription), "edAnnotation");
    edAnnotation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edAnnotation->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edAnnotation->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* box = new QVBoxLayout(gbDescription);
    box->addWidget(edAnnotation);
    // The focus-in filter and the exited signal work as a pair: entering the box may append a
    // content row, and leaving it drops that row if nothing was written.
    edAnnotation->installEventFilter(this);
    connect(edAnnotation, &Widgets::DbMemo::exited, this,
            [this] { RunReportingErrors(this, [this] { dropUnwrittenSummaryRow(); }); });
}

void TUnitFrm::createButtons()
{
    m_buttonPanel = new QWidget(this);
    auto button = [this](const char* name, const char* caption, const char* hint = nullptr) {
        auto* b = named(new QPushButton(QString::fromUtf8(caption), m_buttonPanel), name);
        // Enter in a field must not close the card or start a command.
        b->setAutoDefault(false);
        if (hint)
            b->setToolTip(QString::fromUtf8(hint));
        return b;
    };
    btnPrev = button("btnPrev", "<=-", "Предыдущий документ");
    btnNext = button("btnNext", "-=>", "Следующий документ");
    // The arrows need little room; the row then fits the card's design width.
    for (QPushButton* arrow : {btnPrev, btnNext})
        arrow->setFixedWidth(60);
    btnContent = button("btnContent", "Содержание");
    btnSameUnit = button("btnSameUnit", "Новая запись");
    btnMenu = named(new QToolButton(m_buttonPanel), "btnMenu");
    // The down-arrow button sits right after "Новая запись" with no spacing (see newRecord), so
    // the two read as one split button.
    btnMenu->setArrowType(Qt::DownArrow);
    btnMenu->setFixedWidth(16);
    btnOk = button("btnOk", "ОК");
    btnCancel = button("btnCancel", "Отмена");

    auto* row = new QHBoxLayout(m_buttonPanel);
    row->setContentsMargins(8, 6, 8, 8);
    row->addWidget(btnPrev);
    row->addWidget(btnNext);
    row->addSpacing(12);
    row->addWidget(btnContent);
    row->addSpacing(12);
    auto* newRecord = new QHBoxLayout;
    newRecord->setSpacing(0);
    newRecord->addWidget(btnSameUnit);
    newRecord->addWidget(btnMenu);
    row->addLayout(newRecord);
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    // The arrow button is given the push button's height only once that button has its caption and
    // font.
    btnMenu->setFixedHeight(btnSameUnit->sizeHint().height());

    pmNewDoc = named(new QMenu(this), "pmNewDoc");
    grpNewDocMode = new QActionGroup(this);
    // Exactly one mode is checked at a time. "не копировать" is the starting mode.
    grpNewDocMode->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    auto mode = [this](const char* name, const char* caption) {
        QAction* a = pmNewDoc->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        grpNewDocMode->addAction(a);
        // Choosing a mode marks it and starts a new record in it at once.
        connect(a, &QAction::triggered, this, [this] { RunReportingErrors(this, [this] { btnSameUnitClick(); }); });
        return a;
    };
    pmiCopyBase = mode("pmiCopyBase", "копировать Ф.О.Д.");
    pmiCopyAll = mode("pmiCopyAll", "копировать всё");
    pmiBlank = mode("pmiBlank", "не копировать");
    // Checked before runOnClick wires the buttons; setting it here does not start a new record.
    pmiBlank->setChecked(true);

    runOnClick(btnPrev, &TUnitFrm::btnPrevClick);
    runOnClick(btnNext, &TUnitFrm::btnNextClick);
    runOnClick(btnContent, &TUnitFrm::btnContentClick);
    runOnClick(btnSameUnit, &TUnitFrm::btnSameUnitClick);
    runOnClick(btnMenu, &TUnitFrm::btnMenuClick);
    runOnClick(btnOk, &TUnitFrm::btnOkClick);
    // Cancel goes through reject, so both the button and Escape run btnCancelClick.
    connect(btnCancel, &QPushButton::clicked, this, &TUnitFrm::reject);

    // Leaving any of the three address fields normalises its text: the fund in upper case, the
    // inventory and the file in lower case.
    auto onExit = [this](Widgets::DbEdit* edit, void (TUnitFrm::*handler)()) {
        connect(edit, &Widgets::DbEdit::exited, this, [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); });
    };
    onExit(edFond, &TUnitFrm::edFondExit);
    onExit(edOpis, &TUnitFrm::edOpisExit);
    onExit(edUnit, &TUnitFrm::edUnitExit);
    connect(edTopicsEditButton, &QAction::triggered, this,
            [this] { RunReportingErrors(this, [this] { edTopicsEditButtons0Click(); }); });
}

// Every command runs inside RunReportingErrors, so an error it raises is reported against the
// card.
void TUnitFrm::runOnClick(QAbstractButton* button, void (TUnitFrm::*handler)())
{
    connect(button, &QAbstractButton::clicked, this,
            [this, handler] { RunReportingErrors(this, [this, handler] { (this->*handler)(); }); });
}

void TUnitFrm::linkDataModule()
{
    // The link is made only once. While DBMod is null nothing is done, and a later call can still
    // make it.
    if (m_linked || !DBMod)
        return;
    m_linked = true;
    // Messages name the fields as the card's labels do; the date's label ("От")
    // says nothing alone.
    const std::tuple<Widgets::DbEdit*, const char*, QString> edits[] = {
        {edFond, "fnum", lblFond->text()},
        {edOpis, "onum", lblOpis->text()},
        {edUnit, "dnum", lblUnit->text()},
        {edLists, "list_nums", lblLists->text()},
        {edDocNum, "num", lblDocNum->text()},
        {edDocDate, "doc_date", QStringLiteral("Дата документа")},
        {edParagraph, "paragraph", lblParagraph->text()},
    };
    for (const auto& [edit, field, displayName] : edits) {
        edit->setDataSource(DBMod->srcDocs);
        edit->setDataField(QLatin1String(field));
        edit->setDisplayName(displayName);
    }
    // The list shows doctype_name and stores the matching id in the document's doctype column. The
    // authority list below works the same way.
    cbDocType->setListSource(DBMod->srcDocTypes, QStringLiteral("id"), QStringLiteral("doctype_name"));
    cbDocType->setDataSource(DBMod->srcDocs);
    cbDocType->setDataField(QStringLiteral("doctype"));
    cbAuthority->setListSource(DBMod->srcAuthority, QStringLiteral("id"), QStringLiteral("authority_name"));
    cbAuthority->setDataSource(DBMod->srcDocs);
    cbAuthority->setDataField(QStringLiteral("authority"));
    edTitle->setDataSource(DBMod->srcDocs);
    edTitle->setDataField(QStringLiteral("caption"));
    chbAccess->setDataSource(DBMod->srcDocs);
    chbAccess->setDataField(QStringLiteral("access"));
    // The summary is bound to the content source, not to the documents source like the fields on
    // the general page.
    edAnnotation->setDataSource(DBMod->srcContent);
    edAnnotation->setDataField(QStringLiteral("summary"));
}

// The window keeps its design size unless a larger pages' font needs more room.
void TUnitFrm::fitSize()
{
    Widgets::fitFixedSize(this, QSize(ClientWidth, ClientHeight));
}

void TUnitFrm::ApplyViewOnlyMode()
{
    btnSameUnit->hide();
    btnMenu->hide();
    btnOk->hide();
    btnCancel->setText(QStringLiteral("Закрыть"));
    edTopics->setReadOnly(true);
    edTopicsEditButton->setVisible(false);
    // The copies page stays visible but cannot be opened; applyAccessRule may still hide it.
    PageControl1->setPageEnabled(tshImage, false);
    // The content rows stay writable for the content editor's own rules, so the
    // summary box is closed here: view-only work changes nothing in the catalogue.
    edAnnotation->setReadOnly(true);
}

// ---- showing and closing --------------------------------------------------------------

void TUnitFrm::FormCreate() {}

void TUnitFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show the program asked for runs FormShow, so restoring a minimised card does not
    // reset the page or reopen the content.
    if (!event->spontaneous())
        RunReportingErrors(this, [this] { FormShow(); });
}

void TUnitFrm::setVisible(bool visible)
{
    // The size is refitted only when the card goes from hidden to shown.
    if (visible && !isVisible())
        fitSize();
    QDialog::setVisible(visible);
}

void TUnitFrm::FormShow()
{
    // The list of new documents stored is kept for one showing of the card only.
    m_storedNew.clear();
    linkDataModule();
    setWindowTitle(DBMod->GetDocTitle());
    PageControl1->setCurrentPage(tshGeneral);
    edTopics->setText(DBMod->GetTopicNames());
    // The content query is opened on each showing and closed again in FormClose.
    DBMod->myContent->open();
    applyAccessRule();
}

void TUnitFrm::applyAccessRule()
{
    const Data::Query* docs = DBMod->myDocs;
    // Pages are hidden only in view-only work, for an open document whose access value is 1 or
    // more. Example: in view-only work with access 1, the summary and copies pages and the content
    // button are hidden; outside view-only work all of them show.
    const bool restricted = ViewOnly && docs->isActive() && docs->fieldByName(QStringLiteral("access"))->asInteger() >= 1;
    PageControl1->setPageVisible(tshImage, !restricted);
    PageControl1->setPageVisible(tshDescription, !restricted);
    // The content button follows the summary page's visibility, so both appear or vanish together.
    btnContent->setVisible(PageControl1->isPageVisible(tshDescription));
}

void TUnitFrm::showDocumentHeader()
{
    setWindowTitle(DBMod->GetDocTitle());
    edTopics->setText(DBMod->GetTopicNames());
}

void TUnitFrm::reject()
{
    RunReportingErrors(this, [this] { btnCancelClick(); });
}

void TUnitFrm::done(int result)
{
    // OK (result 1) and Cancel (result 2) both end here. The dialog closes first, then the photo
    // and content queries are closed.
    QDialog::done(result);
    RunReportingErrors(this, [this] { FormClose(); });
}

void TUnitFrm::FormClose()
{
    if (!DBMod)
        return;
    DBMod->myPhotos->close();
    DBMod->myContent->close();
}

bool TUnitFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edAnnotation && event->type() == QEvent::FocusIn)
        RunReportingErrors(this, [this] { startSummaryRow(); });
    if (watched == imgPhoto && event->type() == QEvent::MouseButtonDblClick)
        RunReportingErrors(this, [this] { imgPhotoDblClick(); });
    // The filter only watches, so the summary box and the picture still receive every event.
    return QDialog::eventFilter(watched, event);
}

// ---- commands -------------------------------------------------------------------------

void TUnitFrm::btnOkClick()
{
    // If any pending edit cannot be committed, the card stays open.
    if (!commitEdits())
        return;
    Data::Query* docs = DBMod->myDocs;
    // A document being edited is checked and posted. Otherwise only pending photo and content
    // changes are posted.
    if (docs->isEditing()) {
        if (!CheckRequiredFields(false))
            return;
        postDocument();
    } else {
        DBMod->PostIfEditing(DBMod->myPhotos);
        DBMod->PostIfEditing(DBMod->myContent);
    }
    done(1);
}

void TUnitFrm::btnCancelClick()
{
    // Also drops a new row that was never posted; copies stored meanwhile stay.
    if (DBMod)
        DBMod->myDocs->cancel();
    done(2);
}

bool TUnitFrm::CheckRequiredFields(bool Silent)
{
    // Example: with the fund and the file empty, the warning reads "Пожалуйста заполните следующие
    // поля: Фонд, Дело".
    const QStringList empty = EmptyRequiredFields();
    if (empty.isEmpty())
        return true;
    if (!Silent)
        Shell::warning(this, QStringLiteral("Пожалуйста заполните следующие поля: ") + empty.join(QStringLiteral(", ")),
                       QStringLiteral("Не заполнены обязательные поля"));
    return false;
}

QStringList TUnitFrm::EmptyRequiredFields() const
{
    // What the boxes show counts, not what is stored: a text of blanks is a text,
    // and a kind or authority that names no row of its list shows nothing.
    const bool authorityEmpty = cbAuthority->text().isEmpty() || cbAuthority->isTextUnmatched();
    const std::pair<bool, const QLabel*> fields[] = {
        {edFond->text().isEmpty(), lblFond},
        {edOpis->text().isEmpty(), lblOpis},
        {edUnit->text().isEmpty(), lblUnit},
        {cbDocType->text().isEmpty(), lblDocType},
        {edDocNum->text().isEmpty(), lblDocNum},
        {authorityEmpty, lblAuthority},
        {edTitle->text().isEmpty(), lblTitle},
    };
    QStringList labels;
    for (const auto& [isEmpty, label] : fields)
        if (isEmpty)
            labels << label->text();
    return labels;
}

bool TUnitFrm::commitEdits()
{
    bool ok = true;
    // The flag is true only for the fund, which is written in upper case; the inventory and the
    // file are written in lower case.
    const std::pair<Widgets::DbEdit*, bool> address[] = {{edFond, true}, {edOpis, false}, {edUnit, false}};
    for (const auto& [edit, upper] : address) {
        // Only edits the user changed are committed and normalised; the others are left as they
        // stand.
        if (!edit->isUserModified())
            continue;
        if (edit->commit())
            normaliseAddressField(edit, upper);
        else
            ok = false;
    }
    // commitPendingEdits is called first, so it runs even when an address field failed, and either
    // failure makes the result false.
    ok = Widgets::commitPendingEdits(this) && ok;
    // A content row that was appended but never written is dropped before anything is posted.
    dropUnwrittenSummaryRow();
    return ok;
}

bool TUnitFrm::postCheckedDocument()
{
    if (!commitEdits())
        return false;
    Data::Query* docs = DBMod->myDocs;
    // With the document not being edited there is nothing to check, and the call succeeds.
    if (!docs->isEditing())
        return true;
    if (!CheckRequiredFields(false))
        return false;
    postDocument();
    return true;
}

void TUnitFrm::postDocument()
{
    Data::Query* docs = DBMod->myDocs;
    // The state is read before post, since after posting it is no longer Insert.
    const bool inserting = docs->state() == Data::Query::State::Insert;
    docs->post();
    // The row posted stays current, with what the data module made of it. A new
    // document moved to another place before the card closed is told where it is now.
    const auto stored = [docs](const Widgets::DbEdit* edit) { return docs->fieldByName(edit->dataField())->asString(); };
    // The address is read back after posting, so it holds what the data module stored, not what
    // was typed.
    const StoredAddress address{docs->fieldByName(QStringLiteral("id"))->asLargeInt(), stored(edFond), stored(edOpis),
                                stored(edUnit)};
    if (inserting) {
        m_storedNew.append(address);
        return;
    }
    // A document added during this showing and posted again gets its entry updated. Other
    // documents are not recorded.
    for (StoredAddress& earlier : m_storedNew)
        if (earlier.Id == address.Id)
            earlier = address;
}

// Every page asks the same of the document, whichever is chosen.
bool TUnitFrm::PageControl1Changing(int /*NewIndex*/)
{
    if (!commitEdits())
        return false;
    // Only a new document must be complete, and stored, before its other pages:
    // its summary and copies need the document's id.
    if (DBMod->myDocs->state() != Data::Query::State::Insert)
        return true;
    if (!CheckRequiredFields(false))
        return false;
    postDocument();
    return true;
}

void TUnitFrm::btnPrevClick() { moveDocument(false); }

void TUnitFrm::btnNextClick() { moveDocument(true); }

// Moving would post a changed row unchecked; it is checked here first, as "ОК"
// checks it, and stays on the card when something is missing.
void TUnitFrm::moveDocument(bool forward)
{
    if (!commitEdits())
        return;
    Data::Query* docs = DBMod->myDocs;
    if (docs->isEditing()) {
        // A changed row is checked and posted. An unchanged row in edit or insert state is
        // cancelled, which also drops an untouched new row.
        if (docs->isModified()) {
            if (!CheckRequiredFields(false))
                return;
            postDocument();
        } else {
            docs->cancel();
        }
    }
    if (forward)
        docs->next();
    else
        docs->prior();
    showDocumentHeader();
    applyAccessRule();
    // The thumbnail is refreshed only while the copies page is the one shown.
    if (PageControl1->currentPage() == tshImage)
        ShowThumbnail();
}

void TUnitFrm::btnSameUnitClick()
{
    // In view-only work, or when the current document cannot be posted, no new record is started.
    if (ViewOnly || !postCheckedDocument())
        return;
    PageControl1->setCurrentPage(tshGeneral);
    // The checked menu mode decides what is copied: with neither "copy" flag set, the new record
    // starts blank.
    DBMod->NewDocument(pmiCopyBase->isChecked(), pmiCopyAll->isChecked());
    showDocumentHeader();
    showNoPicture();
}

void TUnitFrm::btnMenuClick()
{
    // The menu opens just below "Новая запись", one pixel left of its edge.
    pmNewDoc->popup(btnSameUnit->mapToGlobal(QPoint(-1, btnSameUnit->height())));
}

void TUnitFrm::btnContentClick()
{
    if (!postCheckedDocument() || !ContentForm)
        return;
    // Opened modeless from the main window, it is taken over modally here.
    if (ContentForm->isVisible())
        ContentForm->hide();
    showModally(ContentForm);
}

void TUnitFrm::edFondExit() { normaliseAddressField(edFond, true); }

void TUnitFrm::edOpisExit() { normaliseAddressField(edOpis, false); }

void TUnitFrm::edUnitExit() { normaliseAddressField(edUnit, false); }

// Blanks (the space character) go and the letter case follows the field: so "12 а"
// and "12А" name the same fund. The row is written only when that changes what it
// holds, and never where it cannot be changed (view-only work).
void TUnitFrm::normaliseAddressField(Widgets::DbEdit* edit, bool upper)
{
    // In view-only work, or when the field cannot be changed, nothing is written.
    if (ViewOnly || !edit->canModify())
        return;
    QString text = edit->text();
    text.remove(QLatin1Char(' '));
    // Example: the fund "12 а" becomes "12А"; an inventory "Оп 1" becomes "оп1". Case follows the
    // system locale.
    text = upper ? QLocale::system().toUpper(text) : QLocale::system().toLower(text);
    const Data::Field* field = DBMod->myDocs->findField(edit->dataField());
    if (!field)
        return;
    // When the normalised text equals what is stored, nothing is written, so the row is not
    // changed needlessly.
    if (text == field->asString())
        return;
    edit->setFieldText(text);
}

void TUnitFrm::edTopicsEditButtons0Click()
{
    QString topicList;
    QString topicNames;
    // Nothing changes in view-only work, without a host, or when ChooseTopics returns false.
    if (ViewOnly || !m_host || !m_host->ChooseTopics(topicList, topicNames))
        return;
    Data::Query* docs = DBMod->myDocs;
    // The row is put into edit state if needed; the ids go to topic_list and the names go to the
    // read-only line.
    if (!docs->isEditing())
        docs->edit();
    docs->fieldByName(QStringLiteral("topic_list"))->setAsString(topicList);
    edTopics->setText(topicNames);
}

// A data-aware box cannot type into a row that does not exist: a document without
// a content row gets one when the user enters its summary, and loses it again if
// the user leaves without writing.
void TUnitFrm::startSummaryRow()
{
    Data::Query* content = DBMod->myContent;
    const Data::Query* docs = DBMod->myDocs;
    // A row is appended only when the summary box is writable and the content query is open,
    // writable, idle and has no row yet.
    if (edAnnotation->isReadOnly() || !content->isActive() || content->isReadOnly() || content->isEditing()
        || !content->isEmpty())
        return;
    // The document must be a stored, current row. A new document in insert state has no id yet for
    // its content row.
    if (!docs->isActive() || docs->isEmpty() || docs->state() == Data::Query::State::Insert)
        return;
    content->append();
}

void TUnitFrm::dropUnwrittenSummaryRow()
{
    Data::Query* content = DBMod ? DBMod->myContent : nullptr;
    // Only an appended row that nothing has been written into is cancelled; a row with text stays
    // for posting.
    if (content && content->state() == Data::Query::State::Insert && !content->isModified())
        content->cancel();
}
