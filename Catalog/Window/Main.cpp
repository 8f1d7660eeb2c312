/*
 * The catalogue's main window: it builds the actions, the menus, the tool panel with the search
 * bar, the navigation tree, the document grid with its details box and the status bar, and binds
 * the grid and the annotation memo to the data module's documents source. Construction only builds
 * and wires; the real start happens on the first show, when setVisible runs FormShow once.
 * FormShow stops at a failed connection or a refused login, restores the layout from setup.ini and
 * opens the datasets. The first activation fits the framed window to the screen. Closing asks the
 * selection and content forms first, saves the layout unless the connection failed, empties the
 * temporary folder and emits FormClosed.
 */
#include "Catalog/Window/Main.h"

#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Data/SetupFormUnit.h"
#include "Catalog/Window/AboutUnit.h"
#include "Catalog/Window/SelectionFrmUnit.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Ini/IniFile.h"
#include "Platform/RichText/DbRichText.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DbMemo.h"
#include "Platform/Widgets/ResizeBar.h"
#include "Platform/Widgets/ScreenPlacement.h"
#include "Platform/Widgets/StatusPanels.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

// The shared pointer starts null; nothing in this file assigns it.
TMainFrm* MainFrm = nullptr;

namespace {

// Window settings live in section COMMON of setup.ini in AppPath, read on the first show and
// written on close.
const QString SetupIniName = QStringLiteral("setup.ini");
const QString CommonSection = QStringLiteral("COMMON");

// The saved widths of grid columns 1 to 6; the fund column's width is not kept.
const char* const ColumnWidthKeys[] = {nullptr, "Width1", "Width2", "Width3", "Width4", "Width5", "Width6"};
// Both arrays are indexed by the grid's column number; entry 0 belongs to the fund column, which
// has no key.
const int ColumnWidthDefaults[] = {0, 70, 70, 80, 60, 370, 100};

// Design sizes.
constexpr int ToolButtonSize = 28;
// The details box's fixed height before any "Подробнее" choice is made.
constexpr int DetailsDesignHeight = 109;
// Client sizes of the details box beside and below the grid; setDetailsClientWidth and
// setDetailsClientHeight add the box's frame to them.
constexpr int DetailsRightClientWidth = 220;
constexpr int DetailsBottomClientHeight = 120;
constexpr int HelpContextOfHelpCommand = 1010;
constexpr int HelpContextTopPanel = 1050;
constexpr int HelpContextNavTree = 1060;

// The window title is whatever name the application was given.
QString applicationTitle() { return QCoreApplication::applicationName(); }

template <typename W>
W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A picture from the desktop's icon theme, or the style's own where the theme
// has none.
QIcon themeIcon(const char* name, QStyle::StandardPixmap fallback)
{
    // The fallback is the style's icon, so a button never ends up without a picture.
    return QIcon::fromTheme(QLatin1String(name), QApplication::style()->standardIcon(fallback));
}

// The widget's own font is copied and only its size changed, so family and weight stay as they
// were.
void setPointSize(QWidget* widget, int points)
{
    QFont font = widget->font();
    font.setPointSize(points);
    widget->setFont(font);
}

} // namespace

// ---- the main window: construction ------------------------------------------------

