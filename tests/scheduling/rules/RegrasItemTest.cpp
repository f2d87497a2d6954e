/*
 * Checks the rules that fill in, accept, refuse, delete and audit the items of a production order,
 * against a small seeded database and with no screen involved. A test puts the shared dataset into
 * insert or edit state, lets the rules write the defaults, changes some fields and then asks for
 * validation, whose refusal is turned into a string and compared with the expected message. The
 * rules object is built anew for each call, so changes made by direct SQL between two calls count.
 * A row left in insert or edit state has to be posted or cancelled before the next one is started.
 */
#include "scheduling/rules/RegrasItem.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"

using namespace qelta;
using scheduling::EdicaoItem;
using scheduling::EstadoOrdem;
using scheduling::RecusaItem;
using scheduling::RegrasItem;

namespace {

// Gives midnight of a day in 2024, in March unless told otherwise, because the seeded order is
// programmed for 10 March 2024: dia(8) is two days before the programme and dia(13) three days
// after it.
QDateTime dia(int d, int m = 3) {
    return db::naive(QDate(2024, m, d), QTime(0, 0));
}

} // namespace

// The item rules on an order of a boning line, without any screen.
class RegrasItemTest : public test::BothBackends {
protected:
    // The base class may skip the test, but returning from its SetUp does not stop this one. The
    // IsSkipped check keeps the seeding and the dataset from being attempted in a skipped test.
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        // Seeds one order, 1001, with no items and no raw material, plus the master data that the
        // checks look up. The limits expected by the tests come from these rows: labels at most 2
        // days after production, layout 8 inactive, lot 6 of another operation than lot 5, and a
        // destination limit of 500 on sales order 51. A changed value here also changes which
        // cases are refused, and some message texts.
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (1, 'Matriz', '1234');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "DIAS_FUTURO_DATA_ETIQUETA) VALUES (1, 1, 'DESOSSA', 1, 'D', 2);"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, "
            "ORIGEM, OPERACAO, TURNO1, TURNO2, DATA_PROGRAMACAO) VALUES (1001, 1, 1, 'ORDEM', 'A', 'P', 'P', "
            "1, 0, "
            "'2024-03-10 00:00:00');"
            // Stock on line: production dates go back at most 2 days from the programme.
            "INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, ESTOQUE_ON_LINE) VALUES (1, 1);"
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA, DIAS_LIMITE_PROD_RETROATIVA) "
            "VALUES (1, 1, 2);"
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
            "DESCRICAO, "
            "OPERACAO) VALUES (1, 1, 5, 'Lote 5', 'PR');"
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
            "DESCRICAO, "
            "OPERACAO) VALUES (2, 1, 6, 'Reprocesso', 'RP');"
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
            // Moved by box and labelled at production; moved in groups by lot.
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA, "
            "ID_IDIOMA_ETIQUETA, FORMA_MOVIMENTACAO, MOVIMENTACAO_PRODUCAO) VALUES (3, 'P3', 'Costela', 1, "
            "1, 'C', "
            "'A');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA, "
            "ID_IDIOMA_ETIQUETA, FORMA_MOVIMENTACAO) VALUES (4, 'P4', 'Acem', 1, 1, 'L');"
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
            "VALUES (2, 51, 1, 1000);"
            // Sales orders whose payment condition asks 30% in advance: paid before production
            // (52 nothing linked, 53 R$ 500 linked, 55 linked through its invoice) or at invoicing (54).
            "INSERT INTO QELTA_VEN.FORMA_PAGAMENTO_EXPORTACAO (ID_FORMA_PAGAMENTO_EXPORTACAO, DESCRICAO, "
            "PERCENTUAL_ADIANTAMENTO) VALUES (1, '30% antecipado', 30);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
            "ID_FORMA_PAGAMENTO_EXPORTACAO, "
            "PRE_PAGAMENTO) VALUES (52, 1, 1, NULL);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
            "ID_FORMA_PAGAMENTO_EXPORTACAO, "
            "PRE_PAGAMENTO) VALUES (53, 1, 1, 'P');"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
            "ID_FORMA_PAGAMENTO_EXPORTACAO, "
            "PRE_PAGAMENTO) VALUES (54, 1, 1, 'F');"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
            "ID_FORMA_PAGAMENTO_EXPORTACAO, "
            "PRE_PAGAMENTO) VALUES (55, 1, 1, 'P');"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
            "SEQUENCIAL_PRODUTO, "
            "QUANTIDADE, VALOR_UNITARIO) VALUES (3, 52, 1, 1000, 10);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
            "SEQUENCIAL_PRODUTO, "
            "QUANTIDADE, VALOR_UNITARIO) VALUES (4, 53, 1, 1000, 10);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
            "SEQUENCIAL_PRODUTO, "
            "QUANTIDADE, VALOR_UNITARIO) VALUES (5, 54, 1, 1000, 10);"
            "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, "
            "SEQUENCIAL_PRODUTO, "
            "QUANTIDADE, VALOR_UNITARIO) VALUES (6, 55, 1, 1000, 10);"
            "INSERT INTO QELTA_VEN.INVOICE (ID_INVOICE, ID_ORDEM_VENDA) VALUES (1, 55);"
            "INSERT INTO QELTA_FIN.ORDEM_PAGAMENTO_ITEM (ID_ORDEM_PAGAMENTO_ITEM, ID_ORDEM_PAGAMENTO, TIPO, "
            "ID_ORDEM_VENDA, VALOR_VINCULADO) VALUES (1, 1, 'A', 53, 500);"
            "INSERT INTO QELTA_FIN.ORDEM_PAGAMENTO_ITEM (ID_ORDEM_PAGAMENTO_ITEM, ID_ORDEM_PAGAMENTO, TIPO, "
            "ID_ORDEM_VENDA, VALOR_VINCULADO) VALUES (2, 2, 'F', 52, 900);"
            "INSERT INTO QELTA_FIN.ORDEM_PAGAMENTO_ITEM (ID_ORDEM_PAGAMENTO_ITEM, ID_ORDEM_PAGAMENTO, TIPO, "
            "ID_INVOICE, VALOR_VINCULADO) VALUES (3, 3, 'A', 1, 900);");
        // The dataset is created here and not with the fixture because it needs the connection,
        // and it is reached only when the test is not skipped.
        itens = std::make_unique<db::DataSet>(conn());
        // The constant columns give the row fields that are filled in while editing:
        // calculaAlocacao writes TOTAL_ALOCADO and SALDO_CONTRATO, and itemValido sets
        // NUMERO_LOTE. Without them in the query those fields could not be found by name.
        itens->setSql(QStringList{
            "SELECT I.*, 0 AS TOTAL_ALOCADO, 0 AS SALDO_CONTRATO, 0 AS RENDIMENTO_PRODUTO, 0 AS NUMERO_LOTE",
            "FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = 1001 ORDER BY I.ID_ITEM_TABELA_PCP"});
        itens->open();
        // The rules supply the statements with which the dataset stores a row, so post() in the
        // tests writes items the way the rules define it. This has to be set before the first
        // post.
        itens->updateSql = RegrasItem::gravacao(conn());
    }
    // Reads the state of the order again for each call. A test can therefore update the order, its
    // line or its raw material by SQL and see the effect in the very next call, without reopening
    // anything.
    RegrasItem regras() { return RegrasItem(conn(), EstadoOrdem::le(conn(), 1001)); }
    // A new item that passes every check, as the dialog would leave it.
    void itemValido() {
        // The row must exist before the defaults are written into it, and the defaults must come
        // before the values below, which replace some of them. The row is left in insert state, so
        // the caller decides whether to post or cancel it.
        itens->insert();
        regras().valoresNovoItem(*itens);
        // These values replace the defaults. The priority is 1 even when another item exists, so a
        // test that adds a second item of product 1 has to choose another priority before
        // validating. The quantity of 300 matters too: sales order 53 sells at 10 with 30% in
        // advance, so 300 x 10 x 30% gives the 900,00 expected in a message.
        for (const auto& [column, value] :
             std::initializer_list<std::pair<const char*, QVariant>>{{"SEQUENCIAL_PRODUTO", 1},
                                                                     {"PRIORIDADE_PRODUCAO", 1},
                                                                     {"LIMITE_MINIMO_PESO", 1},
                                                                     {"LIMITE_MAXIMO_PESO", 40},
                                                                     {"ID_IDIOMA", 1},
                                                                     {"NUMERO_LOTE", 5},
                                                                     {"QUANTIDADE_PRODUZIR", 300},
                                                                     {"ID_LAYOUT_EXP", 7}})
            itens->fieldByName(column) = value;
    }
    // Turns the outcome of valida into text: an empty string means accepted, otherwise it is the
    // refusal's message. Exceptions of other types pass through and fail the test. The default
    // argument describes a newly inserted item; tests that edit a posted one pass {false, true,
    // 300}, where 300 is the quantity itemValido stored.
    QString recusa(const EdicaoItem& edicao = {true, true, {}}) {
        try {
            regras().valida(*itens, edicao);
            return {};
        } catch (const RecusaItem& e) {
            return e.message();
        }
    }
    int contagem(const char* sql) { return conn().execute(sql).scalar().toInt(); }
    // Registers one produced box of 12.5 for an item. Product 1 and order 1001 are fixed in the
    // statement, so the item given should be one of product 1. The number 12.5 is what the tests
    // on produced items later compare quantities with.
    void caixa(int id, int item) {
        conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, "
                       "SEQUENCIAL_PRODUTO, ID_TABELA_PCP, "
                       "ID_ITEM_TABELA_PCP, PESO, PRODUCAO) VALUES (:id, :n, 1, 1001, :item, 12.5, 1)",
                       {{"id", id}, {"n", QString::number(id)}, {"item", item}});
    }

    // The items of order 1001, shared by the helpers and the test bodies. Its current row is the
    // one that valida, valoresNovoItem and calculaAlocacao read or write.
    std::unique_ptr<db::DataSet> itens;
};
// Supplies the parameters for the TEST_P tests below; a parameterised test has nothing to run with
// until its fixture is instantiated.
QELTA_BOTH_BACKENDS(RegrasItemTest);

