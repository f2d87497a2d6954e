/*
 * Checks the rules for the items of production order 1001 through a database connection, with no
 * dialog involved: defaults of a new item, validation, allocation, deletion, box tare and the
 * release check. The fixture fills a small set of master data and opens an editable dataset on the
 * order's items. Tests put that dataset into insert or edit state, change fields, and pass it to a
 * RegrasItem built anew for the call. Results are then read from the dataset, from the refusal
 * text or from the tables. A record has to be posted before rules that look at saved items can
 * find it, and cancelled when the next step must not see its changes.
 */
#include "scheduling/RegrasItem.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"

using namespace qelta;
using scheduling::EdicaoItem;
using scheduling::OrdemDoItem;
using scheduling::RecusaItem;
using scheduling::RegrasItem;

namespace {

// Midnight of a day in 2024, in March unless a month is given, so dia(13) is 13 March 00:00. A
// case that needs a time of day builds its value with db::naive instead.
QDateTime dia(int d, int m = 3) {
    return db::naive(QDate(2024, m, d), QTime(0, 0));
}

} // namespace

// The item rules on an order of a boning line, without any screen.
class RegrasItemTest : public test::BothBackends {
protected:
    void SetUp() override {
        // The base class goes first, since the script and the dataset below work on its
        // connection.
        BothBackends::SetUp();
        // A skip raised inside the base SetUp ends that function alone, not this one. Without this
        // test the script below would still run for a skipped backend.
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (1, 'Matriz', '1234');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "DIAS_FUTURO_DATA_ETIQUETA) VALUES (1, 1, 'DESOSSA', 1, 'D', 2);"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, "
            "ORIGEM, OPERACAO, TURNO1, TURNO2) VALUES (1001, 1, 1, 'ORDEM', 'A', 'P', 'P', 1, 0);"
            "INSERT INTO QELTA_PCP.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (1, 'Português');"
            "INSERT INTO QELTA_PCP.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (2, 'Inglês');"
            "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO) "
            "VALUES (1, 'INT', 'Mercado interno', 0);"
            "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO) "
            "VALUES (2, 'EXP', 'Exportação', 1);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA, "
            "ID_IDIOMA_ETIQUETA, FATOR_RASTREABILIDADE_DESOSSA) VALUES (1, 'P1', 'Picanha', 1, 1, 3);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA, "
            "ID_IDIOMA_ETIQUETA) VALUES (2, 'P2', 'Alcatra exportação', 2, 1);"
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (7, 'Testeira', 1);"
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (8, 'Antiga', 0);"
            "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (9, 'Secundaria', 1);"
            "INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, CONTROLE_LOTE_POR_OP, "
            "QTDE_MAXIMA_KG_LOTE) "
            "VALUES (3, 'Lote por OP', 1, 500);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA) VALUES (50, 1);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, ID_DESTINO_ABATE) VALUES "
            "(51, 1, 3);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
            "SEQUENCIAL_PRODUTO, QUANTIDADE) "
            "VALUES (1, 50, 1, 1000);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
            "SEQUENCIAL_PRODUTO, QUANTIDADE) "
            "VALUES (2, 51, 1, 1000);");
        itens = std::make_unique<db::DataSet>(conn());
        // The three zero columns come from the select and not from the item table. They give
        // calculaAlocacao fields to leave its results in, such as TOTAL_ALOCADO and
        // SALDO_CONTRATO.
        itens->setSql(QStringList{
            "SELECT I.*, 0 AS TOTAL_ALOCADO, 0 AS SALDO_CONTRATO, 0 AS RENDIMENTO_PRODUTO",
            "FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = 1001 ORDER BY I.ID_ITEM_TABELA_PCP"});
        itens->open();
        // post() therefore writes with the statements that the rules supply for this connection,
        // and the tests cover that SQL as well.
        itens->updateSql = RegrasItem::gravacao(conn());
    }
    // Reads the order again on every call, so no state passes from one call to the next and
    // changes made to the tables in between are seen.
    RegrasItem regras() { return RegrasItem(conn(), OrdemDoItem::le(conn(), 1001)); }
    // A new item that passes every check, as the dialog would leave it.
    void itemValido() {
        // Leaves the dataset in insert state; the caller has to post or cancel. The defaults must
        // be filled in before the loop, because they also copy from the latest item: after an item
        // with priority 1 they would propose 2, which the loop sets back to 1.
        itens->insert();
        regras().valoresNovoItem(*itens);
        // The pieces, unit and shifts stay at their defaults. A quantity of 300 replaces the
        // default 999999999 and lies below the 500 kg of sales order 51, so a case that picks that
        // order is not refused for its quantity by accident.
        for (const auto& [column, value] :
             std::initializer_list<std::pair<const char*, QVariant>>{{"SEQUENCIAL_PRODUTO", 1},
                                                                     {"PRIORIDADE_PRODUCAO", 1},
                                                                     {"LIMITE_MINIMO_PESO", 1},
                                                                     {"LIMITE_MAXIMO_PESO", 40},
                                                                     {"ID_IDIOMA", 1},
                                                                     {"QUANTIDADE_PRODUZIR", 300},
                                                                     {"ID_LAYOUT_EXP", 7}})
            itens->fieldByName(column) = value;
    }
    // Turns the outcome of valida into text: the message of the refusal, or a null string when the
    // item passes. Only RecusaItem is caught, so a database error still fails the test. The
    // default argument is for an item being inserted; tests on a saved item pass {false, true,
    // 300}, where 300 is the quantity it was saved with.
    QString recusa(const EdicaoItem& edicao = {true, true, {}}) {
        try {
            regras().valida(*itens, edicao);
            return {};
        } catch (const RecusaItem& e) {
            return e.message();
        }
    }
    int contagem(const char* sql) { return conn().execute(sql).scalar().toInt(); }
    // Adds a box of 12.5 for the given item, which is what makes the item count as produced in the
    // tests below. The box number is the id written as text.
    void caixa(int id, int item) {
        conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, "
                       "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
                       "ID_ITEM_TABELA_PCP, PESO, PRODUCAO) VALUES (:id, :n, 1, 1001, :item, 12.5, 1)",
                       {{"id", id}, {"n", QString::number(id)}, {"item", item}});
    }

    // Created in SetUp because it needs the connection, and left null when the test is skipped.
    std::unique_ptr<db::DataSet> itens;
};
QELTA_BOTH_BACKENDS(RegrasItemTest);

