#pragma once

#include <QObject>

namespace RichText {

class PageEditor;

// The formatting keys of a rich-text control, on an editor that has no menu
// or tool bar for them: Ctrl+B, Ctrl+I and Ctrl+U turn bold, italic and
// underline on or off for the selection, or for what is typed next when
// nothing is selected; Ctrl+L, Ctrl+E, Ctrl+R and Ctrl+J align the paragraphs
// of the selection left, centred, right or to both edges. They are shortcuts,
// so they work whatever the keyboard layout; a read-only text ignores them, and
// the first of them asks the editor's edit guard like any other change.
class FormatKeys : public QObject {
    Q_OBJECT
public:
    explicit FormatKeys(PageEditor* editor);

    enum class Style { Bold, Italic, Underline };
    // What the keys do, for the editor's own callers.
    void toggle(Style style);
    void align(Qt::Alignment alignment);

private:
    PageEditor* m_editor;
};

} // namespace RichText
