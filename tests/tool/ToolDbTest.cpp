// qelta-tool db check and db demo --boxes, on both backends.

#include "ToolRun.h"

#include "platform/db/Schema.h"

using namespace qelta;
using namespace qelta::test;

namespace {

class ToolDb : public BothBackends {
protected:
    // Reads the first value of the result as an int, so the query should be one that returns a
    // single number.
    int count(const QString& sql) { return conn().execute(sql).scalar().toInt(); }
};
// Each test runs once per backend on a database made for it alone, so the row counts below start
// from an empty plant and the tests can run in any order.
QELTA_BOTH_BACKENDS(ToolDb);

TEST_P(ToolDb, CheckPassesOnAFreshDatabaseAndListsEveryDifference) {
    Outcome r = tool(dbArgs(db()) << "db"
                                  << "check");
    EXPECT_EQ(r.code, 0) << r.text().toStdString() << r.errors().toStdString();
    EXPECT_TRUE(r.text().contains("confere com a versão")) << r.text().toStdString();

    // One column and one index go missing and one table is added. The first two give one
    // difference each and the table gives two, hence the total of 4 expected below.
    conn().executeScript("ALTER TABLE QELTA_PCP.LOTE_ENTRADA DROP COLUMN SEXO");
    conn().executeScript("DROP INDEX QELTA_PCP.IX_LOTE_ENTRADA_PALLET");
    conn().executeScript("CREATE TABLE QELTA_PCP.SOBRA_DE_TESTE (ID NUMERIC)");
    r = tool(dbArgs(db()) << "db"
                          << "check");
    EXPECT_EQ(r.code, 1);
    // Split into lines so that the missing column is compared as a whole line, type included. The
    // type is spelled differently by each backend; the index and table checks are plain substring
    // searches.
    const QStringList lines = r.text().split('\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(
        "falta coluna QELTA_PCP.LOTE_ENTRADA.SEXO (" +
        QString(GetParam() == db::Backend::Sqlite ? "VARCHAR(1)" : "CHARACTER VARYING(1)") + ")"))
        << r.text().toStdString();
    EXPECT_TRUE(r.text().contains("falta índice QELTA_PCP.IX_LOTE_ENTRADA_PALLET")) << r.text().toStdString();
    EXPECT_TRUE(r.text().contains("sobra tabela QELTA_PCP.SOBRA_DE_TESTE")) << r.text().toStdString();
    EXPECT_TRUE(r.errors().contains("4 diferença(s)"))
        << r.errors().toStdString(); // the table and its column
    // The reference was built beside the plant and left nothing behind.
    if (GetParam() == db::Backend::Postgres) {
        // In LIKE the underscore stands for any one character, so this also counts a schema whose
        // fourth character is something else.
        EXPECT_EQ(count("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name LIKE 'chk_%'"),
                  0);
    }
}

