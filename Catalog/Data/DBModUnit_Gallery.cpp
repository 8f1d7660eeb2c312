// The web exhibition: a set of documents written as static pages from the
// program's own templates, index pages with a grid of thumbnails and a pager,
// a page per document, and every picture in two fitted sizes.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/Statements.h"
#include "Platform/Html/TemplateFiller.h"
#include "Platform/Imaging/BicubicResampler.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Shell/FolderCopy.h"
#include "Platform/Tasks/OrderedPipeline.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Pictures for the web: small files matter more there than in the archive.
constexpr int ExhibitionQuality = 60;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

[[noreturn]] void cannotCreate(const QString& folder) { fail(QStringLiteral("Не удается создать папку ") + shown(folder)); }

// The size a picture takes in a box: the height fixed when the box is at least
// as wide as the picture would be at that height, else the width; the other
// side in proportion, truncated, at least 1. Smaller pictures are enlarged.
QSize fitInto(const QSize& picture, const QSize& box)
{
    const qint64 w = picture.width(), h = picture.height();
    if (qint64(box.width()) * h >= qint64(box.height()) * w)
        return QSize(int(std::max<qint64>(1, box.height() * w / h)), box.height());
    return QSize(box.width(), int(std::max<qint64>(1, box.width() * h / w)));
}

// Makes the exhibition's two files of a stored copy: the picture fitted into
// its box with the Hermite filter, and the thumbnail fitted from that picture
// into its own box with the bicubic one.
class PictureMaker {
public:
    PictureMaker(const QSize& pictureBox, const QSize& thumbnailBox)
        : m_pictureBox(pictureBox), m_thumbnailBox(thumbnailBox),
          m_writer(Imaging::JpegSettings(ExhibitionQuality, true))
    {
    }

    // False, writing nothing, when the bytes are no picture; a file that cannot
    // be written throws.
    bool write(const QByteArray& stored, const QString& picturePath, const QString& thumbnailPath) const
    {
        QImage decoded;
        QSize pictureSize;
        try {
            // A JPEG page is decoded only as finely as its picture needs.
            if (Imaging::formatFromContent(stored) == Imaging::ImageFormat::Jpeg) {
                decoded = Imaging::JpegCodec::decodeCovering(stored, [&](const QSize& full) {
                    pictureSize = fitInto(full, m_pictureBox);
                    return pictureSize;
                });
            } else {
                decoded = Imaging::ImageReader::read(stored);
                pictureSize = fitInto(decoded.size(), m_pictureBox);
            }
        } catch (const Imaging::ImageError&) {
            return false;
        }
        const QImage picture = Imaging::HermiteResampler::resampled(decoded, pictureSize);
        decoded = QImage(); // the decoded page is the largest buffer: gone before the next one
        m_writer.writeFile(picture, picturePath);
        m_writer.writeFile(Imaging::BicubicResampler::resampled(picture, fitInto(picture.size(), m_thumbnailBox)),
                           thumbnailPath);
        return true;
    }

private:
    QSize m_pictureBox;
    QSize m_thumbnailBox;
    Imaging::ImageWriter m_writer;
};

// The current document of the exhibition's query, as its pages show it.
struct Exhibit {
    QString id;
    QString caption;
    QString date;
    QString annotation;
    QString author;
    QString location;
    QString fond;
    QString opis;
    QString delo;

    static Exhibit current(const Data::Query* query)
    {
        const auto text = [query](const char* name) { return query->fieldByName(QLatin1String(name))->asString(); };
        return {text("id"),         text("caption"), text("custom_date"), text("annotation"), text("author"),
                text("location"),   text("fnum"),    text("onum"),        text("dnum")};
    }
    QString jpg() const { return id + QStringLiteral(".jpg"); }
    QString html() const { return id + QStringLiteral(".html"); }
};

// ---- fragments of the pages ----

Html::Markup indexLink(const QString& number, const QString& label)
{
    Html::Markup link;
    link.markup(QStringLiteral("<a href=\"index")).markup(number).markup(QStringLiteral(".html\">")).markup(label);
    return link.markup(QStringLiteral("</a>"));
}

