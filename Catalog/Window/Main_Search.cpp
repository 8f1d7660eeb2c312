// The main window's search bar (title search box, year combo and box), the
// "Фильтр" menu and the command that opens the advanced search. Searches and
// menu filters write the documents query's WHERE fragment; the year box is a
// client-side row filter that narrows whatever the fragment lets through.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/Statements.h"
#include "Catalog/Data/WhereFragments.h"
#include "Catalog/Window/AdvSearchFrmUnit.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Widgets/StatusPanels.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDate>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const QString SearchPlaceholder = QStringLiteral("Поиск ...");
const QString DocumentsCaption = QStringLiteral("Документов: ");
constexpr int MinSearchLength = 3; // blanks count

QDate today()
{
    return Shell::instance().now().date();
}

// The year box's number; none when the box is empty.
std::optional<quint16> yearBoxValue(const QSpinBox* box)
{
    bool ok = false;
    const int value = box->cleanText().trimmed().toInt(&ok);
    if (!ok || value < 0 || value > 0xFFFF)
        return std::nullopt;
    return quint16(value);
}

// Hands Esc and Enter of the search box, and its gaining the focus, to the
// window's handlers.
class SearchBoxEvents : public QObject {
public:
    explicit SearchBoxEvents(TMainFrm* window) : QObject(window->edSearch), m_window(window) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            m_window->edSearchEnter();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() & ~Qt::KeypadModifier)
                return false;
            return m_window->edSearchKeyPress(key->key());
        }
        return false;
    }

private:
    TMainFrm* m_window;
};

} // namespace

void TMainFrm::ConnectSearch()
{
    edSearch->installEventFilter(new SearchBoxEvents(this));
    connect(cbYear, &QComboBox::currentIndexChanged, this, &TMainFrm::cbYearChange);
    // The filter follows the year box's text as it is typed. The spin box reports
    // new numbers, typed or set by the program, but neither an emptied box nor
    // its number coming back when the box is left empty; its edit reports typing
    // only. All of them lead here, and each new text applies the filter once.
    auto yearText = std::make_shared<QString>(edYear->cleanText());
    auto followYearBox = [this, yearText] {
        const QString text = edYear->cleanText();
        if (text == *yearText)
            return;
        *yearText = text;
        edYearChange();
    };
    connect(edYear, &QSpinBox::textChanged, this, followYearBox);
    connect(edYear, &QSpinBox::editingFinished, this, followYearBox);
    connect(edYear->findChild<QLineEdit*>(), &QLineEdit::textChanged, this, followYearBox);

    const std::pair<QAction*, void (TMainFrm::*)()> filters[] = {
        {actEmptyContent, &TMainFrm::actEmptyContentExecute},
        {actFullContent, &TMainFrm::actFullContentExecute},
        {actHasImage, &TMainFrm::actHasImageExecute},
        {actNoImage, &TMainFrm::actNoImageExecute},
        {actToday, &TMainFrm::actTodayExecute},
        {actYesterday, &TMainFrm::actYesterdayExecute},
        {actWeek, &TMainFrm::actWeekExecute},
        {actMonth, &TMainFrm::actMonthExecute},
        {actYear, &TMainFrm::actYearExecute},
        {actShowAll, &TMainFrm::actShowAllExecute},
    };
    for (const auto& [action, handler] : filters)
        connect(action, &QAction::triggered, this, handler);
    connect(actAdvSearch, &QAction::triggered, this, &TMainFrm::actAdvSearchExecute);
}

// ---- search box ----------------------------------------------------------------

void TMainFrm::edSearchEnter()
{
    if (edSearch->text() == SearchPlaceholder)
        edSearch->clear();
}

bool TMainFrm::edSearchKeyPress(int Key)
{
    if (Key == Qt::Key_Escape) {
        // All documents, whatever the tree or a menu filter had chosen; the year
        // box and the menu's tick stay.
        if (!SetDocumentsFilter(QString()))
            return true;
        edSearch->clear();
        UpdateStatus();
        return true;
    }
    if (Key != Qt::Key_Return && Key != Qt::Key_Enter)
        return false;

    const QString text = edSearch->text();
    if (text.size() < MinSearchLength)
        return true;
    const QChar quote = QLatin1Char('"');
    const bool phrase = text.startsWith(quote) && text.endsWith(quote);
    const QString searchText = phrase ? text.mid(1, text.size() - 2) : text;
    // Blanks alone, or quotes around blanks, hold no word to search for: the
    // grid and the status bar stay as they are.
    if (phrase ? searchText.trimmed().isEmpty() : SplitSearchWords(searchText).isEmpty())
        return true;
    const int yearOp = cbYear->currentIndex();
    const bool inCurrent = chbHere->isChecked();
    const std::optional<quint16> year = yearBoxValue(edYear);
    try {
        DBMod->QuickSearch(searchText, year, quint8(std::max(0, yearOp)), phrase, inCurrent);
    } catch (const Data::DbError& e) {
        // The previous fragment and its rows are back; the box keeps the text.
        ReportError(this, e);
        return true;
    }
    UpdateStatus();
    return true;
}

