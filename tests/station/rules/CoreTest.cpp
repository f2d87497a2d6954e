// The station core without any widget: start-up, re-initialisation, the key map and live
// weighing through real devices (a socat pseudo-terminal and TCP) fed by the scale simulator.

#include "EntraLinha.h"
#include "StationFixture.h"
#include "scales/ScaleLink.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QSerialPort>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

struct Ouvinte : EstacaoListener {
    QStringList avisos, erros, mensagens;
    QList<bool> conexoes;
    QString ultimaConexao;
    int atualizacoes = 0;
    void atualiza() override { ++atualizacoes; }
    int mensagem(const MensagemEstacao& m) override {
        mensagens << m.texto;
        return rmOk;
    }
    void aviso(const QString&, const QString& t) override { avisos << t; }
    void erro(const QString& t) override { erros << t; }
    void conexaoBalanca(bool c, const QString& m) override {
        conexoes << c;
        ultimaConexao = m;
    }
};

class Core : public test::StationTest {
protected:
    // Logs in the operator on the line of that description and starts the station core.
    bool abre(const QString& linha = QStringLiteral("DESOSSA BOVINOS")) {
        if (operador.isEmpty())
            operador = criaOperador();
        login = test::entraNaLinha(conn(), operador, kTerminal, kSenha, linha);
        if (!login)
            return false;
        core = std::make_unique<EstacaoCore>(conn(), *login, ouvinte);
        return core->inicia();
    }
    int indiceLinha(const QString& descricao) {
        for (int i = 0; i < login->linhas().size(); ++i)
            if (login->linhas()[i].texto(QStringLiteral("DESCRICAO")) == descricao)
                return i;
        return -1;
    }
    void TearDown() override {
        core.reset();
        login.reset();
        test::StationTest::TearDown();
    }

    QString operador;
    Ouvinte ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
QELTA_BOTH_BACKENDS(Core);

TEST_P(Core, StartUpRefusals) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    struct Caso {
        const char* preparo;
        const char* desfaz;
        const char* mensagem;
    };
    const Caso casos[] = {
        {"UPDATE QELTA_PCP.PARAMETROS SET PRODUCAO = NULL WHERE CODIGO_EMPRESA = 1",
         "UPDATE QELTA_PCP.PARAMETROS SET PRODUCAO = 1 WHERE CODIGO_EMPRESA = 1",
         "É necessário configurar a especie de movimentação da produção nos Parâmetros de Produção!"},
        {"UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET IMPRIME_EMPRESA = 1 WHERE CODIGO_EMPRESA = 1; "
         "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = NULL WHERE ID_LINHA_PRODUCAO = 1",
         "UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET IMPRIME_EMPRESA = 0 WHERE CODIGO_EMPRESA = 1; "
         "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = '001' WHERE ID_LINHA_PRODUCAO = 1",
         "É necessário preencher o Código de Fábrica no Cadastro de Linhas de Produção!"},
        {"UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET IMPRIME_EMPRESA = 1 WHERE CODIGO_EMPRESA = 1; "
         "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = 'F1' WHERE ID_LINHA_PRODUCAO = 1",
         "UPDATE QELTA_PCP.PARAMETRO_NUMERO_ETIQUETA SET IMPRIME_EMPRESA = 0 WHERE CODIGO_EMPRESA = 1; "
         "UPDATE QELTA_PCP.LINHA_PRODUCAO SET CODIGO_FABRICA = '001' WHERE ID_LINHA_PRODUCAO = 1",
         "O Código de Fábrica (F1) da Linha de Produção não é numérico! Verifique o Cadastro de Linhas de "
         "Produção."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensagem);
        for (const QString& s : QString::fromUtf8(c.preparo).split(QStringLiteral("; ")))
            conn().execute(s);
        ouvinte.erros.clear();
        EXPECT_FALSE(abre());
        EXPECT_EQ(ouvinte.erros, QStringList{QString::fromUtf8(c.mensagem)});
        core.reset();
        for (const QString& s : QString::fromUtf8(c.desfaz).split(QStringLiteral("; ")))
            conn().execute(s);
    }
    EXPECT_TRUE(abre()); // both set right: the station opens
}