Html::Markup pager(int current, int pages)
{
    Html::Markup text;
    text.markup(QStringLiteral("<p>"));
    for (int n = 1; n <= pages; ++n) {
        const QString number = QString::number(n);
        if (n == current)
            text.markup(QStringLiteral(" <span class=\"current\">")).markup(number).markup(QStringLiteral("</span> "));
        else
            text.markup(QStringLiteral(" ")).markup(indexLink(number, number)).markup(QStringLiteral(" "));
    }
    return text.markup(QStringLiteral("</p>"));
}

Html::Markup cell(const Exhibit& exhibit, bool singlePages)
{
    Html::Markup td;
    td.markup(QStringLiteral("<td><a class=\"fb\" rel=\"1\" href=\"images/")).markup(exhibit.jpg());
    td.markup(QStringLiteral("\" title=\"")).text(exhibit.caption);
    td.markup(QStringLiteral("\"><img src=\"images/tn/")).markup(exhibit.jpg());
    if (singlePages) {
        td.markup(QStringLiteral("\" alt=\"\" /></a><br /><a href=\"")).markup(exhibit.html());
        td.markup(QStringLiteral("\">")).text(exhibit.caption).markup(QStringLiteral("</a></td>"));
    } else {
        td.markup(QStringLiteral("\" alt=\"\" /></a><br />")).text(exhibit.caption).markup(QStringLiteral("</td>"));
    }
    return td;
}

// What ends a row when the documents run out at position `position`.
Html::Markup filler(int position, int perRow)
{
    Html::Markup td;
    if (position == perRow)
        return td.markup(QStringLiteral("<td>&nbsp;</td>"));
    td.markup(QStringLiteral("<td colspan=\"")).markup(QString::number(perRow - position + 1));
    return td.markup(QStringLiteral("\">&nbsp;</td>"));
}

QString orElse(const QString& value, const QString& missing) { return value.isEmpty() ? missing : value; }

void writeDocumentPage(const QByteArray& single, const Exhibit& exhibit, const QString& indexNumber,
                       const QString& path)
{
    using Html::TemplateFiller;
    TemplateFiller page(single);
    page.replaceText("{title}", exhibit.caption, TemplateFiller::Every);
    page.replaceText("{date}", orElse(exhibit.date, QStringLiteral("Не указана")), TemplateFiller::Every);
    page.replaceText("{annotation}", orElse(exhibit.annotation, QStringLiteral("Не указана")), TemplateFiller::Every);
    page.replaceText("{author}", orElse(exhibit.author, QStringLiteral("Не указан")), TemplateFiller::Every);
    page.replaceText("{location}", orElse(exhibit.location, QStringLiteral("Не указано")), TemplateFiller::Every);
    Html::Markup image;
    image.markup(QStringLiteral("<a href=\"images/")).markup(exhibit.jpg());
    image.markup(QStringLiteral("\"><img src=\"images/tn/")).markup(exhibit.jpg()).markup(QStringLiteral("\" alt=\"\" /></a>"));
    page.replace("{image}", image, TemplateFiller::Every);
    Html::Markup fullImage;
    fullImage.markup(QStringLiteral("<img src=\"images/")).markup(exhibit.jpg()).markup(QStringLiteral("\" alt=\"\" />"));
    page.replace("{full-image}", fullImage, TemplateFiller::Every);
    page.replace("{index}", indexLink(indexNumber, QStringLiteral("Вернуться к списку")), TemplateFiller::Every);
    page.replaceText("{fond}", exhibit.fond, TemplateFiller::Every);
    page.replaceText("{opis}", exhibit.opis, TemplateFiller::Every);
    page.replaceText("{delo}", exhibit.delo, TemplateFiller::Every);
    page.writeTo(path);
}

void checkRange(int value, int maximum)
{
    if (value < 1 || value > maximum)
        fail(QStringLiteral("Размеры и разметка выставки должны быть целыми числами от 1 до %1, а не %2")
                 .arg(maximum)
                 .arg(value));
}

// A document's copies as the database holds them, one image at a time: a
// document may hold hundreds of pages.
class CopyReader {
public:
    explicit CopyReader(Data::Connection* connection) : m_copies(connection), m_image(connection)
    {
        m_copies.setSql(DataStatements::CopiesForPicture);
        m_image.setSql(DataStatements::CopyImageById);
    }

