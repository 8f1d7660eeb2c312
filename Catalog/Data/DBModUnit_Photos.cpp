// Electronic copies of documents: storing pictures as JPEG pages with thumbnails
// and other files unchanged, and giving them back as card pictures, temporary
// files for the desktop, saved pictures and exported files.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/CopySaveName.h"
#include "Catalog/Data/Statements.h"
#include "Catalog/Data/StoreRoom.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Transaction.h"
#include "Platform/Files/FileError.h"
#include "Platform/Files/WholeFile.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Shell/Shell.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <future>
#include <stdexcept>

using Imaging::ImageError;
using Imaging::ImageReader;

namespace {

constexpr int ThumbnailHeight = 280;
constexpr int FileThumbnailWidth = 360;
// Pages keep their full size; only the thumbnail is resampled. The card shows
// the thumbnail, the desktop's viewer the page.
constexpr int PageQuality = 85;

QString shown(const QString& path) { return QDir::toNativeSeparators(path); }

// A folder chosen where a file is read: said as a file that cannot be read.
[[noreturn]] void folderNotFile(const QString& path)
{
    throw Files::FileError(Files::FileError::Operation::Read, path, QStringLiteral("это папка, а не файл"));
}

// The id of the current documents row, which must be stored already: a copy
// needs it for its doc_id.
qint64 postedDocumentId(const Data::Query* docs)
{
    if (!docs->isActive() || docs->state() == Data::Query::State::Insert || docs->isEmpty() || docs->field(0)->isNull())
        throw Data::DbError(QStringLiteral("Электронную копию можно добавить только к сохранённому документу"));
    return docs->field(0)->asLargeInt();
}

// One copy as the photos table holds it.
struct StoredCopy {
    qint64 docId = 0;
    QByteArray image;
    QString thumbText; // the extension of a file kept as is
    int format = 0;
};

[[noreturn]] void noCopy() { throw Data::DbError(QStringLiteral("У документа нет электронной копии")); }

// The id of the copy chosen on the card: the current row of the thumbnails query.
qint64 chosenCopyId(const Data::Query* thumbs)
{
    if (!thumbs->isActive() || thumbs->isEmpty() || thumbs->recNo() < 0)
        noCopy();
    const Data::Field* id = thumbs->fieldByName(QStringLiteral("id"));
    if (id->isNull())
        noCopy();
    return id->asLargeInt();
}

// Reads one copy by its id on a query of its own, so no condition is left on a
// shared dataset for the next operation to inherit.
[[noreturn]] void copyGone(qint64 id)
{
    throw Data::DbError(QStringLiteral("Электронная копия %1 не найдена: её, видимо, уже удалили").arg(id));
}

StoredCopy readCopy(Data::Connection* connection, qint64 id)
{
    Data::Query q(connection);
    q.setSql(DataStatements::CopyById);
    q.setParam(QStringLiteral("id"), id);
    q.open();
    if (q.isEmpty())
        copyGone(id);
    StoredCopy copy;
    copy.image = q.fieldByName(QStringLiteral("image"))->asBytes();
    copy.docId = q.fieldByName(QStringLiteral("doc_id"))->asLargeInt();
    copy.format = q.fieldByName(QStringLiteral("format"))->asInteger();
    if (copy.format == TDBMod::pfFileAsIs)
        copy.thumbText = q.fieldByName(QStringLiteral("thumb"))->asString();
    return copy;
}

// The icon for a stored extension: as stored, then in lower case (the desktop
// this program came from did not tell letter cases apart), then the general one.
QString iconPath(const QString& extension)
{
    const QString folder = AppPath + QStringLiteral("ext/");
    // An empty extension would name ".png"; one with a separator, another folder.
    const bool usable = !extension.isEmpty() && !extension.contains(QLatin1Char('/'))
        && !extension.contains(QLatin1Char('\\'));
    if (usable) {
        for (const QString& name : {extension, extension.toLower()}) {
            const QString path = folder + name + QStringLiteral(".png");
            if (QFileInfo(path).isFile())
                return path;
        }
    }
    return folder + QStringLiteral("custom.png");
}

} // namespace

QString FileExtNoDot(const QString& FileName)
{
    for (qsizetype i = FileName.size() - 1; i >= 0; --i) {
        const QChar c = FileName[i];
        if (c == QLatin1Char('.'))
            return FileName.mid(i + 1);
        if (c == QLatin1Char('\\') || c == QLatin1Char('/') || c == QLatin1Char(':'))
            break;
    }
    return {};
}