TMainFrm::TMainFrm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainFrm"));
    setFont(Widgets::designFont(11));
    setMinimumSize(700, 450);
    resize(787, 570);
    Help::setContext(this, HelpContext);

    // The order matters: the menus and tool buttons need the actions, the grid menu puts its Del
    // item on MainGrid built by createLayout, and FormCreate changes shortcuts of the actions.
    createActions();
    createMenus();
    createLayout();
    createGridMenu();
    ConnectSearch();
    ConnectNavigation();
    ConnectDocumentCommands();
    ConnectExportCommands();
    ConnectSelectionCommands();
    ConnectAcquisitionCommands();
    FormCreate();
    // With no data module yet, the grid stays unbound here; FormShow calls linkDataModule again.
    if (DBMod)
        linkDataModule();
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::createActions()
{
    // The image index is kept as a property so SetActionImages can assign icons once a picture
    // list is at hand.
    auto action = [this](const char* name, const char* caption, const QKeySequence& shortcut = {},
                         int imageIndex = -1) {
        auto* a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(shortcut);
        if (imageIndex >= 0)
            a->setProperty("imageIndex", imageIndex);
        // Shortcuts work wherever the focus is in the window, menus open or not.
        addAction(a);
        return a;
    };
    auto group = [this](const char* name, std::initializer_list<QAction*> members) {
        auto* g = new QActionGroup(this);
        g->setObjectName(QLatin1String(name));
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        for (QAction* a : members) {
            // An exclusive group keeps a marked action marked when it is chosen again.
            a->setCheckable(true);
            g->addAction(a);
        }
        return g;
    };

    actNewItem = action("actNewItem", "Новый документ ...", Qt::Key_Insert, 14);
    actNewFile = action("actNewFile", "Открыть документ ...", Qt::CTRL | Qt::Key_O, 9);
    actNewScanner = action("actNewScanner", "Сканировать документ ...", Qt::CTRL | Qt::Key_S, 10);
    actImport = action("actImport", "Импорт из папки ...", {}, 11);
    actAdvSearch = action("actAdvSearch", "Расширенный поиск", Qt::CTRL | Qt::Key_F);
    actOpis = action("actOpis", "Печать описи", {}, 16);
    actSelect = action("actSelect", "Подборки", {}, 5);
    actBackup = action("actBackup", "Резервная копия ...");
    actClose = action("actClose", "Выход");

    // The navigator item is a plain toggle outside any group, starting checked like the visible
    // tree.
    actNavigator = action("actNavigator", "Навигатор");
    actNavigator->setCheckable(true);
    actNavigator->setChecked(true);
    actFonds = action("actFonds", "Фондовый");
    actTopics = action("actTopics", "Тематический");
    actFontUp = action("actFontUp", "Шрифт больше", {}, 20);
    actFontDown = action("actFontDown", "Шрифт меньше", {}, 19);
    actDetails = action("actDetails", "Подробнее");
    actBottom = action("actBottom", "Снизу");
    actRight = action("actRight", "Сбоку");
    actHide = action("actHide", "Скрыть");
    actContent = action("actContent", "Содержание");

    actEmptyContent = action("actEmptyContent", "Не заполнено Содержание");
    actFullContent = action("actFullContent", "Заполнено Содержание");
    actHasImage = action("actHasImage", "Имеют электронную копию");
    actNoImage = action("actNoImage", "Не имеют эл. копии");
    actToday = action("actToday", "Введено сегодня", {}, 24);
    actYesterday = action("actYesterday", "Введено вчера", {}, 21);
    actWeek = action("actWeek", "Введено за текущую неделю", {}, 23);
    actMonth = action("actMonth", "Введено за текущий месяц", {}, 22);
    actYear = action("actYear", "Введено за текущий год");
    actShowAll = action("actShowAll", "Показать все");

    actReport = action("actReport", "Отчёт по введенной информации");
    actVocab = action("actVocab", "Справочник");
    actSetup = action("actSetup", "Параметры");
    actHelp = action("actHelp", "Справка", Qt::Key_F1, 12);
    actAbout = action("actAbout", "О программе");
    actExport = action("actExport", "Экспорт ...");
    actUpdate = action("actUpdate", "Проверить обновления");

    grpTreeMode = group("grpTreeMode", {actFonds, actTopics});
    actFonds->setChecked(true);
    grpDetails = group("grpDetails", {actBottom, actRight, actHide});
    actBottom->setChecked(true);
    // "Сбоку" starts without its own check mark; the first activation gives it one.
    actRight->setCheckable(false);
    grpFilter = group("grpFilter", {actEmptyContent, actFullContent, actHasImage, actNoImage, actToday,
                                    actYesterday, actWeek, actMonth, actYear, actShowAll});

    connect(actClose, &QAction::triggered, this, &TMainFrm::actCloseExecute);
    connect(actNavigator, &QAction::triggered, this, &TMainFrm::actNavigatorExecute);
    connect(actDetails, &QAction::triggered, this, &TMainFrm::actDetailsExecute);
    // All three details items share one handler, which reads the check marks rather than which
    // item was triggered.
    for (QAction* a : {actBottom, actRight, actHide})
        connect(a, &QAction::triggered, this, &TMainFrm::actRightExecute);
    connect(actFontUp, &QAction::triggered, this, &TMainFrm::actFontUpExecute);
    connect(actFontDown, &QAction::triggered, this, &TMainFrm::actFontDownExecute);
    connect(actHelp, &QAction::triggered, this, &TMainFrm::actHelpExecute);
    connect(actSetup, &QAction::triggered, this, &TMainFrm::actSetupExecute);
    connect(actAbout, &QAction::triggered, this, &TMainFrm::actAboutExecute);
}

