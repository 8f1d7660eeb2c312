#pragma once

// The WHERE fragments the windows set on the data module's queries (FilterSQL of
// myDocs, myTopics and the selection's query) and the SORTFIELD lists of the fund
// tree. They are built here, so that every value reaches the SQL one way: typed
// text through EscapeSQL between double quotes (EscapeLikeSQL inside a LIKE
// pattern), a value read from the catalogue through EscapeSQL between single
// quotes, numbers parsed and written as numbers. The fixed fragments are named
// in Statements.h.

#include <QDate>
#include <QString>
#include <QStringList>

namespace WhereFragments {

// ---- the advanced search ------------------------------------------------------------

// Its fields, as the user typed or chose them.
struct AdvancedSearchFields {
    QString fund;      // compared as typed (not trimmed)
    QString inventory;
    QString file;
    QString title;
    bool titleAsPhrase = false; // the title text as one phrase, not cut into words
    qint64 authorityId = 0;     // 0: any authority
    int kind = 0;               // the document kind 1 to 5; 0: any
    QString number;             // compared as typed
    QString date;               // a year (2014), a month (07.2014) or a day (10.07.2014)
    QString content;
    bool contentAsPhrase = false;
};

// The condition the fields give, each in parentheses, joined by AND: the
// address and the number equal as typed, the title's words (or phrase) all in
// the title, the authority and the kind, the date's year, month or day (numbers
// parsed from it, never the text itself; a full date that is no valid date after
// 30.12.1899 gives none), and the content's words all in the title or all in the
// content text. Empty when no field gives a condition.
QString AdvancedSearch(const AdvancedSearchFields& Fields);
// Whether a search text holds something to search for: blanks alone do not.
bool GivesSearchText(const QString& Text);
// The documents among Ids (decimal ids joined by ", ") that meet Condition.
QString AmongDocuments(const QString& Ids, const QString& Condition);

// ---- the "Фильтр" menu ---------------------------------------------------------------

// Documents entered from the start of day From up to, not including, the start
// of day To: a document entered exactly at midnight belongs to one day only.
QString EnteredBetween(const QDate& From, const QDate& To);

// ---- the navigation tree -------------------------------------------------------------

// The documents of a fund-tree node: Path holds the fund, then the inventory,
// then the file, as far as the node goes; empty for all documents.
QString FundTreeNode(const QStringList& Path);
// The order of the documents while a fund-tree node of Depth (0 for "Все фонды",
// 1 fund, 2 inventory, 3 file) is selected: a SORTFIELD column list.
QString FundTreeOrder(int Depth);
// The documents filed under the topic, or under one of its subtopics: an id
// below the top level follows a "." in every path of a topic list.
QString DocumentsOfTopic(int TopicId);

// ---- the selection -----------------------------------------------------------------------

// The documents of a selection's id list (decimal ids joined by ", ").
QString DocumentsWithIds(const QString& IdList);

} // namespace WhereFragments
