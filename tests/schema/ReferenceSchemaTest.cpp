/*
 * Checks the reference schema against real databases on SQLite and PostgreSQL. Tables and
 * sequences are probed by name, and rules are probed by running SQL that must pass or must raise
 * DbError, so the database itself gives the verdict. The uniqueness and foreign key tests start
 * from the same few rows, put in by the fixture. The upgrade test leaves the fixture's connection
 * alone: it builds a database holding only the core step, adds a company, upgrades it and checks
 * that the company is still there.
 */
#include "TestDb.h"

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

using namespace qelta;
using qelta::test::BothBackends;

namespace {

class ReferenceSchema : public BothBackends {
protected:
    // Errors are not caught here, so a refused statement reaches the EXPECT_THROW or
    // EXPECT_NO_THROW around the call.
    void exec(const QString& sql) { conn().execute(sql); }

    // A line with one order and one item of product 10, enough for the key and uniqueness checks.
    void orderWithItem() {
        // The line goes in first because both orders below name it through ID_LINHA_PRODUCAO 1.
        exec("INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, "
             "TIPO_PROCESSO) "
             "VALUES (1, 1, 'DESOSSA', 'D')");
        // Creates two orders, 1 and 2, but only order 1 gets an item. Order 2 is there so that
        // ForeignKeysRefuseOrphans can pair an existing order with an item that is not its own.
        for (int order : {1, 2})
            exec(QStringLiteral("INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, "
                                "ID_LINHA_PRODUCAO, SITUACAO) "
                                "VALUES (%1, 1, 1, 'A')")
                     .arg(order));
        // Order 1, product 10, priority 1 is the combination that the priority case repeats to
        // provoke a refusal.
        exec("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
             "SITUACAO, "
             "PRIORIDADE_PRODUCAO) VALUES (1, 1, 10, 'A', 1)");
    }
    // Only builds the INSERT text and runs nothing, so callers can keep it in a case table or run
    // it inside an expectation. The product is fixed at 10 to match item 1. The number is pasted
    // between quotes before order and item are filled in, so it must hold no quote and no %
    // marker.
    QString box(int id, const QString& number, int order, int item) {
        return QStringLiteral(
                   "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (%1, '%2', 10, %3, %4)")
            .arg(id)
            .arg(number)
            .arg(order)
            .arg(item);
    }
};

// Tables the production screens and the station read and write, one per area.
const char* const kTables[] = {
    "QELTA_PCP.TABELA_PCP",
    "QELTA_PCP.ITEM_TABELA_PCP",
    "QELTA_PCP.ORDEM_PRODUCAO",
    "QELTA_PCP.ORDEM_PRODUCAO_LOTE",
    "QELTA_PCP.ORDEM_PRODUCAO_TERMINAL",
    "QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA",
    "QELTA_PCP.ITEM_TABELA_PCP_INSUMO",
    "QELTA_PCP.TABELA_PCP_ENCERRAMENTO",
    "QELTA_PCP.TABELA_PCP_LIBERACAO",
    "QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO",
    "QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO",
    "QELTA_PCP.ITEM_TABELA_PCP_MIX",
    "QELTA_PCP.HISTORICO_HORAS_TABELA_PCP",
    "QELTA_PCP.TABELA_PCP_MAE",
    "QELTA_PCP.TABELA_PCP_RENDIMENTO",
    "QELTA_PCP.LINHA_PRODUCAO",
    "QELTA_PCP.USUARIO_LINHA_PRODUCAO",
    "QELTA_PCP.LINHA_PRODUCAO_PROCESSO",
    "QELTA_PCP.PROCESSO",
    "QELTA_PCP.FAMILIA",
    "QELTA_PCP.FAMILIA_LOTE",
    "QELTA_PCP.FAMILIA_MATERIA_PRIMA",
    "QELTA_PCP.PARAMETRO_LOTE",
    "QELTA_PCP.PARAMETRO_LOTE_USUARIO",
    "QELTA_PCP.PARAMETROS",
    "QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO",
    "QELTA_PCP.TURNO_PRODUCAO",
    "QELTA_PCP.PROCEDENCIA",
    "QELTA_PCP.IDIOMA",
    "QELTA_PCP.GRUPO",
    "QELTA_PCP.GRUPO_MATERIA_PRIMA",
    "QELTA_PCP.MIX_CORTE",
    "QELTA_PCP.FICHA_TECNICA",
    "QELTA_PCP.FICHA_TECNICA_ITEM",
    "QELTA_PCP.NECESSIDADE_BRUTA",
    "QELTA_PCP.RECEPCAO_ITEM_RASTREADO",
    "QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA",
    "QELTA_PCP.LOTE_ENTRADA",
    "QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE",
    "QELTA_PCP.SEGUNDA_VIA",
    "QELTA_PCP.PRE_ETIQUETA",
    "QELTA_PCP.PRODUCAO_AUTOMATICA",
    "QELTA_PCP.ETIQUETA_INTERNA",
    "QELTA_PCP.PALLET",
    "QELTA_PCP.PRATELEIRA",
    "QELTA_PCP.ITEM_PRATELEIRA",
    "QELTA_PCP.RECIPIENTE_INDUSTRIAL",
    "QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA",
    "QELTA_PCP.PARAMETRO_USUARIO_ESTORNO",
    "QELTA_PCP.MOTIVO_ESTORNO_PRODUCAO",
    "QELTA_PCP.MOTIVO_SEGUNDA_VIA",
    "QELTA_PCP.LOCAL_PRODUCAO",
    "QELTA_PCP.LOCAL_PRODUCAO_USUARIO",
    "QELTA_PCP.LINHA_PRODUCAO_PROC_TERMINAL",
    "QELTA_PCP.LINHA_PROC_TERMINAL_PRODUTO",
    "QELTA_PCP.PARAMETRO_CODIGO_BARRAS",
    "QELTA_PCP.ITEM_PARAMETRO_CODIGO_BARRAS",
    "QELTA_PCP.CONTROLE_PARADA_PRODUCAO",
    "QELTA_PCP.CATEGORIA_PARADA",
    "QELTA_PCP.CATEGORIA_PARADA_MOTIVO",
    "QELTA_PCP.PACOTE_GRF",
    "QELTA_PCP.ARQUIVOS_GRF",
    "QELTA_PCP.ARQUIVOS_GRF_IMPRESSAO",
    "QELTA_VEN.LAYOUT_EXP_GRF",
    "QELTA_VEN.PRODUTO",
    "QELTA_VEN.PRODUTO_EAN",
    "QELTA_VEN.EMBALAGEM",
    "QELTA_VEN.LINHA",
    "QELTA_VEN.ORDEM_VENDA",
    "QELTA_VEN.ORDEM_VENDA_ITEM",
    "QELTA_VEN.ITEM_DISTRIBUICAO_PRODUCAO",
    "QELTA_VEN.PARAMETRO_EXPORTACAO",
    "QELTA_VEN.ENTIDADE",
    "QELTA_VEN.RECEPCAO_PRODUTO",
    "QELTA_MAT.MATERIAL",
    "QELTA_MAT.HISTORICO_BLOQUEIO_MATERIAL",
    "QELTA_MAT.TIPO_MOVIMENTACAO",
    "QELTA_MAT.V_ALMOXARIFADO",
    "QELTA_MAT.ENDERECO_ALMOXARIFADO",
    "QELTA_MAT.PARAMETRO_MATERIAIS",
    "QELTA_MAT.NOTA_SAIDA",
    "QELTA_MAT.NOTA_ENTRADA",
    "QELTA_PEC.LOTE_ABATE",
    "QELTA_PEC.DESTINO_ABATE",
    "QELTA_PEC.PARAMETROS",
    "QELTA_PEC.PESAGEM_DESOSSA",
    "QELTA_PEC.ORDEM_COMPRA_GADO",
    "QELTA_RH.FUNCIONARIO",
    "QELTA_NFE.ITEM_NOTA",
    "QELTA_FIS.PAIS",
    "QELTA.EMPRESAS_PERMITIDAS",
};

// Each name is drawn from once and must give its very first value, so a name listed twice would
// fail on its second draw.
const char* const kSequences[] = {
    "QELTA_PCP.SQ_TABELA_PCP",
    "QELTA_PCP.SQ_ITEM_TABELA_PCP",
    "QELTA_PCP.SQ_ORDEM_PRODUCAO",
    "QELTA_PCP.SQ_ORDEM_PRODUCAO_LOTE",
    "QELTA_PCP.SQ_ORDEM_PRODUCAO_TERMINAL",
    "QELTA_PCP.SQ_ORDEM_PRODUCAO_PROCEDENCIA",
    "QELTA_PCP.SQ_ITEM_TABELA_PCP_INSUMO",
    "QELTA_PCP.SQ_ITEM_TABELA_PCP_MIX",
    "QELTA_PCP.SQ_TABELA_PCP_ENCERRAMENTO",
    "QELTA_PCP.SQ_TABELA_PCP_LIBERACAO",
    "QELTA_PCP.SQ_TABELA_PCP_REM_BENEF",
    "QELTA_PCP.SQ_TABELA_PCP_RET_BENEF",
    "QELTA_PCP.SQ_TABELA_PCP_MAE",
    "QELTA_PCP.SQ_TABELA_PCP_RENDIMENTO",
    "QELTA_PCP.SQ_LOTE_ENTRADA",
    "QELTA_PCP.SQ_NUMERO_CAIXA",
    "QELTA_PCP.SQ_LOTE_ENTRADA_LOTE_ABATE",
    "QELTA_PCP.SQ_PRODUCAO_AUTOMATICA",
    "QELTA_PCP.SQ_PALLET",
    "QELTA_PCP.SQ_CONTROLE_PARADA_PRODUCAO",
    "QELTA_PCP.SQ_ARQUIVOS_GRF_IMPRESSAO",
    "QELTA_PEC.SQ_PESAGEM_DESOSSA",
};

TEST_P(ReferenceSchema, EveryNamedTableAndSequenceExists) {
    // WHERE 1 = 0 returns no rows, yet the database still has to resolve the table name, so a
    // missing table throws whatever the others contain. The expectations do not stop the loop, so
    // one run reports every missing name.
    for (const char* table : kTables)
        EXPECT_NO_THROW(
            conn().execute(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(QLatin1String(table))))
            << table;
    // Sequences start above the ids the demo plant and hand-loaded rows use.
    for (const char* seq : kSequences) {
        // Starts at 0 so that a draw that throws also fails the comparison with 1001 instead of
        // leaving an undefined value.
        double first = 0;
        // The dialect supplies the SQL for the backend, and the sequence name travels as the bound
        // value SEQ.
        EXPECT_NO_THROW(first =
                            conn()
                                .execute(conn().dialect().nextValueSql(), {{"SEQ", QString::fromLatin1(seq)}})
                                .scalar()
                                .toDouble())
            << seq;
        EXPECT_EQ(first, 1001.0) << seq;
    }
}

TEST_P(ReferenceSchema, StatedUniquenessRulesRefuseDuplicates) {
    orderWithItem();
    // Box 1 takes number 000000001, which the first case tries to use again under id 3.
    exec(box(1, "000000001", 1, 1));
    exec("INSERT INTO QELTA_PCP.PRATELEIRA (ID_PRATELEIRA) VALUES (1)");
    // Puts box 1 on shelf 1, so the shelf case can try to place the same box a second time.
    exec("INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ID_LOTE_ENTRADA) VALUES "
         "(1, 1, 1)");

    // Each pair differs from the existing rows in its id, so a refusal comes from the stated rule
    // and not from a repeated primary key. The accepted statement shows that the same kind of
    // insert works when the rule is kept.
    struct Case {
        const char* rule;
        QString accepted; // a near neighbour the rule allows
        QString refused;
    } cases[] = {
        {"box number", box(2, "000000002", 1, 1), box(3, "000000001", 1, 1)},
        {"item priority per order and product",
         "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
         "SITUACAO, "
         "PRIORIDADE_PRODUCAO) VALUES (2, 1, 11, 'A', 1)",
         "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
         "SITUACAO, "
         "PRIORIDADE_PRODUCAO) VALUES (3, 1, 10, 'A', 1)"},
        {"one shelf place per box",
         "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ID_LOTE_ENTRADA) VALUES "
         "(2, 1, NULL)",
         "INSERT INTO QELTA_PCP.ITEM_PRATELEIRA (ID_ITEM_PRATELEIRA, ID_PRATELEIRA, ID_LOTE_ENTRADA) VALUES "
         "(3, 1, 1)"},
        {"production parameters per company",
         "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA) VALUES (1, 1)",
         "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA) VALUES (2, 1)"},
    };
    for (const Case& c : cases) {
        // Accepted must run before refused. For the company parameters it is the accepted row, id
        // 1 for company 1, that makes id 2 for company 1 a duplicate; the other three cases clash
        // with rows inserted before the loop.
        EXPECT_NO_THROW(exec(c.accepted)) << c.rule;
        // No transaction is opened around the cases. On PostgreSQL an error inside one would make
        // the following statements fail as well.
        EXPECT_THROW(exec(c.refused), db::DbError) << c.rule;
    }
}

TEST_P(ReferenceSchema, ForeignKeysRefuseOrphans) {
    orderWithItem();
    // An item of an order that does not exist.
    EXPECT_THROW(
        exec("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
             "SITUACAO) VALUES (9, 99, 10, 'A')"),
        db::DbError);
    // A box whose item belongs to another order.
    EXPECT_THROW(exec(box(1, "000000001", 2, 1)), db::DbError);
    // Control for the check above: item 1 is refused with order 2 but accepted with order 1, so it
    // is the pairing that counts and not the item alone.
    EXPECT_NO_THROW(exec(box(2, "000000002", 1, 1)));
    // An order that still has items cannot go.
    EXPECT_THROW(exec("DELETE FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1"), db::DbError);
}

// Reads the whole resource as UTF-8. A path that cannot be opened gives an empty string, not an
// exception.
QString resource(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A database as the release before the production schema left it: only the core step.
void createCoreOnly(db::Connection& c) {
    // PostgreSQL gets its schemas and then the functions before any core statement runs, all of it
    // ahead of the transaction below.
    if (c.backend() == db::Backend::Postgres) {
        for (const QString& schema : db::schemaNames())
            c.executeScript(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema));
        for (const QString& st : db::Schema::splitStatements(resource(":/db/postgres/functions.sql")))
            c.executeScript(st);
    }
    // The core tables and their version row are committed together, so the database never claims
    // step 1 without its tables.
    db::Transaction tx(c);
    // One reference statement can translate into several for the backend, hence the inner loop.
    for (const QString& st : db::Schema::splitStatements(resource(":/db/schema/0001_core.sql")))
        for (const QString& ddl : c.dialect().translateDdl(st))
            c.executeScript(ddl);
    // Records step 1 by hand, because Schema::upgrade is not used here. The test relies on it:
    // currentVersion must give 1, and upgrade must not apply 0001_core again.
    c.execute("INSERT INTO QELTA.SCHEMA_VERSION (VERSAO, NOME, DATA_APLICACAO) VALUES (1, 'core', "
              "qelta_sysdate())");
    tx.commit();
}

TEST_P(ReferenceSchema, UpgradeFromCoreKeepsTheCompanies) {
    // Declared before the connection so that it is destroyed after it, even when an ASSERT returns
    // early: the SQLite session closes before its directory is removed.
    QTemporaryDir dir;
    // Stays null on SQLite; the cleanup at the end uses that to decide whether there is a database
    // to drop.
    std::unique_ptr<db::Connection> admin;
    QString dbName;
    std::unique_ptr<db::Connection> c;
    if (GetParam() == db::Backend::Sqlite) {
        c = db::Connection::openSqlite(dir.path(), "OPERADOR");
    } else {
        // The process id keeps test processes running at the same time on one machine from sharing
        // a database.
        dbName = QStringLiteral("qelta_upgrade_%1").arg(getpid());
        // A database cannot be created or dropped from within itself, so a second session on the
        // postgres database does both.
        admin = db::Connection::openPostgres(qEnvironmentVariable("QELTA_TEST_PG") + " dbname=postgres");
        admin->executeScript("DROP DATABASE IF EXISTS " + dbName);
        admin->executeScript("CREATE DATABASE " + dbName);
        c = db::Connection::openPostgres(qEnvironmentVariable("QELTA_TEST_PG") + " dbname=" + dbName);
    }
    createCoreOnly(*c);
    ASSERT_EQ(db::Schema::currentVersion(*c), 1);
    // Inserted while only the core columns exist. The accented name also shows that text comes
    // through the upgrade intact.
    c->execute(
        "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (7, 'Frigorífico Antigo')");

    // upgrade returns the names of the steps it applied, so the list shows both that step 3 ran
    // and that step 1 was skipped.
    const QStringList applied = db::Schema::upgrade(*c);
    EXPECT_TRUE(applied.contains("0003_production_orders"));
    EXPECT_FALSE(applied.contains("0001_core"));
    EXPECT_EQ(db::Schema::currentVersion(*c), db::Schema::latestVersion());

    const db::ResultSet company =
        c->execute("SELECT RAZAO_SOCIAL, SIF FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = 7");
    // Stops here when the company is gone, since the lines below read row 0.
    ASSERT_EQ(company.rows.size(), 1);
    EXPECT_EQ(company.value(0, "RAZAO_SOCIAL").toString(), QString("Frigorífico Antigo"));
    EXPECT_TRUE(company.value(0, "SIF").isNull());
    // The new columns are there for the old company.
    c->execute("UPDATE QELTA_FIS.EMPRESA SET SIF = '1234' WHERE CODIGO_EMPRESA = 7");
    // A second run on an up-to-date database must find nothing to apply.
    EXPECT_TRUE(db::Schema::upgrade(*c).isEmpty());

    // The session must close before the drop, as PostgreSQL refuses to drop a database in use;
    // FORCE ends sessions that are still connected.
    c.reset();
    if (admin)
        admin->executeScript("DROP DATABASE IF EXISTS " + dbName + " WITH (FORCE)");
}

QELTA_BOTH_BACKENDS(ReferenceSchema);

} // namespace
