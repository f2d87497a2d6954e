// The multiple-label dialog on the station screen: a run of labels to the printer sink with
// its progress bar filled by the label job, and a picture of it during the run.

#include "ImpressoraTeste.h"
#include "ScreenFixture.h"
#include "StationPlant.h"
#include "shell/MensagemPadrao.h"
#include "station/screens/ImpressaoEtiquetaQuantidade.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;

namespace {

// Prints fifty labels through the multiple-label dialog and compares the bytes the printer sink
// received with those expected from the database. The order, the operator's rights and the
// settings are seeded first, and the screen is then led through product and standard weight until
// confirming is possible. Confirming opens the dialog modally, so the run is started, watched and
// closed inside outroModal. The constant serves as the order's key for seeding and for the
// expected labels.
constexpr double kOrdem = 9800;

using TelaMultiplas = test::Screens;
QELTA_BOTH_BACKENDS(TelaMultiplas);

TEST_P(TelaMultiplas, ARunFillsItsProgressBar) {
    test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
    test::operadorDoLote(conn(), kOrdem, usuario);
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0 WHERE CODIGO_EMPRESA = 1"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
    conn().execute(QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET PERMITE_PESO_PADRAO = 1, TIPO_PESO_PADRAO = 'A' "
                                  "WHERE SEQUENCIAL_PRODUTO = 1"));
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    conn().execute(QStringLiteral(
        "UPDATE QELTA_PCP.PARAMETRO_BALANCA SET PARIDADE = 'Nenhum' WHERE ID_PARAMETRO_BALANCA = 900"));
    // Created before the screen, which is given its port. It outlives the screen so that its data
    // can be read after entra returns.
    test::Impressora impressora;
    ASSERT_FALSE(impressora.porta.isEmpty());
    const bool fotos = GetParam() == db::Backend::Sqlite;
    QStringList textos;
    bool dialogo = false;
    outroModal = [&](QWidget& w) {
        if (auto* d = qobject_cast<TF_ImpressaoEtiquetaQuantidade*>(&w)) {
            dialogo = true;
            test::mostra(*d);
            EXPECT_FALSE(d->SpeedButton1->isEnabled()); // "&Cancela" waits for a run
            d->edtQuantidade->setText(QStringLiteral("50"));
            d->SpeedButton2->click();
            EXPECT_TRUE(d->SpeedButton1->isEnabled());
            // Waits for at least 20, not exactly 20, because the bar may pass a value between two
            // looks. The picture is then taken with the run started but, as a rule, not finished.
            EXPECT_TRUE(test::espera([&] { return d->BarraProgressao->value() >= 20; }, 60000));
            EXPECT_EQ(d->BarraProgressao->maximum(), 50);
            if (fotos)
                foto(*d, "estacao-multiplas-etiquetas.png");
            // The run goes on while the dialog handles events. The final count and the disabled
            // cancel button are checked only after it has ended.
            EXPECT_TRUE(test::espera([&] { return !d->impressao().emAndamento(); }, 60000));
            EXPECT_EQ(d->BarraProgressao->value(), 50);
            EXPECT_EQ(d->BarraStatus->text(), QStringLiteral("Etiquetas Impressas: 50 de 50"));
            EXPECT_FALSE(d->SpeedButton1->isEnabled());
            d->B_Sair->click();
            return 0;
        }
        if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w))
            textos << m->lblMensagem->text();
        else if (auto* g = qobject_cast<shell::TF_MensagemPadrao*>(&w))
            textos << g->lblMsg->text();
        return 1;
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        s.core().login().portaImpressora = impressora.porta;
        tecla(s, Qt::Key_F1);
        PainelPesagem& p = *s.Pesagem;
        QTest::keyClicks(p.edtProduto, QStringLiteral("1001"));
        QTest::keyClick(p.edtProduto, Qt::Key_Return);
        p.edtPesoPadrao->setFocus();
        // Enter in the standard weight field takes the weight, so no scale reading is needed
        // before confirming.
        QTest::keyClick(p.edtPesoPadrao, Qt::Key_Return);
        ASSERT_TRUE(p.chkMultiplasEtiquetas->isEnabled());
        // The recorded messages are added to the failure text, as they may say why confirming is
        // not possible.
        ASSERT_TRUE(p.btnConfirmar->isEnabled()) << textos.join(QLatin1Char('|')).toStdString();
        p.chkMultiplasEtiquetas->click();
        EXPECT_TRUE(s.core().replicar);
        p.btnConfirmar->click();
        EXPECT_TRUE(dialogo);
        // The tick holds for one run only and is cleared when the dialog closes.
        EXPECT_FALSE(p.chkMultiplasEtiquetas->isChecked());
    });
    EXPECT_TRUE(textos.isEmpty()) << textos.join(QLatin1Char('|')).toStdString();
    // Built after the run from the order's stored data. Each label opens with one ^XA, so the
    // count of 50 shows that the expectation itself is complete.
    const QByteArray esperado = test::rotulosOrdem(conn(), kOrdem);
    EXPECT_EQ(esperado.count("^XA"), 50);
    // The last bytes can arrive after the job reports its end. Waiting for the size first keeps
    // the exact comparison below from running too early.
    EXPECT_TRUE(test::espera([&] { return impressora.recebido().size() >= esperado.size(); }));
    EXPECT_EQ(impressora.recebido(), esperado);
}

} // namespace
