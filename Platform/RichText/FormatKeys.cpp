/*
 * Adds seven shortcut actions to a PageEditor: three toggle bold, italic or underline and four set
 * paragraph alignment. Each handler first calls the editor's mayEdit(), so a read-only text or a
 * declined edit guard leaves the text alone. It then merges one property into the editor's cursor
 * and sets the cursor back, so other formatting stays as it was.
 */
#include "Platform/RichText/FormatKeys.h"

#include "Platform/RichText/PageEditor.h"

#include <QAction>
#include <QTextBlock>
#include <QTextCursor>

namespace RichText {

namespace {

bool has(const QTextCharFormat& f, FormatKeys::Style style)
{
    // A weight at or above Bold counts as bold, so heavier weights are bold too and toggle to
    // Normal.
    switch (style) {
    case FormatKeys::Style::Bold: return f.fontWeight() >= QFont::Bold;
    case FormatKeys::Style::Italic: return f.fontItalic();
    case FormatKeys::Style::Underline: return f.fontUnderline();
    }
    return false;
}

// Whether every character of the selection has the style: a selection that
// is only partly bold turns wholly bold, as in a word processor.
bool wholeSelectionHas(const QTextCursor& cursor, FormatKeys::Style style)
{
    const int from = cursor.selectionStart();
    const int to = cursor.selectionEnd();
    const QTextDocument* document = cursor.document();
    // Blocks are walked from the one holding the start until one begins at or past the end; a
    // fragment counts if any part of it lies inside the selection.
    for (QTextBlock b = document->findBlock(from); b.isValid() && b.position() < to; b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() > from && f.position() < to && !has(f.charFormat(), style))
                return false;
        }
    return true;
}

} // namespace

FormatKeys::FormatKeys(PageEditor* editor) : QObject(editor), m_editor(editor)
{
    const auto add = [editor](QKeyCombination key, auto apply) {
        auto* action = new QAction(editor);
        action->setShortcut(QKeySequence(key));
        // The keys fire only while focus is on the editor or one of its children.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(action, &QAction::triggered, editor, apply);
        editor->addAction(action);
    };
    add(Qt::CTRL | Qt::Key_B, [this] { toggle(Style::Bold); });
    add(Qt::CTRL | Qt::Key_I, [this] { toggle(Style::Italic); });
    add(Qt::CTRL | Qt::Key_U, [this] { toggle(Style::Underline); });
    add(Qt::CTRL | Qt::Key_L, [this] { align(Qt::AlignLeft); });
    add(Qt::CTRL | Qt::Key_E, [this] { align(Qt::AlignHCenter); });
    add(Qt::CTRL | Qt::Key_R, [this] { align(Qt::AlignRight); });
    add(Qt::CTRL | Qt::Key_J, [this] { align(Qt::AlignJustify); });
}

void FormatKeys::toggle(Style style)
{
    if (!m_editor->mayEdit())
        return;
    QTextCursor cursor = m_editor->textCursor();
    // Without a selection the caret's typing format changes: what is typed next.
    const bool on = !(cursor.hasSelection() ? wholeSelectionHas(cursor, style) : has(cursor.charFormat(), style));
    QTextCharFormat change;
    switch (style) {
    case Style::Bold: change.setFontWeight(on ? QFont::Bold : QFont::Normal); break;
    case Style::Italic: change.setFontItalic(on); break;
    case Style::Underline: change.setFontUnderline(on); break;
    }
    cursor.mergeCharFormat(change);
    // The changed cursor is handed back so that the editor's caret uses it.
    m_editor->setTextCursor(cursor);
}

void FormatKeys::align(Qt::Alignment alignment)
{
    if (!m_editor->mayEdit())
        return;
    QTextCursor cursor = m_editor->textCursor();
    QTextBlockFormat change;
    change.setAlignment(alignment);
    // mergeBlockFormat changes each paragraph the selection reaches, or the caret's own, and keeps
    // their other block settings.
    cursor.mergeBlockFormat(change);
    m_editor->setTextCursor(cursor);
}

} // namespace RichText
