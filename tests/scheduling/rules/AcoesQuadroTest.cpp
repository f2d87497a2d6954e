/*
 * Checks the actions on production orders that work on the tables without a screen: bulk release,
 * shift switching, theoretical consumption, copying and the grouping under mother orders. A test
 * creates orders, items and raw material with the helpers of the shared fixture, calls the
 * functions with the connection, and reads the tables back. Refusals arrive in three ways:
 * collected per order in the result, returned as text for the user, or thrown as UserError or
 * DbError. Where an error is thrown, the tests mostly count rows afterwards to show that nothing
 * was half done.
 */
#include "scheduling/rules/AcoesQuadro.h"
#include "PlantaQuadro.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "scheduling/rules/CopiaOrdem.h"

using namespace qelta;
using test::dia;
namespace aq = scheduling::acoes_quadro;
namespace co = scheduling::copia_ordem;

// Adds nothing to the shared fixture; it gives this suite a name of its own, under which it is run
// on both backends.
class AcoesQuadroTest : public test::PlantaQuadro {};
QELTA_BOTH_BACKENDS(AcoesQuadroTest);

TEST_P(AcoesQuadroTest, BulkReleaseNamesTheRefusedOrderAndReleasesTheOthers) {
    ordem(1001);
    ordem(1002); // an export product without a sales order
    item(1, 1002, 2);
    ordem(1003, 1, 1); // already released
    ordem(1004);
    const QDateTime quando = dia(20);
    // One call sorts the four orders into three lists: changed, skipped because they already are
    // in the wanted state, and refused with a message. A refusal does not stop the orders after
    // it, as 1004 shows.
    const auto r = aq::liberaOrdens(conn(), {1001, 1002, 1003, 1004}, true, "PLANEJADOR", "ESTACAO1", quando);
    EXPECT_EQ(r.alteradas, (QVector<double>{1001, 1004}));
    EXPECT_EQ(r.ignoradas, (QVector<double>{1003}));
    ASSERT_EQ(r.recusas.size(), 1);
    EXPECT_EQ(r.recusas[0].ordem, 1002);
    // The list text has one heading and then the number and message of each refused order,
    // separated by carriage returns.
    EXPECT_EQ(aq::mensagemRecusas(r.recusas),
              QString::fromUtf8(
                  "Atenção! As Ordens de Produção abaixo não foram alteradas:\r\rOrdem de Produção 1002: "
                  "O Produto P2 pertence a uma linha de exportação, sendo obrigatório informar a Ordem "
                  "de Venda para produção!"));
    // 1001 and 1004 from this call, plus 1003, which was released from the start.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE LIBERADO = 1"), 3);
    EXPECT_EQ(valor("SELECT LIBERADO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1002").toInt(), 0);
    EXPECT_EQ(
        valor("SELECT USUARIO_LIBERADO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1004").toString(),
        "PLANEJADOR");
    // One history row per changed order, none for the refused and the skipped one.
    EXPECT_EQ(
        conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO WHERE LIBERADO = 1 AND ESTACAO_TRABALHO = "
              "'ESTACAO1' AND ID_TABELA_PCP IN (1001, 1004)"),
        2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO"), 2);

    // Undo: a closed order stays released and is named; the released ones go back.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = :d WHERE ID_TABELA_PCP = 1004",
                   {{"d", quando}});
    // The same four orders in the other direction. 1002 was not released, so it is the skipped one
    // this time, and 1003 now changes although the release before had passed over it.
    const auto u =
        aq::liberaOrdens(conn(), {1001, 1002, 1003, 1004}, false, "PLANEJADOR", "ESTACAO1", quando);
    EXPECT_EQ(u.alteradas, (QVector<double>{1001, 1003}));
    EXPECT_EQ(u.ignoradas, (QVector<double>{1002}));
    ASSERT_EQ(u.recusas.size(), 1);
    EXPECT_EQ(u.recusas[0].mensagem,
              QString::fromUtf8("Atenção! Operação não permitida a Ordem de Produção está Fechada"));
    // Only the closed order 1004 is still released.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE LIBERADO = 1"), 1);
    EXPECT_TRUE(valor("SELECT DATA_LIBERADO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001").isNull());
    // One history row for each of the two orders taken back. With the two from the release the
    // table now holds 4, the number checked at the end.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO WHERE LIBERADO = 0"), 2);
    // Without refusals there is no heading either, so an empty text means there is nothing to
    // show.
    EXPECT_TRUE(aq::mensagemRecusas({}).isEmpty());

    // A database error on the way leaves every order as it was.
    const QString certificado = "QELTA_PCP.PKG_TABELA_PCP.ATUALIZAR_CERTIFICADO_RECEPCAO";
    // Kept so that it can be put back below. The replacement refers to a local counter and must
    // not stay registered after this test ends.
    const server::Procedure original = server::find(certificado);
    int chamadas = 0;
    server::define(certificado, [&](db::Connection&, const QVariantList&) -> QVariant {
        // Failing at the second call means the first order has already been worked on, so the
        // counts below hold only if its change is undone too.
        if (++chamadas == 2)
            throw db::DbError("falha no servidor");
        return {};
    });
    // EXPECT_THROW records a failure and goes on, so the original procedure is restored on the
    // next line even if the expectation is not met.
    EXPECT_THROW(aq::liberaOrdens(conn(), {1001, 1003}, true, "PLANEJADOR", "ESTACAO1", quando), db::DbError);
    server::define(certificado, original);
    // Still just 1004, and still 4 history rows: a half-done release would have left 2 released
    // orders or a fifth row.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE LIBERADO = 1"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO"), 4);
}

