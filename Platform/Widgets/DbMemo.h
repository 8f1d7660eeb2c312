#pragma once

#include "Platform/Widgets/FieldLink.h"

#include <QPlainTextEdit>

namespace Data {
class DataSource;
}

namespace Widgets {

// A text box of several lines bound to a text field of the current row. It
// behaves as DbEdit does, except that Enter starts a new line and Tab moves on,
// so the text is written only when the box loses focus (or on commit()).
// Line breaks are stored as lineBreak() ("\r\n" unless set, the form the
// catalogue's text has always been kept in) and shown as plain line breaks.
// Typing and pasting stop where a text column ends (counting each line break as
// stored), and characters that Windows-1251 cannot hold are refused with a message.
class DbMemo : public QPlainTextEdit, public BoundControl {
    Q_OBJECT
public:
    explicit DbMemo(QWidget* parent = nullptr);

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name);
    QString dataField() const { return m_link.fieldName(); }

    void setLineBreak(const QString& lineBreak) { m_lineBreak = lineBreak; }
    QString lineBreak() const { return m_lineBreak; }

    // As DbEdit: the box's own switch, and whether the user can type now.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const;

    // The text shown, with "\n" line breaks; empty from the moment the dataset closes.
    QString text() const { return m_clearPending ? QString() : toPlainText(); }
    // Shows text and writes it into the field, putting the row into editing even
    // when nothing changes. Throws Data::DbError; the text then stays pending.
    void setFieldText(const QString& text);

    bool commit() override;
    bool isUserModified() const override { return m_userModified; }
    void reset();

signals:
    // The user left the control and what was typed is written: the place for a
    // window's own checks and corrections on leaving a field.
    void exited();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void reload();
    void display(const QString& text);
    void clearLater();
    void updateEditable();
    void onTextChanged();
    void write();
    void fail(std::exception_ptr error);
    // What of text may go in place of the selection: nothing when it holds a
    // character outside Windows-1251 (reported), else as much as the column has room for.
    QString admissible(const QString& text);
    int storedLength(const QString& text) const;

    FieldLink m_link;
    QString m_lineBreak = QStringLiteral("\r\n");
    bool m_readOnly = false;
    bool m_userModified = false;
    bool m_showing = false;
    bool m_clearPending = false; // the dataset closed: the text goes on the next turn
};

} // namespace Widgets
