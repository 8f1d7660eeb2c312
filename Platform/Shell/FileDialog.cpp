/*
 * Turns Windows-style filter text into Qt filter entries and works out the extension that a save
 * dialog gives to a typed name. patternsOf reads the patterns back out of one entry. suffixFor
 * takes a single extension from the selected entry, or else defaultSuffix, and withSuffix appends
 * it to a path that has none.
 */
#include "Platform/Shell/FileDialog.h"

#include <QFileInfo>
#include <QRegularExpression>

QStringList FileDialog::filtersFromWindows(const QString& windowsFilter)
{
    const QStringList parts = windowsFilter.split(u'|');
    QStringList result;
    // Entries are read as pairs; a trailing description without patterns is dropped. Example:
    // "A|*.a|B" gives only "A (*.a)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns)
            pattern = pattern.trimmed();
        const QString patternText = patterns.join(u' ');
        // Windows descriptions often already show their patterns; do not repeat them.
        if (description.endsWith(u'(' + patternText + u')'))
            result.append(description);
        else
            result.append(description + QLatin1String(" (") + patternText + u')');
    }
    return result;
}

QStringList FileDialog::patternsOf(const QString& filter)
{
    // Only the last parenthesised group counts; a filter without one is read as bare patterns, as
    // in "*.txt *.log".
    static const QRegularExpression trailingGroup(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = trailingGroup.match(filter);
    const QString patterns = match.hasMatch() ? match.captured(1) : filter;
    return patterns.split(u' ', Qt::SkipEmptyParts);
}

QString FileDialog::suffixFor(int index) const
{
    if (index >= 0 && index < filters.size()) {
        const QStringList patterns = patternsOf(filters[index]);
        // This needs exactly one pattern of the form *.ext, where ext has no wildcard or dot.
        // "*.doc" gives "doc"; "*.*", "*.tar.gz" or two patterns fall back to defaultSuffix.
        static const QRegularExpression oneExtension(QStringLiteral("^\\*\\.([^*?\\[\\].]+)$"));
        if (patterns.size() == 1) {
            const QRegularExpressionMatch match = oneExtension.match(patterns.front());
            if (match.hasMatch())
                return match.captured(1);
        }
    }
    QString suffix = defaultSuffix;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    return suffix;
}

QString FileDialog::withSuffix(const QString& path, int index) const
{
    // A name that already has an extension is left alone. "a." has an empty suffix and already
    // ends with a dot, so it becomes "a.doc".
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    const QString suffix = suffixFor(index);
    if (suffix.isEmpty())
        return path;
    QString result = path;
    if (!result.endsWith(u'.'))
        result += u'.';
    return result + suffix;
}
