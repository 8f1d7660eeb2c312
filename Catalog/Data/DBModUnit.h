#pragma once

#include "Platform/Data/Command.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/Query.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Shell/FileDialog.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

namespace Tasks {
class Progress;
}

// The data module: owns the connection to the catalogue and every shared dataset
// for the whole run, and applies the rules on document rows. Windows bind to its
// data sources, set filters and orders on its queries and call its operations.
class TDBMod : public QObject {
    Q_OBJECT
public:
    explicit TDBMod(QObject* parent = nullptr);
    ~TDBMod() override;

    // ---- components, in declaration order ---------------------------------
    Data::DataSource* srcDocs;
    Data::Query* myTopics;
    Data::Query* myPhotos;
    Data::DataSource* srcPhotos;
    Data::Query* myDocs;
    Data::Query* MyTemp;
    Data::Query* myHistory;
    Data::DataSource* srcHistory;
    Data::Query* myThumbs;
    Data::Query* MyUnits;
    Data::Query* myAuthority;
    Data::DataSource* srcAuthority;
    Data::Query* myDocTypes;
    Data::DataSource* srcDocTypes;
    Data::Query* myContent;
    Data::DataSource* srcContent;
    Data::Connection* MyServer;

    // ---- operations ---------------------------------------------------------
    // Posts the dataset when it is being edited or inserted; otherwise nothing.
    void PostIfEditing(Data::Query* dataSet);

    // Appends an unposted row to myDocs, started from the current document:
    // its address and next sheet (CopyBase), or nearly everything (CopyAll).
    void NewDocument(bool CopyBase, bool CopyAll);
    // Deletes the current document with its electronic copies, in one transaction.
    void DeleteDocument();
    // The card's caption for the current document.
    QString GetDocTitle();

    // ---- set-up at start, connection and edit password (DBModUnit_Setup.cpp) ----
    // Sets the program-wide state, reads setup.ini, connects (offering the
    // connection dialog once), reads the edit password, opens the reference books.
    // The program folder is the executable's own; the overload takes it from the
    // caller (tests run the set-up on a folder of their own). The embedded server
    // keeps its files in the program folder's "data"; when it cannot start there
    // (another copy of the program holds them, a damaged or full disk), what it
    // threw is thrown and no dialog is shown.
    void DataModuleCreate();
    void DataModuleCreate(const QString& programFolder);
    // Stores the new edit password in the "password" row of `settings` (inserting
    // the row when missing): empty as empty, anything else as an argon2id hash.
    // EditPassword takes the stored value only once the store succeeded; throws
    // (Data::DbError, or std::runtime_error when hashing fails) otherwise.
    void SetEditPassword(const QString& password);
    // Connects again after the connection was lost, and reads from the catalogue
    // before returning: a server may take sessions a moment before it can serve
    // them (a cluster node still joining). When the read fails the session is
    // closed again and the error thrown, as when connecting fails.
    void Reconnect();

    // ---- electronic copies and file import (DBModUnit_Photos.cpp, DBModUnit_Import.cpp) ----
    // What photos.format holds.
    enum PhotoFormat { pfFileAsIs = 0, pfJpeg = 1 };
    // A copy read from a file and ready to store. Everything that can go wrong
    // with the file happens while it is made, so a refused file stores nothing.
    struct PhotoCopy {
        PhotoFormat format = pfFileAsIs;
        QByteArray image;  // the JPEG page, or the file's bytes unchanged
        QByteArray thumb;  // pfJpeg: the JPEG thumbnail
        QString extension; // pfFileAsIs: the extension as the file name wrote it
    };

    // Image input/output for the whole run. Its JPEG settings stay as the last
    // operation left them; until one sets them: quality 80, standard tables.
    Imaging::ImageWriter imgIO;
    // The open dialog for files to attach or import, and the image save dialog.
    FileDialog dlgPhoto = PhotoOpenDialog();
    FileDialog dlgSave = PhotoSaveDialog();
    static FileDialog PhotoOpenDialog();
    static FileDialog PhotoSaveDialog();

