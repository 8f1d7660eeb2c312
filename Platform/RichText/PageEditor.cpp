/*
 * Shows one long rich-text document as a column of paper pages on grey, scaled by the view
 * transform. A PageTextItem wraps Qt's text control. Every mouse, drag and hover position is moved
 * from page coordinates into text coordinates through the PageMap, and the control's repaint and
 * visibility requests are moved back onto the pages by repaintTextRect and showTextRect. The map
 * is rebuilt lazily: each layout report marks it stale and queues one remap, while contentsChange
 * records the changed range so that only the pages from it on are found again. Each change to the
 * text first passes mayEdit(), which asks an armed edit guard once.
 */
#include "Platform/RichText/PageEditor.h"

#include "Platform/RichText/FormatKeys.h"
#include "Platform/RichText/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <cmath>

namespace RichText {

namespace {
// Counted on both sides of the page when the scene rect is set and when auto zoom fits the page.
constexpr double Gap = 16; // grey around and between the pages, in page pixels
// The control's own caret is kept at width 0, so only this one is seen.
const QColor CaretColour(Qt::red);
const QColor HoverLinkColour(Qt::red);

// Keys that change nothing in the text.
bool leavesTextAlone(QKeyEvent* e)
{
    if (e->matches(QKeySequence::Copy) || e->matches(QKeySequence::SelectAll))
        return true;
    switch (e->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Home: case Qt::Key_End: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta:
    case Qt::Key_Escape: case Qt::Key_CapsLock: case Qt::Key_NumLock:
        return true;
    default:
        break;
    }
    // Qt's F1 to F35 key codes follow one another, so a single range test covers them all.
    if (e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35)
        return true;
    return e->text().isEmpty() && e->key() != Qt::Key_Backspace && e->key() != Qt::Key_Delete
        && !e->matches(QKeySequence::Paste) && !e->matches(QKeySequence::Cut) && !e->matches(QKeySequence::Undo)
        && !e->matches(QKeySequence::Redo);
}
} // namespace

// The text on the pages: Qt's own text control (caret movement, selection,
// undo, clipboard, input methods), with the caret and hovered links painted
// in their colours.
class PageTextItem : public QGraphicsTextItem {
public:
    explicit PageTextItem(PageEditor* editor) : m_editor(editor)
    {
        // Hover events drive the link highlight and the pointer shape in hoverMoveEvent.
        setAcceptHoverEvents(true);
        setFlag(ItemUsesExtendedStyleOption); // paint only the pages exposed
    }

    // The control speaks in the text's coordinates: its repaints and its wish
    // to show the caret are moved onto the pages. Its repaints are all a change
    // needs, the red caret's old and new places too: it repaints a few pixels
    // either side of its own caret, which is where ours is drawn.
    void connectControl()
    {
        // The control is found as the direct child with a visibilityRequest(QRectF) signal. Its
        // links to the item are cut, so its requests reach the editor only, and UniqueConnection
        // keeps a second call from doubling them.
        for (QObject* control : findChildren<QObject*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (control->metaObject()->indexOfSignal("visibilityRequest(QRectF)") < 0)
                continue;
            disconnect(control, SIGNAL(visibilityRequest(QRectF)), this, nullptr);
            disconnect(control, SIGNAL(updateRequest(QRectF)), this, nullptr);
            connect(control, SIGNAL(visibilityRequest(QRectF)), m_editor, SLOT(showTextRect(QRectF)), Qt::UniqueConnection);
            connect(control, SIGNAL(updateRequest(QRectF)), m_editor, SLOT(repaintTextRect(QRectF)), Qt::UniqueConnection);
        }
    }

