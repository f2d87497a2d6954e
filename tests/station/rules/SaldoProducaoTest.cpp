// The production balance of an order and product: boxes counted for an item in units,
// kilograms summed for an item by weight, with the order's contract and client.

#include "StationFixture.h"
#include "station/rules/SaldoProducao.h"

using namespace qelta;
using namespace qelta::station;

namespace {

using Saldo = test::StationTest;
QELTA_BOTH_BACKENDS(Saldo);

TEST_P(Saldo, UnitsAndKilogramsOfOneOrderAndProduct) {
    db::Connection& c = conn();
    c.execute(QStringLiteral("INSERT INTO QELTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL) VALUES (7701, "
                             "'FRIGORIFICO CLIENTE')"));
    c.execute(QStringLiteral("INSERT INTO QELTA_PCP.CONTRATO (ID_CONTRATO, DESCRICAO, CODIGO_CLIENTE) VALUES "
                             "(77, 'CONTRATO DE TESTE', 7701)"));
    c.execute(QStringLiteral("INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, "
                             "ID_LINHA_PRODUCAO, SITUACAO, ID_CONTRATO) VALUES (9900, 1, 1, 'A', 77)"));
    // Product 1: 10 boxes planned on item 9901, 100 kg on item 9902; product 2: 5 boxes.
    const auto item = [&](int id, int produto, int prioridade, double produzir, const char* unidade) {
        c.execute(QStringLiteral("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                                 "SEQUENCIAL_PRODUTO, SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, "
                                 "PRIORIDADE_PRODUCAO) VALUES (:id, 9900, :p, 'A', :q, :u, :pr)"),
                  {{QStringLiteral("id"), id},
                   {QStringLiteral("p"), produto},
                   {QStringLiteral("q"), produzir},
                   {QStringLiteral("u"), QString::fromLatin1(unidade)},
                   {QStringLiteral("pr"), prioridade}});
    };
    item(9901, 1, 1, 10, "U");
    item(9902, 1, 2, 100, "P");
    item(9903, 2, 1, 5, "U");
    int n = 0;
    const auto caixa = [&](int item, int produto, double peso, int producao = 1) {
        ++n;
        c.execute(QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, "
                                 "SEQUENCIAL_PRODUTO, PESO, PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) "
                                 "VALUES (:id, :num, :p, :peso, :prod, 9900, :item)"),
                  {{QStringLiteral("id"), 990000 + n},
                   {QStringLiteral("num"), QStringLiteral("S%1").arg(n)},
                   {QStringLiteral("p"), produto},
                   {QStringLiteral("peso"), peso},
                   {QStringLiteral("prod"), producao},
                   {QStringLiteral("item"), item}});
    };
    // Three boxes of the unit item (their weights do not count), two of the weight item.
    caixa(9901, 1, 11.5);
    caixa(9901, 1, 12.25);
    caixa(9901, 1, 13);
    caixa(9902, 1, 12.5);
    caixa(9902, 1, 7.25);
    // Not counted: a box that is not production, a box of the other product.
    caixa(9902, 1, 40, 0);
    caixa(9901, 1, 40, 0);
    caixa(9903, 2, 20);

    const QVector<SaldoProducao> s = saldoProducao(c, 9900, 1);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].ordem.toInt(), 9900);
    EXPECT_EQ(s[0].contrato, QStringLiteral("77 - CONTRATO DE TESTE"));
    EXPECT_EQ(s[0].cliente, QStringLiteral("7701 - FRIGORIFICO CLIENTE"));
    EXPECT_DOUBLE_EQ(s[0].produzir, 110);       // 10 boxes + 100 kg
    EXPECT_DOUBLE_EQ(s[0].produzida, 3 + 19.75); // 3 boxes + 12.5 kg + 7.25 kg
    EXPECT_DOUBLE_EQ(s[0].falta, 110 - 22.75);

    // The other product, with nothing planned for it in another order: its own figures only.
    const QVector<SaldoProducao> s2 = saldoProducao(c, 9900, 2);
    ASSERT_EQ(s2.size(), 1);
    EXPECT_DOUBLE_EQ(s2[0].produzida, 1);
    EXPECT_DOUBLE_EQ(s2[0].falta, 4);
    EXPECT_TRUE(saldoProducao(c, 9900, 3).isEmpty());

    // Without a contract, contract and client are empty.
    c.execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET ID_CONTRATO = NULL WHERE ID_TABELA_PCP = 9900"));
    const QVector<SaldoProducao> s3 = saldoProducao(c, 9900, 1);
    ASSERT_EQ(s3.size(), 1);
    EXPECT_TRUE(s3[0].contrato.isEmpty());
    EXPECT_TRUE(s3[0].cliente.isEmpty());
}

} // namespace