    // The ids of the document's copies in the order they are tried as its picture.
    QList<qint64> candidates(const QString& docId)
    {
        m_copies.close();
        m_copies.setParam(QStringLiteral("doc_id"), docId.toLongLong());
        m_copies.open();
        QList<qint64> ids;
        for (m_copies.first(); !m_copies.eof(); m_copies.next())
            ids << m_copies.field(0)->asLargeInt();
        m_copies.close();
        return ids;
    }

    QByteArray image(qint64 copyId)
    {
        m_image.close();
        m_image.setParam(QStringLiteral("id"), copyId);
        m_image.open();
        QByteArray bytes = m_image.isEmpty() ? QByteArray() : m_image.field(0)->asBytes();
        m_image.close();
        return bytes;
    }

private:
    Data::Query m_copies;
    Data::Query m_image;
};

// Makes the documents' picture files on worker threads while the caller reads
// the next documents from the database on its own thread, which alone talks
// to the server. A few documents are in flight at a time, so memory stays at a
// few pages whatever the number of documents; the outcome of each is known in
// the documents' order.
class PicturePipeline {
public:
    PicturePipeline(const PictureMaker& maker, CopyReader& copies, const QString& images, const QString& thumbnails,
                    Tasks::Progress* progress)
        : m_maker(maker), m_copies(copies), m_images(images), m_thumbnails(thumbnails),
          m_pipeline(progress, limits())
    {
    }

    // Starts on the document's first copy; `done` is told, in the documents'
    // order, whether the document got its picture. False, starting nothing, once
    // the progress was cancelled.
    bool add(const QString& docId, std::function<void(bool)> done)
    {
        QList<qint64> candidates = m_copies.candidates(docId);
        const bool hasCopy = !candidates.isEmpty();
        QByteArray first = hasCopy ? m_copies.image(candidates.first()) : QByteArray();
        return m_pipeline.submit(
            [this, hasCopy, image = std::move(first), picture = pictureOf(docId), thumbnail = thumbnailOf(docId)] {
                return hasCopy && m_maker.write(image, picture, thumbnail);
            },
            // A copy that is no picture sends the next one through, here on this
            // thread, as that is rare.
            [this, docId, candidates, done = std::move(done)](Tasks::Outcome<bool>& first) {
                bool written = first.get();
                for (qsizetype tried = 1; !written && tried < candidates.size(); ++tried)
                    written = m_maker.write(m_copies.image(candidates[tried]), pictureOf(docId), thumbnailOf(docId));
                done(written);
            });
    }

    // False when the progress was cancelled before every document was done.
    bool finish() { return m_pipeline.finish(); }

private:
    static constexpr int MaxWorkers = 8;

    static Tasks::PipelineLimits limits()
    {
        const int workers = std::clamp(QThread::idealThreadCount(), 1, MaxWorkers);
        return {workers, workers * 2};
    }

    QString pictureOf(const QString& docId) const { return m_images + QLatin1Char('/') + docId + QStringLiteral(".jpg"); }
    QString thumbnailOf(const QString& docId) const
    {
        return m_thumbnails + QLatin1Char('/') + docId + QStringLiteral(".jpg");
    }

    const PictureMaker& m_maker;
    CopyReader& m_copies;
    QString m_images;
    QString m_thumbnails;
    // Last, so it is gone first: its workers use everything above.
    Tasks::OrderedPipeline<bool> m_pipeline;
};

} // namespace

void CopyFolder(const QString& Source, const QString& Target)
{
    try {
        FolderCopy::copyInto(Source, Target);
    } catch (const FolderCopy::Error& e) {
        fail(QStringLiteral("Не удается скопировать папку ") + shown(Source) + QStringLiteral("\n") + e.path()
             + QStringLiteral(": ") + e.reason());
    }
}

