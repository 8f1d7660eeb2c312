#pragma once

#include <QByteArray>
#include <QHash>
#include <QTextDocument>
#include <QTextFormat>

namespace RichText {

// The page a text is laid out on, in twips (1/1440 inch), as rich text keeps it.
struct PageSetup {
    int paperWidth = 11906;  // A4
    int paperHeight = 16838;
    int marginLeft = 1417;
    int marginRight = 850;
    int marginTop = 850;
    int marginBottom = 850;
    bool landscape = false;

    bool operator==(const PageSetup&) const = default;
};

// Twips to the document's pixels (96 per inch) and back.
inline double twipsToPixels(double twips) { return twips / 15.0; }
inline int pixelsToTwips(double pixels) { return qRound(pixels * 15.0); }

// What rich text carries that QTextDocument has no place for, kept on formats
// under these property ids.
enum Property {
    // On an image: how its bytes are stored (PictureKind), and the original size
    // and scale the picture came with, written back as read.
    PictureKindProperty = QTextFormat::UserProperty + 1,
    PictureWidthProperty,   // \picw
    PictureHeightProperty,  // \pich
    PictureScaleXProperty,  // \picscalex, percent
    PictureScaleYProperty,
    PictureMetaProperty,    // \wmetafileN mapping mode / \dibitmapN
    // On a hidden run (an inline object of HiddenTextObject): its text.
    HiddenTextProperty,
};

enum ObjectType { HiddenTextObject = QTextFormat::UserObject + 1 };

// The font of text that names none of its own: the editor shows such text in
// it, the writer names it as the text's default font (\deff0), and rich text
// without a size is read in its size (\fs24). Text typed in an empty editor
// thus reopens in the font it was typed in.
inline constexpr char DefaultFontFamily[] = "Times New Roman";
inline constexpr double DefaultFontPoints = 12;

enum class PictureKind { Png = 1, Jpeg, Wmf, Emf, Dib };

// A text document with what rich text adds to Qt's: its page set-up, pictures
// kept as the bytes they came in (decoded only when shown, and written back
// unchanged; metafiles, which Qt cannot draw, show as a placeholder), and hidden
// runs that take no room on the page.
class RichDocument : public QTextDocument {
    Q_OBJECT
public:
    // Pictures larger than this are shown as a placeholder (their bytes are kept).
    static constexpr qint64 MaxPicturePixels = 80'000'000;

    explicit RichDocument(QObject* parent = nullptr);

    PageSetup pageSetup() const { return m_page; }
    // Lays the text out on pages of this size with these margins.
    void setPageSetup(const PageSetup& page);
    // The paper of the page set-up, in the document's pixels.
    QSizeF paperSize() const;
    // Off: the text is laid out as one endless page of the paper's width, and
    // whoever shows it finds the page breaks. Qt's paged layout reshapes every
    // paragraph that crosses a page bottom after each change, far too slow for
    // typing in a long text.
    void setPagedLayout(bool paged);

    // Stores a picture's bytes under name; an image format of that name shows it.
    void addPicture(const QString& name, const QByteArray& bytes);
    // The bytes stored under name; empty for a picture put in otherwise (pasted).
    QByteArray pictureBytes(const QString& name) const;
    // A name no picture of this document has yet.
    QString newPictureName();

    // Empties the text and forgets pictures and page set-up.
    void reset();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    PageSetup m_page;
    bool m_paged = true;
    QHash<QString, QByteArray> m_pictures; // kept after a picture is deleted, for undo
    int m_pictureCount = 0;
};

} // namespace RichText
