// The levels of the main window's fund tree, read from the documents, and the
// counts the reference-book editor asks before it removes an entry.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/Statements.h"

#include <QScopeGuard>

namespace {

// The first column of a listing query, which is left closed afterwards, also
// when reading fails, so the shared scratch and file-list queries hold no rows.
QStringList readColumn(Data::Query* query)
{
    const auto closing = qScopeGuard([query] { query->close(); });
    query->open();
    QStringList values;
    for (query->first(); !query->eof(); query->next())
        values << query->field(0)->asString();
    return values;
}

qint64 countDocuments(Data::Connection* connection, QLatin1StringView statement, qint64 id)
{
    Data::Query carrying(connection);
    carrying.setSql(statement);
    carrying.setParam(QStringLiteral("id"), id);
    carrying.open();
    return carrying.field(0)->asLargeInt();
}

} // namespace

QStringList TDBMod::ReadFunds()
{
    MyTemp->setSql(DataStatements::Funds);
    return readColumn(MyTemp);
}

QStringList TDBMod::ReadInventories(const QString& Fund)
{
    MyTemp->setSql(DataStatements::InventoriesOfFund);
    MyTemp->setParam(QStringLiteral("fnum"), Fund);
    return readColumn(MyTemp);
}

QStringList TDBMod::ReadFiles(const QString& Fund, const QString& Inventory)
{
    MyUnits->close();
    MyUnits->setParam(QStringLiteral("fnum"), Fund);
    MyUnits->setParam(QStringLiteral("onum"), Inventory);
    return readColumn(MyUnits);
}

qint64 TDBMod::CountDocumentsOfAuthority(qint64 Id)
{
    return countDocuments(MyServer, DataStatements::DocumentsOfAuthority, Id);
}

qint64 TDBMod::CountDocumentsOfKind(qint64 Id) { return countDocuments(MyServer, DataStatements::DocumentsOfKind, Id); }