TEST_P(AcoesQuadroTest, ShiftSwitchingLeavesEndedOrdersAlone) {
    for (int op : {1001, 1002, 1003}) {
        // The order number also serves as the id of its item and of its raw material, so each of
        // the three tables has one row per order.
        ordem(op);
        item(op, op, 1);
        materia(op, op);
    }
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_ENCERRAMENTO = :d WHERE ID_TABELA_PCP = 1002",
                   {{"d", dia(16)}});
    // The result lists the orders that were changed; the ended 1002 is missing from it without an
    // error being raised.
    EXPECT_EQ(aq::trocaTurno(conn(), {1001, 1002, 1003}, "TURNO2", 1), (QVector<double>{1001, 1003}));
    // The shift is stored on the order, on its items and on its raw material. The three must
    // agree, so the same two counts are made on each table.
    for (const char* t : {"TABELA_PCP", "ITEM_TABELA_PCP", "ORDEM_PRODUCAO"}) {
        SCOPED_TRACE(t);
        EXPECT_EQ(
            conta(QString(
                      "SELECT COUNT(*) FROM QELTA_PCP.%1 WHERE TURNO2 = 1 AND ID_TABELA_PCP IN (1001, 1003)")
                      .arg(t)),
            2);
        // Looks for any value and not for 1: the ended order must not have been written at all,
        // not even with 0.
        EXPECT_EQ(
            conta(
                QString("SELECT COUNT(*) FROM QELTA_PCP.%1 WHERE TURNO2 IS NOT NULL AND ID_TABELA_PCP = 1002")
                    .arg(t)),
            0);
    }
    aq::trocaTurno(conn(), {1001}, "TURNO2", 0);
    // Switching off reached the item of 1001 and no other, so 1003 is the one left with the shift.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TURNO2 = 1"), 1);
    // Works on a single order here and also reaches its raw material: of the three rows in
    // ORDEM_PRODUCAO, the one of 1003 gets shift 4.
    aq::atualizaTurnoItens(conn(), "TURNO4", 1, 1003);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE TURNO4 = 1"), 1);
    // The column goes into the statement: only the four shifts pass.
    for (const char* bad : {"TURNO5", "TURNO1 = 1, LIBERADO", "turno1", ""}) {
        SCOPED_TRACE(bad);
        // The comparison is exact. The second value would make the statement set a further column,
        // and even the lower-case name is refused, although SQL itself would take it.
        EXPECT_THROW(aq::trocaTurno(conn(), {1001}, bad, 1), db::UserError);
    }
}