FileDialog TDBMod::PhotoOpenDialog()
{
    FileDialog dialog;
    dialog.setWindowsFilter(QStringLiteral("Все виды файлов|*.*|Изображения JPEG|*.jpg;*.jpeg|"
                                           "Изображения TIFF|*.tiff;*.tif|Изображения BMP|*.bmp|"
                                           "Изображения JPEG-2000|*.jp2;*.j2c;*.j2k|Файлы PDF|*.pdf"));
    dialog.filterIndex = 0;
    return dialog;
}

FileDialog TDBMod::PhotoSaveDialog()
{
    FileDialog dialog;
    dialog.setWindowsFilter(QStringLiteral("JPEG|*.jpg|PNG|*.png|TIFF|*.tif|BMP|*.bmp|JPEG 2000|*.jp2"));
    dialog.defaultSuffix = QStringLiteral("jpg");
    return dialog;
}

QSize TDBMod::ThumbnailSize(const QSize& Picture, int WideWidth)
{
    const qint64 w = Picture.width(), h = Picture.height();
    if (w < 1 || h < 1)
        return {};
    // The ratio is the single-precision 1.3 (1.29999995) and the product is
    // rounded to single precision too, so 130 × 100 counts as wide, 129 × 100 as tall.
    const float tallLimit = float(h) * 1.3f;
    if (tallLimit > float(w))
        return QSize(int(std::max<qint64>(1, w * ThumbnailHeight / h)), ThumbnailHeight);
    return QSize(WideWidth, int(std::max<qint64>(1, h * WideWidth / w)));
}

const Imaging::JpegSettings TDBMod::FilePageJpeg(PageQuality, true);

TDBMod::PhotoCopy TDBMod::EncodePage(const QImage& Page)
{
    imgIO.setJpegSettings(FilePageJpeg);
    return encodeWithThumbnail(Page, imgIO, FileThumbnailWidth);
}

TDBMod::PhotoCopy TDBMod::encodeWithThumbnail(const QImage& Page, const Imaging::ImageWriter& Writer,
                                              int ThumbnailWideWidth)
{
    // The thumbnail is made on a thread of its own while the page encodes: a page
    // imported or scanned alone is ready a fifth sooner. In a folder import, where
    // every core is busy already, the two simply share the cores.
    std::future<QByteArray> thumb = std::async(std::launch::async, [&] {
        return Writer.encodeJpeg(
            Imaging::HermiteResampler::resampled(Page, ThumbnailSize(Page.size(), ThumbnailWideWidth)));
    });
    PhotoCopy copy;
    copy.format = pfJpeg;
    copy.image = Writer.encodeJpeg(Page);
    copy.thumb = thumb.get();
    return copy;
}

QList<TDBMod::PhotoCopy> TDBMod::ReadPhoto(const QString& FileName)
{
    QList<PhotoCopy> pages = ReadPhotoWith(FileName, Imaging::ImageWriter(FilePageJpeg));
    // The settings stay on imgIO once a picture was read, as after any encoding.
    imgIO.setJpegSettings(FilePageJpeg);
    return pages;
}

QList<TDBMod::PhotoCopy> TDBMod::ReadPhotoWith(const QString& FileName, const Imaging::ImageWriter& Writer)
{
    if (QFileInfo(FileName).isDir())
        folderNotFile(FileName);
    // Only the encoded pages are kept: a long scan never sits in memory decoded.
    // The reader's own messages already name the file and the page.
    QList<PhotoCopy> pages;
    ImageReader::readFilePages(FileName, [&](const QImage& page) {
        try {
            pages.append(encodeWithThumbnail(page, Writer, FileThumbnailWidth));
        } catch (const ImageError& error) {
            throw ImageError(QStringLiteral("Страницу %1 изображения «%2» не удается сохранить. %3")
                                 .arg(pages.size() + 1)
                                 .arg(shown(FileName), error.message()));
        }
    });
    return pages;
}

TDBMod::PhotoCopy TDBMod::ReadFileAsIs(const QString& FileName)
{
    if (QFileInfo(FileName).isDir())
        folderNotFile(FileName);
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Files::FileError(Files::FileError::Operation::Read, FileName, file.errorString());
    PhotoCopy copy;
    copy.format = pfFileAsIs;
    copy.image = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Files::FileError(Files::FileError::Operation::Read, FileName, file.errorString());
    copy.extension = FileExtNoDot(FileName);
    return copy;
}

