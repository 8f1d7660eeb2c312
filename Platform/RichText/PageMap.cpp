/*
 * Finds where a text laid out as one endless page breaks into pages. unbreakables turns the layout
 * into top-to-bottom spans: lines outside tables, and whole rows of tables in the root frame.
 * update walks these spans and opens a page wherever a span would end past the text area.
 * updateAfterChange redoes only the pages from the one before a change, and once a new break lands
 * on an old one it reuses the old breaks, shifted. The queries share m_starts and m_end and map y
 * between the long page and the stacked pages. Both updates read the document's current layout.
 */
#include "Platform/RichText/PageMap.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <cmath>

namespace RichText {

namespace {

// A vertical stretch of the long page, in the text's coordinates, that must stay on one page.
struct Span {
    double top;
    double bottom;
};

// What may not be split between pages, top to bottom: the lines of the text,
// and the rows of its tables as wholes.
QList<Span> unbreakables(const QTextDocument& document)
{
    QList<QTextTable*> tables;
    for (QTextFrame* frame : document.rootFrame()->childFrames())
        if (auto* table = qobject_cast<QTextTable*>(frame))
            tables.append(table);
    const QAbstractTextDocumentLayout* layout = document.documentLayout();
    QList<Span> spans;
    auto table = tables.cbegin();
    const QTextTable* lastTable = nullptr;
    int lastRow = -1;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!text || !block.isVisible())
            continue;
        while (table != tables.cend() && (*table)->lastPosition() < block.position())
            ++table;
        // Inside a table, the blocks of one row merge into one span of their bounding rectangles:
        // cells spanning 100..120 and 100..135 in the same row give 100..135.
        if (table != tables.cend() && (*table)->firstPosition() <= block.position()) {
            const int row = (*table)->cellAt(block.position()).row();
            const QRectF r = layout->blockBoundingRect(block);
            if (*table == lastTable && row == lastRow) {
                spans.back().top = std::min(spans.back().top, r.top());
                spans.back().bottom = std::max(spans.back().bottom, r.bottom());
            } else {
                spans.append({r.top(), r.bottom()});
            }
            lastTable = *table;
            lastRow = row;
            continue;
        }
        // Leaving the table, so that a later table block cannot widen the span of a line.
        lastTable = nullptr;
        const double y = text->position().y();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            spans.append({y + line.y(), y + line.y() + line.height()});
        }
    }
    return spans;
}

bool hasLines(const QTextBlock& block) { return block.layout() && block.isVisible() && block.layout()->lineCount() > 0; }

double lineTop(const QTextBlock& block, const QTextLine& line) { return block.layout()->position().y() + line.y(); }
double lineBottom(const QTextBlock& block, const QTextLine& line) { return lineTop(block, line) + line.height(); }
double blockBottom(const QTextBlock& block) { return lineBottom(block, block.layout()->lineAt(block.layout()->lineCount() - 1)); }

} // namespace

void PageMap::update(const QTextDocument& document, double pageHeight, double topMargin, double bottomMargin)
{
    m_pageHeight = pageHeight;
    m_topMargin = topMargin;
    m_bottomMargin = bottomMargin;
    const double area = std::max(pageHeight - topMargin - bottomMargin, 1.0);
    m_starts = {topMargin};
    m_end = topMargin;
    for (const Span& span : unbreakables(document)) {
        // A span that would end more than a text area below the page's top opens a new page at its
        // own top. It does not when it starts at that top, which keeps a span taller than a page
        // alone on its page. With an area of 800 and a top of 100, a line at 880..905 opens page
        // two at 880.
        if (span.bottom - m_starts.back() > area && span.top > m_starts.back())
            m_starts.append(span.top);
        m_end = std::max(m_end, span.bottom);
    }
}

bool PageMap::updateAfterChange(const QTextDocument& document, int from, int to)
{
    // Child frames (tables) are not walked here, and returning before any member is touched leaves
    // the map as it was.
    if (!document.rootFrame()->childFrames().isEmpty())
        return false;
    QTextBlock block = document.findBlock(from);
    QTextBlock last = document.lastBlock();
    while (last.isValid() && !hasLines(last))
        last = last.previous();
    if (!block.isValid() || !hasLines(block) || !last.isValid())
        return false;
    // The pages up to the one before the change stay as they were; from there
    // on the lines are walked until a page starts again on a line that only
    // moved with the change, after which the old pages follow, moved too.
    const int page = std::max(pageOfText(lineTop(block, block.layout()->lineAt(0))) - 1, 0);
    const double area = std::max(m_pageHeight - m_topMargin - m_bottomMargin, 1.0);
    const double newEnd = blockBottom(last);
    // How far everything after the change moved: a paragraph grown by 18 pixels moves the old
    // later breaks down by 18.
    const double shift = newEnd - m_end;
    const QList<double> old = m_starts;
    m_starts.resize(page + 1);
    m_end = newEnd;
    // Steps back to the first block reaching below the kept page's top, so that the lines of that
    // page before the change are measured again.
    while (block.previous().isValid() && (!hasLines(block.previous()) || blockBottom(block.previous()) > m_starts.back()))
        block = block.previous();
    for (; block.isValid(); block = block.next()) {
        if (!hasLines(block))
            continue;
        const bool afterChange = block.position() > to;
        const QTextLayout* text = block.layout();
        for (int i = 0; i < text->lineCount(); ++i) {
            const double top = lineTop(block, text->lineAt(i));
            const double bottom = top + text->lineAt(i).height();
            if (top < m_starts.back() || bottom - m_starts.back() <= area)
                continue;
            m_starts.append(top);
            if (!afterChange)
                continue;
            // An old break that, moved by shift, falls on this line's top within 0.01 pixels means
            // the layout agrees again from here. lower_bound works because the breaks rise.
            const auto same = std::lower_bound(old.begin(), old.end(), top - shift - 0.01);
            if (same != old.end() && std::abs(*same - (top - shift)) < 0.01) {
                for (auto it = same + 1; it != old.end(); ++it)
                    m_starts.append(*it + shift);
                return true;
            }
        }
    }
    return true;
}

double PageMap::stretchTop(int page) const { return m_starts.at(page); }

double PageMap::stretchBottom(int page) const { return page + 1 < pages() ? m_starts.at(page + 1) : m_end; }

// The last page starting at or above y, with page 0 for y above all starts: starts {100, 880} give
// page 0 for y 500 and page 1 for y 880.
int PageMap::pageOfText(double y) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), y);
    return std::max(int(after - m_starts.begin()) - 1, 0);
}

// With a page height of 1000, a top margin of 100 and a stretch starting at 880, page 1's offset
// is 1000 + 100 - 880 = 220, so text y 880 is drawn at 1100.
double PageMap::offset(int page) const { return page * m_pageHeight + m_topMargin - stretchTop(page); }

QPointF PageMap::toPage(QPointF text) const { return {text.x(), text.y() + offset(pageOfText(text.y()))}; }

QPointF PageMap::toText(QPointF page) const
{
    const int n = m_pageHeight > 0 ? std::clamp(int(page.y() / m_pageHeight), 0, pages() - 1) : 0;
    // A point in a margin snaps into the page's stretch. Stopping 0.5 short of the bottom keeps
    // the point on this page, and the max keeps an empty stretch valid.
    const double y = std::clamp(page.y() - offset(n), stretchTop(n), std::max(stretchTop(n), stretchBottom(n) - 0.5));
    return {page.x(), y};
}

} // namespace RichText

