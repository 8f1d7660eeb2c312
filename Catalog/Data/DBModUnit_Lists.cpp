// HTML lists filled from the templates beside the program: the list of a
// selection's documents and the inventory of one fund inventory.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/Statements.h"
#include "Platform/Files/WholeFile.h"
#include "Platform/Html/TemplateFiller.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

using Html::Markup;
using Html::TemplateFiller;

namespace {

// Joined without adding a separator, so "print" gives AppPath followed by
// "templates/print/template.html".
QString templatePath(const QString& name) { return AppPath + QStringLiteral("templates/") + name + QStringLiteral("/template.html"); }

// A cell as the server delivered it, in Windows-1251; empty for NULL.
QByteArrayView cell(const Data::Query& query, int position, int column)
{
    const auto value = query.cellAt(position, column);
    return value ? *value : QByteArrayView();
}

// The thumbnail of each document's first page, by the document's id. Files kept
// as they are have no picture to show and are passed over.
QHash<QByteArray, QByteArray> firstPageThumbnails(Data::Connection* connection, const QStringList& ids)
{
    QHash<QByteArray, QByteArray> thumbnails;
    // An empty id list returns at once, so no statement is built with nothing between its
    // parentheses.
    if (ids.isEmpty())
        return thumbnails;
    Data::Query pages(connection);
    // The ids are joined with commas straight into the statement text, so they must already be
    // plain numbers; MakeDocList makes sure of that.
    pages.setSql(QString(DataStatements::PageThumbnailsOf).arg(ids.join(QLatin1Char(','))));
    pages.open();
    for (int p = 0; p < pages.recordCount(); ++p) {
        const QByteArray docId = cell(pages, p, 0).toByteArray();
        // Only the first row seen for each document is kept, so the order in which the statement
        // returns pages decides which thumbnail counts as the first page's.
        if (!thumbnails.contains(docId))
            thumbnails.insert(docId, cell(pages, p, 1).toByteArray());
    }
    return thumbnails;
}

} // namespace

// MakeDocList returns false only when the print template cannot be read. Otherwise it always
// writes FileName and returns true, even for an empty selection, which gives a table with just its
// header row.
bool TDBMod::MakeDocList(Data::Query* Query, const QString& FileName, const QString& Title, bool WithImages)
{
    const auto templateText = TemplateFiller::readTemplate(templatePath(QStringLiteral("print")));
    if (!templateText)
        return false;

    // The selection's query is closed exactly when the selection is empty.
    const int rows = Query->isActive() ? Query->recordCount() : 0;
    const int idColumn = 0;
    const int captionColumn = 1;
    int fnum = 0, onum = 0, dnum = 0, list = 0, date = 0, annotation = 0;
    if (rows > 0) {
        // Column positions are looked up only when there are rows; with none they stay 0 and the
        // loop below never reads them.
        fnum = Query->fieldByName(QStringLiteral("fnum"))->index();
        onum = Query->fieldByName(QStringLiteral("onum"))->index();
        dnum = Query->fieldByName(QStringLiteral("dnum"))->index();
        list = Query->fieldByName(QStringLiteral("list"))->index();
        date = Query->fieldByName(QStringLiteral("custom_date"))->index();
        annotation = Query->fieldByName(QStringLiteral("annotation"))->index();
    }

    QHash<QByteArray, QByteArray> thumbnails;
    QString imageFolder;
    if (WithImages && rows > 0) {
        QStringList ids;
        for (int p = 0; p < rows; ++p) {
            bool ok = false;
            // Each id goes through toLongLong and QString::number, so only numeric ids reach the
            // statement text. A row whose id does not parse finds no thumbnail and gets an empty
            // image cell.
            const qint64 id = cell(*Query, p, idColumn).toLongLong(&ok);
            if (ok)
                ids.append(QString::number(id));
        }
        thumbnails = firstPageThumbnails(MyServer, ids);
        // The pictures go into the same folder as the HTML, so a relative src such as "42.jpg"
        // resolves when the page is opened.
        imageFolder = QFileInfo(FileName).absolutePath() + QLatin1Char('/');
    }

    Markup table;
    table.reserve(256 + qsizetype(rows) * 256);
    table.markup(u"<table >\r\n<tr>\r\n");
    // The image header appears only with WithImages, matching the extra cell that each row then
    // starts with.
    if (WithImages)
        table.markup(u"<th>Изображение</th>");
    table.markup(u"<th>Ф.Оп.Д.</th><th>Заголовок</th><th>Дата</th><th>Аннотация</th>\r\n");

    // The fixed pieces of a row, encoded once.
    const Markup rowStart = Markup().markup(u"<tr>\r\n");
    const Markup imageStart = Markup().markup(u"<td><img src=\"");
    const Markup imageEnd = Markup().markup(u".jpg\" alt=\"\" /></td>");
    const Markup noImage = Markup().markup(u"<td></td>");
    const Markup fund = Markup().markup(u"<td>Ф.");
    const Markup inventory = Markup().markup(u". Оп.");
    const Markup file = Markup().markup(u". Д.");
    const Markup sheet = Markup().markup(u". Л.");
    const Markup between = Markup().markup(u"</td><td>");
    const Markup rowEnd = Markup().markup(u"</td>\r\n</tr>\r\n");

    for (int p = 0; p < rows; ++p) {
        table.markup(rowStart);
        if (WithImages) {
            const QByteArray id = cell(*Query, p, idColumn).toByteArray();
            // The lookup key is the raw bytes of the id cell, the same form as the first column of
            // the thumbnails statement. An id written differently there would not match.
            const auto thumbnail = thumbnails.constFind(id);
            if (thumbnail != thumbnails.cend()) {
                // The stored thumbnail is a JPEG already: written as it is.
                Files::writeWholeFile(imageFolder + QString::fromLatin1(id) + QStringLiteral(".jpg"), *thumbnail);
                table.markup(imageStart).cp1251Text(id).markup(imageEnd);
            } else {
                table.markup(noImage);
            }
        }
        // These four lines build one cell holding the archive address. For fund 3, inventory 1,
        // file 12 and sheet 5 it reads "Ф.3. Оп.1. Д.12. Л.5".
        table.markup(fund).cp1251Text(cell(*Query, p, fnum));
        table.markup(inventory).cp1251Text(cell(*Query, p, onum));
        table.markup(file).cp1251Text(cell(*Query, p, dnum));
        table.markup(sheet).cp1251Text(cell(*Query, p, list));
        // Caption, date and annotation each get a cell of their own, in the order of the header
        // row.
        table.markup(between).cp1251Text(cell(*Query, p, captionColumn));
        table.markup(between).cp1251Text(cell(*Query, p, date));
        table.markup(between).cp1251Text(cell(*Query, p, annotation));
        table.markup(rowEnd);
    }
    table.markup(u"</table>\r\n");
    if (rows > 0)
        Query->last();

    TemplateFiller page(*templateText);
    // Only the first "{list}" receives the table, while every "{title}" gets the title, given as
    // text rather than as prepared markup.
    page.replace("{list}", table, TemplateFiller::First);
    page.replaceText("{title}", Title, TemplateFiller::Every);
    page.writeTo(FileName);
    return true;
}

