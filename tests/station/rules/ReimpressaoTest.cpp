// Second copies (F10) and the last-box reprint (F8) through the station core and the label engine:
// the copy at the printer sink byte-exact, its SEGUNDA_VIA row, the company's limit, the typed
// user's right, this terminal's newest box, and the refusals. A copy never writes a box or draws
// a number.

#include "EntraLinha.h"
#include "ImpressoraTeste.h"
#include "StationFixture.h"
#include "StationPlant.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/NumeroEtiqueta.h"

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

constexpr double kOrdem = 9600;
constexpr double kLayout = 9600;

// The operator's answers: who types in the password re-check (nobody: cancelled) and what is done
// in the label-number dialog (nothing: cancelled).
struct Ouvinte : test::OuvinteMensagens {
    db::Connection* conn = nullptr;
    QString usuario, senha;
    std::function<void(NumeroEtiquetaCore&)> dialogo;
    QStringList legendas, avisos;
    QList<int> fontes;
    std::optional<QString> verificaSenha() override {
        if (usuario.isEmpty() || !db::accounts::openPrivateSession(*conn, usuario, senha))
            return std::nullopt;
        return usuario;
    }
    bool numeroEtiqueta(NumeroEtiquetaCore& d, const QString& legenda) override {
        legendas << legenda;
        if (!dialogo)
            return false;
        dialogo(d);
        return d.okHabilitado && d.confirma();
    }
    int mensagem(const MensagemEstacao& m) override {
        fontes << m.tamanhoFonte;
        mensagens << (m.texto.isEmpty() ? m.texto2 : m.texto);
        return rmOk;
    }
    void aviso(const QString&, const QString& t) override { avisos << t; }
};

