#include "Platform/RichText/RichDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextFrame>
#include <QUrl>

namespace RichText {

namespace {

// Hidden runs are inline objects of no size: the text stays in the document,
// to be written back, but is neither drawn nor given room.
class HiddenTextHandler : public QObject, public QTextObjectInterface {
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return {0, 0}; }
    void drawObject(QPainter*, const QRectF&, QTextDocument*, int, const QTextFormat&) override {}
};

QImage placeholder()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(QColor(0xe8, 0xe8, 0xe8));
    QPainter p(&image);
    p.setPen(QColor(0x90, 0x90, 0x90));
    p.drawRect(0, 0, 63, 63);
    p.drawLine(0, 0, 63, 63);
    p.drawLine(0, 63, 63, 0);
    return image;
}

QImage decodePicture(const QByteArray& bytes)
{
    const bool png = bytes.startsWith("\x89PNG");
    const bool jpeg = bytes.startsWith("\xff\xd8");
    if (!png && !jpeg)
        return placeholder(); // metafiles and device-independent bitmaps are kept, not drawn
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, png ? "png" : "jpeg");
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > RichDocument::MaxPicturePixels)
        return placeholder();
    QImage image = reader.read();
    return image.isNull() ? placeholder() : image;
}

} // namespace

RichDocument::RichDocument(QObject* parent) : QTextDocument(parent)
{
    documentLayout()->registerHandler(HiddenTextObject, new HiddenTextHandler(this));
    QFont font(QString::fromLatin1(DefaultFontFamily));
    font.setPointSizeF(DefaultFontPoints);
    setDefaultFont(font);
    setPageSetup(m_page);
}

void RichDocument::setPageSetup(const PageSetup& page)
{
    m_page = page;
    // The page is how the text is laid out, not a change of the text: whoever
    // changes it for the user says so.
    const bool modified = isModified();
    QTextFrameFormat root = rootFrame()->frameFormat();
    root.setLeftMargin(twipsToPixels(page.marginLeft));
    root.setRightMargin(twipsToPixels(page.marginRight));
    root.setTopMargin(twipsToPixels(page.marginTop));
    root.setBottomMargin(twipsToPixels(page.marginBottom));
    rootFrame()->setFrameFormat(root);
    // The size last: a new page size lays the whole text out again, a bit at
    // a time as it is shown (a text read without a page is laid out only so).
    setPageSize(QSizeF(paperSize().width(), m_paged ? paperSize().height() : -1));
    setModified(modified);
}

QSizeF RichDocument::paperSize() const
{
    return QSizeF(twipsToPixels(m_page.paperWidth), twipsToPixels(m_page.paperHeight));
}

void RichDocument::setPagedLayout(bool paged)
{
    m_paged = paged;
    setPageSetup(m_page);
}

void RichDocument::addPicture(const QString& name, const QByteArray& bytes)
{
    m_pictures.insert(name, bytes);
}

QByteArray RichDocument::pictureBytes(const QString& name) const
{
    return m_pictures.value(name);
}

QString RichDocument::newPictureName()
{
    for (;;) {
        const QString name = QStringLiteral("picture:%1").arg(++m_pictureCount);
        if (!m_pictures.contains(name) && !resource(ImageResource, QUrl(name)).isValid())
            return name;
    }
}

void RichDocument::reset()
{
    clear();
    m_pictures.clear();
    m_pictureCount = 0;
    setPageSetup(PageSetup());
}

QVariant RichDocument::loadResource(int type, const QUrl& name)
{
    if (type != ImageResource)
        return QVariant();
    const auto stored = m_pictures.constFind(name.toString());
    if (stored == m_pictures.cend())
        return QVariant(); // never a file or a network address named by pasted text
    const QImage image = decodePicture(*stored);
    addResource(ImageResource, name, image); // decoded once, when first shown
    return image;
}

} // namespace RichText
