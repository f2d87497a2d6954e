// Lot change at the station: who may change the lot, the lots the dialog accepts, a lot for the
// following boxes until switched back, and a definitive change written to the order item.

#include "EntradaFixture.h"

using namespace qelta;
using namespace qelta::station;

namespace {

class AlteracaoLote : public test::EntradaTest {
protected:
    void direitos(const QString& usuario, int permite, int solicitaSenha) {
        sql(QStringLiteral("UPDATE QELTA_RH.FUNCIONARIO SET PERMITE_ALTERAR_LOTE_IMP_EQTA = :p, "
                           "SOLICITA_SENHA_ALTERA_LOTE = :s WHERE USERNAME = :u"),
            {{QStringLiteral("p"), permite}, {QStringLiteral("s"), solicitaSenha}, {QStringLiteral("u"), usuario}});
    }
    // The dialog closed with OK on `numero`.
    void escolhe(const QString& numero, bool definitivo = false) {
        ouvinte.lote = [numero, definitivo](EscolhaLote& e) {
            e.numero = numero;
            e.definitivo = definitivo;
            return true;
        };
    }
    QVariant loteDoItem() {
        return conn()
            .execute(QStringLiteral("SELECT ID_PARAMETRO_LOTE FROM QELTA_PCP.ITEM_TABELA_PCP WHERE "
                                    "ID_ITEM_TABELA_PCP = 1"))
            .scalar();
    }
};
QELTA_BOTH_BACKENDS(AlteracaoLote);

QString semPermissao(const QString& u) {
    return QString::fromUtf8("O usuário \"%1\" não possui permissão para alterar o lote!").arg(u);
}

// The operator's right, and the supervisor's release when the operator's row asks for it.
TEST_P(AlteracaoLote, OnlyUsersWithTheRightOpenTheLotDialog) {
    const QString supervisor = criaOperador();
    const QString semDireito = criaOperador();
    direitos(supervisor, 1, 0);
    direitos(semDireito, 0, 0);
    struct Caso {
        const char* nome;
        int permite, solicita;
        QString liberador; // who logs in at the release login ("" cancels)
        QString mensagem;  // "" when none
        bool dialogo;
    };
    const Caso casos[] = {
        {"no right", 0, 0, {}, semPermissao(operador), false},
        {"right", 1, 0, {}, {}, true},
        {"release cancelled", 1, 1, QString(), {}, false},
        {"released by a user without the right", 1, 1, semDireito.toLower(), semPermissao(semDireito), false},
        {"released by a supervisor", 1, 1, supervisor, {}, true},
    };
    ASSERT_TRUE(produz());
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        direitos(operador, c.permite, c.solicita);
        ouvinte.limpa();
        ouvinte.dialogosLote = 0;
        ouvinte.liberacoes = {c.liberador};
        core->executa(Acao::Lote);
        EXPECT_EQ(ouvinte.mensagens, c.mensagem.isEmpty() ? QStringList() : QStringList{c.mensagem});
        EXPECT_EQ(ouvinte.dialogosLote, c.dialogo ? 1 : 0);
        EXPECT_EQ(core->visao().legendaLote, QStringLiteral("<Alt+F9>&Lote"));
        EXPECT_TRUE(core->pesagemAtiva); // weighing resumes after the dialog
    }
}