void TMainFrm::createMenus()
{
    ActionMainMenuBar1 = named(new QMenuBar(this), "ActionMainMenuBar1");
    setMenuBar(ActionMainMenuBar1);

    // A null entry in the list becomes a separator.
    auto menu = [this](const char* title, std::initializer_list<QAction*> items) {
        QMenu* m = ActionMainMenuBar1->addMenu(QString::fromUtf8(title));
        for (QAction* a : items) {
            if (a)
                m->addAction(a);
            else
                m->addSeparator();
        }
        return m;
    };

    menu("Каталог", {actNewItem, actNewFile, actNewScanner, actImport, nullptr, actAdvSearch, actOpis, actSelect,
                     actBackup, nullptr, actClose});

    // "Подробнее" carries the three placement items as a submenu of the "Вид" menu.
    auto* details = new QMenu(actDetails->text(), this);
    details->addActions({actBottom, actRight, actHide});
    actDetails->setMenu(details);
    menu("Вид", {actNavigator, nullptr, actFonds, actTopics, nullptr, actFontUp, actFontDown, nullptr, actDetails,
                 actContent});

    menu("Фильтр", {actEmptyContent, actFullContent, actHasImage, actNoImage, nullptr, actToday, actYesterday,
                    actWeek, actMonth, actYear, nullptr, actShowAll});
    menu("Отчёты", {actReport});

    // The password command keeps its caption "Параметры" but reads "Пароль" in
    // the menu: an item of its own that runs it and follows its state.
    auto* passwordItem = new QAction(QStringLiteral("Пароль"), this);
    passwordItem->setObjectName(QStringLiteral("actSetupItem"));
    connect(passwordItem, &QAction::triggered, actSetup, &QAction::trigger);
    connect(actSetup, &QAction::changed, passwordItem, [this, passwordItem] {
        passwordItem->setEnabled(actSetup->isEnabled());
        passwordItem->setVisible(actSetup->isVisible());
    });
    menu("Настройка", {actVocab, passwordItem});
    menu("Помощь", {actHelp, actAbout});
}

