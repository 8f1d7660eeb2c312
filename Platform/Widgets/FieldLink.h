#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <vector>

class QFocusEvent;
class QWidget;

namespace Data {
class DataSource;
class Field;
class Query;
}

namespace Widgets {

// Binds one control to one field of the dataset behind a data source and tells
// the control when to read it again. The field is looked up by name each time,
// because a dataset may replace its Field objects when it is opened on a
// statement of another shape. It follows the data source being pointed at
// another dataset and the dataset being destroyed.
class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);
    ~FieldLink() override;

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const;
    void setFieldName(const QString& name);
    QString fieldName() const { return m_fieldName; }
    // The field as the user knows it (the caption of its label), which messages
    // about its values name; the field's own name until set.
    void setDisplayName(const QString& name) { m_displayName = name; }
    QString displayName() const { return m_displayName.isEmpty() ? m_fieldName : m_displayName; }

    // Null when there is no data source or dataset, or the dataset is gone.
    Data::Query* dataSet() const;
    // Null when the dataset is closed or has no such field.
    Data::Field* field() const;
    // The dataset is open and stands on a row (an existing one or one being inserted).
    bool hasRow() const;
    // The user may change the field: it exists on a row and the dataset is not read-only.
    bool canModify() const;

    // Puts the dataset into its editing state (edit() when it is browsing) and runs
    // assign on the field. The link's own notifications are held back meanwhile, so
    // the control does not reread a value it is busy writing. Throws Data::DbError
    // (no field, read-only dataset, a value the field refuses).
    void write(const std::function<void(Data::Field&)>& assign);
    // Throws the Data::DbError with which the field would refuse text, naming the
    // field by its display name; nothing when the field can hold text.
    void checkText(const Data::Field& field, const QString& text) const;
    // Only the editing state, for a control whose user has started typing.
    void edit();
    // The same, for the first keystroke: nothing when the row is being edited
    // already. The dataset's refusal, as thrown, when it refuses; null otherwise.
    std::exception_ptr beginUserEdit();

signals:
    // The value shown may differ now: another row, rows re-read, the row posted,
    // this field written by someone else, the data source or field name changed.
    void valueChanged();
    // The set of rows may differ: what a list control rebuilds itself from.
    void rowsChanged();
    // The dataset's state changed; whether the field can be modified may differ.
    void stateChanged();
    // The dataset is about to post or settle its row (Query::updatingRecord).
    void updatingRecord();

private:
    class Hold;
    void attach();
    void detach();
    void onFieldChanged(int column);
    void onRowChanged(int position);

    QPointer<Data::DataSource> m_source;
    QPointer<Data::Query> m_dataSet;
    QString m_fieldName;
    QString m_displayName;
    std::vector<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_sourceConnection;
    int m_holds = 0;
};

// What every bound edit control offers besides its widget: a way to write what
// the user typed but has not yet left.
class BoundControl {
public:
    virtual ~BoundControl() = default;
    // Writes the user's pending change, if any. False when the write failed; the
    // failure has then been reported and the user's text is still in the control.
    virtual bool commit() = 0;
    virtual bool isUserModified() const = 0;
};

// Commits the pending change of every bound control inside root (root included),
// so that a command run by a shortcut, which moves no focus, still sees what the
// user typed. False when any write failed.
bool commitPendingEdits(QWidget* root);

// Whether losing the focus means the user left the control, so that what was
// typed is to be written: not when a popup of the control's own takes the focus,
// nor when its window is being hidden or destroyed (a closing window drops, as a
// cancel does, what was not yet written).
bool leavesControl(const QWidget* control, const QFocusEvent* event);

} // namespace Widgets
