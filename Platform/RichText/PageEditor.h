#pragma once

#include "Platform/RichText/PageMap.h"
#include "Platform/RichText/RichDocument.h"

#include <QGraphicsView>
#include <QTextCursor>
#include <QUrl>

#include <functional>

namespace RichText {

class RichDocument;
class PageTextItem;

// A rich-text editor that shows its text on pages, as it will be printed, at
// a zoom of the whole view (not of the fonts): a percentage, the page width or
// the whole page. The caret is red, links are blue and turn red under the
// pointer, hidden text takes no room. Files dropped on it are handed on, not
// inserted.
class PageEditor : public QGraphicsView {
    Q_OBJECT
public:
    enum class AutoZoom { Off, PageWidth, WholePage };

    explicit PageEditor(QWidget* parent = nullptr);
    ~PageEditor() override;

    RichDocument* document() const { return m_document; }

    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    void setAutoZoom(AutoZoom mode);
    AutoZoom autoZoom() const { return m_autoZoom; }
    // The scale the view is drawn at now (1 = 100 %).
    double scale() const;

    // Turns the page set-up to landscape or portrait (width and height swap).
    void setLandscape(bool landscape);
    bool isLandscape() const;

    void setReadOnly(bool readOnly);
    // Read-only by setReadOnly, or because the edit guard was declined for the
    // text shown now.
    bool isReadOnly() const { return m_readOnly || m_declined; }

    bool isModified() const;
    void setModified(bool modified);

    QTextCursor textCursor() const;
    void setTextCursor(const QTextCursor& cursor);
    // Selects the first occurrence of word from the start of the text; false
    // (and nothing changes) when there is none.
    bool findFromStart(const QString& word);

    void cut();
    void copy();
    void paste();

    // Lays the pages out again after the document's page set-up changed.
    void updatePages();
    // How many pages the text takes, as far as it is laid out.
    int pages() const;
    // The paper, in the document's pixels. The document itself is laid out as
    // one long page of the paper's width, and cut into pages here.
    QSizeF pageSize() const;

    // Asked before the first change of the text until disarmed; when it answers
    // false the editor is read-only until the guard is armed (or disarmed) for
    // the next text. For texts holding parts the document cannot keep, which an
    // edit would lose.
    void setEditGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    void armEditGuard(bool armed);
    // Whether a change may start now: asks the armed guard once.
    bool mayEdit();

signals:
    void filesDropped(const QList<QUrl>& urls);
    void modificationChanged(bool modified);
    // The user pressed Esc in the text.
    void escapePressed();
    // The text lost the focus to another control of its window.
    void focusLeft();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    // From Qt's text control, in the text's coordinates.
    void showTextRect(const QRectF& rect);
    void repaintTextRect(const QRectF& rect);

private:
    friend class PageTextItem;
    void applyZoom();
    QRectF pageRect(int page) const;
    // Finds the page breaks again after the layout changed.
    void remapPages();
    // The page breaks, found again first if the layout changed since.
    const PageMap& pageMap();
    void ensureCaretVisible();

    RichDocument* m_document;
    PageTextItem* m_item;
    PageMap m_map;
    bool m_mapStale = false;
    // The change of the text since the pages were last found, as positions now.
    int m_changedFrom = -1;
    int m_changedTo = -1;
    bool m_remapAll = false;
    PageSetup m_mappedSetup; // the pages were last found for
    QRectF m_staleRepaint; // asked for while the pages were stale, in the text's coordinates
    int m_zoom = 100;
    AutoZoom m_autoZoom = AutoZoom::PageWidth;
    bool m_readOnly = false;
    std::function<bool()> m_guard;
    bool m_guardArmed = false;
    bool m_declined = false;
    void updateInteraction();
};

} // namespace RichText
