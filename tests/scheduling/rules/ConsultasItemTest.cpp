#include "scheduling/rules/ConsultasItem.h"
#include "Recusa.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/db/Schema.h"
#include "scheduling/rules/LiberacaoOrdem.h"

using namespace qelta;
using scheduling::ConsultasItem;
using scheduling::EstadoOrdem;
using scheduling::RecusaItem;

// What the item dialog looks up, on an order of a line that puts its production away in
// warehouse 10.
class ConsultasItemTest : public test::BothBackends {
protected:
    // The base SetUp may skip the test, and a skip only leaves the function that raised it.
    // Without the IsSkipped check the script below would still run.
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (1, 'Matriz', '1234');"
            "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "CODIGO_ALMOXARIFADO_PRODUCAO) VALUES (1, 1, 'DESOSSA', 1, 'D', 10);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (2, 1, 'EMBUTIDOS', 1, 'E');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (3, 1, 'SEM ACESSO', 1, 'E');"
            "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (1, "
            "'PLANEJADOR');"
            "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (2, "
            "'PLANEJADOR');"
            "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (1, 'Recheio');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
            "ID_PROCESSO, "
            "SEQUENCIA, AGRUPAR, PESAGEM_ENTRADA) VALUES (1, 2, 1, 1, 'A', 'A');"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, "
            "ORIGEM, OPERACAO) VALUES (1001, 1, 1, 'ORDEM', 'A', 'P', 'P');"
            // Chamber 1 with an active address in the warehouse; 2 inactive; 3 in another warehouse.
            "INSERT INTO QELTA_MAT.CAMARA (ID_CAMARA, DESCRICAO, ATIVO) VALUES (1, 'Estocagem 1', 1);"
            "INSERT INTO QELTA_MAT.CAMARA (ID_CAMARA, DESCRICAO, ATIVO) VALUES (2, 'Desativada', 0);"
            "INSERT INTO QELTA_MAT.CAMARA (ID_CAMARA, DESCRICAO, ATIVO) VALUES (3, 'Expedicao', 1);"
            "INSERT INTO QELTA_MAT.ENDERECO_ALMOXARIFADO (ID_ENDERECO_ALMOXARIFADO, CODIGO_ENDERECO, "
            "ID_CAMARA, "
            "CODIGO_ALMOXARIFADO, BUSCA, DESCRICAO, ATIVO) VALUES (11, '01-01', 1, 10, 'A01', 'Rua A 01', 1);"
            "INSERT INTO QELTA_MAT.ENDERECO_ALMOXARIFADO (ID_ENDERECO_ALMOXARIFADO, CODIGO_ENDERECO, "
            "ID_CAMARA, "
            "CODIGO_ALMOXARIFADO, BUSCA, DESCRICAO, ATIVO) VALUES (12, '01-02', 1, 10, 'A02', 'Rua A 02', 0);"
            "INSERT INTO QELTA_MAT.ENDERECO_ALMOXARIFADO (ID_ENDERECO_ALMOXARIFADO, CODIGO_ENDERECO, "
            "ID_CAMARA, "
            "CODIGO_ALMOXARIFADO, BUSCA, DESCRICAO, ATIVO) VALUES (21, '02-01', 2, 10, 'B01', 'Rua B 01', 1);"
            "INSERT INTO QELTA_MAT.ENDERECO_ALMOXARIFADO (ID_ENDERECO_ALMOXARIFADO, CODIGO_ENDERECO, "
            "ID_CAMARA, "
            "CODIGO_ALMOXARIFADO, BUSCA, DESCRICAO, ATIVO) VALUES (31, '03-01', 3, 20, 'C01', 'Rua C 01', "
            "1);");
    }
    // Reads the order's state again at each call and hands it to a new object. Keeping one object
    // across a script that changes the order could leave it with the earlier state.
    ConsultasItem consultas() { return ConsultasItem(conn(), EstadoOrdem::le(conn(), 1001)); }
    // Runs the SQL that a search method returns, so a statement the backend cannot execute shows
    // up here as well as a wrong number of rows. The cast lets the count be compared with plain
    // int literals.
    int linhas(const QString& sql) { return int(conn().execute(sql).rows.size()); }
};
QELTA_BOTH_BACKENDS(ConsultasItemTest);

