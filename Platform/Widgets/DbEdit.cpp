#include "Platform/Widgets/DbEdit.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QKeyEvent>

#include <algorithm>

namespace Widgets {
namespace {

// A line edit's own limit, and its length when nothing else limits it.
constexpr int LineEditMaxLength = 32767;

} // namespace

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent), m_link(this)
{
    connect(&m_link, &FieldLink::valueChanged, this, &DbEdit::reload);
    connect(&m_link, &FieldLink::stateChanged, this, &DbEdit::updateEditable);
    connect(this, &QLineEdit::textEdited, this, &DbEdit::onTextEdited);
    refuseTextOutsideCp1251(this);
    updateEditable();
}

void DbEdit::setDataSource(Data::DataSource* source) { m_link.setDataSource(source); }
void DbEdit::setDataField(const QString& name) { m_link.setFieldName(name); }

void DbEdit::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEditable();
}

bool DbEdit::canModify() const { return !m_readOnly && m_link.canModify(); }

QString DbEdit::textOf(const Data::Field& field) const { return field.asString(); }

void DbEdit::assign(Data::Field& field, const QString& text) const
{
    checkText(field, text);
    field.setAsString(text);
}

void DbEdit::setFieldText(const QString& text)
{
    QLineEdit::setText(text);
    m_userModified = true; // until written, so that a failed write is not forgotten
    m_link.write([&](Data::Field& f) { assign(f, text); });
    reload();
}

bool DbEdit::commit()
{
    if (!m_userModified)
        return true;
    try {
        m_link.write([this](Data::Field& f) { assign(f, text()); });
    } catch (const std::exception&) {
        fail(std::current_exception());
        return false;
    }
    reload();
    return true;
}

void DbEdit::reset() { reload(); }

void DbEdit::pickText(const QString& text)
{
    if (!canModify())
        return;
    QLineEdit::setText(text);
    m_userModified = true;
    commit();
}

void DbEdit::reload()
{
    const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
    // Typing stops where the column ends, so the server never has to refuse or cut a value.
    const int columnLength = f ? f->maxLength() : 0;
    setMaxLength(columnLength > 0 ? std::min(columnLength, LineEditMaxLength) : LineEditMaxLength);
    const QString shown = f ? textOf(*f) : QString();
    if (shown != text()) { // the same text keeps the user's cursor where it is
        QLineEdit::setText(shown);
        if (!hasFocus())
            setCursorPosition(0); // a long value shows its beginning
    }
    m_userModified = false;
    updateEditable();
}

void DbEdit::updateEditable() { QLineEdit::setReadOnly(!canModify()); }

void DbEdit::onTextEdited()
{
    m_userModified = true;
    if (const std::exception_ptr refusal = m_link.beginUserEdit()) {
        fail(refusal);
        reload();
    }
}

void DbEdit::fail(std::exception_ptr error) { reportError(this, error); }

void DbEdit::focusInEvent(QFocusEvent* event)
{
    updateEditable(); // a dataset made read-only tells nobody
    QLineEdit::focusInEvent(event);
}

void DbEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    if (leavesControl(this, event) && commit())
        emit exited();
}

void DbEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_userModified) {
        reset();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !commit()) {
        return; // keep Enter from reaching a default button while the value is wrong
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace Widgets
