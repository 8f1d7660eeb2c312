/*
 * Collects an archive reference (fund, inventory, file), document kind, number, date, authority,
 * and title and content words, and turns them into a filter fragment for the documents query.
 * BuildCondition hands the fields to WhereFragments::AdvancedSearch, and ApplyFragment sets the
 * result as DBMod->myDocs' filter. A plain search closes with 1 only once the filter is set. The
 * search among found documents lists the ids now shown, narrows them by the new condition and
 * closes with 1 in every case. Authority names and ids are two parallel lists refilled from the
 * server on each showing, indexed like the combo, with the any-entry at 0; closing gives 2.
 */
#include "Catalog/Window/AdvSearchFrmUnit.h"

#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/WhereFragments.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Help.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/WindowLayout.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>

#include <algorithm>
#include <charconv>
#include <optional>

TAdvSearchForm* AdvSearchForm = nullptr;

namespace {

// The first entry of both authority lists; BuildCondition sends an authority only for an index
// above 0, so choosing this entry leaves the authority out of the condition.
const QString AnyItem = QStringLiteral("Любой");
const QString AnyId = QStringLiteral("0");

// The whole number a cell holds; none for NULL or anything else.
std::optional<qint64> integerCell(std::optional<QByteArrayView> cell)
{
    // The whole cell must parse as one decimal integer: "42" gives 42 and "-7" gives −7, while
    // NULL, an empty cell, "42a" (parsing stops before the end), a leading space or plus, or a
    // value beyond qint64 give none.
    qint64 value = 0;
    if (!cell || cell->isEmpty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(cell->data(), cell->data() + cell->size(), value);
    if (error != std::errc() || end != cell->data() + cell->size())
        return std::nullopt;
    return value;
}

} // namespace

TAdvSearchForm::TAdvSearchForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AdvSearchForm"));
    setWindowTitle(QStringLiteral("Расширенный поиск"));
    setFont(Widgets::designFont(12));
    Help::setContext(this, HelpContext);
    // Controls come first so fitFixedSize measures them in the dialog's font, then FormCreate,
    // which needs cbAuthority to exist.
    createControls();
    // A dialog border: the client area keeps its design size, or more where the
    // fonts need it.
    Widgets::fitFixedSize(this, QSize(482, 314));
    FormCreate();
}

TAdvSearchForm::~TAdvSearchForm()
{
    FormDestroy();
}

