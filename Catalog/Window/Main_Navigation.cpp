// The main window's navigation: the tree beside the grid in its two modes (the
// fund tree of fund, inventory and file, read from the documents one level at a
// time, and the topic tree), the filter and order a selected node puts on the
// documents query, the grid's client order from its title markers, "Показать
// полный список", and the count and breadcrumb caption that follow them.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/WhereFragments.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/TopicFrmUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/StatusPanels.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QItemSelectionModel>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTreeWidget>

#include <algorithm>
#include <array>
#include <memory>

namespace {

const QString AllFundsText = QStringLiteral("Все фонды");
const QString SortFieldParam = QStringLiteral("SORTFIELD");

// Fund-tree levels, and what each level's nodes carry.
enum FundLevel { AllFundsLevel, FondLevel, OpisLevel, UnitLevel };

struct LevelInfo {
    QString prefix; // the node text is the prefix followed by the value
};

const std::array<LevelInfo, 4>& levels()
{
    static const std::array<LevelInfo, 4> info{{
        {QString()},
        {QStringLiteral("Ф.")},
        {QStringLiteral("Оп.")},
        {QStringLiteral("Д.")},
    }};
    return info;
}

QString applicationTitle() { return QCoreApplication::applicationName(); }

int depthOf(const QTreeWidgetItem* node)
{
    int depth = 0;
    for (const QTreeWidgetItem* p = node->parent(); p; p = p->parent())
        ++depth;
    return depth;
}

// A fund-tree node's value: its whole text after the level's prefix, however long.
QString nodeValue(const QTreeWidgetItem* node, int level)
{
    return node->text(0).mid(levels()[level].prefix.size());
}

// A placeholder is the empty child that gives an unloaded node its expand
// button; it stands for nothing, so it cannot be selected.
void addPlaceholder(QTreeWidgetItem* node)
{
    auto* placeholder = new QTreeWidgetItem(node);
    placeholder->setFlags(Qt::NoItemFlags);
}

bool isPlaceholder(const QTreeWidgetItem* node) { return node->text(0).isEmpty(); }

QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& text, bool withPlaceholder)
{
    auto* node = new QTreeWidgetItem(parent, {text});
    if (withPlaceholder)
        addPlaceholder(node);
    return node;
}

QTreeWidgetItem* childWithText(const QTreeWidgetItem* parent, const QString& text)
{
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0) == text)
            return parent->child(i);
    }
    return nullptr;
}

// Gives the documents query a new fragment and order and opens it. When the
// server refuses them, the previous fragment and order come back with their rows
// and the error is thrown: a bad selection never leaves the grid empty.
void showDocuments(const QString& fragment, const QString& sortField)
{
    Data::Query* docs = DBMod->myDocs;
    const QString previousFragment = docs->filterSql();
    const QString previousOrder = docs->columnListParam(SortFieldParam);
    docs->close();
    try {
        docs->setColumnListParam(SortFieldParam, sortField);
        docs->setFilterSql(fragment);
        docs->open();
    } catch (const Data::DbError&) {
        docs->setColumnListParam(SortFieldParam, previousOrder);
        docs->setFilterSql(previousFragment);
        try {
            docs->open();
        } catch (const Data::DbError&) {
            // The first refusal is the one the user needs to see.
        }
        throw;
    }
}

void showCount(Widgets::StatusPanels* status)
{
    status->setPanelText(0, QStringLiteral("Документов: ") + QString::number(DBMod->myDocs->recordCount()));
}

} // namespace

// ---- wiring --------------------------------------------------------------------------

void TMainFrm::ConnectNavigation()
{
    tvNavTree->setSelectionMode(QAbstractItemView::SingleSelection);

    // Qt tells of an expansion once it is made; children added then still show,
    // so this serves as the moment before the node opens.
    connect(tvNavTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) { (this->*FNavExpanding)(node); });

    // The selection, not the current item, is what the user chose: the tree makes
    // an item current on gaining the focus without selecting it.
    auto restoring = std::make_shared<bool>(false);
    connect(tvNavTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, restoring](const QItemSelection&, const QItemSelection& deselected) {
                if (*restoring)
                    return;
                QTreeWidgetItem* node = tvNavTree->selectedItems().value(0);
                if (!node || (this->*FNavChange)(node))
                    return;
                // The grid kept what it showed; the tree points at it again, and
                // a click on the refused node tries it once more.
                const QScopedValueRollback guard(*restoring, true);
                const QModelIndexList before = deselected.indexes();
                QTreeWidgetItem* previous = before.isEmpty() ? nullptr : tvNavTree->itemFromIndex(before.first());
                if (previous)
                    tvNavTree->setCurrentItem(previous);
                else
                    tvNavTree->clearSelection();
            });

    connect(actFonds, &QAction::triggered, this, &TMainFrm::actFondsExecute);
    connect(actTopics, &QAction::triggered, this, &TMainFrm::actTopicsExecute);
    connect(MainGrid, &Widgets::DataGrid::sortMarkingChanged, this, &TMainFrm::MainGridSortMarkingChanged);
    connect(N4, &QAction::triggered, this, &TMainFrm::N4Click);
}

