#pragma once

#include "Platform/Data/Command.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/Query.h"

#include <QObject>
#include <QString>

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
    // Deletes the current document and then its electronic copies.
    void DeleteDocument();
    // The card's caption for the current document.
    QString GetDocTitle();

    // ---- set-up at start, connection and edit password (DBModUnit_Setup.cpp) ----

    // ---- electronic copies and file import (DBModUnit_Photos.cpp, DBModUnit_Import.cpp) ----

    // ---- topics (DBModUnit_Topics.cpp) ----

    // ---- searches (DBModUnit_Search.cpp) ----

    // ---- dataset events -----------------------------------------------------
    void myDocsBeforePost(Data::Query& dataSet);
    void myDocsBeforeDelete(Data::Query& dataSet);
    void myDocsAfterDelete(Data::Query& dataSet);
    void myContentNewRecord(Data::Query& dataSet);
    // Not attached to any event; kept for the record of what a new row once got.
    void myDocsNewRecord(Data::Query& dataSet);

    // The SQL of the documents query and its starting order.
    static const QString DocsSql;
    static const QString DefaultSortField;

private:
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