void TAdvSearchForm::createControls()
{
    auto label = [this](const char* name, const char* caption, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(caption), this);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        return l;
    };
    auto edit = [this](const char* name, int width = 0) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        Widgets::refuseTextOutsideCp1251(e);
        if (width)
            e->setFixedWidth(width);
        return e;
    };
    auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto check = [this](const char* name) {
        auto* c = new QCheckBox(QStringLiteral("точное вхождение"), this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    auto button = [this](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        // With auto-default off, Enter presses only btnSearch, the one default button, not
        // whichever button has focus.
        b->setAutoDefault(false);
        return b;
    };

    edFund = edit("edFund", 65);
    Label4 = label("Label4", "Фонд", edFund);
    edOpis = edit("edOpis", 57);
    Label5 = label("Label5", "Оп.", edOpis);
    edUnit = edit("edUnit", 68);
    Label6 = label("Label6", "Д.", edUnit);

    cbDocType = combo("cbDocType");
    cbDocType->addItems({AnyItem, QStringLiteral("Постановление"), QStringLiteral("Приказ"),
                         QStringLiteral("Распоряжение"), QStringLiteral("Решение"), QStringLiteral("Протокол")});
    // No kind is shown at first; BuildCondition turns the −1 of an empty choice into 0, the same
    // kind as AnyItem.
    cbDocType->setCurrentIndex(-1);
    lblDocType = label("lblDocType", "Вид документа", cbDocType);
    edNum = edit("edNum", 68);
    lblNum = label("lblNum", "№", edNum);
    edDate = edit("edDate", 90);
    Label7 = label("Label7", "от", edDate);

    cbAuthority = combo("cbAuthority");
    Label2 = label("Label2", "Орган власти", cbAuthority);
    edTitle = edit("edTitle");
    Label1 = label("Label1", "Заголовок", edTitle);
    chbExactAnnotation = check("chbExactAnnotation");
    edContent = edit("edContent");
    Label3 = label("Label3", "Содержание", edContent);
    chbExactTitle = check("chbExactTitle");

    btnSearchFound = button("btnSearchFound", "Найти в найденном");
    btnSearch = button("btnSearch", "Найти");
    btnSearch->setDefault(true);
    btnReset = button("btnReset", "Очистить");
    btnClose = button("btnClose", "Закрыть");

    auto row = [](std::initializer_list<QWidget*> widgets) {
        auto* layout = new QHBoxLayout;
        for (QWidget* w : widgets)
            layout->addWidget(w);
        // The trailing stretch keeps each row packed to the left.
        layout->addStretch(1);
        return layout;
    };
    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(10, 10, 10, 10);
    form->addLayout(row({Label4, edFund, Label5, edOpis, Label6, edUnit}));
    form->addLayout(row({lblDocType, cbDocType, lblNum, edNum, Label7, edDate}));
    auto* authority = new QHBoxLayout;
    authority->addWidget(Label2);
    authority->addWidget(cbAuthority, 1);
    form->addLayout(authority);
    form->addWidget(Label1);
    form->addWidget(edTitle);
    form->addWidget(chbExactAnnotation);
    form->addWidget(Label3);
    form->addWidget(edContent);
    form->addWidget(chbExactTitle);
    form->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnSearchFound);
    buttons->addStretch(1);
    buttons->addWidget(btnSearch);
    buttons->addWidget(btnReset);
    buttons->addWidget(btnClose);
    form->addLayout(buttons);

    // Each widget is chained to the next in this list, which is the order Tab follows;
    // btnSearchFound comes last although it stands first in the button row.
    const QList<QWidget*> tabOrder{edFund,    edOpis,        edUnit,  cbDocType,          edNum,
                                   edDate,    cbAuthority,   edTitle, chbExactTitle,      edContent,
                                   chbExactAnnotation, btnSearch, btnReset, btnClose, btnSearchFound};
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    connect(btnSearch, &QPushButton::clicked, this, &TAdvSearchForm::btnSearchClick);
    connect(btnSearchFound, &QPushButton::clicked, this, &TAdvSearchForm::btnSearchFoundClick);
    connect(btnReset, &QPushButton::clicked, this, &TAdvSearchForm::btnResetClick);
    connect(btnClose, &QPushButton::clicked, this, [this] { done(2); });
}

// ---- life of the dialog ----------------------------------------------------------

void TAdvSearchForm::FormCreate()
{
    ReadAuthorities();
    // After the first filling nothing is chosen, so the condition carries no authority until the
    // user picks one.
    cbAuthority->setCurrentIndex(-1);
}

void TAdvSearchForm::FormDestroy()
{
    FAuthorityNames.clear();
    FAuthorityIds.clear();
}

void TAdvSearchForm::showEvent(QShowEvent* event)
{
    // FormShow runs before the base handler, so the button's visibility and the refreshed list are
    // in place when the dialog appears.
    FormShow();
    QDialog::showEvent(event);
}

void TAdvSearchForm::FormShow()
{
    // Narrowing needs a found set, so the button shows only when the data module exists and a
    // filter is already set.
    btnSearchFound->setVisible(DBMod && !DBMod->myDocs->filterSql().isEmpty());
    ReadAuthorities();
}

void TAdvSearchForm::reject()
{
    done(2);
}

void TAdvSearchForm::ReadAuthorities()
{
    // The chosen authority is remembered by id, not position: index −1 gives an empty id through
    // value(), and after the refill indexOf finds the id's new place, or −1 when that authority is
    // gone, leaving nothing chosen; the any-entry's id always returns at 0.
    const QString chosenId = FAuthorityIds.value(cbAuthority->currentIndex());
    FAuthorityNames = {AnyItem};
    FAuthorityIds = {AnyId};
    // Read from the server each time, so that an authority another workstation
    // has just added is offered too; the reference book itself, whose current row
    // the card and the editor follow, is not touched. Without a connection only
    // "Любой" is offered.
    if (DBMod && DBMod->MyServer->isConnected()) {
        Data::Query book(DBMod->MyServer);
        book.setSql(DBMod->myAuthority->sql());
        try {
            book.open();
            const Data::Field* id = book.fieldByName(QStringLiteral("id"));
            const Data::Field* name = book.fieldByName(QStringLiteral("authority_name"));
            for (book.first(); !book.eof(); book.next()) {
                FAuthorityNames << name->asString();
                FAuthorityIds << id->asString();
            }
        } catch (const Data::DbError& e) {
            // On a read error the lists keep the any-entry and any rows read before it, and the
            // dialog goes on.
            ReportError(this, e, QStringLiteral("Не удалось прочитать справочник."));
        }
    }
    cbAuthority->clear();
    // Refilled from the new names, the combo's indexes match FAuthorityIds again.
    cbAuthority->addItems(FAuthorityNames);
    cbAuthority->setCurrentIndex(chosenId.isEmpty() ? -1 : int(FAuthorityIds.indexOf(chosenId)));
}