TEST_P(Core, ScalesOfTheTerminal) {
    // None: a warning and production cannot start.
    ASSERT_TRUE(abre());
    EXPECT_EQ(ouvinte.avisos, QStringList{QString::fromUtf8(
                                  "ATENÇÃO! Não existem balanças parametrizadas. Por favor verifique.")});
    EXPECT_FALSE(core->visao().producao);
    core->executa(Acao::Producao);
    EXPECT_FALSE(core->pesagemAtiva);

    // One scale: the selector is shown but cannot change; production can start.
    core.reset();
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    ASSERT_TRUE(abre());
    EXPECT_EQ(core->balancas().size(), 1);
    EXPECT_TRUE(core->visao().seletorBalancaVisivel);
    EXPECT_FALSE(core->visao().seletorBalancaHabilitado);
    EXPECT_TRUE(core->visao().producao);
    EXPECT_TRUE(core->parametrizado);
    EXPECT_EQ(core->visao().origem, QStringLiteral("Desossa"));
    EXPECT_EQ(core->Operacao, QStringLiteral("PR"));
    EXPECT_EQ(core->v_especieMovimento, QStringLiteral("PRD"));
    EXPECT_EQ(core->v_especieReprocessamento, QStringLiteral("REP"));
    EXPECT_EQ(core->vEmpresaEtiqueta, QStringLiteral("001"));

    // A terminal without serial port hides the selector.
    core.reset();
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETRO_BALANCA SET TERMINAL_SEM_PORTA_SERIAL = 1"));
    ASSERT_TRUE(abre());
    EXPECT_FALSE(core->visao().seletorBalancaVisivel);
    EXPECT_FALSE(core->parametrizado);
}