// Address 11 is the one seeded row that meets all the conditions: active, in an active chamber and
// in warehouse 10. The lookups and the searches must agree on it, or the dialog would offer a
// choice that it then refuses.
TEST_P(ConsultasItemTest, ChambersAndAddressesOfTheLinesWarehouse) {
    const QString semCamara = QString::fromUtf8(
        "Atenção! Câmara não encontrada ou não pertence a Empresa conectada. Por favor, verifique!");
    const QString semEndereco = QString::fromUtf8(
        "Endereço não cadastrado no sistema ou não pertence ao almoxarifado de produção: 10 "
        "configurado na linha de produção ou não está ativo! Verifique!");
    EXPECT_EQ(consultas().camara(1), "Estocagem 1");
    // recusaDe gives back the text of the refusal raised inside the lambda. An empty string stands
    // for no refusal, which is how accepted calls are checked further down.
    EXPECT_EQ(test::recusaDe([&] { consultas().camara(2); }), semCamara); // inactive
    EXPECT_EQ(test::recusaDe([&] { consultas().camara(3); }), semCamara); // another warehouse
    // A01 would be found in chamber 1, but a null chamber is refused first, with a message of its
    // own.
    EXPECT_EQ(test::recusaDe([&] { consultas().endereco({}, "A01"); }),
              QString::fromUtf8("Atenção! É necessário informar a Câmara!"));
    // The typed text matches the BUSCA column, not CODIGO_ENDERECO, and the blanks around it do
    // not count: " A01 " finds address 11.
    EXPECT_EQ(consultas().endereco(1, " A01 ").id.toInt(), 11);
    EXPECT_EQ(test::recusaDe([&] { consultas().endereco(1, "A02"); }), semEndereco); // inactive address
    // B01 is active and in warehouse 10, yet it belongs to chamber 2. The address must fit the
    // chamber passed in, not just the warehouse.
    EXPECT_EQ(test::recusaDe([&] { consultas().endereco(1, "B01"); }), semEndereco); // another chamber's
    // The searches offer the same.
    EXPECT_EQ(linhas(consultas().pesquisaCamara()), 1);
    // Chamber 1 has two addresses in the warehouse, 11 and 12, and the inactive 12 drops out.
    EXPECT_EQ(linhas(consultas().pesquisaEndereco(1)), 1);
    // Address 31 is active and does belong to chamber 3, but it lies in warehouse 20, so nothing
    // is offered.
    EXPECT_EQ(linhas(consultas().pesquisaEndereco(3)), 0);
}