// A sheet of one kilogram of product: 0.02 kg of seasoning, a component sheet twice (each 0.5
// of a film) and a packaging group with 0.1 of a box. 1200 kg to produce of which 600 kg were
// produced therefore plan 1200 x 0.02 = 24 of seasoning, 1200 x 2 x 0.5 = 1200 of film and
// 1200 x 1 x 0.1 = 120 boxes, and consume in theory half of each: 12, 600 and 60.
TEST_P(AcoesQuadroTest, TheoreticalConsumptionFollowsTheTechnicalSheet) {
    conn().executeScript(
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (1, 'Picanha "
        "temperada', 'P');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA (ID_FICHA_TECNICA, DESCRICAO, TIPO) VALUES (2, 'Filme', 'C');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, ESPECIE, "
        "CODIGO_MATERIAL, "
        "QUANTIDADE, CODIGO_UNIDADE_MEDIDA) VALUES (1, 1, 'M', 'I', 500, 0.02, 'KG');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
        "ID_FICHA_TECNICA_COMPONENTE, "
        "TIPO, QUANTIDADE) VALUES (2, 1, 2, 'C', 2);"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, ESPECIE, "
        "CODIGO_MATERIAL, "
        "QUANTIDADE, CODIGO_UNIDADE_MEDIDA) VALUES (3, 2, 'M', 'E', 600, 0.5, 'M');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, TIPO, DESCRICAO) "
        "VALUES (4, 1, 'G', 'Embalagem');"
        "INSERT INTO QELTA_PCP.FICHA_TECNICA_ITEM (ID_FICHA_TECNICA_ITEM, ID_FICHA_TECNICA, "
        "ID_FICHA_TECNICA_ITEM_PAI, TIPO, "
        "ESPECIE, CODIGO_MATERIAL, QUANTIDADE, CODIGO_UNIDADE_MEDIDA) VALUES (5, 1, 4, 'M', 'E', 700, 0.1, "
        "'UN');"
        "UPDATE QELTA_VEN.PRODUTO SET ID_FICHA_TECNICA = 1, MOVIMENTACAO_PRODUCAO = 'M' WHERE "
        "SEQUENCIAL_PRODUTO = 1;");
    ordem(1001);
    item(1, 1001, 1, 1200);
    // There is no WHERE, so this has to run while the order's item is the only one in the table.
    // The items created below keep the produced quantity they were created with.
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = 600");
    ordem(1002, 1, 0, 16); // another date
    item(2, 1002, 1, 10);
    ordem(1003); // ended
    item(3, 1003, 1, 10);
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_ENCERRAMENTO = :d WHERE ID_TABELA_PCP = 1003",
                   {{"d", dia(15)}});
    ordem(1004, 2); // another company
    item(4, 1004, 1, 10);
    for (int vez = 0; vez < 2; ++vez) { // worked out again: the second run gives the same rows
        // Company 1 and 15 March select order 1001 alone. Each of the other three orders misses
        // one condition: the date, not being ended, or the company.
        aq::geraConsumoTeorico(conn(), 1, QDate(2024, 3, 15));
        // Sorted by material, so that the rows line up with the expected table below.
        const db::ResultSet rs = conn().execute("SELECT CODIGO_MATERIAL, CONSUMO_PREVISTO, CONSUMO_TEORICO, "
                                                "ORIGEM FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO "
                                                "WHERE ID_TABELA_PCP = 1001 ORDER BY CODIGO_MATERIAL");
        // Stops before the loop would read rows that are not there. In the second round it also
        // shows that the earlier rows were replaced: adding to them would give 6.
        ASSERT_EQ(rs.rows.size(), 3);
        const struct {
            double material, previsto, teorico;
        } esperado[] = {{500, 24, 12}, {600, 1200, 600}, {700, 120, 60}};
        for (int r = 0; r < 3; ++r) {
            SCOPED_TRACE(r);
            EXPECT_EQ(rs.value(r, "CODIGO_MATERIAL").toDouble(), esperado[r].material);
            // Compared with a tolerance, because factors such as 0.02 and 0.1 have no exact binary
            // value.
            EXPECT_NEAR(rs.value(r, "CONSUMO_PREVISTO").toDouble(), esperado[r].previsto, 1e-6);
            EXPECT_NEAR(rs.value(r, "CONSUMO_TEORICO").toDouble(), esperado[r].teorico, 1e-6);
            // Rows worked out from the sheet carry origin A. The copy test below shows that such
            // rows are not taken over into a new order, while those of origin M are.
            EXPECT_EQ(rs.value(r, "ORIGEM").toString(), "A");
        }
    }
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP <> 1001"), 0);
    // Without company or date the server refuses, and nothing changes.
    EXPECT_THROW(aq::geraConsumoTeorico(conn(), QVariant(), QDate(2024, 3, 15)), db::DbError);
    // An invalid QDate stands for a missing date.
    EXPECT_THROW(aq::geraConsumoTeorico(conn(), 1, QDate()), db::DbError);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP_INSUMO"), 3);
}