// Three situations are covered in turn: an order with no items, an order with one item to copy
// from, and an order that also has raw material. Each builds on the rows left by the one before,
// so their order matters.
TEST_P(RegrasItemTest, NewItemsTakeTheDefaultsAndTheLatestItemsProduct) {
    itens->insert();
    regras().valoresNovoItem(*itens);
    // Looks the field up at each call, so the same lambda reads whichever row is current after the
    // later inserts.
    auto f = [&](const char* c) { return itens->fieldByName(c).value(); };
    // The default is the quantity that means "not limited". calculaAlocacao leaves it out of the
    // allocated total, as the test on produced items shows.
    EXPECT_EQ(f("QUANTIDADE_PRODUZIR").toDouble(), 999999999);
    EXPECT_EQ(f("TIPO_UNIDADE_MEDIDA").toString(), "P");
    EXPECT_EQ(f("SITUACAO").toString(), "A");
    EXPECT_EQ(f("QTD_MINIMA_PECAS").toDouble(), 1); // the line does not count pieces
    EXPECT_EQ(f("QTD_MAXIMA_PECAS").toDouble(), 1);
    // The SIF comes from the company and the two shifts from the order, which was seeded with 1
    // and 0.
    EXPECT_EQ(f("SIF").toString(), "1234");
    EXPECT_EQ(f("TURNO1").toInt(), 1);
    EXPECT_EQ(f("TURNO2").toInt(), 0);
    // With no earlier item there is no product to copy, and the priority stays empty too, so the
    // user has to supply it.
    EXPECT_TRUE(f("SEQUENCIAL_PRODUTO").isNull());
    EXPECT_TRUE(f("PRIORIDADE_PRODUCAO").isNull());
    // New ids start at 1001 or higher, which is why other tests can insert items by hand with ids
    // 1 and 900 without a clash.
    EXPECT_GE(f("ID_ITEM_TABELA_PCP").toDouble(), 1001);
    itens->fieldByName("SEQUENCIAL_PRODUTO") = 1;
    itens->fieldByName("ID_IDIOMA") = 1;
    itens->fieldByName("ID_LAYOUT_EXP") = 7;
    itens->fieldByName("ID_LAYOUT_EXP_SECUNDARIO") = 9;
    itens->fieldByName("PRIORIDADE_PRODUCAO") = 1;
    // The item is stored without validation. It is here to be the latest item, from which the next
    // insert takes its values.
    itens->post();

    // The next one copies the product, language and layouts, one priority further.
    itens->insert();
    regras().valoresNovoItem(*itens);
    EXPECT_EQ(f("SEQUENCIAL_PRODUTO").toInt(), 1);
    EXPECT_EQ(f("ID_IDIOMA").toInt(), 1);
    EXPECT_EQ(f("ID_LAYOUT_EXP").toInt(), 7);
    EXPECT_EQ(f("ID_LAYOUT_EXP_SECUNDARIO").toInt(), 9);
    // This value was not set on the first item, so it cannot have been typed there: it is the
    // factor 3 seeded on product 1, which arrives along with the copied product.
    EXPECT_EQ(f("FATOR_RASTREABILIDADE_DESOSSA").toInt(), 3);
    EXPECT_EQ(f("PRIORIDADE_PRODUCAO").toInt(), 2);
    EXPECT_TRUE(f("DATA_ABATE").isNull()); // no raw material yet
    itens->cancel();

    // Once the raw material has its slaughter date, a new item takes it with its traceability
    // code; EU-enabled, also the raw material's SIF (leftovers give nothing).
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE, "
        "SOBRA, DATA_ABATE, SIF) VALUES (1, 1001, 1, 500, 1, '2024-03-02 00:00:00', '7777');"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, QUANTIDADE, "
        "SOBRA, DATA_ABATE, SIF) VALUES (2, 1001, 1, 500, 0, '2024-03-05 00:00:00', '4321');");
    // One setting of the EU flag and the SIF expected with it. The same SIF also starts the
    // expected traceability code.
    struct Caso {
        int ue;
        const char* sif;
    };
    // With the flag at 0 the SIF remains the company's 1234; with 1 it is 4321, from the second
    // raw material row. The first row is marked as leftover, and neither its SIF 7777 nor its date
    // of 2 March may appear in either case.
    for (const Caso& caso : {Caso{0, "1234"}, Caso{1, "4321"}}) {
        SCOPED_TRACE(caso.ue);
        // The row of the previous case is removed first, so that a single parameter row decides
        // the flag.
        conn().execute("DELETE FROM QELTA_PEC.PARAMETROS");
        conn().execute("INSERT INTO QELTA_PEC.PARAMETROS (CODIGO_EMPRESA, HABILITADO_UE) VALUES (1, :ue)",
                       {{"ue", caso.ue}});
        itens->insert();
        regras().valoresNovoItem(*itens);
        // The slaughter date is taken whether or not the plant is EU-enabled; the flag changes
        // only the SIF and, through it, the code.
        EXPECT_EQ(f("DATA_ABATE").toDateTime(), dia(5));
        EXPECT_EQ(f("SIF").toString(), caso.sif);
        // The code is the SIF, the slaughter date as day, month and two-digit year, and four fixed
        // characters. For 5 March 2024 that gives 1234050324ØØØØ without the EU flag and
        // 4321050324ØØØØ with it.
        EXPECT_EQ(f("RASTREABILIDADE").toString(), QString(caso.sif) + QString::fromUtf8("050324ØØØØ"));
        itens->cancel();
    }
}