TEST_P(RegrasItemTest, NewItemsTakeTheDefaultsAndTheLatestItemsProduct) {
    // The order has no items yet, so this first insert shows the defaults that do not depend on an
    // earlier item.
    itens->insert();
    regras().valoresNovoItem(*itens);
    // Looks up the current record at each call, so the same helper reads the second item after the
    // next insert.
    auto f = [&](const char* c) { return itens->fieldByName(c).value(); };
    EXPECT_EQ(f("QUANTIDADE_PRODUZIR").toDouble(), 999999999);
    EXPECT_EQ(f("TIPO_UNIDADE_MEDIDA").toString(), "P");
    EXPECT_EQ(f("SITUACAO").toString(), "A");
    EXPECT_EQ(f("QTD_MINIMA_PECAS").toDouble(), 1); // the line does not count pieces
    EXPECT_EQ(f("QTD_MAXIMA_PECAS").toDouble(), 1);
    // The value is that of the company row, and the two shifts below are those of order 1001,
    // where shift 1 is on and shift 2 off.
    EXPECT_EQ(f("SIF").toString(), "1234");
    EXPECT_EQ(f("TURNO1").toInt(), 1);
    EXPECT_EQ(f("TURNO2").toInt(), 0);
    // With no earlier item to copy from, product and priority stay null instead of becoming zero,
    // leaving them for the user to fill in.
    EXPECT_TRUE(f("SEQUENCIAL_PRODUTO").isNull());
    EXPECT_TRUE(f("PRIORIDADE_PRODUCAO").isNull());
    // The key is already there before the post. Only a lower bound is checked, so the test does
    // not depend on how many numbers were drawn before.
    EXPECT_GE(f("ID_ITEM_TABELA_PCP").toDouble(), 1001);
    itens->fieldByName("SEQUENCIAL_PRODUTO") = 1;
    itens->fieldByName("ID_IDIOMA") = 1;
    itens->fieldByName("ID_LAYOUT_EXP") = 7;
    itens->fieldByName("ID_LAYOUT_EXP_SECUNDARIO") = 9;
    itens->fieldByName("PRIORIDADE_PRODUCAO") = 1;
    // The item has to be saved here, since it is the one the next insert copies from.
    itens->post();

    // The next one copies the product, language and layouts, one priority further.
    itens->insert();
    regras().valoresNovoItem(*itens);
    EXPECT_EQ(f("SEQUENCIAL_PRODUTO").toInt(), 1);
    EXPECT_EQ(f("ID_IDIOMA").toInt(), 1);
    EXPECT_EQ(f("ID_LAYOUT_EXP").toInt(), 7);
    EXPECT_EQ(f("ID_LAYOUT_EXP_SECUNDARIO").toInt(), 9);
    // The test never entered this factor; 3 is the value in the row of product 1, which came along
    // with the copied product.
    EXPECT_EQ(f("FATOR_RASTREABILIDADE_DESOSSA").toInt(), 3);
    // One more than the priority of the saved item: 1 + 1 = 2.
    EXPECT_EQ(f("PRIORIDADE_PRODUCAO").toInt(), 2);
}