    // Store a file as new copies of the current, posted document. AddPhoto takes
    // a picture (its kind from the extension, else from the content) and stores
    // each of its pages (every page of a multi-page TIFF, in page order) as a
    // copy of its own: a JPEG at quality 85 with optimised tables, plus a
    // thumbnail. AddFileAsIs stores any file unchanged. In the same transaction
    // the document is marked as having a copy (`file` 1, `date_scan` now): all
    // land or none. myDocs' current row shows the mark, and a row the card is
    // editing keeps what was typed. A file that cannot be read, or any page of it
    // that cannot be decoded or encoded, throws and stores nothing.
    // myPhotos is left open on the document's copies.
    void AddPhoto(const QString& FileName);
    void AddFileAsIs(const QString& FileName);
    // The halves of the above for callers that check a file before changing
    // anything. EncodePage makes the copy of one page (its JPEG and thumbnail)
    // and sets imgIO's JPEG settings.
    // ReadPhoto gives every page of the file encoded so, in page order; a page
    // that fails throws an ImageError that names the file and the page.
    PhotoCopy EncodePage(const QImage& Page);
    QList<PhotoCopy> ReadPhoto(const QString& FileName);
    // The same with a writer of the caller's, leaving imgIO alone: safe on any thread.
    static QList<PhotoCopy> ReadPhotoWith(const QString& FileName, const Imaging::ImageWriter& Writer);
    // The JPEG settings of pages read from files: quality 85, optimised tables.
    static const Imaging::JpegSettings FilePageJpeg;
    static PhotoCopy ReadFileAsIs(const QString& FileName);
    // One or more copies, stored in their order (ascending copy id), with the mark.
    void StoreCopies(const QList<PhotoCopy>& Copies);
    // Deletes the copy chosen in myThumbs (its current row), which then stands on
    // the copy that followed it, or the one before at the end. When it was the
    // document's last copy the document is marked as having none (`file` 0, the
    // scan date kept), in the same transaction; myDocs' current row shows it.
    void DeleteCopy();
    // A thumbnail's size: 280 high for a picture less than 1.3 (single precision)
    // times as wide as high, otherwise WideWidth wide (360 for files, 280 for
    // scans); the other side in proportion, truncated, at least 1.
    static QSize ThumbnailSize(const QSize& Picture, int WideWidth);

    // The copy chosen in myThumbs (its current row), read by its id; each throws
    // Data::DbError when the document has no copy.
    // The card's picture of it: the stored thumbnail, or the icon of the stored
    // extension (ext/<ext>.png, then in lower case, then ext/custom.png).
    QImage GetThumbnail();
    // Its full picture; a stored file that is no picture throws Imaging::ImageError.
    QImage GetPhotoImage();
    // Writes it to TempPath as <document id>.jpg, or .<stored extension>, readable
    // and writable by the owner only, replacing what was there; returns the path.
    QString ExtractPhotoToTemp();
    // Writes its picture in the format of the path's extension (JPEG with imgIO's
    // settings); a stored file that is no picture throws and nothing is written.
    void SavePhotoAs(const QString& FileName);
    // Whether it is a picture: a page, or a file kept as it came whose content
    // the picture reader knows. Anything else (a PDF, a text) leaves the
    // catalogue only as the bytes it was stored with (SaveStoredCopyAs).
    bool ChosenCopyIsPicture();
    // The extension it was stored with, as written ("jpg" for a page).
    QString ChosenCopyExtension();
    // Writes the bytes it was stored with, unchanged, whole or not at all
    // (Files::FileError names the file when it cannot be written).
    void SaveStoredCopyAs(const QString& FileName);
    // Writes the first copy (lowest id) of every document of Query into Folder
    // (ending in "/"; a final "\" counts as one) as <id>_№<num> от <custom_date>
    // plus .jpg or .<extension>, characters no file name may hold replaced by "_";
    // documents without a copy are skipped; Query ends past its last row. A file
    // that cannot be written throws Files::FileError; the files before it stay.
    void ExportPhotos(Data::Query* Query, const QString& Folder);

