/*
 * Binds a check box to one field through FieldLink. The link's valueChanged re-reads the field
 * into the mark. A user toggle or setFieldChecked writes 1 or 0 through the link and then
 * re-reads, so the mark ends up showing what the field holds.
 */
#include "Platform/Widgets/DbCheckBox.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Widgets/ErrorSink.h"


namespace Widgets {

DbCheckBox::DbCheckBox(QWidget* parent) : DbCheckBox(QString(), parent) {}

DbCheckBox::DbCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent), m_link(this)
{
    connect(&m_link, &FieldLink::valueChanged, this, &DbCheckBox::reload);
}

void DbCheckBox::setDataSource(Data::DataSource* source) { m_link.setDataSource(source); }
void DbCheckBox::setDataField(const QString& name) { m_link.setFieldName(name); }

bool DbCheckBox::canModify() const { return !m_readOnly && m_link.canModify(); }

void DbCheckBox::setFieldChecked(bool checked)
{
    write(checked);
    reload();
}

void DbCheckBox::write(bool checked)
{
    m_link.write([checked](Data::Field& f) { f.setAsInteger(checked ? 1 : 0); });
}

void DbCheckBox::reload()
{
    const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
    bool isNumber = false;
    // The trimmed text must parse as a 64-bit integer: " 2 " gives 2 and shows marked, while "yes"
    // fails to parse and shows clear, as do NULL and a missing row.
    const qint64 value = f && !f->isNull() ? f->asString().trimmed().toLongLong(&isNumber) : 0;
    setChecked(isNumber && value != 0);
}

// Every user toggle, by mouse or by the space key, passes here.
void DbCheckBox::nextCheckState()
{
    if (!canModify())
        return;
    try {
        write(!isChecked());
    } catch (const std::exception&) {
        reportError(this, std::current_exception());
    }
    // Qt's own toggle is never called, so the mark changes only here; after a failed write it
    // returns to the field's value.
    reload();
}

} // namespace Widgets
