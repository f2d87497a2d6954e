#pragma once

#include "platform/db/Connection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace qelta::test {

// A fresh plant database with the full schema, thrown away afterwards. SQLite lives in a
// temporary folder; PostgreSQL is a new database copied from the template the test script
// prepared (QELTA_TEST_PG holds the server's connection string, QELTA_TEST_PG_TEMPLATE the
// template's name).
class TestDb {
public:
    explicit TestDb(db::Backend backend);
    ~TestDb();

    db::Backend backend() const { return m_backend; }
    db::Connection& conn() { return *m_conn; }
    // What a second session needs (a folder or a connection string).
    const QString& connectInfo() const { return m_connectInfo; }
    std::unique_ptr<db::Connection> openAnother() const;

    static bool postgresAvailable();

private:
    db::Backend m_backend;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_dbName;
    QString m_connectInfo;
    std::unique_ptr<db::Connection> m_conn;
};

const char* backendName(db::Backend b);

// Base of the tests that run once per backend.
class BothBackends : public ::testing::TestWithParam<db::Backend> {
protected:
    void SetUp() override;
    void TearDown() override { m_db.reset(); }
    TestDb& db() { return *m_db; }
    db::Connection& conn() { return m_db->conn(); }

private:
    std::unique_ptr<TestDb> m_db;
};

#define QELTA_BOTH_BACKENDS(Suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Values(::qelta::db::Backend::Sqlite, ::qelta::db::Backend::Postgres), \
                             [](const auto& info) { return std::string(::qelta::test::backendName(info.param)); })

} // namespace qelta::test
