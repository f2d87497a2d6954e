/*
 * Checks how SQL text is rewritten for a backend: named parameters become numbered placeholders,
 * scripts are cut into statements, DDL is adapted, and schema-qualified names are joined for
 * SQLite. parseSql() handles parameters and, for SQLite, schema names in one pass, while
 * sqliteNames() changes the names alone. The tests compare strings and need no database.
 */
#include "platform/db/SqlText.h"
#include "platform/db/Dialect.h"
#include "platform/db/Schema.h"

#include <gtest/gtest.h>

using namespace qelta::db;

TEST(SqlText, NamedParametersBecomePlaceholders) {
    struct Case {
        const char* sql;
        const char* sqlite;
        const char* pg;
        QStringList names;
    };
    // A parameter's number is its place in the names list, which is in upper case and ordered by
    // first appearance: :a is 1 and :B is 2. SQLite gets a question mark before the number,
    // PostgreSQL a dollar sign.
    const Case cases[] = {
        {"SELECT * FROM T WHERE A = :a AND B = :B",
         "SELECT * FROM T WHERE A = ?1 AND B = ?2",
         "SELECT * FROM T WHERE A = $1 AND B = $2",
         {"A", "B"}},
        // One name used twice is one parameter, whatever its case.
        {"WHERE X = :Id OR Y = :ID", "WHERE X = ?1 OR Y = ?1", "WHERE X = $1 OR Y = $1", {"ID"}},
        // Quotes, quoted names and comments keep their colons.
        {"SELECT ':a', \"x:y\", /* :c */ :d -- :e\n",
         "SELECT ':a', \"x:y\", /* :c */ ?1 -- :e\n",
         "SELECT ':a', \"x:y\", /* :c */ $1 -- :e\n",
         {"D"}},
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
    // Here the first spelling is kept, Novo and not NOVO, and the later :novo counts as the same
    // parameter.
    EXPECT_EQ(parameterNames("UPDATE T SET A = :Novo WHERE K = :OLD_K AND Z = :novo"),
              (QStringList{"Novo", "OLD_K"}));
}

TEST(SqlText, ScriptsSplitAtStatementEnds) {
    // Semicolons inside a literal, a comment or a $$ body must not end a statement. The blanks
    // after the last one must not produce a fourth, empty part.
    const QString script = "CREATE TABLE A (X VARCHAR(5) DEFAULT ';'); -- a comment; here\n"
                           "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql;\n"
                           "/* x; y */ INSERT INTO A VALUES ('a;b');\n  ";
    const QStringList parts = Schema::splitStatements(script);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], "CREATE TABLE A (X VARCHAR(5) DEFAULT ';')");
    // The line comment left over from the line above is dropped, while the block comment before
    // the INSERT below is kept with its statement.
    EXPECT_EQ(parts[1], "CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql");
    EXPECT_EQ(parts[2], "/* x; y */ INSERT INTO A VALUES ('a;b')");
}

TEST(SqlText, SchemaStatementsTranslatePerBackend) {
    const Dialect& lite = Dialect::of(Backend::Sqlite);
    const Dialect& pg = Dialect::of(Backend::Postgres);
    // SQLite gets the table's schema on the index name as well. PostgreSQL puts an index in its
    // table's schema and accepts no schema on the name, so there the text stays as it is.
    EXPECT_EQ(lite.translateDdl("CREATE INDEX IX_A ON QELTA_PCP.T (A, B)"),
              QStringList{"CREATE INDEX QELTA_PCP.IX_A ON QELTA_PCP.T (A, B)"});
    EXPECT_EQ(lite.translateDdl("CREATE UNIQUE INDEX IX_A ON QELTA_PCP.T (A)"),
              QStringList{"CREATE UNIQUE INDEX QELTA_PCP.IX_A ON QELTA_PCP.T (A)"});
    EXPECT_EQ(pg.translateDdl("CREATE INDEX IX_A ON QELTA_PCP.T (A, B)"),
              QStringList{"CREATE INDEX IX_A ON QELTA_PCP.T (A, B)"});
    // SQLite has no sequences, so a row in a table stands in for one. It stores the last value
    // drawn, 100 - 1 = 99, so that adding the increment of 1 makes the first value drawn 100.
    EXPECT_EQ(lite.translateDdl("CREATE SEQUENCE QELTA_PCP.SQ_X START WITH 100"),
              QStringList{"INSERT INTO QELTA.DB_SEQUENCE (NAME, LAST_VALUE, INCREMENT_BY) VALUES "
                          "('QELTA_PCP.SQ_X', 100 - 1, 1)"});
    // Without a START WITH the sequence is given an explicit start of 1.
    EXPECT_EQ(pg.translateDdl("CREATE SEQUENCE QELTA_PCP.SQ_X"),
              QStringList{"CREATE SEQUENCE QELTA_PCP.SQ_X START WITH 1"});
    // A bare TIMESTAMP is cut to whole seconds, while one that already has a precision must not
    // get a second.
    EXPECT_EQ(pg.translateDdl("CREATE TABLE S.T (D TIMESTAMP, L BLOB, E TIMESTAMP(0))"),
              QStringList{"CREATE TABLE S.T (D TIMESTAMP(0), L BYTEA, E TIMESTAMP(0))"});
}

