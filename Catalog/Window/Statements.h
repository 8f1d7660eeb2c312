#pragma once

// The fixed SQL of the main window and its dialogs, by name: the fund tree's
// lists and the fragments of the "Фильтр" menu. Values travel as bound
// :parameters; the WHERE fragments that searches build from the user's text are
// made where they are used, with every value escaped.

#include <QString>

namespace WindowStatements {

// The fund tree's first level: every fund, in the order of its numeric key.
inline const QString Funds = QStringLiteral("SELECT DISTINCT fnum FROM documents ORDER BY fond_id, fnum");
// The inventories of the fund :fnum.
inline const QString InventoriesOfFund =
    QStringLiteral("SELECT DISTINCT onum FROM documents WHERE fnum = :fnum ORDER BY opis_id, onum");

// Fragments of the "Фильтр" menu on the documents query.
inline const QString WithContent = QStringLiteral("id IN (SELECT doc_id FROM content WHERE content <> \"\")");
inline const QString WithoutContent = QStringLiteral("id NOT IN (SELECT doc_id FROM content WHERE content <> \"\")");
inline const QString WithCopy = QStringLiteral("file = 1");
inline const QString WithoutCopy = QStringLiteral("file = 0");

} // namespace WindowStatements