// Each case starts from an item that passes and spoils one thing, so the message shows which check
// answered. Validation stops at its first refusal, which means a change must not trip an earlier
// check than the one being tested.
TEST_P(RegrasItemTest, EachCheckRefusesWithItsMessage) {
    itemValido();
    // If the untouched item were refused, the cases below would fail for a reason of their own, so
    // the test stops here.
    ASSERT_EQ(recusa(), "");
    // This stored item holds product 1 with priority 1 during all the cases, which is what the
    // duplicate priority case collides with.
    itens->post();
    // Several limits are tried on both sides. Production on 8 March is exactly 2 days before the
    // programme of 10 March and passes, while 7 March is refused; logistics code 9 passes and 10
    // does not. A case whose message is empty guards against a rule becoming too strict.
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
             // Both dates are set because the item has no slaughter date of its own here: without
             // raw material the default leaves it empty. The label on the 9th is then one day
             // before the slaughter on the 10th.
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
             i.fieldByName("DATA_PRODUCAO") = dia(10);
             // The late hour is deliberate. From 10 to 12 March is two days, equal to the line's
             // limit, and 23:00 must not turn that into more than two.
             i.fieldByName("DATA_ETIQUETA") = db::naive(QDate(2024, 3, 12), QTime(23, 0));
         },
         ""},
        {"label three days after production",
         [](db::DataSet& i) {
             i.fieldByName("DATA_PRODUCAO") = dia(10);
             // Three days after production is one more than the 2 allowed by the line; the limit
             // also appears in the message, with its leading blank.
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
             i.fieldByName("ID_LAYOUT_EXP").clear();
             // Layout 9 is active and differs from the main one, so neither the inactive layout
             // nor the equal layout message can answer in place of the one expected.
             i.fieldByName("ID_LAYOUT_EXP_SECUNDARIO") = 9;
         },
         "Não é permitido informar o Layout Testeira Secundário sem informar o Layout Testeira Padrão! Por "
         "favor, verifique! "},
        {"a reprocessing lot on a production order", [](db::DataSet& i) { i.fieldByName("NUMERO_LOTE") = 6; },
         "Lote não permitido! Utilize lotes que sejam do tipo \"Produção\"."},
        {"production two days before the programme",
         [](db::DataSet& i) { i.fieldByName("DATA_PRODUCAO") = dia(8); }, ""},
        {"production three days before the programme",
         [](db::DataSet& i) { i.fieldByName("DATA_PRODUCAO") = dia(7); },
         "Operação não permitida!\r\nInforme uma data de produção maior ou igual a 08/03/2024 (data de "
         "programação menos 2 dias)"},
        {"a product labelled at production without its box layout",
         [](db::DataSet& i) {
             // Product 3 belongs to the domestic line and has language 1, so the checks on export
             // products and on the language let it through and the missing layout is what is
             // refused.
             i.fieldByName("SEQUENCIAL_PRODUTO") = 3;
             i.fieldByName("ID_LAYOUT_EXP").clear();
         },
         "Atenção! Layout Etiqueta Testeita Padrão não informado! "},
        {"a product moved by lot without pallet labels",
         [](db::DataSet& i) { i.fieldByName("SEQUENCIAL_PRODUTO") = 4; },
         "Atenção! Este produto está configurado para gerar movimentação \"Agrupada por Lote\". Obrigatório "
         "marcar para gerar etiqueta pallet nos parametros adicionais. Verifique!"},
        {"paid before production, no advance linked (only another kind)",
         [](db::DataSet& i) { i.fieldByName("ID_ORDEM_VENDA") = 52; },
         "Ordem Venda (52) está utilizando o Pré-Pagamento como \"Produção\" e a mesma não possui uma ordem "
         "de "
         "pagamento de adiantamento vinculada!"},
        {"paid at invoicing", [](db::DataSet& i) { i.fieldByName("ID_ORDEM_VENDA") = 54; }, ""},
        {"advance of R$ 500 covers 30% of 100 x R$ 10",
         [](db::DataSet& i) {
             i.fieldByName("ID_ORDEM_VENDA") = 53;
             // 100 x 10 x 30% asks for 300, and 500 is linked, so it passes. The next case keeps
             // the quantity of 300 from itemValido, which asks for 900 and is refused. The case
             // after that has 900 linked through its invoice, yet the amount paid is reported as
             // zero.
             i.fieldByName("QUANTIDADE_PRODUZIR") = 100;
         },
         ""},
        {"advance of R$ 500 short of 30% of 300 x R$ 10",
         [](db::DataSet& i) { i.fieldByName("ID_ORDEM_VENDA") = 53; },
         "Ordem Venda de Destino, esta utilizando o Pré-Pagamento como \"Produção\" e o valor referente ao "
         "Adiantamento pago não corresponde aos 30% conforme condição de pagamento! Valor Adiantamento "
         "Calculado "
         "R$900,00 Valor Adiantamento Pago R$500,00"},
        {"advance linked through the invoice only counts as linked",
         [](db::DataSet& i) { i.fieldByName("ID_ORDEM_VENDA") = 55; },
         "Ordem Venda de Destino, esta utilizando o Pré-Pagamento como \"Produção\" e o valor referente ao "
         "Adiantamento pago não corresponde aos 30% conforme condição de pagamento! Valor Adiantamento "
         "Calculado "
         "R$900,00 Valor Adiantamento Pago R$0"},
        {"product missing from the sales order",
         [](db::DataSet& i) {
             i.fieldByName("SEQUENCIAL_PRODUTO") = 1;
             // No sales order 99 is seeded, so the lookup of the product among its items finds
             // nothing.
             i.fieldByName("ID_ORDEM_VENDA") = 99;
         },
         "Produto inexistente nesta ordem de venda !"},
        {"sales order counting by weight per lot, in units",
         [](db::DataSet& i) {
             i.fieldByName("ID_ORDEM_VENDA") = 51;
             // Sales order 51 has the destination that controls lots per order. The default unit
             // is "P", so changing it to "U" is what triggers the refusal.
             i.fieldByName("TIPO_UNIDADE_MEDIDA") = "U";
         },
         "Para esse Destino da Ordem de Venda, é necessário informar a quantidade a produzir por KG"},
        {"more than the destination's lot",
         [](db::DataSet& i) {
             i.fieldByName("ID_ORDEM_VENDA") = 51;
             // The destination allows 500 per lot, so 501 is the first whole number refused. The
             // unit keeps its default, otherwise the check on units would answer first.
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
    // The item is rebuilt for each case, so no change carries over to the next. SCOPED_TRACE adds
    // the description to a failure, since all cases share the same expectation line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        itemValido();
        itens->fieldByName("PRIORIDADE_PRODUCAO") = 2; // the first item holds priority 1
        // The description is more than a label here: its opening words select the case that keeps
        // priority 1. Rewording it would give that case priority 2, and the expected refusal would
        // not come.
        if (QString(c.what).startsWith("priority of"))
            itens->fieldByName("PRIORIDADE_PRODUCAO") = 1;
        // The change runs after the priority is set, so a case can still replace it, as the one
        // with priority 0 does.
        c.change(*itens);
        EXPECT_EQ(recusa(), QString::fromUtf8(c.message));
        // Cancelling drops the row, so the order still has its single stored item when the next
        // case starts.
        itens->cancel();
    }
}