    // A rect whose bottom lands on a later page than its top is stretched to reach it, so a
    // repaint across a page break covers both pieces; it is never shorter than the text rect.
    QRectF toPages(const QRectF& text) const
    {
        const PageMap& map = m_editor->pageMap();
        const QPointF top = map.toPage(text.topLeft());
        const QPointF bottom = map.toPage(text.bottomRight());
        return QRectF(top, QPointF(text.right(), std::max(bottom.y(), top.y() + text.height())));
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override
    {
        // Qt's text control sets its own (black) caret width back now and then:
        // ours is painted red below.
        QAbstractTextDocumentLayout* layout = document()->documentLayout();
        if (layout->property("cursorWidth").toInt() != 0)
            layout->setProperty("cursorWidth", 0);
        const PageMap& map = m_editor->pageMap();
        const QSizeF paper = m_editor->pageSize();
        const QRectF exposed = option->exposedRect.isEmpty() ? boundingRect() : option->exposedRect;
        // Only pages the exposed rect touches are painted. Example: with 1000-pixel pages, an
        // exposed rect from 1500 to 2600 paints pages 1 and 2.
        const int first = std::clamp(int(exposed.top() / paper.height()), 0, map.pages() - 1);
        const int last = std::clamp(int(exposed.bottom() / paper.height()), 0, map.pages() - 1);
        // Each page shows its stretch of the one long text, under its top margin.
        for (int page = first; page <= last; ++page) {
            const double offset = map.offset(page);
            const double top = map.stretchTop(page) + offset;
            // Capped at the page's lower edge, so a stretch taller than the page does not spill
            // onto the next page.
            const double bottom = std::min(map.stretchBottom(page) + offset, (page + 1) * paper.height());
            const QRectF clip = QRectF(0, top, paper.width(), bottom - top).intersected(exposed);
            if (clip.isEmpty())
                continue;
            painter->save();
            painter->setClipRect(clip, Qt::IntersectClip);
            painter->translate(0, offset);
            QStyleOptionGraphicsItem plain(*option);
            plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus); // no focus frame
            // The painter is shifted by the offset, so the exposed rect handed to the base paint
            // is moved back into text coordinates.
            plain.exposedRect = clip.translated(0, -offset);
            QGraphicsTextItem::paint(painter, &plain, widget);
            // Link and caret are drawn under the same clip and shift, so they show only on the
            // page that holds them.
            paintHoveredLink(painter);
            if (hasFocus())
                paintCaret(painter);
            painter->restore();
        }
    }

    // The whole of every page, not only the lines of text: a click below the
    // last line still puts the caret into the text.
    QRectF boundingRect() const override
    {
        const QSizeF page = m_editor->pageSize();
        return QRectF(0, 0, page.width(), m_editor->pages() * page.height());
    }

    // Hit tests use the whole page area, the same as boundingRect, not the text's own shape.
    QPainterPath shape() const override
    {
        QPainterPath path;
        path.addRect(boundingRect());
        return path;
    }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override
    {
        // The input method places its window by these rects, which the control gives in text
        // coordinates.
        const QVariant value = QGraphicsTextItem::inputMethodQuery(query);
        if (query == Qt::ImCursorRectangle || query == Qt::ImAnchorRectangle)
            return toPages(value.toRectF());
        return value;
    }

    // Worked out from the caret block's layout, in text coordinates and one pixel wide. It is null
    // when the block has no layout or no line yet, which callers take as nothing to draw or show.
    QRectF caretRect() const
    {
        const QTextCursor cursor = textCursor();
        const QTextLayout* layout = cursor.block().layout();
        if (!layout)
            return {};
        const int inBlock = cursor.position() - cursor.block().position();
        const QTextLine line = layout->lineForTextPosition(inBlock);
        if (!line.isValid())
            return {};
        const QPointF origin = layout->position();
        return QRectF(origin.x() + line.cursorToX(inBlock), origin.y() + line.y(), 1, line.height());
    }

    // Must run before boundingRect changes; remapPages calls it before it sets the new map.
    void pagesChanged() { prepareGeometryChange(); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Esc goes to the editor's escapePressed instead of the control and is not passed on.
        if (e->key() == Qt::Key_Escape) {
            emit m_editor->escapePressed();
            return;
        }
        // A key that may change the text asks mayEdit() first; a refusal swallows the key.
        if (!leavesTextAlone(e) && !m_editor->mayEdit())
            return;
        QGraphicsTextItem::keyPressEvent(e);
    }

    void inputMethodEvent(QInputMethodEvent* e) override
    {
        // Only committed text needs consent, so composing with an input method is checked once the
        // text lands.
        if (!e->commitString().isEmpty() && !m_editor->mayEdit())
            return;
        QGraphicsTextItem::inputMethodEvent(e);
    }