class Reimpressao : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kLayout, 0);
        ouvinte.conn = &conn();
    }
    void TearDown() override {
        if (simulador.state() != QProcess::NotRunning) {
            simulador.kill();
            simulador.waitForFinished();
        }
        core.reset();
        login.reset();
        test::StationTest::TearDown();
    }
    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    int conta(const QString& sql) { return conn().execute(sql).scalar().toInt(); }

    // A supervisor who may print second copies and reprint (each right on request).
    QString supervisor(bool segundaVia, bool reimpressao) {
        const QString nome = criaOperador(QStringLiteral("senha-do-chefe"));
        run(QStringLiteral("UPDATE QELTA_RH.FUNCIONARIO SET PERMITE_IMPRESSAO_2_VIA = :a, "
                           "PERMITE_REIMPRESSAO_ETIQUETAS = :b WHERE USERNAME = :n"),
            {{QStringLiteral("a"), segundaVia ? 1 : 0},
             {QStringLiteral("b"), reimpressao ? 1 : 0},
             {QStringLiteral("n"), nome}});
        return nome;
    }
    void digita(const QString& usuario) {
        ouvinte.usuario = usuario;
        ouvinte.senha = QStringLiteral("senha-do-chefe");
    }
    // The operator (without reprint rights) logged in on the boning line, production started and
    // the order's product typed; `balanca` is the scale's device.
    bool abre(const QString& balanca = QStringLiteral("/dev/nao-existe")) {
        criaTerminal({balanca});
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETRO_BALANCA SET PARIDADE = 'Nenhum' WHERE ID_PARAMETRO_BALANCA = 900"));
        const QString operador = criaOperador();
        test::operadorDoLote(conn(), kOrdem, operador);
        login = test::entraNaLinha(conn(), operador, kTerminal, kSenha);
        if (!login)
            return false;
        login->portaImpressora = impressora.porta;
        core = std::make_unique<EstacaoCore>(conn(), *login, ouvinte);
        if (!core->inicia())
            return false;
        core->executa(Acao::Producao);
        core->caixa.produto = QStringLiteral("1001");
        core->entraProduto();
        return core->vIdTabelaPcP == kOrdem;
    }
    // A box of the order made `segundos` ago on `terminal`.
    void caixa(double id, const QString& numero, const QString& terminal = QString::fromLatin1(kTerminal),
               int segundos = 60) {
        run(QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                           "PESO, TARA_TOTAL, PRODUCAO, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_LINHA_PRODUCAO, "
                           "NOME_TERMINAL, DATA_ETIQUETA) VALUES (:id, :n, 1, 10, 1, 1, :o, :o, 1, :t, ") +
                conn().dialect().addDays(QStringLiteral("qelta_sysdate()"),
                                         QStringLiteral("-(%1) / 86400.0").arg(segundos)) +
                QStringLiteral(")"),
            {{QStringLiteral("id"), id},
             {QStringLiteral("n"), numero},
             {QStringLiteral("o"), kOrdem},
             {QStringLiteral("t"), terminal}});
    }
    // The dialog: the box typed, the reason given.
    void escolhe(const QString& numero, const QString& motivo = QStringLiteral("2")) {
        ouvinte.dialogo = [=](NumeroEtiquetaCore& d) {
            d.escolheEntrada(NumeroEtiquetaCore::Entrada::Manual);
            d.etiqueta = numero;
            d.pesquisa();
            d.motivo = motivo;
        };
    }
    // Runs an action; true when it started a reprint job, which is waited for.
    bool executa(Acao a) {
        const int antes = core->reimpressoesIniciadas();
        ouvinte.mensagens.clear();
        ouvinte.avisos.clear();
        core->executa(a);
        if (core->reimpressoesIniciadas() == antes)
            return false;
        return espera([&] { return core->reimpressoesConcluidas() == core->reimpressoesIniciadas(); });
    }
    QString sequenciaNumero() {
        return conn()
            .execute(GetParam() == db::Backend::Sqlite
                         ? QStringLiteral("SELECT LAST_VALUE FROM QELTA.DB_SEQUENCE WHERE NAME = "
                                          "'QELTA_PCP.SQ_NUMERO_CAIXA'")
                         : QStringLiteral("SELECT last_value FROM qelta_pcp.sq_numero_caixa"))
            .scalar()
            .toString();
    }
    int copias(double id) {
        return conta(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = %1").arg(id));
    }

    test::Impressora impressora;
    QProcess simulador;
    Ouvinte ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
QELTA_BOTH_BACKENDS(Reimpressao);

// A box weighed on the station, then its second copy: the same bytes at the printer (the layout
// also prints the job's net weight, which the copy takes from the box), one SEGUNDA_VIA row with
// the reason and the station, no new box and no number drawn.
TEST_P(Reimpressao, SecondCopyPrintsTheFirstLabelAgain) {
    run(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET SQL = 'SELECT L.NUMERO_CAIXA, L.NOME_TERMINAL, "
                       ":PESO_LIQUIDO AS PESO_JOB FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.NUMERO_CAIXA = "
                       ":NUMERO_CAIXA' WHERE ID_LAYOUT_EXP = :l"),
        {{QStringLiteral("l"), kLayout}});
    run(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP_CAMPO SET ORDEM = 9 WHERE ID_LAYOUT_EXP_CAMPO = :c"),
        {{QStringLiteral("c"), kLayout * 100 + 4}});
    run(QStringLiteral("INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, "
                       "TIPO, CONTEUDO, TAMANHO, ELIMINA_ESPACO_VAZIO) VALUES (:c, :l, 6, 'V', 'PESO_JOB', 30, 1)"),
        {{QStringLiteral("c"), kLayout * 100 + 6}, {QStringLiteral("l"), kLayout}});
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_SEGUNDA_VIA = 3 WHERE CODIGO_EMPRESA = 1"));
    test::PtyPair balanca;
    ASSERT_TRUE(abre(balanca.a)) << ouvinte.mensagens.join('|').toStdString();
    iniciaSimulador(simulador, {QStringLiteral("--serial"), balanca.b, QStringLiteral("--interval"),
                                QStringLiteral("10")},
                    QStringLiteral("0"));
    simulador.write("12.345\n");
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 1; }))
        << ouvinte.mensagens.join('|').toStdString();
    const QByteArray primeiro = [&] {
        QByteArray r;
        espera([&] { return !(r = impressora.recebido()).isEmpty(); });
        return r;
    }();
    const QString numero = conn()
                               .execute(QStringLiteral("SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA WHERE "
                                                       "ID_TABELA_PCP = :o"),
                                        {{QStringLiteral("o"), kOrdem}})
                               .scalar()
                               .toString();
    const double id = conn()
                          .execute(QStringLiteral("SELECT ID_LOTE_ENTRADA FROM QELTA_PCP.LOTE_ENTRADA WHERE "
                                                  "NUMERO_CAIXA = :n"),
                                   {{QStringLiteral("n"), numero}})
                          .scalar()
                          .toDouble();
    // The net weight follows the number and the terminal on the label.
    ASSERT_TRUE(primeiro.startsWith(test::rotuloCaixa(numero, kTerminal).chopped(8) + "10,495"))
        << primeiro.toStdString();
    const int caixas = conta(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA"));
    const QString sequencia = sequenciaNumero();

    digita(supervisor(true, false));
    escolhe(numero);
    ASSERT_TRUE(executa(Acao::SegundaVia)) << ouvinte.mensagens.join('|').toStdString();
    EXPECT_EQ(ouvinte.legendas, QStringList{QStringLiteral("Segunda Via")});
    ASSERT_TRUE(espera([&] { return impressora.recebido().size() >= 2 * primeiro.size(); }));
    EXPECT_EQ(impressora.recebido(), primeiro + primeiro);
    EXPECT_TRUE(ouvinte.mensagens.isEmpty()) << ouvinte.mensagens.join('|').toStdString();
    const db::ResultSet via = conn().execute(
        QStringLiteral("SELECT ID_MOTIVO_SEGUNDA_VIA, ESTACAO FROM QELTA_PCP.SEGUNDA_VIA WHERE ID_LOTE_ENTRADA = :id"),
        {{QStringLiteral("id"), id}});
    ASSERT_EQ(via.rows.size(), 1);
    EXPECT_EQ(db::normalized(via.rows[0][0]).toDouble(), 2);
    EXPECT_EQ(via.rows[0][1].toString(), QString::fromLatin1(kTerminal));
    EXPECT_EQ(conta(QStringLiteral("SELECT SEGUNDA_VIA FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_LOTE_ENTRADA = %1").arg(id)), 1);
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA")), caixas);
    EXPECT_EQ(sequenciaNumero(), sequencia);
    // The station is back in production with product entry locked until F1; weighing resumed.
    EXPECT_TRUE(core->producao);
    EXPECT_FALSE(core->visao().campoProduto);
    EXPECT_TRUE(core->pesagemAtiva);
}

