// The internal-label conference dialog: labels read through the terminal's serial reader on a
// pseudo-terminal from the station screen (F3), and a keyboard reader whose slow typing is
// cleared.

#include "ScreenFixture.h"
#include "StationPlant.h"
#include "shell/MensagemPadrao.h"
#include "station/screens/ImpressaoEtiquetaConferencia.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QLabel>
#include <QTableWidget>
#include <QToolButton>

using namespace qelta;
using namespace qelta::station;

namespace {

// Checks that scanned internal labels reach the dialog's list and, once confirmed, the station's
// current box, while labels of another product and broken-off typing do not. The fixture seeds one
// order with three labels that both tests scan from. The serial test starts the dialog from the
// station, so its checks run inside the modal callback and the box is inspected after the dialog
// returns. The keyboard test builds the dialog directly and also covers cancelling.
constexpr double kOrdem = 9800;

// Joins three zero-padded fields of 10, 8 and 4 digits: order, product, sequence. codigo(1) gives
// 0000009800, 00001001 and 0001, a 22-digit code.
QString codigo(int seq, int produto = 1001) {
    return QStringLiteral("%1%2%3")
        .arg(9800, 10, 10, QLatin1Char('0'))
        .arg(produto, 8, 10, QLatin1Char('0'))
        .arg(seq, 4, 10, QLatin1Char('0'));
}

class TelaConferencia : public test::Screens {
protected:
    void SetUp() override {
        test::Screens::SetUp();
        if (IsSkipped())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kOrdem, 0);
        test::operadorDoLote(conn(), kOrdem, usuario);
        conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
        conn().execute(
            QStringLiteral("UPDATE QELTA_VEN.PRODUTO SET EXIGE_ETIQUETA_INTERNA = 1 WHERE SEQUENCIAL_PRODUTO = 1"));
        // Sequences 1 to 3 get ids 97801 to 97803, all for product 1001. A code built for product
        // 1002 has no row here.
        for (int seq = 1; seq <= 3; ++seq)
            conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.ETIQUETA_INTERNA (ID_ETIQUETA_INTERNA, "
                                          "CODIGO_BARRA, ID_ITEM_TABELA_PCP) VALUES (:id, :c, 9800)"),
                           {{QStringLiteral("id"), 97800 + seq}, {QStringLiteral("c"), codigo(seq)}});
    }
    // Keeps the text of both message window types so tests can compare what was shown; other
    // widgets are ignored.
    void registraGrandes(QWidget& w) {
        if (auto* g = qobject_cast<shell::TF_MensagemPadrao*>(&w))
            m_grandes << g->lblMsg->text();
        else if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w))
            m_grandes << m->lblMensagem->text();
    }
    QStringList m_grandes;
};
QELTA_BOTH_BACKENDS(TelaConferencia);

