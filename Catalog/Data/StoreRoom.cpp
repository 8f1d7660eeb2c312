#include "Catalog/Data/StoreRoom.h"

#include "Catalog/Data/Statements.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/Query.h"
#include "Platform/Files/FreeSpace.h"

#include <QDir>

namespace {

constexpr qint64 MB = 1 << 20;

// A table file past its first 32 MB grows by 4 MB; a store may grow both the
// copies' and the documents' table.
constexpr qint64 TableGrowth = 2 * 4 * MB;
// A rollback reserves free extents in the table it undoes, growing its file
// when it has none: measured, a rollback after a failed store of a copy needed
// between 2 and 6 MB, so four times the growth is kept.
constexpr qint64 RollbackMargin = 16 * MB;

} // namespace

qint64 StoreRoom::needed(qint64 Bytes, qint64 SystemGrowth)
{
    // The pages that hold a copy carry headers, and its row and index entries come
    // on top: an eighth more than the bytes themselves.
    return Bytes + Bytes / 8 + TableGrowth + RollbackMargin + SystemGrowth;
}

void StoreRoom::require(Data::Connection& Server, qint64 Bytes)
{
    if (!Server.isEmbedded())
        return;
    Data::Query q(&Server);
    q.setSql(DataStatements::DataFolderAndGrowth);
    q.open();
    Files::requireFreeSpace(QDir::cleanPath(q.field(0)->asString()), needed(Bytes, q.field(1)->asLargeInt() * MB));
}
