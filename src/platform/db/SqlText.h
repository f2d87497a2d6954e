#pragma once

#include <QString>
#include <QStringList>

namespace qelta::db {

enum class Backend { Sqlite, Postgres };

// A statement with its named parameters (":name") turned into the backend's positional
// placeholders. Names are matched without regard to case; a name used twice is one parameter.
// "::" outside quotes and comments stands for a literal colon.
struct ParsedSql {
    QString text;      // statement as the backend receives it
    QStringList names; // upper-cased parameter names, index i is placeholder i + 1
};

// On SQLite the text also has its schema-qualified names mapped as `sqliteNames` does.
ParsedSql parseSql(const QString& sql, Backend backend);

// The embedded plant keeps every schema's tables in one SQLite file: "SCHEMA.TABLE" (also
// inside "SCHEMA.TABLE.COLUMN") is written there as "SCHEMA__TABLE". Text inside literals,
// quoted identifiers and comments is left alone, and so are parameters.
QString sqliteNames(const QString& sql);
QString sqliteTableName(const QString& schema, const QString& table);

// The names of the parameters of a statement, in order of first appearance (as written).
QStringList parameterNames(const QString& sql);

} // namespace qelta::db
