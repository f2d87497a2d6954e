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

ParsedSql parseSql(const QString& sql, Backend backend);

// The names of the parameters of a statement, in order of first appearance (as written).
QStringList parameterNames(const QString& sql);

} // namespace qelta::db
