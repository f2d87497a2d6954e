#pragma once

#include "platform/db/Dialect.h"
#include "platform/db/SqlText.h"
#include "platform/db/Values.h"

#include <QString>
#include <memory>

struct QeltaHostHandle;

namespace qelta::db {

// The installation's time limits for server sessions (settings "database/..."), read once.
struct SessionLimits {
    int connectSeconds = 5;          // database/connect_timeout: to reach the server and log in
    int keepaliveIdleSeconds = 5;    // database/keepalive_idle: silence before the first probe
    int keepaliveIntervalSeconds = 2; // database/keepalive_interval: between probes
    int keepaliveCount = 2;          // database/keepalive_count: probes unanswered before the end
    int tcpUserTimeoutMs = 9000;     // database/tcp_user_timeout: data sent and never acknowledged
    int statementMs = 5000;          // database/statement_timeout: the station's statements
    int idleInTransactionMs = 30000; // database/idle_in_transaction_timeout: box-writing sessions
    static const SessionLimits& installation();
};

// One database session. Statements use named parameters (":name") and run in autocommit
// unless a transaction is open. Errors are thrown as DbError with the server's raw text.
class Connection {
public:
    virtual ~Connection() = default;

    virtual Backend backend() const = 0;
    const Dialect& dialect() const { return Dialect::of(backend()); }

    // Runs one statement (SQLite also accepts a script of several when no rows are wanted).
    virtual ResultSet execute(const QString& sql, const Params& params = {}) = 0;
    // Runs a script as written, without parameter scanning (schema files, function bodies).
    virtual void executeScript(const QString& sql) = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    // The native handle (sqlite3* or PGconn*), for handing to another layer.
    virtual void* nativeHandle() const = 0;
    // True when the handle belongs to someone else: it is never closed here.
    bool isAdopted() const { return m_adopted; }
    // How to open another session to the same database (a folder or a libpq string).
    const QString& connectInfo() const { return m_connectInfo; }
    // Replaces what connectInfo() says (a session opened with a password keeps it out of here).
    void setConnectInfo(const QString& info) { m_connectInfo = info; }

    // Time limits of a server session (0: none). A statement limit is the server's
    // statement_timeout, and the layer itself waits that long plus a margin for an answer
    // before it gives the session up as lost (a frozen server or a dead path answers nothing).
    // The idle-in-transaction limit ends a session that holds a transaction open and idle.
    // Both are kept across a reconnection. An embedded plant has no server: nothing to limit.
    virtual void setStatementTimeout(int /*ms*/) {}
    virtual int statementTimeout() const { return 0; }
    virtual void setIdleInTransactionTimeout(int /*ms*/) {}
    // A setting of the server session (set_config) kept across a reconnection: the role, the
    // company, package variables.
    virtual void setSessionSetting(const QString& name, const QString& value);

    // Opens a new session of its own.
    static std::unique_ptr<Connection> openSqlite(const QString& dataDir, const QString& user = {});
    static std::unique_ptr<Connection> openPostgres(const QString& conninfo);
    // Borrows a handle someone else opened; the handle stays open when this object dies.
    static std::unique_ptr<Connection> adopt(const QeltaHostHandle& handle);
    // Opens a second session like `other` (same database, same user).
    static std::unique_ptr<Connection> openLike(const Connection& other);

protected:
    friend class Transaction;
    int m_savepoints = 0; // savepoints open inside the current transaction
    bool m_adopted = false;
    QString m_connectInfo;
};

// The one way to make a unit of work atomic. Outside a transaction it begins one and commits
// or rolls it back; inside one (a caller's) it is a savepoint of it, so its rollback undoes
// only its own statements and its commit leaves the caller's transaction to the caller.
// Destroyed without commit(), it rolls back what it started.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();
    // Undoes what this guard started now (also what the destructor does without commit()).
    void rollback() {
        if (!m_done)
            undo();
    }
    // True when this guard began the transaction (false: a savepoint of the caller's).
    bool isOuter() const { return m_savepoint.isEmpty(); }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    void undo();
    Connection& m_conn;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace qelta::db