    // The control places the caret by the point in the text a click or a
    // drag falls on.
    void mousePressEvent(QGraphicsSceneMouseEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::mousePressEvent(e);
    }

    void mouseMoveEvent(QGraphicsSceneMouseEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::mouseMoveEvent(e);
    }

    void mouseReleaseEvent(QGraphicsSceneMouseEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::mouseReleaseEvent(e);
    }

    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::mouseDoubleClickEvent(e);
    }

    void dragEnterEvent(QGraphicsSceneDragDropEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::dragEnterEvent(e);
    }

    void dragMoveEvent(QGraphicsSceneDragDropEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::dragMoveEvent(e);
    }

    void dropEvent(QGraphicsSceneDragDropEvent* e) override
    {
        // Refused before the position is mapped; the ignored drop leaves the text as it was.
        if (!m_editor->mayEdit()) {
            e->ignore();
            return;
        }
        e->setPos(m_editor->pageMap().toText(e->pos()));
        QGraphicsTextItem::dropEvent(e);
    }

    void contextMenuEvent(QGraphicsSceneContextMenuEvent* e) override
    {
        // Opening the menu asks an armed guard, since the menu can change the text. Once the guard
        // has been asked the menu always opens, and a read-only text always gets it.
        if (!m_editor->isReadOnly() && m_editor->m_guardArmed && !m_editor->mayEdit())
            return;
        QGraphicsTextItem::contextMenuEvent(e);
    }

    void hoverMoveEvent(QGraphicsSceneHoverEvent* e) override
    {
        e->setPos(m_editor->pageMap().toText(e->pos()));
        // ExactHit gives -1 off the text, so blank paper shows no link.
        const int position = document()->documentLayout()->hitTest(e->pos(), Qt::ExactHit);
        int start = -1, length = 0;
        if (position >= 0) {
            const QTextBlock block = document()->findBlock(position);
            // A link is a fragment with an anchor format and a non-empty href. The pointer shape
            // and the repaint change only when the hovered fragment changes, not on every move.
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                if (f.contains(position) && f.charFormat().isAnchor() && !f.charFormat().anchorHref().isEmpty()) {
                    start = f.position();
                    length = f.length();
                }
            }
        }
        if (start != m_hoverStart || length != m_hoverLength) {
            m_hoverStart = start;
            m_hoverLength = length;
            setCursor(start >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
            update();
        }
        QGraphicsTextItem::hoverMoveEvent(e);
    }

    void hoverLeaveEvent(QGraphicsSceneHoverEvent* e) override
    {
        // Only the start is reset; paintHoveredLink looks at the start first and draws nothing
        // while it is -1.
        if (m_hoverStart >= 0) {
            m_hoverStart = -1;
            update();
        }
        QGraphicsTextItem::hoverLeaveEvent(e);
    }

private:
    void paintHoveredLink(QPainter* painter)
    {
        // The stored range may outlast an edit that shortened the text, so it is checked against
        // the character count.
        if (m_hoverStart < 0 || m_hoverStart + m_hoverLength > document()->characterCount())
            return;
        const QTextBlock block = document()->findBlock(m_hoverStart);
        if (!block.isValid() || !block.layout())
            return;
        QTextLayout::FormatRange range;
        range.start = m_hoverStart - block.position();
        range.length = m_hoverLength;
        range.format.setForeground(HoverLinkColour);
        block.layout()->draw(painter, QPointF(), {range}); // a block's layout knows its place
    }

    void paintCaret(QPainter* painter)
    {
        QRectF r = caretRect();
        if (r.isNull())
            return;
        // Divided by the zoom so the caret stays about two screen pixels wide, and at least one
        // text pixel. Example: at 50% it is 4 text pixels; at 300% it is 1.
        r.setWidth(std::max(2.0 / std::max(m_editor->scale(), 0.01), 1.0));
        painter->fillRect(r, CaretColour);
    }

    PageEditor* m_editor;
    int m_hoverStart = -1;
    int m_hoverLength = 0;
};