// An editor read the order before another user released it: it adds no item.
TEST_P(RegrasItemTest, AnOrderReleasedMeanwhileTakesNoItem) {
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 1 WHERE ID_TABELA_PCP = 1001");
    itemValido();
    // The item passes the other checks, so the released flag alone causes this refusal. The
    // message is the general one for a record changed by someone else.
    EXPECT_EQ(recusa(), db::kRegistroAlterado);
    itens->cancel();
}

// One item gets a box and is then put through edits, allocation and deletion. The stored row must
// remain as it was posted until the deletion, so each edit is cancelled after its check.
TEST_P(RegrasItemTest, ProducedItemsKeepTheirSalesOrderAndAreNotDeleted) {
    itemValido();
    // Sales order 50 has 1000 of product 1, no payment condition and no destination, so none of
    // the rules on advances or lots interfere.
    itens->fieldByName("ID_ORDEM_VENDA") = 50;
    itens->post();
    // The id is kept because the current row of the dataset moves on when more items are inserted.
    const int produzido = itens->fieldByName("ID_ITEM_TABELA_PCP").asInteger();
    caixa(1, produzido);
    // The sales order of an item with boxes may not change; its quantity may not fall below them.
    itens->edit();
    // Emptying the field counts as changing the sales order, not just choosing another one.
    itens->fieldByName("ID_ORDEM_VENDA").clear();
    EXPECT_EQ(recusa({false, true, 300}),
              QString::fromUtf8("Não é possível alterar a \"Ordem de Venda\", pois já existem itens "
                                "Produzidos !!!"));
    itens->cancel();
    itens->edit();
    // The limit is the 12.5 of the box and not the number of boxes: 12.4 is above 1 and is still
    // refused.
    itens->fieldByName("QUANTIDADE_PRODUZIR") = 12.4;
    EXPECT_EQ(recusa({false, true, 300}),
              QString::fromUtf8(" Atenção: Quantidade à produzir menor que Quantidade produzida! "));
    itens->cancel();

    itens->edit();
    // This parameter is also frozen once something has been produced, and the message carries the
    // produced amount of 12.5.
    itens->fieldByName("IMPRIMIR_DATA_ABATE_REPROCESSO") = 1;
    EXPECT_EQ(recusa({false, true, 300}),
              QString::fromUtf8(
                  "Não é permitido alterar o parâmetro \"Imprime data abate na saída da produção para "
                  "ordens de reprocesso\" , pois existem  12.5 peças produzidas."));
    itens->cancel();

    // Allocation: what the sales order has against what its orders take.
    itens->edit();
    itens->fieldByName("QUANTIDADE_PRODUZIR") = 400;
    // The edited quantity counts in place of the stored 300 and is not added to it: 400 allocated
    // of 1000 leaves 600. The results are written into the row being edited, without a post.
    regras().calculaAlocacao(*itens, {false, true, 300});
    EXPECT_EQ(itens->fieldByName("TOTAL_ALOCADO").asFloat(), 400);
    EXPECT_EQ(itens->fieldByName("SALDO_CONTRATO").asFloat(), 600);
    // A quantity "not limited" allocates nothing: neither another item's of the sales order nor
    // this one's.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, ID_ORDEM_VENDA, SITUACAO, QUANTIDADE_PRODUZIR) "
                   "VALUES (900, 1001, 1, 50, 'A', 999999999)");
    // Item 900 has the unlimited quantity for the same sales order. If it were added, the total
    // would be far above 400.
    regras().calculaAlocacao(*itens, {false, true, 300});
    EXPECT_EQ(itens->fieldByName("TOTAL_ALOCADO").asFloat(), 400);
    itens->fieldByName("QUANTIDADE_PRODUZIR") = scheduling::kQuantidadeIlimitada;
    regras().calculaAlocacao(*itens, {false, true, 300});
    // Now this item is unlimited as well, so nothing is allocated and the whole 1000 is left as
    // balance.
    EXPECT_EQ(itens->fieldByName("TOTAL_ALOCADO").asFloat(), 0);
    EXPECT_EQ(itens->fieldByName("SALDO_CONTRATO").asFloat(), 1000);
    // Item 900 has to go before the deletion checks, which count the items in the table and expect
    // 3.
    conn().execute("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = 900");
    itens->cancel();

    // The produced item stands first in the list and is followed by two without boxes, which makes
    // the list a mix for the deletion below.
    QVector<double> ids{double(produzido)};
    for (int i = 0; i < 2; ++i) {
        itemValido();
        // Priorities 2 and 3, since 1 belongs to the produced item.
        itens->fieldByName("PRIORIDADE_PRODUCAO") = 2 + i;
        itens->post();
        ids << itens->fieldByName("ID_ITEM_TABELA_PCP").asFloat();
    }
    // This input row names the order and the product, but no item. It is expected to be gone after
    // the deletion, even though the produced item of the same product stays.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, ORIGEM) VALUES (1, 1001, 1, 500, 'M')");
    try {
        // When the produced item is the only one asked for, the deletion is refused. In a mixed
        // list it is skipped and counted instead, as the last call shows.
        regras().exclui({double(produzido)});
        ADD_FAILURE() << "a produced item was deleted";
    } catch (const RecusaItem& e) {
        EXPECT_EQ(e.message(), QString::fromUtf8(" Exclusão não permitida, item já produzido!"));
    }
    // A printed internal label is recorded for the second item in the list, which blocks its
    // deletion although it has no boxes.
    conn().execute("INSERT INTO QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA (ID_IMPRESSAO_ETIQUETA_INTERNA, "
                   "ID_ITEM_TABELA_PCP) "
                   "VALUES (1, :i)",
                   {{"i", ids[1]}});
    EXPECT_THROW(regras().exclui(ids), RecusaItem);
    // All three items are still there, so a blocked item makes the call fail before it removes the
    // others in the list.
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP"), 3);
    conn().execute("DELETE FROM QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA");
    // With the label record gone, the same list succeeds: the two items without boxes are deleted,
    // and the produced one is kept and reported.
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
        itens->fieldByName("PRIORIDADE_PRODUCAO") = i;
        itens->post();
        ids << itens->fieldByName("ID_ITEM_TABELA_PCP").asFloat();
    }
    // Both items are changed in one call, and the count below reads the table itself, so the
    // change does not depend on the open dataset.
    EXPECT_TRUE(regras().alteraTara(ids, 0.35).isEmpty());
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TARA_ORDEM_PRODUCAO = 0.35"), 2);
    // A null value clears the tare to NULL and does not store zero. The count of 1 shows that the
    // item left out of the list keeps its 0.35.
    EXPECT_TRUE(regras().alteraTara({ids[0]}, QVariant()).isEmpty());
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TARA_ORDEM_PRODUCAO IS NULL"),
              1);

    // Release check: every item of a sales order whose destination counts lots by weight.
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_ORDEM_VENDA = 51, TIPO_UNIDADE_MEDIDA = 'U' "
                   "WHERE ID_ITEM_TABELA_PCP = :i",
                   {{"i", ids[1]}});
    // Without an item the check covers the whole order, and the second item, counted in units for
    // sales order 51, makes it fail.
    EXPECT_THROW(RegrasItem::verificaDestinoOrdemVenda(conn(), 1001), RecusaItem);
    // Given an item, the check looks at that one alone: the first has no sales order, so the fault
    // in the second does not matter.
    EXPECT_NO_THROW(RegrasItem::verificaDestinoOrdemVenda(conn(), 1001, ids[0]));
}