// ---- year filter -----------------------------------------------------------------

void TMainFrm::cbYearChange()
{
    edYear->setVisible(!YearOperator(cbYear->currentIndex()).isNull());
    edYearChange();
}

void TMainFrm::edYearChange()
{
    Data::Query* docs = DBMod->myDocs;
    const QChar op = YearOperator(cbYear->currentIndex());
    const std::optional<quint16> year = yearBoxValue(edYear);
    if (op.isNull() || !year)
        docs->clearRowFilter();
    else
        docs->setRowFilter(Data::Query::IntegerCondition{QStringLiteral("year"), char(op.unicode()), *year});
    UpdateStatus();
}

// ---- "Фильтр" menu -----------------------------------------------------------------

bool TMainFrm::SetDocumentsFilter(const QString& Fragment)
{
    try {
        DBMod->myDocs->setFilterSql(Fragment);
    } catch (const Data::DbError& e) {
        // The dataset has put the previous fragment and its rows back.
        ReportError(this, e);
        return false;
    }
    return true;
}

void TMainFrm::ApplyMenuFilter(const QString& Fragment)
{
    if (SetDocumentsFilter(Fragment))
        ShowDocumentCount();
}

void TMainFrm::ShowDocumentCount()
{
    const Data::Query* docs = DBMod->myDocs;
    sbStatus->setPanelText(0, DocumentsCaption + QString::number(docs->isActive() ? docs->recordCount() : 0));
}

// The four content and copy filters follow their own tick, which choosing the
// item always leaves set; the others apply unconditionally.
void TMainFrm::actEmptyContentExecute()
{
    ApplyMenuFilter(actEmptyContent->isChecked() ? DataStatements::WithoutContent : QString());
}

void TMainFrm::actFullContentExecute()
{
    ApplyMenuFilter(actFullContent->isChecked() ? DataStatements::WithContent : QString());
}

void TMainFrm::actHasImageExecute()
{
    ApplyMenuFilter(actHasImage->isChecked() ? DataStatements::WithCopy : QString());
}

void TMainFrm::actNoImageExecute()
{
    ApplyMenuFilter(actNoImage->isChecked() ? DataStatements::WithoutCopy : QString());
}

void TMainFrm::actTodayExecute()
{
    const QDate day = today();
    ApplyMenuFilter(WhereFragments::EnteredBetween(day, day.addDays(1)));
}

void TMainFrm::actYesterdayExecute()
{
    const QDate day = today();
    ApplyMenuFilter(WhereFragments::EnteredBetween(day.addDays(-1), day));
}

void TMainFrm::actWeekExecute()
{
    const QDate day = today();
    // The week starts on Monday (day 1 of Qt's week); on Sunday it began six days ago.
    ApplyMenuFilter(WhereFragments::EnteredBetween(day.addDays(1 - day.dayOfWeek()), day.addDays(1)));
}

void TMainFrm::actMonthExecute()
{
    const QDate day = today();
    ApplyMenuFilter(WhereFragments::EnteredBetween(QDate(day.year(), day.month(), 1), day.addDays(1)));
}

void TMainFrm::actYearExecute()
{
    const QDate day = today();
    ApplyMenuFilter(WhereFragments::EnteredBetween(QDate(day.year(), 1, 1), day.addDays(1)));
}

void TMainFrm::actShowAllExecute()
{
    ApplyMenuFilter(QString());
}

// ---- advanced search -----------------------------------------------------------------

void TMainFrm::actAdvSearchExecute()
{
    if (!AdvSearchForm)
        return;
    // The dialog sets the fragment itself; the tree and the caption stay as they are.
    if (AdvSearchForm->exec() == 1)
        ShowDocumentCount();
}
