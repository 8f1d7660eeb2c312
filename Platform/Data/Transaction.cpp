#include "Platform/Data/Transaction.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"

namespace Data {

Transaction::Transaction(Connection& connection) : m_connection(connection) { m_connection.begin(); }

Transaction::~Transaction()
{
    if (!m_open)
        return;
    try {
        m_connection.rollback();
    } catch (...) {
        // Left by an exception already, or by a lost session that dropped the
        // transaction itself: the error that got us here is the one to report.
    }
}

void Transaction::commit()
{
    m_open = false;
    m_connection.commit();
}

void runAgainOnConflict(const std::function<void()>& work)
{
    try {
        work();
    } catch (const WriteConflict&) {
        // The other transaction has its rows now; ours goes after it.
        work();
    }
}

} // namespace Data
