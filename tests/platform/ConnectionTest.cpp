#include "TestDb.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/SqliteConnection.h"
#include "qelta/host_handle.h"

#include <QTemporaryDir>
#include <csignal>
#include <future>
#include <sys/wait.h>
#include <unistd.h>

using namespace qelta;
using namespace qelta::db;
using test::BothBackends;

class ConnectionTest : public BothBackends {};
QELTA_BOTH_BACKENDS(ConnectionTest);

TEST_P(ConnectionTest, ValuesRoundTripExactly) {
    for (const QString& ddl : conn().dialect().translateDdl(
             "CREATE TABLE QELTA.RT (ID NUMERIC, TXT VARCHAR(200), N NUMERIC, D TIMESTAMP, B BLOB)"))
        conn().executeScript(ddl);
    const QString accented =
        QString::fromUtf8("Açougue São João — ñ ü ß 牛肉 🥩 'quoted' \"double\" :colon");
    const QDateTime when = naive(QDate(2026, 2, 28), QTime(23, 59, 59));
    const QByteArray bytes("\x00\x01\xff\xfe binary", 12);
    struct Row {
        double id;
        QVariant txt, n, d, b;
    };
    const Row rows[] = {
        {1, accented, 12345.678, when, bytes},
        {2, QString(), -0.001, naive(QDate(1999, 12, 31)), QVariant()},
        {3, QVariant(), 9007199254740991.0, QVariant(), QByteArray()},
        {4, "   spaces  ", 0.1, naive(QDate(2026, 1, 1), QTime(0, 0, 1)), QVariant()},
    };
    for (const Row& r : rows)
        conn().execute("INSERT INTO QELTA.RT (ID, TXT, N, D, B) VALUES (:id, :txt, :n, :d, :b)",
                       {{"id", r.id}, {"txt", r.txt}, {"n", r.n}, {"d", r.d}, {"b", r.b}});
    const ResultSet rs = conn().execute("SELECT ID, TXT, N, D, B FROM QELTA.RT ORDER BY ID");
    ASSERT_EQ(rs.rows.size(), 4);
    EXPECT_EQ(rs.value(0, "txt").toString(), accented);
    EXPECT_EQ(rs.value(0, "N").toDouble(), 12345.678);
    EXPECT_EQ(rs.value(0, "d").toDateTime(), when);
    EXPECT_EQ(rs.value(0, "B").toByteArray(), bytes);
    EXPECT_EQ(rs.value(1, "N").toDouble(), -0.001);
    EXPECT_EQ(rs.value(1, "D").toDateTime(), naive(QDate(1999, 12, 31)));
    EXPECT_FALSE(rs.value(2, "TXT").isValid());
    EXPECT_FALSE(rs.value(2, "D").isValid());
    EXPECT_EQ(rs.value(2, "N").toDouble(), 9007199254740991.0);
    EXPECT_EQ(rs.value(3, "TXT").toString(), "   spaces  ");
    EXPECT_EQ(rs.value(3, "N").toDouble(), 0.1);
    EXPECT_EQ(rs.columns[3].type, FieldType::DateTime);
    EXPECT_EQ(rs.columns[2].type, FieldType::Number);

    // A parameter compared with a date column, and a text parameter echoed back.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.RT WHERE D = :d", {{"d", when}}).scalar().toInt(),
              1);
    EXPECT_EQ(conn().execute("SELECT :t AS T", {{"t", accented}}).scalar().toString(), accented);
}

TEST_P(ConnectionTest, HelperFunctionsAgreeOnBothBackends) {
    const ResultSet rs = conn().execute("SELECT UPPER(:s) AS U, LOWER(:s) AS L, LPAD(:n, 5, '0') AS P, "
                                        "RPAD('ab', 4) AS R, LPAD('abcdef', 3) AS C, "
                                        "qelta_sysdate() AS NOW, qelta_user() AS USR",
                                        {{"s", QString::fromUtf8("Ação Ñandu")}, {"n", "42"}});
    EXPECT_EQ(rs.value(0, "U").toString(), QString::fromUtf8("AÇÃO ÑANDU"));
    EXPECT_EQ(rs.value(0, "L").toString(), QString::fromUtf8("ação ñandu"));
    EXPECT_EQ(rs.value(0, "P").toString(), "00042");
    EXPECT_EQ(rs.value(0, "R").toString(), "ab  ");
    EXPECT_EQ(rs.value(0, "C").toString(), "abc");
    const QDateTime now = rs.value(0, "NOW").toDateTime();
    ASSERT_TRUE(now.isValid());
    EXPECT_LE(std::abs(secondsBetween(now, naiveNow())), 5);
    EXPECT_FALSE(rs.value(0, "USR").toString().isEmpty());
    EXPECT_EQ(rs.value(0, "USR").toString(), rs.value(0, "USR").toString().toUpper());
    // LIKE tells case apart on both backends.
    EXPECT_EQ(conn().execute("SELECT CASE WHEN 'abc' LIKE 'A%' THEN 1 ELSE 0 END").scalar().toInt(), 0);
}

