#include "TestDb.h"

#include "platform/db/Schema.h"
#include "platform/server/ServerCode.h"

#include <QSet>

using namespace qelta;
using qelta::test::BothBackends;

namespace {

class DemoPlant : public BothBackends {
protected:
    int count(const QString& sql, const db::Params& params = {}) {
        return conn().execute(sql, params).scalar().toInt();
    }
};

TEST_P(DemoPlant, LoadsOnceAndServesTheBoardAndTheStation) {
    ASSERT_TRUE(db::Schema::loadDemo(conn()));
    EXPECT_FALSE(db::Schema::loadDemo(conn()));

    // Every demo user is offered active lines of every kind.
    for (const char* user : {"ROOT", "OPERADOR", "POSTGRES"})
        EXPECT_EQ(
            count("SELECT COUNT(DISTINCT L.TIPO_PROCESSO) FROM QELTA_PCP.LINHA_PRODUCAO L "
                  "JOIN QELTA_PCP.USUARIO_LINHA_PRODUCAO U ON U.ID_LINHA_PRODUCAO = L.ID_LINHA_PRODUCAO "
                  "WHERE U.USUARIO = :u AND L.ATIVA = 1 "
                  "AND L.CODIGO_EMPRESA IN (SELECT CODIGO_EMPRESA FROM QELTA.EMPRESAS_PERMITIDAS)",
                  {{"u", user}}),
            6)
            << user;

    // Each kind of station line has a running order with an active item to weigh.
    for (const char* kind : {"D", "E", "M", "I", "T"})
        EXPECT_GT(count("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP T "
                        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO "
                        "JOIN QELTA_PCP.HISTORICO_HORAS_TABELA_PCP H ON H.ID_TABELA_PCP = T.ID_TABELA_PCP "
                        "WHERE L.TIPO_PROCESSO = :k AND T.DATA_ENCERRAMENTO IS NULL AND T.SITUACAO = 'A' "
                        "AND H.SITUACAO IN ('A', 'S') AND H.DATA_FIM IS NULL "
                        "AND EXISTS (SELECT 1 FROM QELTA_PCP.ITEM_TABELA_PCP I "
                        "WHERE I.ID_TABELA_PCP = T.ID_TABELA_PCP AND I.SITUACAO = 'A')",
                        {{"k", kind}}),
                  0)
            << kind;

    // The board shows orders in every state.
    QSet<QString> states;
    for (const auto& row : conn().execute("SELECT DISTINCT SITUACAO FROM QELTA_PCP.TABELA_PCP").rows)
        states.insert(row[0].toString());
    EXPECT_EQ(states, (QSet<QString>{"A", "W", "P", "C", "X"}));

    // The external-processing order ships to its third party's client and has its return typed.
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_REM_BENEFICIAMENTO R "
                    "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = R.ID_TABELA_PCP "
                    "JOIN QELTA_MAT.NOTA_SAIDA N ON N.SEQUENCIAL_NOTA_SAIDA = R.SEQUENCIAL_NOTA_SAIDA "
                    "JOIN QELTA_FIN.CLIENTE C ON C.CODIGO_CLIENTE = N.CODIGO_CLIENTE "
                    "WHERE C.ID_ENTIDADE = T.ID_ENTIDADE_TERCEIRA"),
              1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO R "
                    "JOIN QELTA_NFE.ITEM_NOTA I ON I.SEQUENCIAL_NOTA_ENTRADA = R.SEQUENCIAL_NOTA_ENTRADA "
                    "WHERE I.TIPO_RETORNO_PRODUCAO_EXTERNA IS NULL"),
              0);

    // The station needs the production movement type of each company.
    EXPECT_EQ(
        count(
            "SELECT COUNT(*) FROM QELTA_FIS.EMPRESA E WHERE NOT EXISTS (SELECT 1 FROM QELTA_PCP.PARAMETROS P "
            "WHERE P.CODIGO_EMPRESA = E.CODIGO_EMPRESA AND P.PRODUCAO IS NOT NULL)"),
        0);
    // Boxes belong to the product of their item.
    EXPECT_GT(count("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA B JOIN QELTA_PCP.ITEM_TABELA_PCP I "
                    "ON I.ID_ITEM_TABELA_PCP = B.ID_ITEM_TABELA_PCP WHERE I.SEQUENCIAL_PRODUTO <> "
                    "B.SEQUENCIAL_PRODUTO"),
              0);
    // The items' traceability codes are what the server computes from their SIF and slaughter date.
    const db::ResultSet items = conn().execute("SELECT CODIGO_EMPRESA, SIF, DATA_ABATE, RASTREABILIDADE "
                                               "FROM QELTA_PCP.ITEM_TABELA_PCP WHERE DATA_ABATE IS NOT NULL");
    ASSERT_FALSE(items.empty());
    for (const auto& row : items.rows)
        EXPECT_EQ(server::call(conn(), "QELTA_PCP.PKG_PARAMETROS.FORMATA_COD_RASTREABILIDADE",
                               {row[0], row[1], row[2], ""})
                      .toString(),
                  row[3].toString());
}

QELTA_BOTH_BACKENDS(DemoPlant);

} // namespace
