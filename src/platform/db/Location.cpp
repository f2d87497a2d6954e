/*
 * Settles which backend holds the plant database and where, then opens it or describes it, with
 * the chosen backend deciding whether `where` is read as a folder or a connection string.
 */
#include "platform/db/Location.h"

#include <QDir>
#include <QStandardPaths>
#include <libpq-fe.h>

namespace qelta::db {

QString Location::describe() const {
    if (backend == Backend::Sqlite)
        return QStringLiteral("SQLite em %1").arg(QDir(where).absolutePath());
    QString shown;
    char* err = nullptr;
    PQconninfoOption* options = PQconninfoParse(where.toUtf8().constData(), &err);
    // The unparsed string is left out of the text, since its password cannot be told apart.
    if (!options) {
        PQfreemem(err);
        return QStringLiteral("PostgreSQL");
    }
    // The array ends at a null keyword; options the string does not set have a null val.
    for (PQconninfoOption* o = options; o->keyword; ++o)
        if (o->val && *o->val && qstrcmp(o->keyword, "password") != 0)
            shown += QStringLiteral(" %1=%2").arg(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(options);
    return QStringLiteral("PostgreSQL") + shown;
}

// PostgreSQL is tested first among options, then among variables: a data folder option with
// QELTA_PG set still gives SQLite.
Location resolveLocation(const QString& dataDirOption, const QString& pgOption) {
    if (!pgOption.isEmpty())
        return {Backend::Postgres, pgOption};
    if (!dataDirOption.isEmpty())
        return {Backend::Sqlite, dataDirOption};
    if (const QString pg = qEnvironmentVariable("QELTA_PG"); !pg.isEmpty())
        return {Backend::Postgres, pg};
    if (const QString dir = qEnvironmentVariable("QELTA_DATA_DIR"); !dir.isEmpty())
        return {Backend::Sqlite, dir};
    return {Backend::Sqlite,
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath(QStringLiteral("qelta"))};
}

// `user` is passed on for SQLite only.
std::unique_ptr<Connection> open(const Location& location, const QString& user) {
    if (location.backend == Backend::Sqlite)
        return Connection::openSqlite(location.where, user);
    return Connection::openPostgres(location.where);
}

} // namespace qelta::db
