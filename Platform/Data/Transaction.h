#pragma once

#include <functional>

namespace Data {

class Connection;

// One transaction for the life of a scope: begun when made, committed by
// commit(), rolled back when the scope is left without it (an exception or an
// early return), so a change of several statements lands whole or not at all.
//
//     Data::Transaction transaction(*connection);
//     ... the statements ...
//     transaction.commit();
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DbError when the server refuses; the transaction is rolled back then.
    void commit();

private:
    Connection& m_connection;
    bool m_open = true;
};

// Runs `work`, which holds a transaction of its own from start to commit, and
// runs it once more when the server rolled that transaction back for a write
// conflict (WriteConflict: a deadlock, or a cluster node's write that lost at
// COMMIT). Nothing of the first run is stored then, so only work that can be
// done again from its start (adding a new document or a copy, whose values are
// in memory) may go through here. A second conflict is thrown to the caller.
void runAgainOnConflict(const std::function<void()>& work);

} // namespace Data
