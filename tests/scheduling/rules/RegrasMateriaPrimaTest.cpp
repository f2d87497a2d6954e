/*
 * Exercises the raw-material rules of a production order directly against a seeded database. The
 * fixture inserts a small company, opens a DataSet on the rules' own list SQL for order 1001, and
 * the tests fill a pending row in it. That row goes to the validation, which either throws a
 * refusal carrying the user's message or lets the row be posted. The rules object is normally
 * rebuilt for each call from the order as stored at that moment, so a test can change the order by
 * SQL and see the effect at once. Later tests cover child tables, weighings, the cutting mix,
 * technical sheets and the slaughter schedule, mostly by reading back rows and counts.
 */
#include "scheduling/rules/RegrasMateriaPrima.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/server/ServerCode.h"

#include <functional>

using namespace qelta;
using scheduling::EdicaoMateria;
using scheduling::EstadoOrdem;
using scheduling::RecusaMateria;
using scheduling::RegrasMateriaPrima;

namespace {

// Describes the edit the rules are asked to judge. The defaults mean an ordinary raw material with
// nothing produced yet, so a call such as ed(true) is a plain insertion; the cases about items
// with other slaughter dates pass 12.5 as the last argument.
EdicaoMateria ed(bool inserindo, bool sobra = false, double produzidoItemAtual = 0) {
    EdicaoMateria e;
    e.inserindo = inserindo;
    e.sobra = sobra;
    e.produzidoItemAtual = produzidoItemAtual;
    return e;
}

// Midnight of a day in 2024, in March unless told otherwise: dia(5) is 2024-03-05, the scheduled
// date of the seeded order. Expected values go through db::naive as well, so they compare equal to
// dates read back from the database.
QDateTime dia(int d, int m = 3) {
    return db::naive(QDate(2024, m, d), QTime(0, 0));
}

} // namespace

// The raw-material rules on an order of a boning line, without any screen.
class RegrasMateriaPrimaTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip raised in the base SetUp ends only that function, so without this return the
        // script would still run for a skipped test.
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, VERSAO_CONTROLE_ESTOQUE, UTILIZA_RENDIMENTO) VALUES "
            "(1, 1, 0);"
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL, SIF) VALUES (1, 'Matriz', '7');"
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA) VALUES (1, 1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "DIAS_LIMITE_DATA_ABATE) VALUES (1, 1, 'DESOSSA', 1, 'D', 3);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (2, 1, 'ABATE', 1, 'M');"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO) VALUES (5, 'BOI', "
            "'Bovinos');"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, "
            "ORIGEM, OPERACAO, DATA_PROGRAMACAO, ID_FAMILIA, TURNO1, TURNO2) "
            "VALUES (1001, 1, 1, 'ORDEM', 'A', 'P', 'P', '2024-03-05 00:00:00', 5, 1, 0);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
            "CODIGO_UNIDADE_MEDIDA) "
            "VALUES (1, 'TRAS', 'Traseiro', 'KG');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (2, "
            "'DIAN', 'Dianteiro');"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (3, "
            "'PICA', 'Picanha');"
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, "
            "QUANTIDADE_PRODUZIR) VALUES (1, 1001, 3, 'A', 100);"
            "INSERT INTO QELTA_PCP.PROCEDENCIA (ID_PROCEDENCIA, DESCRICAO, METODO_CUSTO_MP) VALUES (1, "
            "'Abate', 'ANT');"
            "INSERT INTO QELTA_PCP.PROCEDENCIA (ID_PROCEDENCIA, DESCRICAO, METODO_CUSTO_MP) VALUES (2, "
            "'Compra', 'NF');"
            "INSERT INTO QELTA_PCP.PROCEDENCIA (ID_PROCEDENCIA, DESCRICAO, METODO_CUSTO_MP) VALUES (3, "
            "'Dia', 'AB');"
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
            "DESCRICAO, OPERACAO) "
            "VALUES (10, 1, 1, 'Producao', 'PR');"
            "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
            "DESCRICAO, OPERACAO) "
            "VALUES (11, 1, 2, 'Reprocesso', 'RP');"
            "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, CODIGO_ENTIDADE, NOME) VALUES (30, 300, "
            "'Fornecedor Sul');"
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, DATA_RECEPCAO, "
            "ID_ENTIDADE_FORNECEDOR, TIPO_RASTREABILIDADE, UTILIZA_RASTREABILIDADE_ABATE, "
            "CERTIFICADO_SANITARIO) "
            "VALUES (40, 1, '2024-03-01 00:00:00', 30, 'P', 1, 'CSN-9');"
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA) VALUES (41, 1);"
            "INSERT INTO QELTA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, "
            "SEQUENCIAL_PRODUTO, SIF, LOTE) VALUES (70, 40, 1, '55', 'L70');"
            "INSERT INTO QELTA_PCP.RECEPCAO_ITEM_RASTREADO (ID_RECEPCAO_ITEM_RASTREADO, ID_RECEPCAO_PRODUTO, "
            "SEQUENCIAL_PRODUTO) VALUES (71, 40, 2);");
        materia = std::make_unique<db::DataSet>(conn());
        materia->setSql(RegrasMateriaPrima::sqlLista());
        abre();
    }
    // Reopens the list of order 1001 for ordinary raw materials (0) or for leftovers (1). The
    // dataset is closed first because the parameters select the rows that open fetches. The write
    // statements are assigned on each opening, and the later post and remove calls depend on them.
    void abre(int sobra = 0) {
        materia->close();
        materia->setParam("ID_TABELA_PCP", 1001);
        materia->setParam("SOBRA", sobra);
        materia->open();
        materia->updateSql = RegrasMateriaPrima::gravacao(conn());
    }
    // Reads the order's state anew on each call. A test that updates TABELA_PCP and then calls
    // this gets rules that know the change, whereas a rules object kept in a variable was built
    // from the state read earlier.
    RegrasMateriaPrima regras() { return RegrasMateriaPrima(conn(), EstadoOrdem::le(conn(), 1001)); }
    // A new raw material that passes every check.
    void novaValida(const char* produto = "TRAS") {
        // Leaves the row pending in the Insert state. The caller has to end it, with salva to
        // store it or with cancel to drop it, before starting another one.
        materia->insert();
        // The defaults are filled first so that the values assigned below, or by the test
        // afterwards, have the last word.
        regras().valoresNovaMateria(*materia, false, {});
        materia->fieldByName("CODIGO_PRODUTO") = produto;
        // Origin 1 is the one that demands neither a reception nor a slaughter date, so the row
        // passes with both left empty.
        materia->fieldByName("ID_PROCEDENCIA") = 1;
        materia->fieldByName("QUANTIDADE") = 10;
    }
    // Turns a refusal into its message, so that an empty string means the row passed. Other
    // exceptions are not caught and fail the test. Passing is not free of effects: the validation
    // itself can stamp the order's items, even when the row is never posted afterwards.
    QString recusa(EdicaoMateria edicao = ed(true)) {
        try {
            regras().valida(*materia, edicao);
            return {};
        } catch (const RecusaMateria& e) {
            return e.message();
        }
    }
    void salva() {
        // The insertion flag is taken from the dataset's state, so the same helper serves new and
        // edited rows. A failed ASSERT returns from this helper alone: the post is skipped, but
        // the calling test goes on with its next statement.
        ASSERT_EQ(recusa(ed(materia->state() == db::DataSet::State::Insert)), "");
        materia->post();
    }
    int contagem(const QString& sql) { return conn().execute(sql).scalar().toInt(); }
    // A box of the traced item: received (from the reception) or produced by an order.
    void caixa(int id, double peso, bool recebida, int rastreio = 70, int ordem = 1001) {
        // What sets the two kinds of box apart is which link is filled. A received box has a
        // reception item and no order; a produced one has the order and no reception item. Both
        // carry the traced item, which is how they meet in the same balance.
        conn().execute(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
            "ID_TABELA_PCP, PESO, PRODUCAO, ID_RASTREIO_ORIGEM, ID_ITEM_RECEPCAO_PRODUTO) "
            "VALUES (:id, :n, 1, :op, :p, 1, :r, :rec)",
            {{"id", id},
             {"n", QString::number(id)},
             {"op", recebida ? QVariant() : QVariant(ordem)},
             {"p", peso},
             {"r", rastreio},
             {"rec", recebida ? QVariant(1) : QVariant()}});
    }

    // The list under test, created in SetUp because its constructor takes the connection. It holds
    // at most one pending row at a time, shared by the helpers and the test bodies.
    std::unique_ptr<db::DataSet> materia;
};
QELTA_BOTH_BACKENDS(RegrasMateriaPrimaTest);

