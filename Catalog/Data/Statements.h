#pragma once

// The catalogue's fixed SQL, by name: the data module's and the fixed fragments
// the windows set. Values travel as bound parameters (":name" in a dataset or
// command, "?" in Connection::execute); the WHERE fragments built from the user's
// text or a chosen value are made by WhereFragments, with every value escaped.
// The texts are plain ASCII constants, so they are ready before any other static
// object needs them.

#include <QLatin1StringView>

namespace DataStatements {

// ---- the data module's datasets --------------------------------------------------

// The grid's documents; SORTFIELD is a column list, not a value.
inline constexpr QLatin1StringView Documents{"SELECT * FROM documents\nORDER BY :SORTFIELD"};
inline constexpr QLatin1StringView Topics{"SELECT * FROM topics"};
// A document's copies with their images, and without them (thumbnails and icons).
inline constexpr QLatin1StringView Copies{"SELECT image, doc_id, thumb, format, id FROM photos"};
inline constexpr QLatin1StringView CopyThumbnails{"SELECT doc_id, thumb, format, id FROM photos"};
inline constexpr QLatin1StringView Publications{"SELECT * FROM publications"};
// The files of the inventory :onum of the fund :fnum, for the fund tree.
inline constexpr QLatin1StringView FilesOfInventory{"SELECT DISTINCT dnum FROM documents\n"
                                                    "WHERE fnum = :fnum AND onum = :onum\n"
                                                    "ORDER BY unit_id, dnum"};
// The fund tree's first level: every fund, in the order of its numeric key.
// Grouped rather than DISTINCT: InnoDB then reads the (fond_id, fnum) index in
// order instead of sorting a temporary table, several times faster at start-up.
inline constexpr QLatin1StringView Funds{"SELECT fnum FROM documents GROUP BY fond_id, fnum ORDER BY fond_id, fnum"};
// The inventories of the fund :fnum.
inline constexpr QLatin1StringView InventoriesOfFund{"SELECT DISTINCT onum FROM documents WHERE fnum = :fnum ORDER BY opis_id, onum"};
inline constexpr QLatin1StringView Authorities{"SELECT id, authority_name FROM v_authority"};
inline constexpr QLatin1StringView DocumentKinds{"SELECT * FROM v_doctype ORDER BY id"};
inline constexpr QLatin1StringView Content{"SELECT * FROM content"};

// The selection window's documents; its fragment names their ids.
inline constexpr QLatin1StringView SelectedDocuments{"SELECT * FROM documents"};

// ---- fragments of the "Фильтр" menu on the documents query ----------------------------

inline constexpr QLatin1StringView WithContent{"id IN (SELECT doc_id FROM content WHERE content <> \"\")"};
inline constexpr QLatin1StringView WithoutContent{"id NOT IN (SELECT doc_id FROM content WHERE content <> \"\")"};
inline constexpr QLatin1StringView WithCopy{"file = 1"};
inline constexpr QLatin1StringView WithoutCopy{"file = 0"};

// ---- reference books ----------------------------------------------------------------------

// How many documents carry a reference book's entry :id.
inline constexpr QLatin1StringView DocumentsOfAuthority{"SELECT COUNT(*) FROM documents WHERE authority = :id"};
inline constexpr QLatin1StringView DocumentsOfKind{"SELECT COUNT(*) FROM documents WHERE doctype = :id"};

// ---- documents and their copies ----------------------------------------------------

inline constexpr QLatin1StringView CopyById{"SELECT image, doc_id, thumb, format FROM photos WHERE id = :id"};
// Enough of a copy's first bytes to tell a picture by its signature.
inline constexpr QLatin1StringView CopyHeadById{"SELECT LEFT(image, 16) AS head FROM photos WHERE id = :id"};
// The copy a document shows first: the one stored first.
inline constexpr QLatin1StringView FirstCopyOfDocument{
    "SELECT image, thumb, format FROM photos WHERE doc_id = :doc_id ORDER BY id LIMIT 1"};
// A document's copies in the order the exhibition tries them for its picture:
// pages stored by the program first, then the other files; each by age.
inline constexpr QLatin1StringView CopiesForPicture{
    "SELECT id, format FROM photos WHERE doc_id = :doc_id ORDER BY format = 1 DESC, id"};
inline constexpr QLatin1StringView CopyImageById{"SELECT image FROM photos WHERE id = :id"};
// The document has copies since the time given.
inline constexpr QLatin1StringView MarkDocumentCopied{"UPDATE documents SET file = 1, date_scan = ? WHERE id = ?"};
// The largest statement the server takes from this connection: a copy travels in one.
inline constexpr QLatin1StringView PacketLimit{
    "SELECT LEAST(@@SESSION.max_allowed_packet, @@GLOBAL.max_allowed_packet)"};
// Where the server in this process keeps its files, and by how many megabytes
// its system tablespace (where the undo log lives) grows when full.
inline constexpr QLatin1StringView DataFolderAndGrowth{"SELECT @@datadir, @@innodb_autoextend_increment"};
// The document has no copies left (its id twice); the scan date is history and stays.
inline constexpr QLatin1StringView UnmarkDocumentWithoutCopies{
    "UPDATE documents SET file = 0 WHERE id = ? AND NOT EXISTS (SELECT 1 FROM photos WHERE doc_id = ?)"};
inline constexpr QLatin1StringView DeleteCopiesOfDocument{"DELETE FROM photos WHERE doc_id = :id"};

// ---- topics ---------------------------------------------------------------------------

inline constexpr QLatin1StringView InsertTopic{"INSERT INTO topics (topic, parent_id) VALUES (:topic, :parent_id)"};
inline constexpr QLatin1StringView TopicParents{"SELECT id, parent_id FROM topics"};
// One level of the rubricator, with whether each topic has subtopics of its own.
inline constexpr QLatin1StringView TopicLevel{
    "SELECT id, topic, EXISTS (SELECT 1 FROM topics AS sub WHERE sub.parent_id = topics.id) AS has_subtopics "
    "FROM topics WHERE parent_id = :parent_id ORDER BY id"};
// %1: one "?" per topic id.
inline constexpr QLatin1StringView DeleteTopicsIn{"DELETE FROM topics WHERE id IN (%1)"};
inline constexpr QLatin1StringView RenameTopic{"UPDATE topics SET topic = ? WHERE id = ?"};

// ---- settings -------------------------------------------------------------------------

inline constexpr QLatin1StringView Settings{"SELECT * FROM settings"};
// The setting named exactly :name (letter case counts).
inline constexpr QLatin1StringView CountSettingsNamed{"SELECT COUNT(*) FROM settings WHERE BINARY name = :name"};
inline constexpr QLatin1StringView UpdateSetting{"UPDATE settings SET value = ? WHERE BINARY name = ?"};
inline constexpr QLatin1StringView InsertSetting{"INSERT INTO settings (value, name) VALUES (?, ?)"};
// A real read of the catalogue, made before a connection made again is said to work.
inline constexpr QLatin1StringView ConnectionProbe{"SELECT 1 FROM documents LIMIT 1"};

// ---- statistics report ----------------------------------------------------------------
// The documents entered, or given a copy, and their distinct files (fund, inventory,
// file). A period runs from :from up to, not including, :to. No ORDER BY: a
// server with ONLY_FULL_GROUP_BY would refuse one, and counting needs none.
inline constexpr QLatin1StringView ReportEntered{"SELECT COUNT(*), COUNT(DISTINCT fnum, onum, dnum) FROM documents"};
inline constexpr QLatin1StringView ReportEnteredInPeriod{
    "SELECT COUNT(*), COUNT(DISTINCT fnum, onum, dnum) FROM documents\n"
    "WHERE date_added >= :from AND date_added < :to"};
inline constexpr QLatin1StringView ReportScanned{
    "SELECT COUNT(*), COUNT(DISTINCT fnum, onum, dnum) FROM documents WHERE file > 0"};
inline constexpr QLatin1StringView ReportScannedInPeriod{
    "SELECT COUNT(*), COUNT(DISTINCT fnum, onum, dnum) FROM documents\n"
    "WHERE file > 0 AND date_scan >= :from AND date_scan < :to"};

// ---- HTML lists ------------------------------------------------------------------------

// The documents of one fund inventory, file after file; within a file by sheet.
inline constexpr QLatin1StringView InventoryDocuments{"SELECT * FROM documents WHERE fnum = :fnum AND onum = :onum\n"
                                                      "ORDER BY unit_id, dnum, list, id"};
// The JPEG thumbnails of documents' pages, the first-stored page of each document first.
// %1: the documents' ids, as numbers.
inline constexpr QLatin1StringView PageThumbnailsOf{"SELECT doc_id, thumb FROM photos\n"
                                                    "WHERE format = 1 AND doc_id IN (%1) ORDER BY doc_id, id"};

// ---- a new catalogue ------------------------------------------------------------------

// %1: the database's name as a quoted identifier.
inline constexpr QLatin1StringView CreateDatabase{"CREATE DATABASE IF NOT EXISTS %1"};
inline constexpr QLatin1StringView UseDatabase{"USE %1"};

} // namespace DataStatements