TEST_P(AcoesQuadroTest, CopyToADateAndAnotherLine) {
    // Copies take their numbers from the order sequence (1001 on).
    ordem(501, 1, 1);
    // Gives the source an end date on top of its release, and switches on shift 1. The copy has to
    // drop the first two and keep the shift.
    conn().execute(
        "UPDATE QELTA_PCP.TABELA_PCP SET DATA_ENCERRAMENTO = :d, ID_TABELA_PCP_MAE = NULL, TURNO1 = 1 "
        "WHERE ID_TABELA_PCP = 501",
        {{"d", dia(16)}});
    item(1, 501, 1);
    item(2, 501, 2);
    item(3, 501, 2); // repeated: not copied
    materia(1, 501);
    // Products of product materials: the family lets them through.
    conn().executeScript("INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, TIPO_MATERIAL) VALUES (1, 'Carne', 'P');"
                         "UPDATE QELTA_VEN.PRODUTO SET CODIGO_MATERIAL = 1;");
    // One input that must be copied and two that must not: the first is of origin M for product 1,
    // the second has origin A, and the third belongs to product 2, which stays behind itself.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
        "SEQUENCIAL_PRODUTO, "
        "CODIGO_MATERIAL, ORIGEM, CONSUMO_PREVISTO, CONSUMO_REAL) VALUES (1, 501, 1, 500, 'M', 30, 28);"
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
        "SEQUENCIAL_PRODUTO, "
        "CODIGO_MATERIAL, ORIGEM, CONSUMO_TEORICO) VALUES (2, 501, 1, 600, 'A', 12);"
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
        "SEQUENCIAL_PRODUTO, "
        "CODIGO_MATERIAL, ORIGEM) VALUES (3, 501, 2, 700, 'M');");
    // Product 2 has two items but is listed once. The leading blanks are part of the text, as
    // these lines go into the question to the user unchanged.
    EXPECT_EQ(co::produtosRepetidos(conn(), 501),
              QStringList{QString::fromUtf8("   P2 - Alcatra exportação")});

    co::Parametros p;
    p.idOrigem = 501.0;
    p.idLinha = 2.0;
    p.dataProgramacao = QDate(2024, 4, 2);
    p.dataProducao = QDate(2024, 4, 3);
    p.quantidade = 2;
    co::copia(conn(), p);
    const db::ResultSet novas = conn().execute("SELECT ID_TABELA_PCP, ID_LINHA_PRODUCAO, CODIGO_EMPRESA, "
                                               "DATA_PROGRAMACAO, LIBERADO, DATA_ENCERRAMENTO, ORIGEM, "
                                               "SITUACAO, DESCRICAO, TURNO1 FROM QELTA_PCP.TABELA_PCP WHERE "
                                               "ID_TABELA_PCP <> 501 ORDER BY ID_TABELA_PCP");
    ASSERT_EQ(novas.rows.size(), 2);
    for (int r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(novas.value(r, "ID_LINHA_PRODUCAO").toInt(), 2);
        EXPECT_EQ(novas.value(r, "CODIGO_EMPRESA").toInt(), 2); // the line's company
        EXPECT_EQ(db::normalized(novas.value(r, "DATA_PROGRAMACAO")).toDateTime(),
                  db::naive(QDate(2024, 4, 2)));
        // The source was released and ended; its copies start unreleased and open.
        EXPECT_EQ(novas.value(r, "LIBERADO").toInt(), 0);
        EXPECT_TRUE(novas.value(r, "DATA_ENCERRAMENTO").isNull());
        // The copies get origin I. The family test below shows that orders of this origin are not
        // checked against the yield family.
        EXPECT_EQ(novas.value(r, "ORIGEM").toString(), "I");
        EXPECT_EQ(novas.value(r, "DESCRICAO").toString(), "ORDEM 501");
        EXPECT_EQ(novas.value(r, "TURNO1").toInt(), 1);
    }
    // The first copy is enough for the details. Its number is turned into text because it is
    // appended to the statements below.
    const QString copia1 = db::valueText(novas.value(0, "ID_TABELA_PCP"));
    const db::ResultSet itens = conn().execute(
        "SELECT SEQUENCIAL_PRODUTO, QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, SITUACAO, DATA_PRODUCAO FROM "
        "QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP = " +
        copia1);
    ASSERT_EQ(itens.rows.size(), 1); // the repeated product stayed behind
    EXPECT_EQ(itens.value(0, "SEQUENCIAL_PRODUTO").toInt(), 1);
    EXPECT_EQ(itens.value(0, "QUANTIDADE_PRODUZIR").toDouble(), 100);
    // The planned quantity is taken over while the produced one starts again at 0.
    EXPECT_EQ(itens.value(0, "QUANTIDADE_PRODUZIDA").toDouble(), 0);
    EXPECT_EQ(itens.value(0, "SITUACAO").toString(), "A");
    // The items take the production date given for the copy, 3 April, and not the programmed date
    // of 2 April.
    EXPECT_EQ(db::normalized(itens.value(0, "DATA_PRODUCAO")).toDateTime(), db::naive(QDate(2024, 4, 3)));
    const db::ResultSet mp = conn().execute("SELECT QUANTIDADE, PLACA, ID_LOTE_ABATE, DATA_ABATE, SITUACAO "
                                            "FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = " +
                                            copia1);
    ASSERT_EQ(mp.rows.size(), 1);
    // Quantity and plate are copied, but the slaughter lot and the slaughter date are left empty,
    // so the new raw material is not tied to the animals of the source.
    EXPECT_EQ(mp.value(0, "QUANTIDADE").toDouble(), 500);
    EXPECT_EQ(mp.value(0, "PLACA").toString(), "ABC1234");
    EXPECT_TRUE(mp.value(0, "ID_LOTE_ABATE").isNull());
    EXPECT_TRUE(mp.value(0, "DATA_ABATE").isNull());
    EXPECT_EQ(mp.value(0, "SITUACAO").toString(), "P");
    // Inputs: the hand-made one of a copied product, without its real consumption.
    const db::ResultSet ins = conn().execute("SELECT CODIGO_MATERIAL, CONSUMO_PREVISTO, CONSUMO_REAL FROM "
                                             "QELTA_PCP.ITEM_TABELA_PCP_INSUMO WHERE ID_TABELA_PCP = " +
                                             copia1);
    ASSERT_EQ(ins.rows.size(), 1);
    EXPECT_EQ(ins.value(0, "CODIGO_MATERIAL").toInt(), 500);
    EXPECT_EQ(ins.value(0, "CONSUMO_PREVISTO").toDouble(), 30);
    EXPECT_TRUE(ins.value(0, "CONSUMO_REAL").isNull());

    // Without raw material, from the set of checked orders, to a date of the same line.
    ordem(510, 1, 0, 20);
    materia(2, 510);
    co::defineSelecao(conn(), {501, 510});
    co::defineSelecao(conn(), {510}); // each use empties the set first
    EXPECT_EQ(co::rotuloSelecao(conn()), "510");
    // No source order is set here, which makes the copy take its orders from the stored set. The
    // number of copies and the production date stay at their defaults.
    co::Parametros s;
    s.idLinha = 1.0;
    s.dataProgramacao = QDate(2024, 5, 1);
    s.copiarMateriaPrima = false;
    co::copia(conn(), s);
    // Numbers are handed out in rising order, so the highest one belongs to the copy just made.
    const QVariant nova = valor("SELECT MAX(ID_TABELA_PCP) FROM QELTA_PCP.TABELA_PCP");
    EXPECT_EQ(valor("SELECT DESCRICAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = " + db::valueText(nova))
                  .toString(),
              "ORDEM 510");
    // Order 510 does have raw material, so a count of 0 comes from the switch and not from an
    // empty source.
    EXPECT_EQ(
        conta("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = " + db::valueText(nova)),
        0);

    // A refused copy copies nothing.
    const int antes = conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP");
    for (const auto& [origem, linha] : {std::pair{501.0, 3.0}, std::pair{4242.0, 1.0}}) {
        co::Parametros e;
        e.idOrigem = origem;
        e.idLinha = linha;
        EXPECT_THROW(co::copia(conn(), e), db::DbError);
    }
    // Both errors leave the number of orders as it was, so no new order remains without its items.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP"), antes);
}

