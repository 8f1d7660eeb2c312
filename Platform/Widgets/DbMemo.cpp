#include "Platform/Widgets/DbMemo.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"

#include <QFocusEvent>
#include <QMetaMethod>

namespace Widgets {

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), m_link(this)
{
    setTabChangesFocus(true);
    connect(&m_link, &FieldLink::valueChanged, this, &DbMemo::reload);
    connect(&m_link, &FieldLink::stateChanged, this, &DbMemo::updateEditable);
    connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::onTextChanged);
    updateEditable();
}

void DbMemo::setDataSource(Data::DataSource* source) { m_link.setDataSource(source); }
void DbMemo::setDataField(const QString& name) { m_link.setFieldName(name); }

void DbMemo::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEditable();
}

bool DbMemo::canModify() const { return !m_readOnly && m_link.canModify(); }

void DbMemo::setFieldText(const QString& text)
{
    display(text);
    m_userModified = true;
    write();
    reload();
}

bool DbMemo::commit()
{
    if (!m_userModified)
        return true;
    try {
        write();
    } catch (const Data::DbError& e) {
        fail(e.message());
        return false;
    }
    reload();
    return true;
}

void DbMemo::reset() { reload(); }

void DbMemo::write()
{
    QString stored = toPlainText();
    stored.replace(QLatin1Char('\n'), m_lineBreak);
    m_link.write([&](Data::Field& f) { f.setAsString(stored); });
}

void DbMemo::reload()
{
    const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
    QString shown = f ? f->asString() : QString();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (shown != toPlainText()) // the same text keeps the user's cursor and scroll
        display(shown);
    m_userModified = false;
    updateEditable();
}

void DbMemo::display(const QString& text)
{
    m_showing = true;
    setPlainText(text);
    m_showing = false;
}

void DbMemo::updateEditable() { QPlainTextEdit::setReadOnly(!canModify()); }

void DbMemo::onTextChanged()
{
    if (m_showing)
        return;
    m_userModified = true;
    QString error;
    if (!m_link.beginUserEdit(&error)) {
        fail(error);
        reload();
    }
}

void DbMemo::fail(const QString& message)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&DbMemo::writeFailed)))
        emit writeFailed(message);
    else
        showWriteFailure(this, message);
}

void DbMemo::focusInEvent(QFocusEvent* event)
{
    updateEditable(); // a dataset made read-only tells nobody
    QPlainTextEdit::focusInEvent(event);
}

void DbMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (leavesControl(this, event) && commit())
        emit exited();
}

} // namespace Widgets