void TDBMod::insertCopies(const QList<PhotoCopy>& Copies)
{
    const qint64 docId = postedDocumentId(myDocs);
    qint64 largest = 0; // each copy travels alone
    for (const PhotoCopy& copy : Copies)
        largest = std::max<qint64>(largest, copy.image.size() + copy.thumb.size());
    CheckCopySize(largest);
    StoreRoom::require(*MyServer, CopiesBytes(Copies));
    // Reopened on the document's own copies, whatever condition was left on it;
    // closing also drops a row some earlier failure left unposted.
    myPhotos->close();
    myPhotos->setFilterSql(QString());
    myPhotos->open();
    for (const PhotoCopy& copy : Copies) {
        myPhotos->append();
        try {
            myPhotos->fieldByName(QStringLiteral("image"))->setAsBytes(copy.image);
            if (copy.format == pfJpeg)
                myPhotos->fieldByName(QStringLiteral("thumb"))->setAsBytes(copy.thumb);
            else
                myPhotos->fieldByName(QStringLiteral("thumb"))->setAsString(copy.extension);
            myPhotos->fieldByName(QStringLiteral("doc_id"))->setAsInteger(docId);
            myPhotos->fieldByName(QStringLiteral("format"))->setAsInteger(copy.format);
            myPhotos->post();
        } catch (...) {
            // An unposted row would be posted by whoever next settles the dataset.
            myPhotos->cancel();
            throw;
        }
    }
}

void TDBMod::storeNewDocument(const std::function<void()>& fillRow, const QList<PhotoCopy>& copies)
{
    // Refused before the row is touched, so a full disk leaves nothing to undo.
    StoreRoom::require(*MyServer, CopiesBytes(copies));
    // A list that a failed refresh left closed is read again rather than refused.
    myDocs->open();
    Data::runAgainOnConflict([&] {
        myDocs->append(); // settles an edit still open on its own, before the transaction
        try {
            // A document marked as having a file must have one: the row and all its
            // copies land together or not at all, a killed program included.
            Data::Transaction transaction(*MyServer);
            fillRow();
            myDocs->post();
            insertCopies(copies);
            transaction.commit();
        } catch (...) {
            // A row the post never stored would be posted by whoever next settles the dataset.
            myDocs->cancel();
            throw;
        }
    });
}

qint64 TDBMod::CopiesBytes(const QList<PhotoCopy>& Copies)
{
    qint64 bytes = 0;
    for (const PhotoCopy& copy : Copies)
        bytes += copy.image.size() + copy.thumb.size() + copy.extension.size();
    return bytes;
}

qint64 TDBMod::CopySizeLimit()
{
    Data::Query q(MyServer);
    q.setSql(DataStatements::PacketLimit);
    q.open();
    // The statement around the copy's bytes: its text, the other columns, the protocol.
    return q.field(0)->asLargeInt() - CopyStatementOverhead;
}

void TDBMod::CheckCopySize(qint64 Bytes)
{
    const qint64 limit = CopySizeLimit();
    if (Bytes > limit) {
        auto megabytes = [](qint64 bytes) { return QString::number(double(bytes) / (1 << 20), 'f', 1); };
        throw Data::DbError(QStringLiteral("Электронная копия занимает %1 МБ, а сервер базы данных принимает "
                                           "не более %2 МБ за один раз (его параметр max_allowed_packet). "
                                           "Копия не сохранена.")
                                .arg(megabytes(Bytes), megabytes(limit)));
    }
}

void TDBMod::StoreCopies(const QList<PhotoCopy>& Copies)
{
    const qint64 docId = postedDocumentId(myDocs);
    Data::runAgainOnConflict([&] {
        Data::Transaction transaction(*MyServer);
        // The mark comes first: it holds the document's row until the commit, so
        // another workstation deleting the document waits for the copies and
        // takes them with it. Written by its own statement, not through myDocs:
        // the card may hold the row in editing, and what the user typed there is
        // the card's to post or drop.
        if (MyServer->execute(DataStatements::MarkDocumentCopied, QVariantList{Shell::instance().now(), docId}) == 0)
            throw Data::RowChanged(myDocs->wording().changedElsewhere); // deleted elsewhere: no copies without it
        insertCopies(Copies);
        myDocs->refreshCurrentRow();
        transaction.commit();
    });
}

void TDBMod::AddPhoto(const QString& FileName)
{
    postedDocumentId(myDocs); // before the expensive part
    StoreCopies(ReadPhoto(FileName));
}

void TDBMod::AddFileAsIs(const QString& FileName)
{
    postedDocumentId(myDocs);
    StoreCopies({ReadFileAsIs(FileName)});
}

void TDBMod::DeleteCopy()
{
    chosenCopyId(myThumbs);
    const qint64 docId = myThumbs->fieldByName(QStringLiteral("doc_id"))->asLargeInt();
    Data::Transaction transaction(*MyServer);
    myThumbs->remove();
    // By its own statement, as the mark is set: what the card holds in editing is the card's.
    MyServer->execute(DataStatements::UnmarkDocumentWithoutCopies, QVariantList{docId, docId});
    myDocs->refreshCurrentRow();
    transaction.commit();
}