// What labels build GS1 element strings and figures with: the same text on both backends.
TEST_P(ConnectionTest, LabelFunctionsAgreeOnBothBackends) {
    struct Case {
        const char* expr;
        QVariant expected; // invalid: null
    };
    const Case cases[] = {
        // Check digits of a GTIN-13, a GTIN-14 and an SSCC body; not digits or empty: null.
        {"qelta_gs1_digito('789123400001')", 9},
        {"qelta_gs1_digito('1789123400001')", 6},
        {"qelta_gs1_digito('00789123400000000')", 2},
        {"qelta_gs1_digito('0000000000000')", 0},
        {"qelta_gs1_digito('78912a')", QVariant()},
        {"qelta_gs1_digito('')", QVariant()},
        // Weights with their decimals in six digits; half up as NUMERIC rounds; what does not fit.
        {"qelta_gs1_numero(23.73, 3, 6)", "023730"},
        {"qelta_gs1_numero(0.95, 2, 6)", "000095"},
        {"qelta_gs1_numero(1.005, 2, 6)", "000101"},
        {"qelta_gs1_numero(1001, 0, 9)", "000001001"},
        {"qelta_gs1_numero(1000, 3, 6)", QVariant()},
        {"qelta_gs1_numero(-1, 2, 6)", QVariant()},
        {"qelta_gs1_numero(NULL, 2, 6)", QVariant()},
        // Dates as YYMMDD.
        {"qelta_gs1_data(:d)", "270113"},
        // Figures with their leading zero and a fixed count of decimals.
        {"qelta_decimal(0.95, 2)", "0,95"},
        {"qelta_decimal(20.1, 2)", "20,10"},
        {"qelta_decimal(1234.5678, 3)", "1234,568"},
        {"qelta_decimal(-1.5, 0)", "-2"},
        {"qelta_decimal(-0.001, 2)", "0,00"},
    };
    for (const Case& c : cases) {
        const QVariant v =
            conn()
                .execute(QStringLiteral("SELECT %1 AS V").arg(c.expr), {{"d", naive(QDate(2027, 1, 13), QTime(8, 30))}})
                .scalar();
        if (!c.expected.isValid())
            EXPECT_TRUE(!v.isValid() || v.isNull()) << c.expr << " = " << v.toString().toStdString();
        else
            EXPECT_EQ(v.toString(), c.expected.toString()) << c.expr;
    }
}

TEST_P(ConnectionTest, DateArithmeticMeansTheSameOnBothBackends) {
    const Dialect& d = conn().dialect();
    const QDateTime start = naive(QDate(2026, 12, 31), QTime(18, 0));
    const ResultSet rs = conn().execute(QStringLiteral("SELECT %1 AS LATER, %2 AS DAYS, %3 AS LIT")
                                            .arg(d.addDays(":d", "0.25"),
                                                 d.daysBetween(":d", d.dateLiteral(naive(QDate(2027, 1, 2)))),
                                                 d.dateLiteral(start)),
                                        {{"d", start}});
    EXPECT_EQ(rs.value(0, "LATER").toDateTime(), naive(QDate(2027, 1, 1)));
    EXPECT_DOUBLE_EQ(rs.value(0, "DAYS").toDouble(), 0.25 + 1);
    EXPECT_EQ(rs.value(0, "LIT").toDateTime(), start);
}

