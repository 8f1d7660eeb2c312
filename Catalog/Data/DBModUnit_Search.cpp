// The quick search over document titles and the text rules the searches share:
// escaping a user's text for an SQL literal and cutting a search text into words.
#include "Catalog/Data/DBModUnit.h"

namespace {

// Pieces of the quick-search fragment. Values stand between double quotes; the
// fragment is read by the server in its default mode, where a backslash escapes.
const QLatin1String CurrentOpening("(");
const QLatin1String CurrentClosing(") AND ");
const QLatin1String WordOpening("caption LIKE \"%");
const QLatin1String WordClosingBeforeNext("%\" AND ");
const QLatin1String LastWordClosing("%\"");
const QLatin1String YearOpening(" AND year");

// Indexed by the year combo's item number minus one.
const QLatin1String YearOperators("=<>");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

bool isQuote(QChar c) { return c == QLatin1Char('"') || c == QLatin1Char('\''); }

} // namespace

QString EscapeSQL(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8 + 2);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 0: out += QLatin1String("\\0"); break;
        case 10: out += QLatin1String("\\n"); break;
        case 13: out += QLatin1String("\\r"); break;
        case 26: out += QLatin1String("\\Z"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\'': out += QLatin1String("\\'"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        default: out += c;
        }
    }
    return out;
}

QString EscapeLikeSQL(const QString& text)
{
    // LIKE reads the literal's value once more and takes a backslash there as its
    // own escape character: without doubling, "C:\Temp" would find "C:Temp", and a
    // trailing backslash would swallow the closing "%".
    QString pattern = text;
    pattern.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return EscapeSQL(pattern);
}

QStringList SplitSearchWords(const QString& text)
{
    QStringList words;
    QString word;
    QChar openQuote; // null outside a quoted stretch
    for (const QChar c : text) {
        if (!openQuote.isNull()) {
            word += c;
            if (c == openQuote)
                openQuote = QChar();
            continue;
        }
        if (isBlank(c)) {
            if (!word.isEmpty())
                words << word;
            word.clear();
            continue;
        }
        if (isQuote(c))
            openQuote = c;
        word += c;
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QChar YearOperator(int index)
{
    return index >= 1 && index <= int(YearOperators.size()) ? QChar(YearOperators[index - 1]) : QChar();
}

bool TDBMod::QuickSearch(const QString& Text, std::optional<quint16> Year, quint8 YearOp, bool WholePhrase,
                         bool InCurrent)
{
    const QStringList words = WholePhrase ? QStringList{Text} : SplitSearchWords(Text);
    if (words.isEmpty() || (WholePhrase && SplitSearchWords(Text).isEmpty()))
        return !myDocs->isEmpty(); // nothing to search for: the grid stays as it is

    QString fragment;
    const QString current = myDocs->filterSql();
    if (InCurrent && !current.trimmed().isEmpty())
        fragment += CurrentOpening + current + CurrentClosing;
    for (qsizetype i = 0; i < words.size(); ++i) {
        fragment += WordOpening;
        fragment += EscapeLikeSQL(words[i]);
        fragment += i + 1 < words.size() ? WordClosingBeforeNext : LastWordClosing;
    }
    const QChar op = YearOperator(YearOp);
    if (Year && !op.isNull())
        fragment += YearOpening + op + QString::number(*Year);

    myDocs->setFilterSql(fragment);
    return !myDocs->isEmpty();
}
