/*
 * Holds the dataset a DataSource points to, and emits dataSetChanged only when setDataSet swaps in
 * a different pointer, null included.
 */
#include "Platform/Data/DataSource.h"

#include "Platform/Data/Query.h"

namespace Data {

DataSource::DataSource(Query* dataSet, QObject* parent) : QObject(parent), m_dataSet(dataSet) {}

void DataSource::setDataSet(Query* dataSet)
{
    // Setting the same pointer again emits nothing, so listeners hear only of real changes.
    if (dataSet == m_dataSet)
        return;
    m_dataSet = dataSet;
    emit dataSetChanged();
}

} // namespace Data
