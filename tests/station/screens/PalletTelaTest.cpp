// The station screen with the pallet panel of an item that stacks its boxes.

#include "ScreenFixture.h"
#include "shell/MensagemPadrao.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QGroupBox>
#include <QPushButton>

using namespace qelta;
using namespace qelta::station;

namespace {

using TelaPallet = test::Screens;
// Each test runs on both database backends and drives the real station screen by key presses. Rows
// written through the fixture's connection come first, because the screen reads them once it is
// entered and a product is typed. The lambda given to entra then holds all checks on the summary
// panel, while a modal handler gathers any message that would otherwise interrupt the run.
QELTA_BOTH_BACKENDS(TelaPallet);

TEST_P(TelaPallet, PanelShowsTheOpenPallet) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    // The demo plant's rows of the bar codes the test sets up itself go first.
    conn().execute(QStringLiteral("DELETE FROM QELTA_VEN.PRODUTO_EAN WHERE CODIGO_EAN IN ('7891234000019')"));
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_VEN.PRODUTO_EAN (SEQUENCIAL_PRODUTO, CODIGO_EAN, CODIGO_EMPRESA, "
                       "PADRAO) VALUES (1, '7891234000019', 1, 13)"));
    QStringList textos;
    // Both kinds of message box are answered with 1 and their text is kept, so an unexpected
    // message does not block the test but shows up in the isEmpty check below.
    outroModal = [&](QWidget& w) {
        if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w))
            textos << m->lblMensagem->text();
        else if (auto* g = qobject_cast<shell::TF_MensagemPadrao*>(&w))
            textos << g->lblMsg->text();
        return 1;
    };
    // The quantity has one decimal and the unit is the code K. The panel must turn them into
    // 1,250.500 and Kg.
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.ITEM_TABELA_PCP SET IMPRIME_ETIQUETA_PALLET = 1, QUANTIDADE_PRODUZIDA_PALLET = "
        "1250.5, "
        "UNIDADE_PRODUZIDA_PALLET = 'K', ID_LAYOUT_ETIQUETA_PALLET = (SELECT MIN(ID_LAYOUT_EXP) FROM "
        "QELTA_VEN.LAYOUT_EXP) WHERE ID_TABELA_PCP = 1"));
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra([&](TF_ImpressaoEtiquetas& s) {
        tecla(s, Qt::Key_F1);
        QTest::keyClicks(s.Pesagem->edtProduto, QStringLiteral("7891234000019"));
        QTest::keyClick(s.Pesagem->edtProduto, Qt::Key_Return);
        PainelResumo& r = *s.Resumo;
        EXPECT_TRUE(textos.isEmpty()) << textos.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(r.grupoPallet->isVisible());
        // Nothing is produced yet, so the balance equals the plan: 1250.5 - 0 = 1250.5.
        EXPECT_EQ(r.lblProgramado->text(), QStringLiteral("1,250.500"));
        EXPECT_EQ(r.lblSaldo->text(), QStringLiteral("1,250.500"));
        EXPECT_EQ(r.lblProduzido->text(), QStringLiteral("0"));
        EXPECT_EQ(r.lblUnidades[0]->text(), QStringLiteral("Kg"));
        EXPECT_EQ(r.lblPallet->text(), QString::number(s.core().nId_Pallet, 'f', 0));
        EXPECT_TRUE(r.btnEncerrarPallet->isEnabled());
        // The demo plant's finished pallet of the item may be reopened while the new one is empty.
        EXPECT_TRUE(r.btnReabrirPallet->isVisible());
        EXPECT_EQ(r.btnReabrirPallet->text(), QStringLiteral("<F6> Reabrir 901"));
        if (fotos)
            foto(s, "estacao-pallet.png");
    });
}

} // namespace
