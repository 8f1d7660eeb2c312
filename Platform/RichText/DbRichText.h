#pragma once

#include "Platform/RichText/PageEditor.h"
#include "Platform/RichText/TextFormat.h"
#include "Platform/Widgets/FieldLink.h"

#include <functional>

namespace Data {
class DataSource;
}

namespace RichText {

// The page editor bound to a rich-text field of the current row. It shows the
// field whenever the row changes (any stored kind: rich text, HTML or plain),
// puts the row into editing at the first change, and writes when it is left,
// when the dataset is about to post or settle its row, or on commit(): only
// when the text was changed. The writing itself is the owner's (onSaveData),
// which stores whatever columns go with the text; without one the field gets
// the rich text.
class DbRichText : public PageEditor, public Widgets::BoundControl {
    Q_OBJECT
public:
    explicit DbRichText(QWidget* parent = nullptr);

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name);
    QString dataField() const { return m_link.fieldName(); }
    Widgets::FieldLink& link() { return m_link; }

    // Writes the text into the row; throws Data::DbError.
    std::function<void()> onSaveData;

    // What was last loaded from the field.
    LoadResult lastLoad() const { return m_loaded; }

    // Marks the text changed by the program (a new page, a replaced text) and
    // puts the row into editing, starting one when there is none. False, with
    // the reason shown, when the row cannot be edited.
    bool markModified();

    bool commit() override;
    bool isUserModified() const override { return isModified(); }
    // Shows the field's value again, dropping the changes (Esc).
    void reset();

signals:
    // The text of another row (or the same row re-read) is now shown.
    void reloaded();

private:
    void reload(bool force);
    void onContentsChanged();
    bool beginRowEdit();
    void fail(std::exception_ptr error);

    Widgets::FieldLink m_link;
    LoadResult m_loaded;
    QByteArray m_shownBytes;
    bool m_shownRow = false;
    bool m_loading = false;
    bool m_ownWrite = false; // the row changes by our own doing: nothing to show anew
};

} // namespace RichText