TEST_P(AcoesQuadroTest, ProductsOutsideTheYieldFamily) {
    // The order of the last two updates matters: the first puts all products into group 1 of
    // family 7, the second then moves product 2 to family 8. Each product gets the material with
    // its own number, so P3 has the one of type I.
    conn().executeScript(
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, TIPO_MATERIAL) VALUES (1, 'Picanha', 'P');"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, TIPO_MATERIAL) VALUES (2, 'Alcatra', 'P');"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME, TIPO_MATERIAL) VALUES (3, 'Cupim', 'I');"
        "INSERT INTO QELTA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (1, 7, 'Traseiro bovino');"
        "INSERT INTO QELTA_PCP.GRUPO (ID_GRUPO, ID_FAMILIA, DESCRICAO) VALUES (2, 8, 'Suino');"
        "UPDATE QELTA_VEN.PRODUTO SET CODIGO_MATERIAL = SEQUENCIAL_PRODUTO, ID_GRUPO = 1;"
        "UPDATE QELTA_VEN.PRODUTO SET ID_GRUPO = 2 WHERE SEQUENCIAL_PRODUTO = 2;");
    ordem(1001);
    for (int p : {1, 2, 3})
        item(p, 1001, p);
    // P3 is not a product material; P2 belongs to another family, which counts only with yield.
    EXPECT_EQ(co::produtosForaDaFamilia(conn(), 1001, false), QStringList{"   P3 - Cupim"});
    // With true the family of the group counts as well, which adds P2. The lines have the same
    // form as those for repeated products.
    EXPECT_EQ(co::produtosForaDaFamilia(conn(), 1001, true),
              (QStringList{QString::fromUtf8("   P2 - Alcatra exportação"), "   P3 - Cupim"}));
    // A product marked as belonging to several families is exempt from the family check, so P2
    // drops out of the list again.
    conn().execute("UPDATE QELTA_VEN.PRODUTO SET PERTENCE_VARIAS_FAMILIAS = 1 WHERE SEQUENCIAL_PRODUTO = 2");
    EXPECT_EQ(co::produtosForaDaFamilia(conn(), 1001, true), QStringList{"   P3 - Cupim"});
    // Only a programmed order of origin P is checked.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'I'");
    // P3 would still fail by its material; the list is empty because the order's origin is no
    // longer P.
    EXPECT_TRUE(co::produtosForaDaFamilia(conn(), 1001, true).isEmpty());

    // The copy leaves out what the question listed, and only that.
    // (Copies take their numbers from 1001 on.)
    conn().executeScript("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP; DELETE FROM QELTA_PCP.TABELA_PCP;");
    // The copy is not told whether yield is in use; it follows this setting.
    conn().execute("INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, UTILIZA_RENDIMENTO) VALUES (1, 1)");
    ordem(501);
    // The items get the ids 11 to 13, one for each product.
    for (int p : {1, 2, 3})
        item(10 + p, 501, p);
    co::Parametros p;
    p.idOrigem = 501.0;
    p.idLinha = 1.0;
    p.dataProgramacao = QDate(2024, 4, 2);
    co::copia(conn(), p);
    const char* copiados = "SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP <> 501";
    // Of three items two are copied: P1 is in the family and P2 carries the mark for several
    // families. P3 stays behind, as in the list above.
    EXPECT_EQ(conta(copiados), 2);
    EXPECT_EQ(conta(QString(copiados) + " AND SEQUENCIAL_PRODUTO IN (1, 2)"), 2);
}