TEST_P(ConsultasItemTest, DestinationLinesAndTheOtherSearches) {
    const auto destinos = consultas().linhasDestino(" planejador ");
    // An ASSERT rather than an EXPECT, because the next line reads element 0 and must not be
    // reached with an empty list.
    ASSERT_EQ(destinos.size(), 1); // not the order's own line, not a line the user may not use
    EXPECT_EQ(destinos[0].second, "EMBUTIDOS");
    EXPECT_EQ(consultas().processosDestino(2).size(), 1);
    EXPECT_EQ(test::recusaDe([&] { consultas().processo(1); }),
              QString::fromUtf8("ATENÇÃO! Processo não localizado. Por favor verifique."));
    // Lots, products, sales orders and layouts each come as a pair, one row to be found and one to
    // be left out, so a search that lost its filter would return 2 instead of 1.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, DESCRICAO, "
        "OPERACAO) "
        "VALUES (1, 1, 5, 'Lote 5', 'PR');"
        "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, DESCRICAO, "
        "OPERACAO) "
        "VALUES (2, 1, 6, 'Reprocesso', 'RP');"
        "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, ORIGEM) VALUES (1, 'INT', "
        "'I', 'P');"
        "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO) VALUES (2, 'SEM', 'Sem "
        "origem');"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
        "VALUES (1, 'P1', 'Picanha', 1);"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
        "VALUES (2, 'P2', 'Sem origem', 2);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA) VALUES (50, 1);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, SITUACAO_CONCLUSAO_EXPEDICAO) "
        "VALUES (51, 1, '1');"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, SEQUENCIAL_PRODUTO) "
        "VALUES (1, 50, 1);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, SEQUENCIAL_PRODUTO) "
        "VALUES (2, 51, 1);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA (ID_OV_CONTRA_MARCA, ID_ORDEM_VENDA, CONTRA_MARCA) "
        "VALUES (1, 50, 'CM-A');"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA_ITEM (ID_OV_CONTRA_MARCA_ITEM, ID_OV_CONTRA_MARCA, "
        "SEQUENCIAL_PRODUTO, QUANTIDADE) VALUES (1, 1, 1, 100);"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (7, 'Testeira', 1);"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (8, 'Antiga', 0);"
        "INSERT INTO QELTA_PCP.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (1, 'Português');"
        "INSERT INTO QELTA_VEN.PRODUTO_PCP (SEQUENCIAL_PRODUTO, ID_IDIOMA) VALUES (1, 1);");
    EXPECT_EQ(linhas(consultas().pesquisaLote()), 1);              // production lots only
    EXPECT_EQ(linhas(consultas().pesquisaProduto()), 1);           // lines of a production origin
    // Sales orders 50 and 51 both contain product 1, so the shipping status alone separates them.
    // Order 50 leaves that column unset, which counts as not shipped.
    EXPECT_EQ(linhas(consultas().pesquisaOrdemVenda(1, true)), 1); // not the shipped one
    // The searches called on the class itself need neither a connection nor an order's state;
    // whatever they depend on comes in as arguments.
    EXPECT_EQ(linhas(ConsultasItem::pesquisaContraMarca(50, 1)), 1);
    EXPECT_EQ(linhas(ConsultasItem::pesquisaLayout(true)), 1);
    // With false the inactive layout 8 is listed beside layout 7; with true it is left out.
    EXPECT_EQ(linhas(ConsultasItem::pesquisaLayout(false)), 2);
    EXPECT_EQ(linhas(ConsultasItem::pesquisaIdioma(1)), 1);
    EXPECT_EQ(linhas(consultas().pesquisaProcesso()), 0); // the order's line has no steps

    // Boning orders: a product of a production origin, in a yield family when the plant uses yields.
    EXPECT_EQ(test::recusaDe([&] { consultas().verificaFamiliaRendimento("P2"); }),
              QString::fromUtf8(
                  "Operação não permitida! \rA linha informada no cadastro do produto não é de origem "
                  "Miúdos, Tendal, Embutidos e Industrializados."));
    // P1 has no yield family, but the script has not switched yields on yet, so its origin 'P' is
    // enough. This check has to come before the insert below.
    EXPECT_EQ(test::recusaDe([&] { consultas().verificaFamiliaRendimento("P1"); }), "");
    // Turning yields on is the only change between the two checks of P1, so the refusal that
    // follows comes from the missing yield family and not from the product's origin.
    conn().execute("INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, UTILIZA_RENDIMENTO) VALUES (1, 1)");
    EXPECT_EQ(test::recusaDe([&] { consultas().verificaFamiliaRendimento("P1"); }),
              QString::fromUtf8(
                  "Produto não cadastrado para a familia de rendimento! Verifique o cadastro de produto "
                  "ou linha."));
}

