// Product entry on the station core: every way a product arrives, the candidate orders and the
// order item chosen, the product details and the messages, on both backends.

#include "EntradaFixture.h"

using namespace qelta;
using namespace qelta::station;

namespace {

class Entrada : public test::EntradaTest {};
QELTA_BOTH_BACKENDS(Entrada);

// A typed product of the boning line: its running order and first item, the details, the
// tare of the item, the pieces and the dates of the label job.
TEST_P(Entrada, TypedProductResolvesTheOrderItem) {
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    EXPECT_EQ(core->vIdTabelaPcP, 1);
    EXPECT_EQ(core->caixa.id_item_tabela_pcp_new, QStringLiteral("1"));
    EXPECT_EQ(core->generica, 0);
    ASSERT_FALSE(core->detalhesProduto().vazio());
    EXPECT_EQ(core->caixa.descricao, QString::fromUtf8("ACÉM BOVINO RESFRIADO"));
    EXPECT_EQ(core->visao().ordens.size(), 2); // the order's two items of the product
    EXPECT_EQ(core->visao().ordemAtual, 0);
    EXPECT_TRUE(core->visao().seletorOrdem);
    // Item tare 0.95 (programmed), no plastic packaging.
    EXPECT_EQ(core->visao().tara_, QStringLiteral("0.950"));
    EXPECT_DOUBLE_EQ(core->caixa.p_tara, 0.95);
    // Pieces: the line asks, item 1 to 10 → the product's pieces per package.
    EXPECT_EQ(core->caixa.p_quantidade, 1);
    EXPECT_TRUE(core->validaPecas());
    // Weight window from the item's limits.
    EXPECT_DOUBLE_EQ(core->caixa.peso_minimo, 18);
    EXPECT_DOUBLE_EQ(core->caixa.peso_maximo, 22);
    // Dates before a job: the item's production and label dates.
    core->atualizaDatasProducao();
    EXPECT_EQ(core->caixa.data_producao, QDate(2026, 12, 14));
    EXPECT_EQ(core->p_data, QDate(2026, 12, 14));
    EXPECT_EQ(core->visao().lote, QStringLiteral("1"));
    EXPECT_TRUE(core->pesagemAtiva);
}

} // namespace
