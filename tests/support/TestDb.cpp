/*
 * Gives each test a plant database of its own and removes it afterwards. An SQLite plant begins as
 * a file copy of a template, a PostgreSQL one as a CREATE DATABASE under a name no other test
 * process is using. Both then take the same path: open the connection, run the schema upgrade, and
 * keep the connect info so that a second session can reach the same data. The fixture builds one
 * such database in SetUp for each test.
 */
#include "TestDb.h"

#include "platform/db/Schema.h"
#include "platform/db/SqliteConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <unistd.h>

namespace qelta::test {

namespace {
// Joined to the process id in the database name: the second PostgreSQL database of process 4242 is
// qelta_t_4242_1.
std::atomic<int> counter{0};

QString serverInfo() { return qEnvironmentVariable("QELTA_TEST_PG"); }

// A folder holding an SQLite plant with the full schema, copied for each test: the one the
// test script prepared (QELTA_TEST_SQLITE_TEMPLATE), else one made once per process.
QString sqliteTemplate() {
    static const QString dir = [] {
        const QString prepared = qEnvironmentVariable("QELTA_TEST_SQLITE_TEMPLATE");
        if (!prepared.isEmpty() && QFileInfo::exists(db::SqliteConnection::fileOf(prepared)))
            return prepared;
        // Static so that the folder outlives this lambda; a local one would delete itself on
        // return and leave the callers a path to nothing.
        static QTemporaryDir made;
        auto c = db::Connection::openSqlite(made.path(), QStringLiteral("OPERADOR"));
        db::Schema::upgrade(*c);
        return made.path();
    }();
    return dir;
}
} // namespace

const char* backendName(db::Backend b) { return b == db::Backend::Sqlite ? "SQLite" : "PostgreSQL"; }

bool TestDb::postgresAvailable() { return !serverInfo().isEmpty(); }

TestDb::TestDb(db::Backend backend) : m_backend(backend) {
    if (backend == db::Backend::Sqlite) {
        m_dir = std::make_unique<QTemporaryDir>();
        m_connectInfo = m_dir->path();
        QFile::copy(db::SqliteConnection::fileOf(sqliteTemplate()), db::SqliteConnection::fileOf(m_connectInfo));
        m_conn = db::Connection::openSqlite(m_connectInfo, QStringLiteral("OPERADOR"));
        db::Schema::upgrade(*m_conn);
        return;
    }
    m_dbName = QStringLiteral("qelta_t_%1_%2").arg(getpid()).arg(counter++);
    const QString templ = qEnvironmentVariable("QELTA_TEST_PG_TEMPLATE");
    {
        // DROP and CREATE DATABASE cannot act on the database the session is in, so they go
        // through "postgres". The block closes this session before the new database is opened.
        auto admin = db::Connection::openPostgres(serverInfo() + QStringLiteral(" dbname=postgres"));
        admin->executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(m_dbName));
        admin->executeScript(templ.isEmpty() ? QStringLiteral("CREATE DATABASE %1").arg(m_dbName)
                                             : QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(m_dbName, templ));
    }
    m_connectInfo = serverInfo() + QStringLiteral(" dbname=") + m_dbName;
    m_conn = db::Connection::openPostgres(m_connectInfo);
    db::Schema::upgrade(*m_conn);
}

TestDb::~TestDb() {
    // The test's own session ends before its database is dropped.
    m_conn.reset();
    if (!m_dbName.isEmpty()) {
        try {
            auto admin = db::Connection::openPostgres(serverInfo() + QStringLiteral(" dbname=postgres"));
            // FORCE ends sessions still open on the database, such as one from openAnother, which
            // would otherwise make the drop fail.
            admin->executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_dbName));
        } catch (...) {
        }
    }
}

std::unique_ptr<db::Connection> TestDb::openAnother() const {
    if (m_backend == db::Backend::Sqlite)
        return db::Connection::openSqlite(m_connectInfo, QStringLiteral("OPERADOR"));
    return db::Connection::openPostgres(m_connectInfo);
}

void BothBackends::SetUp() {
    // A skip returns from here with m_db still null, so a fixture derived from this one must check
    // IsSkipped before it uses the connection.
    if (GetParam() == db::Backend::Postgres && !TestDb::postgresAvailable())
        GTEST_SKIP() << "QELTA_TEST_PG is not set: run ./test to start a PostgreSQL server";
    m_db = std::make_unique<TestDb>(GetParam());
}

} // namespace qelta::test
