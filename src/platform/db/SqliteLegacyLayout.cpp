/*
 * Turns a folder of per-schema SQLite files into one plant file. moveLegacyLayout drives the work
 * under a lock file: it reads the old schema version, builds a new plant in a `.moving` subfolder,
 * has copySchema pull in the old rows through an attached database, and renames the result into
 * place. The old files are put aside only after that rename. SQL errors raised through run and
 * column leave as DbError.
 */
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/SqliteConnection.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <sqlite3.h>

namespace qelta::db {

namespace {

QString legacyFile(const QString& dataDir, const QString& schema) {
    return QDir(dataDir).filePath(schema.toLower() + QStringLiteral(".db"));
}

// qelta.db stands for the whole old layout: once it has been put aside, the folder no longer
// counts as old, whichever other schema files remain.
bool hasLegacyLayout(const QString& dataDir) {
    return QFile::exists(legacyFile(dataDir, QStringLiteral("QELTA")));
}

QString quoted(const QString& name) {
    return QLatin1Char('"') + QString(name).replace(u'"', QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Runs SQL on the raw handle: the names here are already the plant file's own.
void run(sqlite3* db, const QString& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errmsg(db));
        sqlite3_free(err);
        throw DbError(msg, QString::number(sqlite3_extended_errcode(db)), sql);
    }
}

// First column of the result as text. A NULL becomes an empty string, so MAX(VERSAO) over an empty
// table reads as version 0 in legacyVersion.
QStringList column(sqlite3* db, const QString& sql) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        throw DbError(QString::fromUtf8(sqlite3_errmsg(db)), QString::number(sqlite3_extended_errcode(db)),
                      sql);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
    sqlite3_finalize(st);
    return out;
}

int legacyVersion(const QString& dataDir) {
    sqlite3* db = nullptr;
    const QByteArray file = legacyFile(dataDir, QStringLiteral("QELTA")).toUtf8();
    int version = 0;
    if (sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const QStringList v = column(db, QStringLiteral("SELECT MAX(VERSAO) FROM SCHEMA_VERSION"));
        version = v.isEmpty() ? 0 : v.first().toInt();
    }
    // Needed after a failed open too, because SQLite can hand out a handle that carries only the
    // error.
    sqlite3_close(db);
    return version;
}

// Copies every table of one old schema file into the new plant file, replacing what the
// schema steps put there (sequence rows, seed rows) by the old rows.
void copySchema(sqlite3* db, const QString& dataDir, const QString& schema) {
    const QString file = legacyFile(dataDir, schema);
    if (!QFile::exists(file))
        return;
    run(db,
        QStringLiteral("ATTACH DATABASE %1 AS legacy")
            .arg(QLatin1Char('\'') + QString(file).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'')));
    try {
        run(db, QStringLiteral("BEGIN IMMEDIATE"));
        const QStringList tables = column(
            db,
            QStringLiteral(
                "SELECT name FROM legacy.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (const QString& table : tables) {
            const QString target = sqliteTableName(schema, table);
            const QStringList targetColumns =
                column(db, QStringLiteral("SELECT name FROM pragma_table_info(%1)").arg(quoted(target)));
            if (targetColumns.isEmpty()) {
                // A table of the site's own: keep its rows under its new name.
                run(db, QStringLiteral("CREATE TABLE main.%1 AS SELECT * FROM legacy.%2")
                            .arg(quoted(target), quoted(table)));
                continue;
            }
            // Columns are matched by name, so their order may differ. With old columns A, B, C and
            // target columns a, c, D, the list is "A", "C": B is not copied and D takes its
            // default.
            QStringList common;
            const QStringList old = column(
                db, QStringLiteral("SELECT name FROM pragma_table_info(%1, 'legacy')").arg(quoted(table)));
            for (const QString& c : old)
                if (targetColumns.contains(c, Qt::CaseInsensitive))
                    common.append(quoted(c));
            const QString list = common.join(QStringLiteral(", "));
            run(db, QStringLiteral("DELETE FROM main.%1").arg(quoted(target)));
            run(db, QStringLiteral("INSERT INTO main.%1 (%2) SELECT %2 FROM legacy.%3")
                        .arg(quoted(target), list, quoted(table)));
        }
        run(db, QStringLiteral("COMMIT"));
    } catch (...) {
        // The rollback comes first because SQLite refuses to detach a database still in use by a
        // transaction. Both calls bypass run so that a second failure cannot replace the exception
        // being rethrown.
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "DETACH DATABASE legacy", nullptr, nullptr, nullptr);
        throw;
    }
    run(db, QStringLiteral("DETACH DATABASE legacy"));
}

void removeFileSet(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

void putLegacyFilesAside(const QString& dataDir) {
    QDir dir(dataDir);
    dir.mkpath(QStringLiteral("old-layout"));
    QStringList files{QStringLiteral("plant.db"), QStringLiteral("plant.db-journal")};
    for (const QString& schema : schemaNames()) {
        files.append(schema.toLower() + QStringLiteral(".db"));
        files.append(schema.toLower() + QStringLiteral(".db-journal"));
    }
    for (const QString& f : files)
        if (dir.exists(f)) {
            // QDir::rename does not overwrite, so a file of that name already put aside has to go
            // first.
            dir.remove(QStringLiteral("old-layout/") + f);
            dir.rename(f, QStringLiteral("old-layout/") + f);
        }
}

} // namespace

void moveLegacyLayout(const QString& dataDir) {
    if (!hasLegacyLayout(dataDir))
        return;
    QLockFile lock(QDir(dataDir).filePath(QStringLiteral(".layout.lock")));
    // Zero turns off expiry by age. With the default of 30 seconds, a waiting process could break
    // the lock during a long copy.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw DbError(QStringLiteral("Não foi possível bloquear a pasta de dados %1").arg(dataDir));
    // Another process may have finished the move while this one waited for the lock.
    if (!hasLegacyLayout(dataDir))
        return;
    if (QFile::exists(SqliteConnection::fileOf(dataDir))) {
        // Moved earlier; only the renaming of the old files was left undone.
        putLegacyFilesAside(dataDir);
        return;
    }
    const int version = legacyVersion(dataDir);
    if (version == 0) {
        // Never got a schema: nothing to keep.
        putLegacyFilesAside(dataDir);
        return;
    }
    // The new file is built beside the old ones under another name and takes its place in one
    // rename, so an interrupted move leaves the old layout as it was.
    const QString work = QDir(dataDir).filePath(QStringLiteral(".moving"));
    // Leftovers of an interrupted run must not be mixed into the new build.
    QDir(work).removeRecursively();
    QDir().mkpath(work);
    {
        auto fresh = Connection::openSqlite(work, QStringLiteral("QELTA"));
        Schema::upgrade(*fresh, version);
        auto* db = static_cast<sqlite3*>(fresh->nativeHandle());
        run(db, QStringLiteral("PRAGMA foreign_keys=OFF"));
        for (const QString& schema : schemaNames())
            copySchema(db, dataDir, schema);
        // Only the main file is renamed below; rows still sitting in the write-ahead log would be
        // left behind.
        run(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    if (!QFile::rename(SqliteConnection::fileOf(work), SqliteConnection::fileOf(dataDir)))
        throw DbError(QStringLiteral("Não foi possível mover o banco de dados para %1")
                          .arg(SqliteConnection::fileOf(dataDir)));
    removeFileSet(SqliteConnection::fileOf(work));
    QDir(work).removeRecursively();
    putLegacyFilesAside(dataDir);
}

} // namespace qelta::db
