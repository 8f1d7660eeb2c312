#include "Platform/Data/RowSort.h"

#include "Platform/Data/TextCodec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <limits>
#include <optional>
#include <string_view>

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

// Each byte of stored text as the rank of its letter, case-folded, among the
// letters of the encoding. The encoding gives one letter per byte, so comparing
// ranks byte by byte orders as comparing the decoded texts whatever their case,
// without decoding a text per row.
const std::array<uchar, 256>& foldedRanks()
{
    static const std::array<uchar, 256> ranks = [] {
        std::array<char16_t, 256> folded{};
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString letter = Cp1251::decode(QByteArrayView(&byte, 1));
            folded[b] = letter.isEmpty() ? char16_t(0) : letter.front().toCaseFolded().unicode();
        }
        std::array<char16_t, 256> order = folded;
        std::sort(order.begin(), order.end());
        const auto end = std::unique(order.begin(), order.end());
        std::array<uchar, 256> out{};
        for (int b = 0; b < 256; ++b)
            out[b] = uchar(std::lower_bound(order.begin(), end, folded[b]) - order.begin());
        return out;
    }();
    return ranks;
}

// The first eight bytes, big-endian, as a signed integer of the same order; a
// shorter value is padded with zero bytes, so equal prefixes still need the
// whole values compared.
qint64 prefixOf(std::string_view bytes)
{
    quint64 out = 0;
    for (size_t i = 0; i < 8; ++i)
        out = out << 8 | (i < bytes.size() ? uchar(bytes[i]) : 0u);
    return qint64(out ^ (quint64(1) << 63));
}

std::string_view viewOf(QByteArrayView bytes) { return {bytes.data(), size_t(bytes.size())}; }

// One key's values, one per row of the store, and for each row a leading
// integer that orders as the values do (the value itself, or the prefix of its
// bytes when `exact` is false and equal leads need the values compared).
class KeyValues {
public:
    KeyValues(const RowStore& store, const std::vector<int>& rows, const SortKey& key) : descending(key.descending)
    {
        const size_t count = size_t(store.rowCount());
        nulls.assign(count, 0);
        leads.assign(count, 0);
        for (int r : rows)
            nulls[r] = store.isNull(r, key.column);
        switch (key.type) {
        case Field::Type::Integer:
            for (int r : rows)
                leads[r] = nulls[r] ? 0 : toInteger(store.cell(r, key.column));
            break;
        case Field::Type::Float:
            for (int r : rows)
                leads[r] = nulls[r] ? 0 : orderedBits(store.cell(r, key.column).toByteArray().toDouble());
            break;
        case Field::Type::String:
        case Field::Type::Text:
            takeFoldedTexts(store, rows, key.column);
            break;
        default:
            if (!takeDigits(store, rows, key.column))
                takeBytes(store, rows, key.column);
            break;
        }
    }

    // <0, 0 or >0 as row a comes before, with or after row b, ascending.
    int compare(int a, int b) const
    {
        if (nulls[a] || nulls[b])
            return nulls[a] == nulls[b] ? 0 : (nulls[a] ? -1 : 1);
        if (leads[a] != leads[b])
            return leads[a] < leads[b] ? -1 : 1;
        return exact ? 0 : compareValues(a, b);
    }

    // The same for two rows whose leads were equal.
    int compareValues(int a, int b) const
    {
        const int c = valueOf(a).compare(valueOf(b));
        return c < 0 ? -1 : c > 0;
    }

    bool descending;
    bool exact = true;
    std::vector<char> nulls;
    std::vector<qint64> leads;

    // The bytes compared when leads are equal (with `exact` false).
    std::string_view valueOf(int row) const
    {
        if (folded)
            return std::string_view(texts).substr(textStart[row], textLength[row]);
        return viewOf(bytes[row]);
    }

private:

    // Texts as the ranks of their folded letters, one after another.
    void takeFoldedTexts(const RowStore& store, const std::vector<int>& rows, int column)
    {
        const auto& ranks = foldedRanks();
        exact = false;
        folded = true;
        textStart.assign(nulls.size(), 0);
        textLength.assign(nulls.size(), 0);
        // The lengths first (they lie apart from the texts), so that the texts
        // go into one buffer allocated once.
        size_t total = 0;
        for (int r : rows) {
            textStart[r] = total;
            textLength[r] = quint32(store.cell(r, column).size());
            total += textLength[r];
        }
        texts.resize(total);
        char* out = texts.data();
        for (int r : rows) {
            const QByteArrayView cell = store.cell(r, column);
            char* to = out + textStart[r];
            for (const char c : cell)
                *to++ = char(ranks[uchar(c)]);
            leads[r] = prefixOf(valueOf(r));
        }
    }

    void takeBytes(const RowStore& store, const std::vector<int>& rows, int column)
    {
        exact = false;
        bytes.resize(nulls.size());
        for (int r : rows) {
            bytes[r] = store.cell(r, column);
            leads[r] = prefixOf(viewOf(bytes[r]));
        }
    }

    // Dates, times and other values that share one layout of digits; false (and
    // nothing kept) when any value has another layout.
    bool takeDigits(const RowStore& store, const std::vector<int>& rows, int column)
    {
        QByteArrayView pattern;
        for (int r : rows) {
            if (!nulls[r]) {
                pattern = store.cell(r, column);
                break;
            }
        }
        for (int r : rows) {
            if (nulls[r])
                continue;
            const auto digits = digitsInLayout(store.cell(r, column), pattern);
            if (!digits)
                return false;
            leads[r] = *digits;
        }
        return true;
    }

    bool folded = false;
    std::string texts;
    std::vector<size_t> textStart;
    std::vector<quint32> textLength;
    std::vector<QByteArrayView> bytes;
};

// A row with the first key's lead beside it, and where the lead does not say
// all, where the rest of its value lies: comparing two entries reads nothing
// else, and the bytes of the values only when their leads are equal.
struct Entry {
    qint64 lead;
    const char* value;
    quint32 size;
    int row;
    bool null;

    std::string_view bytes() const { return {value, size}; }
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

    const KeyValues& first = values.front();
    std::vector<Entry> entries;
    entries.reserve(rows.size());
    for (int r : rows) {
        const std::string_view value = first.exact ? std::string_view() : first.valueOf(r);
        entries.push_back({first.leads[r], value.data(), quint32(value.size()), r, bool(first.nulls[r])});
    }

    const auto compareFirst = [&first](const Entry& a, const Entry& b) {
        if (a.null || b.null)
            return a.null == b.null ? 0 : (a.null ? -1 : 1);
        if (a.lead != b.lead)
            return a.lead < b.lead ? -1 : 1;
        if (first.exact)
            return 0;
        const int c = a.bytes().compare(b.bytes());
        return c < 0 ? -1 : c > 0;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        if (const int c = compareFirst(a, b))
            return first.descending ? c > 0 : c < 0;
        for (size_t k = 1; k < values.size(); ++k)
            if (const int c = values[k].compare(a.row, b.row))
                return values[k].descending ? c > 0 : c < 0;
        return false;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        rows[i] = entries[i].row;
}

} // namespace Data
