#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/Database.h"

namespace qelta::scheduling {

// A query on the library's connection ("Data_Base"), as every screen's query: it follows the
// connection when the host hands over another one.
inline db::DataSet* consultaDaBiblioteca(QObject* parent = nullptr) {
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        return new db::DataSet(*database, parent);
    return new db::DataSet(
        []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); }, parent);
}

} // namespace qelta::scheduling
