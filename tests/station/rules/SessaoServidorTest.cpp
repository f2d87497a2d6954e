// A server session that goes away: a frozen server is found within seconds, a lost session is
// opened again in place with what the layer had set on it, and a transaction cut by the loss is
// never carried on in a new session.

#include "ServidorProprio.h"
#include "TestDb.h"
#include "platform/db/DbError.h"
#include "platform/db/PgConnection.h"
#include "qelta/host_handle.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <libpq-fe.h>

using namespace qelta;

namespace {

bool perdida(const db::DbError& e) {
    return e.code().startsWith(QLatin1String("08")) || e.code().startsWith(QLatin1String("57P0"));
}

// Runs `sql` and returns the error it raised (an empty code when it ran).
db::DbError erroDe(db::Connection& c, const QString& sql) {
    try {
        c.execute(sql);
    } catch (const db::DbError& e) {
        return e;
    }
    return db::DbError(QString());
}

QVariant valor(db::Connection& c, const char* sql) {
    return c.execute(QString::fromLatin1(sql)).scalar();
}

void terminaSessao(db::Connection& vitima, db::Connection& outra) {
    const QVariant pid = valor(vitima, "SELECT pg_backend_pid()");
    outra.execute(QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS INTEGER))"), {{QStringLiteral("p"), pid}});
    for (int i = 0; i < 100; ++i) {
        if (outra.execute(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(:p AS INTEGER)"),
                          {{QStringLiteral("p"), pid}})
                .scalar()
                .toInt() == 0)
            return;
        QThread::msleep(50);
    }
}

class SessaoPerdida : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::TestDb::postgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server for tests";
        m_db = std::make_unique<test::TestDb>(db::Backend::Postgres);
    }
    std::unique_ptr<test::TestDb> m_db;
};

// The host's session is cut: the failed statement is reported as a lost session; the next one
// runs on the same handle, opened again, with the session's key (its own rows), the company,
// the formats and the statement limit as before, and a statement kept prepared runs again.
TEST_F(SessaoPerdida, TheHostsSessionIsOpenedAgainInPlaceWithItsState) {
    PGconn* nativo = db::PgConnection::openHandle(m_db->connectInfo());
    const auto fecha = qScopeGuard([&] { PQfinish(nativo); });
    const QByteArray info = m_db->connectInfo().toUtf8();
    const QeltaHostHandle h{sizeof(QeltaHostHandle), QELTA_DB_POSTGRESQL, nativo, info.constData()};
    auto c = db::Connection::adopt(h);
    c->setSessionSetting(QStringLiteral("qelta.empresa"), QStringLiteral("7"));
    c->setStatementTimeout(4000);
    c->execute(QStringLiteral("INSERT INTO QELTA.QELTA_SESSION (NAME, C_VALUE) VALUES ('*BDE*X', 'antes')"));
    const QString leLinha =
        QStringLiteral("SELECT C_VALUE FROM QELTA.QELTA_SESSION WHERE ID_SESSAO = qelta_session_id() AND NAME = :n");
    const db::Params n{{QStringLiteral("n"), QStringLiteral("*BDE*X")}};
    ASSERT_EQ(c->execute(leLinha, n).scalar().toString(), QStringLiteral("antes"));
    const QString chave = valor(*c, "SELECT qelta_session_id()").toString();

    auto outra = m_db->openAnother();
    terminaSessao(*c, *outra);
    const db::DbError e = erroDe(*c, QStringLiteral("SELECT 1"));
    EXPECT_TRUE(perdida(e)) << e.code().toStdString() << " " << e.serverMessage().toStdString();

    EXPECT_EQ(c->execute(leLinha, n).scalar().toString(), QStringLiteral("antes"));
    EXPECT_EQ(c->nativeHandle(), nativo);
    EXPECT_EQ(PQstatus(nativo), CONNECTION_OK);
    EXPECT_EQ(valor(*c, "SELECT qelta_session_id()").toString(), chave);
    EXPECT_EQ(valor(*c, "SELECT qelta_get_empresa()").toInt(), 7);
    EXPECT_EQ(valor(*c, "SELECT current_setting('statement_timeout')").toString(), QStringLiteral("4s"));
    EXPECT_EQ(valor(*c, "SELECT current_setting('standard_conforming_strings')").toString(), QStringLiteral("on"));
    EXPECT_EQ(valor(*c, "SELECT CAST('2024-05-06' AS DATE)").toDateTime().date(), QDate(2024, 5, 6));
}

