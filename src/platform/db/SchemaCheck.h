#pragma once

#include "platform/db/Connection.h"

#include <QMap>
#include <QStringList>

namespace qelta::db {

// What a database holds of the reference schema: tables, their columns, indexes and sequences,
// each under a key ("coluna QELTA_PCP.LOTE_ENTRADA.PESO") with a description of its shape.
using SchemaCatalog = QMap<QString, QString>;

// Reads the catalog of the plant schemas of a database.
SchemaCatalog readCatalog(Connection& c);

// Compares the database with what its recorded schema version should hold and lists every
// difference in plain words ("falta a coluna ...", "sobra o índice ...", "difere ...").
// Nothing is changed: the reference is built beside it and thrown away (a temporary folder on
// SQLite, renamed schemas in a transaction that is rolled back on PostgreSQL).
QStringList checkSchema(Connection& c);

// The differences between a reference catalog and a database's.
QStringList compareCatalogs(const SchemaCatalog& expected, const SchemaCatalog& found);

} // namespace qelta::db
