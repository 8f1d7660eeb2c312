/*
 * Tells rich text, HTML and plain text apart by their first bytes and loads a stored text into a
 * RichDocument to match. Rich text goes through RtfReader, which reports any loss. HTML and plain
 * text are decoded as Windows-1251 with undo switched off, get a default page set-up, and are left
 * unmodified.
 */
#include "Platform/RichText/TextFormat.h"

#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"

#include <QStringDecoder>

namespace RichText {

TextKind detectKind(const QByteArray& stored)
{
    // Only the first 512 bytes are examined. The byte order mark is dropped before trimming, so
    // blanks after it are ignored too.
    QByteArray head = stored.left(512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed();
    if (head.startsWith("{\\rtf"))
        return TextKind::Rtf;
    if (head.startsWith('<')) {
        const QByteArray lower = head.toLower();
        if (lower.startsWith("<!doctype") || lower.startsWith("<html") || lower.contains("<html")
            || (lower.startsWith("<?xml") && lower.contains("<html")))
            return TextKind::Html;
    }
    return TextKind::Plain;
}

QString decodeHtmlFile(const QByteArray& html)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    if (decoder.isValid()) {
        const QString text = decoder.decode(html);
        // UTF-8 is also what is taken when nothing is named: bytes that are not
        // UTF-8 are then the older Russian encoding.
        if (!decoder.hasError() || QByteArrayView(decoder.name()).compare("UTF-8", Qt::CaseInsensitive) != 0)
            return text;
    }
    // Reached when no decoder was found, or when the UTF-8 guess met bytes that are not UTF-8.
    return QStringDecoder("windows-1251", QStringConverter::Flag::Stateless).decode(html);
}

LoadResult loadStored(const QByteArray& stored, RichDocument& document)
{
    LoadResult result;
    result.kind = detectKind(stored);
    if (result.kind == TextKind::Rtf) {
        // Trimmed so blanks around the group, which detectKind also skipped, do not reach the
        // reader.
        result.lossy = RtfReader::read(stored.trimmed(), document).lossy;
        return result;
    }
    document.reset();
    const bool undo = document.isUndoRedoEnabled();
    // Undo is off while the text is replaced, so loading is not an undoable step; the earlier
    // setting comes back afterwards.
    document.setUndoRedoEnabled(false);
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    QString text = decoder.decode(stored);
    if (result.kind == TextKind::Html) {
        document.setHtml(text);
    } else {
        // Windows line ends become single newlines so carriage returns do not stay in the text.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        document.setPlainText(text);
    }
    // Neither HTML nor plain text carries a page set-up, so the default replaces whatever the
    // document held.
    document.setPageSetup(PageSetup());
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    return result;
}

} // namespace RichText
