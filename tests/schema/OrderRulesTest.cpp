/*
 * Runs three queries against small hand-made sets of lines, orders, items and boxes and compares
 * each result with a figure worked out by hand. Two of them give the next free priority, one per
 * line and one per order and product; the third gives an item's produced quantity. The fixture's
 * helpers insert the rows, with company 1 and active status fixed, and each test builds its own
 * set before it queries. The whole suite is instantiated for both database backends.
 */
#include "TestDb.h"

#include "platform/db/DbError.h"

using namespace qelta;
using qelta::test::BothBackends;

namespace {

// The figures the board and the item editor derive from the order tables, as the screens query
// them: the priority a new order or item gets and the quantity an item has produced.
const QString kNextOrderPriority =
    QStringLiteral("SELECT COALESCE(MAX(PRIORIDADE), 0) + 1 FROM QELTA_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = :linha");
// MAX skips nulls and, without GROUP BY, still returns one row when nothing matches; COALESCE
// turns that null into 0, so the first item of a product in an order gets priority 1.
const QString kNextItemPriority = QStringLiteral(
    "SELECT COALESCE(MAX(PRIORIDADE_PRODUCAO), 0) + 1 FROM QELTA_PCP.ITEM_TABELA_PCP "
    "WHERE ID_TABELA_PCP = :op AND SEQUENCIAL_PRODUTO = :produto");
// The PRODUCAO = 1 test sits in the ON clause so that an item without produced boxes keeps its
// row; in the WHERE clause it would drop out and the query would return nothing. For such an item
// COUNT of the box id gives 0, where COUNT(*) would give 1, and COALESCE turns the empty sum into
// 0.
const QString kProducedQuantity = QStringLiteral(
    "SELECT CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN COUNT(B.ID_LOTE_ENTRADA) ELSE COALESCE(SUM(B.PESO), 0) END "
    "FROM QELTA_PCP.ITEM_TABELA_PCP I "
    "LEFT JOIN QELTA_PCP.LOTE_ENTRADA B ON B.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP AND B.PRODUCAO = 1 "
    "WHERE I.ID_ITEM_TABELA_PCP = :item GROUP BY I.ID_ITEM_TABELA_PCP, I.TIPO_UNIDADE_MEDIDA");

class OrderRules : public BothBackends {
protected:
    void exec(const QString& sql, const db::Params& params = {}) { conn().execute(sql, params); }
    QVariant scalar(const QString& sql, const db::Params& params) { return conn().execute(sql, params).scalar(); }
    void line(int id) {
        exec("INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, TIPO_PROCESSO) "
             "VALUES (:id, 1, 'LINHA', 'D')",
             {{"id", id}});
    }
    // Priority is a QVariant so that a test can store a null.
    void order(int id, int line, const QVariant& priority) {
        exec("INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, PRIORIDADE, "
             "SITUACAO) VALUES (:id, 1, :linha, :prioridade, 'A')",
             {{"id", id}, {"linha", line}, {"prioridade", priority}});
    }
    void item(int id, int order, int product, const QVariant& priority, const char* unit = "P") {
        exec("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
             "SITUACAO, TIPO_UNIDADE_MEDIDA, PRIORIDADE_PRODUCAO) VALUES (:id, :op, :produto, 'A', :unidade, "
             ":prioridade)",
             {{"id", id}, {"op", order}, {"produto", product}, {"unidade", unit}, {"prioridade", priority}});
    }
    // The product is fixed at 10, so boxes fit items of that product. The box number is the id
    // padded to nine digits, for example 000000001.
    void box(int id, int order, int item, double weight, const QVariant& produced) {
        exec("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
             "ID_TABELA_PCP, ID_ITEM_TABELA_PCP, PRODUCAO) VALUES (:id, :numero, 10, :peso, :op, :item, :producao)",
             {{"id", id},
              {"numero", QString::number(id).rightJustified(9, u'0')},
              {"peso", weight},
              {"op", order},
              {"item", item},
              {"producao", produced}});
    }
};

TEST_P(OrderRules, NewOrdersAndItemsTakeTheNextPriority) {
    line(1); // no orders
    line(2);
    order(1, 2, 3);
    order(2, 2, 7);
    order(3, 2, QVariant()); // an order without priority does not lower the next one
    line(3);
    order(4, 3, 40); // another line's orders do not count
    item(1, 1, 10, 4);
    item(2, 1, 11, 9); // another product's items do not count
    item(3, 4, 10, 12); // nor another order's

    struct OrderCase {
        int line;
        double expected;
    } orderCases[] = {{1, 1}, {2, 8}, {3, 41}};
    for (const OrderCase& c : orderCases)
        EXPECT_EQ(scalar(kNextOrderPriority, {{"linha", c.line}}).toDouble(), c.expected) << "line " << c.line;

    // Orders 2 and 3 have no items and order 1 has none of product 12, so all three start at 1. In
    // order 1, product 10 goes from 4 to 5 and product 11 from 9 to 10; the 12 in order 4 affects
    // neither.
    struct ItemCase {
        int order, product;
        double expected;
    } itemCases[] = {{2, 10, 1}, {3, 10, 1}, {1, 12, 1}, {1, 10, 5}, {1, 11, 10}};
    for (const ItemCase& c : itemCases)
        EXPECT_EQ(scalar(kNextItemPriority, {{"op", c.order}, {"produto", c.product}}).toDouble(), c.expected)
            << "order " << c.order << " product " << c.product;

    // The priority a new item takes is accepted, and the next item of the product moves on.
    const QVariant first = scalar(kNextItemPriority, {{"op", 2}, {"produto", 10}});
    // Order 2 has no items yet, so the value stored here is 1 and the same query must then return
    // 2.
    EXPECT_NO_THROW(item(5, 2, 10, first));
    EXPECT_EQ(scalar(kNextItemPriority, {{"op", 2}, {"produto", 10}}).toDouble(), 2.0);
}

TEST_P(OrderRules, ProducedQuantityCountsBoxesOrWeightByTheItemsUnit) {
    line(1);
    order(1, 1, 1);
    item(1, 1, 10, 1);
    item(2, 1, 10, 2); // no boxes
    item(3, 1, 10, 3);
    box(1, 1, 1, 10, 1);
    box(2, 1, 1, 11, 1);
    box(3, 1, 1, 12, 1);
    box(4, 1, 1, 50, 0);         // not a produced box
    box(5, 1, 1, 50, QVariant()); // nor is one without the flag
    box(6, 1, 3, 0.5, 1);
    box(7, 1, 3, 0.25, 1);

    // Item 1 has three flagged boxes, giving a count of 3 or a weight of 10 + 11 + 12 = 33; its
    // two boxes of 50 enter neither figure. Item 3 gives 2 boxes or 0.5 + 0.25 = 0.75.
    struct Case {
        int item;
        const char* unit;
        double expected;
    } cases[] = {
        {1, "U", 3}, {1, "P", 33}, {2, "U", 0}, {2, "P", 0}, {3, "U", 2}, {3, "P", 0.75},
    };
    for (const Case& c : cases) {
        // Switching the unit on the stored item lets the same boxes be read both ways, which shows
        // that the unit alone selects count or weight.
        exec("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET TIPO_UNIDADE_MEDIDA = :unidade WHERE ID_ITEM_TABELA_PCP = :item",
             {{"unidade", c.unit}, {"item", c.item}});
        EXPECT_DOUBLE_EQ(scalar(kProducedQuantity, {{"item", c.item}}).toDouble(), c.expected)
            << "item " << c.item << " " << c.unit;
    }
}

QELTA_BOTH_BACKENDS(OrderRules);

} // namespace
