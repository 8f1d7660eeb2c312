/*
 * Frees the client library's result sets and closes its prepared statements, as the handle types'
 * deleters.
 */
#include "Platform/Data/ResultHandles.h"

#include <mysql.h>

namespace Data {

void ResultFree::operator()(MYSQL_RES* result) const { mysql_free_result(result); }

void StatementClose::operator()(MYSQL_STMT* statement) const { mysql_stmt_close(statement); }

} // namespace Data
