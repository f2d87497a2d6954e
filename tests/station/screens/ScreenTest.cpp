// The login and station screens: layout, keys, the live weight and the pictures.

#include "ScreenFixture.h"
#include "shell/CommonRoutines.h"
#include "station/screens/ImpressaoEtiquetas.h"
#include "station/screens/ImpressaoEtiquetasLogin.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

using test::Screens;
// Drives the login and the station screen as an operator would, with keys and combo boxes, and
// checks which controls are shown and enabled at each step. The weight is live: a simulator
// process writes to one end of a pseudo terminal pair and the station reads the other, so those
// checks wait for a state instead of expecting it at once. Pictures are taken on the SQLite
// backend only, so the two runs do not write the same files.
QELTA_BOTH_BACKENDS(Screens);

TEST_P(Screens, LoginRefusesAWrongPasswordAndHidesStepsOfLinesWithout) {
    if (GetParam() == db::Backend::Postgres)
        GTEST_SKIP()
            << "the session user of the test server is trusted; passwords are tested with their own roles";
    TF_ImpressaoEtiquetasLogin login;
    test::mostra(login);
    EXPECT_EQ(login.cmbLinha->currentText(), QStringLiteral("DESOSSA BOVINOS"));
    // The first line has no steps, so the step box stays hidden until a line that has them is
    // chosen.
    EXPECT_FALSE(login.cmbProcesso->isVisible());
    login.cmbLinha->setCurrentIndex(login.cmbLinha->findText(QStringLiteral("EMBUTIDOS")));
    EXPECT_TRUE(login.cmbProcesso->isVisible());
    EXPECT_EQ(login.cmbProcesso->currentText(), QStringLiteral("EMBUTIMENTO"));
    login.edtSenha->setText(QStringLiteral("ERRADA"));
    QTest::keyClick(login.edtSenha, Qt::Key_Return);
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Senha e usuário não combinam !"));
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.edtSenha->text().isEmpty());
    // The login stays open with its password field emptied, and no further window was opened
    // behind the message.
    EXPECT_TRUE(messages.modalWindows.isEmpty());
}

