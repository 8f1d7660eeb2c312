#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// HTML pages filled from templates that are installed beside the program. Pages
// are written in Windows-1251, the encoding the templates declare; characters
// it cannot hold become numeric character references, so no text turns into "?".
namespace Html {

// The text made safe for an element's content and for a quoted attribute:
// & < > " ' become entities; everything else is kept.
QString escape(QStringView text);

// HTML in Windows-1251, built piece by piece. What the program writes itself is
// markup; what comes from the catalogue or the user is text, always escaped.
class Markup {
public:
    Markup() = default;

    // The program's own markup, taken as it stands.
    Markup& markup(QStringView html);
    Markup& markup(const Markup& html);
    // Text, escaped.
    Markup& text(QStringView text);
    // Text already in Windows-1251 (a column value as the server delivers it), escaped.
    Markup& cp1251Text(QByteArrayView text);

    void reserve(qsizetype bytes) { m_bytes.reserve(bytes); }
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& bytes() const { return m_bytes; }

    // The whole of a string in Windows-1251, "&#NNNN;" for what it cannot hold.
    static QByteArray encode(QStringView html);

private:
    QByteArray m_bytes;
};

// Fills a template in one pass over the template's own text: a placeholder is
// looked for only there, never inside a value put in earlier, so a caption that
// reads "{title}" stays as it is. Each placeholder is replaced at its first
// occurrence only, or at every occurrence, as the caller says; the template's
// own bytes are copied unchanged.
//
//     Html::TemplateFiller page(*Html::TemplateFiller::readTemplate(path));
//     page.replace("{list}", table, Html::TemplateFiller::First);
//     page.replaceText("{title}", title, Html::TemplateFiller::Every);
//     page.writeTo(outputPath);
class TemplateFiller {
public:
    enum Occurrences { First, Every };

    explicit TemplateFiller(QByteArray templateText);

    // The template file whole, byte for byte; nothing when it is missing or cannot be read.
    static std::optional<QByteArray> readTemplate(const QString& path);

    // Whether the template's own text holds the placeholder.
    bool contains(QByteArrayView placeholder) const;

    // Placeholders are plain ASCII such as "{list}". A placeholder given twice
    // keeps its last value.
    void replace(const QByteArray& placeholder, const Markup& value, Occurrences occurrences);
    void replaceText(const QByteArray& placeholder, QStringView text, Occurrences occurrences);

    // The filled page.
    QByteArray result() const;

    // Writes the filled page whole, replacing a file of that name, or, when that
    // fails, leaves what was there and throws std::runtime_error naming the file.
    void writeTo(const QString& path) const;

private:
    struct Rule {
        QByteArray placeholder;
        QByteArray value;
        Occurrences occurrences;
    };
    QByteArray m_template;
    QList<Rule> m_rules;
};

} // namespace Html
