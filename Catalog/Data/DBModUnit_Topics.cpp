// The rubricator: storing, renaming and deleting topics, and turning a
// document's topic list back into names for the card.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/Statements.h"
#include "Platform/Data/Transaction.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantList>

#include <unordered_map>
#include <vector>

namespace {

const QString NoTopicsFound = QStringLiteral("Не определена");

// The paths of a topic list in the order they were chosen: split at ";" (a line
// break separates too), leading blanks skipped, empty paths dropped.
QStringList topicPaths(const QString& topicList)
{
    static const QRegularExpression separators(QStringLiteral("[;\\r\\n]"));
    QStringList paths;
    for (const QString& part : topicList.split(separators)) {
        qsizetype start = 0;
        while (start < part.size() && part[start].isSpace())
            ++start;
        if (start < part.size())
            paths << part.mid(start);
    }
    return paths;
}

} // namespace

int TDBMod::AddTopic(const QString& Name, int ParentId)
{
    Data::Command command(MyServer, DataStatements::InsertTopic);
    command.setParam(QStringLiteral("topic"), Name);
    command.setParam(QStringLiteral("parent_id"), ParentId);
    command.execute();
    myTopics->close();
    return int(command.insertId());
}

void TDBMod::DeleteTopic(int Id)
{
    // The subtree is worked out here rather than by the server, so the same
    // statements serve an older network server too. The rubricator is small:
    // reading (id, parent_id) once is cheaper than a query per level. One
    // transaction, so the subtree goes whole or not at all.
    Data::Transaction transaction(*MyServer);
    Data::Query all(MyServer);
    all.setSql(DataStatements::TopicParents);
    all.open();
    std::unordered_map<int, std::vector<int>> children;
    for (all.first(); !all.eof(); all.next())
        children[all.field(1)->asInteger()].push_back(all.field(0)->asInteger());
    all.close();

    // Breadth first; the set guards against a damaged table whose parents loop.
    QSet<int> doomed{Id};
    QList<int> pending{Id};
    while (!pending.isEmpty()) {
        const auto found = children.find(pending.takeFirst());
        if (found == children.end())
            continue;
        for (int child : found->second) {
            if (!doomed.contains(child)) {
                doomed.insert(child);
                pending << child;
            }
        }
    }

    QStringList marks;
    QVariantList ids;
    for (int id : doomed) {
        marks << QStringLiteral("?");
        ids << id;
    }
    MyServer->execute(QString(DataStatements::DeleteTopicsIn).arg(marks.join(QLatin1Char(','))), ids);
    transaction.commit();
    myTopics->close();
}

void TDBMod::RenameTopic(int Id, const QString& Name)
{
    MyServer->execute(DataStatements::RenameTopic, QVariantList{Name, Id});
    myTopics->close();
}

QString TDBMod::LastTopicId(const QString& Path)
{
    const QString withoutClosingDot = Path.left(Path.size() - 1);
    return withoutClosingDot.mid(withoutClosingDot.lastIndexOf(QLatin1Char('.')) + 1);
}

QString TDBMod::GetTopicNames()
{
    if (!myDocs->isActive() || myDocs->isEmpty())
        return {};
    const QStringList paths = topicPaths(myDocs->fieldByName(QStringLiteral("topic_list"))->asString());
    if (paths.isEmpty())
        return {};

    // Every topic must be visible: no client filter, and no level fragment left
    // behind by a tree whose loading failed.
    if (myTopics->isFiltered())
        myTopics->clearRowFilter();
    if (!myTopics->filterSql().isEmpty()) {
        myTopics->close();
        myTopics->setFilterSql(QString());
    }
    myTopics->open();

    QString names;
    for (const QString& path : paths) {
        const QString id = LastTopicId(path);
        if (!id.isEmpty() && myTopics->locate(QStringLiteral("id"), id))
            names += myTopics->fieldByName(QStringLiteral("topic"))->asString() + QStringLiteral("; ");
    }
    return names.isEmpty() ? NoTopicsFound : names;
}
