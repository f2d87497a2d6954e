#pragma once

#include "platform/db/Connection.h"

#include <QHash>

struct sqlite3;
struct sqlite3_stmt;

namespace qelta::db {

// SQLite session. The plant's schemas are files in one folder, attached under their names,
// so "QELTA_PCP.TABELA_PCP" works as written. The journal stays in rollback mode (not WAL):
// only then does a commit that touched several attached files stay atomic.
class SqliteConnection final : public Connection {
public:
    // Opens (creating when missing) the plant in `dataDir`.
    SqliteConnection(const QString& dataDir, const QString& user);
    // Borrows an open handle whose schemas are already attached.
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

    // Opens the handle the way the library expects it (used by hosts before adopting).
    static sqlite3* openHandle(const QString& dataDir, const QString& user);
    static QString fileOf(const QString& dataDir, const QString& schema);

private:
    sqlite3_stmt* prepare(const QString& sql);
    [[noreturn]] void fail(const QString& sql) const;
    void lockedStep(const char* statement, const QString& sql);

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_cache;
};

// Session state that PostgreSQL keeps on the server (current company, user name), kept per
// SQLite handle so every wrapper of one handle sees the same session.
struct SqliteSession {
    QString user;
    QVariant company;
};
SqliteSession& sqliteSession(sqlite3* db);

} // namespace qelta::db