TEST_P(RegrasItemTest, EachCheckRefusesWithItsMessage) {
    itemValido();
    // Stops here if the unchanged item is refused, because each case below relies on its own
    // change being the sole reason for a refusal.
    ASSERT_EQ(recusa(), "");
    // Saved so that priority 1 of product P1 is taken, which the duplicate case needs.
    itens->post();
    // A case holds a label, a change to an otherwise valid new item and the exact text expected.
    // The texts are compared character by character, including leading and trailing blanks and
    // carriage returns.
    const struct Case {
        const char* what;
        std::function<void(db::DataSet&)> change;
        const char* message; // empty: accepted
    } cases[] = {
        {"no priority", [](db::DataSet& i) { i.fieldByName("PRIORIDADE_PRODUCAO") = 0; },
         "ATENÇÃO!  É necessário informar a prioridade de produção. Por favor verifique."},
        {"priority of the same product taken", [](db::DataSet&) {},
         "ATENÇÃO! Já existe um produto \"P1\" com a prioridade \"1\" cadastrado para está ordem de "
         "produção. Por favor verifique."},
        {"no minimum pieces", [](db::DataSet& i) { i.fieldByName("QTD_MINIMA_PECAS") = 0; },
         "Atenção! Quantidade mínima peças não informada na Aba Parâmetros Adicionais"},
        {"no maximum weight", [](db::DataSet& i) { i.fieldByName("LIMITE_MAXIMO_PESO") = 0; },
         "Atenção! Limite Peso Máximo não informado na Aba Parâmetros Adicionais."},
        {"label dated before the slaughter",
         [](db::DataSet& i) {
             // The label is one day before the slaughter, 9 March against 10 March, the smallest
             // step that breaks the rule.
             i.fieldByName("DATA_ABATE") = dia(10);
             i.fieldByName("DATA_ETIQUETA") = dia(9);
         },
         "Atenção! Data Etiqueta inválida! A Data deve ser igual ou maior que a Data de Abate."},
        {"pallet label without a quantity",
         [](db::DataSet& i) { i.fieldByName("IMPRIME_ETIQUETA_PALLET") = 1; },
         "Atenção! Foi marcado para gerar Etiqueta Pallet porém não foi informado a quantidade de produção!"},
        {"automatic address without one",
         [](db::DataSet& i) { i.fieldByName("ENDERECAR_AUTOMATICAMENTE") = 1; },
         "Atenção! Foi marcado para Endereçar Automaticamente porém não foi informado o Endereço!"},
        {"label two days after production",
         [](db::DataSet& i) {
             // 10 March plus the 2 days allowed by the line is 12 March. At 23:00 the label is
             // more than 48 hours after production and still accepted, so the rule compares days
             // and not times.
             i.fieldByName("DATA_PRODUCAO") = dia(10);
             i.fieldByName("DATA_ETIQUETA") = db::naive(QDate(2024, 3, 12), QTime(23, 0));
         },
         ""},
        {"label three days after production",
         [](db::DataSet& i) {
             // 13 - 10 = 3 days, one more than the line allows. The 2 in the message is the line's
             // own setting.
             i.fieldByName("DATA_PRODUCAO") = dia(10);
             i.fieldByName("DATA_ETIQUETA") = dia(13);
         },
         "Data Etiqueta não pode ser maior que ( 2) dias da Data Produção, conforme parametrizado na Linha "
         "de Produção. "
         "Verifique! "},
        {"no language", [](db::DataSet& i) { i.fieldByName("ID_IDIOMA").clear(); },
         "Atenção! Informe o Idioma na aba \"Layout Etiquetas\""},
        {"language not of the product", [](db::DataSet& i) { i.fieldByName("ID_IDIOMA") = 2; },
         " Operação não permitida!\rÉ necessário cadastrar o idioma 2 no cadastro de produtos."},
        {"logistics code 9", [](db::DataSet& i) { i.fieldByName("CODIGO_LOGISTICA") = 9; }, ""},
        {"logistics code 10", [](db::DataSet& i) { i.fieldByName("CODIGO_LOGISTICA") = 10; },
         "O valor do Campo Código Logística só pode assumir os valores de 0 à 9! "},
        {"inactive layout", [](db::DataSet& i) { i.fieldByName("ID_LAYOUT_EXP") = 8; },
         "O Layout (8) encontra-se inativo! Por favor, verifique! "},
        {"secondary layout equal to the main one",
         [](db::DataSet& i) { i.fieldByName("ID_LAYOUT_EXP_SECUNDARIO") = 7; },
         "Não é permitido informar o Layout Testeira Secundário igual ao Layout Testeira Padrão! Por favor, "
         "verifique! "},
        {"secondary layout without a main one",
         [](db::DataSet& i) {
             // Layout 9 is active and differs from the main one, so the missing main layout is the
             // one thing left to refuse.
             i.fieldByName("ID_LAYOUT_EXP").clear();
             i.fieldByName("ID_LAYOUT_EXP_SECUNDARIO") = 9;
         },
         "Não é permitido informar o Layout Testeira Secundário sem informar o Layout Testeira Padrão! Por "
         "favor, verifique! "},
        {"product missing from the sales order",
         [](db::DataSet& i) {
             // No sales order 99 exists, so the product cannot be found among its items.
             i.fieldByName("SEQUENCIAL_PRODUTO") = 1;
             i.fieldByName("ID_ORDEM_VENDA") = 99;
         },
         "Produto inexistente nesta ordem de venda !"},
        {"sales order counting by weight per lot, in units",
         [](db::DataSet& i) {
             // Destination 3 counts lots by order and so requires the quantity by weight. The
             // default unit P would pass; U does not. The quantity of 300 stays below the lot
             // limit.
             i.fieldByName("ID_ORDEM_VENDA") = 51;
             i.fieldByName("TIPO_UNIDADE_MEDIDA") = "U";
         },
         "Para esse Destino da Ordem de Venda, é necessário informar a quantidade a produzir por KG"},
        {"more than the destination's lot",
         [](db::DataSet& i) {
             // 501 is the first whole number above the 500 kg of destination 3. The unit stays at
             // the default P, so the check on the unit lets the item through to this one.
             i.fieldByName("ID_ORDEM_VENDA") = 51;
             i.fieldByName("QUANTIDADE_PRODUZIR") = 501;
         },
         "Atenção! A Quantidade a Produzir não pode ser maior que a quantidade do Destino da Ordem de "
         "Venda!"},
        {"automatic consumption without its line",
         [](db::DataSet& i) { i.fieldByName("GERA_CONSUMO_AUTO_OP_DESTINO") = 1; },
         "Operação não permitida! É obrigatório informar a Linha Produção Destino. Por favor verifique."},
        {"an export product without a sales order",
         [](db::DataSet& i) { i.fieldByName("SEQUENCIAL_PRODUTO") = 2; },
         "O Produto P2 pertence a uma linha de exportação, sendo obrigatório informar a Ordem de Venda para "
         "produção!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        itemValido();
        itens->fieldByName("PRIORIDADE_PRODUCAO") = 2; // the first item holds priority 1
        // The duplicate case is recognised by the start of its label. Changing that label would
        // leave it with priority 2, and the item would be accepted.
        if (QString(c.what).startsWith("priority of"))
            itens->fieldByName("PRIORIDADE_PRODUCAO") = 1;
        // Runs after the priority has been set, so that the case without a priority can overwrite
        // it with 0.
        c.change(*itens);
        // An accepted item gives a null string, which Qt treats as equal to the empty message of
        // the two accepted cases.
        EXPECT_EQ(recusa(), QString::fromUtf8(c.message));
        // Drops the new item, so that the next case again finds just the one saved item with
        // priority 1.
        itens->cancel();
    }
}

TEST_P(RegrasItemTest, ProducedItemsKeepTheirSalesOrderAndAreNotDeleted) {
    // The item is saved with sales order 50 and quantity 300, then gets a box. The first half
    // checks what may still be edited, the second half what may still be deleted.
    itemValido();
    itens->fieldByName("ID_ORDEM_VENDA") = 50;
    itens->post();
    const int produzido = itens->fieldByName("ID_ITEM_TABELA_PCP").asInteger();
    caixa(1, produzido);
    // The sales order of an item with boxes may not change; its quantity may not fall below them.
    itens->edit();
    itens->fieldByName("ID_ORDEM_VENDA").clear();
    EXPECT_EQ(recusa({false, true, 300}),
              QString::fromUtf8("Não é possível alterar a \"Ordem de Venda\", pois já existem itens "
                                "Produzidos !!!"));
    // Brings back sales order 50; otherwise the next check would be refused for the changed order
    // and not for the quantity.
    itens->cancel();
    itens->edit();
    // Just below the 12.5 of the box created above.
    itens->fieldByName("QUANTIDADE_PRODUZIR") = 12.4;
    EXPECT_EQ(recusa({false, true, 300}),
              QString::fromUtf8(" Atenção: Quantidade à produzir menor que Quantidade produzida! "));
    itens->cancel();

    // Allocation: what the sales order has against what its orders take.
    itens->edit();
    itens->fieldByName("QUANTIDADE_PRODUZIR") = 400;
    // Sales order 50 has 1000 of product 1. The edited 400 takes the place of the saved 300 and is
    // not added to it: allocated 400, balance 1000 - 400 = 600. Counting both would give 700 and
    // 300.
    regras().calculaAlocacao(*itens, {false, true, 300});
    EXPECT_EQ(itens->fieldByName("TOTAL_ALOCADO").asFloat(), 400);
    EXPECT_EQ(itens->fieldByName("SALDO_CONTRATO").asFloat(), 600);
    itens->cancel();

    QVector<double> ids{double(produzido)};
    // Two more items without boxes, with priorities 2 and 3 because the produced item of the same
    // product holds 1.
    for (int i = 0; i < 2; ++i) {
        itemValido();
        itens->fieldByName("PRIORIDADE_PRODUCAO") = 2 + i;
        itens->post();
        ids << itens->fieldByName("ID_ITEM_TABELA_PCP").asFloat();
    }
    // This input belongs to the order and the product, not to a single item. The last check
    // expects it to be gone after the deletion, although the produced item of the same product
    // remains.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, ORIGEM) VALUES (1, 1001, 1, 500, 'M')");
    try {
        // When the produced item is the only one selected, the call refuses. In the mixed
        // selection further down it is left in place and counted instead.
        regras().exclui({double(produzido)});
        ADD_FAILURE() << "a produced item was deleted";
    } catch (const RecusaItem& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(" Exclusão não permitida, item já produzido!"));
    }
    // An internal label printed for the second item blocks its deletion.
    conn().execute("INSERT INTO QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA (ID_IMPRESSAO_ETIQUETA_INTERNA, "
                   "ID_ITEM_TABELA_PCP) "
                   "VALUES (1, :i)",
                   {{"i", ids[1]}});
    EXPECT_THROW(regras().exclui(ids), RecusaItem);
    // One blocked item stops the whole call: the third item had nothing against it and is still
    // there, so 3 remain.
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP"), 3);
    conn().execute("DELETE FROM QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA");
    // With the label row gone, the two items without boxes are deleted and the produced one is
    // reported as kept.
    const RegrasItem::Exclusao feita = regras().exclui(ids);
    EXPECT_EQ(feita.excluidos, 2);
    EXPECT_EQ(feita.produzidos, 1);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP"), 1);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO"), 0);
}

