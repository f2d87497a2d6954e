#include "TestDb.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/SqliteConnection.h"
#include "qelta/host_handle.h"

#include <QTemporaryDir>
#include <sqlite3.h>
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
    const QString accented = QString::fromUtf8("Açougue São João — ñ ü ß 牛肉 🥩 'quoted' \"double\" :colon");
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
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.RT WHERE D = :d", {{"d", when}}).scalar().toInt(), 1);
    EXPECT_EQ(conn().execute("SELECT :t AS T", {{"t", accented}}).scalar().toString(), accented);
}

TEST_P(ConnectionTest, HelperFunctionsAgreeOnBothBackends) {
    const ResultSet rs = conn().execute(
        "SELECT UPPER(:s) AS U, LOWER(:s) AS L, LPAD(:n, 5, '0') AS P, RPAD('ab', 4) AS R, LPAD('abcdef', 3) AS C, "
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

TEST_P(ConnectionTest, DateArithmeticMeansTheSameOnBothBackends) {
    const Dialect& d = conn().dialect();
    const QDateTime start = naive(QDate(2026, 12, 31), QTime(18, 0));
    const ResultSet rs = conn().execute(
        QStringLiteral("SELECT %1 AS LATER, %2 AS DAYS, %3 AS LIT")
            .arg(d.addDays(":d", "0.25"), d.daysBetween(":d", d.dateLiteral(naive(QDate(2027, 1, 2)))),
                 d.dateLiteral(start)),
        {{"d", start}});
    EXPECT_EQ(rs.value(0, "LATER").toDateTime(), naive(QDate(2027, 1, 1)));
    EXPECT_DOUBLE_EQ(rs.value(0, "DAYS").toDouble(), 0.25 + 1);
    EXPECT_EQ(rs.value(0, "LIT").toDateTime(), start);
}

TEST_P(ConnectionTest, MultiSchemaTransactionRollsBackAsAWhole) {
    auto countBoth = [&] {
        return conn().execute("SELECT (SELECT COUNT(*) FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 77) + "
                              "(SELECT COUNT(*) FROM QELTA.LOG_QELTA WHERE FORM = 'T')").scalar().toInt();
    };
    {
        Transaction tx(conn());
        conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (77, 'X')");
        conn().execute("INSERT INTO QELTA.LOG_QELTA (USUARIO, FORM) VALUES ('U', 'T')");
        EXPECT_EQ(countBoth(), 2);
        // A failing statement in the middle: the guard rolls everything back.
        EXPECT_THROW(conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (77, 'dup')"),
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
    EXPECT_EQ(other->execute("SELECT (SELECT COUNT(*) FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 77) + "
                             "(SELECT COUNT(*) FROM QELTA.LOG_QELTA WHERE FORM = 'T')").scalar().toInt(), 2);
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
    conn().executeScript(QStringList(conn().dialect().translateDdl("CREATE SEQUENCE QELTA.SQ_TESTE START WITH 10")).join(";"));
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

TEST_P(ConnectionTest, AdoptedHandleIsNeverClosed) {
    QeltaHostHandle h{sizeof(QeltaHostHandle), uint32_t(db().backend() == Backend::Sqlite ? QELTA_DB_SQLITE : QELTA_DB_POSTGRESQL),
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

// A file system that kills the process when a commit starts writing its second database file:
// the first file already holds the new data, the second still the old.
sqlite3_vfs* realVfs = nullptr;
sqlite3_file* firstDbWritten = nullptr;
bool armed = false;

struct CrashFile {
    sqlite3_file base;
    sqlite3_file* real;
    bool mainDb;
};

int crashWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
    auto* cf = reinterpret_cast<CrashFile*>(f);
    if (armed && cf->mainDb) {
        if (!firstDbWritten)
            firstDbWritten = f;
        else if (firstDbWritten != f)
            _exit(0);
    }
    return cf->real->pMethods->xWrite(cf->real, p, n, off);
}

sqlite3_io_methods crashMethods;

int crashOpen(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* cf = reinterpret_cast<CrashFile*>(f);
    cf->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(cf) + sizeof(CrashFile));
    cf->mainDb = (flags & SQLITE_OPEN_MAIN_DB) != 0;
    const int rc = realVfs->xOpen(realVfs, name, cf->real, flags, outFlags);
    if (rc != SQLITE_OK || !cf->real->pMethods) {
        f->pMethods = nullptr;
        return rc;
    }
    crashMethods = *cf->real->pMethods;
#define FORWARD(m) crashMethods.m = [](sqlite3_file* x, auto... a) { auto* c = reinterpret_cast<CrashFile*>(x); return c->real->pMethods->m(c->real, a...); }
    FORWARD(xClose);
    FORWARD(xRead);
    FORWARD(xTruncate);
    FORWARD(xSync);
    FORWARD(xFileSize);
    FORWARD(xLock);
    FORWARD(xUnlock);
    FORWARD(xCheckReservedLock);
    FORWARD(xFileControl);
    FORWARD(xSectorSize);
    FORWARD(xDeviceCharacteristics);
#undef FORWARD
    crashMethods.iVersion = 1;
    crashMethods.xWrite = crashWrite;
    f->pMethods = &crashMethods;
    (void)vfs;
    return rc;
}

} // namespace

// A process that dies in the middle of a commit over two schema files leaves both as before.
TEST(SqliteCrash, CommitInterruptedBetweenFilesLeavesBothUnchanged) {
    QTemporaryDir dir;
    {
        auto c = Connection::openSqlite(dir.path());
        Schema::upgrade(*c);
        c->execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'antes')");
        c->execute("INSERT INTO QELTA.LOG_QELTA (USUARIO, OBSERVACAO) VALUES ('U', 'antes')");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        realVfs = sqlite3_vfs_find(nullptr);
        static sqlite3_vfs crash = *realVfs;
        crash.zName = "crash";
        crash.szOsFile = int(sizeof(CrashFile)) + realVfs->szOsFile;
        crash.xOpen = crashOpen;
        sqlite3_vfs_register(&crash, 1);
        auto c = Connection::openSqlite(dir.path());
        c->begin();
        c->execute("UPDATE QELTA_FIS.EMPRESA SET RAZAO_SOCIAL = 'depois'");
        c->execute("UPDATE QELTA.LOG_QELTA SET OBSERVACAO = 'depois'");
        armed = true;
        c->commit();
        _exit(3); // the commit must not get this far
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the crash point was not reached";
    auto c = Connection::openSqlite(dir.path());
    const ResultSet rs = c->execute("SELECT (SELECT RAZAO_SOCIAL FROM QELTA_FIS.EMPRESA) AS A, "
                                    "(SELECT OBSERVACAO FROM QELTA.LOG_QELTA) AS B");
    EXPECT_EQ(rs.value(0, "A").toString(), "antes");
    EXPECT_EQ(rs.value(0, "B").toString(), "antes");
}
