// The login and station screens: layout, keys, the live weight and the pictures.

#include "StationFixture.h"
#include "WidgetDriving.h"
#include "shell/CommonRoutines.h"
#include "station/ImpressaoEtiquetas.h"
#include "station/ImpressaoEtiquetasLogin.h"
#include "station/ImpressaoEtiquetasMensagem.h"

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

// The tests share two members: usuario, filled in SetUp and expected in the login's user field,
// and outroModal, which a test body sets while the station is open to answer the windows that the
// station itself opens.
class Screens : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped())
            return;
        // The rows and the account below hang on this name. NOT IN and NOT EXISTS leave existing
        // rows alone, so a user the plant already knows gets just the missing ones.
        usuario = shell::UsuarioAtual();
        // The session user works every line kind (the demo plant knows ROOT and POSTGRES).
        conn().execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) "
                "SELECT ID_LINHA_PRODUCAO, CAST(:u AS VARCHAR(30)) FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                "ID_LINHA_PRODUCAO NOT IN "
                "(SELECT ID_LINHA_PRODUCAO FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO WHERE USUARIO = :u)"),
            {{QStringLiteral("u"), usuario}});
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, "
                           "IMPRIMIR_ETIQUETA_DESOSSA, "
                           "IMPRIMIR_ETIQUETA_MIUDOS, IMPRIMIR_ETIQUETA_TENDAL, IMPRIMIR_ETIQUETA_EMBUTIDOS, "
                           "IMPRIMIR_ETIQ_INDUSTRIALIZADO, UTILIZA_PESO_PADRAO) SELECT 99, 'USUARIO DA "
                           "SESSAO', CAST(:u AS VARCHAR(30)), "
                           "1, 1, 1, 1, 1, 1 FROM QELTA.CONFIG_QELTA WHERE NOT EXISTS (SELECT 1 FROM "
                           "QELTA_RH.FUNCIONARIO "
                           "WHERE UPPER(USERNAME) = :u) AND ID_CONFIG = (SELECT MIN(ID_CONFIG) FROM "
                           "QELTA.CONFIG_QELTA)"),
            {{QStringLiteral("u"), usuario}});
        // An account that already exists gets its password replaced, so kSenha works in entra
        // either way. On PostgreSQL nothing is created here.
        if (GetParam() == db::Backend::Sqlite) {
            if (db::accounts::listUsers(conn()).contains(usuario))
                db::accounts::setPassword(conn(), usuario, QString::fromLatin1(kSenha));
            else
                db::accounts::addUser(conn(), usuario, QString::fromLatin1(kSenha));
        }
        // QPixmap::save does not create folders, so foto would fail without this one.
        QDir().mkpath(QStringLiteral(QELTA_SCREENSHOT_DIR));
    }
    void TearDown() override {
        // The callback belongs to the class and not to a dialog, so it would stay set for the next
        // test.
        TF_ImpressaoEtiquetasLogin::aoAbrirEstacao() = {};
        test::StationTest::TearDown();
    }
    static void foto(QWidget& w, const char* arquivo) {
        // Pending layout and paint events are handled first, so the picture shows the window as
        // the last step left it.
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral(QELTA_SCREENSHOT_DIR "/") + QLatin1String(arquivo)));
    }
    static void tecla(QWidget& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        // A real key press goes to the widget with the focus. The window itself gets the key when
        // nothing is focused or the focus is in another window, such as one that has just closed.
        QWidget* alvo = QApplication::focusWidget() && QApplication::focusWidget()->window() == &w
                            ? QApplication::focusWidget()
                            : &w;
        QTest::keyClick(alvo, Qt::Key(k), m);
    }
    // Opens the login, types the password and runs `naEstacao` on the station screen shown.
    void entra(const std::function<void(TF_ImpressaoEtiquetas&)>& naEstacao,
               const char* fotoLogin = nullptr) {
        TF_ImpressaoEtiquetasLogin login;
        test::mostra(login);
        EXPECT_EQ(login.edtUsuario->text(), usuario);
        EXPECT_TRUE(login.edtUsuario->isReadOnly());
        EXPECT_EQ(login.cmbPortaImpressora->count(), 8);
        if (fotoLogin)
            foto(login, fotoLogin);
        login.edtSenha->setText(QString::fromLatin1(kSenha));
        bool abriu = false;
        // Called for the modal windows opened from here on. The station is recognised by its type,
        // and the whole test body runs inside this call.
        messages.onModal = [&](QWidget& w) {
            if (auto* s = qobject_cast<TF_ImpressaoEtiquetas*>(&w)) {
                abriu = true;
                s->resize(1024, 768);
                test::mostra(*s);
                naEstacao(*s);
                s->close();
                return 0;
            }
            // Windows other than the station, such as its message box, go to the handler the test
            // has set; without one the result is 0.
            return outroModal ? outroModal(w) : 0;
        };
        tecla(login, Qt::Key_Return);
        // If the login were refused, the body and its checks would not run at all, and this is
        // what makes the test fail then.
        EXPECT_TRUE(abriu);
        messages.onModal = {};
    }
    QString usuario;
    std::function<int(QWidget&)> outroModal; // modal windows opened from the station
};
QELTA_BOTH_BACKENDS(Screens);