// The code is 14 characters long in both cases: 1234, then the slaughter date as ddMMyy, then four
// places for the lot. 10 March 2024 gives 100324, and places without a lot digit are filled with
// the character U+00D8.
TEST_P(ConsultasItemTest, TraceabilityCodeTakesTheOrdersFirstSlaughterLot) {
    const QDateTime abate = db::naive(QDate(2024, 3, 10), QTime(0, 0));
    const QString semLote = QString("1234100324") + QString(4, QChar(0x00D8));
    EXPECT_EQ(consultas().rastreabilidade("1234", abate).toString(), semLote);
    // Without a slaughter date there is no partial code; the result is null.
    EXPECT_TRUE(consultas().rastreabilidade("1234", QVariant()).isNull());
    // Slaughter lot 7 reaches order 1001 through ORDEM_PRODUCAO and ORDEM_PRODUCAO_LOTE. It is
    // written as 07, so two of the four filler characters give way and two stay.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (1, 1001);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE) VALUES (1, 1, 7);"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, ID_ORDEM_PRODUCAO, "
        "ID_LOTE_ABATE) "
        "VALUES (1, 1, 1);");
    EXPECT_EQ(consultas().rastreabilidade("1234", abate).toString(),
              QString("123410032407") + QString(2, QChar(0x00D8)));
}

TEST_P(ConsultasItemTest, ValidityAndReadOnlyItems) {
    const QDateTime abate = db::naive(QDate(2024, 3, 10), QTime(0, 0));
    const QDateTime etiqueta = db::naive(QDate(2024, 3, 12), QTime(0, 0));
    // The first argument picks the starting date: "A" counts from slaughter and "E" from the
    // label. Thirty days after 10 March is 9 April, and after 12 March it is 11 April.
    EXPECT_EQ(ConsultasItem::validade("A", abate, etiqueta, 30), QDate(2024, 4, 9));
    EXPECT_EQ(ConsultasItem::validade("E", abate, etiqueta, 30), QDate(2024, 4, 11));
    EXPECT_FALSE(ConsultasItem::validade("E", abate, etiqueta, QVariant()).isValid());
    // A missing slaughter date is not replaced by the label date, although that one is given; the
    // result is an invalid date.
    EXPECT_FALSE(ConsultasItem::validade("A", QVariant(), etiqueta, 30).isValid());

    // The fields follow the argument order of somenteLeitura, with the expected answer last. A
    // concluded or released order locks even a new item, whereas production or internal labels are
    // tried on items being changed, where either one is enough to lock.
    const struct {
        const char* what;
        const char* situacao;
        bool liberado, alterando;
        double produzida, etiquetas;
        bool somenteLeitura;
    } cases[] = {
        {"active order, new item", "A", false, false, 0, 0, false},
        {"concluded order", "C", false, false, 0, 0, true},
        {"released order", "A", true, false, 0, 0, true},
        {"changing a produced item", "A", false, true, 12.5, 0, true},
        {"changing an item with internal labels", "A", false, true, 0, 1, true},
        {"changing an item without production", "P", false, true, 0, 0, false},
    };
    // The case's description is added to the failure text, since all the cases share one
    // assertion.
    for (const auto& c : cases)
        EXPECT_EQ(
            ConsultasItem::somenteLeitura(c.situacao, c.liberado, c.alterando, c.produzida, c.etiquetas),
            c.somenteLeitura)
            << c.what;
}

