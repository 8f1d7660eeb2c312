/*
 * Binds a plain-text editor to a text field. Line breaks show as "\n" in the box and are stored as
 * m_lineBreak. m_showing separates program-set text from user edits, m_userModified marks text
 * still to write, and m_clearPending defers blanking while the dataset is closed. Keys,
 * input-method commits and pastes all pass through admissible, which checks Windows-1251 and the
 * column's length in stored form.
 */
#include "Platform/Widgets/DbMemo.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace Widgets {

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent), m_link(this)
{
    // Tab moves focus instead of inserting a tab character.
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
    // display sets no pending state. The flag is set by hand so that a failed write leaves the
    // text pending.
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
    } catch (const std::exception&) {
        fail(std::current_exception());
        return false;
    }
    reload();
    return true;
}

void DbMemo::reset() { reload(); }

void DbMemo::write()
{
    QString stored = toPlainText();
    // Each "\n" is replaced by m_lineBreak, and reload turns "\r\n" back into "\n".
    stored.replace(QLatin1Char('\n'), m_lineBreak);
    m_link.write([&](Data::Field& f) { f.setAsString(stored); });
}

void DbMemo::reload()
{
    // Any reload cancels a deferred clear, since the box now follows the current state.
    m_clearPending = false;
    const Data::Query* q = m_link.dataSet();
    // With no dataset at all, the else branch shows an empty box at once.
    if (q && !q->isActive()) {
        clearLater();
    } else {
        const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
        QString shown = f ? f->asString() : QString();
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (shown != toPlainText()) // the same text keeps the user's cursor and scroll
            display(shown);
    }
    m_userModified = false;
    updateEditable();
}

// A dataset is mostly closed to be opened again at once, on a new selection or
// order: laying out an empty text only to lay out the next row's text a moment
// later cost as much as the rest of the box's work on a selection. The box is
// emptied on the next turn of the event loop, unless a row has come back by
// then; text() tells the box empty meanwhile.
void DbMemo::clearLater()
{
    // An empty box needs no deferred clear.
    if (toPlainText().isEmpty())
        return;
    m_clearPending = true;
    // The flag is checked when the queued call runs, so a display or reload in between cancels the
    // clear.
    QMetaObject::invokeMethod(this, [this] {
        if (m_clearPending)
            display(QString());
    }, Qt::QueuedConnection);
}

void DbMemo::display(const QString& text)
{
    m_clearPending = false;
    // The flag brackets setPlainText so that onTextChanged does not take the program's text for
    // typing.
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
    // A refused start of editing drops the user's change by reloading.
    if (const std::exception_ptr refusal = m_link.beginUserEdit()) {
        fail(refusal);
        reload();
    }
}

void DbMemo::fail(std::exception_ptr error) { reportError(this, error); }

void DbMemo::focusInEvent(QFocusEvent* event)
{
    updateEditable(); // a dataset made read-only tells nobody
    QPlainTextEdit::focusInEvent(event);
}

void DbMemo::keyPressEvent(QKeyEvent* event)
{
    const bool lineBreak = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QString typed = lineBreak ? QStringLiteral("\n") : event->text();
    // Only Enter and printable text count as insertions; navigation, deletion and control keys
    // pass through unchecked.
    const bool inserts = lineBreak || (!typed.isEmpty() && typed.at(0).isPrint());
    // If admissible would cut anything, the whole keystroke is dropped, and accepting the event
    // keeps it from propagating.
    if (inserts && canModify() && admissible(typed) != typed) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DbMemo::inputMethodEvent(QInputMethodEvent* event)
{
    const QString committed = event->commitString();
    // Input-method text is checked in the same way: kept whole or dropped whole.
    if (!committed.isEmpty() && canModify() && admissible(committed) != committed) {
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

void DbMemo::insertFromMimeData(const QMimeData* source)
{
    // Non-text data and a box that cannot be modified are left to the base class.
    if (!source->hasText() || !canModify()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    const QString text = source->text();
    const QString admitted = admissible(text);
    if (admitted == text) {
        QPlainTextEdit::insertFromMimeData(source);
    } else if (!admitted.isEmpty()) {
        QMimeData cut;
        cut.setText(admitted);
        QPlainTextEdit::insertFromMimeData(&cut);
    }
}

QString DbMemo::admissible(const QString& text)
{
    // One refused character rejects the whole text, with a message.
    const QString refused = firstCharacterOutsideCp1251(text);
    if (!refused.isEmpty()) {
        reportCharacterOutsideCp1251(this, refused);
        return {};
    }
    const Data::Field* f = m_link.field();
    if (!f || f->maxLength() <= 0)
        return text;
    // The inserted text replaces the selection, so the selection does not count against the room.
    const QString kept = toPlainText().remove(textCursor().selectionStart(),
                                              textCursor().selectionEnd() - textCursor().selectionStart());
    // With maxLength 10 and a two-character m_lineBreak, kept "abc\nde" stores as 7, leaving 3.
    // Pasting "x\ny" uses 1, then 2, then would go below zero at "y", so "x\n" is returned.
    qsizetype room = f->maxLength() - storedLength(kept);
    qsizetype fits = 0;
    for (; fits < text.size(); ++fits) {
        // A pasted carriage return breaks the line too.
        const bool breaks = text.at(fits) == QLatin1Char('\n') || text.at(fits) == QLatin1Char('\r');
        room -= breaks ? m_lineBreak.size() : 1;
        if (room < 0)
            break;
    }
    return text.left(fits);
}

int DbMemo::storedLength(const QString& text) const
{
    // Each "\n" counts as m_lineBreak.size() characters instead of one.
    return int(text.size() + text.count(QLatin1Char('\n')) * (m_lineBreak.size() - 1));
}

void DbMemo::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    // exited is emitted only when the pending text was written.
    if (leavesControl(this, event) && commit())
        emit exited();
}

} // namespace Widgets
