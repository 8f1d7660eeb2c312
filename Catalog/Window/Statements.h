#pragma once

// The fixed SQL of the main window and its dialogs, by name: the fund tree's
// lists and the fragments of the "Фильтр" menu. Values travel as bound
// :parameters; the WHERE fragments that searches build from the user's text are
// made where they are used, with every value escaped. The texts are plain ASCII
// constants, ready before any other static object needs them.

#include <QLatin1StringView>

namespace WindowStatements {

// The fund tree's first level: every fund, in the order of its numeric key.
// Grouped rather than DISTINCT: InnoDB then reads the (fond_id, fnum) index in
// order instead of sorting a temporary table, several times faster at start-up.
inline constexpr QLatin1StringView Funds{"SELECT fnum FROM documents GROUP BY fond_id, fnum ORDER BY fond_id, fnum"};
// The inventories of the fund :fnum.
inline constexpr QLatin1StringView InventoriesOfFund{"SELECT DISTINCT onum FROM documents WHERE fnum = :fnum ORDER BY opis_id, onum"};

// Fragments of the "Фильтр" menu on the documents query.
inline constexpr QLatin1StringView WithContent{"id IN (SELECT doc_id FROM content WHERE content <> \"\")"};
inline constexpr QLatin1StringView WithoutContent{"id NOT IN (SELECT doc_id FROM content WHERE content <> \"\")"};
inline constexpr QLatin1StringView WithCopy{"file = 1"};
inline constexpr QLatin1StringView WithoutCopy{"file = 0"};

// How many documents carry a reference book's entry :id.
inline constexpr QLatin1StringView DocumentsOfAuthority{"SELECT COUNT(*) FROM documents WHERE authority = :id"};
inline constexpr QLatin1StringView DocumentsOfKind{"SELECT COUNT(*) FROM documents WHERE doctype = :id"};

} // namespace WindowStatements