TEST_P(TelaConferencia, SerialReaderFromTheStation) {
    test::PtyPair leitor;
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_BALANCA SET TIPO_LEITOR = 'S', PORTA_LEITOR = :p, "
                                  "STRING_INICIO_LEITOR = '<', STRING_FIM_LEITOR = '>', BITS_SEGUNDOS_LEITOR = 9600, "
                                  "BITS_DADOS_LEITOR = 8, BITS_PARADA_LEITOR = 1"),
                   {{QStringLiteral("p"), leitor.a}});
    // The screenshot is taken on one backend only, so the second run does not write it again.
    const bool fotos = GetParam() == db::Backend::Sqlite;
    bool dialogo = false;
    // This callback also receives the message raised while the dialog is open. That nested call
    // takes the first branch, which records the text and returns.
    outroModal = [&](QWidget& w) {
        auto* d = qobject_cast<TF_ImpressaoEtiquetaConferencia*>(&w);
        if (!d) {
            registraGrandes(w);
            return 1;
        }
        // Without this flag, a dialog that never opened would skip the checks below unnoticed.
        dialogo = true;
        test::mostra(*d);
        EXPECT_TRUE(d->edtEtiqueta->isReadOnly());
        // The station listens on one end of the pseudo-terminal pair and the test writes to the
        // other, playing the reader.
        QFile porta(leitor.b);
        EXPECT_TRUE(porta.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        // After "=", with a NUL byte inside; then the whole packet is the code.
        porta.write(QByteArray("<]Q1=") + codigo(1).toLatin1().insert(4, '\0') + ">");
        porta.flush();
        EXPECT_TRUE(test::espera([&] { return d->grade->rowCount() == 1; }, 5000));
        porta.write("<" + codigo(2).toLatin1() + ">");
        porta.flush();
        EXPECT_TRUE(test::espera([&] { return d->grade->rowCount() == 2; }, 5000))
            << m_grandes.join(QLatin1Char('|')).toStdString();
        // A label of another product is refused: the list stays.
        porta.write("<" + codigo(3, 1002).toLatin1() + ">");
        porta.flush();
        EXPECT_TRUE(test::espera([&] { return !m_grandes.isEmpty(); }, 5000));
        EXPECT_EQ(d->grade->rowCount(), 2);
        EXPECT_EQ(d->lblLidas->text(), QStringLiteral("002"));
        if (fotos)
            foto(*d, "estacao-conferencia-etiquetas.png");
        QTest::keyClick(d->edtEtiqueta, Qt::Key_F5);
        EXPECT_TRUE(d->vConfirmado);
        return 1;
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        tecla(s, Qt::Key_F1);
        QTest::keyClicks(s.Pesagem->edtProduto, QStringLiteral("1001"));
        QTest::keyClick(s.Pesagem->edtProduto, Qt::Key_Return);
        ASSERT_TRUE(s.core().caixa.vProdutoExigeLeituraEtiqueta);
        tecla(s, Qt::Key_F3);
        EXPECT_TRUE(dialogo);
        // The refused third label must not appear here: only the two accepted codes are handed
        // over, the first without its prefix or NUL byte.
        ASSERT_EQ(s.core().caixa.etiquetaInterna.size(), 2);
        EXPECT_EQ(s.core().caixa.etiquetaInterna[0].CODIGO_BARRA, codigo(1));
        EXPECT_EQ(s.core().caixa.p_quantidade, 2);
    });
    // Comparing the whole list also proves that the two accepted labels raised no message.
    EXPECT_EQ(m_grandes,
              QStringList{QString::fromUtf8("Etiqueta pertence ao produto (1002), diferente do produto da produção!")});
}

// A keyboard reader: a code typed within the interval is read; typing slower than it clears the
// field. "&ESC - Cancela" asks before forgetting the labels read.
TEST_P(TelaConferencia, KeyboardReaderTooSlowIsCleared) {
    scales::TParametrizacaoPeriferico p;
    p.TipoLeitor = QStringLiteral("L");
    TF_ImpressaoEtiquetaConferencia d(conn(), p, kOrdem, {});
    test::mostra(d);
    EXPECT_FALSE(d.edtEtiqueta->isReadOnly());
    d.edtEtiqueta->setFocus();
    QTest::keyClicks(d.edtEtiqueta, codigo(1));
    QTest::keyClick(d.edtEtiqueta, Qt::Key_Return);
    ASSERT_EQ(d.grade->rowCount(), 1);
    QTest::keyClicks(d.edtEtiqueta, codigo(2).left(10));
    // The condition is never true, so this waits the full time: the timer's interval plus 300 ms.
    test::espera([] { return false; }, d.timerTeclado.interval() + 300);
    EXPECT_TRUE(d.edtEtiqueta->text().isEmpty());
    // Had the first 10 digits stayed in the field, these 12 would complete a seeded code and add a
    // second row.
    QTest::keyClicks(d.edtEtiqueta, codigo(2).mid(10));
    QTest::keyClick(d.edtEtiqueta, Qt::Key_Return);
    EXPECT_EQ(d.grade->rowCount(), 1); // the rest alone is no code
    // Answering No must leave the dialog open; Yes closes it unconfirmed.
    messages.answers = {ui::No};
    d.SpeedButton1->click();
    EXPECT_TRUE(d.isVisible());
    messages.answers = {ui::Yes};
    d.SpeedButton1->click();
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(d.vConfirmado);
}

} // namespace