TEST_P(ConnectionTest, MultiSchemaTransactionRollsBackAsAWhole) {
    auto countBoth = [&] {
        return conn()
            .execute("SELECT (SELECT COUNT(*) FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 77) + "
                     "(SELECT COUNT(*) FROM QELTA.LOG_QELTA WHERE FORM = 'T')")
            .scalar()
            .toInt();
    };
    {
        Transaction tx(conn());
        conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (77, 'X')");
        conn().execute("INSERT INTO QELTA.LOG_QELTA (USUARIO, FORM) VALUES ('U', 'T')");
        EXPECT_EQ(countBoth(), 2);
        // A failing statement in the middle: the guard rolls everything back.
        EXPECT_THROW(
            conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (77, 'dup')"),
            DbError);
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(countBoth(), 0);
    // Another session sees the committed work of both schemas at once.
    {
        Transaction tx(conn());
        conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (77, 'X')");
        conn().execute("INSERT INTO QELTA.LOG_QELTA (USUARIO, FORM) VALUES ('U', 'T')");
        tx.commit();
    }
    auto other = db().openAnother();
    EXPECT_EQ(other
                  ->execute("SELECT (SELECT COUNT(*) FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 77) + "
                            "(SELECT COUNT(*) FROM QELTA.LOG_QELTA WHERE FORM = 'T')")
                  .scalar()
                  .toInt(),
              2);
}

TEST_P(ConnectionTest, ErrorsCarryTheServersText) {
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (50, 'A')");
    try {
        conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (50, 'B')");
        FAIL() << "duplicate key accepted";
    } catch (const DbError& e) {
        EXPECT_TRUE(e.serverMessage().contains("UNIQUE", Qt::CaseInsensitive) ||
                    e.serverMessage().contains("duplicate key"))
            << e.serverMessage().toStdString();
        EXPECT_FALSE(e.code().isEmpty());
    }
    EXPECT_THROW(conn().execute("SELECT * FROM QELTA.NAO_EXISTE"), DbError);
    // The session stays usable after an error.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) AS N FROM QELTA_FIS.EMPRESA").scalar().toInt(), 1);
}

TEST_P(ConnectionTest, SequencesCountUpAndColumnsMatchAnyCase) {
    conn().executeScript(
        QStringList(conn().dialect().translateDdl("CREATE SEQUENCE QELTA.SQ_TESTE START WITH 10")).join(";"));
    const QString next = conn().dialect().nextValueSql();
    EXPECT_EQ(conn().execute(next, {{"SEQ", "QELTA.SQ_TESTE"}}).scalar().toDouble(), 10);
    EXPECT_EQ(conn().execute(next, {{"SEQ", "qelta.sq_teste"}}).value(0, "sequencial").toDouble(), 11);
    EXPECT_ANY_THROW({
        auto rs = conn().execute(next, {{"SEQ", "QELTA.SQ_NAO_EXISTE"}});
        if (rs.empty())
            throw DbError("no such sequence");
    });
    EXPECT_EQ(conn().execute("SELECT 5 AS Mixed_Case").columnIndex("MIXED_CASE"), 0);
}

// A session keeps its repeated statements prepared: a table changed under them (here, by this
// session's script, by a statement of its own and by another session), many distinct statements,
// and a borrowed wrapper of the same session all still give the right rows.
TEST_P(ConnectionTest, RepeatedStatementsFollowTheirTables) {
    conn().executeScript("CREATE TABLE QELTA.PLANO_T (A NUMERIC)");
    conn().execute("INSERT INTO QELTA.PLANO_T (A) VALUES (:a)", {{"a", 1}});
    const QString todas = QStringLiteral("SELECT * FROM QELTA.PLANO_T");
    EXPECT_EQ(conn().execute(todas).columns.size(), 1);
    conn().executeScript("ALTER TABLE QELTA.PLANO_T ADD COLUMN B NUMERIC");
    EXPECT_EQ(conn().execute(todas).columns.size(), 2);
    conn().execute("ALTER TABLE QELTA.PLANO_T ADD COLUMN C NUMERIC");
    EXPECT_EQ(conn().execute(todas).columns.size(), 3);
    auto outra = db().openAnother();
    outra->execute("ALTER TABLE QELTA.PLANO_T ADD COLUMN D NUMERIC");
    EXPECT_EQ(conn().execute(todas).columns.size(), 4);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(conn().execute(QStringLiteral("SELECT A + %1 AS V FROM QELTA.PLANO_T").arg(i)).scalar().toInt(),
                  i + 1);
    QeltaHostHandle h{sizeof(QeltaHostHandle),
                      uint32_t(db().backend() == Backend::Sqlite ? QELTA_DB_SQLITE : QELTA_DB_POSTGRESQL),
                      conn().nativeHandle(), nullptr};
    {
        auto borrowed = Connection::adopt(h);
        EXPECT_EQ(borrowed->execute(todas).columns.size(), 4);
        EXPECT_EQ(borrowed->execute("SELECT A FROM QELTA.PLANO_T WHERE A = :a", {{"a", 1}}).scalar().toInt(), 1);
    }
    EXPECT_EQ(conn().execute("SELECT A FROM QELTA.PLANO_T WHERE A = :a", {{"a", 1}}).scalar().toInt(), 1);
    // A broken statement inside a transaction spoils it as before, and the session recovers.
    conn().begin();
    EXPECT_THROW(conn().execute("SELECT NAO_EXISTE FROM QELTA.PLANO_T"), DbError);
    conn().rollback();
    EXPECT_EQ(conn().execute(todas).rows.size(), 1);
}

TEST_P(ConnectionTest, AdoptedHandleIsNeverClosed) {
    QeltaHostHandle h{sizeof(QeltaHostHandle),
                      uint32_t(db().backend() == Backend::Sqlite ? QELTA_DB_SQLITE : QELTA_DB_POSTGRESQL),
                      conn().nativeHandle(), nullptr};
    {
        auto borrowed = Connection::adopt(h);
        EXPECT_TRUE(borrowed->isAdopted());
        EXPECT_EQ(borrowed->execute("SELECT 1 + 1").scalar().toInt(), 2);
    }
    EXPECT_EQ(conn().execute("SELECT 2 + 2").scalar().toInt(), 4);
    QeltaHostHandle bad = h;
    bad.struct_size = 4;
    EXPECT_THROW(Connection::adopt(bad), DbError);
}

namespace {

// One unit of work touching three schemas, as a box does: the same batch number in each.
void writeBatch(Connection& c, int batch) {
    Transaction tx(c);
    for (const char* table : {"QELTA.KILL_T", "QELTA_PCP.KILL_T", "QELTA_VEN.KILL_T"})
        c.execute(QStringLiteral("INSERT INTO %1 (BATCH, PAYLOAD) VALUES (:b, :p)").arg(QLatin1String(table)),
                  {{"b", batch}, {"p", QString(200, QLatin1Char('x'))}});
    tx.commit();
}

} // namespace

// A process killed at any moment of its commits leaves each transaction whole or absent, and
// every transaction it saw committed is there.
TEST_P(ConnectionTest, KilledWriterLeavesEachTransactionWholeOrAbsent) {
    for (const char* table : {"QELTA.KILL_T", "QELTA_PCP.KILL_T", "QELTA_VEN.KILL_T"})
        conn().executeScript(QStringLiteral("CREATE TABLE %1 (BATCH NUMERIC NOT NULL, PAYLOAD VARCHAR(300))")
                                 .arg(QLatin1String(table)));
    std::srand(4242);
    int acknowledged = 0, roundsCommitted = 0;
    constexpr int kKills = 40;
    for (int round = 0; round < kKills; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            auto c = db().openAnother();
            // Each round numbers its own batches: the server may still finish the commit a killed
            // writer sent after the check below has looked.
            for (int batch = (round + 1) * 100000;; ++batch) {
                writeBatch(*c, batch);
                if (write(fds[1], &batch, sizeof batch) != sizeof batch)
                    _exit(2);
            }
        }
        close(fds[1]);
        // Killed while it commits: after its first commit, at a random moment of the next ones.
        int batch = 0;
        ASSERT_EQ(read(fds[0], &batch, sizeof batch), ssize_t(sizeof batch));
        roundsCommitted += batch >= (round + 1) * 100000 ? 1 : 0;
        acknowledged = std::max(acknowledged, batch);
        usleep(useconds_t(std::rand() % 30000));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        while (read(fds[0], &batch, sizeof batch) == sizeof batch)
            acknowledged = std::max(acknowledged, batch);
        close(fds[0]);

        auto check = db().openAnother();
        const ResultSet counts = check->execute(
            "SELECT B.BATCH, (SELECT COUNT(*) FROM QELTA.KILL_T X WHERE X.BATCH = B.BATCH) AS A, "
            "(SELECT COUNT(*) FROM QELTA_PCP.KILL_T X WHERE X.BATCH = B.BATCH) AS P, "
            "(SELECT COUNT(*) FROM QELTA_VEN.KILL_T X WHERE X.BATCH = B.BATCH) AS V "
            "FROM (SELECT BATCH FROM QELTA.KILL_T UNION SELECT BATCH FROM QELTA_PCP.KILL_T "
            "UNION SELECT BATCH FROM QELTA_VEN.KILL_T) B");
        int highest = 0;
        for (int r = 0; r < counts.rows.size(); ++r) {
            SCOPED_TRACE(counts.value(r, "BATCH").toInt());
            ASSERT_EQ(counts.value(r, "A").toInt(), 1);
            ASSERT_EQ(counts.value(r, "P").toInt(), 1);
            ASSERT_EQ(counts.value(r, "V").toInt(), 1);
            highest = std::max(highest, counts.value(r, "BATCH").toInt());
        }
        ASSERT_GE(highest, acknowledged) << "a transaction reported committed is missing";
    }
    EXPECT_EQ(roundsCommitted, kKills); // every round committed before its kill
}

