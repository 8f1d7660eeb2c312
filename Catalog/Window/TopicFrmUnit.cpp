/*
 * Shows the rubricator as a tree that is read from the server one level at a time, lets the user
 * pick several topics in the order of picking, and edits the rubricator through DBMod. A node
 * whose level holds subtopics gets a placeholder child. Expanding it makes LoadTopicChildren swap
 * the placeholder for real nodes. The dialog reloads the tree each time the program shows it. Each
 * context-menu command first makes the node under the mouse current and chosen, then runs its
 * statement, and changes the tree only after that statement succeeds. "ОК" turns the chosen nodes
 * into FTopicList and FTopicNames.
 */
#include "Catalog/Window/TopicFrmUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/Statements.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/Cp1251Input.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TTopicFrm* TopicFrm = nullptr;

namespace {

// Also the sentinel for askTopicName: a new topic's name left as this text counts as no answer, so
// nothing is added.
const QString NewTopicName = QStringLiteral("Новая рубрика");
const QString TopicNameCaption = QStringLiteral("Название для рубрики");

// The node carries no placeholder; callers add one only when the level says it has subtopics.
QTreeWidgetItem* newTopicNode(const QString& name, int id)
{
    auto* node = new QTreeWidgetItem(QStringList{name});
    node->setData(0, TopicIdRole, id);
    return node;
}

// One level of the rubricator, read in one statement that also tells which of
// its topics have subtopics: only those get a placeholder, and so an expand button.
class TopicLevel {
public:
    // The query is opened at once, so a failing read throws from the constructor before any node
    // exists.
    explicit TopicLevel(int parentId) : m_level(DBMod->MyServer)
    {
        m_level.setSql(DataStatements::TopicLevel);
        m_level.setReadOnly(true);
        m_level.setWording(DBMod->myTopics->wording());
        m_level.setParam(QStringLiteral("parent_id"), parentId);
        m_level.open();
    }

    // One node per topic of the level, in id order.
    QList<QTreeWidgetItem*> nodes()
    {
        QList<QTreeWidgetItem*> nodes;
        try {
            // Each field is looked up once, before the walk, rather than once per row.
            const Data::Field* id = m_level.fieldByName(QStringLiteral("id"));
            const Data::Field* name = m_level.fieldByName(QStringLiteral("topic"));
            const Data::Field* hasSubtopics = m_level.fieldByName(QStringLiteral("has_subtopics"));
            for (m_level.first(); !m_level.eof(); m_level.next()) {
                QTreeWidgetItem* node = newTopicNode(name->asString(), id->asInteger());
                // The placeholder gets no data, so TopicNodeId reads 0 for it, which is how
                // LoadTopicChildren recognises it.
                if (hasSubtopics->asInteger() != 0)
                    node->addChild(new QTreeWidgetItem);
                nodes << node;
            }
        } catch (...) {
            // None of these nodes has a parent yet, so freeing them here is the only thing that
            // stops a failed walk from leaking them.
            qDeleteAll(nodes);
            throw;
        }
        return nodes;
    }

private:
    Data::Query m_level;
};

// Reads every level below node, one query per node that still has a placeholder. An error thrown
// partway leaves the branches read so far loaded and expanded.
void expandSubtree(QTreeWidget* tree, QTreeWidgetItem* node)
{
    // A node without even a placeholder is a topic known to have no children
    // (read already, or just added): asking the server again would be wasted.
    if (node->childCount() == 0)
        return;
    LoadTopicChildren(tree, node);
    // The level read may come back empty, which leaves the node with no children and nothing to
    // expand.
    if (node->childCount() == 0)
        return;
    // If the tree reports this expansion, tvTopicsExpanding finds the children already loaded and
    // reads nothing.
    node->setExpanded(true);
    for (int i = 0; i < node->childCount(); ++i)
        expandSubtree(tree, node->child(i));
}

// Children are folded before their parent, and no placeholder is read, so this never touches the
// server.
void collapseSubtree(QTreeWidgetItem* node)
{
    for (int i = 0; i < node->childCount(); ++i)
        collapseSubtree(node->child(i));
    node->setExpanded(false);
}

} // namespace

// ---- topic trees ----------------------------------------------------------------

int TopicNodeId(const QTreeWidgetItem* Node)
{
    // A placeholder has no data at TopicIdRole, and an invalid QVariant converts to 0.
    return Node ? Node->data(0, TopicIdRole).toInt() : 0;
}

void FillTopicTree(QTreeWidget* Tree)
{
    // The tree is cleared before reading, so a failed read leaves it empty, and the persistent
    // indexes of the old choice become invalid.
    Tree->clear();
    TopicLevel level(0);
    Tree->addTopLevelItems(level.nodes());
}

