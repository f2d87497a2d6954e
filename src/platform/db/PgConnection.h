#pragma once

#include "platform/db/Connection.h"
#include "platform/db/SqlText.h"

#include <QHash>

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

    // Statements sent to a server by every session of this process (each execute() and script,
    // transaction control included), for the benchmarks' statements per box.
    static quint64 statementsSent();

private:
    const ParsedSql& parsed(const QString& sql);
    void dropPrepared();
    void trimPrepared();

    struct Prepared {
        QByteArray name;
        quint64 lastUse = 0;
    };
    PGconn* m_conn = nullptr;
    QHash<QString, ParsedSql> m_parsed;       // the layer's SQL as the server receives it
    QHash<QByteArray, Prepared> m_prepared;   // statement text and parameter types -> name
    quint64 m_useCount = 0;
};

} // namespace qelta::db
