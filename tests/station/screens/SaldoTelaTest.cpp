// The production balance window of the station screen: opened by "Saldo &Produção" for the
// product entered, read again every 2 seconds while shown.

#include "ScreenFixture.h"
#include "StationPlant.h"
#include "station/screens/ImpressaoEtiquetaSaldoProducao.h"

#include <QTableWidget>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;

namespace {

// Checks the balance window against boxes that the test inserts itself while the station screen is
// open. One number serves as order and item, planned for 200 boxes; typing product 1001 enables
// the button that opens the window. The window's own count of readings, leituras, tells the test
// when the table is fresh and whether reading stops after closing.
constexpr double kOrdem = 9800;

using TelaSaldo = test::Screens;
QELTA_BOTH_BACKENDS(TelaSaldo);

TEST_P(TelaSaldo, BalanceOfTheProductEnteredFollowsItsBoxes) {
    test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 200);
    test::operadorDoLote(conn(), kOrdem, usuario);
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    int n = 0;
    // Each call adds one box with its own key and number: 980001 and S1, then 980002 and S2. The
    // weight is 10 and the production 1, so a balance that summed weights would show 10.000 and
    // fail.
    const auto caixa = [&] {
        ++n;
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                           "PESO, PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP) VALUES (:id, :num, 1, 10, 1, :o, :o)"),
            {{QStringLiteral("id"), 980000 + n},
             {QStringLiteral("num"), QStringLiteral("S%1").arg(n)},
             {QStringLiteral("o"), kOrdem}});
    };
    caixa();
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra([&](TF_ImpressaoEtiquetas& s) {
        EXPECT_FALSE(s.btnSaldoProducao->isEnabled());
        tecla(s, Qt::Key_F1);
        QTest::keyClicks(s.Pesagem->edtProduto, QStringLiteral("1001"));
        QTest::keyClick(s.Pesagem->edtProduto, Qt::Key_Return);
        ASSERT_TRUE(s.btnSaldoProducao->isEnabled());
        s.btnSaldoProducao->click();
        auto* saldo = s.findChild<TF_ImpressaoEtiquetaSaldoProducao*>();
        ASSERT_TRUE(saldo);
        ASSERT_TRUE(saldo->isVisible());
        ASSERT_EQ(saldo->grade->rowCount(), 1);
        EXPECT_EQ(saldo->grade->item(0, 0)->text(), QStringLiteral("9800"));
        EXPECT_EQ(saldo->grade->item(0, 3)->text(), QStringLiteral("200.000"));
        EXPECT_EQ(saldo->grade->item(0, 4)->text(), QStringLiteral("1.000"));
        // Plan less production: 200 - 1 = 199, and 198 after the second box.
        EXPECT_EQ(saldo->grade->item(0, 5)->text(), QStringLiteral("199.000"));
        // A second click shows the same window.
        s.btnSaldoProducao->click();
        EXPECT_EQ(s.findChildren<TF_ImpressaoEtiquetaSaldoProducao*>().size(), 1);
        // Another station's box shows at the next tick.
        caixa();
        // The count is taken after the insert, so any later reading must already include the new
        // box.
        const int antes = saldo->leituras();
        EXPECT_TRUE(test::espera([&] { return saldo->leituras() > antes; }, 6000));
        EXPECT_EQ(saldo->grade->item(0, 4)->text(), QStringLiteral("2.000"));
        EXPECT_EQ(saldo->grade->item(0, 5)->text(), QStringLiteral("198.000"));
        if (fotos)
            foto(*saldo, "estacao-saldo-producao.png");
        saldo->close();
        const int fechado = saldo->leituras();
        // The wait is longer than the 2 second period, so a timer left running would have read at
        // least once more.
        test::espera([] { return false; }, 2500);
        EXPECT_EQ(saldo->leituras(), fechado); // no reading while hidden
    });
}

} // namespace
