#pragma once

#include "platform/db/Connection.h"
#include "platform/db/SqlText.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <libpq-fe.h>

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
    void setStatementTimeout(int ms) override;
    int statementTimeout() const override { return m_statementMs; }
    void setIdleInTransactionTimeout(int ms) override;
    void setSessionSetting(const QString& name, const QString& value) override;
    // The session was found lost and not yet opened again (the next statement tries).
    bool isLost() const { return m_lost; }

    // Opens a handle configured the way the library expects (used by hosts before adopting).
    static PGconn* openHandle(const QString& conninfo);

    // Statements sent to a server by every session of this process (each execute() and script,
    // transaction control included), for the benchmarks' statements per box.
    static quint64 statementsSent();

private:
    PGresult* answer();
    bool waitSocket(bool forWrite, const QDeadlineTimer& deadline) const;
    void cut(const QString& why);
    void noteLoss(PGTransactionStatusType before);
    void reconnect();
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
    // A lost session is opened again in place (the same handle) by the next statement, except
    // while its caller's transaction is still to be rolled back: that transaction is gone, and
    // nothing may run as if it went on.
    bool m_lost = false;
    bool m_lostInTransaction = false;
    int m_statementMs = 0;
    int m_idleMs = 0;
    QString m_cutReason;
    QByteArray m_sessionKey;                          // qelta.sessao: the session's rows are its own
    QList<QPair<QByteArray, QByteArray>> m_settings;  // set_config values to restore
};

} // namespace qelta::db