// Every key of the table; Alt counts only alone; buttons of later screens stay disabled and
// their keys do nothing; F8 on its disabled button only takes the confirmation away.
TEST_P(Core, KeyMap) {
    struct Caso {
        int tecla;
        Qt::KeyboardModifiers mod;
        Acao acao;
    };
    const Caso casos[] = {
        {Qt::Key_F1, Qt::NoModifier, Acao::Producao},
        {Qt::Key_F2, Qt::NoModifier, Acao::Produto},
        {Qt::Key_F3, Qt::NoModifier, Acao::LotePecas},
        {Qt::Key_F4, Qt::NoModifier, Acao::EncerrarPallet},
        {Qt::Key_F5, Qt::NoModifier, Acao::Confirmar},
        {Qt::Key_F6, Qt::NoModifier, Acao::ReabrirPallet},
        {Qt::Key_F6, Qt::AltModifier, Acao::Tara},
        {Qt::Key_F7, Qt::NoModifier, Acao::EtiquetaOP},
        {Qt::Key_F8, Qt::NoModifier, Acao::UltimaEtiqueta},
        {Qt::Key_F9, Qt::NoModifier, Acao::PreEtiqueta},
        {Qt::Key_F9, Qt::AltModifier, Acao::Lote},
        {Qt::Key_F10, Qt::NoModifier, Acao::SegundaVia},
        {Qt::Key_F11, Qt::NoModifier, Acao::Estorno},
        {Qt::Key_F11, Qt::AltModifier, Acao::EstornoUltima},
        {Qt::Key_F12, Qt::NoModifier, Acao::Parar},
        {Qt::Key_F11, Qt::AltModifier | Qt::ControlModifier, Acao::Nenhuma},
        {Qt::Key_F11, Qt::AltModifier | Qt::ShiftModifier, Acao::Nenhuma},
        {Qt::Key_F1, Qt::ControlModifier, Acao::Nenhuma},
        {Qt::Key_F1, Qt::AltModifier, Acao::Nenhuma},
        {Qt::Key_F5, Qt::KeypadModifier, Acao::Confirmar},
        {Qt::Key_A, Qt::NoModifier, Acao::Nenhuma},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(acaoDaTecla(c.tecla, c.mod), c.acao) << c.tecla << " " << int(c.mod);

    criaTerminal({QStringLiteral("/dev/nao-existe")});
    ASSERT_TRUE(abre());
    const Visao antes = core->visao();
    for (const Acao a : {Acao::Estorno, Acao::EstornoUltima, Acao::Tara, Acao::Lote, Acao::Parar})
        core->executa(a);
    EXPECT_FALSE(core->visao().estorno || core->visao().estornoUltima || core->visao().tara ||
                 core->visao().botaoLote);
    // Second copy from the start; the last box once production runs.
    EXPECT_TRUE(antes.segundaVia);
    EXPECT_FALSE(antes.ultimaEtiqueta);
    EXPECT_FALSE(core->pesagemAtiva);
    EXPECT_EQ(core->Operacao, QStringLiteral("PR"));
    EXPECT_EQ(antes.origem, QStringLiteral("Desossa"));

    EXPECT_TRUE(core->teclaPressionada(Qt::Key_F1, Qt::NoModifier)); // production starts
    EXPECT_EQ(core->teclaPressionada_, int(Qt::Key_F1));
    EXPECT_TRUE(core->pesagemAtiva);
    EXPECT_FALSE(core->visao().producao);
    EXPECT_TRUE(core->visao().campoProduto);
    EXPECT_TRUE(core->visao().produto);
    EXPECT_FALSE(core->visao().confirmar); // no product, no weight read for it
    EXPECT_TRUE(core->teclaPressionada(Qt::Key_F8, Qt::NoModifier));
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_FALSE(core->teclaPressionada(Qt::Key_F8, Qt::ControlModifier));
}

TEST_P(Core, LineAndStepChangesReinitialise) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    ASSERT_TRUE(abre());
    core->executa(Acao::Producao);
    ASSERT_TRUE(core->pesagemAtiva);
    EXPECT_FALSE(core->visao().seletorProcessoVisivel);

    // To the sausage line: steps, the products panel, locked again, "F1-Embutidos".
    core->trocaLinha(indiceLinha(QStringLiteral("EMBUTIDOS")));
    EXPECT_FALSE(core->pesagemAtiva);
    EXPECT_FALSE(core->engine().pesagemAtiva());
    EXPECT_TRUE(core->visao().seletorProcessoVisivel);
    EXPECT_TRUE(core->visao().painelProdutosVisivel);
    EXPECT_EQ(core->visao().legendaProducao, QStringLiteral("F1-Embutidos"));
    EXPECT_EQ(core->visao().origem, QStringLiteral("Embutidos"));
    EXPECT_EQ(core->Origem, QStringLiteral("E"));
    EXPECT_TRUE(core->visao().producao);
    EXPECT_FALSE(core->visao().campoProduto);
    EXPECT_EQ(login->processo().texto(QStringLiteral("DESCRICAO")), QStringLiteral("EMBUTIMENTO"));
    // The step's products in running orders, with their figures.
    for (const Registro& p : core->produtos())
        EXPECT_TRUE(p.texto(QStringLiteral("DESCRICAO_PERCENTUAL")).endsWith(QStringLiteral(" KG")));

    core->executa(Acao::Producao);
    core->trocaProcesso(1);
    EXPECT_FALSE(core->pesagemAtiva);
    EXPECT_EQ(login->processo().texto(QStringLiteral("DESCRICAO")), QStringLiteral("EMBALAGEM"));

    // To the offal line: no steps, the confirmation off on a line other than boning and sausages.
    core->trocaLinha(indiceLinha(QString::fromUtf8("MIÚDOS")));
    EXPECT_FALSE(core->visao().seletorProcessoVisivel);
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_FALSE(core->visao().luzPronta);
    EXPECT_EQ(core->visao().legendaProducao, QString::fromUtf8("<F1> Pr&odução"));
}

