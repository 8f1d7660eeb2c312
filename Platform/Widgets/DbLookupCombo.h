#pragma once

#include "Platform/Widgets/FieldLink.h"

#include <QComboBox>
#include <QVariant>

namespace Data {
class DataSource;
}

namespace Widgets {

// A combo box that stores a key in a field of the current row and shows the
// matching text of a list: the rows of another data source, each giving a key
// (keyField) and the text shown for it (listField), in the list dataset's order.
// The list is read without moving the list dataset's current row and is read
// again when its rows change.
//
// A key that no list row has shows as an empty box. In ChoiceOnly mode the user
// picks from the list; in ChoiceOrTyping mode the user may also type, and on
// leaving the box (or Enter) the text is looked up in the list, exactly first,
// then ignoring case and outer spaces (the box completes a typed beginning from
// the list as the user types): a match writes its key and shows the list's
// spelling; no match writes NULL and leaves the typed text shown, which
// isTextUnmatched() then reports. An empty box writes NULL.
//
// A pick is written at once; typing puts the row into editing at the first
// keystroke, as DbEdit does.
class DbLookupCombo : public QComboBox, public BoundControl {
    Q_OBJECT
public:
    enum class Mode { ChoiceOnly, ChoiceOrTyping };

    explicit DbLookupCombo(QWidget* parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name);
    QString dataField() const { return m_link.fieldName(); }

    void setListSource(Data::DataSource* source, const QString& keyField, const QString& listField);
    Data::DataSource* listSource() const { return m_list.dataSource(); }
    QString keyField() const { return m_list.fieldName(); }
    QString listField() const { return m_listField; }

    // The box's own read-only switch; canModify() says whether the user can pick now.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const;

    // The text shown: the list text of the stored key, or what the user typed.
    QString text() const { return currentText(); }
    // The key the field holds; null when the field is NULL or the row is missing.
    QVariant keyValue() const;
    // Typed text that names no list row (never in ChoiceOnly mode).
    bool isTextUnmatched() const;

    // Writes the key (null writes NULL) and shows its list text, putting the row
    // into editing even when the key does not change. Throws Data::DbError.
    void setKeyValue(const QVariant& key);

    bool commit() override;
    bool isUserModified() const override { return m_userModified; }
    // Shows the field's value again, dropping what the user typed.
    void reset();

signals:
    // The user left the control and what was typed is written: the place for a
    // window's own checks and corrections on leaving a field.
    void exited();

protected:
    void showPopup() override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int matchIndex(const QString& text) const;
    void rebuildList();
    void reload();
    void updateEditable();
    void onActivated(int index);
    void onTextEdited();
    void fail(std::exception_ptr error);

    FieldLink m_link;
    FieldLink m_list;   // bound to the list's key field
    QString m_listField;
    Mode m_mode = Mode::ChoiceOnly;
    bool m_readOnly = false;
    bool m_userModified = false;
};

} // namespace Widgets
