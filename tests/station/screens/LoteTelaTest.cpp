// The lot dialog opened from the station with Alt+F9: a refused lot, a lot accepted, the button
// switching to "<F9>&Voltar Lote", and a picture of the dialog.

#include "ScreenFixture.h"
#include "station/screens/ImpressaoEtiquetasAlteraLote.h"
#include "station/screens/ImpressaoEtiquetasMensagem.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace qelta;
using namespace qelta::station;

namespace {

// Changes the lot from the station and returns to the order's own lot with the same key. Rights
// and line settings are written first, then a product is entered, because the lot button is
// checked with an order in place. Alt+F9 opens the dialog modally, so its steps run inside the
// outroModal callback, and the results are kept in local variables that are compared once the key
// press returns.
class TelaLote : public test::Screens {};
QELTA_BOTH_BACKENDS(TelaLote);

TEST_P(TelaLote, AltF9ChoosesALotForTheFollowingBoxes) {
    conn().execute(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_LOTE_USUARIO (ID_PARAMETRO_LOTE, USUARIO) "
                                  "SELECT P.ID_PARAMETRO_LOTE, CAST(:u AS VARCHAR(30)) FROM "
                                  "QELTA_PCP.PARAMETRO_LOTE P WHERE NOT EXISTS (SELECT 1 FROM "
                                  "QELTA_PCP.PARAMETRO_LOTE_USUARIO U WHERE U.ID_PARAMETRO_LOTE = "
                                  "P.ID_PARAMETRO_LOTE AND U.USUARIO = :u)"),
                   {{QStringLiteral("u"), usuario}});
    // Lets the user change lots without a password prompt, so the lot dialog is the one that
    // opens. The name is upper-cased on both sides to match however it is stored.
    conn().execute(QStringLiteral("UPDATE QELTA_RH.FUNCIONARIO SET PERMITE_ALTERAR_LOTE_IMP_EQTA = 1, "
                                  "SOLICITA_SENHA_ALTERA_LOTE = 0 WHERE UPPER(USERNAME) = :u"),
                   {{QStringLiteral("u"), usuario.toUpper()}});
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.LINHA_PRODUCAO SET IDENTIFICA_PRODUTO_PRODUZIR = NULL"));
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    QStringList textos;
    QString descricao;
    bool dialogo = false;
    // Called again while the lot dialog is still open, since the refused lot raises its message
    // from inside it. The message branch therefore comes first and answers at once.
    outroModal = [&](QWidget& w) {
        if (auto* m = qobject_cast<TF_ImpressaoEtiquetasMensagem*>(&w)) {
            textos << m->lblMensagem->text();
            return 1;
        }
        auto* d = qobject_cast<TF_ImpressaoEtiquetasAlteraLote*>(&w);
        if (!d)
            return 0;
        dialogo = true;
        test::mostra(*d);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Informe o Lote"));
        EXPECT_TRUE(d->edtLote->hasFocus());
        QTest::keyClicks(d->edtLote, QStringLiteral("2")); // another operation's lot
        QTest::keyClick(d->edtLote, Qt::Key_Return);
        EXPECT_TRUE(d->lblDescricao->text().isEmpty());
        // setText replaces whatever the refused entry left in the field, where typing could have
        // added to it.
        d->edtLote->setText(QStringLiteral("4"));
        QTest::keyClick(d->edtLote, Qt::Key_Return);
        descricao = d->lblDescricao->text();
        // An accepted lot moves the focus on to the tick box.
        EXPECT_TRUE(d->chkDefinitivo->hasFocus());
        if (GetParam() == db::Backend::Sqlite)
            foto(*d, "estacao-lote.png");
        d->SpeedButton2Click();
        return int(QDialog::Accepted);
    };
    entra([&](TF_ImpressaoEtiquetas& s) {
        tecla(s, Qt::Key_F1);
        QTest::keyClicks(s.Pesagem->edtProduto, QStringLiteral("1001"));
        QTest::keyClick(s.Pesagem->edtProduto, Qt::Key_Return);
        QPushButton* botao = s.Acoes->botao(Acao::Lote);
        ASSERT_TRUE(botao->isEnabled());
        tecla(s, Qt::Key_F9, Qt::AltModifier);
        EXPECT_TRUE(dialogo);
        EXPECT_EQ(textos, QStringList{QString::fromUtf8("Lote inválido ou não permitido para o usuário!")});
        EXPECT_EQ(descricao, QString::fromUtf8("SOBRAS DE PRODUÇÃO"));
        EXPECT_EQ(botao->text(), QStringLiteral("<F9>&Voltar Lote"));
        EXPECT_EQ(s.Cabecalho->lblLote->text(), QStringLiteral("4"));
        // While a chosen lot is in force the same keys do not open the dialog but drop the choice:
        // the lot goes from 4 back to 1.
        tecla(s, Qt::Key_F9, Qt::AltModifier); // back to the order's lot
        EXPECT_EQ(botao->text(), QStringLiteral("<Alt+F9>&Lote"));
        EXPECT_EQ(s.Cabecalho->lblLote->text(), QStringLiteral("1"));
    });
}

} // namespace
