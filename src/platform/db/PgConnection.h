#pragma once

#include "platform/db/Connection.h"

typedef struct pg_conn PGconn;

namespace qelta::db {

// PostgreSQL session over libpq. Schemas are real schemas; names are unquoted (folded to
// lower case), so the library's upper-case names work as written.
class PgConnection final : public Connection {
public:
    explicit PgConnection(const QString& conninfo);
    PgConnection(PGconn* adopted, const QString& conninfo);
    ~PgConnection() override;

    Backend backend() const override { return Backend::Postgres; }
    ResultSet execute(const QString& sql, const Params& params = {}) override;
    void executeScript(const QString& sql) override;
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    void* nativeHandle() const override { return m_conn; }

    // Opens a handle configured the way the library expects (used by hosts before adopting).
    static PGconn* openHandle(const QString& conninfo);

private:
    PGconn* m_conn = nullptr;
};

} // namespace qelta::db