    // A new document from a file: its address and title read from the file name
    // (fund after "ф", inventory after "оп" or "о", file after "д", sheet after
    // "л"), posted and current in myDocs, with the file as its copies (for jpg,
    // jpeg, tif, tiff, bmp, as written, one page copy for each page of the
    // picture, in page order; otherwise one copy of the file unchanged). A
    // folder, an unreadable file or any page that does not decode or encode
    // throws before any row is made; the document and its copies are stored in
    // one transaction, so when a copy cannot be stored there is no new document.
    void ImportFile(const QString& FileName);
    // ImportFile in two halves, for an import that reads and encodes files on
    // several threads while the catalogue is written on this one.
    // PrepareImport reads the name and the file and encodes its pages: everything
    // that can fail on the file fails here. It touches no dataset and no imgIO,
    // so it runs on any thread.
    struct PreparedImport {
        QString fnum, onum, dnum, caption;
        quint16 list = 1;
        QList<PhotoCopy> copies;
    };
    static PreparedImport PrepareImport(const QString& FileName);
    // Stores it as ImportFile does: the document, current in myDocs, with its
    // copies in one transaction; imgIO left with the settings of file pages when
    // pages were encoded.
    void StoreImport(const PreparedImport& Prepared);

    // The largest copy the server takes (its max_allowed_packet, less what the
    // statement around the copy needs), and the check every store makes before it
    // writes anything: a larger copy throws Data::DbError naming both sizes. Every
    // store also makes sure the catalogue's disk has room for it (StoreRoom),
    // else throws Files::NoRoom and writes nothing.
    qint64 CopySizeLimit();
    void CheckCopySize(qint64 Bytes);
    // What the copies bring to the catalogue's disk: their pages, thumbnails and texts.
    static qint64 CopiesBytes(const QList<PhotoCopy>& Copies);

    // ---- scanning (DBModUnit_Scanning.cpp) ----
    // One page from the scanner at place SourceIndex of the device list, at Dpi
    // both ways; with UseDriverUI the device's settings dialog comes first (and
    // the frame is not applied), else the frame FrameLeft..FrameBottom (pixels of
    // the 75-dpi preview, before turning) when UseFrame is set, or the whole bed.
    // The page is turned by Rotation degrees (counter-clockwise positive) and
    // stored as a JPEG of quality 80 with a thumbnail 280 wide or high; imgIO
    // keeps the quality. Everything is encoded before any row is touched.
    // A cancelled scan, or one that gives no page, writes nothing: false.
    // Progress, when given, stops the reading of the page when it is cancelled;
    // a cancel given until the page is stored stores nothing, and the storing
    // itself passes the progress's point of no return.
    // ScanNewDocument: a new document of kind 6 after the current one in its
    // archival file (its address, the next sheet, no title), posted and current,
    // with the page as its copy, all in one transaction.
    bool ScanNewDocument(bool UseDriverUI, qint8 SourceIndex, quint16 Dpi, qint16 Rotation, bool UseFrame,
                         quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom,
                         Tasks::Progress* Progress = nullptr);
    // ScanToDocument: the page as a new copy of the current, posted document,
    // marked as StoreCopies does.
    bool ScanToDocument(bool UseDriverUI, qint8 SourceIndex, quint16 Dpi, qint16 Rotation, bool UseFrame,
                        quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom,
                        Tasks::Progress* Progress = nullptr);
    // The halves of the above: the frame in inches (each edge × 0.0133), and a
    // scanned page turned and encoded as its copy (the page is taken over, so the
    // unturned picture goes as soon as the turned one exists).
    static QRectF ScanFrameInches(quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom);
    PhotoCopy EncodeScannedPage(QImage Page, qint16 Rotation);

    // ---- topics (DBModUnit_Topics.cpp) ----
    // The rubricator statements. Names are stored exactly as typed (bound, so an
    // apostrophe is just a character). Each change closes myTopics, so the next
    // reading of names sees it. They throw Data::DbError when the server refuses.
    // Stores a topic under ParentId and returns the id the server gave it.
    int AddTopic(const QString& Name, int ParentId);
    // Deletes the topic with every topic below it, in one transaction; documents
    // keep their topic_list.
    void DeleteTopic(int Id);
    // A refused statement throws.
    void RenameTopic(int Id, const QString& Name);
    // The names of the current document's topics (topic_list of myDocs), each
    // followed by "; ", in the order they were chosen; empty for an empty
    // topic_list; "Не определена" when none of its topics exists.
    QString GetTopicNames();
    // The last id of one path of a topic list, as text: "3.17." and ".3.17." give
    // "17", "5." gives "5", "." gives "".
    static QString LastTopicId(const QString& Path);

