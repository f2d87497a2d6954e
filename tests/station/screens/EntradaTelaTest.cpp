// The station screen with product entry: what a scanned product fills in, the lot panel's keys,
// and pictures of both.

#include "ScreenFixture.h"
#include "shell/MensagemPadrao.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;

namespace {

// Drives the station screen with simulated keys and compares what it then shows. SetUp prepares
// the database and terminal before a test opens the screen through entra, whose callback receives
// the live screen. Every test presses F1 to start production before it enters a product, by bar
// code or by the code 1001, and then checks the weighing panel, header and buttons. Station
// messages land in textos as they appear, so a test can compare the whole list of messages so far.
// The database settings that decide which panels and fields appear are written at the top of each
// test, before entra.
class TelaEntrada : public test::Screens {
protected:
    // Runs after the base fixture. A skip raised there does not stop this method by itself, so
    // IsSkipped is checked before the connection is used.
    void SetUp() override {
        test::Screens::SetUp();
        if (IsSkipped())
            return;
        // Grants the user every lot parameter. NOT EXISTS leaves out pairs that are already there,
        // so rows the plant data may hold are not inserted twice.
        conn().execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.PARAMETRO_LOTE_USUARIO (ID_PARAMETRO_LOTE, USUARIO) "
                "SELECT P.ID_PARAMETRO_LOTE, CAST(:u AS VARCHAR(30)) FROM QELTA_PCP.PARAMETRO_LOTE P "
                "WHERE NOT EXISTS (SELECT 1 FROM QELTA_PCP.PARAMETRO_LOTE_USUARIO U WHERE "
                "U.ID_PARAMETRO_LOTE = P.ID_PARAMETRO_LOTE AND U.USUARIO = :u)"),
            {{QStringLiteral("u"), usuario}});
        criaTerminal({QStringLiteral("/dev/nao-existe")});
        // Message boxes of the station are recorded and answered with OK.
        outroModal = [this](QWidget& w) {
            if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w))
                textos << m->lblMensagem->text();
            else if (auto* g = qobject_cast<shell::TF_MensagemPadrao*>(&w))
                textos << g->lblMsg->text();
            return 1;
        };
    }
    // Collected over the whole test and not emptied between steps. Comparing the full list
    // therefore also fails on an unexpected extra message.
    QStringList textos;
};
QELTA_BOTH_BACKENDS(TelaEntrada);

TEST_P(TelaEntrada, ScannedProductFillsTheScreen) {
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = 'B' WHERE ID_LINHA_PRODUCAO = 1"));
    // The demo plant's rows of the bar codes the test sets up itself go first.
    conn().execute(QStringLiteral("DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE CODIGO_EAN IN ('7891234000019')"));
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, "
                       "PADRAO) VALUES (1, '7891234000019', 1, 13)"));
    // Each test runs once per backend. Taking pictures only on SQLite yields one set, not a second
    // one under the same file names.
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra([&](TF_ImpressaoEtiquetas& s) {
        tecla(s, Qt::Key_F1);
        PainelPesagem& p = *s.Pesagem;
        ASSERT_TRUE(p.edtProduto->hasFocus());
        QTest::keyClicks(p.edtProduto, QStringLiteral("7891234000019"));
        QTest::keyClick(p.edtProduto, Qt::Key_Return);
        EXPECT_EQ(textos, QStringList());
        EXPECT_EQ(p.edtProduto->text(), QStringLiteral("1001"));
        EXPECT_EQ(p.lblDescricao->text(), QString::fromUtf8("ACÉM BOVINO RESFRIADO"));
        EXPECT_EQ(p.edtPecas->text(), QStringLiteral("1"));
        // The total tare is the sum of the parts checked next: 0.900 + 0.050 = 0.950.
        EXPECT_EQ(p.edtTara->text(), QStringLiteral("0.950"));
        EXPECT_EQ(p.edtTaras[0]->text(), QStringLiteral("0.900")); // Embalagem
        EXPECT_EQ(p.edtTaras[4]->text(), QStringLiteral("0.050")); // Individual
        EXPECT_EQ(s.Cabecalho->cmbOrdemProducao->count(), 2);
        EXPECT_TRUE(s.Cabecalho->cmbOrdemProducao->isEnabled());
        EXPECT_TRUE(s.Cabecalho->cmbOrdemProducao->currentText().startsWith(QStringLiteral("1 - DESOSSA")));
        EXPECT_EQ(s.Cabecalho->lblLote->text(), QStringLiteral("1"));
        EXPECT_TRUE(s.btnSaldoProducao->isEnabled());
        if (fotos)
            foto(s, "estacao-produto-escolhido.png");
        // A wrong check digit: the message, and the field is emptied.
        p.edtProduto->clear();
        // EAN-13 weights the first twelve digits 1 and 3 in turn. For 789123400001 that gives 22 +
        // 3 × 13 = 61, and 9 is missing to reach 70. The code ending in 9 is therefore valid and
        // this one, ending in 1, is not.
        QTest::keyClicks(p.edtProduto, QStringLiteral("7891234000011"));
        QTest::keyClick(p.edtProduto, Qt::Key_Return);
        EXPECT_EQ(
            textos,
            QStringList{QString::fromUtf8(
                "Código de barras inválido: o dígito verificador não confere. Leia o código novamente.")});
        EXPECT_TRUE(p.edtProduto->text().isEmpty());
        EXPECT_TRUE(p.lblDescricao->text().isEmpty());
    });
}