// Cut inside a transaction: nothing runs on (the caller's work is gone, a new session must not
// take the rest as autocommitted statements) until the caller rolls back; then the session is
// opened again and the cut transaction left nothing.
TEST_F(SessaoPerdida, ATransactionCutByTheLossIsNeverCarriedOn) {
    auto& c = m_db->conn();
    auto outra = m_db->openAnother();
    const QString insere = QStringLiteral("INSERT INTO QELTA.QELTA_SESSION (NAME, C_VALUE) VALUES (:n, 'x')");
    {
        db::Transaction t(c);
        c.execute(insere, {{QStringLiteral("n"), QStringLiteral("A")}});
        terminaSessao(c, *outra);
        EXPECT_TRUE(perdida(erroDe(c, QStringLiteral("SELECT 1"))));
        EXPECT_TRUE(c.inTransaction());
        EXPECT_THROW(c.execute(insere, {{QStringLiteral("n"), QStringLiteral("B")}}), db::DbError);
        EXPECT_THROW(t.commit(), db::DbError);
    }
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(valor(c, "SELECT COUNT(*) FROM QELTA.QELTA_SESSION WHERE NAME IN ('A', 'B')").toInt(), 0);
    db::Transaction t(c);
    c.execute(insere, {{QStringLiteral("n"), QStringLiteral("C")}});
    t.commit();
    EXPECT_EQ(valor(*outra, "SELECT COUNT(*) FROM QELTA.QELTA_SESSION WHERE NAME = 'C'").toInt(), 1);
}

class ServidorParado : public test::ServidorProprio {};
INSTANTIATE_TEST_SUITE_P(, ServidorParado, ::testing::Values(db::Backend::Postgres),
                         [](const auto&) { return std::string("PostgreSQL"); });

// A frozen server answers nothing and closes nothing: its session's statement is given up and
// reported within 10 s, and so is a new session while the server's main process is frozen too.
// Thawed, the next statement works again.
TEST_P(ServidorParado, AFrozenServerIsReportedWithinTenSeconds) {
    auto& c = conn();
    c.setStatementTimeout(db::SessionLimits::installation().statementMs);
    const pid_t sessao = pid_t(valor(c, "SELECT pg_backend_pid()").toLongLong());
    const pid_t principal = pid_t(servidor().processoPrincipal());
    ASSERT_GT(principal, 0);
    const auto descongela = qScopeGuard([&] {
        ::kill(sessao, SIGCONT);
        ::kill(principal, SIGCONT);
    });
    ASSERT_EQ(::kill(sessao, SIGSTOP), 0);
    QElapsedTimer relogio;
    relogio.start();
    db::DbError e = erroDe(c, QStringLiteral("SELECT COUNT(*) FROM QELTA.QELTA_SESSION"));
    EXPECT_TRUE(perdida(e)) << e.code().toStdString() << " " << e.serverMessage().toStdString();
    EXPECT_LT(relogio.elapsed(), 10000);

    ASSERT_EQ(::kill(principal, SIGSTOP), 0);
    relogio.restart();
    e = erroDe(c, QStringLiteral("SELECT 1"));
    EXPECT_TRUE(perdida(e)) << e.code().toStdString() << " " << e.serverMessage().toStdString();
    EXPECT_LT(relogio.elapsed(), 10000);

    ::kill(principal, SIGCONT);
    ::kill(sessao, SIGCONT);
    EXPECT_EQ(valor(c, "SELECT COUNT(*) FROM QELTA.QELTA_SESSION").toInt(), 0);
    EXPECT_NE(valor(c, "SELECT pg_backend_pid()").toLongLong(), qint64(sessao));
}

// The whole server restarts: the session is reported lost once, then works on the new server.
TEST_P(ServidorParado, ASessionRidesThroughARestart) {
    auto& c = conn();
    const QString chave = valor(c, "SELECT qelta_session_id()").toString();
    ASSERT_TRUE(servidor().para()) << servidor().erro().toStdString();
    EXPECT_TRUE(perdida(erroDe(c, QStringLiteral("SELECT 1"))));
    EXPECT_TRUE(perdida(erroDe(c, QStringLiteral("SELECT 1")))); // still down: refused, not hung
    ASSERT_TRUE(servidor().inicia()) << servidor().erro().toStdString();
    EXPECT_EQ(valor(c, "SELECT 1").toInt(), 1);
    EXPECT_EQ(valor(c, "SELECT qelta_session_id()").toString(), chave);
}

} // namespace