// A sheet with a group, a raw material and a component used twice; the component's own
// sheet refers back to the first one, which is not expanded again on that path.
TEST_P(ConsultasItemTest, TechnicalSheetTreeExpandsEachComponentWhereItIsUsed) {
    // Sheet 2 is used by sheet 1 twice, at the top level (item 3) and inside the group Massa (item
    // 4), and its own item 6 points back to sheet 1. Expanding without a check on the current path
    // would never end.
    conn().executeScript(
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (500, 'Carne bovina');"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (501, 'Sal');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (1, 'Hamburguer', "
        "'P');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (2, 'Tempero', 'C');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, DESCRICAO, "
        "SEQUENCIA) VALUES (1, 1, 'G', 'Massa', 1);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
        "ID_FICHA_TECNICA_ITEM_PAI, "
        "TIPO, CODIGO_MATERIAL, QUANTIDADE, SEQUENCIA) VALUES (2, 1, 1, 'M', 500, 0.9, 1);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
        "ID_FICHA_TECNICA_COMPONENTE, TIPO, SEQUENCIA) VALUES (3, 1, 2, 'C', 2);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
        "ID_FICHA_TECNICA_ITEM_PAI, "
        "ID_FICHA_TECNICA_COMPONENTE, TIPO, SEQUENCIA) VALUES (4, 1, 1, 2, 'C', 2);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, "
        "CODIGO_MATERIAL, "
        "QUANTIDADE, SEQUENCIA) VALUES (5, 2, 'M', 501, 0.02, 1);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
        "ID_FICHA_TECNICA_COMPONENTE, TIPO, SEQUENCIA) VALUES (6, 2, 1, 'C', 2);");
    const auto nos = consultas().fichaTecnica(1);
    QStringList arvore;
    // pai is the position of the parent in this same list, with -1 for the top level. Passing the
    // last two strings in one arg call fills both places at once, so a percent sign in a
    // description could not be taken for a placeholder.
    for (const auto& no : nos)
        arvore << QString("%1>%2:%3").arg(no.pai).arg(no.tipo, no.descricao);
    // Each parent stands before its children. Tempero at position 0 and again at 4 carries its own
    // Sal both times, while Hamburguer below it stays a leaf because that sheet is already open on
    // the path. Among siblings, components come before groups and materials here, although their
    // SEQUENCIA is higher. Names come from the component's sheet or the material, as those items
    // have no description.
    EXPECT_EQ(
        arvore.join(" | ").toStdString(),
        "-1>C:Tempero | 0>C:Hamburguer | 0>M:Sal | -1>G:Massa | 3>C:Tempero | 4>C:Hamburguer | 4>M:Sal | "
        "3>M:Carne bovina");
}

// The demo plant's planned export order: its items pass every item rule, as the dialog saves
// them, and the order may be released.
class DemoItensTest : public test::BothBackends {};
QELTA_BOTH_BACKENDS(DemoItensTest);

TEST_P(DemoItensTest, PlannedItemsPassTheRulesAndTheOrderMayBeReleased) {
    // Everything below depends on the demo rows, so a failed load ends the test here instead of
    // producing misleading failures later.
    ASSERT_TRUE(db::Schema::loadDemo(conn()));
    db::DataSet itens(conn());
    // Three constants are selected beside the stored columns, so the rules receive a row that also
    // has these fields, each at zero.
    itens.setSql(QStringList{"SELECT I.*, 0 AS TOTAL_ALOCADO, 0 AS SALDO_CONTRATO, 0 AS RENDIMENTO_PRODUTO",
                             "FROM QELTA_PCP.ITEM_TABELA_PCP I WHERE I.ID_TABELA_PCP = 30 ORDER BY 1"});
    itens.open();
    // The loop below is written for exactly two rows, so another count has to stop the test first.
    ASSERT_EQ(itens.recordCount(), 2);
    scheduling::RegrasItem regras(conn(), EstadoOrdem::le(conn(), 30));
    for (int i = 0; i < 2; ++i) {
        itens.edit();
        try {
            regras.valida(itens, {false, true, itens.fieldByName("QUANTIDADE_PRODUZIR").value()});
        } catch (const RecusaItem& e) {
            // Records the refusal and goes on, so one run reports each item that fails, with its
            // id and message. Other kinds of exception are not caught here and end the test.
            ADD_FAILURE() << "item " << itens.fieldByName("ID_ITEM_TABELA_PCP").asString().toStdString()
                          << ": " << e.message().toStdString();
        }
        // The edit is dropped rather than saved: the rules are only being asked, and the release
        // checks below should meet the demo order as it was loaded.
        itens.cancel();
        itens.next();
    }
    // A refusal to release would arrive as an exception, so passing means that neither check
    // throws.
    scheduling::LiberacaoOrdem liberacao(conn(), 30);
    EXPECT_NO_THROW(liberacao.verificaAntesDaConfirmacao(false));
    EXPECT_NO_THROW(liberacao.verificaLiberacao());
}

