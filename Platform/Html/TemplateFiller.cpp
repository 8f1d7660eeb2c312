/*
 * Turns Unicode text into Windows-1251 HTML and fills byte templates with it. escape and entityFor
 * handle the five markup characters; Markup gathers bytes, passing strings through Markup::encode
 * so characters outside the code page become numeric references. TemplateFiller only records one
 * rule per placeholder and applies them all in result(), which scans the original template once,
 * so inserted values are never searched. writeTo hands that result to writeWholeFile.
 */
#include "Platform/Html/TemplateFiller.h"

#include "Platform/Data/TextCodec.h"
#include "Platform/Files/WholeFile.h"

#include <QFile>

namespace Html {

namespace {

// nullptr for any byte that needs no entity; escape and cp1251Text both ask it.
const char* entityFor(char c)
{
    switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    case '\'': return "&#39;";
    default: return nullptr;
    }
}

} // namespace

QString escape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Only ASCII is tested, because cutting a wider character to char would alias it: U+0126
        // would become 0x26, '&', and be escaped wrongly.
        const char* entity = c.unicode() < 0x80 ? entityFor(char(c.unicode())) : nullptr;
        if (entity)
            out += QLatin1StringView(entity);
        else
            out += c;
    }
    return out;
}

QByteArray Markup::encode(QStringView html)
{
    QString held;
    held.reserve(html.size());
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        // A character the code page holds is kept as text; surrogates are excluded here so they
        // are always turned into references.
        if (Data::Cp1251::byteOf(c) && !c.isSurrogate()) {
            held += c;
            continue;
        }
        char32_t code = c.unicode();
        // A valid pair becomes one code point, so U+1F600 is written "&#128512;"; a lone surrogate
        // is written as its own value, such as "&#55357;".
        if (c.isHighSurrogate() && i + 1 < html.size() && html[i + 1].isLowSurrogate())
            code = QChar::surrogateToUcs4(c, html[++i]);
        held += QStringLiteral("&#%1;").arg(quint32(code));
    }
    // Everything left in held is in the code page, and the references are ASCII, so the encoder
    // finds nothing to write as "?".
    return Data::Cp1251::encode(held);
}

Markup& Markup::markup(QStringView html)
{
    m_bytes += encode(html);
    return *this;
}

Markup& Markup::markup(const Markup& html)
{
    m_bytes += html.m_bytes;
    return *this;
}

// Escaped first and then encoded, so entities and numeric references come out together.
Markup& Markup::text(QStringView text) { return markup(escape(text)); }

Markup& Markup::cp1251Text(QByteArrayView text)
{
    // The five characters to escape are ASCII, which Windows-1251 keeps as is,
    // so the bytes are escaped without decoding them.
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (const char* entity = entityFor(text[i])) {
            // Copies the bytes since the last entity unchanged; for "a<b" this appends "a", then
            // "&lt;", and the final "b" is appended after the loop.
            m_bytes.append(text.sliced(start, i - start));
            m_bytes.append(entity);
            start = i + 1;
        }
    }
    m_bytes.append(text.sliced(start));
    return *this;
}

TemplateFiller::TemplateFiller(QByteArray templateText) : m_template(std::move(templateText)) {}

// Both a failed open and a read error give nothing; an empty file gives an empty array.
std::optional<QByteArray> TemplateFiller::readTemplate(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

bool TemplateFiller::contains(QByteArrayView placeholder) const { return m_template.contains(placeholder); }

// A placeholder given again overwrites its rule where it stands; an empty placeholder is never
// stored.
void TemplateFiller::replace(const QByteArray& placeholder, const Markup& value, Occurrences occurrences)
{
    for (Rule& rule : m_rules) {
        if (rule.placeholder == placeholder) {
            rule = {placeholder, value.bytes(), occurrences};
            return;
        }
    }
    if (!placeholder.isEmpty())
        m_rules.append({placeholder, value.bytes(), occurrences});
}

void TemplateFiller::replaceText(const QByteArray& placeholder, QStringView text, Occurrences occurrences)
{
    replace(placeholder, Markup().text(text), occurrences);
}

// result() leaves m_rules and m_template untouched, so it can be called again with the same
// result.
QByteArray TemplateFiller::result() const
{
    // Where each rule's placeholder occurs next in the template; -1 once there is
    // no further occurrence to replace.
    QList<qsizetype> next(m_rules.size());
    // Room for the template plus each value once; values used at every occurrence may make the
    // buffer grow beyond this.
    qsizetype reserve = m_template.size();
    for (qsizetype r = 0; r < m_rules.size(); ++r) {
        next[r] = m_template.indexOf(m_rules[r].placeholder);
        reserve += m_rules[r].value.size();
    }
    QByteArray out;
    out.reserve(reserve);
    qsizetype copied = 0;
    for (;;) {
        // The earliest placeholder from here on; at one place the longest wins.
        qsizetype chosen = -1;
        for (qsizetype r = 0; r < m_rules.size(); ++r) {
            if (next[r] < 0)
                continue;
            // Ties go to the longer placeholder: with "{n}" and "{n}s" both at one place, "{n}s"
            // is replaced and "{n}" is not.
            if (chosen < 0 || next[r] < next[chosen]
                || (next[r] == next[chosen] && m_rules[r].placeholder.size() > m_rules[chosen].placeholder.size()))
                chosen = r;
        }
        if (chosen < 0)
            break;
        const Rule& rule = m_rules[chosen];
        const qsizetype at = next[chosen];
        out.append(QByteArrayView(m_template).sliced(copied, at - copied));
        out.append(rule.value);
        copied = at + rule.placeholder.size();
        // A First rule is done after one replacement; an Every rule looks again from just after
        // what it replaced.
        next[chosen] = rule.occurrences == Every ? m_template.indexOf(rule.placeholder, copied) : -1;
        // A placeholder overlapping the one just replaced was consumed with it;
        // its next occurrence counts from here.
        for (qsizetype r = 0; r < m_rules.size(); ++r)
            if (next[r] >= 0 && next[r] < copied)
                next[r] = m_template.indexOf(m_rules[r].placeholder, copied);
    }
    // The template's text after the last replacement, or the whole template when nothing matched.
    out.append(QByteArrayView(m_template).sliced(copied));
    return out;
}

// Writes with the default Readers::Everyone permissions; writeWholeFile's FileError is what is
// thrown on failure.
void TemplateFiller::writeTo(const QString& path) const { Files::writeWholeFile(path, result()); }

} // namespace Html
