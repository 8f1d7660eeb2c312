#pragma once

#include <memory>

typedef struct st_mysql_res MYSQL_RES;
typedef struct st_mysql_stmt MYSQL_STMT;

namespace Data {

// Owners of the client library's result sets and prepared statements, so that
// every path out of a function, a thrown error included, gives them back.
struct ResultFree {
    void operator()(MYSQL_RES* result) const;
};
using ResultHandle = std::unique_ptr<MYSQL_RES, ResultFree>;

struct StatementClose {
    void operator()(MYSQL_STMT* statement) const;
};
using StatementHandle = std::unique_ptr<MYSQL_STMT, StatementClose>;

} // namespace Data