// The label job writes on its own session while the station screen reads its summaries on
// another: neither waits for the other's open transaction.
TEST_P(ConnectionTest, ReaderAndWriterSessionsNeverWaitForEachOther) {
    conn().executeScript("CREATE TABLE QELTA_PCP.RW_T (N NUMERIC)");
    conn().execute("INSERT INTO QELTA_PCP.RW_T (N) VALUES (1)");
    auto writer = db().openAnother();
    auto reader = db().openAnother();
    auto soon = [](auto work) {
        auto f = std::async(std::launch::async, work);
        return f.wait_for(std::chrono::seconds(3)) == std::future_status::ready ? (f.get(), true)
                                                                                : (f.wait(), false);
    };
    auto count = [&] { return reader->execute("SELECT COUNT(*) FROM QELTA_PCP.RW_T").scalar().toInt(); };

    // A writer in the middle of its transaction: the reader goes on and sees the committed rows.
    {
        Transaction tx(*writer);
        writer->execute("INSERT INTO QELTA_PCP.RW_T (N) VALUES (2)");
        int seen = 0;
        EXPECT_TRUE(soon([&] { seen = count(); }));
        EXPECT_EQ(seen, 1);
        tx.commit();
    }
    // A reader in the middle of its read: the writer commits at once; the reader keeps its view
    // until it ends.
    reader->execute(reader->backend() == Backend::Postgres ? "BEGIN ISOLATION LEVEL REPEATABLE READ" : "BEGIN");
    EXPECT_EQ(count(), 2);
    EXPECT_TRUE(soon([&] {
        Transaction tx(*writer);
        writer->execute("INSERT INTO QELTA_PCP.RW_T (N) VALUES (3)");
        tx.commit();
    }));
    EXPECT_EQ(count(), 2);
    reader->execute("COMMIT");
    EXPECT_EQ(count(), 3);
}

