/*
 * Builds the data module: one connection with the document query at its centre, and the copies,
 * publications, thumbnails and content queries tied to it through its data source by id and
 * doc_id. Each query is also given the text the user reads when it fails, and the document and
 * content queries get row hooks. Before a document row is posted, its date parts and numeric sort
 * keys are worked out from the typed text. This is done with the digit helpers defined here, which
 * also serve the rest of the program. A document is deleted in two steps: its id is remembered
 * before the row goes, and its copies are deleted once it has gone.
 */
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/Statements.h"
#include "Catalog/Data/StoreRoom.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Transaction.h"

#include <limits>

TDBMod* DBMod = nullptr;

QString AppPath;
QString TempPath;
QString EditPassword;
bool DBConnectFailed = false;
bool ViewOnly = false;
quint16 TransitionType = 0;
bool RandomTransition = false;

// Fund number first, then the fund text; the constructor binds this as the documents query's
// SORTFIELD column list.
const QString TDBMod::DefaultSortField = QStringLiteral("fond_id, fnum");

namespace {

// Digits as the record rules read them: ASCII only.
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The value of the digit run starting at `from`; 0 when it exceeds 32 bits.
int digitRunValue(const QString& text, int from)
{
    // Kept in 64 bits so the overflow test below can see a value that would no longer fit an int.
    qint64 value = 0;
    for (int i = from; i < text.size() && isDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        // Tested after each digit: the value is at most the int maximum before a step, so
        // value*10+9 still fits in 64 bits. "2147483648" gives 0, while "007" gives 7.
        if (value > std::numeric_limits<int>::max())
            return 0;
    }
    return int(value);
}

} // namespace

// Takes the first digit run anywhere in the text and stops at the first non-digit: "Р-12а" gives
// 12, "12.5" gives 12, and "abc" gives 0.
int ExtractNumber(const QString& text)
{
    for (int i = 0; i < text.size(); ++i)
        if (isDigit(text[i]))
            return digitRunValue(text, i);
    return 0;
}

int LeadingNumber(const QString& text, bool* startsWithDigit)
{
    int i = 0;
    // Only spaces and tabs are skipped, so any other leading character means no number: "д5" gives
    // 0 with startsWithDigit false, and "  5а" gives 5.
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const bool digit = i < text.size() && isDigit(text[i]);
    if (startsWithDigit)
        *startsWithDigit = digit;
    return digit ? digitRunValue(text, i) : 0;
}

// Codes 1 to 5 only. Any other code gives an empty word, so the card's title then begins with " №
// ".
QString DocTypeWord(int code)
{
    switch (code) {
    case 1: return QStringLiteral("Постановление");
    case 2: return QStringLiteral("Приказ");
    case 3: return QStringLiteral("Распоряжение");
    case 4: return QStringLiteral("Решение");
    case 5: return QStringLiteral("Протокол");
    default: return {};
    }
}