// Follows the defaults through three situations in turn: an ordinary raw material, a leftover, and
// an order changed to origin T with operation R. The stages build on each other, since the
// leftover takes its SIF from the row saved in the first one.
TEST_P(RegrasMateriaPrimaTest, NewRawMaterialTakesTheOrdersDefaults) {
    materia->insert();
    regras().valoresNovaMateria(*materia, false, {});
    auto f = [&](const char* c) { return materia->fieldByName(c).value(); };
    EXPECT_GE(f("ID_ORDEM_PRODUCAO").toDouble(), 1001);
    EXPECT_EQ(f("SITUACAO").toString(), "P");
    EXPECT_EQ(f("SIF").toString(), "7"); // the line company's
    // The date is the order's DATA_PROGRAMACAO, and the two shifts below repeat the order's own 1
    // and 0.
    EXPECT_EQ(f("DATA").toDateTime(), dia(5));
    EXPECT_EQ(f("TURNO1").toInt(), 1);
    EXPECT_EQ(f("TURNO2").toInt(), 0);
    EXPECT_EQ(f("SOBRA").toInt(), 0);
    EXPECT_EQ(f("IGNORA_LEITURA_ETIQUETA").toInt(), 0);
    materia->fieldByName("CODIGO_PRODUTO") = "TRAS";
    materia->fieldByName("ID_PROCEDENCIA") = 1;
    // Differs from the company's 7 on purpose: once the company's SIF is cleared, finding 33 on
    // the leftover proves that it came from this row.
    materia->fieldByName("SIF") = "33";
    salva();
    EXPECT_EQ(materia->fieldByName("CODIGO_UNIDADE_MEDIDA").value().toString(), ""); // the line keeps no unit

    // A leftover: skips the check weighing whatever was ticked, and takes the SIF of the first
    // ordinary raw material when nothing else gives one.
    conn().execute("UPDATE QELTA_FIS.EMPRESA SET SIF = NULL");
    abre(1);
    materia->insert();
    regras().valoresNovaMateria(*materia, true, {});
    EXPECT_EQ(f("SIF").toString(), "33");
    materia->fieldByName("CODIGO_PRODUTO") = "DIAN";
    materia->fieldByName("ID_PROCEDENCIA") = 1;
    materia->fieldByName("IGNORA_PESAGEM_CONFERENCIA") = 0;
    materia->fieldByName("IGNORA_LEITURA_ETIQUETA") = 1;
    // The flags were set to 0 and 1, the reverse of what a leftover must have. The validation
    // corrects them on the pending row instead of refusing it, which the count after the post
    // confirms as 1 and 0.
    ASSERT_EQ(recusa(ed(true, true)), "");
    materia->post();
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE SOBRA = 1 AND "
                       "IGNORA_PESAGEM_CONFERENCIA = 1 AND IGNORA_LEITURA_ETIQUETA = 0"),
              1);

    // Carcass-hanging reprocessing orders skip the label reading.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'T', OPERACAO = 'R'");
    materia->insert();
    // The rules are rebuilt after the UPDATE, so this default already reflects the new origin and
    // operation. The row is cancelled afterwards, as only its default matters here.
    regras().valoresNovaMateria(*materia, false, {});
    EXPECT_EQ(f("IGNORA_LEITURA_ETIQUETA").toInt(), 1);
    materia->cancel();
}

