#include "scheduling/rules/ResumoOrdemMae.h"
#include "PlantaResumoMae.h"

using namespace qelta;
namespace rm = scheduling::resumo_mae;

class ResumoOrdemMaeTest : public test::PlantaResumoMae<test::BothBackends> {};
QELTA_BOTH_BACKENDS(ResumoOrdemMaeTest);


TEST_P(ResumoOrdemMaeTest, RawMaterialAndLeftoversAreSummedOverTheMothersOrdersInProcessOrder) {
    // Traseiro: 500 + 300 + 200 with 2 + 1 manual weighings; Alcatra on the first process.
    EXPECT_EQ(linhas(rm::materiaPrima(conn(), 50, false),
                     {"DESCRICAO_PROCESSO", "CODIGO_PRODUTO", "QUANTIDADE", "QTDE_CONSUMIDA", "PLACA"}),
              (QStringList{"1 - Corte|P2|10|0|ABC1234", "2 - Embalagem|MP|1000|3|ABC1234"}));
    EXPECT_EQ(
        linhas(rm::materiaPrima(conn(), 50, true), {"DESCRICAO_PROCESSO", "CODIGO_PRODUTO", "QUANTIDADE"}),
        (QStringList{"1 - Corte|P1|150"}));
    // A different plate is another row.
    conn().execute("UPDATE QELTA_PCP.ORDEM_PRODUCAO SET PLACA = 'XYZ9876' WHERE ID_ORDEM_PRODUCAO = 3");
    EXPECT_EQ(linhas(rm::materiaPrima(conn(), 50, false),
                     {"CODIGO_PRODUTO", "QUANTIDADE", "QTDE_CONSUMIDA", "PLACA"}),
              (QStringList{"P2|10|0|ABC1234", "MP|800|2|ABC1234", "MP|200|1|XYZ9876"}));
    EXPECT_TRUE(rm::materiaPrima(conn(), 51, false).empty());
}

TEST_P(ResumoOrdemMaeTest, ItemsAreSummedWithTheSalesOrdersAllocationTakenOnce) {
    // P1 by weight: 10 + 11.5 kg produced. P2 in boxes: 3 boxes produced; the sales order gives
    // 70 and its orders take 5 + 20 + 15 = 40, whatever number of items of the mother ask for it.
    EXPECT_EQ(
        linhas(rm::itens(conn(), 50, "P"), {"DESCRICAO_PROCESSO", "CODIGO_PRODUTO", "UNIDADE_MEDIDA",
                                            "ID_ORDEM_VENDA", "QUANTIDADE_PRODUZIR", "QUANTIDADE_PRODUZIDA",
                                            "TOTAL_ALOCADO", "SALDO_CONTRATO", "SIF", "TURNO1", "TURNO2"}),
        (QStringList{"1 - Corte|P1|KG||150|21.5|0|0|123|1|0", "2 - Embalagem|P2|CX|900|25|3|40|30|123|1|0"}));
    // Nothing produced on the generic board.
    EXPECT_EQ(linhas(rm::itens(conn(), 50, "G"), {"CODIGO_PRODUTO", "QUANTIDADE_PRODUZIDA"}),
              (QStringList{"P1|0", "P2|0"}));
    // The item's sales order first, else the order's.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ID_ORDEM_VENDA = 901 WHERE ID_TABELA_PCP = 1002");
    EXPECT_EQ(linhas(rm::itens(conn(), 50, "P"), {"CODIGO_PRODUTO", "ID_ORDEM_VENDA", "QUANTIDADE_PRODUZIR"}),
              (QStringList{"P1||100", "P1|901|50", "P2|900|25"}));
}

TEST_P(ResumoOrdemMaeTest, InputsAreSummedPerProcessAndMaterial) {
    EXPECT_EQ(
        linhas(rm::insumos(conn(), 50), {"PROCESSO", "DESCRICAO_PRODUTO", "DESCRICAO_MATERIAL", "ESPECIE",
                                         "CONSUMO_PREVISTO", "CONSUMO_TEORICO", "CONSUMO_REAL"}),
        (QStringList{"1 - Corte|P1 - Picanha|500 - Caixa|Embalagem|15.5|13.25|8.12345",
                     "2 - Embalagem|P2 - Alcatra|600 - Filme|Insumo|1|2|3"}));
}

TEST_P(ResumoOrdemMaeTest, SlaughterScheduleOfTheMothersDayHoldsOnlyCattleOfItsFamily) {
    escala();
    EXPECT_EQ(linhas(rm::escalaAbate(conn(), 50),
                     {"SEQUENCIA", "NUMERO_LOTE", "CURRAL", "QUANTIDADE", "RASTREADO"}),
              (QStringList{"1|7|C1, C2|40|Sim", "3|10|C3|5|Não"}));
    // Without a family there is no schedule.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP_MAE SET ID_FAMILIA = NULL");
    EXPECT_TRUE(rm::escalaAbate(conn(), 50).empty());
}