// ---- the condition -----------------------------------------------------------------

QString TAdvSearchForm::BuildCondition()
{
    WhereFragments::AdvancedSearchFields fields;
    fields.fund = edFund->text();
    fields.inventory = edOpis->text();
    fields.file = edUnit->text();
    fields.title = edTitle->text();
    fields.titleAsPhrase = chbExactAnnotation->isChecked();
    // The id is sent only for a real row: index 0 (any) and −1 (none) leave authorityId as
    // AdvancedSearchFields starts it.
    const int authority = cbAuthority->currentIndex();
    if (authority > 0 && authority < FAuthorityIds.size())
        fields.authorityId = FAuthorityIds[authority].toLongLong();
    // std::max maps the empty choice −1 to 0, AnyItem's index; other kinds pass their list
    // position, e.g. the second entry gives 1.
    fields.kind = std::max(0, cbDocType->currentIndex());
    fields.number = edNum->text();
    fields.date = edDate->text();
    fields.content = edContent->text();
    fields.contentAsPhrase = chbExactTitle->isChecked();

    // The editor marks the content words of the last search that had some.
    if (ContentForm && WhereFragments::GivesSearchText(fields.content))
        ContentForm->SetHighlightText(fields.content);

    const QString condition = WhereFragments::AdvancedSearch(fields);
    // An empty condition means no field gave anything to search by; the user is told so, and the
    // empty text still goes back to the caller.
    if (condition.isEmpty())
        Shell::information(this, QStringLiteral("Не заданы условия поиска"), QStringLiteral("Поиск"));
    return condition;
}

// True once the documents query has taken the fragment; a database error is reported here and
// gives false.
bool TAdvSearchForm::ApplyFragment(const QString& fragment)
{
    try {
        DBMod->myDocs->setFilterSql(fragment);
    } catch (const Data::DbError& e) {
        // The documents query has put the previous fragment and its rows back.
        ReportError(this, e);
        return false;
    }
    return true;
}

// ---- buttons -----------------------------------------------------------------------

void TAdvSearchForm::btnSearchClick()
{
    // Closes with 1 only when the filter was set; after a failure the dialog stays open so the
    // fields can be corrected.
    if (ApplyFragment(BuildCondition()))
        done(1);
}

void TAdvSearchForm::btnSearchFoundClick()
{
    // Closes with OK whatever happens below.
    const auto closeWithOk = qScopeGuard([this] { done(1); });

    // The ids of the rows shown now, read without moving the current row, so the
    // grid neither follows nor repaints the walk. Rows the year box hides are not
    // shown and so not listed.
    const Data::Query* docs = DBMod->myDocs;
    // Without a current filter or an open query there is no found set, and the dialog just closes
    // with OK.
    if (docs->filterSql().isEmpty() || !docs->isActive())
        return;
    const int idColumn = docs->fieldIndex(QStringLiteral("id"));
    QString ids;
    // The ids are joined with a comma and a space: rows with ids 12, none and 40 give "12, 40".
    for (int row = 0, rows = docs->recordCount(); row < rows; ++row) {
        const std::optional<qint64> id = integerCell(docs->cellAt(row, idColumn));
        if (!id)
            continue; // a document still being added has no id yet
        if (!ids.isEmpty())
            ids += QStringLiteral(", ");
        ids += QString::number(*id);
    }
    // No id read means nothing to search in, so BuildCondition is not called and no message
    // appears.
    if (ids.isEmpty())
        return;
    const QString condition = BuildCondition();
    if (condition.isEmpty())
        return; // nothing to narrow the found documents by: they stay as they are
    // The result goes unchecked: the guard closes with OK either way, and a failure has already
    // been reported.
    ApplyFragment(WhereFragments::AmongDocuments(ids, condition));
}

void TAdvSearchForm::btnResetClick()
{
    // Only the fields and choices are emptied; the authority list is kept and the dialog stays
    // open.
    for (QLineEdit* field : {edFund, edOpis, edUnit, edNum, edDate, edTitle, edContent})
        field->clear();
    chbExactAnnotation->setChecked(false);
    chbExactTitle->setChecked(false);
    cbDocType->setCurrentIndex(-1);
    cbAuthority->setCurrentIndex(-1);
}
