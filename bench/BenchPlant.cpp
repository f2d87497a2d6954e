/*
 * Prepares the database a benchmark runs on, always emptied or new on PostgreSQL, and hands it
 * over with the schema already upgraded. The caller owns the connection and must check it for null
 * before use.
 */
#include "BenchPlant.h"

#include "platform/db/Schema.h"

#include <QDir>
#include <QTemporaryDir>

using namespace qelta::db;

std::unique_ptr<Connection> openBenchPlant(Backend backend, const QString& name) {
    if (backend == Backend::Sqlite) {
        // Static, so the folder outlives the returned connections and goes at process exit; each
        // name gets its own subfolder.
        static QTemporaryDir dir;
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        auto c = Connection::openSqlite(folder);
        Schema::upgrade(*c);
        return c;
    }
    const QString server = qEnvironmentVariable("QELTA_TEST_PG");
    if (server.isEmpty())
        return nullptr;
    const QString database = QStringLiteral("qelta_bench_") + name;
    {
        // PostgreSQL cannot drop or create the database a session is connected to, so a
        // short-lived session on "postgres" does both.
        auto admin = Connection::openPostgres(server + " dbname=postgres");
        admin->executeScript(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        admin->executeScript(QStringLiteral("CREATE DATABASE %1").arg(database));
    }
    auto c = Connection::openPostgres(server + " dbname=" + database);
    Schema::upgrade(*c);
    return c;
}