// Under the approval workflow a copy of a reprocessing order, or of one waiting for approval,
// waits for approval too; without the workflow every copy is active.
TEST_P(AcoesQuadroTest, CopiesKeepTheApprovalWorkflow) {
    // The operation and status are those given to the source order; the last field is the status
    // expected of its copy.
    struct Caso {
        int workflow;
        const char* operacao;
        const char* situacao;
        const char* copia;
    };
    // With the workflow on, operation R gives W whatever the source's status, while P takes the
    // source's own status: W stays W and A stays A. With it off, even a source of operation R and
    // status W gives A.
    const Caso casos[] = {{1, "R", "A", "W"}, {1, "R", "W", "W"}, {1, "P", "W", "W"},
                          {1, "P", "A", "A"}, {0, "R", "W", "A"}, {0, "P", "A", "A"}};
    ordem(501);
    // The row has to exist first, because the loop changes the setting with an UPDATE, which would
    // do nothing on an empty table.
    conn().execute("INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG) VALUES (1)");
    for (const Caso& caso : casos) {
        SCOPED_TRACE(QString("%1 %2 %3").arg(caso.workflow).arg(caso.operacao, caso.situacao).toStdString());
        conn().execute("UPDATE QELTA.CONFIG_QELTA SET UTILIZA_WF_PRODUCAO = :w", {{"w", caso.workflow}});
        conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET OPERACAO = :o, SITUACAO = :s WHERE ID_TABELA_PCP = 501",
                       {{"o", caso.operacao}, {"s", caso.situacao}});
        co::Parametros p;
        p.idOrigem = 501.0;
        p.idLinha = 1.0;
        p.dataProgramacao = QDate(2024, 4, 2);
        co::copia(conn(), p);
        // The copies of earlier rounds stay in the table, so the highest number picks the one made
        // in this round.
        EXPECT_EQ(valor("SELECT SITUACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = "
                        "(SELECT MAX(ID_TABELA_PCP) FROM QELTA_PCP.TABELA_PCP)")
                      .toString(),
                  caso.copia);
    }
}