QImage TDBMod::GetThumbnail()
{
    chosenCopyId(myThumbs);
    // Read from the thumbnails query itself: it holds everything but the page.
    if (myThumbs->fieldByName(QStringLiteral("format"))->asInteger() <= pfFileAsIs)
        return ImageReader::readFileByExtension(iconPath(myThumbs->fieldByName(QStringLiteral("thumb"))->asString()));
    // Decoded straight into the screen's layout: stepping through the copies
    // then spends no second pass converting each thumbnail for the card.
    return ImageReader::readForScreen(myThumbs->fieldByName(QStringLiteral("thumb"))->asBytes());
}

QImage TDBMod::GetPhotoImage()
{
    const StoredCopy copy = readCopy(MyServer, chosenCopyId(myThumbs));
    try {
        return ImageReader::read(copy.image);
    } catch (const ImageError& error) {
        throw ImageError(QStringLiteral("Электронная копия не является изображением, которое можно открыть: %1")
                             .arg(error.message()));
    }
}

QString TDBMod::ExtractPhotoToTemp()
{
    const qint64 id = chosenCopyId(myThumbs);
    // Without its own folder a copy would land wherever the program happens to run.
    if (TempPath.isEmpty())
        ThrowNoWorkFolder();
    const StoredCopy copy = readCopy(MyServer, id);
    // Named by the document, so opening another copy of it replaces the file.
    const QString path = TempPath + QString::number(copy.docId)
        + (copy.format == pfFileAsIs ? QLatin1Char('.') + SafeFileName(copy.thumbText) : QStringLiteral(".jpg"));
    Files::writeWholeFile(path, copy.image, Files::Readers::Owner);
    return path;
}

void TDBMod::SavePhotoAs(const QString& FileName) { imgIO.writeFile(GetPhotoImage(), FileName); }

bool TDBMod::ChosenCopyIsPicture()
{
    const qint64 id = chosenCopyId(myThumbs);
    if (myThumbs->fieldByName(QStringLiteral("format"))->asInteger() > pfFileAsIs)
        return true;
    // Only the signature is read: the whole copy is read once, by the save that follows.
    Data::Query q(MyServer);
    q.setSql(DataStatements::CopyHeadById);
    q.setParam(QStringLiteral("id"), id);
    q.open();
    if (q.isEmpty())
        copyGone(id);
    return Imaging::formatFromContent(q.fieldByName(QStringLiteral("head"))->asBytes()) != Imaging::ImageFormat::Unknown;
}

QString TDBMod::ChosenCopyExtension()
{
    chosenCopyId(myThumbs);
    if (myThumbs->fieldByName(QStringLiteral("format"))->asInteger() > pfFileAsIs)
        return QStringLiteral("jpg");
    return myThumbs->fieldByName(QStringLiteral("thumb"))->asString();
}

void TDBMod::SaveStoredCopyAs(const QString& FileName)
{
    Files::writeWholeFile(FileName, readCopy(MyServer, chosenCopyId(myThumbs)).image);
}

void TDBMod::ExportPhotos(Data::Query* Query, const QString& Folder)
{
    // Only the first copy is read, not every page of the document.
    Data::Query firstCopy(MyServer);
    firstCopy.setSql(DataStatements::FirstCopyOfDocument);

    // A folder ended the Windows way, with "\", would otherwise put that
    // character into every file's name, one folder up.
    QString folder = Folder;
    if (folder.endsWith(QLatin1Char('\\')))
        folder.back() = QLatin1Char('/');

    for (Query->first(); !Query->eof(); Query->next()) {
        const Data::Field* id = Query->fieldByName(QStringLiteral("id"));
        if (id->isNull())
            continue;
        firstCopy.close();
        firstCopy.setParam(QStringLiteral("doc_id"), id->asLargeInt());
        firstCopy.open();
        if (firstCopy.isEmpty())
            continue;
        const bool page = firstCopy.fieldByName(QStringLiteral("format"))->asInteger() == pfJpeg;
        const QString name = id->asString() + QStringLiteral("_№") + Query->fieldByName(QStringLiteral("num"))->asString()
            + QStringLiteral(" от ") + Query->fieldByName(QStringLiteral("custom_date"))->asString()
            + (page ? QStringLiteral(".jpg")
                    : QLatin1Char('.') + firstCopy.fieldByName(QStringLiteral("thumb"))->asString());
        // Stored pages go out as they are, without decoding.
        Files::writeWholeFile(folder + FitFileNameBytes(SafeFileName(name)),
                              firstCopy.fieldByName(QStringLiteral("image"))->asBytes());
    }
}