void TDBMod::MakeGallery(Data::Query* Query, const QString& Title, const QString& Folder, int PicWidth, int PicHeight,
                         int TnWidth, int TnHeight, int RowsPerPage, int PerRow, bool SinglePages, QString* IndexFile,
                         Tasks::Progress* Progress)
{
    const auto progress = [Progress] {
        if (Progress)
            Progress->keepAlive();
    };
    if (IndexFile)
        IndexFile->clear();
    // Everything is checked before anything is written.
    for (int side : {PicWidth, PicHeight})
        checkRange(side, MaxGalleryPictureSide);
    for (int side : {TnWidth, TnHeight})
        checkRange(side, MaxGalleryThumbnailSide);
    checkRange(PerRow, MaxGalleryPerRow);
    checkRange(RowsPerPage, MaxGalleryRowsPerPage);

    const QString templates = AppPath + QStringLiteral("templates/gallery/");
    const std::optional<QByteArray> index = Html::TemplateFiller::readTemplate(templates + QStringLiteral("index.html"));
    const std::optional<QByteArray> single = Html::TemplateFiller::readTemplate(templates + QStringLiteral("single.html"));
    if (!index || !single)
        fail(QStringLiteral("Не найдены файлы шаблона"));

    // A relative folder would land wherever the program happens to run.
    if (Folder.trimmed().isEmpty() || QDir::isRelativePath(Folder))
        cannotCreate(Folder);
    const QString folder = QDir::cleanPath(Folder) + QLatin1Char('/');
    const QString images = folder + QStringLiteral("images");
    const QString thumbnails = images + QStringLiteral("/tn");
    // An exhibition already there is not written over.
    if (QFileInfo::exists(images))
        cannotCreate(images);
    if (!QDir().mkpath(folder))
        cannotCreate(Folder);

    for (const QString& part : {QStringLiteral("css"), QStringLiteral("js")})
        if (QFileInfo(templates + part).isDir())
            CopyFolder(templates + part, folder);
    if (!QDir().mkdir(images))
        cannotCreate(images);
    if (!QDir().mkdir(thumbnails))
        cannotCreate(thumbnails);

    // First every document's pictures, in the order of the query...
    const PictureMaker maker(QSize(PicWidth, PicHeight), QSize(TnWidth, TnHeight));
    CopyReader copies(MyServer);
    QList<Exhibit> exhibits;
    std::vector<bool> shown;
    {
        PicturePipeline pictures(maker, copies, images, thumbnails, Progress);
        // A closed query (an empty selection) has no documents.
        if (Query->isActive()) {
            for (Query->first(); !Query->eof(); Query->next()) {
                exhibits << Exhibit::current(Query);
                // The pipeline keeps the progress alive after every document.
                if (!pictures.add(exhibits.back().id, [&](bool written) { shown.push_back(written); }))
                    break;
            }
        }
        if (!pictures.finish())
            return; // stopped: the pictures made so far stay, no page is written
    }

    // ...then the pages, where a document without a picture keeps its place in the grid.
    const int perPage = RowsPerPage * PerRow;
    const int count = int(exhibits.size());
    const int pages = (count + perPage - 1) / perPage;
    int next = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString number = QString::number(p);
        // The one page is "index.html", and the links back to it say so.
        const QString indexNumber = pages > 1 ? number : QString();
        Html::Markup table;
        table.markup(QStringLiteral("<table id=\"ex-gallery\">\r\n"));
        for (int row = 0; row < RowsPerPage && next < count; ++row) {
            table.markup(QStringLiteral("\r\n<tr>\r\n"));
            for (int position = 1; position <= PerRow; ++position, ++next) {
                if (next == count) {
                    table.markup(filler(position, PerRow));
                    break;
                }
                if (!shown[size_t(next)])
                    continue;
                const Exhibit& exhibit = exhibits[next];
                table.markup(cell(exhibit, SinglePages));
                if (SinglePages)
                    writeDocumentPage(*single, exhibit, indexNumber, folder + exhibit.html());
            }
            table.markup(QStringLiteral("\r\n</tr>\r\n"));
        }
        table.markup(QStringLiteral("\r\n</table>"));

        using Html::TemplateFiller;
        TemplateFiller page(*index);
        page.replaceText("{title}", Title, TemplateFiller::Every);
        page.replace("{gallery-content}", table, TemplateFiller::First);
        const Html::Markup none;
        page.replace("{pages}", pages > 1 ? pager(p, pages) : none, TemplateFiller::First);
        page.replace("{next-page}",
                     pages > 1 && p < pages ? indexLink(QString::number(p + 1), QStringLiteral("Следующая страница")) : none,
                     TemplateFiller::First);
        page.replace("{prev-page}",
                     pages > 1 && p > 1 ? indexLink(QString::number(p - 1), QStringLiteral("Предыдущая страница")) : none,
                     TemplateFiller::First);
        const QString path = folder + QStringLiteral("index") + indexNumber + QStringLiteral(".html");
        page.writeTo(path);
        if (IndexFile && p == 1)
            *IndexFile = path;
        progress();
    }
}