void TMainFrm::createLayout()
{
    // Tool panel: three buttons for new documents, then the search bar.
    TopPanel = named(new QFrame, "TopPanel");
    TopPanel->setFrameShape(QFrame::Panel);
    TopPanel->setFrameShadow(QFrame::Raised);
    // The tool panel keeps a fixed height of 41 at any window size.
    TopPanel->setFixedHeight(41);
    Help::setContext(TopPanel, HelpContextTopPanel);
    auto* tools = new QHBoxLayout(TopPanel);
    tools->setContentsMargins(6, 4, 6, 4);
    tools->setSpacing(4);

    // Speed buttons with their own hints and pictures; they run their action and
    // follow its enabled state, but keep their own look.
    auto toolButton = [this, tools](const char* name, QAction* action, const char* hint, const QIcon& icon) {
        auto* b = named(new QToolButton(TopPanel), name);
        b->setFixedSize(ToolButtonSize, ToolButtonSize);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIcon(icon);
        b->setToolTip(QString::fromUtf8(hint));
        // The buttons never take the focus, so clicking one leaves it in the grid or the search
        // bar.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, action, &QAction::trigger);
        // Only the enabled state is mirrored; text and icon stay the button's own.
        connect(action, &QAction::changed, b, [b, action] { b->setEnabled(action->isEnabled()); });
        tools->addWidget(b);
        return b;
    };
    btnNewDoc = toolButton("btnNewDoc", actNewItem, "Новая запись", themeIcon("document-new", QStyle::SP_FileIcon));
    btnNewFile = toolButton("btnNewFile", actNewFile, "Открыть фотографию",
                            themeIcon("document-open", QStyle::SP_DialogOpenButton));
    btnNewScanner = toolButton("btnNewScanner", actNewScanner, "Сканировать фотографию",
                               themeIcon("scanner", QStyle::SP_DesktopIcon));

    auto* bevel = new QFrame(TopPanel);
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    tools->addSpacing(4);
    tools->addWidget(bevel);
    tools->addSpacing(4);

    // The search box starts with "Поиск ..." as real text, not as a placeholder.
    edSearch = named(new QLineEdit(QStringLiteral("Поиск ..."), TopPanel), "edSearch");
    edSearch->setFixedWidth(197);
    Widgets::refuseTextOutsideCp1251(edSearch);
    Help::setContext(edSearch, HelpContextTopPanel);
    tools->addWidget(edSearch);

    chbHere = named(new QCheckBox(QStringLiteral("в текущем разделе"), TopPanel), "chbHere");
    chbHere->setToolTip(QStringLiteral("Искать только среди отобранных записей"));
    // The option starts hidden.
    chbHere->setVisible(false);
    tools->addWidget(chbHere);

    tools->addSpacing(8);
    Label3 = named(new QLabel(QStringLiteral("Год"), TopPanel), "Label3");
    tools->addWidget(Label3);
    cbYear = named(new QComboBox(TopPanel), "cbYear");
    cbYear->addItems({QStringLiteral("не важен"), QStringLiteral("равен"), QStringLiteral("меньше"),
                      QStringLiteral("больше")});
    cbYear->setCurrentIndex(0);
    tools->addWidget(cbYear);
    edYear = named(new QSpinBox(TopPanel), "edYear");
    edYear->setRange(0, 9999);
    edYear->setValue(2000);
    // The year box starts hidden, holding 2000 within 0 to 9999, while the year combo reads "не
    // важен".
    edYear->setVisible(false);
    Help::setContext(edYear, HelpContextTopPanel);
    tools->addWidget(edYear);
    tools->addStretch(1);

    // Navigation tree, splitter, and the grid with its details box.
    tvNavTree = named(new QTreeWidget, "tvNavTree");
    tvNavTree->setHeaderHidden(true);
    tvNavTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The width from the settings, 180 by default, replaces this one on the first show.
    tvNavTree->setFixedWidth(163);
    Help::setContext(tvNavTree, HelpContextNavTree);
    {
        // The selection stays as visible as with the focus when the tree loses it.
        QPalette palette = tvNavTree->palette();
        // Copying the active highlight colours into the inactive group keeps the chosen node
        // marked while another widget has the focus.
        palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
        palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                         palette.color(QPalette::Active, QPalette::HighlightedText));
        tvNavTree->setPalette(palette);
    }

    Splitter1 = named(new Widgets::ResizeBar(tvNavTree), "Splitter1");
    {
        QPalette palette = Splitter1->palette();
        palette.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
        Splitter1->setPalette(palette);
        // Without auto-fill the Window colour in the palette would not be painted.
        Splitter1->setAutoFillBackground(true);
    }

    Panel2 = named(new QWidget, "Panel2");
    // A plain QBoxLayout rather than a vertical one, because actRightExecute turns its direction
    // to put the details box beside or below the grid.
    auto* panelLayout = new QBoxLayout(QBoxLayout::TopToBottom, Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    MainGrid = named(new Widgets::DataGrid(Panel2), "MainGrid");
    MainGrid->setFont(Widgets::designFont(12));
    // Each column keeps room for a typical value whole at any font (a date always);
    // the title gives up its room first when the grid is narrow, down to a title
    // still readable at a glance, and beyond that the grid scrolls sideways.
    auto column = [](const char* field, const char* title, int width, int minWidth, int maxWidth,
                     const char* sample) {
        return Widgets::GridColumn{.fieldName = QLatin1String(field), .title = QString::fromUtf8(title),
                                   .width = width, .minWidth = minWidth, .maxWidth = maxWidth,
                                   .contentSample = QString::fromUtf8(sample)};
    };
    QList<Widgets::GridColumn> columns{
        column("fnum", "Ф.", 45, 45, 75, "0000"),
        column("onum", "Оп.", 39, 0, 60, "000"),
        column("dnum", "Д.", 40, 40, 85, "0000"),
        column("list_nums", "Л.", 25, 25, 50, "00-00"),
        column("num", "№", 57, 0, 0, "0000-р"),
        column("caption", "Заголовок", 326, 0, 0, "Протокол заседания совета"),
        column("doc_date", "Дата", 88, 0, 0, "00.00.0000"),
    };
    columns[colCaption].yieldsFirst = true;
    MainGrid->setColumns(columns);
    MainGrid->setAutoFitColumns(true);
    // The custom menu request is answered in createGridMenu with PopupMenu1.
    MainGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    panelLayout->addWidget(MainGrid, 1);

    gbDetails = named(new QGroupBox(QStringLiteral("Подробнее"), Panel2), "gbDetails");
    // Bottom placement starts at this fixed height; actRightExecute replaces it when the placement
    // changes.
    gbDetails->setFixedHeight(DetailsDesignHeight);
    auto* detailsLayout = new QVBoxLayout(gbDetails);
    detailsLayout->setContentsMargins(0, 0, 0, 0);
    edAnnotation = named(new Widgets::DbMemo(gbDetails), "edAnnotation");
    // The memo only shows text; linkDataModule binds it to the caption field of the documents
    // source.
    edAnnotation->setReadOnly(true);
    edAnnotation->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edAnnotation->setFont(Widgets::designFont(12));
    detailsLayout->addWidget(edAnnotation);
    panelLayout->addWidget(gbDetails);

    auto* body = new QWidget;
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(tvNavTree);
    bodyLayout->addWidget(Splitter1);
    bodyLayout->addWidget(Panel2, 1);

    auto* central = new QWidget;
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(TopPanel);
    centralLayout->addWidget(body, 1);
    setCentralWidget(central);

    sbStatus = named(new Widgets::StatusPanels(this), "sbStatus");
    // Three status panels: two of 250 and a right-aligned one of 50; FormShow writes the document
    // count into the first.
    sbStatus->addPanel(250);
    sbStatus->addPanel(250);
    sbStatus->addPanel(50, Qt::AlignRight | Qt::AlignVCenter);
    setStatusBar(sbStatus);

    // The save dialog's filter pairs a caption with a pattern, separated by "|"; the suffix "doc"
    // is added when the user gives none.
    dlgSave.defaultSuffix = QStringLiteral("doc");
    dlgSave.setWindowsFilter(QStringLiteral("в формате для Интернета|*.html|в формате MS Word|*.doc"));
}