bool TMainFrm::FundTreeShown() const { return actNavigator->isChecked() && actFonds->isChecked(); }

// ---- the fund tree ---------------------------------------------------------------------

void TMainFrm::FillFondTree()
{
    tvNavTree->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { tvNavTree->setUpdatesEnabled(true); });
    tvNavTree->clear();
    auto* top = new QTreeWidgetItem(tvNavTree, {AllFundsText});
    const QString& prefix = levels()[FondLevel].prefix;
    for (const QString& fund : DBMod->ReadFunds())
        addNode(top, prefix + fund, true);
}

void TMainFrm::tvNavTreeExpanding(QTreeWidgetItem* Node)
{
    if (!Node || Node->childCount() == 0 || !isPlaceholder(Node->child(0)))
        return; // loaded already, or nothing to load
    const int level = depthOf(Node);
    if (level != FondLevel && level != OpisLevel)
        return;
    QStringList values;
    try {
        values = level == FondLevel
                     ? DBMod->ReadInventories(nodeValue(Node, FondLevel))
                     : DBMod->ReadFiles(nodeValue(Node->parent(), FondLevel), nodeValue(Node, OpisLevel));
    } catch (const Data::DbError& e) {
        // The placeholder stays, so expanding the node again asks again.
        Node->setExpanded(false);
        ReportError(this, e, QStringLiteral("Не удалось прочитать дерево фондов."));
        return;
    }
    tvNavTree->setUpdatesEnabled(false);
    qDeleteAll(Node->takeChildren());
    const QString& prefix = levels()[level + 1].prefix;
    for (const QString& value : values)
        addNode(Node, prefix + value, level == FondLevel);
    tvNavTree->setUpdatesEnabled(true);
}

bool TMainFrm::tvNavTreeChange(QTreeWidgetItem* Node)
{
    if (!Node || isPlaceholder(Node))
        return false;
    const int level = depthOf(Node);
    if (level > UnitLevel)
        return false; // the fund tree has no deeper level
    // The values of the node and its ancestors, fund first.
    std::array<QString, 3> path;
    int l = level;
    for (const QTreeWidgetItem* n = Node; l > AllFundsLevel; n = n->parent(), --l)
        path[l - 1] = nodeValue(n, l);
    const QStringList nodePath(path.begin(), path.begin() + level);
    try {
        showDocuments(WhereFragments::FundTreeNode(nodePath), WhereFragments::FundTreeOrder(level));
    } catch (const Data::DbError& e) {
        ReportError(this, e);
        return false;
    }
    FCurFond = path[0];
    FCurOpis = path[1];
    FCurUnit = path[2];
    UpdateStatus();
    return true;
}

void TMainFrm::SelectNavPath(const QString& FondText, const QString& OpisText, const QString& UnitText)
{
    QTreeWidgetItem* top = tvNavTree->topLevelItem(0);
    if (!top)
        return;
    // A level that cannot be read has shown its error; a path added beside an
    // unread level would vanish at its first expansion, so stop there.
    const auto loaded = [this](QTreeWidgetItem* node) {
        tvNavTreeExpanding(node);
        return node->childCount() == 0 || !isPlaceholder(node->child(0));
    };
    QTreeWidgetItem* unit = nullptr;
    if (QTreeWidgetItem* fund = childWithText(top, FondText)) {
        if (!loaded(fund))
            return;
        if (QTreeWidgetItem* opis = childWithText(fund, OpisText)) {
            if (!loaded(opis))
                return;
            unit = childWithText(opis, UnitText);
            if (!unit)
                unit = addNode(opis, UnitText, false);
        } else {
            unit = addNode(addNode(fund, OpisText, false), UnitText, false);
        }
    } else {
        unit = addNode(addNode(addNode(top, FondText, false), OpisText, false), UnitText, false);
    }
    for (QTreeWidgetItem* p = unit->parent(); p; p = p->parent())
        p->setExpanded(true);
    tvNavTree->setCurrentItem(unit);
    tvNavTree->scrollToItem(unit);
}

void TMainFrm::AddNavPath(const QString& FondText, const QString& OpisText, const QString& UnitText)
{
    QTreeWidgetItem* node = tvNavTree->topLevelItem(0);
    if (!node)
        return;
    const std::array<QString, 3> path{FondText, OpisText, UnitText};
    for (std::size_t level = 0; level < path.size(); ++level) {
        // A level still to be read reads this path with the rest.
        if (node->childCount() > 0 && isPlaceholder(node->child(0)))
            return;
        if (QTreeWidgetItem* child = childWithText(node, path[level])) {
            node = child;
            continue;
        }
        // Added as reading its level adds it, its own levels read at its first expansion.
        addNode(node, path[level], level + 1 < path.size());
        if (level == 0)
            node->setExpanded(true); // a new fund shows under "Все фонды"
        return;
    }
}

