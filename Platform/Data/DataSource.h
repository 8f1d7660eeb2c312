#pragma once

#include <QObject>

namespace Data {

class Query;

// What controls and detail datasets bind to: a named link to one dataset, so the
// dataset behind a window's controls can be swapped in one place.
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(Query* dataSet = nullptr, QObject* parent = nullptr);

    void setDataSet(Query* dataSet);
    Query* dataSet() const { return m_dataSet; }

signals:
    void dataSetChanged();

private:
    Query* m_dataSet;
};

} // namespace Data