// Starts each case from a row that would pass, breaks one rule and compares the whole message.
// Because the row is otherwise valid, the expected text also shows that no other check answered
// first.
TEST_P(RegrasMateriaPrimaTest, EachCheckRefusesWithItsMessage) {
    novaValida("DIAN");
    salva(); // another raw material of the order, for the duplicate checks
    // The preparation runs after the valid row has been started, so it may change the pending
    // fields, the database or both. Database changes count because the rules read the order and
    // its settings after the preparation. The edit context is an ordinary insertion unless a case
    // gives its own.
    const struct Case {
        const char* what;
        std::function<void()> prepara;
        const char* message;
        EdicaoMateria edicao = ed(true);
    } cases[] = {
        {"no origin", [&] { materia->fieldByName("ID_PROCEDENCIA").clear(); },
         "Operação não realizada! Procedência não foi informada."},
        {"purchase invoice without reception", [&] { materia->fieldByName("ID_PROCEDENCIA") = 2; },
         "Operação não realizada! Ordem de Recebimento deve ser informada."},
        {"slaughter of the day without date", [&] { materia->fieldByName("ID_PROCEDENCIA") = 3; },
         "Operação não realizada! Data do Abate deve ser informada."},
        {"slaughter lot without date", [&] { materia->fieldByName("NUMERO_LOTE") = 4; },
         "Atenção, informe a data do Abate!"},
        {"product required by the company",
         [&] {
             // Clearing the product is refused here because the company setting requires one; the
             // field is emptied together with the switch.
             conn().execute("UPDATE QELTA_PCP.PARAMETROS SET EXIGE_PRODUTO_MATERIA_PRIMA_OP = 1");
             materia->fieldByName("CODIGO_PRODUTO").clear();
         },
         "É Necessário Informar o Produto!"},
        {"same product twice", [&] { materia->fieldByName("CODIGO_PRODUTO") = "DIAN"; },
         "Produto Informado já Cadastrado para Esta O.P."},
        {"lot of another operation", [&] { materia->fieldByName("NUMERO_LOTE_PRODUCAO") = 2; },
         "Lote não permitido! Utilize lotes que sejam do tipo \"Produção\"."},
        {"lot outside the family",
         [&] {
             // The family check depends on this setting. Lot number 1 is of operation PR and so
             // gets past the operation check that stops lot number 2, but nothing in the seed ties
             // it to the order's family 5, whose name appears in the message.
             conn().execute("UPDATE QELTA.CONFIG_QELTA SET UTILIZA_RENDIMENTO = 1");
             materia->fieldByName("NUMERO_LOTE_PRODUCAO") = 1;
         },
         "Este Lote não pertence à Família Bovinos!"},
        {"no lot under version 2",
         [&] { conn().execute("UPDATE QELTA.CONFIG_QELTA SET VERSAO_CONTROLE_ESTOQUE = 2"); },
         "É Necessário Informar o Lote!"},
        {"both exceptions",
         [&] {
             // On an ordinary raw material the two flags together are refused, unlike on a
             // leftover, where the validation sets them itself.
             materia->fieldByName("IGNORA_PESAGEM_CONFERENCIA") = 1;
             materia->fieldByName("IGNORA_LEITURA_ETIQUETA") = 1;
         },
         "Operação não Permitida! É Necessário informar somente um dos campos \"Ignorar Pesagem "
         "Conferência\" ou "
         "\"Ignorar Leitura Etiqueta\"!"},
        {"order running in production control",
         [&] {
             // The order counts as running through a history row that has a start and no end.
             conn().executeScript(
                 "UPDATE QELTA_PCP.PARAMETROS SET LOCALIZA_MATERIA_PRIMA_DESOSSA = 1;"
                 "INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, "
                 "ID_TABELA_PCP, SITUACAO, DATA_INICIO) VALUES (1, 1001, 'A', '2024-03-05 06:00:00');");
         },
         "Operação não Permitida! Esta O.P. esta Ativa no Controle de Produção."},
        {"process required",
         [&] { conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET POSSUI_ETAPAS_PRODUCAO = 1"); },
         "Operação não permitida! É obrigatório informar o Processo. Por favor verifique."},
        {"reception required",
         [&] { conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET OBRIGA_ORDEM_RECEBIMENTO_OP = 1"); },
         "Necessário informar o campo Ordem Recebimento!"},
        {"traced reception without traced item",
         [&] {
             // Filling in reception 40 satisfies the obligation tested in the previous case, but
             // that reception is traced, so the row now needs a traced item too.
             conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET OBRIGA_ORDEM_RECEBIMENTO_OP = 1");
             materia->fieldByName("ID_RECEPCAO_PRODUTO") = 40;
         },
         "Atenção é Obrigatório informar o ID Rastreamento para Ordens de Recebimento com Rastreabilidade "
         "Produto "
         "Acabado! Verifique."},
        {"another reception in the order",
         [&] {
             // The unrestricted UPDATE reaches just the DIAN row saved at the start, because the
             // new raw material is still pending in the dataset. The order thus already holds
             // reception 41, the number quoted in the message, while the new row asks for 40.
             conn().executeScript("UPDATE QELTA_PCP.LINHA_PRODUCAO SET OBRIGA_ORDEM_RECEBIMENTO_OP = 1;"
                                  "UPDATE QELTA_PCP.ORDEM_PRODUCAO SET ID_RECEPCAO_PRODUTO = 41;");
             materia->fieldByName("ID_RECEPCAO_PRODUTO") = 40;
         },
         "Operação não Permitida! Esta O.P já possui uma Matéria-Prima com a Ordem de Recebimento ( 41 ), "
         "divergente da que esta inserindo!"},
        {"traced item of another reception",
         [&] {
             // Item 70 belongs to reception 40, not 41. The box gives it a balance of 100, so the
             // refusal comes from the mismatch and not from lack of balance.
             materia->fieldByName("ID_RECEPCAO_PRODUTO") = 41;
             materia->fieldByName("ID_RECEPCAO_ITEM_RASTREADO") = 70;
             caixa(1, 100, true);
         },
         "ID Rastreamento não cadastrado para a Ordem Recebimento Informado! Verifique."},
        {"traced item of another product",
         [&] {
             // Reception and traced item agree this time, but item 71 is of product 2 while the
             // pending row is TRAS, product 1. The box again keeps the balance check out of the
             // way.
             materia->fieldByName("ID_RECEPCAO_PRODUTO") = 40;
             materia->fieldByName("ID_RECEPCAO_ITEM_RASTREADO") = 71;
             caixa(1, 100, true, 71);
         },
         "Produto informado no Rastreamento divergênte do produto da Matéria-Prima! Verifique."},
        {"another traced item in the order",
         [&] {
             // The stored DIAN row gets item 71 and the new row asks for 70. Both have received
             // boxes, so neither lacks balance and the difference between them is what gets
             // refused.
             caixa(1, 100, true, 71);
             conn().execute("UPDATE QELTA_PCP.ORDEM_PRODUCAO SET ID_RECEPCAO_ITEM_RASTREADO = 71");
             materia->fieldByName("ID_RECEPCAO_PRODUTO") = 40;
             materia->fieldByName("ID_RECEPCAO_ITEM_RASTREADO") = 70;
             caixa(2, 100, true);
         },
         "ID Rastreamento não pode ser diferente do Inserido Inicialmente ( 71 ) ! Verifique."},
        {"sales order wanting the slaughter date",
         [&] {
             // The demand for a date reaches the raw material through a chain: the order's item
             // points to sales order 50, that to destination 9, and the destination asks for the
             // slaughter date, which the pending row does not have.
             conn().executeScript("INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, "
                                  "DATA_ABATE) VALUES (9, 'UE', 1);"
                                  "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
                                  "ID_DESTINO_ABATE) VALUES (50, 1, 9);"
                                  "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET ID_ORDEM_VENDA = 50;");
         },
         "Operação não realizada! Data Abate não foi informada. Por favor Verifique!"},
        {"items with two slaughter dates",
         [&] {
             // The seeded item has no slaughter date and the added one has 4 March, which is
             // enough for the items to count as having different dates.
             conn().executeScript("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                                  "SEQUENCIAL_PRODUTO, SITUACAO, DATA_ABATE) VALUES (2, 1001, 2, 'A', "
                                  "'2024-03-04 00:00:00');");
             materia->fieldByName("DATA_ABATE") = dia(5);
         },
         "Existem itens à produzir com \"data de abate\" diferentes.\rAcerte os itens para deixar com uma "
         "data de "
         "abate única!",
         ed(true, false, 12.5)},
        {"items with another slaughter date",
         [&] {
             // Here the items agree on 4 March and the raw material says 5 March, so the message
             // can quote their single date, written as day/month/year.
             conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET DATA_ABATE = '2024-03-04 00:00:00'");
             materia->fieldByName("DATA_ABATE") = dia(5);
         },
         "A \"data de abate\" informada é diferente da cadastrada nos itens à serem produzidos.\rTodos os "
         "itens "
         "possuem data de abate \"04/03/2024\"!",
         ed(true, false, 12.5)},
        {"the order released by another user meanwhile",
         [&] { conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 1"); },
         "O registro foi alterado ou excluído por outro usuário. Consulte novamente."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            db::Transaction t(conn()); // each case's own changes are undone
            // Started inside the transaction, so that whatever the defaults, the preparation or
            // the validation write is undone with the case.
            novaValida();
            c.prepara();
            EXPECT_EQ(recusa(c.edicao), QString::fromUtf8(c.message));
            // The rollback undoes the database changes but the pending row lives in the dataset,
            // so it has to be dropped separately before the next case inserts its own.
            materia->cancel();
            t.rollback();
        }
    }
}

// First edits a stored row whose slaughter date is held by dependent records, then checks both
// sides of the day limit that applies when the order's origin is T.
TEST_P(RegrasMateriaPrimaTest, EditingRefusalsAndTheCarcassHangingDateLimit) {
    novaValida();
    materia->fieldByName("DATA_ABATE") = dia(5);
    salva();
    const QVariant id = materia->fieldByName("ID_ORDEM_PRODUCAO").value();
    conn().execute(
        "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, NUMERO, PESO) "
        "VALUES (1, :id, 1, 80)",
        {{"id", id}});
    materia->edit();
    // Moves the date from 5 to 6 March. The edit stays open through both refusals below, so the
    // second one judges the same change against a different dependent record.
    materia->fieldByName("DATA_ABATE") = dia(6);
    EXPECT_EQ(recusa(ed(false)),
              QString::fromUtf8("Atenção! A Data de Abate da Pesagem Matéria-Prima não pode ser "
                                "alterada, existe pesagem da Desossa!"));
    // Swaps the obstacle: the weighing goes away and a slaughter lot is linked instead, which
    // blocks the same change with another message.
    conn().executeScript(
        "DELETE FROM QELTA_PEC.PESAGEM_DESOSSA;"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, ID_ORDEM_PRODUCAO, "
        "ID_LOTE_ABATE) SELECT 1, ID_ORDEM_PRODUCAO, 5 FROM QELTA_PCP.ORDEM_PRODUCAO;");
    EXPECT_EQ(
        recusa(ed(false)),
        QString::fromUtf8("Não é permitido alterar a Data de Abate, existem lotes de abate informados!"));
    materia->cancel();

    // Carcass hanging: the slaughter date may be up to the line's limit of days back.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'T'");
    // Today is taken from the database server through the dialect's own expression, so the test
    // does not depend on the clock or time zone of the machine running it.
    const QDate hoje = conn().execute("SELECT " + conn().dialect().serverNow()).scalar().toDateTime().date();
    // The seeded line allows 3 days, and the limit itself is included: 3 days back passes, 4 days
    // back is refused with the date of 3 days back as the earliest accepted.
    for (const auto& [diasAtras, passa] : {std::pair{3, true}, std::pair{4, false}}) {
        SCOPED_TRACE(diasAtras);
        // TRAS is already stored for this order and would be refused as a duplicate. Neither round
        // posts its row, so DIAN can be used twice.
        novaValida("DIAN");
        materia->fieldByName("DATA_ABATE") = db::naive(hoje.addDays(-diasAtras));
        const QString m = recusa();
        if (passa)
            EXPECT_EQ(m, "");
        else
            EXPECT_EQ(m, QString::fromUtf8(
                             "OPERAÇÃO NÃO PERMITIDA! A Data do Abate tem que ser maior ou igual a ") +
                             hoje.addDays(-3).toString("dd/MM/yyyy"));
        materia->cancel();
    }
}

// A raw material with a slaughter date stamps it, its SIF and the traceability code on every
// item; a refused one changes nothing.
TEST_P(RegrasMateriaPrimaTest, SavingStampsTheItemsOnlyWhenEveryCheckPasses) {
    novaValida();
    materia->fieldByName("DATA_ABATE") = dia(5);
    materia->fieldByName("SIF") = "7";
    materia->fieldByName("IGNORA_PESAGEM_CONFERENCIA") = 1;
    materia->fieldByName("IGNORA_LEITURA_ETIQUETA") = 1;
    // Both flags are set just to provoke a refusal on a row that has everything needed for
    // stamping. The item's code must still be null afterwards, which shows that the checks come
    // before the writing.
    EXPECT_NE(recusa(), "");
    EXPECT_TRUE(conn().execute("SELECT RASTREABILIDADE FROM QELTA_PCP.ITEM_TABELA_PCP").scalar().isNull());
    materia->fieldByName("IGNORA_LEITURA_ETIQUETA") = 0;
    // The result is true when the items were stamped. Nothing has been posted yet, so the values
    // read next were written by the validation itself.
    EXPECT_TRUE(regras().valida(*materia, ed(true)));
    const db::ResultSet item =
        conn().execute("SELECT DATA_ABATE, SIF, RASTREABILIDADE FROM QELTA_PCP.ITEM_TABELA_PCP");
    EXPECT_EQ(item.rows[0].value(0).toDateTime(), dia(5));
    EXPECT_EQ(item.rows[0].value(1).toString(), "7");
    // The code begins with SIF 7 padded to 0007, followed by the slaughter date 5 March 2024 as
    // 050324.
    EXPECT_EQ(item.rows[0].value(2).toString(), QString::fromUtf8("0007050324ØØØØ"));
    // Leftovers never stamp.
    materia->cancel();
    abre(1);
    materia->insert();
    regras().valoresNovaMateria(*materia, true, {});
    materia->fieldByName("ID_PROCEDENCIA") = 1;
    materia->fieldByName("DATA_ABATE") = dia(9);
    // The leftover is accepted, since no refusal is thrown, and false tells that its date of 9
    // March was not written to the items.
    EXPECT_FALSE(regras().valida(*materia, ed(true, true)));
    materia->cancel();
}

// A traced reception item lends raw material only while what its boxes brought in exceeds what
// orders produced from it.
TEST_P(RegrasMateriaPrimaTest, TracedBalanceRefusesARawMaterialExceedingItsReception) {
    const QString semSaldo = QString::fromUtf8("Atenção! O ID Rastreamento não possui saldo a produzir");
    // Tries a fresh raw material on traced item 70 and then cancels it whatever the answer. No
    // attempt is stored, so each call depends only on the boxes and flags present at that moment.
    auto tenta = [&] {
        novaValida();
        materia->fieldByName("ID_RECEPCAO_PRODUTO") = 40;
        materia->fieldByName("ID_RECEPCAO_ITEM_RASTREADO") = 70;
        const QString m = recusa();
        materia->cancel();
        return m;
    };
    EXPECT_EQ(tenta(), semSaldo); // no boxes: no balance
    caixa(1, 60, true);
    caixa(2, 40, true);
    caixa(3, 100, false); // all of it produced
    // Received 60 + 40, produced 100, so the balance is 0. A balance of exactly zero is refused as
    // well, not just a negative one.
    EXPECT_EQ(regras().saldoRastreado(70), 0);
    EXPECT_EQ(tenta(), semSaldo);
    // Marking box 3 as returned takes its 100 out of what was produced, so the balance goes from 0
    // back to 100 and the same attempt passes.
    conn().execute("UPDATE QELTA_PCP.LOTE_ENTRADA SET ID_ITEM_LOTE_DEVOLUCAO = 1 WHERE ID_LOTE_ENTRADA = 3");
    EXPECT_EQ(regras().saldoRastreado(70), 100); // a returned box gives its weight back
    EXPECT_EQ(tenta(), "");
    // The boxes stay as they were; this flag on the traced item alone is enough for the attempt to
    // be refused again.
    conn().execute("UPDATE QELTA_PCP.RECEPCAO_ITEM_RASTREADO SET IGNORAR_RECEPCAO = 1");
    EXPECT_EQ(tenta(), semSaldo);
}

// Links lots, terminals and permitted origins to a stored raw material, then takes them away in
// the order that deletion demands. Lots and terminals must be removed by hand first, while
// permitted origins do not block and are deleted along with the raw material.
TEST_P(RegrasMateriaPrimaTest, ChildTablesAreWrittenAndRemovedWithTheirRawMaterial) {
    conn().executeScript(
        "INSERT INTO QELTA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, "
        "ID_ENTIDADE_PROPRIETARIO) "
        "VALUES (1, 1, 30);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, DATA, "
        "ID_LINHA_PRODUCAO, "
        "ID_ORDEM_COMPRA_GADO) VALUES (5, 1, 12, '2024-03-05 00:00:00', 2, 1);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, DATA, "
        "ID_LINHA_PRODUCAO, "
        "ID_ORDEM_COMPRA_GADO) VALUES (6, 1, 13, '2024-03-05 00:00:00', 2, 1);"
        "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, ESTACAO, NOME_ALIAS, "
        "UTILIZA_TERMINAL_DESOSSA) VALUES (8, 1, 'PC8', 'Desossa 8', 1);");
    for (int d = 1; d <= 5; ++d)
        conn().execute(
            "INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, SIGLA, PRIORIDADE, ATIVO, "
            "TIPO_DESTINO) VALUES (:d, :n, :n, :d, 1, 'P')",
            {{"d", d}, {"n", QString("D%1").arg(d)}});
    novaValida();
    salva();
    // The child rows refer to this key, so the raw material has to be posted before anything is
    // linked to it.
    const QVariant id = materia->fieldByName("ID_ORDEM_PRODUCAO").value();
    RegrasMateriaPrima r = regras();
    r.incluiLotesAbate(id, 2, {5, 6});
    r.incluiTerminais(id, {8});
    EXPECT_EQ(
        contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE WHERE ID_LINHA_PRODUCAO_ABATE = 2"), 2);
    // The lot is looked up by its number, 12, together with date and slaughter line, not by its
    // key 5. The supplier comes from the owner of the lot's cattle purchase order, entity 30 with
    // code 300.
    EXPECT_EQ(r.descricaoLoteAbate(12, dia(5), 2), QString::fromUtf8(" Fornecedor: 300-Fornecedor Sul"));

    // Permitted origins: two linked, "Inverter Seleção" leaves the other three.
    r.marcaProcedencia(id, 1, true);
    r.marcaProcedencia(id, 2, true);
    // Of the five destinations, 1 and 2 are linked, so inverting must leave 3, 4 and 5. The first
    // count shows that the new ones are there, and the total of 3 shows that the old two are gone.
    r.selecionaProcedencias(id, RegrasMateriaPrima::Selecao::Inverte);
    EXPECT_EQ(
        contagem(
            "SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA WHERE ID_DESTINO_ABATE IN (3, 4, 5)"),
        3);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA"), 3);

    // The raw material keeps its lots and terminals until they are removed; a lot a box of the
    // order was produced from stays.
    const auto excluiMateria = [&]() -> QString {
        try {
            // Only asks whether deletion is allowed and deletes nothing, so it can be repeated
            // after each dependent record is removed.
            r.validaExclusao(id);
            return {};
        } catch (const RecusaMateria& e) {
            return e.message();
        }
    };
    EXPECT_EQ(excluiMateria(), QString::fromUtf8("É Necessário excluir os Lotes Vinculados a Matéria-Prima"));
    conn().executeScript(
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
        "ID_TABELA_PCP, PESO) VALUES (1, '1', 3, 1001, 20);"
        "INSERT INTO QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE (ID_LOTE_ENTRADA_LOTE_ABATE, ID_LOTE_ENTRADA, "
        "ID_LOTE_ABATE) VALUES (1, 1, 5);");
    // Ordered by lot, so the first link is lot 5, which box 1 was produced from, and the second is
    // lot 6, which no box uses. That is why the first removal is refused and the second goes
    // through.
    const db::ResultSet links = conn().execute(
        "SELECT ID_ORDEM_PRODUCAO_LOTE, ID_LOTE_ABATE FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE ORDER BY 2");
    EXPECT_THROW(r.excluiLoteAbate(links.rows[0].value(0)), RecusaMateria);
    r.excluiLoteAbate(links.rows[1].value(0));
    // Once the box no longer refers to lot 5, its link can be removed too. With the lots gone, the
    // next refusal is about the terminals.
    conn().execute("DELETE FROM QELTA_PCP.LOTE_ENTRADA_LOTE_ABATE");
    r.excluiLoteAbate(links.rows[0].value(0));
    EXPECT_EQ(excluiMateria(),
              QString::fromUtf8("É Necessário excluir os Terminais Vinculados a Matéria-Prima"));
    r.excluiTerminal(
        conn().execute("SELECT ID_ORDEM_PRODUCAO_TERMINAL FROM QELTA_PCP.ORDEM_PRODUCAO_TERMINAL").scalar());
    EXPECT_EQ(excluiMateria(), "");
    {
        // The dependents and the raw material go in one transaction, so a failure between the two
        // steps cannot leave the row without its children. The dependents come first, while the
        // row they refer to still exists.
        db::Transaction t(conn());
        r.excluiDependentes(id);
        materia->remove();
        t.commit();
    }
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA"), 0);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO"), 0);
}

TEST_P(RegrasMateriaPrimaTest, DeletionAndInsertionRefusals) {
    novaValida();
    salva();
    const QVariant id = materia->fieldByName("ID_ORDEM_PRODUCAO").value();
    const auto refusal = [&](const std::function<void()>& f) -> QString {
        try {
            f();
            return {};
        } catch (const RecusaMateria& e) {
            return e.message();
        }
    };
    // With this company setting on, deletion is refused with a demand to remove the items first.
    // The script below turns it off again, so that the next refusal can come from the weighing.
    conn().execute("INSERT INTO QELTA_PEC.PARAMETROS (CODIGO_EMPRESA, HABILITADO_UE) VALUES (1, 1)");
    EXPECT_EQ(refusal([&] { regras().validaExclusao(id); }),
              QString::fromUtf8("Necessário excluir os Itens"));
    conn().executeScript(
        "UPDATE QELTA_PEC.PARAMETROS SET HABILITADO_UE = 0;"
        "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, NUMERO) "
        "SELECT 1, ID_ORDEM_PRODUCAO, 1 FROM QELTA_PCP.ORDEM_PRODUCAO;");
    EXPECT_EQ(refusal([&] { regras().validaExclusao(id); }),
              QString::fromUtf8(
                  "Atenção! Pesagem Matéria-Prima não pode ser excluída, existe pesagem da Desossa!"));
    // A reclassification order takes one raw material.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET OPERACAO = 'C'");
    // The order already holds the raw material saved above, so once its operation is C a second
    // one is refused before any row is started.
    EXPECT_EQ(refusal([&] { regras().validaInclusao(); }),
              QString::fromUtf8(
                  "Atenção! Para reclassificação de Produtos só é permitido um produto de origem para "
                  "cada Ordem de Produção!"));
}

// Records weighings through a second dataset and checks their numbering and the limit set by the
// raw material's quantity, 9 here instead of the helper's 10.
TEST_P(RegrasMateriaPrimaTest, ManualWeighingsAreNumberedAndLimitedByTheRawMaterial) {
    novaValida();
    materia->fieldByName("QUANTIDADE") = 9;
    salva();
    const QVariant id = materia->fieldByName("ID_ORDEM_PRODUCAO").value();
    db::DataSet pesagem(conn());
    // The false condition opens an empty list that still has its columns, so the test can insert
    // into it. Product code, lot number and order are added as plain values because they do not
    // come from the weighing's own table; the rules read what was typed there.
    pesagem.setSql(QStringList{"SELECT PD.*, CAST(NULL AS VARCHAR(20)) AS CODIGO_PRODUTO, 0 AS NUMERO_LOTE, "
                               "0 AS ID_TABELA_PCP FROM QELTA_PEC.PESAGEM_DESOSSA PD WHERE 1 = 0"});
    pesagem.open();
    pesagem.updateSql = RegrasMateriaPrima::gravacaoPesagem();
    RegrasMateriaPrima r = regras();
    EXPECT_EQ(r.proximoNumeroPesagem(id), 1);
    // Makes one attempt at a weighing and returns the refusal, or an empty string once it is
    // posted. A refused row is cancelled here, so the next attempt starts clean and the stored
    // count does not change.
    const auto pesa = [&](const char* produto) -> QString {
        pesagem.insert();
        r.valoresNovaPesagem(pesagem);
        pesagem.fieldByName("CODIGO_PRODUTO") = produto;
        pesagem.fieldByName("NUMERO_LOTE") = 1;
        pesagem.fieldByName("PESO") = 80.5;
        try {
            r.validaPesagem(pesagem, true);
        } catch (const RecusaMateria& e) {
            pesagem.cancel();
            return e.message();
        }
        pesagem.post();
        return {};
    };
    EXPECT_EQ(pesa("DIAN"),
              QString::fromUtf8("Este produto não está cadastrado como Matéria-Prima para esta Ordem de "
                                "Produção! Verifique!"));
    EXPECT_EQ(pesa("TRAS"), "");
    EXPECT_EQ(pesagem.fieldByName("NUMERO").value().toInt(), 1);
    // Lot number 1 was typed and key 10 is stored: the validation finds the lot behind the number
    // and fills in its key.
    EXPECT_EQ(pesagem.fieldByName("ID_PARAMETRO_LOTE").value().toInt(), 10);
    EXPECT_EQ(pesagem.fieldByName("FORMA_ENTRADA").value().toString(), "M");
    EXPECT_FALSE(pesagem.fieldByName("USUARIO").value().toString().isEmpty()); // the session's user
    // Numbers follow the greatest, whatever gaps lie below it.
    conn().execute("UPDATE QELTA_PEC.PESAGEM_DESOSSA SET NUMERO = 7");
    // The one stored weighing now has number 7, and the loop adds 2 to 7. Deleting number 3 leaves
    // six rows with 7 as the greatest number, so the next one is 8 even though 1 and 3 are free.
    for (int n = 2; n <= 7; ++n)
        conn().execute(
            "INSERT INTO QELTA_PEC.PESAGEM_DESOSSA (ID_PESAGEM_DESOSSA, ID_ORDEM_PRODUCAO, NUMERO) "
            "VALUES (:n, :id, :n)",
            {{"n", n}, {"id", id}});
    conn().execute("DELETE FROM QELTA_PEC.PESAGEM_DESOSSA WHERE NUMERO = 3");
    EXPECT_EQ(r.proximoNumeroPesagem(id), 8);
    EXPECT_EQ(pesa("TRAS"), ""); // the 7th weighing of 9 pieces
    EXPECT_EQ(pesagem.fieldByName("NUMERO").value().toInt(), 8);
    EXPECT_EQ(pesa("TRAS"), ""); // the 8th
    EXPECT_EQ(pesa("TRAS"), ""); // the last allowed
    // Nine weighings are stored, the last with number 10, against a quantity of 9. The limit
    // therefore counts the rows and not their numbers, otherwise the attempts with 10 would have
    // been refused.
    EXPECT_EQ(pesa("TRAS"),
              QString::fromUtf8(
                  "ATENÇÃO!  Já foi informado a quantidade total de peças para a Matéria-Prima TRAS."));
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA"), 9);

    // Only the weight of a stored weighing changes.
    pesagem.edit();
    pesagem.fieldByName("PESO") = 81;
    pesagem.post();
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA WHERE PESO = 81"), 1);
    // A closed order takes no more weighings.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = '2024-03-06 00:00:00'");
    // Built anew, because the rules object used above was created before the order was closed.
    EXPECT_THROW(regras().validaAcessoAoEncerramento(), RecusaMateria);
}

// The cutting mix programs the order: each mix's products go to the raw material and the items.
TEST_P(RegrasMateriaPrimaTest, TheMixIsAddedToTheOrdersRawMaterialAndItems) {
    // The seeded item is removed so that whatever items appear come from the mix. Mix 1 takes
    // product 1 as raw material at 100% and yields product 3 at 20%; mix 2 has just product 2 as
    // raw material at 100%.
    conn().executeScript(
        "DELETE FROM QELTA_PCP.ITEM_TABELA_PCP;"
        "INSERT INTO QELTA_PCP.MIX_CORTE (ID_MIX_CORTE, DESCRICAO) VALUES (1, 'Traseiro especial');"
        "INSERT INTO QELTA_PCP.MIX_CORTE (ID_MIX_CORTE, DESCRICAO) VALUES (2, 'Dianteiro');"
        "INSERT INTO QELTA_PCP.MIX_CORTE_PRODUTO (ID_MIX_CORTE_PRODUTO, ID_MIX_CORTE, SEQUENCIAL_PRODUTO, "
        "TIPO, "
        "PERCENTUAL) VALUES (1, 1, 1, 'M', 100);"
        "INSERT INTO QELTA_PCP.MIX_CORTE_PRODUTO (ID_MIX_CORTE_PRODUTO, ID_MIX_CORTE, SEQUENCIAL_PRODUTO, "
        "TIPO, "
        "PERCENTUAL) VALUES (2, 1, 3, 'P', 20);"
        "INSERT INTO QELTA_PCP.MIX_CORTE_PRODUTO (ID_MIX_CORTE_PRODUTO, ID_MIX_CORTE, SEQUENCIAL_PRODUTO, "
        "TIPO, "
        "PERCENTUAL) VALUES (3, 2, 2, 'M', 100);");
    RegrasMateriaPrima r = regras();
    // The lot and the origin are both mandatory in the header; each of these two calls leaves one
    // of them out.
    EXPECT_THROW(r.gravaMix({}, 1, {}, {{1, 100}}), RecusaMateria);
    EXPECT_THROW(r.gravaMix(10, {}, {}, {{1, 100}}), RecusaMateria);
    r.gravaMix(10, 1, dia(4), {{1, 1000}, {2, 0}});
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_MIX"), 1); // mix 2 never programmed
    // Table and column names cannot be bound as parameters, so they are put into the text, while
    // the product is bound. It reads a single value, which suits these tests because each product
    // appears once per table.
    const auto quantidade = [&](const char* tabela, const char* coluna, int produto) {
        return conn()
            .execute(QString("SELECT %1 FROM QELTA_PCP.%2 WHERE SEQUENCIAL_PRODUTO = :p").arg(coluna, tabela),
                     {{"p", produto}})
            .scalar();
    };
    EXPECT_EQ(quantidade("ORDEM_PRODUCAO", "QUANTIDADE", 1).toDouble(), 1000);
    EXPECT_EQ(quantidade("ORDEM_PRODUCAO", "ID_PARAMETRO_LOTE", 1).toInt(), 10);
    EXPECT_EQ(quantidade("ORDEM_PRODUCAO", "ID_PROCEDENCIA", 1).toInt(), 1);
    EXPECT_EQ(quantidade("ORDEM_PRODUCAO", "DATA_ABATE", 1).toDateTime(), dia(4));
    // 1000 of mix 1 at 20% gives 200 of product 3, while the raw material takes the full 1000 at
    // 100%.
    EXPECT_EQ(quantidade("ITEM_TABELA_PCP", "QUANTIDADE_PRODUZIR", 3).toDouble(), 200);

    // A header without date keeps the stored one; every row takes the header's lot and origin.
    r.gravaMix(10, 3, {}, {{1, 500}, {2, 300}});
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_MIX WHERE ID_PROCEDENCIA = 3 AND "
                       "ID_PARAMETRO_LOTE = 10"),
              2);
    EXPECT_EQ(conn()
                  .execute("SELECT DATA_ABATE FROM QELTA_PCP.ITEM_TABELA_PCP_MIX WHERE ID_MIX_CORTE = 1")
                  .scalar()
                  .toDateTime(),
              dia(4));
    EXPECT_EQ(quantidade("ORDEM_PRODUCAO", "QUANTIDADE", 1).toDouble(), 500);
    EXPECT_EQ(quantidade("ORDEM_PRODUCAO", "QUANTIDADE", 2).toDouble(), 300);
    EXPECT_EQ(quantidade("ITEM_TABELA_PCP", "QUANTIDADE_PRODUZIR", 3).toDouble(), 100);

    // A mix set to 0 leaves the order with what it gave; the inputs typed by hand for its
    // products go with them, other inputs stay.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "CODIGO_MATERIAL, ORIGEM) VALUES (1, 1001, 3, 700, 'M');"
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "CODIGO_MATERIAL, ORIGEM) VALUES (2, 1001, NULL, 700, 'M');");
    // Mix 1 takes product 1 out of the raw materials and product 3 out of the items. The input
    // tied to product 3 goes too, and the one without a product remains. What is left of the raw
    // materials is product 2, from mix 2.
    r.gravaMix(10, 3, {}, {{1, 0}, {2, 300}});
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_MIX"), 1);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO"), 1);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP"), 0);
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO"), 1);
    // Removing the last mix by its key also takes away the raw material it had given, leaving the
    // order with none.
    r.excluiMix(conn().execute("SELECT ID_ITEM_TABELA_PCP_MIX FROM QELTA_PCP.ITEM_TABELA_PCP_MIX").scalar());
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO"), 0);
}