void LoadTopicChildren(QTreeWidget* Tree, QTreeWidgetItem* Node)
{
    Q_ASSERT(!Node || Node->treeWidget() == Tree);
    // Tree serves only the assertion.
    Q_UNUSED(Tree);
    // Without its placeholder a node's subtopics are read already, or it has none.
    if (!Node || Node->childCount() == 0 || TopicNodeId(Node->child(0)) != 0)
        return;
    // Read first, replace after: a failed read keeps the placeholder.
    QList<QTreeWidgetItem*> children;
    {
        TopicLevel level(TopicNodeId(Node));
        children = level.nodes();
    }
    // The placeholder is taken out of the node and freed, and the real children take its place.
    qDeleteAll(Node->takeChildren());
    Node->addChildren(children);
}

// ---- the ordered choice -----------------------------------------------------------

OrderedChoiceTree::OrderedChoiceTree(QWidget* parent) : QTreeWidget(parent)
{
    // MultiSelection lets the selection model show several chosen nodes at once; selectionCommand
    // keeps Qt from changing the selection itself.
    setSelectionMode(QAbstractItemView::MultiSelection);
}

QItemSelectionModel::SelectionFlags OrderedChoiceTree::selectionCommand(const QModelIndex&,
                                                                        const QEvent*) const
{
    // Clicks and keys never touch the selection model; only showChoice writes to it.
    return QItemSelectionModel::NoUpdate;
}

void OrderedChoiceTree::pruneRemoved()
{
    // A deleted node's persistent index turns invalid, so deleted nodes drop out of the choice
    // here.
    m_chosen.removeIf([](const QPersistentModelIndex& index) { return !index.isValid(); });
}

QList<QTreeWidgetItem*> OrderedChoiceTree::chosenItems() const
{
    QList<QTreeWidgetItem*> items;
    // Being const, this skips invalid entries instead of pruning them.
    for (const QPersistentModelIndex& index : m_chosen) {
        if (index.isValid())
            items << itemFromIndex(index);
    }
    return items;
}

// Example with chosen [B, A], B the latest: Click on A removes A and puts it back in front, giving
// [A, B]; Click on an unchosen C clears the list, giving [C]; CtrlClick on B only removes it,
// giving [A]; Only always leaves just the item.
void OrderedChoiceTree::choose(QTreeWidgetItem* item, Gesture gesture)
{
    if (!item)
        return;
    pruneRemoved();
    const QPersistentModelIndex index(indexFromItem(item));
    const bool wasChosen = m_chosen.removeAll(index) > 0;
    if (gesture == Gesture::Only || (gesture == Gesture::Click && !wasChosen))
        m_chosen.clear();
    if (!(gesture == Gesture::CtrlClick && wasChosen))
        m_chosen.prepend(index);
    showChoice();
}

void OrderedChoiceTree::clearChoice()
{
    m_chosen.clear();
    showChoice();
}

void OrderedChoiceTree::showChoice()
{
    QItemSelection selection;
    for (const QPersistentModelIndex& index : m_chosen) {
        if (index.isValid())
            selection.select(index, index);
    }
    // ClearAndSelect replaces whatever the model held. The model shows which nodes are chosen but
    // not their order, which only m_chosen keeps.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void OrderedChoiceTree::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    // The indentation left of a node holds its expand button, which only expands.
    const bool onNode = item && pos.x() >= visualItemRect(item).left();
    QTreeWidget::mousePressEvent(event);
    // A right click is left to the context-menu path, which chooses the node itself.
    if (event->button() == Qt::LeftButton && onNode)
        choose(item, event->modifiers().testFlag(Qt::ControlModifier) ? Gesture::CtrlClick : Gesture::Click);
}

void OrderedChoiceTree::keyPressEvent(QKeyEvent* event)
{
    QTreeWidgetItem* before = currentItem();
    QTreeWidget::keyPressEvent(event);
    // Only a key that moves the current node chooses; with Ctrl held the cursor moves and the
    // choice stays as it was.
    if (currentItem() != before && !event->modifiers().testFlag(Qt::ControlModifier))
        choose(currentItem(), Gesture::Only);
}

// ---- the dialog -------------------------------------------------------------------

