// The order's state the rules share: what an order whose header is not saved yet and an order
// without an origin give each rule.

#include "TestDb.h"

#include "platform/db/DataSet.h"
#include "scheduling/rules/EstadoOrdem.h"
#include "scheduling/rules/RegrasFechamento.h"
#include "scheduling/rules/RegrasItem.h"

using namespace qelta;
using namespace qelta::scheduling;

// A boning line and a quartering line, with orders whose ORIGEM is missing, blank or set.
class EstadoOrdemTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) VALUES (1, 1, 'DESOSSA', 1, 'D');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) VALUES (2, 1, 'QUARTEIO', 1, 'T');"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
            "OPERACAO, ORIGEM) VALUES (1, 1, 1, 'A', 'P', NULL);"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
            "OPERACAO, ORIGEM) VALUES (2, 1, 2, 'A', 'P', NULL);"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
            "OPERACAO, ORIGEM) VALUES (3, 1, 1, 'A', 'P', ' ');"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, SITUACAO, "
            "OPERACAO, ORIGEM) VALUES (4, 1, 1, 'A', 'P', 'M');");
    }
};

QELTA_BOTH_BACKENDS(EstadoOrdemTest);

// Items typed on an order whose header is not stored yet belong to no order, while the closing
// rules still name the order they were asked about.
TEST_P(EstadoOrdemTest, AnOrderNotSavedYetTiesNoItemsButTheClosingRulesNameIt) {
    const EstadoOrdem novo = EstadoOrdem::le(conn(), 4242);
    EXPECT_FALSE(novo.existe);

    db::DataSet itens(conn());
    itens.setSql(QStringList{"SELECT I.*, 0 AS TOTAL_ALOCADO, 0 AS SALDO_CONTRATO, 0 AS RENDIMENTO_PRODUTO,",
                             "0 AS NUMERO_LOTE FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE 1 = 0"});
    itens.open();
    itens.insert();
    RegrasItem(conn(), novo).valoresNovoItem(itens);
    EXPECT_TRUE(itens.fieldByName("ID_TABELA_PCP").value().isNull());
    EXPECT_TRUE(itens.fieldByName("CODIGO_EMPRESA").value().isNull());

    QString recusa;
    try {
        RegrasFechamento(conn(), novo).verificaEncerrar();
    } catch (const RecusaFechamento& e) {
        recusa = e.message();
    }
    EXPECT_EQ(recusa,
              QString::fromUtf8("Operação não permitida! A Ordem de Produção >> 4242 não está Liberada."));
}

// The item rules take ORIGEM as stored; the raw material reads a missing or blank one as the
// line's kind, boning as 'P'.
TEST_P(EstadoOrdemTest, AnOrderWithoutOriginTakesTheLinesKindForTheRawMaterialOnly) {
    struct Caso {
        int ordem;
        const char* gravada;
        const char* efetiva;
    };
    for (const Caso& caso : {Caso{1, "", "P"}, Caso{2, "", "T"}, Caso{3, " ", "P"}, Caso{4, "M", "M"}}) {
        const EstadoOrdem e = EstadoOrdem::le(conn(), caso.ordem);
        EXPECT_EQ(e.origemGravada, QLatin1String(caso.gravada)) << caso.ordem;
        EXPECT_EQ(e.origemEfetiva, QLatin1String(caso.efetiva)) << caso.ordem;
    }
}
