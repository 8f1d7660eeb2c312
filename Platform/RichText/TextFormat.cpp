#include "Platform/RichText/TextFormat.h"

#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfReader.h"

#include <QStringDecoder>

namespace RichText {

TextKind detectKind(const QByteArray& stored)
{
    const QByteArray head = stored.left(512).trimmed();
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

LoadResult loadStored(const QByteArray& stored, RichDocument& document)
{
    LoadResult result;
    result.kind = detectKind(stored);
    if (result.kind == TextKind::Rtf) {
        result.lossy = RtfReader::read(stored.trimmed(), document).lossy;
        return result;
    }
    document.reset();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    QStringDecoder decoder("windows-1251", QStringConverter::Flag::Stateless);
    QString text = decoder.decode(stored);
    if (result.kind == TextKind::Html) {
        document.setHtml(text);
    } else {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        document.setPlainText(text);
    }
    document.setPageSetup(PageSetup());
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    return result;
}

} // namespace RichText