void TMainFrm::createGridMenu()
{
    PopupMenu1 = named(new QMenu(this), "PopupMenu1");
    auto item = [this](const char* name, const char* caption, int imageIndex = -1) {
        QAction* a = PopupMenu1->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        if (imageIndex >= 0)
            a->setProperty("imageIndex", imageIndex);
        return a;
    };
    auto separator = [this](const char* name) {
        QAction* a = PopupMenu1->addSeparator();
        a->setObjectName(QLatin1String(name));
        return a;
    };
    N2 = item("N2", "Карточка", 8);
    // The default item is the one shown in bold.
    PopupMenu1->setDefaultAction(N2);
    N1 = item("N1", "Открыть эл. копию", 16);
    miShowContents = item("miShowContents", "Открыть содержание");
    N5 = separator("N5");
    miSelect = item("miSelect", "Добавить в подборку", 6);
    miRemoveFrom = item("miRemoveFrom", "Удалить из подборки", 18);
    // "Удалить из подборки" starts hidden.
    miRemoveFrom->setVisible(false);
    miSelectAll = item("miSelectAll", "Добавить все в подборку");
    N6 = separator("N6");
    N4 = item("N4", "Показать полный список");
    miDelete = item("miDelete", "Удалить", 4);
    // Del deletes from the grid too, as the menu's shortcut.
    miDelete->setShortcut(Qt::Key_Delete);
    // The shortcut works only while the focus is in the grid, so Del in the search box still
    // deletes text.
    miDelete->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The shortcut only works once the action belongs to a widget, so it is added to the grid as
    // well as to the menu.
    MainGrid->addAction(miDelete);

    connect(MainGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(MainGrid->viewport()->mapToGlobal(pos)); });
}

void TMainFrm::linkDataModule()
{
    // Called from both the constructor and FormShow; m_linked makes the binding happen once, and a
    // missing data module makes the call do nothing.
    if (m_linked || !DBMod)
        return;
    m_linked = true;
    MainGrid->setDataSource(DBMod->srcDocs);
    edAnnotation->setDataSource(DBMod->srcDocs);
    edAnnotation->setDataField(QStringLiteral("caption"));
}

void TMainFrm::SetActionImages(const QList<QIcon>& images)
{
    // Every action of the window, the grid menu's items included, is searched; an index past the
    // list's end leaves that action without a picture. With 20 pictures, index 20 of "Шрифт
    // больше" gets none.
    for (QAction* a : findChildren<QAction*>()) {
        const QVariant index = a->property("imageIndex");
        if (index.isValid() && index.toInt() < images.size())
            a->setIcon(images.at(index.toInt()));
    }
}