TEST_P(RegrasMateriaPrimaTest, TechnicalSheetsGiveTheRawMaterial) {
    // Gives the resulting quantity as text or, when refused, the message, so that both outcomes
    // can be compared in the same way.
    const auto atualiza = [&]() -> QString {
        try {
            return QString::number(regras().atualizaDaFichaTecnica());
        } catch (const RecusaMateria& e) {
            return e.message();
        }
    };
    EXPECT_EQ(atualiza(),
              QString::fromUtf8("Não foi Possível gerar as Matérias-Primas pois o(s) Produto(s) \rPICA\r "
                                "não possuem Ficha Técnica."));
    conn().executeScript(
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (500, 'Traseiro');"
        "UPDATE QELTA_VEN.PRODUTO SET CODIGO_MATERIAL = 500 WHERE SEQUENCIAL_PRODUTO = 1;"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (1, 'Picanha', 'P');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, ESPECIE, "
        "CODIGO_MATERIAL, QUANTIDADE) VALUES (1, 1, 'M', 'M', 500, 1.25);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, ESPECIE, "
        "CODIGO_MATERIAL, QUANTIDADE) VALUES (2, 1, 'M', 'E', 900, 1);"
        "UPDATE QELTA_VEN.PRODUTO SET ID_FICHA_TECNICA = 1 WHERE SEQUENCIAL_PRODUTO = 3;");
    // The item asks for 100 and the sheet takes 1.25 of material 500 for each, giving 125.
    // Material 500 leads back to product 1. The sheet's other line, of species E, is left out;
    // counting it would add another 100.
    EXPECT_EQ(atualiza(), "125");
    EXPECT_EQ(atualiza(), "125"); // recomputed, not added again
    // An item of quantity "not limited" asks nothing of its sheet.
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                   "SITUACAO, QUANTIDADE_PRODUZIR) SELECT 90, ID_TABELA_PCP, 3, 'A', 999999999 "
                   "FROM QELTA_PCP.ITEM_TABELA_PCP WHERE SEQUENCIAL_PRODUTO = 3");
    EXPECT_EQ(atualiza(), "125");
    // Three successful runs still leave a single row for product 1, so the calculation updates the
    // raw material it created before.
    EXPECT_EQ(contagem("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE SEQUENCIAL_PRODUTO = 1"), 1);
}

