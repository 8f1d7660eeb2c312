#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace Data::SqlText {

// Small lexical helpers over SQL text. They skip quoted strings, back-quoted names
// and comments, so a colon or keyword inside a literal is never taken for syntax.

// Replaces every ":name" parameter with what `replace(name)` returns.
QString substituteParams(const QString& sql, const std::function<QString(const QString&)>& replace);

// The ":name" parameters in order of appearance (repeats included).
QStringList paramNames(const QString& sql);

// Adds a condition to the statement's top-level WHERE (or makes one), in front of
// GROUP BY / HAVING / ORDER BY / LIMIT. An existing condition is parenthesised.
QString addCondition(const QString& sql, const QString& condition);

// True when `columns` is a comma-separated list of plain column names, each with an
// optional ASC or DESC: the only text allowed into an ORDER BY column-list parameter.
bool isColumnList(const QString& columns);

// Splits a script into statements at top-level semicolons; empty statements are dropped.
QStringList splitStatements(const QString& script);

} // namespace Data::SqlText
