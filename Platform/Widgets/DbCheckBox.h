#pragma once

#include "Platform/Widgets/FieldLink.h"

#include <QCheckBox>

namespace Data {
class DataSource;
}

namespace Widgets {

// A check box bound to an integer flag of the current row: marked writes 1,
// clear writes 0, always as integers. Any non-zero value shows as marked, NULL
// as clear. A click by the user puts the row into editing and writes at once;
// a click that cannot be written leaves the box as it was and is reported.
class DbCheckBox : public QCheckBox, public BoundControl {
    Q_OBJECT
public:
    explicit DbCheckBox(QWidget* parent = nullptr);
    explicit DbCheckBox(const QString& text, QWidget* parent = nullptr);

    void setDataSource(Data::DataSource* source);
    Data::DataSource* dataSource() const { return m_link.dataSource(); }
    void setDataField(const QString& name);
    QString dataField() const { return m_link.fieldName(); }

    // The box's own read-only switch; canModify() says whether a click changes it now.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const;

    // Marks or clears the box and writes 1 or 0, putting the row into editing even
    // when the value does not change. Throws Data::DbError.
    void setFieldChecked(bool checked);

    // Nothing is ever pending: a click is written at once.
    bool commit() override { return true; }
    bool isUserModified() const override { return false; }

protected:
    void nextCheckState() override;

private:
    void reload();
    void write(bool checked);

    FieldLink m_link;
    bool m_readOnly = false;
};

} // namespace Widgets
