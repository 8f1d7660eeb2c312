/*
 * Connects a link to its data source and, through attach(), to the dataset that source holds now,
 * relaying the dataset's signals as valueChanged, rowsChanged and stateChanged. Writes made
 * through edit() and write() run under a Hold, which raises m_holds so that relayed notifications
 * are dropped until the write returns. The file also holds the helpers that commit every bound
 * control under a widget and decide whether a focus loss leaves a control.
 */
#include "Platform/Widgets/FieldLink.h"

#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"

#include <QFocusEvent>
#include <QWidget>

namespace Widgets {

// Holds back the link's notifications while it writes on its control's behalf.
class FieldLink::Hold {
public:
    // A count rather than a flag, so holds may nest; notifications resume only when the last one
    // ends.
    explicit Hold(FieldLink& link) : m_link(link) { ++m_link.m_holds; }
    ~Hold() { --m_link.m_holds; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    FieldLink& m_link;
};

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

FieldLink::~FieldLink() { detach(); }

void FieldLink::setDataSource(Data::DataSource* source)
{
    if (source == m_source)
        return;
    QObject::disconnect(m_sourceConnection);
    m_source = source;
    if (m_source)
        m_sourceConnection = connect(m_source, &Data::DataSource::dataSetChanged, this, [this] {
            attach();
            emit rowsChanged();
            emit valueChanged();
        });
    // Runs for a null source too: attach() then only detaches, and the signals make the control
    // show nothing.
    attach();
    emit rowsChanged();
    emit valueChanged();
}

void FieldLink::setFieldName(const QString& name)
{
    if (name == m_fieldName)
        return;
    m_fieldName = name;
    emit valueChanged();
}

Data::DataSource* FieldLink::dataSource() const { return m_source; }

Data::Query* FieldLink::dataSet() const { return m_dataSet; }

Data::Field* FieldLink::field() const
{
    Data::Query* q = dataSet();
    // An empty field name gives null without asking the dataset.
    return q && q->isActive() && !m_fieldName.isEmpty() ? q->findField(m_fieldName) : nullptr;
}

bool FieldLink::hasRow() const
{
    const Data::Query* q = dataSet();
    // A negative recNo() counts as no row unless the dataset is editing, as while a row is
    // inserted.
    return q && q->isActive() && (q->isEditing() || q->recNo() >= 0);
}

bool FieldLink::canModify() const { return hasRow() && field() && !dataSet()->isReadOnly(); }

void FieldLink::edit()
{
    Data::Query* q = dataSet();
    if (!q)
        throw Data::DbError(QStringLiteral("Элемент не связан с набором данных"));
    if (q->isEditing())
        return;
    // Keeps the signals that q->edit() raises from reaching the control while it writes.
    Hold hold(*this);
    q->edit();
}

std::exception_ptr FieldLink::beginUserEdit()
{
    if (dataSet() && dataSet()->isEditing())
        return nullptr;
    try {
        edit();
        return nullptr;
    } catch (const std::exception&) {
        // Only std::exception is caught and handed back; anything else propagates to the caller.
        return std::current_exception();
    }
}

void FieldLink::write(const std::function<void(Data::Field&)>& assign)
{
    Data::Query* q = dataSet();
    if (!q)
        throw Data::DbError(QStringLiteral("Элемент не связан с набором данных"));
    Hold hold(*this);
    // Looked up before edit(), so a wrong name fails without leaving the row in editing.
    Data::Field* f = q->fieldByName(m_fieldName); // throws for a closed dataset or a wrong name
    if (!q->isEditing())
        q->edit();
    assign(*f);
}

void FieldLink::checkText(const Data::Field& field, const QString& text) const
{
    // The field's own conversion, which says which field refused: give it the name
    // the user knows.
    Data::Field::fromVariant(field.type(), text, QStringLiteral("«") + displayName() + QStringLiteral("»"));
}

void FieldLink::attach()
{
    detach();
    m_dataSet = m_source ? m_source->dataSet() : nullptr;
    if (!m_dataSet)
        return;
    using Data::Query;
    const auto value = [this] {
        // Notifications raised while a Hold is alive are dropped, not queued; the control keeps
        // what it wrote.
        if (!m_holds)
            emit valueChanged();
    };
    const auto rows = [this] {
        if (!m_holds)
            emit rowsChanged();
    };
    m_connections = {
        connect(m_dataSet, &Query::currentChanged, this, value),
        connect(m_dataSet, &Query::rowsReset, this, rows),
        connect(m_dataSet, &Query::rowsReset, this, value),
        connect(m_dataSet, &Query::rowChanged, this, &FieldLink::onRowChanged),
        connect(m_dataSet, &Query::fieldChanged, this, &FieldLink::onFieldChanged),
        connect(m_dataSet, &Query::updatingRecord, this, &FieldLink::updatingRecord),
        connect(m_dataSet, &Query::stateChanged, this, [this] {
            if (!m_holds)
                emit stateChanged();
        }),
        // A dataset destroyed before its data source: show nothing rather than dangle.
        connect(m_dataSet, &QObject::destroyed, this, [this] {
            detach();
            emit rowsChanged();
            emit valueChanged();
        }),
    };
}

void FieldLink::detach()
{
    for (const auto& c : m_connections)
        QObject::disconnect(c);
    m_connections.clear();
    m_dataSet = nullptr;
}

void FieldLink::onFieldChanged(int column)
{
    // The column is compared by index, with the index looked up by name on each call.
    if (m_holds || !m_dataSet || column != m_dataSet->fieldIndex(m_fieldName))
        return;
    emit valueChanged();
}

void FieldLink::onRowChanged(int position)
{
    if (m_holds)
        return;
    emit rowsChanged();
    // Any row change may alter the list, but the value only when the changed row is the current
    // one.
    if (m_dataSet && position == m_dataSet->recNo())
        emit valueChanged();
}

bool commitPendingEdits(QWidget* root)
{
    if (!root)
        return true;
    bool ok = true;
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // findChildren returns descendants only, so root is added in front.
    widgets.prepend(root);
    for (QWidget* w : widgets)
        if (auto* control = dynamic_cast<BoundControl*>(w); control && control->isUserModified())
            ok = control->commit() && ok;
    return ok;
}

bool leavesControl(const QWidget* control, const QFocusEvent* event)
{
    // A popup of the control's own takes focus without the user leaving, and a hidden window is
    // closing, so what was typed is dropped.
    return event->reason() != Qt::PopupFocusReason && !control->window()->isHidden();
}

} // namespace Widgets
