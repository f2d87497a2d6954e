/*
 * Opens, borrows and duplicates database sessions for both backends, and implements the guard that
 * makes units of work atomic. The factories pick the concrete connection class, from the caller's
 * choice, a host handle's kind or another session's backend. Transaction guards on one connection
 * share its m_savepoints counter, which names nested savepoints, so guards must end in the reverse
 * order of their creation.
 */
#include "platform/db/Connection.h"

#include "platform/db/DbError.h"

#include "platform/db/PgConnection.h"
#include "platform/db/SqliteConnection.h"
#include "platform/settings/Settings.h"
#include "qelta/host_handle.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace qelta::db {

const SessionLimits& SessionLimits::installation() {
    static const SessionLimits limits = [] {
        SessionLimits l;
        const auto read = [](const char* key, int fallback) {
            bool ok = false;
            const int v = settings::value(QLatin1String("database/") + QLatin1String(key)).trimmed().toInt(&ok);
            // Missing, non-numeric or negative text keeps the default from the struct: "5s" and
            // "-1" are both ignored, while 0 is accepted.
            return ok && v >= 0 ? v : fallback;
        };
        l.connectSeconds = read("connect_timeout", l.connectSeconds);
        l.keepaliveIdleSeconds = read("keepalive_idle", l.keepaliveIdleSeconds);
        l.keepaliveIntervalSeconds = read("keepalive_interval", l.keepaliveIntervalSeconds);
        l.keepaliveCount = read("keepalive_count", l.keepaliveCount);
        l.tcpUserTimeoutMs = read("tcp_user_timeout", l.tcpUserTimeoutMs);
        l.statementMs = read("statement_timeout", l.statementMs);
        l.idleInTransactionMs = read("idle_in_transaction_timeout", l.idleInTransactionMs);
        return l;
    }();
    return limits;
}

std::unique_ptr<Connection> Connection::openSqlite(const QString& dataDir, const QString& user) {
    return std::make_unique<SqliteConnection>(dataDir, user);
}

std::unique_ptr<Connection> Connection::openPostgres(const QString& conninfo) {
    return std::make_unique<PgConnection>(conninfo);
}

std::unique_ptr<Connection> Connection::adopt(const QeltaHostHandle& handle) {
    // A struct smaller than expected would lack fields read below; a larger one is accepted.
    if (handle.struct_size < sizeof(QeltaHostHandle) || !handle.native)
        throw DbError(QStringLiteral("invalid host connection handle"));
    const QString info = handle.connect ? QString::fromUtf8(handle.connect) : QString();
    switch (handle.kind) {
    case QELTA_DB_SQLITE:
        return std::make_unique<SqliteConnection>(static_cast<sqlite3*>(handle.native), info);
    case QELTA_DB_POSTGRESQL:
        return std::make_unique<PgConnection>(static_cast<PGconn*>(handle.native), info);
    default:
        throw DbError(QStringLiteral("unknown database kind %1 in host handle").arg(handle.kind));
    }
}

std::unique_ptr<Connection> Connection::openLike(const Connection& other) {
    if (other.backend() == Backend::Sqlite) {
        // The folder alone does not say who the user is, so the name is taken from the state kept
        // for the open handle.
        const auto* handle = static_cast<sqlite3*>(other.nativeHandle());
        return openSqlite(other.connectInfo(), sqliteSession(const_cast<sqlite3*>(handle)).user);
    }
    return openPostgres(other.connectInfo());
}

void Connection::setSessionSetting(const QString& name, const QString& value) {
    execute(QStringLiteral("SELECT set_config(:n, :v, false)"),
            {{QStringLiteral("n"), name}, {QStringLiteral("v"), value}});
}

Transaction::Transaction(Connection& c) : m_conn(c) {
    if (!c.inTransaction()) {
        // A fresh transaction has no savepoints, so numbering restarts: the first nested guard is
        // qelta_sp1, one inside it qelta_sp2.
        c.m_savepoints = 0;
        c.begin();
        return;
    }
    m_savepoint = QStringLiteral("qelta_sp%1").arg(++c.m_savepoints);
    try {
        c.execute(QStringLiteral("SAVEPOINT ") + m_savepoint);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the count is put back here.
        --c.m_savepoints;
        throw;
    }
}

Transaction::~Transaction() {
    if (!m_done) {
        // An exception must not leave a destructor, which may already be running because of
        // another one.
        try {
            undo();
        } catch (...) {
        }
    }
}

void Transaction::undo() {
    // Set first, so that a rollback that throws is not attempted again by the destructor.
    m_done = true;
    if (isOuter()) {
        m_conn.rollback();
        return;
    }
    --m_conn.m_savepoints;
    // If the transaction has already ended, its savepoints went with it. Otherwise rolling back to
    // a savepoint leaves it defined, and RELEASE is what removes it.
    if (m_conn.inTransaction()) {
        m_conn.execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        m_conn.execute(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
    }
}

void Transaction::commit() {
    if (m_done)
        return;
    if (isOuter()) {
        m_conn.commit();
    } else {
        m_conn.execute(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        --m_conn.m_savepoints;
    }
    // Reached only on success: when the commit or release throws, the destructor still undoes the
    // work.
    m_done = true;
}

} // namespace qelta::db