// An order counts as running while its history has a period with a start and no end. The test goes
// through all three answers: a change of quantity while running, a change of product while
// running, and the same product once stopped.
TEST_P(RegrasItemTest, ARunningOrderKeepsTheProductOfItsItems) {
    itemValido();
    itens->post();
    conn().execute(
        "INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, "
        "SITUACAO, DATA_INICIO) VALUES (1, 1001, 'A', '2024-03-10 06:00:00')");
    itens->edit();
    itens->fieldByName("QUANTIDADE_PRODUZIR") = 350;
    EXPECT_EQ(recusa({false, true, 300}), "");
    // Product 3 would pass on its own merits, as it is not for export and the item still has its
    // language and layout. The open period is therefore what refuses it.
    itens->fieldByName("SEQUENCIAL_PRODUTO") = 3;
    EXPECT_EQ(recusa({false, true, 300}),
              QString::fromUtf8("Operação não Permitida! Esta O.P. esta Ativa no Controle de Produção."));
    // Stopped, it may change.
    conn().execute("UPDATE QELTA_PCP.HISTORICO_HORAS_TABELA_PCP SET DATA_FIM = '2024-03-10 08:00:00'");
    // The same pending edit is validated again, with nothing changed but the end date of the
    // period.
    EXPECT_EQ(recusa({false, true, 300}), "");
}

