/*
 * Keeps two FieldLinks: m_link to the stored key field and m_list to the list dataset's key field.
 * The list's rowsChanged rebuilds the items, with text from the list column and data holding the
 * key as text. The data field's valueChanged reloads, selecting the item whose data equals the
 * field's text. A pick from the list is written at once. Typed text stays pending in
 * m_userModified until commit resolves it through matchIndex.
 */
#include "Platform/Widgets/DbLookupCombo.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/Widgets/Cp1251Input.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace Widgets {

DbLookupCombo::DbLookupCombo(QWidget* parent) : QComboBox(parent), m_link(this), m_list(this)
{
    setInsertPolicy(QComboBox::NoInsert);
    connect(&m_link, &FieldLink::valueChanged, this, &DbLookupCombo::reload);
    connect(&m_link, &FieldLink::stateChanged, this, &DbLookupCombo::updateEditable);
    connect(&m_list, &FieldLink::rowsChanged, this, &DbLookupCombo::rebuildList);
    connect(this, &QComboBox::activated, this, &DbLookupCombo::onActivated);
}

void DbLookupCombo::setMode(Mode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Only the editable mode has a line edit, and only that edit gets the typing hook and the
    // Windows-1251 refusal.
    setEditable(mode == Mode::ChoiceOrTyping);
    if (QLineEdit* edit = lineEdit()) {
        connect(edit, &QLineEdit::textEdited, this, &DbLookupCombo::onTextEdited);
        refuseTextOutsideCp1251(edit);
    }
    reload();
}

void DbLookupCombo::setDataSource(Data::DataSource* source) { m_link.setDataSource(source); }
void DbLookupCombo::setDataField(const QString& name) { m_link.setFieldName(name); }

void DbLookupCombo::setListSource(Data::DataSource* source, const QString& keyField, const QString& listField)
{
    m_listField = listField;
    m_list.setFieldName(keyField);
    m_list.setDataSource(source);
    rebuildList(); // also when only the field names changed
}

void DbLookupCombo::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    updateEditable();
}

bool DbLookupCombo::canModify() const { return !m_readOnly && m_link.canModify(); }

QVariant DbLookupCombo::keyValue() const
{
    const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
    return f && !f->isNull() ? f->value() : QVariant();
}

bool DbLookupCombo::isTextUnmatched() const
{
    // A ChoiceOnly box is not editable, so this is always false there.
    return isEditable() && !currentText().isEmpty() && matchIndex(currentText()) < 0;
}

void DbLookupCombo::setKeyValue(const QVariant& key)
{
    m_link.write([&](Data::Field& f) { f.setValue(key); });
    reload();
}

bool DbLookupCombo::commit()
{
    if (!m_userModified)
        return true;
    const QString typed = currentText();
    // Empty text skips matching and goes to -1, which clears the field.
    const int index = typed.isEmpty() ? -1 : matchIndex(typed);
    try {
        m_link.write([&](Data::Field& f) {
            if (index >= 0)
                f.setAsString(itemData(index).toString());
            else
                f.clear();
        });
    } catch (const std::exception&) {
        fail(std::current_exception());
        return false;
    }
    if (index >= 0 || typed.isEmpty()) {
        reload();
    } else {
        // No such list row: the field is empty now, the words stay for the user to see.
        setCurrentIndex(-1);
        setEditText(typed);
        m_userModified = false;
    }
    return true;
}

void DbLookupCombo::reset() { reload(); }

int DbLookupCombo::matchIndex(const QString& text) const
{
    // An exact, case-sensitive match wins. Otherwise the first item in list order whose trimmed
    // text equals the trimmed input ignoring case is taken: "abc " finds "ABC".
    const int exact = findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (exact >= 0)
        return exact;
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Item texts carry the list text, item data the key in the field's text form, so
// that keys compare the same way whatever their column type.
void DbLookupCombo::rebuildList()
{
    // clear() drops the current index, so pending typed text is restored by hand. Otherwise reload
    // reselects the stored key among the new items.
    const bool keepTyped = m_userModified && isEditable();
    const QString typed = currentText();
    clear();
    const Data::Query* q = m_list.dataSet();
    // An inactive list or a missing column leaves no items, and reload then shows an empty box.
    const int keyColumn = q && q->isActive() ? q->fieldIndex(m_list.fieldName()) : -1;
    const int listColumn = q && q->isActive() ? q->fieldIndex(m_listField) : -1;
    if (keyColumn >= 0 && listColumn >= 0) {
        const auto keyType = q->field(keyColumn)->type();
        const auto listType = q->field(listColumn)->type();
        for (int position = 0; position < q->recordCount(); ++position) {
            const auto key = q->cellAt(position, keyColumn);
            if (!key)
                continue; // a row being inserted has no key yet
            addItem(Data::Field::toText(listType, q->cellAt(position, listColumn)),
                    Data::Field::toText(keyType, key));
        }
    }
    if (keepTyped) {
        setCurrentIndex(-1);
        setEditText(typed);
    } else {
        reload();
    }
}

void DbLookupCombo::reload()
{
    const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
    // Items hold keys in text form, so the field's text form is what findData compares.
    const int index = f && !f->isNull() ? findData(f->asString()) : -1;
    setCurrentIndex(index);
    if (isEditable()) // also over typing the unchanged index would leave in place
        setEditText(index >= 0 ? itemText(index) : QString());
    m_userModified = false;
    updateEditable();
}

void DbLookupCombo::updateEditable()
{
    if (QLineEdit* edit = lineEdit())
        edit->setReadOnly(!canModify());
}

// A write that fails is reported, and reload then puts back the item of the value the field still
// holds.
void DbLookupCombo::onActivated(int index)
{
    if (canModify() && index >= 0) {
        try {
            m_link.write([&](Data::Field& f) { f.setAsString(itemData(index).toString()); });
        } catch (const std::exception&) {
            fail(std::current_exception());
        }
    }
    reload();
}

void DbLookupCombo::onTextEdited()
{
    m_userModified = true;
    // A refused start of editing drops the typed text by reloading.
    if (const std::exception_ptr refusal = m_link.beginUserEdit()) {
        fail(refusal);
        reload();
    }
}

void DbLookupCombo::fail(std::exception_ptr error) { reportError(this, error); }

void DbLookupCombo::showPopup()
{
    if (canModify())
        QComboBox::showPopup();
}

void DbLookupCombo::keyPressEvent(QKeyEvent* event)
{
    if (!canModify()) {
        event->ignore(); // Esc and Enter still reach the window
        return;
    }
    if (event->key() == Qt::Key_Escape && m_userModified) {
        reset();
        return;
    }
    // Enter with nothing pending goes straight to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_userModified && !commit())
        return;
    QComboBox::keyPressEvent(event);
}

void DbLookupCombo::wheelEvent(QWheelEvent* event)
{
    // Ignoring the event lets a read-only box pass the wheel to its parent instead of changing the
    // item.
    if (canModify())
        QComboBox::wheelEvent(event);
    else
        event->ignore();
}

void DbLookupCombo::focusInEvent(QFocusEvent* event)
{
    updateEditable(); // a dataset made read-only tells nobody
    QComboBox::focusInEvent(event);
}

void DbLookupCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // exited is emitted only when the pending text was written.
    if (leavesControl(this, event) && commit())
        emit exited();
}

} // namespace Widgets
