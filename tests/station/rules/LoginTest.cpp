// The station login without widgets: lines, steps, rights and the refusals of OK.

#include "StationFixture.h"
#include "platform/server/ServerCode.h"
#include "station/rules/LoginEstacao.h"

using namespace qelta;
using station::LoginEstacao;

namespace {

class Login : public test::StationTest {
protected:
    QStringList descricoes(const LoginEstacao& l) {
        QStringList d;
        for (const auto& r : l.linhas())
            d << r.texto(QStringLiteral("DESCRICAO"));
        return d;
    }
};
QELTA_BOTH_BACKENDS(Login);

TEST_P(Login, LinesFollowTheRightsAndStepsFollowTheLine) {
    const QString nome = criaOperador();
    // Only the boning and sausage rights: the offal, carcass and industrialised lines go away.
    conn().execute(
        QStringLiteral(
            "UPDATE QELTA_RH.FUNCIONARIO SET IMPRIMIR_ETIQUETA_MIUDOS = 0, "
            "IMPRIMIR_ETIQUETA_TENDAL = 0, IMPRIMIR_ETIQ_INDUSTRIALIZADO = NULL WHERE USERNAME = :n"),
        {{QStringLiteral("n"), nome}});
    // Lines the user is not assigned to are not offered either.
    conn().execute(QStringLiteral("DELETE FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO WHERE USUARIO = :n AND "
                                  "ID_LINHA_PRODUCAO IN (7, 9)"),
                   {{QStringLiteral("n"), nome}});
    LoginEstacao login(conn(), nome, QString::fromLatin1(kTerminal));
    login.mostra();
    // Active lines only (the inactive boning line and the external-processing line are never listed).
    EXPECT_EQ(descricoes(login),
              (QStringList{QStringLiteral("DESOSSA BOVINOS"), QStringLiteral("EMBUTIDOS")}));
    EXPECT_EQ(login.linhaAtual(), 0);
    EXPECT_EQ(login.v_origem, QStringLiteral("D"));
    EXPECT_FALSE(login.possuiEtapas());
    EXPECT_TRUE(login.processos().isEmpty());

    login.selecionaLinha(1); // sausages work in steps; only the manually weighed ones, by sequence
    EXPECT_EQ(login.v_origem, QStringLiteral("E"));
    EXPECT_TRUE(login.possuiEtapas());
    ASSERT_EQ(login.processos().size(), 2);
    EXPECT_EQ(login.processos()[0].texto(QStringLiteral("DESCRICAO")), QStringLiteral("EMBUTIMENTO"));
    EXPECT_EQ(login.processos()[0].texto(QStringLiteral("DESC_PESAGEM_SAIDA")), QStringLiteral("Manual"));
    EXPECT_EQ(login.processos()[1].texto(QStringLiteral("DESCRICAO")), QStringLiteral("EMBALAGEM"));
    EXPECT_EQ(login.processoAtual(), 0);
    EXPECT_EQ(LoginEstacao::portasImpressora().first(), QStringLiteral("TSPRN"));
}

TEST_P(Login, RefusalsOfOk) {
    // No right at all: no line, and a correct password gives the permission message.
    const QString semDireito = criaOperador(QString::fromLatin1(kSenha), false);
    LoginEstacao vazio(conn(), semDireito, QString::fromLatin1(kTerminal));
    vazio.mostra();
    EXPECT_TRUE(vazio.linhas().isEmpty());
    EXPECT_EQ(vazio.ok(QString::fromLatin1(kSenha)), LoginEstacao::Resultado::SemLinha);
    EXPECT_EQ(vazio.mensagem, QString::fromUtf8("O Usuário sem permissão para esta operação ! "));
    EXPECT_TRUE(vazio.conectou);

    const QString nome = criaOperador();
    LoginEstacao login(conn(), nome, QString::fromLatin1(kTerminal));
    login.mostra();
    // Wrong password: nothing else happens.
    EXPECT_EQ(login.ok(QStringLiteral("errada")), LoginEstacao::Resultado::SenhaIncorreta);
    EXPECT_EQ(login.mensagem, QString::fromUtf8("Senha e usuário não combinam !"));
    EXPECT_FALSE(login.conectou);
    EXPECT_TRUE(login.current_user.isEmpty());

    // A line without a running order.
    const int linhaMiudos = [&] {
        for (int i = 0; i < login.linhas().size(); ++i)
            if (login.linhas()[i].texto(QStringLiteral("TIPO_PROCESSO")) == QLatin1String("M"))
                return i;
        return -1;
    }();
    ASSERT_GE(linhaMiudos, 0);
    conn().execute(
        QStringLiteral("UPDATE QELTA_PCP.HISTORICO_HORAS_TABELA_PCP SET DATA_FIM = qelta_sysdate() "
                       "WHERE ID_TABELA_PCP IN (SELECT ID_TABELA_PCP FROM QELTA_PCP.TABELA_PCP WHERE "
                       "ID_LINHA_PRODUCAO = 2)"));
    login.selecionaLinha(linhaMiudos);
    EXPECT_EQ(login.ok(QString::fromLatin1(kSenha)), LoginEstacao::Resultado::SemOrdemAtiva);
    EXPECT_EQ(login.mensagem,
              QString::fromUtf8("Não é possível iniciar a pesagem! \rNão existe Ordem de Produção ativa  "
                                "para a linha 2 - MIÚDOS !"));
    EXPECT_TRUE(login.conectou);
    EXPECT_EQ(login.current_user, nome);
    EXPECT_TRUE(login.codigo_user.isValid());

    // Production places in use, none for this user: the whole login closes.
    login.selecionaLinha(0);
    conn().execute(
        QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET PRODUCAO_POR_LOCAL = 1 WHERE CODIGO_EMPRESA = 1"));
    login.selecionaLinha(0);
    EXPECT_TRUE(login.UsandoLocalProducao);
    EXPECT_EQ(login.ok(QString::fromLatin1(kSenha)), LoginEstacao::Resultado::SemLocalProducao);
    EXPECT_EQ(login.mensagem,
              QString::fromUtf8("Nenhhum \"Local de Produção\" cadastrado para o usuário ") + nome +
                  QString::fromUtf8(".\r Informe o Local de Produção nos Parâmetros para continuar !"));
    EXPECT_EQ(login.ID_Local_Producao, -1);
    conn().execute(
        QStringLiteral(
            "INSERT INTO QELTA_PCP.LOCAL_PRODUCAO_USUARIO (ID_PARAMETROS, ID_LOCAL_PRODUCAO, USUARIO) "
            "VALUES (1, 2, :n)"),
        {{QStringLiteral("n"), nome}});
    EXPECT_EQ(login.ok(QString::fromLatin1(kSenha)), LoginEstacao::Resultado::Ok);
    EXPECT_EQ(login.ID_Local_Producao, 2);
    // The reversal permission of the user for the line's company.
    EXPECT_TRUE(login.direitosEstorno.vazio());
}

// The printer port is stored for the terminal only after the password was accepted: a port
// typed with a wrong password (a file path, say) never becomes the terminal's.
TEST_P(Login, PrinterPortIsStoredOnlyAfterThePasswordIsAccepted) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    const QString nome = criaOperador();
    LoginEstacao login(conn(), nome, QString::fromLatin1(kTerminal));
    login.mostra();
    EXPECT_EQ(login.portaImpressora, QStringLiteral("LPT2"));
    const auto portaGuardada = [&] {
        return conn()
            .execute(QStringLiteral("SELECT PORTA_IMPRESSORA_1 FROM QELTA_PCP.PARAMETRO_BALANCA WHERE "
                                    "ID_PARAMETRO_BALANCA = 900"))
            .scalar()
            .toString();
    };
    login.portaImpressora = QStringLiteral("/tmp/etiquetas.txt");
    EXPECT_EQ(login.ok(QStringLiteral("errada")), LoginEstacao::Resultado::SenhaIncorreta);
    EXPECT_EQ(portaGuardada(), QStringLiteral("LPT2"));
    login.portaImpressora = QStringLiteral("COM3");
    login.ok(QString::fromLatin1(kSenha));
    EXPECT_TRUE(login.conectou);
    EXPECT_EQ(portaGuardada(), QStringLiteral("COM3"));
}

} // namespace

namespace {

// The stored code the station's order list asks: orders of the line are shown, others not.
TEST_P(Login, ShiftVisibilityOfOrders) {
    const QVariant ordem =
        conn()
            .execute(QStringLiteral(
                "SELECT MIN(ID_TABELA_PCP) FROM QELTA_PCP.TABELA_PCP WHERE ID_LINHA_PRODUCAO = 1"))
            .scalar();
    ASSERT_TRUE(ordem.isValid());
    const QString nome = QStringLiteral("QELTA_PCP.PKG_LINHA_PRODUCAO.visualizaOpTurno");
    EXPECT_EQ(server::call(conn(), nome, {ordem, 1, QStringLiteral("I")}).toDouble(), 1.0);
    EXPECT_FALSE(server::call(conn(), nome, {ordem, 2, QStringLiteral("I")}).isValid());
}

} // namespace