PageEditor::PageEditor(QWidget* parent)
    : QGraphicsView(parent), m_document(new RichDocument(this)), m_item(new PageTextItem(this))
{
    auto* scene = new QGraphicsScene(this);
    setScene(scene);
    m_item->setDocument(m_document);
    scene->addItem(m_item);
    m_item->setTextInteractionFlags(Qt::TextEditorInteraction);
    m_item->connectControl();
    m_item->setFocus();
    // The FormatKeys object is parented to the editor, which deletes it.
    new FormatKeys(this);
    m_document->setPagedLayout(false);
    // The control's own caret is black; ours is painted red.
    m_document->documentLayout()->setProperty("cursorWidth", 0);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setBackgroundBrush(QColor(0x80, 0x80, 0x80));
    setAcceptDrops(true);
    // Only the areas that the item and the caret mark dirty are repainted, not the whole view.
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    // One walk over the lines for all the layout's reports on a change, unless
    // the pages are asked for sooner.
    connect(m_document->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] {
        if (m_mapStale)
            return;
        m_mapStale = true;
        // Queued, so that all the layout's reports within one pass of the event loop share one
        // remap; pageMap() runs it sooner when the pages are asked for.
        QMetaObject::invokeMethod(this, [this] { pageMap(); }, Qt::QueuedConnection);
    });
    // Where the text changed, so that the pages before stay as they are.
    connect(m_document, &QTextDocument::contentsChange, this, [this](int from, int, int added) {
        // Only the first change since the last remap is kept as a range. Example: typing on page 3
        // and then pasting on page 1 before the remap makes every page be found again.
        if (m_changedFrom < 0 && !m_remapAll) {
            m_changedFrom = from;
            m_changedTo = from + added;
        } else {
            m_remapAll = true;
        }
    });
    connect(m_document, &QTextDocument::modificationChanged, this, &PageEditor::modificationChanged);
    // The scene rect and the transform are set now, so the first paint already has pages and a
    // zoom.
    remapPages();
    applyZoom();
}

PageEditor::~PageEditor() = default;

double PageEditor::scale() const { return transform().m11(); }

void PageEditor::setZoom(int percent)
{
    // Example: 700 becomes 500 and 0 becomes 10. The stored percent is ignored while an auto zoom
    // mode fits the page.
    m_zoom = std::clamp(percent, 10, 500);
    applyZoom();
}

void PageEditor::setAutoZoom(AutoZoom mode)
{
    m_autoZoom = mode;
    applyZoom();
}

void PageEditor::applyZoom()
{
    const QSizeF page = pageSize();
    double s = m_zoom / 100.0;
    // Two pixels of the viewport are held back. Example: a 600-pixel viewport and an 800-pixel
    // page give 598 / (800 + 32), about 0.72.
    const double width = viewport()->width() - 2;
    const double height = viewport()->height() - 2;
    if (m_autoZoom == AutoZoom::PageWidth && page.width() > 0)
        s = width / (page.width() + 2 * Gap);
    else if (m_autoZoom == AutoZoom::WholePage && page.width() > 0 && page.height() > 0)
        s = std::min(width / (page.width() + 2 * Gap), height / (page.height() + 2 * Gap));
    s = std::clamp(s, 0.05, 5.0);
    setTransform(QTransform::fromScale(s, s));
}

void PageEditor::setLandscape(bool landscape)
{
    PageSetup page = m_document->pageSetup();
    // Orientation follows the paper's shape, so the sides are swapped only when the shape and the
    // request disagree.
    const bool wide = page.paperWidth > page.paperHeight;
    if (wide != landscape)
        std::swap(page.paperWidth, page.paperHeight);
    page.landscape = landscape;
    m_document->setPageSetup(page);
    applyZoom();
}

bool PageEditor::isLandscape() const
{
    const PageSetup page = m_document->pageSetup();
    // Either the flag or a paper wider than it is tall counts as landscape.
    return page.landscape || page.paperWidth > page.paperHeight;
}

void PageEditor::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateInteraction();
}

void PageEditor::armEditGuard(bool armed)
{
    m_guardArmed = armed;
    m_declined = false;
    updateInteraction();
}

void PageEditor::updateInteraction()
{
    // A read-only text can still be selected and copied, but not edited, and dropped files are not
    // taken.
    m_item->setTextInteractionFlags(isReadOnly() ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                                 : Qt::TextEditorInteraction);
    m_document->documentLayout()->setProperty("cursorWidth", 0);
    setAcceptDrops(!isReadOnly());
}

