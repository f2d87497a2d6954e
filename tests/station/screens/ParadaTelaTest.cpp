// The stop window on the station screen: a stop left open comes back at the start and closes only
// with a category and a reason; the operator's keys put the idle stop off; F12 opens a stop and
// its logoff ends this station only.

#include "ScreenFixture.h"
#include "StationPlant.h"
#include "platform/db/DateTime.h"
#include "station/rules/ParadaProducao.h"
#include "station/screens/ControleParadaProducao.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;

namespace {

// Runs the stop window for real on top of the station screen and compares what it leaves in the
// database with what the operator did. The fixture's modal handler shows each stop window, counts
// it and hands it to naJanela, which a test sets before calling entra, since a stop may come up
// during the start itself. Message texts gather in textos, and paradas reads back this station's
// stops once the screen is gone. The end-of-session hook is shared by the whole process, so the
// fixture keeps the original and puts it back.
class TelaParada : public test::Screens {
protected:
    void SetUp() override {
        test::Screens::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be tested here before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        criaTerminal({QStringLiteral("/dev/nao-existe")});
        conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET UTILIZA_CONTROLE_PARADAS = 1 "
                                      "WHERE CODIGO_EMPRESA = 1"));
        // The returned number stands for the modal result. The stop window is shown first, because
        // the tests look at its visibility, and its own result is passed back after naJanela has
        // worked on it. Any other window gets 0.
        outroModal = [this](QWidget& w) {
            if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w)) {
                textos << m->lblMensagem->text();
                return 1;
            }
            if (auto* p = qobject_cast<TF_ControleParadaProducao*>(&w)) {
                ++janelas;
                test::mostra(*p);
                if (naJanela)
                    naJanela(*p);
                return p->result();
            }
            return 0;
        };
    }
    void TearDown() override {
        // A test may have put in a lambda that refers to its own local variables. Those are gone
        // by now, so the hook must not outlive the test.
        TF_ControleParadaProducao::fimDaSessao() = m_fimOriginal;
        test::Screens::TearDown();
    }
    // The tests read the columns by position: 0 is the operator, 1 the end time, 2 the reason.
    db::ResultSet paradas() {
        return conn().execute(QStringLiteral(
            "SELECT OPERADOR, DATA_HORA_FINAL, ID_CATEGORIA_PARADA_MOTIVO FROM "
            "QELTA_PCP.CONTROLE_PARADA_PRODUCAO WHERE ESTACAO_TRABALHO = 'ESTACAO-TESTE'"));
    }
    QStringList textos;
    int janelas = 0;
    std::function<void(TF_ControleParadaProducao&)> naJanela;
    // Copied when the fixture is built, which is before a test body can replace the hook.
    std::function<void()> m_fimOriginal = TF_ControleParadaProducao::fimDaSessao();
};
QELTA_BOTH_BACKENDS(TelaParada);

TEST_P(TelaParada, StopLeftOpenComesBackAndClosesOnlyWithCategoryAndReason) {
    // The start time comes from the database clock and not from this process, and lies 3725
    // seconds back. The operator is someone else, so the check at the end can tell who closed the
    // stop.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_PCP.CONTROLE_PARADA_PRODUCAO (ID_CONTROLE_PARADA_PRODUCAO, "
                       "ID_LINHA_PRODUCAO, ID_TABELA_PCP, ESTACAO_TRABALHO, DATA_HORA_INICIO, OPERADOR, "
                       "ORIGEM_PARADA, ESTACAO_PARADA_ABERTA) VALUES (9901, 1, 1, 'ESTACAO-TESTE', :inicio, "
                       "'QUEM_SAIU', 1, 'ESTACAO-TESTE')"),
        {{QStringLiteral("inicio"),
          conn().execute(QStringLiteral("SELECT qelta_sysdate() AS A")).scalar().toDateTime().addSecs(-3725)}});
    naJanela = [&](TF_ControleParadaProducao& j) {
        EXPECT_EQ(j.windowTitle(), QString::fromUtf8("Controle Parada Produção"));
        EXPECT_EQ(j.lblOperador->text(), usuario);
        EXPECT_EQ(j.lblEstacao->text(), QStringLiteral("ESTACAO-TESTE"));
        EXPECT_EQ(j.lblLinha->text(), QStringLiteral("DESOSSA BOVINOS"));
        // 3725 s is 1 h, 2 min and 5 s, shown as 01:02:05. Leaving out the last digit accepts 05
        // to 09, which gives the screen a few seconds to start.
        EXPECT_TRUE(j.lblCronometro->text().startsWith(QStringLiteral("01:02:0")))
            << j.lblCronometro->text().toStdString();
        // Categories by description, and the first one's reasons.
        ASSERT_EQ(j.categorias.size(), 2);
        EXPECT_EQ(j.categorias[0]->text(), QString::fromUtf8("MANUTENÇÃO"));
        ASSERT_EQ(j.motivos.size(), 2);
        EXPECT_EQ(j.motivos[0]->text(), QStringLiteral("LIMPEZA DA ESTEIRA"));
        // First refusal: neither a category nor a reason has been clicked. Each refused close adds
        // one warning to textos.
        EXPECT_FALSE(j.close());
        EXPECT_TRUE(j.isVisible());
        j.categorias[1]->click(); // PROCESSO: its reasons come in
        // Both categories have two reasons, so the size alone would not show that the list
        // changed; the text below does.
        ASSERT_EQ(j.motivos.size(), 2);
        EXPECT_EQ(j.motivos[0]->text(), QString::fromUtf8("FALTA DE MATÉRIA-PRIMA"));
        // Second refusal: the category is chosen but the reason is still missing.
        EXPECT_FALSE(j.close());
        j.motivos[1]->click(); // TROCA DE PRODUTO
        test::espera([] { return false; }, 300); // the chosen tiles' flash is over
        if (GetParam() == db::Backend::Sqlite) {
            j.resize(1024, 768);
            foto(j, "parada-producao.png");
        }
        j.btnVoltar->click();
        EXPECT_FALSE(j.isVisible());
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        EXPECT_TRUE(s.Acoes->painelParar->isVisible());
        // The count is already 1 here, so the window came up during the start, without any key.
        EXPECT_EQ(janelas, 1);
    });
    const QString aviso = QString::fromUtf8("ATENÇÃO! É obrigatório informar o motivo da parada!");
    // Exactly two warnings, one for each refused close; leaving by btnVoltar with both choices
    // made adds none.
    EXPECT_EQ(textos, (QStringList{aviso, aviso}));
    const db::ResultSet r = paradas();
    ASSERT_EQ(r.rows.size(), 1);
    // The open row was updated and not doubled, and QUEM_SAIU gave way to the user who closed the
    // stop.
    EXPECT_EQ(r.rows[0][0].toString(), usuario);
    EXPECT_TRUE(r.rows[0][1].toDateTime().isValid());
    EXPECT_EQ(r.rows[0][2].toDouble(), 4);
}