// A unit of work inside another is a savepoint: its failure undoes only its own statements
// and its commit leaves the outer transaction open.
TEST_P(ConnectionTest, NestedTransactionsAreSavepointsOfTheOuterOne) {
    conn().executeScript("CREATE TABLE QELTA.NEST_T (N NUMERIC)");
    {
        Transaction outer(conn());
        conn().execute("INSERT INTO QELTA.NEST_T (N) VALUES (1)");
        {
            Transaction inner(conn());
            EXPECT_FALSE(inner.isOuter());
            conn().execute("INSERT INTO QELTA.NEST_T (N) VALUES (2)");
            inner.commit();
        }
        EXPECT_TRUE(conn().inTransaction());
        try {
            Transaction inner(conn());
            conn().execute("INSERT INTO QELTA.NEST_T (N) VALUES (3)");
            conn().execute("INSERT INTO QELTA.NO_SUCH_TABLE (N) VALUES (4)");
            inner.commit();
        } catch (const DbError&) {
        }
        conn().execute("INSERT INTO QELTA.NEST_T (N) VALUES (5)"); // the outer one still works
        outer.commit();
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(conn().execute("SELECT SUM(N) FROM QELTA.NEST_T").scalar().toInt(), 1 + 2 + 5);
    {
        Transaction outer(conn());
        Transaction inner(conn());
        conn().execute("INSERT INTO QELTA.NEST_T (N) VALUES (100)");
        inner.commit();
    } // the outer one never committed: the inner work goes with it
    EXPECT_EQ(conn().execute("SELECT SUM(N) FROM QELTA.NEST_T").scalar().toInt(), 8);
}

// A backslash in a literal is a plain character on every session (the filter builder writes
// typed values as literals and relies on it).
TEST_P(ConnectionTest, BackslashesInLiteralsArePlainCharacters) {
    if (conn().backend() == Backend::Postgres) // a server whose default says otherwise
        conn().executeScript(
            "DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET standard_conforming_strings TO off', "
            "current_database()); END $$");
    auto other = db().openAnother();
    EXPECT_EQ(other->execute("SELECT LENGTH('a\\b') AS N").scalar().toInt(), 3);
    EXPECT_EQ(other->execute("SELECT 'C:\\dados\\' || 'x' AS T").scalar().toString(), "C:\\dados\\x");
}
