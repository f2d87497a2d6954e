#pragma once

#include "TestDb.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qelta::test {

// A PostgreSQL server of the test's own: a cluster made with initdb in a temporary folder,
// listening on 127.0.0.1 on a free port, with trust logins. For tests that stop the server under
// a running station; the shared test server serves other tests running at the same time.
class ServidorPostgres {
public:
    // The folder of the installed server's programs (the newest version); empty when absent.
    static QString binarios();

    ServidorPostgres(); // makes the cluster and starts it; see ok()
    ~ServidorPostgres();
    bool ok() const { return m_ok; }
    const QString& erro() const { return m_erro; }
    // "host=127.0.0.1 port=N user=postgres"
    QString conexao() const;
    // Stops the server at once, as a crash would (no checkpoint, sessions cut).
    bool para();
    // Starts it again on the same folder and port.
    bool inicia();
    // The server's main process (the one that accepts sessions); 0 when not running.
    qint64 processoPrincipal() const;

private:
    bool roda(const QString& programa, const QStringList& args, int ms = 60000);
    QTemporaryDir m_dir;
    int m_porta = 0;
    bool m_ok = false;
    QString m_erro;
};

// The plant database of a test on a server of its own (see ServidorPostgres), for the fixtures
// that take their base as a parameter (StationTestOn). Instantiated for PostgreSQL only; skipped
// when the server's programs are not installed.
class ServidorProprio : public ::testing::TestWithParam<db::Backend> {
protected:
    void SetUp() override;
    void TearDown() override;
    TestDb& db() { return *m_db; }
    db::Connection& conn() { return m_db->conn(); }
    ServidorPostgres& servidor() { return *m_servidor; }

private:
    std::unique_ptr<ServidorPostgres> m_servidor;
    std::unique_ptr<TestDb> m_db;
    QByteArray m_pgAntes, m_modeloAntes;
};

} // namespace qelta::test
