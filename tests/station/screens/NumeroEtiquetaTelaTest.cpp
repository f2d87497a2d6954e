// The label-number dialog on its own (a serial reader on a pseudo-terminal, typed numbers) and
// the station's "<F10>2ª &Via" through the password re-check and the dialog, with pictures.

#include "PtyPair.h"
#include "ScreenFixture.h"
#include "StationPlant.h"
#include "station/screens/ImpressaoEtiquetasDetalhe.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"
#include "station/screens/VerificaSenha.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

// Finds a box by its label number, from a serial reader or typed, and checks what the dialog shows
// and when it lets the user finish. SetUp stores one box, which both tests use. The first test
// builds the dialog directly on a NumeroEtiquetaCore and goes through reader, manual and reversal
// mode in turn. The second starts from F10 on the station and answers the password, label and
// message windows in the order they open. The constant is the key of the seeded order.
constexpr double kOrdem = 9500;

class NumeroEtiquetaTela : public test::Screens {
protected:
    // Stops when the base fixture skipped or failed fatally, since neither ends this method by
    // itself and the inserts below need a working connection.
    void SetUp() override {
        test::Screens::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        // The box weighs 18.25 net with a tare of 0.75, so the dialog must show a gross weight of
        // 19.000.
        conn().execute(QStringLiteral(
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
            "TARA_TOTAL, QUANTIDADE, PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_PARAMETRO_LOTE, "
            "ID_LINHA_PRODUCAO, NOME_TERMINAL, DATA_PRODUCAO, DATA_ETIQUETA, USUARIO_CRIACAO) VALUES (9501, "
            "'000950107007', 1, 18.25, 0.75, 12, 1, 9500, 9500, 9500, 1, 'ESTACAO-TESTE', qelta_sysdate(), "
            "qelta_sysdate(), 'OPERADOR')"));
    }
};
QELTA_BOTH_BACKENDS(NumeroEtiquetaTela);

// Reader mode: a code from the serial reader fills the label and the details and enables OK; the
// reason is checked on OK. Manual mode (a terminal without a serial reader): the number typed is
// looked up on leaving the field.
TEST_P(NumeroEtiquetaTela, ReaderAndManualModes) {
    const bool fotos = GetParam() == db::Backend::Sqlite;
    QStringList caixa;
    // The core reports its messages through this callback, which puts them in a list. The list is
    // cleared between steps, so each check sees only the messages of its own step.
    NumeroEtiquetaCore core(conn(), [&](const QString& m) { caixa << m; });
    core.empresaLinha = 1;
    test::PtyPair pty;
    scales::TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    // 'S' together with an open port starts the dialog in reader mode. The later 'L' leaves only
    // manual entry.
    p.TipoLeitor = QStringLiteral("S");
    p.PortaComunicacaoLeitor = pty.a;
    {
        TF_ImpressaoEtiquetasDetalhe d(core, p, false);
        d.setWindowTitle(QStringLiteral("Segunda Via"));
        test::mostra(d);
        EXPECT_TRUE(d.rbLeitor->isChecked());
        EXPECT_FALSE(d.SpeedButton2->isEnabled());
        EXPECT_TRUE(d.pnlMotivo->isVisible());
        EXPECT_FALSE(d.pnlMotivoEstorno->isVisible());
        ASSERT_NE(d.leitor(), nullptr);
        ASSERT_TRUE(d.leitor()->aberto());
        QFile outra(pty.b);
        // Opens the other end of the pseudo-terminal pair. Whatever is written here arrives at the
        // dialog as if the reader had sent it.
        ASSERT_TRUE(outra.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // The length is given because the data contains a zero byte, at which a plain C string
        // would end: 9 + 1 + 3 + 2 = 15 bytes. The literal is split because \0 followed directly
        // by 007 would be read as the octal escape \000 and a 7, losing two digits.
        outra.write(QByteArray("000950107\0" "007\r\n", 15)); // the factory digits follow the number
        // The code comes in through the event loop, so the test waits for OK to be enabled before
        // it reads the labels.
        ASSERT_TRUE(espera([&] { return d.SpeedButton2->isEnabled(); })) << caixa.join('|').toStdString();
        EXPECT_EQ(d.edtEtiqueta->text(), QStringLiteral("000950107007"));
        EXPECT_EQ(d.lblNumeroSerie->text(), QStringLiteral("000950107007"));
        EXPECT_EQ(d.lblProduto->text().left(8), QStringLiteral("01001 - "));
        EXPECT_EQ(d.lblPesoBruto->text(), QStringLiteral("19.000"));
        EXPECT_EQ(d.lblPesoLiquido->text(), QStringLiteral("18.250"));
        d.edtMotivo->setText(QStringLiteral("1"));
        if (fotos)
            foto(d, "numero-etiqueta-leitor.png");
        d.SpeedButton2Click();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.leitor()->aberto()); // closing closes the reader
    }
    // The dialog is gone by now. The number found stays in the core, where the caller reads it.
    EXPECT_EQ(core.numeroCaixa(), QStringLiteral("000950107007"));

    p.TipoLeitor = QStringLiteral("L");
    caixa.clear();
    TF_ImpressaoEtiquetasDetalhe d(core, p, false);
    test::mostra(d);
    EXPECT_TRUE(d.rbManual->isChecked());
    EXPECT_FALSE(d.rbLeitor->isEnabled());
    EXPECT_FALSE(d.chkProduto->isEnabled());
    // No box has this number, so the search gives one message and OK stays disabled.
    d.edtEtiqueta->setText(QStringLiteral("000950199"));
    d.pesquisa();
    EXPECT_EQ(caixa.size(), 1);
    EXPECT_FALSE(d.SpeedButton2->isEnabled());
    d.edtEtiqueta->setText(QStringLiteral("000950107007"));
    d.pesquisa();
    ASSERT_TRUE(d.SpeedButton2->isEnabled()) << caixa.join('|').toStdString();
    EXPECT_EQ(d.lblUsuario->text(), QStringLiteral("OPERADOR"));
    caixa.clear();
    // The number is valid but the reason is empty. OK reports that and leaves the dialog open, so
    // the entry can be completed.
    d.SpeedButton2Click(); // no reason
    EXPECT_EQ(caixa, QStringList{QString::fromUtf8("É necessário informar o motivo!")});
    EXPECT_TRUE(d.isVisible());
    d.edtMotivo->setText(QStringLiteral("2"));
    if (fotos)
        foto(d, "numero-etiqueta-manual.png");
    d.SpeedButton2Click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(core.numeroCaixa(), QStringLiteral("000950107007"));

    // A reversal shows its own reason panel; the last-box reversal of a box past the time limit
    // closes the dialog (the caller's action is abandoned).
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA SET DATA_ETIQUETA = ") +
                   conn().dialect().addDays(QStringLiteral("qelta_sysdate()"), QStringLiteral("-100 / 86400.0")) +
                   QStringLiteral(" WHERE ID_LOTE_ENTRADA = 9501"));
    // The label was just dated 100 seconds back, which is past a limit of 30.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET LIMITE_TEMPO_ESTORNO_ETIQUETA = 30"));
    // Both values are set before the dialog is built: the first leads to the reversal's reason
    // panel, and together they select the last-box case, in which a passed limit ends the dialog.
    core.origemChamada = QStringLiteral("ESTORNO_PRODUCAO");
    core.v_OrigemEstorno = QStringLiteral("ULTIMA_ETIQUETA");
    QStringList avisos;
    core.avisoLimite = [&](const QString& a) { avisos << a; };
    TF_ImpressaoEtiquetasDetalhe estorno(core, p, false);
    test::mostra(estorno);
    EXPECT_TRUE(estorno.pnlMotivoEstorno->isVisible());
    EXPECT_FALSE(estorno.pnlMotivo->isVisible());
    estorno.edtEtiqueta->setText(QStringLiteral("000950107007"));
    estorno.pesquisa();
    EXPECT_EQ(avisos.size(), 1);
    // The search itself closes the dialog as rejected, with no button pressed.
    EXPECT_EQ(estorno.result(), QDialog::Rejected);
    EXPECT_FALSE(estorno.isVisible());
}