// Keys anywhere put the idle stop off; F12 opens a stop on the active order, and the window's
// logoff ends this station's session while another process of the same program runs on.
TEST_P(TelaParada, KeysPutTheIdleStopOffAndLogoffEndsThisStationOnly) {
    test::semeiaOrdemCaixas(conn(), 7701, 7801, 10);
    // This box ties order 7701 to this station and line on the current production day.
    conn().execute(
        QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                       "ID_TABELA_PCP, PRODUCAO, NOME_TERMINAL, ID_LINHA_PRODUCAO, DATA_PRODUCAO) "
                       "VALUES (98001, 'P98001', 1, 7701, 1, 'ESTACAO-TESTE', 1, :d)"),
        {{QStringLiteral("d"), db::naive(test::diaDeProducao(conn()))}});
    // Another station of this computer: a process whose program has this application's name.
    const QString nome = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The copy carries this program's file name but only sleeps for 60 seconds, long enough to
    // still be running when the logoff is over. A logoff that ended processes by name would take
    // it down too.
    const QString copia = tmp.filePath(nome);
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), copia));
    QProcess outra;
    outra.start(copia, {QStringLiteral("60")});
    ASSERT_TRUE(outra.waitForStarted());

    bool fim = false;
    // The hook only sets a flag here, so the logoff can be observed while the test process goes
    // on.
    TF_ControleParadaProducao::fimDaSessao() = [&] { fim = true; };
    naJanela = [&](TF_ControleParadaProducao& j) {
        // The answer has to be queued before the click, because the click itself asks for the
        // confirmation.
        messages.answers = {ui::Yes};
        j.btnLogoff->click();
        EXPECT_TRUE(j.logoff());
        EXPECT_FALSE(j.isVisible());
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        ControleParada* p = s.core().parada();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(janelas, 0);
        // With an interval of 20000 ms, about 19000 are left after the one second wait. The Shift
        // key restarts the timer near 20000, well over the 500 ms margin, while a timer that was
        // not restarted would have less than before.
        p->setIntervaloOcioso(20000);
        p->atividade();
        test::espera([] { return false; }, 1000);
        const int antes = p->timerOcioso().remainingTime();
        tecla(s, Qt::Key_Shift);
        EXPECT_GT(p->timerOcioso().remainingTime(), antes + 500);
        tecla(s, Qt::Key_F12);
        // The stop window runs inside the key press, so its count and the logoff flag are settled
        // when tecla returns.
        EXPECT_EQ(janelas, 1);
        EXPECT_TRUE(fim);
        EXPECT_TRUE(test::espera([&] { return !s.isVisible(); }, 3000));
    });
    EXPECT_EQ(messages.texts().filter(QString::fromUtf8("Confirma o Logoff")).size(), 1);
    EXPECT_EQ(outra.state(), QProcess::Running);
    // The short wait also lets QProcess notice an exit that the state above might not reflect yet.
    // False means the process was still running after 200 ms.
    EXPECT_FALSE(outra.waitForFinished(200));
    outra.kill();
    outra.waitForFinished();
    // The stop stays open for the next start.
    const db::ResultSet r = paradas();
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_FALSE(r.rows[0][1].toDateTime().isValid());
}

} // namespace