bool PageEditor::isModified() const { return m_document->isModified(); }
void PageEditor::setModified(bool modified) { m_document->setModified(modified); }

QTextCursor PageEditor::textCursor() const { return m_item->textCursor(); }

void PageEditor::setTextCursor(const QTextCursor& cursor)
{
    m_item->setTextCursor(cursor);
    ensureCaretVisible();
}

bool PageEditor::findFromStart(const QString& word)
{
    if (word.isEmpty())
        return false;
    // The search always starts at the document's start, not at the caret, with no find flags, so
    // it ignores letter case.
    const QTextCursor found = m_document->find(word, QTextCursor(m_document));
    if (found.isNull())
        return false;
    setTextCursor(found);
    return true;
}

bool PageEditor::mayEdit()
{
    if (isReadOnly())
        return false;
    if (!m_guardArmed)
        return true;
    // Cleared before the guard runs, so the guard is asked at most once per arming; a missing
    // guard counts as consent. A refusal is kept in m_declined until armEditGuard runs again.
    m_guardArmed = false;
    if (m_guard && !m_guard()) {
        m_declined = true;
        updateInteraction();
        return false;
    }
    return true;
}

void PageEditor::cut()
{
    // The guard is asked before anything is copied, so a declined cut leaves the clipboard as it
    // was.
    if (!textCursor().hasSelection() || !mayEdit())
        return;
    copy();
    QTextCursor c = textCursor();
    c.removeSelectedText();
    // Set straight on the item, so the view does not scroll to the caret.
    m_item->setTextCursor(c);
}

void PageEditor::copy()
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return;
    // Both plain text and HTML are offered, so a paste elsewhere can take either; the clipboard
    // owns the mime data.
    auto* mime = new QMimeData;
    const QTextDocumentFragment fragment = c.selection();
    mime->setText(fragment.toPlainText());
    mime->setHtml(fragment.toHtml());
    QGuiApplication::clipboard()->setMimeData(mime);
}

void PageEditor::paste()
{
    if (!mayEdit())
        return;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return;
    QTextCursor c = textCursor();
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        // The picture is stored in the document under a new name and inserted at its own pixel
        // size.
        const QString name = m_document->newPictureName();
        m_document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat f;
        f.setName(name);
        f.setWidth(image.width());
        f.setHeight(image.height());
        c.insertImage(f);
    } else if (mime->hasHtml()) {
        // Pictures the HTML names by an address stay out: the text keeps only
        // pictures it holds itself.
        c.insertFragment(QTextDocumentFragment::fromHtml(mime->html(), m_document));
    } else if (mime->hasText()) {
        c.insertText(mime->text());
    }
    m_item->setTextCursor(c);
}

// pageMap() may remap first, which changes the stored map.
int PageEditor::pages() const { return const_cast<PageEditor*>(this)->pageMap().pages(); }

const PageMap& PageEditor::pageMap()
{
    if (m_mapStale)
        remapPages();
    return m_map;
}

QSizeF PageEditor::pageSize() const { return m_document->paperSize(); }

void PageEditor::remapPages()
{
    m_mapStale = false;
    const PageSetup setup = m_document->pageSetup();
    const QSizeF page = pageSize();
    const double top = twipsToPixels(setup.marginTop);
    const double bottom = twipsToPixels(setup.marginBottom);
    // A change of the text alone needs the pages found again only from it on;
    // anything else the layout reports (another page, a picture come in) all.
    const bool samePage = setup == m_mappedSetup;
    PageMap map = m_map;
    // The range update is tried only when one text change is recorded, no full remap is asked for
    // and the page setup is unchanged; a false result from updateAfterChange falls back to a full
    // pass.
    if (m_remapAll || m_changedFrom < 0 || !samePage || !map.updateAfterChange(*m_document, m_changedFrom, m_changedTo))
        map.update(*m_document, page.height(), top, bottom);
    m_mappedSetup = setup;
    m_remapAll = false;
    m_changedFrom = -1;
    // The scene reaches Gap beyond the column of pages on every side.
    const QRectF sceneRect(-Gap, -Gap, page.width() + 2 * Gap, map.pages() * page.height() + 2 * Gap);
    // Repaints held back while the map was stale are sent now, placed by the new map.
    if (!m_staleRepaint.isNull()) {
        m_map = map;
        m_item->update(m_item->toPages(std::exchange(m_staleRepaint, QRectF())));
    }
    // An unchanged scene rect means the same page count and size, so no geometry change or zoom is
    // needed.
    if (sceneRect == scene()->sceneRect()) {
        m_map = map;
        return;
    }
    m_item->pagesChanged(); // before the bounding rect grows or shrinks
    m_map = map;
    scene()->setSceneRect(sceneRect);
    applyZoom(); // a text read in may bring another page size
    viewport()->update();
}