TTopicFrm::TTopicFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Выберите тематику"));
    setProperty("helpContext", HelpContext);
    resize(321, 390);

    Label1 = new QLabel(QStringLiteral("Щелкните правой кнопкой мыши по рубрикатору, чтобы создать, "
                                       "изменить или удалить рубрику"),
                        this);
    Label1->setWordWrap(true);

    tvTopics = new OrderedChoiceTree(this);
    tvTopics->setHeaderHidden(true);
    tvTopics->setColumnCount(1);
    tvTopics->setIndentation(19);
    tvTopics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvTopics->setToolTip(QStringLiteral("Вы можете создавать рубрики с помощью контекстного меню"));
    tvTopics->setContextMenuPolicy(Qt::CustomContextMenu);

    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);

    btnNewTopic = new QPushButton(QStringLiteral("Новая рубрика"), this);
    btnNewTopic->hide();
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    // Enter in the tree chooses nothing and closes nothing; Esc cancels (QDialog).
    for (QPushButton* button : {btnNewTopic, btnOk, btnCancel})
        button->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnNewTopic);
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(tvTopics, 1);
    layout->addWidget(Bevel1);
    layout->addLayout(buttons);

    TopicPopup = new QMenu(this);
    N1 = TopicPopup->addAction(QStringLiteral("Новая рубрика..."));
    N2 = TopicPopup->addAction(QStringLiteral("Новая подрубрика..."));
    N4 = TopicPopup->addAction(QStringLiteral("Переименовать..."));
    TopicPopup->addSeparator();
    miExpandAll = TopicPopup->addAction(QStringLiteral("Развернуть все"));
    miCollapseAll = TopicPopup->addAction(QStringLiteral("Свернуть все"));
    TopicPopup->addSeparator();
    N3 = TopicPopup->addAction(QStringLiteral("Удалить"));

    connect(N1, &QAction::triggered, this, &TTopicFrm::N1Click);
    connect(N2, &QAction::triggered, this, &TTopicFrm::N2Click);
    connect(N4, &QAction::triggered, this, &TTopicFrm::N4Click);
    connect(miExpandAll, &QAction::triggered, this, &TTopicFrm::miExpandAllClick);
    connect(miCollapseAll, &QAction::triggered, this, &TTopicFrm::miCollapseAllClick);
    connect(N3, &QAction::triggered, this, &TTopicFrm::N3Click);
    connect(tvTopics, &QTreeWidget::itemExpanded, this, &TTopicFrm::tvTopicsExpanding);
    // The node is made current and chosen before the menu opens, because every command in the menu
    // acts on currentItem.
    connect(tvTopics, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        tvTopicsContextPopup(pos);
        TopicPopup->popup(tvTopics->viewport()->mapToGlobal(pos));
    });
    connect(btnOk, &QPushButton::clicked, this, &TTopicFrm::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TTopicFrm::reject);
}

void TTopicFrm::reject()
{
    // Cancel, Esc and closing the window all end with 2, the result ShowModal promises, rather
    // than QDialog's own rejected code.
    done(2);
}

void TTopicFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show is a restore by the window system; only a showing started by the program
    // reloads the tree and drops the earlier choice.
    if (!event->spontaneous())
        FormShow();
}

void TTopicFrm::FormShow()
{
    // A failed read is reported and leaves the tree empty.
    RunReportingErrors(this, [this] { FillTopicTree(tvTopics); });
    tvTopics->setFocus();
}

void TTopicFrm::tvTopicsExpanding(QTreeWidgetItem* Node)
{
    try {
        LoadTopicChildren(tvTopics, Node);
    } catch (const Data::DbError& e) {
        // Folded again over its placeholder, so expanding it later retries.
        Node->setExpanded(false);
        ReportError(this, e);
    }
}

// With the Click gesture, a node that is already chosen becomes the latest and the others stay
// chosen; an unchosen node becomes the only choice.
void TTopicFrm::tvTopicsContextPopup(const QPoint& MousePos)
{
    QTreeWidgetItem* node = tvTopics->itemAt(MousePos);
    if (!node)
        node = tvTopics->currentItem();
    if (!node)
        return;
    tvTopics->setCurrentItem(node);
    tvTopics->choose(node, OrderedChoiceTree::Gesture::Click);
}

bool TTopicFrm::askTopicName(const QString& Prompt, const QString& Proposed, QString& Answer)
{
    Answer = Proposed;
    for (;;) {
        // A cancelled box restores Proposed, which makes the result false.
        if (!Shell::instance().inputText(this, TopicNameCaption, Prompt, Answer)) {
            Answer = Proposed;
            break;
        }
        // A name the catalogue cannot store whole is asked for again, as typed, to be mended.
        const QString refused = Widgets::firstCharacterOutsideCp1251(Answer);
        if (refused.isEmpty())
            break;
        Widgets::showCp1251Refusal(this, refused);
    }
    // Accepting the proposed text unchanged also gives false. Example: renaming "Архив" and
    // pressing OK without edits stores nothing.
    return Answer != Proposed;
}