// ---- life of the window -----------------------------------------------------------

void TMainFrm::FormCreate()
{
    setWindowTitle(applicationTitle());
    // The help file is looked up beside the program, in its help folder.
    Help::file = QCoreApplication::applicationDirPath() + QStringLiteral("/help/index.html");
    FCurFond.clear();
    FCurOpis.clear();
    FCurUnit.clear();
    // Ctrl+Up and Ctrl+Down for the font size are set only here, after the actions exist.
    actFontUp->setShortcut(Qt::CTRL | Qt::Key_Up);
    actFontDown->setShortcut(Qt::CTRL | Qt::Key_Down);
}

void TMainFrm::setVisible(bool visible)
{
    // FormShow runs once, before the window first appears, so a failed connection or refused login
    // can end things without showing the window.
    if (visible && !m_shown) {
        m_shown = true;
        FormShow();
        // Closed instead of shown: the program ends without the window ever appearing.
        if (m_closed)
            return;
    }
    QMainWindow::setVisible(visible);
}

void TMainFrm::FormShow()
{
    linkDataModule();
    if (DBConnectFailed) {
        // The window is moved to the screen's centre first, so the message centred on it is
        // centred on the screen.
        centreOnScreen(); // the message is centred on its owner, not yet placed
        Shell::instance().message(this,
                                  QStringLiteral("Не удается подключиться к базе данных. Дальнейшая работа невозможна!"),
                                  QStringLiteral("Внимание"), Shell::Icon::Error, Shell::Buttons::Ok);
        // close() goes through closeEvent: the layout is not written, m_closed is set because the
        // window is still hidden, and setVisible then returns without showing it.
        close();
        return;
    }

    // The restored size is used to centre the window, and the fit to the available area runs after
    // both; maximising comes last so it applies to the fitted window.
    ReadWindowSettings();
    centreOnScreen();
    // A size saved on a larger screen, or a maximised one, must not put the
    // status bar below the screen.
    Widgets::fitIntoAvailableArea(this);
    if (m_openMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);

    // With no edit password the user works in edit mode without being asked; otherwise the login
    // dialog's result decides.
    const int login = EditPassword.isEmpty() ? int(lrEditMode) : LoginForm->exec();
    ViewOnly = login == lrViewOnly;
    if (ViewOnly) {
        SetViewOnlyMode();
    } else if (login != lrEditMode) {
        // Any result other than view-only or edit mode, such as a cancelled login, closes the
        // window.
        close();
        return;
    }

    try {
        FillFondTree();
        DBMod->myDocs->open();
        DBMod->myThumbs->open();
        DBMod->myTopics->open();
        // The status bar shows how many records the documents dataset holds after opening.
        sbStatus->setPanelText(0, QStringLiteral("Документов: ") + QString::number(DBMod->myDocs->recordCount()));
    } catch (const Data::DbError& e) {
        // The window still opens: the catalogue may be browsable once the fault is mended.
        ReportError(this, e);
    }
}

void TMainFrm::SetViewOnlyMode()
{
    // The tool buttons follow these actions, so they grey out with them.
    for (QAction* a : {actNewItem, actNewFile, actNewScanner, actImport, actSetup, actVocab})
        a->setEnabled(false);
    miDelete->setEnabled(false);
    // Hiding and disabling the delete item also turns off its Del shortcut in the grid.
    miDelete->setVisible(false);
    // Making the datasets read-only keeps writes out even where a form has no button to disable.
    DBMod->myDocs->setReadOnly(true);
    DBMod->myPhotos->setReadOnly(true);
    DBMod->myHistory->setReadOnly(true);
    // Card and content forms that are already open are switched to view-only as well.
    if (UnitFrm)
        UnitFrm->ApplyViewOnlyMode();
    if (ContentForm)
        ContentForm->wpContent->setReadOnly(true);
}

void TMainFrm::centreOnScreen()
{
    // There may be no screen yet, and then the window stays where it is.
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // The top-left corner is the centre minus half the size: on a 1920 by 1040 area at (0, 0),
        // a 787 by 570 window goes to (566, 234).
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
}

bool TMainFrm::event(QEvent* event)
{
    // Only the first activation is handled; FormActivate sets m_activated.
    if (event->type() == QEvent::WindowActivate && !m_activated)
        FormActivate();
    return QMainWindow::event(event);
}