    // ---- searches (DBModUnit_Search.cpp) ----
    // Sets myDocs' fragment to title tests for the words of Text (split by
    // SplitSearchWords, or Text as one phrase) and, when Year is given and YearOp
    // is 1..3, a year test; within the current fragment when InCurrent is set.
    // Every word is escaped, so quotes and backslashes are searched as characters
    // while "%" and "_" keep their LIKE meaning. A text without words changes
    // nothing. A fragment the server rejects throws Data::DbError after the
    // previous fragment and its rows are back. True when myDocs then holds rows.
    bool QuickSearch(const QString& Text, std::optional<quint16> Year, quint8 YearOp, bool WholePhrase,
                     bool InCurrent);

    // ---- the fund tree and the reference books (DBModUnit_Navigation.cpp) ----
    // A level of the fund tree as the documents give it, in the order of its sort
    // key: every fund, the inventories of a fund, the files of an inventory. The
    // scratch and file-list queries are left closed, also when reading fails.
    // They throw Data::DbError.
    QStringList ReadFunds();
    QStringList ReadInventories(const QString& Fund);
    QStringList ReadFiles(const QString& Fund, const QString& Inventory);
    // How many documents carry the authority (or the document kind) Id. Throws
    // Data::DbError.
    qint64 CountDocumentsOfAuthority(qint64 Id);
    qint64 CountDocumentsOfKind(qint64 Id);

    // ---- backup (DBModUnit_Backup.cpp) ----
    // Writes the whole catalogue database into FileName as an SQL script that
    // restores it into an empty database (see Data::DumpWriter), on a session of
    // its own; Progress is kept alive now and then so that a window can paint. The
    // file appears only once complete. Throws when reading or writing fails.
    void MakeBackup(const QString& FileName, Tasks::Progress& Progress);

    // ---- statistics report (DBModUnit_Report.cpp) ----
    // How many documents, in how many files (distinct fund, inventory and file).
    struct ReportCounts {
        qint64 Documents = 0;
        qint64 Files = 0;
    };
    // The documents entered (Scanned false: by date_added) or given a copy
    // (Scanned true: file > 0, by date_scan, the time of the last copy) from
    // DateFrom 00:00:00 up to, not including, DateTo 00:00:00; over all time when
    // DateFrom is empty (DateTo is then not used).
    ReportCounts CountReport(bool Scanned, std::optional<QDate> DateFrom, QDate DateTo);
    // Writes both counts with the period into a new workbook of five rows, every
    // cell a text, as a unique read-only .xlsx in TempPath, and opens it with the
    // desktop's spreadsheet program. When that fails (at once or when the
    // opener ends), the file is moved to the user's documents folder (else the
    // home folder), since the work folder is emptied at exit, and an error
    // names where it is. Returns the path written in TempPath. Throws when counting or writing fails; then there
    // is no file.
    QString MakeReport(std::optional<QDate> DateFrom, QDate DateTo);

    // ---- HTML lists (DBModUnit_Lists.cpp) ----
    // Writes the rows of Query (its first column the id, its second the caption;
    // a closed query lists nothing) as a table into a copy of the list template
    // templates/print/template.html, in place of its first "{list}", with Title
    // in place of every "{title}". With images, each document's first page
    // thumbnail is written beside FileName as <id>.jpg, its stored bytes
    // unchanged; a document without a page gets an empty image cell. Values are
    // escaped; the page is Windows-1251. False, with nothing written, when the
    // template is missing; a file that cannot be written throws, leaving what was
    // there. Query is left on its last row.
    bool MakeDocList(Data::Query* Query, const QString& FileName, const QString& Title, bool WithImages);
    // Writes the inventory of the fund inventory Fond/Opis (when either is empty,
    // of the current document's), one row per document, file after file, into a
    // copy of templates/opis/template.html: the heading in place of the first
    // "{opis-header}", the table in place of the first "{opis-content}".
    // 0 when written; 1 when the template is missing; 2 when it has no
    // "{opis-content}" (nothing written with 1 and 2). Failures throw, as above.
    int MakeOpis(const QString& Fond, const QString& Opis, const QString& FileName);