// The dialog's check: lots of the company, the station's origin and operation, allowed to the
// user; an empty field is lot "0". The core checks the dialog's answer once more.
TEST_P(AlteracaoLote, TheDialogAcceptsOnlyTheStationsLots) {
    direitos(operador, 1, 0);
    sql(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, "
                       "DESCRICAO, OPERACAO, ORIGEM) VALUES (10, 1, 0, 'LOTE ZERO', 'PR', 'P'), "
                       "(11, 1, 11, 'OUTRA ORIGEM', 'PR', 'M'), (12, 1, 12, 'SEM PERMISSAO', 'PR', 'P')"));
    sql(QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_LOTE_USUARIO (ID_PARAMETRO_LOTE, USUARIO) VALUES "
                       "(10, :u), (11, :u)"),
        {{QStringLiteral("u"), operador}});
    ASSERT_TRUE(produz());
    QMap<QString, QString> achados;
    ouvinte.lote = [&](EscolhaLote& e) {
        for (const char* n : {"1", "4", "", "2", "11", "12", "99", "x"})
            achados[QString::fromLatin1(n)] = e.confere(QString::fromLatin1(n)).texto(QStringLiteral("DESCRICAO"));
        // The search offers the same lots.
        QStringList oferecidos;
        for (const auto& r : conn().execute(e.sqlPesquisa, e.parametrosPesquisa).rows)
            oferecidos << r[0].toString();
        EXPECT_EQ(oferecidos, (QStringList{"0", "1", "4"}));
        e.numero = QStringLiteral("2"); // a lot of another operation, as if the dialog let it through
        return true;
    };
    core->executa(Acao::Lote);
    const QMap<QString, QString> esperados{{"1", QString::fromUtf8("PRODUÇÃO NORMAL")},
                                           {"4", QString::fromUtf8("SOBRAS DE PRODUÇÃO")},
                                           {"", "LOTE ZERO"},
                                           {"2", ""},
                                           {"11", ""},
                                           {"12", ""},
                                           {"99", ""},
                                           {"x", ""}};
    EXPECT_EQ(achados, esperados);
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString()}); // the refusal's text is on its second line
    EXPECT_FALSE(core->caixa.loteEscolhidoUsuario);
    EXPECT_EQ(core->visao().legendaLote, QStringLiteral("<Alt+F9>&Lote"));
}

// A lot for the following boxes: it holds while products are entered, and Alt+F9 goes back to
// the order's lot. The order item is never written.
TEST_P(AlteracaoLote, AChosenLotHoldsUntilSwitchedBack) {
    direitos(operador, 1, 0);
    ASSERT_TRUE(produz());
    digita(QStringLiteral("1001"));
    ASSERT_EQ(core->visao().lote, QStringLiteral("1"));
    escolhe(QStringLiteral("4"));
    core->executa(Acao::Lote);
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    EXPECT_TRUE(core->caixa.loteEscolhidoUsuario);
    EXPECT_EQ(core->visao().legendaLote, QStringLiteral("<F9>&Voltar Lote"));
    EXPECT_TRUE(core->visao().loteVermelho);
    EXPECT_EQ(core->visao().lote, QStringLiteral("4"));
    EXPECT_EQ(core->caixa.numeroLote, QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(core->caixa.parametro_lote, 4);
    EXPECT_TRUE(core->caixa.loteSobra);
    digita(QStringLiteral("1001")); // the order item's lot no longer applies
    EXPECT_EQ(core->caixa.numeroLote, QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(core->caixa.parametro_lote, 4);

    core->executa(Acao::Lote); // back to the order's lot, without the dialog
    EXPECT_EQ(ouvinte.dialogosLote, 1);
    EXPECT_FALSE(core->caixa.loteEscolhidoUsuario);
    EXPECT_EQ(core->visao().legendaLote, QStringLiteral("<Alt+F9>&Lote"));
    EXPECT_FALSE(core->visao().loteVermelho);
    EXPECT_EQ(core->visao().lote, QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(core->caixa.parametro_lote, 1);
    EXPECT_EQ(loteDoItem().toInt(), 1);
}

// "Alterar Definitivo" writes the order item's lot; without a current order it is refused and
// nothing is written. A cancelled dialog changes nothing.
TEST_P(AlteracaoLote, ADefinitiveChangeWritesTheOrderItem) {
    direitos(operador, 1, 0);
    ASSERT_TRUE(produz());
    escolhe(QStringLiteral("4"), true);
    core->executa(Acao::Lote); // no order yet
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8("O Lote não pode ser definitivo porque ainda "
                                                               "não foi localizada a Ordem de Produção!")});
    EXPECT_EQ(loteDoItem().toInt(), 1);

    digita(QStringLiteral("1001"));
    ouvinte.limpa();
    ouvinte.lote = nullptr; // cancelled
    core->executa(Acao::Lote);
    EXPECT_EQ(core->visao().lote, QStringLiteral("1"));
    EXPECT_EQ(loteDoItem().toInt(), 1);

    escolhe(QStringLiteral("4"), true);
    core->executa(Acao::Lote);
    EXPECT_EQ(ouvinte.tudo(), QStringList());
    EXPECT_EQ(loteDoItem().toInt(), 4);
    EXPECT_FALSE(core->caixa.loteEscolhidoUsuario);
    EXPECT_EQ(core->visao().legendaLote, QStringLiteral("<Alt+F9>&Lote"));
    EXPECT_EQ(core->visao().lote, QStringLiteral("4"));
}

} // namespace