// The demo plant has 17 boxes: 16 produced, one received from a traced reception.
TEST_P(ToolDb, DemoAddsHistoricalBoxesPastTheSequences) {
    Outcome r = tool(dbArgs(db()) << "db"
                                  << "demo"
                                  << "--boxes"
                                  << "2500"
                                  << "--batch"
                                  << "1000");
    // Fatal, because everything below reads the rows that this run should have written.
    ASSERT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(r.text().contains("Planta de demonstração carregada"));
    // 2500 boxes in batches of 1000 make 1000 + 1000 + 500, so the last, partial batch reports
    // progress too.
    EXPECT_EQ(r.errors().count("caixas: "), 3) << r.errors().toStdString(); // a progress line per batch
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA"), 17 + 2500);
    // Spread over items, terminals and past days; every box belongs to its item's order and product.
    EXPECT_GT(count("SELECT COUNT(DISTINCT ID_ITEM_TABELA_PCP) FROM QELTA_PCP.LOTE_ENTRADA"), 10);
    EXPECT_GT(count("SELECT COUNT(DISTINCT NOME_TERMINAL) FROM QELTA_PCP.LOTE_ENTRADA"), 3);
    EXPECT_GT(count("SELECT COUNT(DISTINCT DATA_PRODUCAO) FROM QELTA_PCP.LOTE_ENTRADA"), 50);
    // Counts the boxes that disagree with their item, by product or by order; one bad row is
    // enough to make it non-zero.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA B JOIN QELTA_PCP.ITEM_TABELA_PCP I "
                    "ON I.ID_ITEM_TABELA_PCP = B.ID_ITEM_TABELA_PCP WHERE I.SEQUENCIAL_PRODUTO <> "
                    "B.SEQUENCIAL_PRODUTO "
                    "OR I.ID_TABELA_PCP <> B.ID_TABELA_PCP"),
              0);
    EXPECT_GT(count("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE"), 500);
    EXPECT_GT(count("SELECT COUNT(*) FROM QELTA_PCP.SEGUNDA_VIA"), 40);

    // The station's next draws come after every generated id and box number.
    const auto next = [&](const char* seq) {
        return conn().execute(conn().dialect().nextValueSql(), {{"SEQ", seq}}).scalar().toLongLong();
    };
    EXPECT_GT(
        next("QELTA_PCP.SQ_LOTE_ENTRADA"),
        conn().execute("SELECT MAX(ID_LOTE_ENTRADA) FROM QELTA_PCP.LOTE_ENTRADA").scalar().toLongLong());
    // The box number is read as text and then converted, so a padded value such as 000000101
    // compares as 101.
    EXPECT_GT(next("QELTA_PCP.SQ_NUMERO_CAIXA"),
              conn()
                  .execute("SELECT MAX(NUMERO_CAIXA) FROM QELTA_PCP.LOTE_ENTRADA")
                  .scalar()
                  .toString()
                  .toLongLong());
    EXPECT_GT(next("QELTA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE"),
              conn()
                  .execute("SELECT MAX(ID_LOTE_ENTRADA_LOTE_ABATE) FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE")
                  .scalar()
                  .toLongLong());

    // A second run keeps the plant and adds boxes after the first ones; the old synonym still works.
    r = tool(dbArgs(db()) << "demo"
                          << "load"
                          << "--boxes"
                          << "10");
    EXPECT_EQ(r.code, 0) << r.errors().toStdString();
    EXPECT_TRUE(r.text().contains("já tem empresas"));
    // The 10 new boxes come on top of the 2500, and the 17 demo boxes are not loaded again.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA"), 17 + 2510);
    // Neither load may alter the schema, so the check still finds no difference.
    EXPECT_EQ(tool(dbArgs(db()) << "db"
                                << "check")
                  .code,
              0);
}

// A plant created any day shows its demo orders in that day's week, each on its own weekday.
TEST_P(ToolDb, DemoOrdersFallInTheCurrentWeek) {
    ASSERT_EQ(tool(dbArgs(db()) << "db"
                                << "demo")
                  .code,
              0);
    const QDate today = QDate::currentDate();
    // dayOfWeek runs from 1 for Monday to 7 for Sunday. A Wednesday gives 1 - 3 = -2 days, a
    // Monday 0 and a Sunday -6, so Sunday still belongs to the week that began six days before.
    const QDate monday = today.addDays(1 - today.dayOfWeek());
    // Drops the time of day, since only the calendar day matters to the comparisons.
    const auto date = [&](const char* sql) { return conn().execute(sql).scalar().toDateTime().date(); };
    EXPECT_EQ(date("SELECT DATA_PROGRAMACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1"), monday);
    // Eight days after Monday is the Tuesday of the following week, so this order keeps its
    // distance from the others rather than being pulled into the current week.
    EXPECT_EQ(date("SELECT DATA_PROGRAMACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 4"),
              monday.addDays(8));
    EXPECT_EQ(date("SELECT DATA_ETIQUETA FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = 7"),
              monday.addDays(1));
    // Texts that only look like dates in part stay as written.
    EXPECT_EQ(
        conn()
            .execute(
                "SELECT NUMERO_REFERENCIA_FRIGORIFICO FROM QELTA_VEN.ORDEM_VENDA WHERE ID_ORDEM_VENDA = 1")
            .scalar()
            .toString(),
        "EXP-2026-118");
}

TEST_P(ToolDb, UsageErrorsExitWithTwo) {
    struct Case {
        QStringList args;
        int code;
    };
    // In order: a negative count, a count that is no number, an unknown option, an argument too
    // many, an unknown subcommand and no command at all. Asking for help is not an error and exits
    // with 0.
    const Case cases[] = {
        {{"db", "demo", "--boxes", "-5"}, 2},
        {{"db", "demo", "--boxes", "muitas"}, 2},
        {{"db", "demo", "--caixas", "5"}, 2},
        {{"db", "check", "extra"}, 2},
        {{"db", "nada"}, 2},
        {{}, 2},
        {{"db", "check", "--help"}, 0},
    };
    for (const Case& c : cases) {
        const Outcome r = tool(dbArgs(db()) + c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.errors().toStdString();
        // With a usage error standard output stays empty, so a script that captures it never takes
        // a message for a result.
        if (c.code == 2) {
            EXPECT_TRUE(r.out.isEmpty()) << c.args.join(' ').toStdString();
        }
    }
    // A demo load fills EMPRESA, so no rows here means that the refused demo commands stopped
    // before touching the database.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_FIS.EMPRESA"), 0); // nothing ran
}

} // namespace
