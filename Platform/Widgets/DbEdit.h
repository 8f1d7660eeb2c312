#pragma once

#include "Platform/Widgets/FieldLink.h"

#include <QLineEdit>

namespace Data {
class DataSource;
class Field;
}

namespace Widgets {

// A one-line edit box bound to a field of the current row.
//
// It shows the field as text and follows the dataset: other rows, posts, cancels,
// open and close. The user's first keystroke puts the dataset into its editing
// state; the text is written when the box loses focus or on Enter, and Esc takes
// back what was typed. The user cannot type while the box or the dataset is
// read-only, the dataset is closed or has no row.
//
// A value the field refuses (a number field given letters, say) goes to the
// error sink (Widgets::reportError), naming the field by its display name, as
// does any other failure of a write (a lost connection keeps its kind); the
// user's text stays in the box, still pending.
// The box takes no more characters than a text column holds, and refuses, with a
// message, characters that Windows-1251 cannot hold.
class DbEdit : public QLineEdit, public BoundControl {
    Q_OBJECT
public:
    explicit DbEdit(QWidget* parent = nullptr);

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name);
    QString dataField() const { return m_link.fieldName(); }
    // The field as the user knows it, for messages (see FieldLink).
    void setDisplayName(const QString& name) { m_link.setDisplayName(name); }
    QString displayName() const { return m_link.displayName(); }

    // The box's own read-only switch. isReadOnly() answers this switch alone;
    // canModify() says whether the user can type now.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const;

    // Shows text and writes it into the field, putting the row into editing even
    // when the text is what the field already holds: how the program changes a
    // bound box. (QLineEdit::setText only changes what is shown.) Throws
    // Data::DbError when the row cannot be edited or the field refuses the text;
    // the text then stays shown and pending.
    void setFieldText(const QString& text);

    bool commit() override;
    bool isUserModified() const override { return m_userModified; }
    // Shows the field's value again, dropping what the user typed.
    void reset();

signals:
    // The user left the control and what was typed is written: the place for a
    // window's own checks and corrections on leaving a field.
    void exited();

protected:
    // The field's value as the box shows it, and text written into the field.
    virtual QString textOf(const Data::Field& field) const;
    virtual void assign(Data::Field& field, const QString& text) const;
    // Throws the field's refusal of text, naming the field by its display name.
    void checkText(const Data::Field& field, const QString& text) const { m_link.checkText(field, text); }

    // For a value the user picked in a popup of the box: shown, then written.
    void pickText(const QString& text);

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reload();
    void updateEditable();
    void onTextEdited();
    void fail(std::exception_ptr error);

    FieldLink m_link;
    bool m_readOnly = false;
    bool m_userModified = false;
};

} // namespace Widgets