TEST_P(TelaEntrada, LotPanelKeys) {
    conn().execute(
        QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET LOTE_ABATE_ETIQUETA = 1 WHERE ID_TABELA_PCP = 1"));
    // The new lot has key and SEQUENCIA 3 but NUMERO_LOTE 9. It is tied to order 1 below, which is
    // why the 3 typed into the grid later is accepted while 2 is refused.
    conn().execute(QStringLiteral("INSERT INTO QELTA_PEC.LOTE_ABATE (ID_LOTE_ABATE, CODIGO_EMPRESA, "
                                  "NUMERO_LOTE, SEQUENCIA) VALUES (3, 1, 9, 3)"));
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, "
                                  "ID_ORDEM_PRODUCAO, ID_LOTE_ABATE) VALUES (3, 1, 3)"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra([&](TF_ImpressaoEtiquetas& s) {
        tecla(s, Qt::Key_F1);
        PainelPesagem& p = *s.Pesagem;
        QTableWidget* g = p.gridLoteAbate;
        QTest::keyClicks(p.edtProduto, QStringLiteral("1001"));
        p.edtPecas->setFocus(); // leaving the product field enters the product
        QApplication::processEvents();
        ASSERT_TRUE(p.grupoLoteAbate->isVisible());
        EXPECT_EQ(s.height(), 757);
        EXPECT_TRUE(s.Resumo->grupoLotes->isVisible());
        // With the lot panel in use the pieces are the sum of the grid's rows, so the field cannot
        // be typed into.
        EXPECT_TRUE(p.edtPecas->isReadOnly());
        // Types into whichever widget has the focus at that moment, because the target changes as
        // the entry moves from cell to cell. Enter then goes through the screen, which decides the
        // next cell.
        const auto digitaCelula = [&](const char* texto) {
            QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(texto));
            tecla(s, Qt::Key_Return);
        };
        tecla(s, Qt::Key_F3); // into the grid at the lot number
        EXPECT_TRUE(g->hasFocus());
        EXPECT_EQ(g->currentColumn(), 0);
        EXPECT_TRUE(p.btnConfirmaLote->isEnabled());
        digitaCelula("1"); // → pieces
        EXPECT_EQ(g->currentRow(), 0);
        EXPECT_EQ(g->currentColumn(), 1);
        digitaCelula("3"); // stored; a new row at its lot number
        EXPECT_EQ(p.edtPecas->text(), QStringLiteral("3"));
        EXPECT_EQ(g->currentRow(), 1);
        EXPECT_EQ(g->currentColumn(), 0);
        digitaCelula("2");
        // The lot is checked only when the row is completed with its pieces. On refusal the cursor
        // returns to the lot number and the 4 already typed stays in the row.
        digitaCelula("4"); // lot 2 is not the order's
        EXPECT_EQ(textos,
                  QStringList{QString::fromUtf8("Lote de Abate 2 não informado na Matéria-Prima da OP!")});
        EXPECT_EQ(g->currentColumn(), 0);
        digitaCelula("3");
        tecla(s, Qt::Key_Return); // pieces still 4: stored
        // Row 0 holds 3 pieces and row 1 holds 4, so the field shows 7.
        EXPECT_EQ(p.edtPecas->text(), QStringLiteral("7"));
        EXPECT_EQ(g->item(1, 0)->text(), QStringLiteral("3"));
        if (fotos)
            foto(s, "estacao-lote-abate.png");
        // After row 1 was stored the cursor stands on a new row, so Up is needed to reach the row
        // that is to be deleted. Removing its 4 pieces takes the sum from 7 back to 3.
        tecla(s, Qt::Key_Up);
        tecla(s, Qt::Key_Delete, Qt::ControlModifier); // row 1 goes
        EXPECT_EQ(p.edtPecas->text(), QStringLiteral("3"));
        tecla(s, Qt::Key_F2);
        EXPECT_TRUE(p.edtProduto->hasFocus());
        // Confirming the lots disables the button and leaves weighing active in the core.
        p.btnConfirmaLote->click();
        EXPECT_FALSE(p.btnConfirmaLote->isEnabled());
        EXPECT_TRUE(s.core().pesagemAtiva);
    });
}