    // ---- web exhibition (DBModUnit_Gallery.cpp) ----
    // Writes the documents of Query, from its first row in its order, as a web
    // exhibition into Folder (an absolute path, made at every level when
    // missing) from the templates in AppPath + "templates/gallery/": the
    // template's css and js folders, every document's picture fitted into
    // PicWidth × PicHeight as images/<id>.jpg and its thumbnail fitted into
    // TnWidth × TnHeight as images/tn/<id>.jpg (JPEG quality 60, optimised
    // tables; imgIO keeps its own settings), a page <id>.html per document when
    // SinglePages, and the index pages of RowsPerPage rows of PerRow documents:
    // index.html when one page holds them all, else index1.html, index2.html...
    // A document's picture is its first copy stored as a page, else its first
    // copy that is a picture file; without either it takes its place in the
    // grid and shows nothing. Values are escaped in the pages.
    // Everything is checked before anything is written: the numbers (sizes
    // 1..4000, thumbnails 1..1000, PerRow 1..8, RowsPerPage 1..255), both
    // templates, the folder, and that images/ is not there yet (a second
    // exhibition into one folder is refused). Failures throw std::runtime_error
    // with the message for the user; pages and pictures written before a later
    // failure stay. IndexFile, when given, receives the path of the first index
    // page written, empty when there were no documents. Progress, when given,
    // is kept alive after every document and every page, so that a window can
    // paint; cancelled, it makes no more pictures and writes no page. The
    // pictures are made on worker threads, a few documents ahead of the one
    // being read. Query ends past its last row.
    void MakeGallery(Data::Query* Query, const QString& Title, const QString& Folder, int PicWidth, int PicHeight,
                     int TnWidth, int TnHeight, int RowsPerPage, int PerRow, bool SinglePages,
                     QString* IndexFile = nullptr, Tasks::Progress* Progress = nullptr);

    // ---- dataset events -----------------------------------------------------
    void myDocsBeforePost(Data::Query& dataSet);
    void myDocsBeforeDelete(Data::Query& dataSet);
    void myDocsAfterDelete(Data::Query& dataSet);
    void myContentNewRecord(Data::Query& dataSet);
    // Not attached to any event; kept for the record of what a new row once got.
    void myDocsNewRecord(Data::Query& dataSet);

    // The documents query's starting order.
    static const QString DefaultSortField;

private:
    // Appends and posts the copies to myPhotos for the current document, in
    // order, alone: the caller holds the transaction and marks the document.
    void insertCopies(const QList<PhotoCopy>& Copies);
    // The page as a JPEG with its thumbnail, at imgIO's settings.
    static PhotoCopy encodeWithThumbnail(const QImage& Page, const Imaging::ImageWriter& Writer,
                                         int ThumbnailWideWidth);
    // Appends a document, lets fillRow set its columns, posts it and stores the
    // copies, all in one transaction; on failure nothing stays, in the catalogue
    // or in myDocs.
    void storeNewDocument(const std::function<void()>& fillRow, const QList<PhotoCopy>& copies);
    std::optional<QImage> acquirePage(bool UseDriverUI, qint8 SourceIndex, quint16 Dpi, bool UseFrame,
                                      quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom,
                                      Tasks::Progress* Progress);
    // What a copy's statement needs besides the copy's own bytes.
    static constexpr qint64 CopyStatementOverhead = 64 * 1024;

    QString m_deletingId; // the document whose copies go once its row is deleted
};

// The single instance, created at start-up.
extern TDBMod* DBMod;

// The value of the first run of decimal digits in the text; 0 when there is
// none or when it exceeds the largest 32-bit integer.
int ExtractNumber(const QString& text);