// Lines with production steps: every item names a process of the line, all of one group.
TEST_P(RegrasItemTest, ItemsAndRawMaterialStayInOneProcessGroup) {
    conn().executeScript(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET POSSUI_ETAPAS_PRODUCAO = 1;"
        "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (1, 'Corte');"
        "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (2, 'Embalagem');"
        "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (3, 'Miudos');"
        "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (4, 'Outra linha');"
        // Group A: cutting weighs its output by itself, then packing; group B apart.
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
        "ID_PROCESSO, "
        "SEQUENCIA, AGRUPAR, PESAGEM_SAIDA) VALUES (1, 1, 1, 1, 'A', 'A');"
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
        "ID_PROCESSO, "
        "SEQUENCIA, AGRUPAR) VALUES (2, 1, 2, 2, 'A');"
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
        "ID_PROCESSO, "
        "SEQUENCIA, AGRUPAR) VALUES (3, 1, 3, 3, 'B');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (1, 'Picanha', 'P');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, ESPECIE) "
        "VALUES (1, 1, 'M', 'M');");
    // The cases build on each other, because the SQL of one stays in force for those after it.
    // They cannot be reordered: "with two" adds a second raw material to the sheet that the case
    // before it attached to the products.
    const struct Case {
        const char* what;
        QVariant processo;
        // In the last refusal the raw material of group B from the case before is still present,
        // yet the message speaks of items, so existing items are checked ahead of raw material.
        const char* sql; // run before the case
        const char* message;
    } cases[] = {
        {"no process",
         {},
         "",
         "Operação não permitida! É obrigatório informar o Processo. Por favor verifique."},
        {"a process of another line", 4, "",
         "ATENÇÃO! Processo não localizado ou não parametrizado na Linha de Produção. Por favor verifique."},
        {"the first step of its group", 1, "", ""},
        {"after a step weighing by itself, without a sheet", 2, "",
         "OPERAÇÃO NÃO PERMITIDA! O Produto P1 - Picanha não possui nenhum item configurado como "
         "\"Matéria-Prima\" dentro da Ficha Técnica. Por favor verifique."},
        {"with one raw material in the sheet", 2, "UPDATE QELTA_VEN.PRODUTO SET ID_FICHA_TECNICA = 1", ""},
        {"with two", 2,
         "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, ESPECIE) "
         "VALUES (2, 1, 'M', 'M')",
         "OPERAÇÃO NÃO PERMITIDA! O Produto P1 - Picanha possui mais de um item configurado como "
         "\"Matéria-Prima\" dentro da Ficha Técnica. Por favor verifique."},
        {"raw material of group B", 1,
         "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, ID_PROCESSO) VALUES (1, "
         "1001, 3)",
         "OPERAÇÃO NÃO PERMITIDA! Já foi(ram) incluído(s) matéria(s)-prima(s) para o Grupo de Processo "
         "\"B\", "
         "somente é permitido incluír processos pertencentes a este grupo. Por favor verifique."},
        {"items of group B come first", 1,
         "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
         "PRIORIDADE_PRODUCAO, ID_PROCESSO, SITUACAO) VALUES (1, 1001, 4, 1, 3, 'A')",
         "OPERAÇÃO NÃO PERMITIDA! Já foi(ram) incluído(s) iten(s) a produzir para o Grupo de Processo \"B\", "
         "somente é permitido incluír processos pertencentes a este grupo. Por favor verifique."},
        {"in group B itself", 3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tests the first character, so cases with an empty string run no statement.
        if (*c.sql)
            conn().execute(c.sql);
        // The item is created after the SQL has run, so the defaults and the validation both see
        // the new situation. The item of product 4 added by hand also has priority 1, which is no
        // conflict, because priorities are compared within one product.
        itemValido();
        itens->fieldByName("ID_PROCESSO") = c.processo;
        EXPECT_EQ(recusa(), QString::fromUtf8(c.message));
        // Nothing from the loop is stored. The only item that can tie the order to a group is the
        // one inserted by SQL.
        itens->cancel();
    }
}

TEST_P(RegrasItemTest, SlaughterLotsComeBeforeItemsAndTheLabelRegisterIsAudited) {
    // The call has three outcomes, tested in turn: an empty list when the order does not ask for
    // lots, a refusal when it asks and has no raw material at all, and a list of the raw materials
    // still without a lot.
    EXPECT_TRUE(regras().materiasSemLoteAbate().isEmpty()); // the order does not ask for lots
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET LOTE_ABATE_ETIQUETA = 1");
    const QString semLote =
        QString::fromUtf8("Atenção! Para esta OP é obrigatório informar Lote Abate na Aba \"Matéria Prima\"");
    try {
        regras().materiasSemLoteAbate();
        // Reached only if nothing was thrown; without it a missing refusal would go unnoticed.
        ADD_FAILURE() << "an order without raw material took items";
    } catch (const RecusaItem& e) {
        EXPECT_EQ(e.message(), semLote);
    }
    conn().executeScript("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, "
                         "SEQUENCIAL_PRODUTO) VALUES (1, 1001, 1);"
                         "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, "
                         "SEQUENCIAL_PRODUTO) VALUES (2, 1001, 2);"
                         "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, "
                         "ID_ORDEM_PRODUCAO, ID_LOTE_ABATE) "
                         "VALUES (1, 1, 7);");
    // Both raw materials are present but only the first has a slaughter lot, so the list names the
    // second by product code and description.
    EXPECT_EQ(regras().materiasSemLoteAbate(), QStringList{QString::fromUtf8("P2-Alcatra exportação")});

    // The label register: a change from a value it had leaves a row, when the plant audits.
    const auto audita = [&](const char* antes, const char* depois) {
        RegrasItem::auditaRegistroRotulo(conn(), 1001, 1, antes ? QVariant(antes) : QVariant(), depois);
    };
    // This is a real change, but auditing is not switched on yet, so it must leave no row.
    audita("SIF 1/2024", "SIF 2/2024"); // auditing off
    conn().execute("UPDATE QELTA.CONFIG_QELTA SET ATIVA_LOG_AUDITORIA = 1");
    audita(nullptr, "SIF 1/2024");      // no earlier value
    audita("SIF 1/2024", "SIF 1/2024"); // unchanged
    audita("SIF 1/2024", "SIF 2/2024");
    const db::ResultSet log = conn().execute(
        "SELECT FORM, ACTION, OBSERVACAO, CAMPO, VALOR_ANTERIOR, VALOR_ATUAL FROM QELTA.LOG_QELTA");
    // One row for four calls proves that the first three wrote nothing. It is an ASSERT because
    // the lines below read row 0, which has to exist.
    ASSERT_EQ(log.rows.size(), 1);
    EXPECT_EQ(log.value(0, "FORM").toString(), "F_ProgramacaoOrdemProducaoDetalhe");
    EXPECT_EQ(log.value(0, "ACTION").toString(), "UPDATE");
    // The note is put together from the order number and from the code and description of product
    // 1, which the caller passes only as an id.
    EXPECT_EQ(log.value(0, "OBSERVACAO").toString(),
              QString::fromUtf8("Ordem de Produção: 1001; Produto: P1 - Picanha"));
    EXPECT_EQ(log.value(0, "CAMPO").toString(), "REGISTRO_ROTULO");
    EXPECT_EQ(log.value(0, "VALOR_ANTERIOR").toString(), "SIF 1/2024");
    EXPECT_EQ(log.value(0, "VALOR_ATUAL").toString(), "SIF 2/2024");
}
