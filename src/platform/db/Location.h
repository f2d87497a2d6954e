#pragma once

#include "platform/db/Connection.h"

namespace qelta::db {

// Where the plant database is: an SQLite data folder or a PostgreSQL connection string.
struct Location {
    Backend backend = Backend::Sqlite;
    QString where;
    // For people and logs: the folder, or the connection string without its password.
    QString describe() const;
};

// The options --data-dir and --pg win over QELTA_DATA_DIR and QELTA_PG; without any, the
// SQLite plant in the user's data folder.
Location resolveLocation(const QString& dataDirOption, const QString& pgOption);
std::unique_ptr<Connection> open(const Location& location, const QString& user = {});

} // namespace qelta::db