// The company's limit: with none (null counts as 0) every copy tells it, the box's first copy is
// still printed and the next refused; with 2, a box with one copy prints silently, with two it is
// refused with the message.
TEST_P(Reimpressao, SecondCopyLimitPerCompany) {
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_SEGUNDA_VIA = NULL WHERE CODIGO_EMPRESA = 1"));
    ASSERT_TRUE(abre());
    caixa(9601, QStringLiteral("000960107"));
    caixa(9602, QStringLiteral("000960207"));
    digita(supervisor(true, false));
    const QString limite0 = QString::fromUtf8("A quantidade permitida de 2° Via para etiqueta \"000960107\" foi "
                                              "atingida. Limite: 0");
    escolhe(QStringLiteral("000960107"));
    EXPECT_TRUE(executa(Acao::SegundaVia));
    EXPECT_EQ(ouvinte.mensagens, QStringList{limite0});
    EXPECT_EQ(ouvinte.fontes.last(), 15);
    EXPECT_EQ(copias(9601), 1);
    EXPECT_FALSE(executa(Acao::SegundaVia));
    EXPECT_EQ(ouvinte.mensagens, QStringList{limite0});
    EXPECT_EQ(copias(9601), 1);

    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_SEGUNDA_VIA = 2 WHERE CODIGO_EMPRESA = 1"));
    escolhe(QStringLiteral("000960207"));
    EXPECT_TRUE(executa(Acao::SegundaVia)); // first copy
    EXPECT_TRUE(executa(Acao::SegundaVia)); // one recorded
    EXPECT_TRUE(ouvinte.mensagens.isEmpty()) << ouvinte.mensagens.join('|').toStdString();
    EXPECT_EQ(copias(9602), 2);
    EXPECT_FALSE(executa(Acao::SegundaVia)); // two recorded
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8("A quantidade permitida de 2° Via para etiqueta "
                                                               "\"000960207\" foi atingida. Limite: 2")});
    EXPECT_EQ(copias(9602), 2);
    ASSERT_TRUE(espera([&] {
        return impressora.recebido().size() >=
               test::rotuloCaixa("000960107", kTerminal).size() + 2 * test::rotuloCaixa("000960207", kTerminal).size();
    }));
    EXPECT_EQ(impressora.recebido(), test::rotuloCaixa("000960107", kTerminal) +
                                         test::rotuloCaixa("000960207", kTerminal) +
                                         test::rotuloCaixa("000960207", kTerminal));
}