// The print date: changing it stops weighing until the field is left; a future date is refused.
TEST_P(Core, PrintDate) {
    criaTerminal({QStringLiteral("/dev/nao-existe")});
    ASSERT_TRUE(abre());
    core->executa(Acao::Producao);
    const QDate hoje = core->p_data;
    struct Caso {
        int dias;
        bool recusa;
    };
    for (const Caso c : {Caso{-3, false}, Caso{0, false}, Caso{1, true}}) {
        ouvinte.erros.clear();
        core->alteraDataImpressao(hoje.addDays(c.dias));
        EXPECT_FALSE(core->pesagemAtiva);
        EXPECT_FALSE(core->engine().pesagemAtiva());
        core->saiDataImpressao();
        EXPECT_TRUE(core->pesagemAtiva);
        EXPECT_EQ(core->p_data, c.recusa ? hoje : hoje.addDays(c.dias)) << c.dias;
        EXPECT_EQ(ouvinte.erros,
                  c.recusa ? QStringList{QString::fromUtf8(" Data Não Pode Ser Maior Que A Atual !")}
                           : QStringList());
    }
}

// Frames of the simulator on a pseudo-terminal reach the weight fields and, with a product
// entered, enable the confirmation; the scale that goes away clears the weight and says so; it
// comes back by itself. Then the second scale, on TCP.
TEST_P(Core, LiveWeighingSerialAndNetwork) {
    test::PtyPair pty;
    QProcess simRede;
    iniciaSimulador(simRede, {QStringLiteral("--tcp"), QStringLiteral("0")}, QStringLiteral("3.5"));
    ASSERT_TRUE(espera([&] { return simRede.canReadLine(); }));
    const int portaRede = simRede.readLine().split(':').last().trimmed().toInt();
    criaTerminal({pty.a, QStringLiteral("tcp:%1").arg(portaRede)});
    ASSERT_TRUE(abre());
    EXPECT_TRUE(core->visao().seletorBalancaHabilitado);

    QProcess sim;
    iniciaSimulador(sim, {QStringLiteral("--serial"), pty.b}, QStringLiteral("12.345"));
    core->executa(Acao::Producao);
    ASSERT_TRUE(espera([&] { return core->visao().pesoBruto == QStringLiteral("12.345"); }));
    EXPECT_FALSE(core->visao().confirmar); // nothing to box yet
    core->caixa.produto = QStringLiteral("1001");
    core->entraProduto();
    ASSERT_TRUE(espera([&] { return core->visao().luzPronta; }));
    EXPECT_TRUE(core->visao().confirmar);
    ASSERT_TRUE(espera([&] { return core->visao().luzStatus; }));

    // The scale goes away.
    sim.kill();
    sim.waitForFinished();
    pty.stop();
    ASSERT_TRUE(espera([&] { return !ouvinte.conexoes.isEmpty(); }));
    EXPECT_FALSE(ouvinte.conexoes.last());
    EXPECT_EQ(ouvinte.ultimaConexao, scales::ScaleLink::mensagemPerdida());
    EXPECT_EQ(core->visao().pesoBruto, QStringLiteral("0.000"));
    EXPECT_FALSE(core->visao().confirmar);
    ASSERT_TRUE(espera([&] { return !core->visao().luzStatus; }));

    // And comes back.
    ASSERT_TRUE(pty.start());
    iniciaSimulador(sim, {QStringLiteral("--serial"), pty.b}, QStringLiteral("8.2"));
    ASSERT_TRUE(espera([&] { return core->visao().pesoBruto == QStringLiteral("8.200"); }, 20000));
    EXPECT_TRUE(ouvinte.conexoes.last());

    // Scale change: the network scale, weights reset until it speaks.
    core->trocaBalanca(1);
    EXPECT_EQ(core->balancaAtual(), 1);
    ASSERT_TRUE(espera([&] { return core->visao().pesoBruto == QStringLiteral("3.500"); }));
    EXPECT_TRUE(core->visao().confirmar);
    sim.kill();
    simRede.kill();
    sim.waitForFinished();
    simRede.waitForFinished();
}

} // namespace
