#pragma once

struct sqlite3;

namespace qelta::db {

// Registers on a SQLite handle the helper functions that PostgreSQL gets from the schema
// script, with the same names and meaning: qelta_sysdate(), qelta_user(), qelta_get_empresa(),
// qelta_uid(), nvl(a, b), lpad/rpad, and upper/lower with full Unicode case mapping.
void registerSqliteFunctions(sqlite3* db);

} // namespace qelta::db