void TTopicFrm::addTopicNode(QTreeWidgetItem* Parent, int ParentId)
{
    QString name;
    if (!askTopicName(QStringLiteral("Введите название рубрики"), NewTopicName, name))
        return;
    // A refused statement leaves the tree as it was: every change of the tree
    // follows its statement.
    RunReportingErrors(
        this,
        [&] {
            // The parent's subtopics are read first, so the new topic joins them
            // rather than standing beside a placeholder.
            LoadTopicChildren(tvTopics, Parent);
            // The node is built only from the id that AddTopic returns, so a refused insert leaves
            // no node behind. LoadTopicChildren does nothing when Parent is null.
            QTreeWidgetItem* node = newTopicNode(name, DBMod->AddTopic(name, ParentId));
            if (Parent)
                Parent->addChild(node);
            else
                tvTopics->addTopLevelItem(node);
            // Shown and chosen, as a click on it would: under a folded branch
            // nothing visible would change.
            for (QTreeWidgetItem* above = Parent; above; above = above->parent())
                above->setExpanded(true);
            tvTopics->setCurrentItem(node);
            tvTopics->choose(node, OrderedChoiceTree::Gesture::Click);
            tvTopics->scrollToItem(node);
        },
        QStringLiteral("Не удалось добавить рубрику."));
}

void TTopicFrm::N1Click()
{
    // Without a top topic (a damaged catalogue) the new topic becomes the top one.
    QTreeWidgetItem* top = tvTopics->topLevelItem(0);
    // With no top-level node, top is null and its id reads 0, so the new topic is added at the top
    // level with parent 0.
    addTopicNode(top, TopicNodeId(top));
}

void TTopicFrm::N2Click()
{
    // The current node is the one the context menu was opened on (see tvTopicsContextPopup).
    if (QTreeWidgetItem* node = tvTopics->currentItem())
        addTopicNode(node, TopicNodeId(node));
}

void TTopicFrm::N4Click()
{
    QTreeWidgetItem* node = tvTopics->currentItem();
    QString name;
    if (!node || !askTopicName(QStringLiteral("Введите новое название"), node->text(0), name))
        return;
    RunReportingErrors(
        this,
        [&] {
            // The store comes first; the text changes only if the rename went through.
            DBMod->RenameTopic(TopicNodeId(node), name);
            node->setText(0, name);
        },
        QStringLiteral("Не удалось переименовать рубрику."));
}

void TTopicFrm::N3Click()
{
    QTreeWidgetItem* node = tvTopics->currentItem();
    if (!node
        || !Shell::confirm(this, QStringLiteral("Уверены, что хотите удалить рубрику «%1»?").arg(node->text(0)),
                           QStringLiteral("Удаление")))
        return;
    RunReportingErrors(
        this,
        [&] {
            DBMod->DeleteTopic(TopicNodeId(node));
            // Deleting the item also frees its subtree and invalidates its persistent index, so
            // the choice loses it on the next prune.
            delete node;
        },
        QStringLiteral("Не удалось удалить рубрику."));
}

void TTopicFrm::miExpandAllClick()
{
    if (QTreeWidgetItem* node = tvTopics->currentItem())
        RunReportingErrors(this, [&] { expandSubtree(tvTopics, node); });
}

void TTopicFrm::miCollapseAllClick()
{
    if (QTreeWidgetItem* node = tvTopics->currentItem())
        collapseSubtree(node);
}

void TTopicFrm::btnOkClick()
{
    // Each node goes in front of those taken before it, so taking them latest
    // first leaves both texts in the order of choosing.
    QString paths;
    FTopicNames.clear();
    for (const QTreeWidgetItem* chosen : tvTopics->chosenItems()) {
        // Example: A (id 5) chosen, then B (id 7), both under topic 1. chosenItems gives [B, A]. B
        // makes ";" then "1.7.;", and A makes "1.5.;1.7.;". FTopicList becomes ".1.5.;1.7.;" and
        // FTopicNames "A; B; ".
        paths.prepend(QLatin1Char(';'));
        FTopicNames.prepend(chosen->text(0) + QStringLiteral("; "));
        for (const QTreeWidgetItem* node = chosen; node; node = node->parent())
            paths.prepend(QString::number(TopicNodeId(node)) + QLatin1Char('.'));
    }
    // With nothing chosen, paths is empty and the list is just ".".
    FTopicList = QLatin1Char('.') + paths;
    done(1);
}