void TMainFrm::FormActivate()
{
    m_activated = true;
    // The window manager has framed the window by now: its title bar counts too.
    Widgets::fitIntoAvailableArea(this);
    // Whatever the saved setting said, the first activation shows the tree and checks "Навигатор".
    actNavigator->setChecked(true);
    tvNavTree->setVisible(true);
    // From now on "Сбоку" takes a check mark when chosen.
    actRight->setCheckable(true);
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    // An unsaved selection is offered for saving first; Cancel keeps the program running.
    if (SelectionForm && !SelectionForm->QueryEndSession()) {
        event->ignore();
        return;
    }
    // What was typed in the content editor is stored before the datasets close;
    // when that fails the window stays, with the text, unless the user gives it up.
    if (ContentForm && !ContentForm->QueryEndSession(this)) {
        event->ignore();
        return;
    }
    FormClose();
    // A window closed before it was ever shown sets m_closed, so the pending show in setVisible is
    // skipped.
    if (!isVisible())
        m_closed = true;
    event->accept();
    // The signal is sent only for a close that is accepted.
    emit FormClosed();
}

void TMainFrm::FormClose()
{
    // After a failed connection the window never showed the saved layout, so its
    // own initial one must not replace it.
    if (!DBConnectFailed)
        WriteWindowSettings();
    // The temporary folder is emptied only when a path was set.
    if (!TempPath.isEmpty())
        ClearFolder(TempPath);
}

void TMainFrm::ReadWindowSettings()
{
    // Every missing key falls back to the default given here: 787 by 570, the column widths in
    // ColumnWidthDefaults, a tree of 180 and a font of 9.
    const IniFile ini(AppPath + SetupIniName);
    auto read = [&ini](const char* key, int defaultValue) {
        return ini.readInteger(CommonSection, QLatin1String(key), defaultValue);
    };
    const int width = read("Width", 787);
    resize(width, read("Height", 570));
    for (int column = colOnum; column < GridColumnCount; ++column)
        MainGrid->setColumnWidth(column, read(ColumnWidthKeys[column], ColumnWidthDefaults[column]));
    tvNavTree->setVisible(ini.readBool(CommonSection, QStringLiteral("NavVisible"), true));
    // A negative width from the file becomes 0.
    tvNavTree->setFixedWidth(std::max(0, read("NavWidth", 180)));
    // A size of 0 or less from the file is ignored by SetFontSize.
    SetFontSize(read("FontSize", 9));
    // Kept until FormShow has placed and fitted the window, which then maximises it.
    m_openMaximized = ini.readBool(CommonSection, QStringLiteral("Maximized"), false);
}

void TMainFrm::WriteWindowSettings()
{
    IniFile ini(AppPath + SetupIniName);
    // The file also keeps the server password.
    ini.setOwnerOnly(true);
    // Nothing reaches the file until save() below, so a failure is reported once for all the keys.
    ini.setAutoSave(false);
    // The size the window has when not maximised, and whether it is: a
    // maximised size reopened as a normal window would not fit the screen.
    const bool enlarged = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
    // A window maximised from 900 by 600 writes 900 by 600; when the normal geometry is empty, the
    // current size is written instead.
    const QSize normal = enlarged && !normalGeometry().isEmpty() ? normalGeometry().size() : size();
    ini.writeInteger(CommonSection, QStringLiteral("Width"), normal.width());
    ini.writeInteger(CommonSection, QStringLiteral("Height"), normal.height());
    // The widths the user gave the columns, not those the grid's width stretched or squeezed.
    for (int column = colOnum; column < GridColumnCount; ++column)
        ini.writeInteger(CommonSection, QLatin1String(ColumnWidthKeys[column]), MainGrid->givenColumnWidth(column));
    ini.writeInteger(CommonSection, QStringLiteral("NavWidth"), tvNavTree->width());
    ini.writeBool(CommonSection, QStringLiteral("NavVisible"), !tvNavTree->isHidden());
    // The grid's size is written as the one font size; the tree and the memo get the same size on
    // the next start.
    ini.writeInteger(CommonSection, QStringLiteral("FontSize"), MainGrid->font().pointSize());
    ini.writeBool(CommonSection, QStringLiteral("Maximized"), isMaximized());
    // The window closes all the same; the user learns why it will not look the same next time.
    if (!ini.save())
        Shell::warning(this,
                       QStringLiteral("Не удается сохранить настройки окна в файл «%1».\nПричина: %2\n\n"
                                      "Проверьте, что у вас есть право записи в папку программы. "
                                      "При следующем запуске окно откроется с прежними настройками.")
                           .arg(QDir::toNativeSeparators(ini.path()), ini.errorString()),
                       QCoreApplication::applicationName());
}