// The right is the one of the user typed in the re-check: the logged-in operator has none; a user
// without it is refused, one with it succeeds; a cancelled re-check does nothing.
TEST_P(Reimpressao, RightsOfTheUserTypedInTheRecheck) {
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_SEGUNDA_VIA = 9 WHERE CODIGO_EMPRESA = 1"));
    ASSERT_TRUE(abre());
    caixa(9601, QStringLiteral("000960107"));
    escolhe(QStringLiteral("000960107"));
    const QString semSegunda = supervisor(false, true);
    const QString semReimpressao = supervisor(true, false);

    ouvinte.usuario.clear();
    EXPECT_FALSE(executa(Acao::SegundaVia));
    EXPECT_TRUE(ouvinte.mensagens.isEmpty());
    EXPECT_TRUE(ouvinte.legendas.isEmpty());

    digita(semSegunda);
    EXPECT_FALSE(executa(Acao::SegundaVia));
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8("Usuário sem permissão para emitir segunda via de "
                                                               "etiqueta! Verifique as permissões no cadastro de "
                                                               "funcionário!")});
    EXPECT_TRUE(ouvinte.legendas.isEmpty());
    ouvinte.senha = QStringLiteral("errada"); // a wrong password is a re-check that never connects
    ouvinte.usuario = semReimpressao;
    EXPECT_FALSE(executa(Acao::SegundaVia));
    digita(semReimpressao);
    EXPECT_TRUE(executa(Acao::SegundaVia));

    core->executa(Acao::Producao);
    core->caixa.produto = QStringLiteral("1001");
    core->entraProduto();
    ASSERT_TRUE(core->visao().ultimaEtiqueta);
    digita(semReimpressao);
    EXPECT_FALSE(executa(Acao::UltimaEtiqueta));
    EXPECT_EQ(ouvinte.mensagens, QStringList{QString::fromUtf8("Usuário sem permissão para Reimprimir Etiquetas! "
                                                               "Verificar permissões no cadastro de Funcionários, "
                                                               "aba \"Produção\"!")});
    digita(semSegunda);
    EXPECT_TRUE(executa(Acao::UltimaEtiqueta));
    EXPECT_EQ(copias(9601), 2);
}

