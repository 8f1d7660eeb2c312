/*
 * Builds the condition that finds a row only as it was read. ruleFor picks each column's
 * comparison from its metadata; add appends one condition and, unless the rule is Skipped, exactly
 * one bound value per column. This keeps the placeholders of condition() and the entries of
 * values() in step.
 */
#include "Platform/Data/RowMatch.h"

#include <QCryptographicHash>

#include <mysql.h>

#include <charconv>

namespace Data {

RowMatch::Rule RowMatch::ruleFor(const MYSQL_FIELD& f)
{
    if (f.flags & ON_UPDATE_NOW_FLAG)
        return Rule::Skipped;
    // Character set 63 is what the code takes as binary data, compared by its raw bytes.
    const bool binary = f.charsetnr == 63;
    switch (f.type) {
    case MYSQL_TYPE_BIT: case MYSQL_TYPE_GEOMETRY: case MYSQL_TYPE_NULL:
        return Rule::Skipped;
    case MYSQL_TYPE_FLOAT:
        return Rule::Float;
    case MYSQL_TYPE_TINY_BLOB: case MYSQL_TYPE_MEDIUM_BLOB: case MYSQL_TYPE_LONG_BLOB: case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_VARCHAR: case MYSQL_TYPE_VAR_STRING:
        return binary ? Rule::Binary : Rule::Text;
    case MYSQL_TYPE_STRING:
        // CHAR pads and compares without trailing blanks; BINARY pads with zero bytes.
        return binary ? Rule::Binary : Rule::Value;
    default:
        return Rule::Value;
    }
}

void RowMatch::add(Rule rule, const QString& column, bool integer, std::optional<QByteArrayView> cell)
{
    const auto digest = [&cell] {
        return cell ? Param::fromText(QCryptographicHash::hash(*cell, QCryptographicHash::Md5).toHex()) : Param::null();
    };
    switch (rule) {
    case Rule::Skipped:
        return;
    case Rule::Value:
        m_conditions << column + QStringLiteral(" <=> ?");
        if (!cell) {
            m_values.push_back(Param::null());
        } else if (qint64 v = 0; integer && std::from_chars(cell->data(), cell->data() + cell->size(), v).ec == std::errc()) {
            m_values.push_back(Param::fromInteger(v));
        } else { // beyond 64 bits signed, too: the server reads the text as its column's type
            m_values.push_back(Param::fromText(cell->toByteArray()));
        }
        return;
    case Rule::Float:
        m_conditions << column + QStringLiteral(" <=> CAST(? AS FLOAT)");
        m_values.push_back(cell ? Param::fromText(cell->toByteArray()) : Param::null());
        return;
    case Rule::Text:
        // The bytes as this session reads them, whatever the column's own set.
        m_conditions << QStringLiteral("MD5(CONVERT(%1 USING cp1251)) <=> ?").arg(column);
        // A NULL cell binds NULL, and MD5 of a NULL column is NULL, so <=> still matches NULL only
        // with NULL.
        m_values.push_back(digest());
        return;
    case Rule::Binary:
        m_conditions << QStringLiteral("MD5(%1) <=> ?").arg(column);
        m_values.push_back(digest());
        return;
    }
}

QString RowMatch::condition() const
{
    // The constant keeps the WHERE clause valid when every column was skipped.
    return m_conditions.isEmpty() ? QStringLiteral("1") : m_conditions.join(QStringLiteral(" AND "));
}

} // namespace Data