// ---- commands of the window itself ------------------------------------------------

void TMainFrm::actCloseExecute()
{
    // Closing goes through closeEvent, so the selection and the content editor are asked first.
    close();
}

void TMainFrm::actNavigatorExecute()
{
    tvNavTree->setVisible(actNavigator->isChecked());
}

void TMainFrm::actRightExecute()
{
    // Panel2's layout is the QBoxLayout made in createLayout, so the cast holds.
    auto* layout = static_cast<QBoxLayout*>(Panel2->layout());
    // "Скрыть" matches neither branch: the direction stays as it was and only the box is hidden.
    if (actRight->isChecked()) {
        layout->setDirection(QBoxLayout::LeftToRight);
        setDetailsClientWidth(DetailsRightClientWidth);
    }
    if (actBottom->isChecked()) {
        layout->setDirection(QBoxLayout::TopToBottom);
        setDetailsClientHeight(DetailsBottomClientHeight);
    }
    gbDetails->setVisible(!actHide->isChecked());
}

void TMainFrm::setDetailsClientWidth(int width)
{
    // Polishing first lets the style set the group box's margins, so the frame added to the client
    // size is the real one.
    gbDetails->ensurePolished();
    const QMargins frame = gbDetails->contentsMargins();
    // The fixed height from bottom placement is lifted so the box spans the grid's height beside
    // it; with margins of 1 on each side the box becomes 222 wide.
    gbDetails->setMinimumHeight(0);
    gbDetails->setMaximumHeight(QWIDGETSIZE_MAX);
    gbDetails->setFixedWidth(width + frame.left() + frame.right());
}

void TMainFrm::setDetailsClientHeight(int height)
{
    gbDetails->ensurePolished();
    const QMargins frame = gbDetails->contentsMargins();
    // The fixed width from side placement is lifted so the box spans the grid's width below it.
    gbDetails->setMinimumWidth(0);
    gbDetails->setMaximumWidth(QWIDGETSIZE_MAX);
    gbDetails->setFixedHeight(height + frame.top() + frame.bottom());
}

void TMainFrm::actDetailsExecute()
{
    // The item only opens its submenu.
}

void TMainFrm::actFontUpExecute()
{
    // The size stops at MaxFontSize and the buttons are set from the new size: stepping up from
    // MaxFontSize minus 1 reaches the maximum and disables "Шрифт больше".
    int size = MainGrid->font().pointSize();
    if (size < MaxFontSize)
        ++size;
    actFontDown->setEnabled(size > MinFontSize);
    actFontUp->setEnabled(size < MaxFontSize);
    SetFontSize(size);
}

void TMainFrm::actFontDownExecute()
{
    // The same rule downwards: reaching MinFontSize disables "Шрифт меньше" and re-enables "Шрифт
    // больше".
    int size = MainGrid->font().pointSize();
    if (size > MinFontSize)
        --size;
    actFontDown->setEnabled(size > MinFontSize);
    actFontUp->setEnabled(size < MaxFontSize);
    SetFontSize(size);
}

void TMainFrm::SetFontSize(int points)
{
    if (points <= 0)
        return; // no font has such a size; the grid keeps its own
    setPointSize(MainGrid, points);
    setPointSize(tvNavTree, points);
    setPointSize(edAnnotation, points);
    // Open card and topic forms take the same size, so the catalogue reads alike everywhere.
    if (UnitFrm)
        setPointSize(UnitFrm->PageControl1, points);
    if (TopicFrm)
        setPointSize(TopicFrm->tvTopics, points);
}

void TMainFrm::actHelpExecute()
{
    Help::show(HelpContextOfHelpCommand);
}

void TMainFrm::actSetupExecute()
{
    // Without a setup form the command does nothing.
    if (SetupForm)
        SetupForm->exec();
}

void TMainFrm::actAboutExecute()
{
    // The about dialog is made for each showing and deleted afterwards, leaving the shared pointer
    // null again.
    AboutFrm = new TAboutFrm(this);
    AboutFrm->exec();
    delete AboutFrm;
    AboutFrm = nullptr;
}