// The number the text begins with after leading blanks; `startsWithDigit` tells
// whether there was one. 0 when there is none or it exceeds 32 bits.
int LeadingNumber(const QString& text, bool* startsWithDigit = nullptr);

// The text fit to stand between quotes in SQL: NUL, LF, CR, Ctrl-Z, both quotes
// and the backslash become backslash sequences; everything else, "%" and "_"
// included, is copied.
QString EscapeSQL(const QString& text);
// As EscapeSQL, for the value of a LIKE pattern: a backslash is doubled first, so
// that it is matched as itself instead of escaping the character after it.
QString EscapeLikeSQL(const QString& text);
// The words of a search text: blanks and line breaks separate words; a quote or
// apostrophe opens a stretch, closed by the next quote of its kind (or the end of
// the text), inside which nothing separates. Quotes stay part of the word.
QStringList SplitSearchWords(const QString& text);
// The comparison for a year operator index, shared by the quick search and the
// year box: 1 "=", 2 "<", 3 ">"; a null QChar (no year condition) otherwise.
QChar YearOperator(int index);

// Words for the document kinds, fixed in the program (the reference book may rename them).
QString DocTypeWord(int code);

// Program-wide state of the data layer.
extern QString AppPath;
extern QString TempPath;
extern QString EditPassword;
extern bool DBConnectFailed;
extern bool ViewOnly;
extern quint16 TransitionType;
extern bool RandomTransition;

// ---- set-up at start: temporary work folder and edit password (DBModUnit_Setup.cpp) ----
// The parent of the temporary work folder: $TEMP, else $TMPDIR, else /tmp.
QString TempParentFolder();
// The private work folder "Velmora" under parent, with a trailing "/": created
// owner-only when missing, tightened to owner-only when ours. When that name is a
// link, not a folder or someone else's, "Velmora-<uid>" is tried, then a fresh
// "Velmora-<uid>-XXXXXX"; empty only when no private folder can be had at all.
QString PrepareTempFolder(const QString& parent);
// Thrown where a file must go into the work folder, but start-up could not
// make one (TempPath empty): names the parent and why, without the advice of a
// restart, which would fail the same way.
[[noreturn]] void ThrowNoWorkFolder();
// Deletes the plain, non-hidden files directly in the folder; links (to files or
// folders), hidden files and subfolders stay, and no link is followed, the folder
// itself included. Returns how many files went, -1 when the folder cannot be opened.
int ClearFolder(const QString& path);
// The value stored for a new edit password: empty stays empty, anything else
// becomes a salted argon2id hash. Throws std::runtime_error when out of memory.
QString HashEditPassword(const QString& password);
// Whether a stored value is such a hash rather than a password kept in the clear
// by an older catalogue.
bool IsEditPasswordHash(const QString& stored);
// Whether the typed text is the edit password: verified against a hash, or, for
// a value kept in the clear, compared exactly (letter case, blanks and length count).
bool EditPasswordMatches(const QString& stored, const QString& typed);

// ---- web exhibition (DBModUnit_Gallery.cpp) ----
// The largest values MakeGallery takes and the wizard offers: large enough for
// any screen, small enough that a picture's buffer stays reasonable and the grid
// stays a grid. MakeGallery takes 1 as the smallest of each.
constexpr int MaxGalleryPictureSide = 4000;
constexpr int MaxGalleryThumbnailSide = 1000;
constexpr int MaxGalleryPerRow = 8;
constexpr int MaxGalleryRowsPerPage = 255;

// Copies the folder Source with its contents into the folder Target, which
// receives a sub-folder of Source's name; files of the same name are replaced
// without a question. Throws std::runtime_error ("Не удается скопировать папку
// ...") when anything cannot be copied.
void CopyFolder(const QString& Source, const QString& Target);

// ---- electronic copies (DBModUnit_Photos.cpp) ----
// The extension of a file name or path without its dot, letters as written;
// empty when the name has none. "\", "/" and ":" end a folder or drive part.
QString FileExtNoDot(const QString& FileName);
// Whether a file with this extension (FileExtNoDot) is stored as JPEG pages, not
// unchanged: exactly jpg, jpeg, tif, tiff or bmp, in small letters.
bool IsPageExtension(const QString& extension);