// MakeOpis returns 1 when the template cannot be read and 2 when it has no "{opis-content}". Both
// are checked before any query runs. It returns 0 once the file is written.
int TDBMod::MakeOpis(const QString& Fond, const QString& Opis, const QString& FileName)
{
    const auto templateText = TemplateFiller::readTemplate(templatePath(QStringLiteral("opis")));
    if (!templateText)
        return 1;
    TemplateFiller page(*templateText);
    if (!page.contains("{opis-content}"))
        return 2;

    QString fund = Fond;
    QString inventory = Opis;
    // If either part of the address is missing, both parts are taken from the current document, so
    // a fund given without an inventory is never paired with another document's inventory.
    if (fund.isEmpty() || inventory.isEmpty()) {
        // Without a whole address, the current document's; with no current
        // document, an empty one.
        const bool current = myDocs->isActive() && !myDocs->isEmpty();
        fund = current ? myDocs->fieldByName(QStringLiteral("fnum"))->asString() : QString();
        inventory = current ? myDocs->fieldByName(QStringLiteral("onum"))->asString() : QString();
    }
    // Fund and inventory are QStrings and go in through text(), unlike the server's cells, which
    // are in Windows-1251. Fund 3 and inventory 1 give "Фонд 3. Опись № 1".
    page.replace("{opis-header}",
                 Markup().markup(u"<h1>Фонд ").text(fund).markup(u". Опись № ").text(inventory).markup(u"</h1>"),
                 TemplateFiller::First);

    Data::Query documents(MyServer);
    documents.setSql(DataStatements::InventoryDocuments);
    // Here the address is bound as parameters rather than written into the statement text.
    documents.setParam(QStringLiteral("fnum"), fund);
    documents.setParam(QStringLiteral("onum"), inventory);
    documents.open();
    const int rows = documents.recordCount();
    // The order of these six names is the order of the cells in each row. It must follow the six
    // header cells below, and its size matches indexes.
    const QString columns[] = {QStringLiteral("dnum"),   QStringLiteral("caption"),  QStringLiteral("custom_date"),
                               QStringLiteral("author"), QStringLiteral("location"), QStringLiteral("notes")};
    int indexes[6];
    for (int c = 0; c < 6; ++c)
        indexes[c] = documents.fieldByName(columns[c])->index();

    Markup table;
    table.reserve(256 + qsizetype(rows) * 256);
    table.markup(u"<table>\r\n<tr>\r\n<th>№&nbsp;ед.хр.</th><th>Заголовок</th><th>Дата</th><th>Автор съёмки</th>"
                 u"<th>Место съёмки</th><th>Примечания</th>\r\n</tr>\r\n");
    const Markup rowStart = Markup().markup(u"<tr>\r\n");
    const Markup cellStart = Markup().markup(u"<td>");
    const Markup cellEnd = Markup().markup(u"</td>");
    const Markup rowEnd = Markup().markup(u"\r\n</tr>\r\n");
    for (int p = 0; p < rows; ++p) {
        table.markup(rowStart);
        // Every row gets exactly one cell per entry of indexes; an empty or NULL value gives an
        // empty cell.
        for (int column : indexes)
            table.markup(cellStart).cp1251Text(cell(documents, p, column)).markup(cellEnd);
        table.markup(rowEnd);
    }
    table.markup(u"</table>");

    page.replace("{opis-content}", table, TemplateFiller::First);
    page.writeTo(FileName);
    return 0;
}
