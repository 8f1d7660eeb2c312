#pragma once

#include "Platform/Data/Connection.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

typedef struct st_mysql_field MYSQL_FIELD;

namespace Data {

// How an UPDATE or DELETE of a dataset finds its row only as the dataset read
// it, so that a row another workstation changed or deleted in the meantime is
// not found (and the dataset reports it) instead of being overwritten. Every
// column read takes part, each compared in the way that is exact for it:
//   - NULL matches only NULL (the null-safe "<=>");
//   - integers, decimals, doubles, dates, times, CHAR and ENUM as the column's
//     own type compares them (a double's text from the server reads back to
//     the same double);
//   - FLOAT through the same rounding to single precision the column applied;
//   - other texts and binary values by an MD5 digest of their bytes, so that a
//     change of letter case or trailing blanks counts and a large copy is not
//     sent back to the server on every update;
//   - BIT, spatial values and columns the server itself sets on every update
//     (ON UPDATE CURRENT_TIMESTAMP) do not take part.
class RowMatch {
public:
    enum class Rule { Value, Float, Text, Binary, Skipped };

    static Rule ruleFor(const MYSQL_FIELD& field);

    // Adds the comparison of one column with its cell as read (nullopt for NULL).
    // integer tells an integer column, bound as a number rather than text.
    void add(Rule rule, const QString& column, bool integer, std::optional<QByteArrayView> cell);

    // The conditions joined by AND; "1" when no column takes part.
    QString condition() const;
    const std::vector<Param>& values() const { return m_values; }

private:
    QStringList m_conditions;
    std::vector<Param> m_values;
};

} // namespace Data