TEST_P(RegrasMateriaPrimaTest, SlaughterScheduleOfTheDayForTheFamily) {
    // The family reaches a lot through a long chain: family 5 accepts material 600, which is
    // product 9, which is species 1, which is on the purchase order both lots belong to. A break
    // anywhere in it would leave the lots out of the schedule. Lot key 1 has number 2 but comes
    // first in sequence, and its heads are spread over two pens.
    conn().executeScript(
        "INSERT INTO QELTA_PEC.PARAMETROS (CODIGO_EMPRESA, HORA_INICIO_ABATE, QUANTIDADE_CABECA_ABATE_HORA) "
        "VALUES "
        "(1, '06:00', 20);"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (600, 'Boi');"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_MATERIAL) "
        "VALUES "
        "(9, 'BOI', 'Boi vivo', 600);"
        "INSERT INTO QELTA_PCP.FAMILIA_MATERIA_PRIMA (ID_FAMILIA_MATERIA_PRIMA, ID_FAMILIA, CODIGO_MATERIAL) "
        "VALUES "
        "(1, 5, 600);"
        "INSERT INTO QELTA_PEC.ESPECIE_GADO (ID_ESPECIE_GADO, DESCRICAO, SEQUENCIAL_PRODUTO) VALUES (1, "
        "'Bovino', 9);"
        "INSERT INTO QELTA_PEC.PECUARISTA (ID_PECUARISTA, ID_ENTIDADE) VALUES (1, 30);"
        "INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, SIGLA) VALUES (1, 'Europa', 'UE');"
        "INSERT INTO QELTA_PEC.ORDEM_COMPRA_GADO (ID_ORDEM_COMPRA_GADO, CODIGO_EMPRESA, DATA_ABATE, "
        "ID_PECUARISTA, "
        "OBSERVACAO_RECEPCAO) VALUES (1, 1, '2024-03-05 00:00:00', 1, 'Chegou cedo');"
        "INSERT INTO QELTA_PEC.ITEM_ORDEM_COMPRA_GADO (ID_ITEM_ORDEM_COMPRA_GADO, ID_ORDEM_COMPRA_GADO, "
        "ID_ESPECIE_GADO) VALUES (1, 1, 1);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA, DATA, "
        "ID_ORDEM_COMPRA_GADO, ID_DESTINO_ABATE, RASTREADO) VALUES (1, 1, 2, 1, '2024-03-05 00:00:00', 1, 1, "
        "1);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, NUMERO_LOTE, SEQUENCIA, DATA, "
        "ID_ORDEM_COMPRA_GADO) VALUES (2, 1, 1, 2, '2024-03-05 00:00:00', 1);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, QUANTIDADE) "
        "VALUES "
        "(1, 1, 'C1', 30);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, QUANTIDADE) "
        "VALUES "
        "(2, 1, 'C2', 10);"
        "INSERT INTO QELTA_PEC.LOTE_ABATE_CURRAL (ID_LOTE_ABATE_CURRAL, ID_LOTE_ABATE, CURRAL, QUANTIDADE) "
        "VALUES "
        "(3, 2, 'C3', 5);");
    const auto escala = RegrasMateriaPrima::escalaAbate(conn(), dia(5), 1, 5);
    ASSERT_EQ(escala.size(), 2);
    // The schedule follows the slaughter sequence and not the lot number, so number 2 comes before
    // number 1.
    EXPECT_EQ(escala[0].lote.toInt(), 2);
    // One entry per lot: the pens are joined into a single text and their heads added up, 30 + 10
    // = 40.
    EXPECT_EQ(escala[0].curral.toString(), "C1, C2");
    EXPECT_EQ(escala[0].quantidade.toDouble(), 40);
    EXPECT_EQ(escala[0].pecuarista.toString(), "Fornecedor Sul");
    EXPECT_EQ(escala[0].observacao.toString(), "Chegou cedo");
    EXPECT_EQ(escala[0].especie.toString(), "Bovino");
    EXPECT_EQ(escala[0].rastreado.toString(), "Sim");
    // The destination is shown by its abbreviation and not by its description, Europa.
    EXPECT_EQ(escala[0].destino.toString(), "UE");
    // The first lot starts at the hour set in the company's slaughter parameters. Later ones are
    // pushed on by the heads ahead of them: 40 heads at 20 an hour take 2 hours, which moves the
    // second lot from 06:00 to 08:00.
    EXPECT_EQ(escala[0].previsaoInicio.toDateTime(), db::naive(QDate(2024, 3, 5), QTime(6, 0)));
    // The second lot starts after the 40 heads of the first at 20 an hour.
    EXPECT_EQ(escala[1].previsaoInicio.toDateTime(), db::naive(QDate(2024, 3, 5), QTime(8, 0)));
    EXPECT_TRUE(RegrasMateriaPrima::escalaAbate(conn(), dia(5), 1, 6).isEmpty()); // another family
}