TEST_P(AcoesQuadroTest, CopyMessages) {
    const QDate dez(2024, 3, 10);
    // An empty date means that the user has not entered it. The two messages are independent: one
    // compares production with slaughter, the other compares production with the programmed date
    // less the allowed days.
    const struct {
        QDate programacao, producao, abate;
        int dias;
        QString abateMsg, retroMsg;
    } casos[] = {
        {dez, dez.addDays(-2), {}, 2, "", ""},
        {dez,
         dez.addDays(-3),
         {},
         2,
         "",
         QString::fromUtf8(
             "Operação não permitida!\r\nInforme uma data de produção maior ou igual a 08/03/2024 (data de "
             "programação menos 2 dias)")},
        {{}, dez.addDays(-30), {}, 2, "", ""},
        {dez, dez, dez.addDays(1), 0,
         QString::fromUtf8(
             "Atenção! Data de Produção inválida! A Data deve ser igual ou maior que a Data de Abate."),
         ""},
        {dez, dez, dez, 0, "", ""},
        {dez, {}, dez.addDays(5), 0, "", ""},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.producao.toString().toStdString());
        // Both checks run on every case, so a case made for one of them also shows that the other
        // stays silent. With 10 March and 2 days the limit is 8 March: that day passes, 7 March is
        // refused and the message names 08/03/2024. A missing programmed date sets no limit, and a
        // missing production date is not compared with the slaughter. Slaughter and production on
        // the same day are accepted.
        EXPECT_EQ(co::verificaDataAbate(c.producao, c.abate), c.abateMsg);
        EXPECT_EQ(co::verificaDataRetroativa(c.programacao, c.producao, c.dias), c.retroMsg);
    }
    // The product lines are inserted as they come, each after a carriage return, with an empty
    // line before the closing question.
    EXPECT_EQ(co::perguntaRepetidos({"   P2 - Alcatra"}),
              QString::fromUtf8(
                  "ATENÇÃO: Nesta ordem de produção, existe(m) produto(s) que não sera(ão) copiado(s) "
                  "devido a existência de mais de um item do mesmo.\rAbaixo segue relação dos produtos: "
                  "\r   P2 - Alcatra\r\rDeseja Continuar ?"));
    EXPECT_EQ(co::perguntaFamilia({"   P3 - Cupim", "   P4 - Acem"}),
              QString::fromUtf8(
                  "ATENÇÃO: Nesta ordem de produção, existe(m) produto(s) que não será(ão) copiado(s)! "
                  "Produto(s) não cadastrado(s) para a familia de rendimento!\rAbaixo segue relação dos "
                  "produtos: \r   P3 - Cupim\r   P4 - Acem\r\rDeseja Continuar ?"));
    // The date is checked before the family, and the first thing missing decides the message. An
    // empty text means that the link can go ahead.
    EXPECT_EQ(co::verificaVinculo({}, 7), QString::fromUtf8("É necessário informar a data de programação!"));
    EXPECT_EQ(co::verificaVinculo(dez, QVariant()), QString::fromUtf8("É necessário informar a Família!"));
    EXPECT_EQ(co::verificaVinculo(dez, 7), QString());
}