// ---- the topic tree --------------------------------------------------------------------

void TMainFrm::TopicTreeExpanding(QTreeWidgetItem* Node)
{
    try {
        LoadTopicChildren(tvNavTree, Node);
    } catch (const Data::DbError& e) {
        Node->setExpanded(false);
        ReportError(this, e);
    }
}

bool TMainFrm::TopicTreeChange(QTreeWidgetItem* Node)
{
    if (!Node)
        return false;
    const bool topLevel = Node->parent() == nullptr;
    const int id = TopicNodeId(Node);
    if (!topLevel && id == 0)
        return false; // a placeholder
    // A top-level topic stands for the whole catalogue. Below it, an id follows a
    // "." in every path of a topic list, so the pattern also finds the documents
    // filed under the topic's subtopics.
    const QString fragment = topLevel ? QString() : WhereFragments::DocumentsOfTopic(id);
    try {
        showDocuments(fragment, DBMod->myDocs->columnListParam(SortFieldParam));
    } catch (const Data::DbError& e) {
        ReportError(this, e);
        return false;
    }
    showCount(sbStatus);
    return true;
}

// ---- mode, count and caption -------------------------------------------------------------

void TMainFrm::actFondsExecute()
{
    FNavExpanding = &TMainFrm::tvNavTreeExpanding;
    FNavChange = &TMainFrm::tvNavTreeChange;
    actFonds->setChecked(true);
    try {
        FillFondTree();
    } catch (const Data::DbError& e) {
        ReportError(this, e, QStringLiteral("Не удалось прочитать дерево фондов."));
    }
}

void TMainFrm::actTopicsExecute()
{
    FNavExpanding = &TMainFrm::TopicTreeExpanding;
    FNavChange = &TMainFrm::TopicTreeChange;
    actTopics->setChecked(true);
    tvNavTree->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { tvNavTree->setUpdatesEnabled(true); });
    try {
        FillTopicTree(tvNavTree);
    } catch (const Data::DbError& e) {
        ReportError(this, e);
    }
}

void TMainFrm::UpdateStatus()
{
    try {
        DBMod->myDocs->open();
    } catch (const Data::DbError& e) {
        ReportError(this, e);
    }
    showCount(sbStatus);

    QString breadcrumb;
    if (!FCurFond.isEmpty()) {
        breadcrumb = levels()[FondLevel].prefix + FCurFond;
        if (!FCurOpis.isEmpty())
            breadcrumb += QStringLiteral(". ") + levels()[OpisLevel].prefix + FCurOpis;
        if (!FCurUnit.isEmpty())
            breadcrumb += QStringLiteral(". ") + levels()[UnitLevel].prefix + FCurUnit;
    } else if (const QTreeWidgetItem* first = tvNavTree->topLevelItem(0)) {
        breadcrumb = first->text(0);
    }
    setWindowTitle(breadcrumb.isEmpty() ? applicationTitle() : breadcrumb + QStringLiteral(" — ") + applicationTitle());
}

// ---- the grid -------------------------------------------------------------------------------

void TMainFrm::MainGridSortMarkingChanged()
{
    const int column = MainGrid->sortMarkedColumn();
    if (column < 0)
        return;
    // The address columns sort by their numbers; a file sorts by its number and
    // then by the document number, the direction going to the last key only.
    static const QHash<QString, QString> keys{
        {QStringLiteral("dnum"), QStringLiteral("unit_id;num_int")},
        {QStringLiteral("fnum"), QStringLiteral("fond_id")},
        {QStringLiteral("onum"), QStringLiteral("opis_id")},
        {QStringLiteral("num"), QStringLiteral("num_int")},
    };
    const QString field = MainGrid->columns().at(column).fieldName;
    const bool up = MainGrid->sortMarker(column) == Widgets::SortMarker::Ascending;
    const QString order = keys.value(field, field) + (up ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    Data::Query* docs = DBMod->myDocs;
    try {
        docs->setIndexFieldNames(order);
        if (docs->isActive())
            docs->first();
    } catch (const Data::DbError& e) {
        ReportError(this, e, QStringLiteral("Не удалось упорядочить список документов."));
    }
}

void TMainFrm::N4Click()
{
    Data::Query* docs = DBMod->myDocs;
    // The year box keeps its choice; only its filter goes.
    if (docs->isFiltered())
        docs->clearRowFilter();
    QTreeWidgetItem* first = tvNavTree->topLevelItem(0);
    if (first && !first->isSelected()) {
        // In either tree the first node stands for the whole catalogue: selecting
        // it clears the fragment (and in the fund tree sets its order).
        tvNavTree->setCurrentItem(first);
    } else {
        try {
            showDocuments(QString(), docs->columnListParam(SortFieldParam));
        } catch (const Data::DbError& e) {
            ReportError(this, e);
        }
    }
    showCount(sbStatus);
}