TDBMod::TDBMod(QObject* parent) : QObject(parent)
{
    // Created first, because every query built below runs on it.
    MyServer = new Data::Connection;

    auto query = [this](const QString& sql) {
        // Each query is a direct child of the module. The destructor finds them that way to close
        // them before the connection.
        auto* q = new Data::Query(MyServer, this);
        q->setSql(sql);
        return q;
    };
    myDocs = query(DataStatements::Documents);
    myDocs->setColumnListParam(QStringLiteral("SORTFIELD"), DefaultSortField);
    srcDocs = new Data::DataSource(myDocs, this);

    myTopics = query(DataStatements::Topics);
    // Keeps the topics ordered by id.
    myTopics->setIndexFieldNames(QStringLiteral("id"));

    myPhotos = query(DataStatements::Copies);
    myPhotos->setMaster(srcDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    srcPhotos = new Data::DataSource(myPhotos, this);

    // No statement yet; callers set one before each use.
    MyTemp = query(QString());

    myHistory = query(DataStatements::Publications);
    myHistory->setMaster(srcDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    myHistory->setRefreshOnDemand(true); // no control shows it
    srcHistory = new Data::DataSource(myHistory, this);

    myThumbs = query(DataStatements::CopyThumbnails);
    myThumbs->setMaster(srcDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    // Only the card's copy page reads it; browsing the grid need not re-read it.
    myThumbs->setRefreshOnDemand(true);
    // In the order they were stored, so that a copy just added is the last.
    myThumbs->setIndexFieldNames(QStringLiteral("id"));

    MyUnits = query(DataStatements::FilesOfInventory);
    // Both parameters are bound empty, so the files query has values before any caller fills them.
    MyUnits->setParam(QStringLiteral("fnum"), QString());
    MyUnits->setParam(QStringLiteral("onum"), QString());

    myAuthority = query(DataStatements::Authorities);
    srcAuthority = new Data::DataSource(myAuthority, this);
    myDocTypes = query(DataStatements::DocumentKinds);
    srcDocTypes = new Data::DataSource(myDocTypes, this);

    myContent = query(DataStatements::Content);
    myContent->setMaster(srcDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
    srcContent = new Data::DataSource(myContent, this);

    // What the user reads above the server's text when a dataset fails, and
    // when another workstation changed a row first.
    myDocs->setWording({QStringLiteral("Не удалось прочитать список документов."),
                        QStringLiteral("Не удалось сохранить документ."), QStringLiteral("Не удалось удалить документ."),
                        QStringLiteral("Документ изменён или удалён на другом рабочем месте")});
    // The page copies and the thumbnails read the same photos rows, so they share one wording.
    const Data::Query::Wording copies{QStringLiteral("Не удалось прочитать электронные копии документа."),
                                      QStringLiteral("Не удалось сохранить электронную копию."),
                                      QStringLiteral("Не удалось удалить электронную копию."),
                                      QStringLiteral("Электронная копия изменена или удалена на другом рабочем месте")};
    myPhotos->setWording(copies);
    myThumbs->setWording(copies);
    myContent->setWording({QStringLiteral("Не удалось прочитать содержание документа."),
                           QStringLiteral("Не удалось сохранить содержание документа."),
                           QStringLiteral("Не удалось удалить содержание документа."),
                           QStringLiteral("Содержание документа изменено или удалено на другом рабочем месте")});
    myTopics->setWording({QStringLiteral("Не удалось прочитать рубрикатор."), QStringLiteral("Не удалось сохранить рубрику."),
                          QStringLiteral("Не удалось удалить рубрику."),
                          QStringLiteral("Рубрика изменена или удалена на другом рабочем месте")});
    myHistory->setWording({QStringLiteral("Не удалось прочитать сведения о публикациях документа."),
                           QStringLiteral("Не удалось сохранить сведения о публикации."),
                           QStringLiteral("Не удалось удалить сведения о публикации."),
                           QStringLiteral("Сведения о публикации изменены или удалены на другом рабочем месте")});
    const Data::Query::Wording book{QStringLiteral("Не удалось прочитать справочник."),
                                    QStringLiteral("Не удалось сохранить запись справочника."),
                                    QStringLiteral("Не удалось удалить запись справочника."),
                                    QStringLiteral("Запись справочника изменена или удалена на другом рабочем месте")};
    myAuthority->setWording(book);
    myDocTypes->setWording(book);
    // Only the read message is set; the file list is never edited through this query.
    Data::Query::Wording units;
    units.readFailed = QStringLiteral("Не удалось прочитать список дел.");
    MyUnits->setWording(units);

    // myDocsNewRecord is not attached here, so new document rows get none of its defaults.
    myDocs->beforePost = [this](Data::Query& q) { myDocsBeforePost(q); };
    myDocs->beforeDelete = [this](Data::Query& q) { myDocsBeforeDelete(q); };
    myDocs->afterDelete = [this](Data::Query& q) { myDocsAfterDelete(q); };
    myContent->onNewRecord = [this](Data::Query& q) { myContentNewRecord(q); };
    // Typed text goes to the same disk as the copies, and is refused the same way
    // while that disk still has room for a rollback.
    myContent->beforePost = [this](Data::Query& q) {
        // Sums the character counts of the three typed texts and passes that as the room asked of
        // StoreRoom::require before the row is written.
        qint64 bytes = 0;
        for (const char* text : {"summary", "content", "content_rtf"})
            bytes += q.fieldByName(QLatin1String(text))->asString().size();
        StoreRoom::require(*MyServer, bytes);
    };
}

TDBMod::~TDBMod()
{
    // The queries go first: closing them needs the connection.
    qDeleteAll(findChildren<Data::Query*>(Qt::FindDirectChildrenOnly));
    // Deleted only after every query that uses it has gone.
    delete MyServer;
}

void TDBMod::PostIfEditing(Data::Query* dataSet)
{
    if (dataSet->isEditing())
        dataSet->post();
}

void TDBMod::NewDocument(bool CopyBase, bool CopyAll)
{
    // Copying everything includes the address, so CopyAll alone is enough.
    if (CopyAll)
        CopyBase = true;

    QString fnum, onum, dnum, caption, customDate;
    // 'N' is written unless CopyAll copies another function. A CopyBase-only copy therefore gets
    // date_func "N" and no date.
    QChar dateFunc = QLatin1Char('N');
    quint16 sheet = 0, mediaType = 1, year = 0, month = 0, day = 0;
    if (CopyBase) {
        fnum = myDocs->fieldByName(QStringLiteral("fnum"))->asString();
        onum = myDocs->fieldByName(QStringLiteral("onum"))->asString();
        dnum = myDocs->fieldByName(QStringLiteral("dnum"))->asString();
        // Read as a 16-bit value; the new row gets the next sheet, so sheet 3 gives 4.
        sheet = quint16(myDocs->fieldByName(QStringLiteral("list"))->asInteger());
        if (CopyAll) {
            caption = myDocs->fieldByName(QStringLiteral("caption"))->asString();
            customDate = myDocs->fieldByName(QStringLiteral("custom_date"))->asString();
            mediaType = quint16(myDocs->fieldByName(QStringLiteral("media_type"))->asInteger());
            // A row without a date function is copied as one entered by hand.
            const QString func = myDocs->fieldByName(QStringLiteral("date_func"))->asString();
            // Only the first character of date_func is kept.
            dateFunc = func.isEmpty() ? QLatin1Char('N') : func[0];
            // The date parts are copied only for a date entered by function '='. For other
            // functions the new row's parts stay unset.
            if (dateFunc == QLatin1Char('=')) {
                year = quint16(myDocs->fieldByName(QStringLiteral("year"))->asInteger());
                month = quint16(myDocs->fieldByName(QStringLiteral("month"))->asInteger());
                day = quint16(myDocs->fieldByName(QStringLiteral("day"))->asInteger());
            }
        }
    }

    // All values are read before append, because the new row then becomes current and fieldByName
    // reads from it.
    myDocs->append();
    if (CopyBase) {
        myDocs->fieldByName(QStringLiteral("fnum"))->setAsString(fnum);
        myDocs->fieldByName(QStringLiteral("onum"))->setAsString(onum);
        myDocs->fieldByName(QStringLiteral("dnum"))->setAsString(dnum);
        myDocs->fieldByName(QStringLiteral("list"))->setAsInteger(int(sheet) + 1);
        myDocs->fieldByName(QStringLiteral("date_func"))->setAsString(QString(dateFunc));
        if (CopyAll) {
            myDocs->fieldByName(QStringLiteral("caption"))->setAsString(caption);
            myDocs->fieldByName(QStringLiteral("custom_date"))->setAsString(customDate);
            if (dateFunc == QLatin1Char('=')) {
                const std::pair<const char*, quint16> parts[] = {{"year", year}, {"month", month}, {"day", day}};
                for (const auto& [name, value] : parts)
                    if (value > 0)
                        myDocs->fieldByName(QLatin1String(name))->setAsInteger(value);
            }
        }
    }
    // Always written: the copied kind with CopyAll, otherwise 1.
    myDocs->fieldByName(QStringLiteral("media_type"))->setAsInteger(CopyAll ? mediaType : 1);
}

void TDBMod::DeleteDocument()
{
    Data::Transaction transaction(*MyServer);
    myDocs->remove(); // its copies go with it (myDocsAfterDelete)
    // Committed only after remove returns. The afterDelete hook's copy deletion therefore runs
    // inside the same transaction.
    transaction.commit();
}

QString TDBMod::GetDocTitle()
{
    // An unposted row has no kind, number or date yet to show.
    if (myDocs->state() == Data::Query::State::Insert)
        return QStringLiteral("Новый документ");
    // Kind 2, num "15" gives "Приказ № 15 от " followed by doc_date as text.
    return DocTypeWord(myDocs->fieldByName(QStringLiteral("doctype"))->asInteger()) + QStringLiteral(" № ")
        + myDocs->fieldByName(QStringLiteral("num"))->asString() + QStringLiteral(" от ")
        + myDocs->fieldByName(QStringLiteral("doc_date"))->asString();
}

void TDBMod::myDocsBeforePost(Data::Query& q)
{
    StoreRoom::require(*MyServer, 0); // a row is small beside the room a rollback needs
    const QDate date = q.fieldByName(QStringLiteral("doc_date"))->asDate();
    // Without a date the parts are 0 and the text empty, so year conditions and
    // lists see "no date" rather than a stale value.
    q.fieldByName(QStringLiteral("year"))->setAsInteger(date.isValid() ? date.year() : 0);
    q.fieldByName(QStringLiteral("month"))->setAsInteger(date.isValid() ? date.month() : 0);
    q.fieldByName(QStringLiteral("day"))->setAsInteger(date.isValid() ? date.day() : 0);
    // Rewritten from doc_date in the form dd.MM.yyyy, so the text always matches the parts above.
    q.fieldByName(QStringLiteral("custom_date"))
        ->setAsString(date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());

    // Always written: "5а" gives 5, while "а5" and an empty dnum give 0.
    q.fieldByName(QStringLiteral("unit_id"))->setAsInteger(LeadingNumber(q.fieldByName(QStringLiteral("dnum"))->asString()));
    bool opisIsNumber = false;
    const int opis = LeadingNumber(q.fieldByName(QStringLiteral("onum"))->asString(), &opisIsNumber);
    // Written only when onum starts with a digit. Otherwise opis_id keeps whatever the row already
    // held.
    if (opisIsNumber)
        q.fieldByName(QStringLiteral("opis_id"))->setAsInteger(opis);
    // Takes the first digit run anywhere: "Р-12" gives 12. fond_id leads the default sort, ahead
    // of the fund text.
    q.fieldByName(QStringLiteral("fond_id"))->setAsInteger(ExtractNumber(q.fieldByName(QStringLiteral("fnum"))->asString()));
    // The document number as an integer, from its first digit run: "15/3" gives 15.
    q.fieldByName(QStringLiteral("num_int"))->setAsInteger(ExtractNumber(q.fieldByName(QStringLiteral("num"))->asString()));
}

// Column 0 is taken while the row still exists; after the delete it is no longer current.
void TDBMod::myDocsBeforeDelete(Data::Query& q) { m_deletingId = q.field(0)->asString(); }

// The copies go only once the document row is gone, so a delete that fails
// never leaves a document without its copies, even outside DeleteDocument's
// transaction.
void TDBMod::myDocsAfterDelete(Data::Query&)
{
    // Cleared as it is taken, so a later delete cannot reuse a previous document's id.
    const QString id = std::exchange(m_deletingId, QString());
    Data::Command del(MyServer, DataStatements::DeleteCopiesOfDocument);
    // An empty id converts to 0.
    del.setParam(QStringLiteral("id"), id.toLongLong());
    del.execute();
}

void TDBMod::myContentNewRecord(Data::Query& q)
{
    // Fields 2 and 3 of a new content row start as empty text.
    q.field(2)->setAsString(QString());
    q.field(3)->setAsString(QString());
}

void TDBMod::myDocsNewRecord(Data::Query& q)
{
    // Function '=' and media type 1, the defaults NewDocument writes only in the CopyAll case.
    q.fieldByName(QStringLiteral("date_func"))->setAsString(QStringLiteral("="));
    q.fieldByName(QStringLiteral("media_type"))->setAsInteger(1);
}