TEST_P(ConsultasItemTest, SalesOrderOfTheItem) {
    // Sales order 50 is open and holds product 1 only, with the inactive layout 8 and a
    // destination that demands a counter-mark. Sales order 51 is shipped and holds both products.
    // This makes product 2 one that no open sales order contains.
    conn().executeScript(
        "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, ORIGEM) VALUES (1, 'INT', "
        "'I', 'P');"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
        "VALUES (1, 'P1', 'Picanha', 1);"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
        "VALUES (2, 'P2', 'Alcatra', 1);"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, ATIVO) VALUES (8, 'Antiga', 0);"
        "INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, EXIGE_CONTROLE_CONTRA_MARCA) "
        "VALUES (3, 'Com contra marca', 1);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, DESCRICAO, ID_DESTINO_ABATE) "
        "VALUES (50, 1, 'Chile', 3);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, DESCRICAO, "
        "SITUACAO_CONCLUSAO_EXPEDICAO) "
        "VALUES (51, 1, 'Embarcada', '1');"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, SEQUENCIAL_PRODUTO, "
        "LAYOUT_TESTEIRA) VALUES (1, 50, 1, 8);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, SEQUENCIAL_PRODUTO) "
        "VALUES (2, 51, 1);"
        "INSERT INTO QELTA_VEN.ORDEM_VENDA_ITEM (ID_ORDEM_VENDA_ITEM, ID_ORDEM_VENDA, SEQUENCIAL_PRODUTO) "
        "VALUES (3, 51, 2);");
    const auto oi = consultas().ordemVenda(50, 1, true, false);
    EXPECT_EQ(oi.descricao, "Chile");
    // The layout comes from the sales order's item. Being inactive does not make the lookup
    // refuse; it is returned together with a flag, and the caller has to look at that flag.
    EXPECT_EQ(oi.layout.toInt(), 8);
    EXPECT_FALSE(oi.layoutAtivo);
    EXPECT_TRUE(oi.exigeContraMarca);
    EXPECT_EQ(test::recusaDe([&] { consultas().ordemVenda(50, 2, true, false); }),
              "Produto inexistente nesta ordem de venda !");
    // Product 1 is in sales order 51, so only the shipped status can cause this refusal. The same
    // call with the last argument true is accepted.
    EXPECT_EQ(test::recusaDe([&] { consultas().ordemVenda(51, 1, true, false); }),
              QString::fromUtf8("Operação não Permitida!\r\nOrdem de Venda Expedida."));
    EXPECT_EQ(test::recusaDe([&] { consultas().ordemVenda(51, 1, true, true); }), ""); // kept by an edit
    // One open sales order fills the item; none leaves it empty.
    EXPECT_EQ(consultas().unicaOrdemVenda(1, true).toInt(), 50);
    // Product 1 is in 50 and 51, but the shipped 51 does not count, which leaves a single answer.
    // Product 2 is in 51 alone, so the result is null and not a refusal.
    EXPECT_TRUE(consultas().unicaOrdemVenda(2, true).isNull());

    // When the sales order may still change.
    EXPECT_TRUE(consultas().ordemVendaEditavel("", 1)); // no programme yet, an item not started
    // An item in situation "A" is not editable while the order has no programme date, unlike the
    // item with an empty situation just above.
    EXPECT_FALSE(consultas().ordemVendaEditavel("A", 1));
    // There is no WHERE clause, so every order row gets the date; the fixture has inserted just
    // 1001. The next consultas() reads the order again and so works with the new date.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_PROGRAMACAO = '2024-03-10 00:00:00'");
    EXPECT_TRUE(consultas().ordemVendaEditavel("A", 1));
    EXPECT_FALSE(consultas().ordemVendaEditavel("P", 1));
    // One box of product 1 recorded on order 1001 is enough to lock that product's sales order.
    // The lock goes by product: product 2, in the same order and situation, can still be changed.
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "ID_TABELA_PCP, PESO, PRODUCAO) VALUES (1, '1', 1, 1001, 12.5, 1)");
    EXPECT_FALSE(consultas().ordemVendaEditavel("A", 1)); // boxes of the product
    EXPECT_TRUE(consultas().ordemVendaEditavel("A", 2));
}