TEST_P(Screens, StationLayoutKeysAndLiveWeight) {
    test::PtyPair pty;
    // The station opens end a and the simulator gets end b below; the pair must outlive both, so
    // it is declared first.
    criaTerminal({pty.a});
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
    QProcess sim;
    iniciaSimulador(sim, {QStringLiteral("--serial"), pty.b}, QStringLiteral("18.750"));
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra(
        [&](TF_ImpressaoEtiquetas& s) {
            EXPECT_EQ(s.windowTitle(), QString::fromUtf8("Saída da Produção"));
            // Buttons of later screens: present and disabled.
            EXPECT_TRUE(s.Acoes->botao(Acao::SegundaVia)->isEnabled());
            // These buttons must be visible as well as disabled, so the operator sees the full
            // layout before production starts.
            for (const Acao a : {Acao::UltimaEtiqueta, Acao::Estorno, Acao::EstornoUltima, Acao::Tara, Acao::Lote}) {
                ASSERT_NE(s.Acoes->botao(a), nullptr);
                EXPECT_TRUE(s.Acoes->botao(a)->isVisible());
                EXPECT_FALSE(s.Acoes->botao(a)->isEnabled());
            }
            EXPECT_FALSE(s.btnLerPreEtiqueta->isEnabled());
            EXPECT_TRUE(s.Acoes->botao(Acao::Producao)->isEnabled());
            EXPECT_FALSE(s.Cabecalho->cmbBalanca->isEnabled()); // one scale
            EXPECT_FALSE(s.Cabecalho->cmbProcesso->isVisible());
            EXPECT_FALSE(s.Produtos->isVisible());
            EXPECT_EQ(s.Cabecalho->lblOrigem->text(), QStringLiteral("Desossa"));
            // Keys with other modifiers than Alt alone do nothing; F1 starts production.
            tecla(s, Qt::Key_F1, Qt::ControlModifier);
            EXPECT_FALSE(s.core().pesagemAtiva);
            tecla(s, Qt::Key_F1);
            EXPECT_TRUE(s.core().pesagemAtiva);
            EXPECT_FALSE(s.Acoes->botao(Acao::Producao)->isEnabled());
            EXPECT_TRUE(s.Pesagem->edtProduto->isEnabled());
            // The weight comes from another process over the terminal, hence the wait. The text
            // must match the simulator's value to the third decimal.
            ASSERT_TRUE(espera([&] { return s.Pesagem->edtPesoBruto->text() == QStringLiteral("18.750"); }));
            // A weight alone does not enable the confirmation; it follows once product 1001 is
            // entered.
            EXPECT_FALSE(s.Pesagem->btnConfirmar->isEnabled()); // no product to box yet
            QTest::keyClicks(s.Pesagem->edtProduto, QStringLiteral("1001"));
            QTest::keyClick(s.Pesagem->edtProduto, Qt::Key_Return);
            ASSERT_TRUE(espera([&] { return s.Pesagem->btnConfirmar->isEnabled(); }));
            EXPECT_TRUE(s.Pesagem->luzPronta->ligada());
            ASSERT_TRUE(espera([&] { return s.Cabecalho->luzStatus->ligada(); }));
            if (fotos)
                foto(s, "estacao-pesagem-1024x768.png");
            tecla(s, Qt::Key_F10); // disabled: nothing
            EXPECT_TRUE(s.Pesagem->btnConfirmar->isEnabled());
            // This has to come after the F10 check, which needs the confirmation to be still
            // enabled.
            tecla(s, Qt::Key_F8); // disabled "<F8> Última Etq" only disables the confirmation
            EXPECT_FALSE(s.Pesagem->btnConfirmar->isEnabled());

            // The station's message box.
            outroModal = [&](QWidget& w) {
                // A window of another type fails the test and gets 0, so the screen can go on
                // instead of using a null pointer.
                auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w);
                EXPECT_NE(m, nullptr);
                if (!m)
                    return 0;
                test::mostra(*m);
                EXPECT_TRUE(m->btnSim->isVisible());
                EXPECT_FALSE(m->btnOk->isVisible());
                if (fotos)
                    foto(*m, "estacao-mensagem.png");
                QTest::keyClick(m, Qt::Key_Escape);
                return m->result();
            };
            MensagemEstacao msg;
            msg.texto = QString::fromUtf8("Produto não pertence à Ordem de Produção!");
            msg.texto2 = QStringLiteral("Verifique a etiqueta da caixa.");
            msg.ok = false;
            // Yes and No without OK decide which buttons show, and Escape then counts as No, so
            // the call returns rmNao.
            msg.sim = msg.nao = true;
            EXPECT_EQ(s.mensagem(msg), int(rmNao));
        },
        fotos ? "estacao-login.png" : nullptr);
    // The simulator does not end by itself, and waiting here lets it finish before its QProcess
    // object is destroyed.
    sim.kill();
    sim.waitForFinished();
}

TEST_P(Screens, LineWithStepsShowsTheProductsPanel) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    messages.answers = {ui::Ok};
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra([&](TF_ImpressaoEtiquetas& s) {
        // The size is set before the panel appears, because the number of tile rows depends on its
        // height.
        s.resize(1366, 768);
        const int i = s.Cabecalho->cmbLinha->findText(QStringLiteral("EMBUTIDOS"));
        ASSERT_GE(i, 0);
        s.Cabecalho->cmbLinha->setCurrentIndex(i);
        // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
        // emits it to reach the screen's handler.
        emit s.Cabecalho->cmbLinha->activated(i);
        QApplication::processEvents();
        EXPECT_TRUE(s.Cabecalho->cmbProcesso->isVisible());
        EXPECT_TRUE(s.Produtos->isVisible());
        EXPECT_EQ(s.Acoes->botao(Acao::Producao)->text(), QStringLiteral("F1-Embutidos"));
        // Whole number division drops the rest: a panel 630 high gives 630 / 50 = 12, less one, 11
        // rows.
        EXPECT_EQ(s.Produtos->linhasTiles(), s.Produtos->height() / 50 - 1);
        if (fotos)
            foto(s, "estacao-etapas-1366x768.png");
    });
}

} // namespace
