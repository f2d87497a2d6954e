#include "platform/db/Dialect.h"
#include "platform/db/Schema.h"
#include "platform/db/SqlText.h"

#include <gtest/gtest.h>

using namespace qelta::db;

TEST(SqlText, NamedParametersBecomePlaceholders) {
    struct Case {
        const char* sql;
        const char* sqlite;
        const char* pg;
        QStringList names;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :a AND B = :B", "SELECT * FROM T WHERE A = ?1 AND B = ?2",
         "SELECT * FROM T WHERE A = $1 AND B = $2", {"A", "B"}},
        // One name used twice is one parameter, whatever its case.
        {"WHERE X = :Id OR Y = :ID", "WHERE X = ?1 OR Y = ?1", "WHERE X = $1 OR Y = $1", {"ID"}},
        // Quotes, quoted names and comments keep their colons.
        {"SELECT ':a', \"x:y\", /* :c */ :d -- :e\n", "SELECT ':a', \"x:y\", /* :c */ ?1 -- :e\n",
         "SELECT ':a', \"x:y\", /* :c */ $1 -- :e\n", {"D"}},
        // "::" is a literal colon; a lone colon stays.
        {"SELECT '10'::x, a :: b, :1", "SELECT '10':x, a : b, ?1", "SELECT '10':x, a : b, $1", {"1"}},
        {"SELECT 'it''s :no' || :yes", "SELECT 'it''s :no' || ?1", "SELECT 'it''s :no' || $1", {"YES"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const ParsedSql s = parseSql(QString::fromUtf8(c.sql), Backend::Sqlite);
        const ParsedSql p = parseSql(QString::fromUtf8(c.sql), Backend::Postgres);
        EXPECT_EQ(s.text, QString::fromUtf8(c.sqlite));
        EXPECT_EQ(p.text, QString::fromUtf8(c.pg));
        EXPECT_EQ(s.names, c.names);
    }
    EXPECT_EQ(parameterNames("UPDATE T SET A = :Novo WHERE K = :OLD_K AND Z = :novo"),
              (QStringList{"Novo", "OLD_K"}));
}

TEST(SqlText, ScriptsSplitAtStatementEnds) {
    const QString script = "CREATE TABLE A (X VARCHAR(5) DEFAULT ';'); -- a comment; here\n"
                           "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;\n"
                           "/* x; y */ INSERT INTO A VALUES ('a;b');\n  ";
    const QStringList parts = Schema::splitStatements(script);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], "CREATE TABLE A (X VARCHAR(5) DEFAULT ';')");
    EXPECT_EQ(parts[1], "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql");
    EXPECT_EQ(parts[2], "/* x; y */ INSERT INTO A VALUES ('a;b')");
}

TEST(SqlText, SchemaStatementsTranslatePerBackend) {
    const Dialect& lite = Dialect::of(Backend::Sqlite);
    const Dialect& pg = Dialect::of(Backend::Postgres);
    EXPECT_EQ(lite.translateDdl("CREATE INDEX IX_A ON QELTA_PCP.T (A, B)"),
              QStringList{"CREATE INDEX QELTA_PCP.IX_A ON T (A, B)"});
    EXPECT_EQ(lite.translateDdl("CREATE UNIQUE INDEX IX_A ON QELTA_PCP.T (A)"),
              QStringList{"CREATE UNIQUE INDEX QELTA_PCP.IX_A ON T (A)"});
    EXPECT_EQ(pg.translateDdl("CREATE INDEX IX_A ON QELTA_PCP.T (A, B)"),
              QStringList{"CREATE INDEX IX_A ON QELTA_PCP.T (A, B)"});
    EXPECT_EQ(lite.translateDdl("CREATE SEQUENCE QELTA_PCP.SQ_X START WITH 100"),
              QStringList{"INSERT INTO QELTA.DB_SEQUENCE (NAME, LAST_VALUE, INCREMENT_BY) VALUES ('QELTA_PCP.SQ_X', 100 - 1, 1)"});
    EXPECT_EQ(pg.translateDdl("CREATE SEQUENCE QELTA_PCP.SQ_X"),
              QStringList{"CREATE SEQUENCE QELTA_PCP.SQ_X START WITH 1"});
    EXPECT_EQ(pg.translateDdl("CREATE TABLE S.T (D TIMESTAMP, L BLOB, E TIMESTAMP(0))"),
              QStringList{"CREATE TABLE S.T (D TIMESTAMP(0), L BYTEA, E TIMESTAMP(0))"});
    EXPECT_EQ(lite.translateDdl("CREATE TABLE S.T (A NUMERIC REFERENCES S.U (A))"),
              QStringList{"CREATE TABLE S.T (A NUMERIC REFERENCES U (A))"});
}