// The embedded plant is one file: schema-qualified names become the tables' names there,
// wherever they stand in a statement, and nowhere else.
TEST(SqlText, SchemaNamesMapToTheOneSqliteFile) {
    // A known schema name followed by a dot is joined to the next name with two underscores. It
    // matches in either case and keeps its spelling, as with qelta_ven. In a three-part reference
    // only the first dot goes, so the column stays separate. A name standing after a dot is a
    // column and not a schema, which is why A.QELTA and x1.QELTA stay.
    const struct {
        const char* sql;
        const char* sqlite;
    } cases[] = {
        {"SELECT T.A FROM QELTA_PCP.TABELA_PCP T JOIN qelta_ven.Layout_Exp L ON 1 = 1",
         "SELECT T.A FROM QELTA_PCP__TABELA_PCP T JOIN qelta_ven__Layout_Exp L ON 1 = 1"},
        // Three-part column references, DDL, indexes and foreign keys.
        {"SELECT QELTA_PCP.TABELA_PCP.ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP",
         "SELECT QELTA_PCP__TABELA_PCP.ID_TABELA_PCP FROM QELTA_PCP__TABELA_PCP"},
        {"CREATE INDEX QELTA.IX ON QELTA.T (A REFERENCES QELTA_FIS.EMPRESA)",
         "CREATE INDEX QELTA__IX ON QELTA__T (A REFERENCES QELTA_FIS__EMPRESA)"},
        // Literals, quoted names, comments and parameters stay as written.
        {"SELECT 'QELTA.X', \"QELTA\".\"X\", :QELTA /* QELTA.X */ -- QELTA.X\nFROM QELTA.X",
         "SELECT 'QELTA.X', \"QELTA\".\"X\", ?1 /* QELTA.X */ -- QELTA.X\nFROM QELTA__X"},
        // Names that only look like a schema, and aliases, are left alone.
        {"SELECT A.QELTA, QELTA_PCPX.T, XQELTA.T, NOT_A_SCHEMA.T FROM QELTA.T A",
         "SELECT A.QELTA, QELTA_PCPX.T, XQELTA.T, NOT_A_SCHEMA.T FROM QELTA__T A"},
        // SQLite's own catalogue has no schema in the one file.
        {"SELECT name FROM QELTA.sqlite_master", "SELECT name FROM sqlite_master"},
        {"SELECT 1.5, x1.QELTA, QELTA_CST.BASE_CUSTO.DATA_FINAL FROM QELTA_GER.T",
         "SELECT 1.5, x1.QELTA, QELTA_CST__BASE_CUSTO.DATA_FINAL FROM QELTA_GER__T"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromUtf8(c.sql);
        // Parameters are replaced in the same call, so :QELTA becomes ?1 and is not taken for a
        // schema.
        EXPECT_EQ(parseSql(sql, Backend::Sqlite).text, QString::fromUtf8(c.sqlite));
        // PostgreSQL keeps real schemas.
        EXPECT_FALSE(parseSql(sql, Backend::Postgres).text.contains(QLatin1String("__")));
    }
    // A script keeps its colons: only the names change.
    EXPECT_EQ(sqliteNames("SELECT '10'::x FROM QELTA.T WHERE A = :b"),
              "SELECT '10'::x FROM QELTA__T WHERE A = :b");
}
