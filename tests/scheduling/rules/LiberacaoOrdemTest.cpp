/*
 * Checks who may release a production order or undo the release, what holds either step back, and
 * what each leaves in the database. Each test runs once per backend on a fixture with a single
 * open, unreleased order 1001. LiberacaoOrdem refuses by throwing RecusaItem, which test::recusaDe
 * turns into its message, so an empty string stands for acceptance. The second test is one long
 * sequence on that order: checks, release, undo, then an ended and a closed order, so its steps
 * depend on the rows left by the ones before.
 */
#include "scheduling/rules/LiberacaoOrdem.h"
#include "Recusa.h"
#include "TestDb.h"
#include "platform/db/DateTime.h"
#include "scheduling/rules/RegrasItem.h"

using namespace qelta;
using scheduling::LiberacaoOrdem;
using scheduling::RecusaItem;

// Release and undo of an order without the editor, as the board's bulk release will run them.
class LiberacaoOrdemTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        // A skip raised in the base SetUp ends just that function, so it has to be asked for here
        // before the connection is used.
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (1, 1, 'DESOSSA', 1, 'D');"
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "SITUACAO, "
            "ORIGEM, OPERACAO, LIBERADO) VALUES (1001, 1, 1, 'ORDEM', 'A', 'P', 'P', 0);"
            "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO) "
            "VALUES (2, 'EXP', 'Exportação', 1);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
            "VALUES (2, 'P2', 'Alcatra exportação', 2);"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('LIBERA', "
            "'L');"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('DESFAZ', "
            "'D');"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('AMBOS', "
            "'A');");
    }
    // The queries passed here carry no WHERE, which works as long as the fixture keeps one order.
    QVariant valor(const char* sql) { return conn().execute(sql).scalar(); }
};
QELTA_BOTH_BACKENDS(LiberacaoOrdemTest);

// User names match whatever their case and outer spaces: "libera" and " ambos " both pass for
// releasing. A user without a permission row gets the same message as one with the wrong kind.
TEST_P(LiberacaoOrdemTest, PermissionsByKind) {
    const QString semLiberar =
        QString::fromUtf8("Usuário sem permissão para realizar a Liberação da Programação!");
    const QString semDesfazer = QString::fromUtf8("Usuário sem permissão para Desabilitar a Programação!");
    const struct {
        const char* usuario;
        bool liberar;
        QString message;
    } cases[] = {
        {"libera", true, ""},          {"LIBERA", false, semDesfazer}, {"DESFAZ", true, semLiberar},
        {"DESFAZ", false, ""},         {" ambos ", true, ""},          {"AMBOS", false, ""},
        {"NINGUEM", true, semLiberar},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.usuario);
        EXPECT_EQ(test::recusaDe([&] { LiberacaoOrdem::verificaPermissao(conn(), c.usuario, c.liberar); }),
                  c.message);
    }
}

TEST_P(LiberacaoOrdemTest, ReleaseWritesTheOrderAndItsHistoryAndUndoRefusesClosedOrders) {
    LiberacaoOrdem liberacao(conn(), 1001);
    // Product 2 belongs to the export line and the item names no sales order, which is what
    // verificaLiberacao refuses below.
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "SITUACAO) VALUES (1, 1001, 2, 'A')");
    EXPECT_EQ(
        test::recusaDe([&] { liberacao.verificaAntesDaConfirmacao(true); }),
        QString::fromUtf8("Operação não Permitida! É Necessário informar o campo Ordem de Recebimento para a "
                          "Matéria-Prima!"));
    // Undoing asks for no receiving order, so the same order without raw material passes here.
    EXPECT_EQ(test::recusaDe([&] { liberacao.verificaAntesDaConfirmacao(false); }), "");
    EXPECT_EQ(test::recusaDe([&] { liberacao.verificaLiberacao(); }),
              QString::fromUtf8(
                  "O Produto P2 pertence a uma linha de exportação, sendo obrigatório informar a Ordem "
                  "de Venda para produção!"));
    // With the export item gone nothing is left to refuse: an order without items passes this
    // check.
    conn().execute("DELETE FROM QELTA_PCP.ITEM_TABELA_PCP");
    EXPECT_EQ(test::recusaDe([&] { liberacao.verificaLiberacao(); }), "");

    const QDateTime quando = db::naive(QDate(2024, 3, 10), QTime(7, 30));
    liberacao.grava(true, quando, "LIBERA", "TERMINAL-1");
    EXPECT_EQ(valor("SELECT LIBERADO FROM QELTA_PCP.TABELA_PCP").toInt(), 1);
    EXPECT_EQ(valor("SELECT USUARIO_LIBERADO FROM QELTA_PCP.TABELA_PCP").toString(), "LIBERA");
    // The undo is dated 60 seconds after the release so that ORDER BY DATA puts the release in row
    // 0 and the undo in row 1.
    liberacao.grava(false, quando.addSecs(60), "DESFAZ", "TERMINAL-2");
    EXPECT_EQ(valor("SELECT LIBERADO FROM QELTA_PCP.TABELA_PCP").toInt(), 0);
    EXPECT_TRUE(valor("SELECT DATA_LIBERADO FROM QELTA_PCP.TABELA_PCP").isNull());
    // Both calls of grava add a history row; the undo does not replace or delete the one of the
    // release.
    const db::ResultSet historia = conn().execute(
        "SELECT USUARIO, ESTACAO_TRABALHO, LIBERADO FROM QELTA_PCP.TABELA_PCP_LIBERACAO ORDER BY DATA");
    ASSERT_EQ(historia.rows.size(), 2);
    EXPECT_EQ(historia.value(0, "ESTACAO_TRABALHO").toString(), "TERMINAL-1");
    EXPECT_EQ(historia.value(1, "USUARIO").toString(), "DESFAZ");
    EXPECT_EQ(historia.value(1, "LIBERADO").toInt(), 0);

    EXPECT_EQ(test::recusaDe([&] { liberacao.verificaDesfazer(); }), "");
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C'");
    EXPECT_EQ(test::recusaDe([&] { liberacao.verificaDesfazer(); }),
              QString::fromUtf8("Atenção! Operação não permitida a Ordem de Produção está Encerrada"));
    // SITUACAO is still 'C' here, so the new message shows that a closing date is looked at before
    // the ended state.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_FECHAMENTO = '2024-03-11 00:00:00'");
    EXPECT_EQ(test::recusaDe([&] { liberacao.verificaDesfazer(); }),
              QString::fromUtf8("Atenção! Operação não permitida a Ordem de Produção está Fechada"));
}
