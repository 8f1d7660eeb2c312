#include "Platform/RichText/DbRichText.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Field.h"
#include "Platform/Data/Query.h"
#include "Platform/RichText/RichDocument.h"
#include "Platform/RichText/RtfWriter.h"
#include "Platform/Widgets/ErrorSink.h"

#include <QTextCursor>

namespace RichText {

DbRichText::DbRichText(QWidget* parent) : PageEditor(parent), m_link(this)
{
    connect(&m_link, &Widgets::FieldLink::valueChanged, this, [this] { reload(false); });
    connect(&m_link, &Widgets::FieldLink::updatingRecord, this, [this] { commit(); });
    connect(document(), &QTextDocument::contentsChanged, this, &DbRichText::onContentsChanged);
    connect(this, &PageEditor::focusLeft, this, [this] { commit(); });
}

void DbRichText::setDataSource(Data::DataSource* source) { m_link.setDataSource(source); }
void DbRichText::setDataField(const QString& name) { m_link.setFieldName(name); }

void DbRichText::reload(bool force)
{
    const Data::Field* f = m_link.hasRow() ? m_link.field() : nullptr;
    const QByteArray bytes = f ? f->asBytes() : QByteArray();
    // A write of our own, or a post of the row, shows the same text: keep the
    // caret, the scroll and the undo steps.
    if (m_ownWrite)
        return;
    if (!force && bool(f) == m_shownRow && bytes == m_shownBytes && !isModified())
        return;
    m_loading = true;
    m_loaded = loadStored(bytes, *document());
    m_loading = false;
    m_shownBytes = bytes;
    m_shownRow = f != nullptr;
    setModified(false);
    updatePages();
    setTextCursor(QTextCursor(document())); // a text shows from its start
    emit reloaded();
}

void DbRichText::reset() { reload(true); }

void DbRichText::onContentsChanged()
{
    // The document tells of a change before it counts itself modified.
    if (m_loading || m_ownWrite)
        return;
    if (!beginRowEdit())
        reload(true);
}

bool DbRichText::markModified()
{
    if (!beginRowEdit())
        return false;
    setModified(true);
    return true;
}

// The first change of the text puts the row into editing; a master row without
// a detail row of this kind gets one.
bool DbRichText::beginRowEdit()
{
    Data::Query* q = m_link.dataSet();
    try {
        if (q && q->isActive() && !q->isEditing() && q->isEmpty() && !q->isReadOnly()
            && (!q->master() || q->master()->recNo() >= 0)) {
            m_ownWrite = true; // the new row shows what is typed, not an empty text
            q->append();
            m_ownWrite = false;
            m_shownRow = true;
            return true;
        }
    } catch (const std::exception&) {
        m_ownWrite = false;
        fail(std::current_exception());
        return false;
    }
    if (const std::exception_ptr refusal = m_link.beginUserEdit()) {
        fail(refusal);
        return false;
    }
    return true;
}

void DbRichText::fail(std::exception_ptr error) { Widgets::reportError(this, error); }

bool DbRichText::commit()
{
    if (!isModified() || m_loading || m_ownWrite || isReadOnly()) // nothing to write, or writing already
        return true;
    m_ownWrite = true;
    try {
        if (onSaveData)
            onSaveData();
        else
            m_link.write([this](Data::Field& f) { f.setAsBytes(RtfWriter::write(*document())); });
        m_ownWrite = false;
    } catch (const std::exception&) {
        m_ownWrite = false;
        fail(std::current_exception());
        return false;
    }
    const Data::Field* f = m_link.field();
    m_shownBytes = f ? f->asBytes() : QByteArray();
    m_shownRow = f != nullptr;
    setModified(false);
    return true;
}

} // namespace RichText