TEST_P(AcoesQuadroTest, MotherOrdersCreatedJoinedAndDetached) {
    ordem(1001);
    ordem(1002);
    ordem(1003, 1, 0, 16);    // another date
    ordem(1004, 1, 0, 15, 8); // another family
    // The mother order takes family 7 and 15 March, which 1001 and 1002 share. 1003 differs in the
    // date alone and 1004 in the family alone, so each shows one reason for refusal.
    const double mae = co::criaMae(conn(), {1, 1, 7, QDate(2024, 3, 15), "Desossa do dia"}, "PLANEJADOR");
    EXPECT_EQ(valor("SELECT USUARIO_CRIACAO FROM QELTA_PCP.TABELA_PCP_MAE").toString(), "PLANEJADOR");
    EXPECT_FALSE(valor("SELECT DATA_CRIACAO FROM QELTA_PCP.TABELA_PCP_MAE").isNull());
    co::vinculaOrdem(conn(), mae, 1001);
    co::vinculaOrdem(conn(), mae, 1002);
    for (double op : {1003.0, 1004.0, 1001.0}) { // another date, another family, already linked
        SCOPED_TRACE(op);
        // Linking again counts as an error even when the order already belongs to this same
        // mother.
        EXPECT_THROW(co::vinculaOrdem(conn(), mae, op), db::UserError);
    }
    // The three refused attempts have added nothing and removed nothing: 1001 is still linked
    // once.
    EXPECT_EQ(co::ordensDaMae(conn(), mae), (QVector<double>{1001, 1002}));
    // Needs the order alone, since an order has at most one mother, held in its own row.
    co::desvinculaOrdem(conn(), 1001);
    EXPECT_EQ(co::ordensDaMae(conn(), mae), (QVector<double>{1002}));
    // 1002 is still linked at this point, so the deletion also has to clear the reference in that
    // order.
    co::excluiMae(conn(), mae);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_MAE"), 0);
    // All 4 orders are still there and none refers to a mother: deleting the mother does not
    // delete its orders.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP_MAE IS NULL"), 4);
}
