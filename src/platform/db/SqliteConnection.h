#pragma once

#include "platform/db/Connection.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

namespace qelta::db {

// SQLite session on the embedded plant: one file ("plant.sqlite" in the data folder) holding
// every schema's tables. Statements keep their "SCHEMA.TABLE" names; this layer maps them to
// the table's name in the file (see `sqliteNames`) when it prepares a statement. WAL journal
// with synchronous commits: readers and the writer never wait for each other.
class SqliteConnection final : public Connection {
public:
    // Opens (creating when missing) the plant in `dataDir`.
    SqliteConnection(const QString& dataDir, const QString& user);
    // Borrows an open handle of the plant file (opened by `openHandle`).
    SqliteConnection(sqlite3* adopted, const QString& dataDir);
    ~SqliteConnection() override;

    Backend backend() const override { return Backend::Sqlite; }
    ResultSet execute(const QString& sql, const Params& params = {}) override;
    void executeScript(const QString& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void* nativeHandle() const override { return m_db; }

    // Opens the handle the way the library expects it (used by hosts before adopting). A data
    // folder still in the old layout (one file per schema) is moved into the one file first.
    static sqlite3* openHandle(const QString& dataDir, const QString& user);
    // The plant file of a data folder.
    static QString fileOf(const QString& dataDir);

private:
    struct Prepared {
        ParsedSql parsed;
        sqlite3_stmt* statement = nullptr; // null for a script of several statements
    };
    const Prepared& prepare(const QString& sql);
    [[noreturn]] void fail(const QString& sql) const;
    void lockedStep(const char* statement, const QString& sql);

    sqlite3* m_db = nullptr;
    QHash<QString, Prepared> m_cache;
};

// Session state that PostgreSQL keeps on the server (current company, user name), kept per
// SQLite handle so every wrapper of one handle sees the same session.
struct SqliteSession {
    QString user;
    QVariant company;
    QHash<QString, QVariant> variables; // package variables of the stored code, by full name
};
SqliteSession& sqliteSession(sqlite3* db);

// Moves a data folder of the old layout (one file per schema, attached by name) into the
// plant file, keeping every row, and leaves the old files in "old-layout" beside it. Does
// nothing for a folder already in the one-file layout.
void moveLegacyLayout(const QString& dataDir);

} // namespace qelta::db
