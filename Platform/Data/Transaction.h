#pragma once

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

} // namespace Data