// F10 on the station: the re-check of the session user (who has the right), the dialog with the
// box typed, and the limit message for a box whose copies reached the company's limit.
TEST_P(NumeroEtiquetaTela, SecondCopyLimitMessageOnTheStation) {
    conn().execute(QStringLiteral("UPDATE QELTA_RH.FUNCIONARIO SET PERMITE_IMPRESSAO_2_VIA = 1 WHERE UPPER(USERNAME) = :u"),
                   {{QStringLiteral("u"), usuario.toUpper()}});
    // The limit is one copy, and the two statements below record one for this box, so the next
    // request is already over the limit.
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_SEGUNDA_VIA = 1 WHERE CODIGO_EMPRESA = 1"));
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA SET SEGUNDA_VIA = 1 WHERE ID_LOTE_ENTRADA = 9501"));
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.SEGUNDA_VIA (ID_LOTE_ENTRADA, ID_MOTIVO_SEGUNDA_VIA, ESTACAO) "
                                  "VALUES (9501, 1, 'ESTACAO-TESTE')"));
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    const bool fotos = GetParam() == db::Backend::Sqlite;
    QStringList janelas, mensagens;
    // Notes each window's title before answering it, which gives the order in which the windows
    // opened. The password and label branches return the dialog's own result, so the station goes
    // on only if they were accepted.
    outroModal = [&](QWidget& w) -> int {
        janelas << w.windowTitle();
        if (auto* v = qobject_cast<TF_VerificaSenha*>(&w)) {
            v->show();
            v->edtSenha->setText(QString::fromLatin1(kSenha));
            v->SpeedButton2Click();
            return v->result();
        }
        if (auto* d = qobject_cast<TF_ImpressaoEtiquetasDetalhe*>(&w)) {
            test::mostra(*d);
            d->edtEtiqueta->setText(QStringLiteral("000950107007"));
            d->pesquisa();
            d->edtMotivo->setText(QStringLiteral("1"));
            d->SpeedButton2Click();
            return d->result();
        }
        if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w)) {
            test::mostra(*m);
            if (fotos)
                foto(*m, "segunda-via-limite.png");
            mensagens << m->lblMensagem->text();
            return rmOk;
        }
        return 0;
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        ASSERT_TRUE(s.Acoes->botao(Acao::SegundaVia)->isEnabled());
        tecla(s, Qt::Key_F10);
        // The limit is reported after the dialog was accepted, and no reprint may have started.
        EXPECT_EQ(s.core().reimpressoesIniciadas(), 0);
    });
    EXPECT_EQ(janelas.mid(0, 2), (QStringList{QStringLiteral("Login"), QStringLiteral("Segunda Via")}));
    // The third window is the limit message. It is identified by its text below, not by its title.
    ASSERT_EQ(janelas.size(), 3);
    EXPECT_EQ(mensagens, QStringList{QString::fromUtf8("A quantidade permitida de 2° Via para etiqueta "
                                                       "\"000950107007\" foi atingida. Limite: 1")});
    // Still only the row inserted above: the refused copy was not recorded.
    EXPECT_EQ(conn().execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = 9501")).scalar().toInt(), 1);
}

} // namespace
