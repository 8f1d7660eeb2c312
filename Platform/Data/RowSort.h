#pragma once

#include "Platform/Data/Field.h"
#include "Platform/Data/RowStore.h"

#include <vector>

namespace Data {

// One key of a client sort: a column of the store, compared as its type compares.
struct SortKey {
    int column;
    Field::Type type;
    bool descending;
};

// Sorts `rows` (rows of `store`) by `keys`, the first key deciding first. NULL
// comes before every value (after them when descending); integers and floats
// compare as numbers, texts by their letters whatever the case, anything else
// (dates, times, binary) by its bytes. Rows with equal keys keep their order.
//
// Every key is taken out of the store once per sort, in the cheapest form that
// orders as the comparison above: numbers as integers, values laid out alike
// with digits (a date, a time) as the integer of their digits, texts as the
// ranks of their case-folded letters, byte by byte. The first key (for a text,
// its first eight bytes) then travels with its row, so that a sort over a
// million rows compares values lying side by side instead of cells spread over
// the store.
void sortRows(std::vector<int>& rows, const RowStore& store, const std::vector<SortKey>& keys);

} // namespace Data
