#pragma once

#include <QDialog>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

// ---- topic trees, loaded one level at a time ----------------------------------
// A node's text is the topic's name and its data (column 0, TopicIdRole) the
// topic's id. A node whose children were not read yet has one placeholder child
// without text or id, which gives it its expand button.
inline constexpr int TopicIdRole = Qt::UserRole;

// The topic id a node carries; 0 for a placeholder (or no node).
int TopicNodeId(const QTreeWidgetItem* Node);

// Empties the tree and fills it with the top-level topics (parent_id 0), each
// with a placeholder. Throws Data::DbError; the tree is then left empty.
void FillTopicTree(QTreeWidget* Tree);

// Replaces the node's placeholder with its child topics, each with a placeholder
// of its own; nothing when they are loaded already. One query per node. Throws
// Data::DbError; the placeholder then stays, so expanding again retries.
void LoadTopicChildren(QTreeWidget* Tree, QTreeWidgetItem* Node);

// A tree in which several nodes are chosen, remembered in the order of choosing.
// A click on a node not chosen makes it the only chosen one; a click on a chosen
// one makes it the latest, the others staying chosen; Ctrl+click adds a node as
// the latest or removes a chosen one. Moving with the keyboard chooses the node
// moved to alone. Only these rules change the choice: Qt's own selection
// handling is switched off, and the selection model just shows the choice.
class OrderedChoiceTree : public QTreeWidget {
    Q_OBJECT
public:
    enum class Gesture { Click, CtrlClick, Only };

    explicit OrderedChoiceTree(QWidget* parent = nullptr);

    // The chosen nodes, the latest chosen first. Removed nodes drop out.
    QList<QTreeWidgetItem*> chosenItems() const;
    void choose(QTreeWidgetItem* item, Gesture gesture);
    void clearChoice();

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void pruneRemoved();
    void showChoice();

    QList<QPersistentModelIndex> m_chosen; // latest first
};

// "Выберите тематику": the user chooses the current document's topics, in order,
// and keeps the rubricator (new topics, subtopics, renaming, deleting) through
// the tree's context menu. Rubricator changes are stored at once; the choice is
// handed over in FTopicList and FTopicNames after "ОК" (modal result 1).
class TTopicFrm : public QDialog {
    Q_OBJECT
public:
    explicit TTopicFrm(QWidget* parent = nullptr);

    QLabel* Label1;
    OrderedChoiceTree* tvTopics;
    QFrame* Bevel1;
    QPushButton* btnNewTopic;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    QMenu* TopicPopup;
    QAction* N1;            // "Новая рубрика..."
    QAction* N2;            // "Новая подрубрика..."
    QAction* N4;            // "Переименовать..."
    QAction* miExpandAll;   // "Развернуть все"
    QAction* miCollapseAll; // "Свернуть все"
    QAction* N3;            // "Удалить"

    // The choice made with the last "ОК": a topic path list ("." when nothing
    // was chosen) and the names, each followed by "; ", earliest chosen first.
    QString FTopicList;
    QString FTopicNames;

    // 1 after "ОК", 2 after "Отмена", Esc or closing the window.
    int ShowModal() { return exec(); }

    void FormShow();
    void tvTopicsExpanding(QTreeWidgetItem* Node);
    // MousePos in the tree's viewport: the node there (else the current node)
    // becomes current and chosen, so the menu's commands act on it.
    void tvTopicsContextPopup(const QPoint& MousePos);
    void N1Click();
    void N2Click();
    void N4Click();
    void N3Click();
    void miExpandAllClick();
    void miCollapseAllClick();
    void btnOkClick();

    static constexpr int HelpContext = 1060;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Asks for a topic name, offering Proposed. False when the answer is
    // Proposed itself, which is also what a cancelled box leaves.
    bool askTopicName(const QString& Prompt, const QString& Proposed, QString& Answer);
    void addTopicNode(QTreeWidgetItem* Parent, int ParentId);
};

extern TTopicFrm* TopicFrm;
