/*
 * Lexical SQL helpers built on one Scanner that steps over quoted text and comments. It hands
 * every other character, with its parenthesis depth, to a callback that may claim several
 * characters at once. substituteParams and paramNames use it to find :name parameters, and
 * addCondition to find the top-level WHERE and tail keywords. splitStatements uses it to cut at
 * top-level semicolons and then to drop pieces with no code.
 */
#include "Platform/Data/SqlText.h"

#include <QRegularExpression>

namespace Data::SqlText {
namespace {

// Walks SQL text and reports the code characters (outside literals and comments)
// together with their parenthesis depth.
class Scanner {
public:
    explicit Scanner(const QString& sql) : m_sql(sql) {}

    // Calls visit(position, depth) for each code character; visit returns how many
    // characters it consumed (0 means just this one).
    void scan(const std::function<int(int, int)>& visit) const
    {
        int depth = 0;
        const int n = m_sql.size();
        for (int i = 0; i < n;) {
            const QChar c = m_sql[i];
            if (c == '\'' || c == '"' || c == '`') {
                i = skipQuoted(i, c);
                continue;
            }
            // A '#', or a '--' followed by a blank or the text's end, starts a comment up to the
            // newline, which is then seen as code; '--' without a blank stays code.
            if (c == '#' || (c == '-' && at(i + 1) == '-' && (at(i + 2).isSpace() || i + 2 >= n))) {
                while (i < n && m_sql[i] != '\n')
                    ++i;
                continue;
            }
            if (c == '/' && at(i + 1) == '*') {
                const int end = m_sql.indexOf(QLatin1String("*/"), i + 2);
                // An unclosed block comment swallows the rest of the text.
                i = end < 0 ? n : end + 2;
                continue;
            }
            // Depth rises before visit and falls after it, so both parentheses are reported at the
            // inner depth: in 'f(a;b)' the '(', ';' and ')' all come at depth 1.
            if (c == '(')
                ++depth;
            const int used = visit(i, depth);
            if (c == ')')
                --depth;
            i += used > 0 ? used : 1;
        }
    }

    QChar at(int i) const { return i < m_sql.size() ? m_sql[i] : QChar(); }

private:
    int skipQuoted(int i, QChar quote) const
    {
        const int n = m_sql.size();
        for (++i; i < n; ++i) {
            // A backslash skips the next character in quoted strings but not in back-quoted names;
            // an unclosed quote runs to the end.
            if (m_sql[i] == '\\' && quote != '`') {
                ++i;
            } else if (m_sql[i] == quote) {
                if (at(i + 1) == quote) { // doubled quote stands for itself
                    ++i;
                    continue;
                }
                return i + 1;
            }
        }
        return n;
    }

    const QString& m_sql;
};

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

bool keywordAt(const QString& sql, int pos, QLatin1String word)
{
    if (pos > 0 && isWordChar(sql[pos - 1]))
        return false;
    if (QStringView(sql).mid(pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    const int end = pos + word.size();
    return end >= sql.size() || !isWordChar(sql[end]);
}

} // namespace

QString substituteParams(const QString& sql, const std::function<QString(const QString&)>& replace)
{
    QString out;
    int copied = 0;
    Scanner scanner(sql);
    scanner.scan([&](int i, int) {
        // A ':' counts only when a word character follows and none precedes, so 'a:b' stays as it
        // is.
        if (sql[i] != ':' || !isWordChar(scanner.at(i + 1)) || (i > 0 && isWordChar(sql[i - 1])))
            return 0;
        int end = i + 1;
        while (end < sql.size() && isWordChar(sql[end]))
            ++end;
        out += QStringView(sql).mid(copied, i - copied);
        out += replace(sql.mid(i + 1, end - i - 1));
        copied = end;
        // The name is claimed so its characters are not scanned again: 'x = :id' becomes 'x = '
        // plus replace("id").
        return end - i;
    });
    out += QStringView(sql).mid(copied);
    return out;
}

QStringList paramNames(const QString& sql)
{
    QStringList names;
    substituteParams(sql, [&](const QString& name) {
        names << name;
        return QString();
    });
    return names;
}

QString addCondition(const QString& sql, const QString& condition)
{
    int wherePos = -1;
    int tailPos = -1;
    static const QLatin1String tails[] = {QLatin1String("GROUP"), QLatin1String("HAVING"),
                                          QLatin1String("ORDER"), QLatin1String("LIMIT")};
    Scanner(sql).scan([&](int i, int depth) {
        // Keyword search stops at the first top-level GROUP, HAVING, ORDER or LIMIT, so a WHERE
        // after it, or one inside parentheses, is ignored.
        if (depth != 0 || tailPos >= 0)
            return 0;
        if (keywordAt(sql, i, QLatin1String("WHERE")))
            wherePos = i;
        for (const auto& t : tails)
            if (keywordAt(sql, i, t))
                tailPos = i;
        return 0;
    });
    const int end = tailPos >= 0 ? tailPos : sql.size();
    const QString tail = tailPos >= 0 ? QStringLiteral(" ") + sql.mid(tailPos) : QString();
    if (wherePos < 0)
        return sql.left(end).trimmed() + QStringLiteral(" WHERE (") + condition + QStringLiteral(")") + tail;
    // 5 is the length of WHERE. For 'SELECT * FROM t WHERE a=1 ORDER BY b' and 'x=1' the result is
    // 'SELECT * FROM t WHERE (a=1) AND (x=1) ORDER BY b'.
    const QString existing = sql.mid(wherePos + 5, end - wherePos - 5).trimmed();
    return sql.left(wherePos) + QStringLiteral("WHERE (") + existing + QStringLiteral(") AND (") + condition
        + QStringLiteral(")") + tail;
}

bool isColumnList(const QString& columns)
{
    // Only bare identifiers with an optional ASC or DESC, separated by commas, match; quotes,
    // dots, functions and expressions do not.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*[A-Za-z_][A-Za-z0-9_]*(\s+(ASC|DESC))?(\s*,\s*[A-Za-z_][A-Za-z0-9_]*(\s+(ASC|DESC))?)*\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern.match(columns).hasMatch();
}

QStringList splitStatements(const QString& script)
{
    QStringList statements;
    int start = 0;
    auto take = [&](int end) {
        const QString s = script.mid(start, end - start).trimmed();
        if (!s.isEmpty())
            statements << s;
    };
    Scanner(script).scan([&](int i, int depth) {
        // Each piece is trimmed, and an empty one, as between ';;', is not kept.
        if (script[i] == ';' && depth == 0) {
            take(i);
            start = i + 1;
        }
        return 0;
    });
    take(script.size());
    // A piece that is only comments is not a statement.
    statements.removeIf([](const QString& s) {
        bool code = false;
        // The scanner reports blanks and newlines too, so only a non-space character proves code.
        Scanner(s).scan([&](int i, int) {
            if (!s[i].isSpace())
                code = true;
            return 0;
        });
        return !code;
    });
    return statements;
}

} // namespace Data::SqlText