TEST_P(Screens, LoginRefusesAWrongPasswordAndHidesStepsOfLinesWithout) {
    if (GetParam() == db::Backend::Postgres)
        GTEST_SKIP()
            << "the session user of the test server is trusted; passwords are tested with their own roles";
    TF_ImpressaoEtiquetasLogin login;
    test::mostra(login);
    EXPECT_EQ(login.cmbLinha->currentText(), QStringLiteral("DESOSSA BOVINOS"));
    EXPECT_FALSE(login.cmbProcesso->isVisible());
    // The first line has no steps, so the step box is hidden; choosing one that has them must show
    // it with its first step filled in.
    login.cmbLinha->setCurrentIndex(login.cmbLinha->findText(QStringLiteral("EMBUTIDOS")));
    EXPECT_TRUE(login.cmbProcesso->isVisible());
    EXPECT_EQ(login.cmbProcesso->currentText(), QStringLiteral("EMBUTIMENTO"));
    login.edtSenha->setText(QStringLiteral("ERRADA"));
    QTest::keyClick(login.edtSenha, Qt::Key_Return);
    // ASSERT and not EXPECT, as last() on an empty list is not allowed.
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Senha e usuário não combinam !"));
    // A refused login keeps the dialog open, clears the password and opens no modal window, which
    // means the station was not reached.
    EXPECT_TRUE(login.isVisible());
    EXPECT_TRUE(login.edtSenha->text().isEmpty());
    EXPECT_TRUE(messages.modalWindows.isEmpty());
}

