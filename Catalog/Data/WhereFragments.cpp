#include "Catalog/Data/WhereFragments.h"

#include "Catalog/Data/DBModUnit.h"
#include "Platform/Shell/Shell.h"

#include <array>
#include <optional>

namespace WhereFragments {

namespace {

// Full dates are accepted after this day; an earlier one is taken as a slip.
const QDate EarliestDate(1899, 12, 30);

// The value of a text made of decimal digits only; none for anything else.
std::optional<int> digitsValue(QStringView text)
{
    if (text.isEmpty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// A date typed day first: dd.mm.yyyy, or dd.mm.yy for a year within fifty
// years of today. None when the text is no valid date after EarliestDate.
std::optional<QDate> typedDate(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[2].size() > 4)
        return std::nullopt;
    const auto day = digitsValue(parts[0]);
    const auto month = digitsValue(parts[1]);
    auto year = digitsValue(parts[2]);
    if (!day || !month || !year)
        return std::nullopt;
    if (parts[2].size() <= 2) {
        const int centuryBase = Shell::instance().now().date().year() - 50;
        *year += centuryBase / 100 * 100;
        if (*year < centuryBase)
            *year += 100;
    }
    const QDate date(*year, *month, *day);
    if (!date.isValid() || date <= EarliestDate)
        return std::nullopt;
    return date;
}

// The conditions the date field gives, by its third and sixth characters: a
// year (2014), a month and year (07.2014) or a full date (10.07.2014). Every
// piece is a number parsed from the text, never the text itself.
QStringList dateConditions(const QString& typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {};
    const QChar dot = QLatin1Char('.');
    if (text.size() < 3 || text[2] != dot) {
        bool ok = false;
        const int year = text.toInt(&ok);
        return {QStringLiteral("year = %1").arg(ok ? year : 0)};
    }
    if (text.size() >= 6 && text[5] == dot) {
        const std::optional<QDate> date = typedDate(text);
        if (!date)
            return {};
        return {QStringLiteral("doc_date = \"%1\"").arg(date->toString(QStringLiteral("yyyy-MM-dd")))};
    }
    const auto year = digitsValue(QStringView(text).mid(3, 4));
    const auto month = digitsValue(QStringView(text).first(2));
    if (!year || !month)
        return {};
    return {QStringLiteral("year = %1").arg(*year), QStringLiteral("month = %1").arg(*month, 2, 10, QLatin1Char('0'))};
}

// What a title or content field searches for, escaped for a LIKE pattern: its
// whole text as one phrase, or its words. A text of blanks only holds none.
QStringList searchedValues(const QString& text, bool phrase)
{
    if (!GivesSearchText(text))
        return {};
    QStringList values = phrase ? QStringList{text} : SplitSearchWords(text);
    for (QString& value : values)
        value = EscapeLikeSQL(value);
    return values;
}

// `column LIKE "%value%"` for each value, joined by AND.
QString likeTests(const QString& column, const QStringList& values)
{
    QStringList tests;
    for (const QString& value : values)
        tests << column + QStringLiteral(" LIKE \"%") + value + QStringLiteral("%\"");
    return tests.join(QStringLiteral(" AND "));
}

// `column = "text"`, the text escaped, compared as typed (not trimmed).
QString equalsText(const QString& column, const QString& text)
{
    return column + QStringLiteral(" = \"") + EscapeSQL(text) + QLatin1Char('"');
}

// The fund tree's levels below "Все фонды": the documents column each level's
// value comes from.
const std::array<QLatin1StringView, 3> FundTreeColumns{
    QLatin1StringView("fnum"), QLatin1StringView("onum"), QLatin1StringView("dnum")};

} // namespace

QString AdvancedSearch(const AdvancedSearchFields& Fields)
{
    QStringList conditions;
    const std::pair<const QString*, const char*> address[] = {
        {&Fields.fund, "fnum"}, {&Fields.inventory, "onum"}, {&Fields.file, "dnum"}};
    for (const auto& [text, column] : address)
        if (!text->isEmpty())
            conditions << equalsText(QLatin1String(column), *text);

    const QStringList titleValues = searchedValues(Fields.title, Fields.titleAsPhrase);
    if (!titleValues.isEmpty())
        conditions << likeTests(QStringLiteral("caption"), titleValues);

    if (Fields.authorityId > 0)
        conditions << QStringLiteral("authority = ") + QString::number(Fields.authorityId);

    if (Fields.kind > 0)
        conditions << QStringLiteral("doctype = %1").arg(Fields.kind);

    if (!Fields.number.isEmpty())
        conditions << equalsText(QStringLiteral("num"), Fields.number);

    conditions << dateConditions(Fields.date);

    // The document matches when its title holds every word or its content does.
    const QStringList contentValues = searchedValues(Fields.content, Fields.contentAsPhrase);
    if (!contentValues.isEmpty()) {
        conditions << QLatin1Char('(') + likeTests(QStringLiteral("caption"), contentValues)
                          + QStringLiteral(") OR (id IN (SELECT doc_id FROM content WHERE ")
                          + likeTests(QStringLiteral("content"), contentValues) + QStringLiteral("))");
    }

    if (conditions.isEmpty())
        return {};
    return QLatin1Char('(') + conditions.join(QStringLiteral(") AND (")) + QLatin1Char(')');
}

bool GivesSearchText(const QString& Text) { return !Text.trimmed().isEmpty(); }

QString AmongDocuments(const QString& Ids, const QString& Condition)
{
    return QStringLiteral("id IN (") + Ids + QStringLiteral(") AND (") + Condition + QLatin1Char(')');
}

QString EnteredBetween(const QDate& From, const QDate& To)
{
    const QString format = QStringLiteral("yyyy-MM-dd 00:00:00");
    return QStringLiteral("date_added >= \"%1\" AND date_added < \"%2\"").arg(From.toString(format), To.toString(format));
}

QString FundTreeNode(const QStringList& Path)
{
    QStringList conditions;
    for (qsizetype level = 0; level < Path.size() && level < qsizetype(FundTreeColumns.size()); ++level)
        conditions << FundTreeColumns[level] + QStringLiteral(" = '") + EscapeSQL(Path[level]) + QLatin1Char('\'');
    return conditions.join(QStringLiteral(" AND "));
}

QString FundTreeOrder(int Depth)
{
    static const std::array<QLatin1StringView, 4> orders{
        QLatin1StringView("fond_id, opis_id, unit_id, dnum, list"), QLatin1StringView("opis_id, unit_id, dnum, list"),
        QLatin1StringView("unit_id, dnum, list"), QLatin1StringView("list")};
    return orders[qBound(0, Depth, int(orders.size()) - 1)];
}

QString DocumentsOfTopic(int TopicId) { return QStringLiteral("topic_list LIKE \"%.%1.%\"").arg(TopicId); }

QString DocumentsWithIds(const QString& IdList) { return QStringLiteral("id IN (") + IdList + QLatin1Char(')'); }

} // namespace WhereFragments
