#include "Platform/Data/RowSort.h"

#include "Platform/Data/TextCodec.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <optional>

namespace Data {
namespace {

qint64 toInteger(QByteArrayView raw)
{
    qint64 v = 0;
    std::from_chars(raw.data(), raw.data() + raw.size(), v);
    return v;
}

// A double as an integer of the same order (zero of either sign the same).
qint64 orderedBits(double value)
{
    if (value == 0)
        value = 0;
    const auto bits = std::bit_cast<qint64>(value);
    return bits < 0 ? bits ^ std::numeric_limits<qint64>::max() : bits;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digits of `value` as one integer when it has the layout of `pattern`: the
// same length, digits where the pattern has digits and the same other characters
// elsewhere. Among values of one layout, comparing these integers orders as
// comparing the bytes; at most 18 digits, so that any fits.
std::optional<qint64> digitsInLayout(QByteArrayView value, QByteArrayView pattern)
{
    if (value.size() != pattern.size())
        return std::nullopt;
    qint64 out = 0;
    int digits = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (isDigit(pattern[i])) {
            if (!isDigit(c) || ++digits > 18)
                return std::nullopt;
            out = out * 10 + (c - '0');
        } else if (c != pattern[i]) {
            return std::nullopt;
        }
    }
    return out;
}

// Simple case folding letter by letter: what a case-insensitive comparison
// compares, done once per value instead of on every comparison.
QString caseFolded(QString text)
{
    for (QChar& c : text)
        c = c.toCaseFolded();
    return text;
}

// One key's values, one per row of the store.
class KeyValues {
public:
    enum class Kind { Integer, Text, Bytes };

    KeyValues(const RowStore& store, const std::vector<int>& rows, const SortKey& key) : descending(key.descending)
    {
        const int count = store.rowCount();
        nulls.assign(size_t(count), 0);
        for (int r : rows)
            nulls[r] = store.isNull(r, key.column);
        switch (key.type) {
        case Field::Type::Integer:
            kind = Kind::Integer;
            integers.resize(size_t(count));
            for (int r : rows)
                integers[r] = nulls[r] ? 0 : toInteger(store.cell(r, key.column));
            break;
        case Field::Type::Float:
            kind = Kind::Integer;
            integers.resize(size_t(count));
            for (int r : rows)
                integers[r] = nulls[r] ? 0 : orderedBits(store.cell(r, key.column).toByteArray().toDouble());
            break;
        case Field::Type::String:
        case Field::Type::Text:
            kind = Kind::Text;
            texts.resize(size_t(count));
            for (int r : rows)
                if (!nulls[r])
                    texts[r] = caseFolded(Cp1251::decode(store.cell(r, key.column)));
            break;
        default:
            if (!takeDigits(store, rows, key.column)) {
                kind = Kind::Bytes;
                bytes.resize(size_t(count));
                for (int r : rows)
                    bytes[r] = store.cell(r, key.column);
            }
            break;
        }
    }

    // <0, 0 or >0 as row a comes before, with or after row b, ascending.
    int compare(int a, int b) const
    {
        if (nulls[a] || nulls[b])
            return int(nulls[b]) - int(nulls[a]) == 0 ? 0 : (nulls[a] ? -1 : 1);
        switch (kind) {
        case Kind::Integer:
            return integers[a] < integers[b] ? -1 : integers[a] > integers[b];
        case Kind::Text:
            return texts[a].compare(texts[b]);
        default:
            return bytes[a].compare(bytes[b]);
        }
    }

    Kind kind = Kind::Integer;
    bool descending;
    std::vector<qint64> integers;
    std::vector<QString> texts;
    std::vector<QByteArrayView> bytes;
    std::vector<char> nulls;

private:
    // Dates, times and other values that share one layout of digits become
    // integers; false (and nothing kept) when any value has another layout.
    bool takeDigits(const RowStore& store, const std::vector<int>& rows, int column)
    {
        QByteArrayView pattern;
        for (int r : rows) {
            if (!nulls[r]) {
                pattern = store.cell(r, column);
                break;
            }
        }
        integers.resize(nulls.size());
        for (int r : rows) {
            if (nulls[r])
                continue;
            const auto digits = digitsInLayout(store.cell(r, column), pattern);
            if (!digits) {
                std::vector<qint64>().swap(integers);
                return false;
            }
            integers[r] = *digits;
        }
        kind = Kind::Integer;
        return true;
    }
};

// A row with its first key beside it, when that key is an integer.
struct Entry {
    qint64 first;
    int row;
    bool null;
};

} // namespace

void sortRows(std::vector<int>& rows, const RowStore& store, const std::vector<SortKey>& keys)
{
    if (keys.empty() || rows.size() < 2)
        return;
    std::vector<KeyValues> values;
    values.reserve(keys.size());
    for (const SortKey& key : keys)
        values.emplace_back(store, rows, key);

    const KeyValues& lead = values.front();
    const bool inlineLead = lead.kind == KeyValues::Kind::Integer;
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (int r : rows)
        entries.push_back({inlineLead ? lead.integers[r] : 0, r, bool(lead.nulls[r])});

    const auto compareLead = [&](const Entry& a, const Entry& b) {
        if (!inlineLead)
            return lead.compare(a.row, b.row);
        if (a.null || b.null)
            return a.null == b.null ? 0 : (a.null ? -1 : 1);
        return a.first < b.first ? -1 : a.first > b.first;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (const int c = compareLead(a, b))
            return lead.descending ? c > 0 : c < 0;
        for (size_t k = 1; k < values.size(); ++k)
            if (const int c = values[k].compare(a.row, b.row))
                return values[k].descending ? c > 0 : c < 0;
        return false;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
}

} // namespace Data