void PageEditor::updatePages()
{
    // Forces a full remap, for a text that was replaced as a whole.
    m_remapAll = true;
    remapPages();
    viewport()->update();
}

QRectF PageEditor::pageRect(int page) const
{
    const QSizeF size = pageSize();
    // Page i starts at i times the page height, with no space between pages.
    return QRectF(0, page * size.height(), size.width(), size.height());
}

void PageEditor::ensureCaretVisible()
{
    const QRectF caret = m_item->caretRect();
    if (!caret.isNull())
        showTextRect(caret);
}

void PageEditor::showTextRect(const QRectF& rect)
{
    // The control's requests scroll only while the text has focus; a direct call with no sender,
    // such as from ensureCaretVisible, always scrolls.
    if (m_item->hasFocus() || sender() == nullptr)
        ensureVisible(m_item->mapRectToScene(m_item->toPages(rect)), 20, 20);
}

void PageEditor::repaintTextRect(const QRectF& rect)
{
    // Where a changed line shows is known once the pages are found again.
    if (m_mapStale)
        m_staleRepaint |= rect;
    else
        m_item->update(m_item->toPages(rect));
}

void PageEditor::drawBackground(QPainter* painter, const QRectF& rect)
{
    painter->fillRect(rect, backgroundBrush());
    const double height = pageSize().height();
    // A page height of 0 would divide by zero below.
    if (height <= 0)
        return;
    // Width 0 is a cosmetic pen: one screen pixel wide at any zoom.
    painter->setPen(QPen(QColor(0x40, 0x40, 0x40), 0));
    // Only the pages the rect reaches, of the hundreds a long text has.
    const int pages = this->pages();
    // Example: 5 pages of 1000 pixels and a rect from 2500 to 3200 draw pages 2 and 3; a rect from
    // 6000 down gives first 5 and last 4, so nothing is drawn.
    const int first = std::clamp(int(std::floor(rect.top() / height)), 0, pages);
    const int last = std::clamp(int(std::floor(rect.bottom() / height)), -1, pages - 1);
    for (int i = first; i <= last; ++i) {
        const QRectF page = pageRect(i);
        if (!page.intersects(rect))
            continue;
        painter->fillRect(page, Qt::white);
        painter->drawRect(page);
    }
}

void PageEditor::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    // Auto zoom depends on the viewport's size, so it is worked out again on each resize.
    applyZoom();
}

void PageEditor::dragEnterEvent(QDragEnterEvent* event)
{
    // Dragged files are not put into the text: they go to the owner through filesDropped.
    if (event->mimeData()->hasUrls()) {
        event->setAccepted(!isReadOnly());
        return;
    }
    QGraphicsView::dragEnterEvent(event);
}

void PageEditor::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->setAccepted(!isReadOnly());
        return;
    }
    QGraphicsView::dragMoveEvent(event);
}

void PageEditor::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        if (!isReadOnly())
            emit filesDropped(event->mimeData()->urls());
        return;
    }
    QGraphicsView::dropEvent(event);
}

void PageEditor::focusOutEvent(QFocusEvent* event)
{
    QGraphicsView::focusOutEvent(event);
    // Focus taken by a popup, or lost while the window is hidden, does not count as leaving the
    // text, so focusLeft is not sent.
    if (event->reason() != Qt::PopupFocusReason && !window()->isHidden())
        emit focusLeft();
}

} // namespace RichText