// "&Pesagem Automática" is the operator's tick: unticked it stays so when the screen is shown
// again. F2 (its button enabled once production starts), F7 and Alt+F6 reach the product field,
// the order-label field and the container tare.
TEST_P(TelaEntrada, AutomaticWeighingTickAndProductKeys) {
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL, "
                                  "LOCALIZA_OP_SAID_PROD_CODBARRA = 1 WHERE ID_LINHA_PRODUCAO = 1"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 1"));
    conn().execute(QStringLiteral(
        "UPDATE QELTA_VEN.PRODUTO SET UTILIZA_RECIPIENTE_INDUSTRIAL = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
    entra([&](TF_ImpressaoEtiquetas& s) {
        PainelPesagem& p = *s.Pesagem;
        QPushButton* produto = s.Acoes->botao(Acao::Produto);
        EXPECT_FALSE(produto->isEnabled());
        tecla(s, Qt::Key_F1);
        EXPECT_TRUE(produto->isEnabled());
        // Moves the focus off the product field first, so that the button click below has
        // something to prove. The same is done again before F2.
        tecla(s, Qt::Key_F7);
        EXPECT_TRUE(s.Cabecalho->edtEtiquetaOP->hasFocus());
        produto->click();
        EXPECT_TRUE(p.edtProduto->hasFocus());
        tecla(s, Qt::Key_F7);
        tecla(s, Qt::Key_F2);
        EXPECT_TRUE(p.edtProduto->hasFocus());
        QTest::keyClicks(p.edtProduto, QStringLiteral("1001"));
        QTest::keyClick(p.edtProduto, Qt::Key_Return);
        EXPECT_EQ(p.lblDescricao->text(), QString::fromUtf8("ACÉM BOVINO RESFRIADO"));

        // A click only toggles, so the box must start enabled and ticked. Otherwise the click
        // would do nothing or turn automatic weighing on.
        ASSERT_TRUE(p.chkPesagemAutomatica->isEnabled());
        ASSERT_TRUE(p.chkPesagemAutomatica->isChecked());
        p.chkPesagemAutomatica->click();
        EXPECT_FALSE(s.core().visao().pesagemAutomatica);
        // Redraws the screen from the core's state. The tick must come from the operator's choice
        // held there, since the company setting is still 1 and would tick it again.
        s.atualiza();
        EXPECT_FALSE(p.chkPesagemAutomatica->isChecked());
        EXPECT_FALSE(p.chkMultiplasEtiquetas->isEnabled());

        EXPECT_TRUE(s.Acoes->botao(Acao::Tara)->isEnabled());
        EXPECT_TRUE(p.cmbRecipiente->isVisible());
        tecla(s, Qt::Key_F6, Qt::AltModifier);
        EXPECT_TRUE(p.cmbRecipiente->hasFocus());
    });
}

} // namespace
