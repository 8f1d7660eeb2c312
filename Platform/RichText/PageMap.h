#pragma once

#include <QList>
#include <QPointF>

class QTextDocument;

namespace RichText {

// Where a text laid out as one long page breaks into pages: for each page the
// stretch of that long page it shows. A line is never split, a table row moves
// whole, and a picture taller than a page stands alone on its page. Page
// coordinates put the pages one under the other, each with its top margin
// above its stretch.
class PageMap {
public:
    // Walks the laid-out lines of document for pages pageHeight high, the text
    // area starting topMargin below a page's top and ending bottomMargin above
    // its bottom.
    void update(const QTextDocument& document, double pageHeight, double topMargin, double bottomMargin);

    // The same after the text between positions from and to (as they are now)
    // changed, with the page and its margins as before: walks only from the
    // change until the pages fall in with the old ones. False when it cannot
    // tell (tables), and then nothing changed.
    bool updateAfterChange(const QTextDocument& document, int from, int to);

    int pages() const { return int(m_starts.size()); }
    // The stretch page shows, in the text's own coordinates: [top, bottom).
    double stretchTop(int page) const;
    double stretchBottom(int page) const;
    // The page the text's line at y shows on.
    int pageOfText(double y) const;

    // From the text's coordinates to the pages' and back; a point in a page's
    // margin counts as the nearest line of that page.
    QPointF toPage(QPointF text) const;
    QPointF toText(QPointF page) const;
    // Where page's stretch is drawn: add this to the text's y.
    double offset(int page) const;

private:
    double m_pageHeight = 0;
    double m_topMargin = 0;
    double m_bottomMargin = 0;
    QList<double> m_starts = {0}; // the top of each page's stretch
    double m_end = 0;       // the bottom of the last
};

} // namespace RichText