TEST_P(RegrasItemTest, BoxTareOfSelectedItemsIsSetOrCleared) {
    QVector<double> ids;
    for (int i = 1; i <= 2; ++i) {
        itemValido();
        // Overrides the 1 from itemValido, so the two items of the same product get priorities 1
        // and 2.
        itens->fieldByName("PRIORIDADE_PRODUCAO") = i;
        itens->post();
        ids << itens->fieldByName("ID_ITEM_TABELA_PCP").asFloat();
    }
    EXPECT_TRUE(regras().alteraTara(ids, 0.35).isEmpty());
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TARA_ORDEM_PRODUCAO = 0.35"), 2);
    // A null value clears the tare. Just the first item is passed, so exactly one row may be null
    // afterwards while the other keeps its 0.35.
    EXPECT_TRUE(regras().alteraTara({ids[0]}, QVariant()).isEmpty());
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TARA_ORDEM_PRODUCAO IS NULL"),
              1);

    // Release check: every item of a sales order whose destination counts lots by weight.
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_ORDEM_VENDA = 51, TIPO_UNIDADE_MEDIDA = 'U' "
                   "WHERE ID_ITEM_TABELA_PCP = :i",
                   {{"i", ids[1]}});
    // The second item now has sales order 51 and unit U, the same combination that valida refuses
    // in the cases above. Here it is found from the order number alone.
    EXPECT_THROW(RegrasItem::verificaDestinoOrdemVenda(conn(), 1001), RecusaItem);
    // An item id narrows the check to that item. The first one has no sales order, so it passes
    // even though the other item of the order would be refused.
    EXPECT_NO_THROW(RegrasItem::verificaDestinoOrdemVenda(conn(), 1001, ids[0]));
}