// The last box is this terminal's newest of the current order: a newer box of another terminal,
// or of another order, is never taken. The copy is recorded by this terminal, without a reason.
TEST_P(Reimpressao, LastBoxIsThisTerminalsNewestOfTheOrder) {
    ASSERT_TRUE(abre());
    caixa(9601, QStringLiteral("000960107"), QString::fromLatin1(kTerminal), 120);
    caixa(9602, QStringLiteral("000960207"), QString::fromLatin1(kTerminal), 60);
    caixa(9603, QStringLiteral("000960307"), QStringLiteral("OUTRA-ESTACAO"), 5);
    digita(supervisor(false, true));
    const int caixas = conta(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA"));
    const QString sequencia = sequenciaNumero();

    ASSERT_TRUE(executa(Acao::UltimaEtiqueta)) << ouvinte.mensagens.join('|').toStdString();
    ASSERT_TRUE(espera([&] { return !impressora.recebido().isEmpty(); }));
    EXPECT_EQ(impressora.recebido(), test::rotuloCaixa("000960207", kTerminal));
    EXPECT_EQ(copias(9602), 1);
    EXPECT_EQ(copias(9603), 0);
    EXPECT_TRUE(core->ultima_etiqueta);
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_EQ(conta(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA")), caixas);
    EXPECT_EQ(sequenciaNumero(), sequencia);
    EXPECT_TRUE(ouvinte.legendas.isEmpty()); // no dialog for the last box

    // A disabled F8 only takes the confirmation away.
    core->Habilita_Desabilita_Botoes(0);
    EXPECT_FALSE(executa(Acao::UltimaEtiqueta));
    EXPECT_FALSE(core->visao().confirmar);
}

// Refusals, each with its message and nothing printed: an unknown box, a shipped box and one of a
// sales order (the dialog never finds them), an inactive layout (both actions), no box of this
// terminal for the last-box reprint.
TEST_P(Reimpressao, RefusalsPrintNothing) {
    run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET QUANTIDADE_SEGUNDA_VIA = 9 WHERE CODIGO_EMPRESA = 1"));
    ASSERT_TRUE(abre());
    caixa(9601, QStringLiteral("000960107"));
    caixa(9602, QStringLiteral("000960207"));
    caixa(9603, QStringLiteral("000960307"));
    run(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA SET EXPEDIDO = 1 WHERE ID_LOTE_ENTRADA = 9602"));
    run(QStringLiteral("UPDATE QELTA_PCP.LOTE_ENTRADA SET ID_ITEM_PEDIDO_LOTE = 4 WHERE ID_LOTE_ENTRADA = 9603"));
    digita(supervisor(true, true));
    const QString inexistente = QString::fromUtf8(
        "Número de Etiqueta inexistente ou já expedida!\rCaso a etiqueta for expedida, utilize a reimpressão.");
    for (const char* numero : {"000999907", "000960207", "000960307"}) {
        SCOPED_TRACE(numero);
        escolhe(QString::fromLatin1(numero));
        EXPECT_FALSE(executa(Acao::SegundaVia));
        EXPECT_EQ(ouvinte.mensagens, QStringList{inexistente});
    }
    escolhe(QStringLiteral("000960107"), QStringLiteral("77"));
    EXPECT_FALSE(executa(Acao::SegundaVia));
    EXPECT_EQ(ouvinte.mensagens,
              QStringList{QString::fromUtf8("O Motivo de Segunda Via informado(77) não foi encontrado!")});

    run(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET ATIVO = 0 WHERE ID_LAYOUT_EXP = :l"),
        {{QStringLiteral("l"), kLayout}});
    escolhe(QStringLiteral("000960107"));
    EXPECT_FALSE(executa(Acao::SegundaVia));
    EXPECT_EQ(ouvinte.avisos, QStringList{QString::fromUtf8("Operação não permitida! Tipo Etiqueta não informado no "
                                                            "cadastro de Materiais, na Aba Geral!")});
    core->executa(Acao::Producao);
    EXPECT_FALSE(executa(Acao::UltimaEtiqueta));
    EXPECT_EQ(ouvinte.avisos, QStringList{QString::fromUtf8("Layout (9600) encontra-se Inativo! Alterar o layout do "
                                                            "Produto Origem para prosseguir com a copia!")});

    run(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE NOME_TERMINAL = :t"),
        {{QStringLiteral("t"), QString::fromLatin1(kTerminal)}});
    core->executa(Acao::Producao);
    EXPECT_FALSE(executa(Acao::UltimaEtiqueta));
    EXPECT_EQ(ouvinte.mensagens, QStringList{QStringLiteral("Etiqueta Inexistente!")});
    EXPECT_TRUE(core->visao().producao);
    EXPECT_EQ(copias(9601), 0);
    QThread::msleep(200);
    EXPECT_TRUE(impressora.recebido().isEmpty());
}

} // namespace