TEST_P(Screens, StationLayoutKeysAndLiveWeight) {
    // The two ends of the pair stand for the serial cable: the station reads its scale on pty.a
    // and the simulator writes to pty.b.
    test::PtyPair pty;
    criaTerminal({pty.a});
    QProcess sim;
    iniciaSimulador(sim, {QStringLiteral("--serial"), pty.b}, QStringLiteral("18.750"));
    // Both backends would write the same file names, so the pictures are taken in the SQLite run
    // alone.
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra(
        [&](TF_ImpressaoEtiquetas& s) {
            EXPECT_EQ(s.windowTitle(), QString::fromUtf8("Saída da Produção"));
            // Buttons of later screens: present and disabled.
            for (const Acao a : {Acao::UltimaEtiqueta, Acao::SegundaVia, Acao::Estorno, Acao::EstornoUltima,
                                 Acao::Tara, Acao::Lote}) {
                // A failed ASSERT leaves just this lambda; entra still closes the station
                // afterwards.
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
            // Checked before the plain F1, while weighing is still off; afterwards a wrong
            // reaction to Ctrl+F1 could not be seen.
            EXPECT_FALSE(s.core().pesagemAtiva);
            tecla(s, Qt::Key_F1);
            EXPECT_TRUE(s.core().pesagemAtiva);
            EXPECT_FALSE(s.Acoes->botao(Acao::Producao)->isEnabled());
            EXPECT_TRUE(s.Pesagem->edtProduto->isEnabled());
            // The weight comes from another process, so it is waited for. The button and the light
            // below are checked after it because they depend on a weight having arrived.
            ASSERT_TRUE(espera([&] { return s.Pesagem->edtPesoBruto->text() == QStringLiteral("18.750"); }));
            EXPECT_TRUE(s.Pesagem->btnConfirmar->isEnabled());
            EXPECT_TRUE(s.Pesagem->luzPronta->ligada());
            ASSERT_TRUE(espera([&] { return s.Cabecalho->luzStatus->ligada(); }));
            if (fotos)
                foto(s, "estacao-pesagem-1024x768.png");
            // F10 has to come before F8: it must leave the confirmation enabled, and F8 then
            // disables it.
            tecla(s, Qt::Key_F10); // disabled: nothing
            EXPECT_TRUE(s.Pesagem->btnConfirmar->isEnabled());
            tecla(s, Qt::Key_F8); // disabled "<F8> Última Etq" only disables the confirmation
            EXPECT_FALSE(s.Pesagem->btnConfirmar->isEnabled());

            // The station's message box.
            outroModal = [&](QWidget& w) {
                // Reached through onModal, since the message box is not the station window. The
                // result returned here is what s.mensagem gets back below, so Escape has to end
                // the box with rmNao.
                auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w);
                EXPECT_NE(m, nullptr);
                if (!m)
                    return 0;
                test::mostra(*m);
                // Follows the flags of msg below: sim and nao are set, ok is not.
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
            msg.sim = msg.nao = true;
            // Blocks until the handler above has closed the box, so its checks have run when this
            // line compares the result.
            EXPECT_EQ(s.mensagem(msg), int(rmNao));
        },
        fotos ? "estacao-login.png" : nullptr);
    // The simulator keeps sending until it is stopped, so it is ended here while the pair it
    // writes to still exists.
    sim.kill();
    sim.waitForFinished();
}

TEST_P(Screens, LineWithStepsShowsTheProductsPanel) {
    // No such device exists, so the screen is tested without a working scale; the Ok below is the
    // prepared answer to a message box.
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    messages.answers = {ui::Ok};
    const bool fotos = GetParam() == db::Backend::Sqlite;
    entra([&](TF_ImpressaoEtiquetas& s) {
        // Replaces the 1024x768 that entra has set; the picture's name carries this size.
        s.resize(1366, 768);
        const int i = s.Cabecalho->cmbLinha->findText(QStringLiteral("EMBUTIDOS"));
        // findText gives -1 when the line is not in the list.
        ASSERT_GE(i, 0);
        s.Cabecalho->cmbLinha->setCurrentIndex(i);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user,
        // so the signal is sent by hand.
        emit s.Cabecalho->cmbLinha->activated(i);
        // The panel gets its final height when the layout events run, and the tile count below is
        // computed from that height.
        QApplication::processEvents();
        EXPECT_TRUE(s.Cabecalho->cmbProcesso->isVisible());
        EXPECT_TRUE(s.Produtos->isVisible());
        EXPECT_EQ(s.Acoes->botao(Acao::Producao)->text(), QStringLiteral("F1-Embutidos"));
        // Whole rows of 50 pixels, less one. A panel 640 high gives 640 / 50 = 12 in integer
        // division, so 11 rows of tiles.
        EXPECT_EQ(s.Produtos->linhasTiles(), s.Produtos->height() / 50 - 1);
        if (fotos)
            foto(s, "estacao-etapas-1366x768.png");
    });
}

} // namespace
