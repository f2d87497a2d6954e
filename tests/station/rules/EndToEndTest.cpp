// The station from end to end: the scale simulator on a pseudo-terminal, the station core logged
// in with a product typed, automatic weighing, the label at the printer sink byte-exact and the
// box row in the database; a run of boxes to the item's quantity; and the one-box-per-weighing
// guarantee while a label prints.

#include "EntraLinha.h"
#include "StationFixture.h"
#include "ServidorProprio.h"
#include "StationPlant.h"
#include "ImpressoraTeste.h"
#include "labels/GeraEtiqueta.h"
#include "labels/PrinterPort.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

constexpr double kOrdem = 9800;
constexpr double kLayout = 9800;

// Every message in order; those of the station's message box also on their own.
struct Ouvinte : test::OuvinteMensagens {
    QStringList caixa;
    int mensagem(const MensagemEstacao& m) override {
        caixa << m.texto;
        return OuvinteMensagens::mensagem(m);
    }
};

// The messages that tell of a session to the server that went away.
int sessoesPerdidas(const QStringList& mensagens) {
    static const QRegularExpression perdida(
        QStringLiteral("server closed the connection|terminating connection|no connection to the server|"
                       "connection to server|could not connect|shutting down"),
        QRegularExpression::CaseInsensitiveOption);
    return int(std::count_if(mensagens.begin(), mensagens.end(),
                             [](const QString& m) { return perdida.match(m).hasMatch(); }));
}

// The station on the plant of its base: the shared test databases (both backends) or a
// PostgreSQL server of the test's own.
template <class Base> class EndToEndOn : public test::StationTestOn<Base> {
    using B = test::StationTestOn<Base>;

protected:
    using B::conn;
    using B::criaOperador;
    using B::criaTerminal;
    using B::iniciaSimulador;
    using B::kSenha;
    using B::kTerminal;

    void SetUp() override {
        B::SetUp();
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, kLayout, 200);
    }
    void TearDown() override {
        if (simulador.state() != QProcess::NotRunning) {
            simulador.write("q\n");
            simulador.waitForFinished(3000);
            simulador.kill();
            simulador.waitForFinished();
        }
        core.reset();
        login.reset();
        B::TearDown();
    }

    void run(const QString& sql, const db::Params& p = {}) { conn().execute(sql, p); }
    QDate hoje() { return test::diaDeProducao(conn()); }

    // The scale on a pseudo-terminal, the operator logged in on the boning line, production
    // started and the product typed; the labels go to `porta` (the sink on a pseudo-terminal
    // when empty).
    bool abre(bool automatica = true, const QString& porta = QString()) {
        if (!automatica)
            run(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET IMPRESSAO_AUTOMATICA_PRODUCAO = 0 WHERE "
                               "CODIGO_EMPRESA = 1"));
        criaTerminal({balanca.a});
        // The label printer speaks with the terminal's serial settings: no parity.
        run(QStringLiteral(
            "UPDATE QELTA_PCP.PARAMETRO_BALANCA SET PARIDADE = 'Nenhum' WHERE ID_PARAMETRO_BALANCA = 900"));
        const QString operador = criaOperador();
        test::operadorDoLote(conn(), kOrdem, operador);
        login = test::entraNaLinha(conn(), operador, kTerminal, kSenha);
        if (!login)
            return false;
        login->portaImpressora = porta.isEmpty() ? impressora.porta : porta;
        core = std::make_unique<EstacaoCore>(conn(), *login, ouvinte);
        if (!core->inicia())
            return false;
        iniciaSimulador(
            simulador,
            {QStringLiteral("--serial"), balanca.b, QStringLiteral("--interval"), QStringLiteral("10")},
            QStringLiteral("0"));
        core->executa(Acao::Producao);
        core->caixa.produto = QStringLiteral("1001");
        core->entraProduto();
        return core->vIdTabelaPcP == kOrdem;
    }
    // The simulator: an empty platform, then a box of `peso` kg settling.
    void pesa(double peso) {
        simulador.write("~0\n");
        espera([&] { return core->visao().pesoBruto == QStringLiteral("0.000"); }, 3000);
        simulador.write(QByteArray::number(peso, 'f', 3) + "\n");
    }
    int caixas() {
        return conn()
            .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
                     {{QStringLiteral("o"), kOrdem}})
            .scalar()
            .toInt();
    }
    QByteArray rotulos() { return test::rotulosOrdem(conn(), kOrdem); }

    test::PtyPair balanca;
    test::Impressora impressora;
    QProcess simulador;
    Ouvinte ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
class EndToEnd : public EndToEndOn<test::BothBackends> {};
QELTA_BOTH_BACKENDS(EndToEnd);

// One box weighed automatically: its label byte-exact at the printer and its row as the job
// said; then 200 boxes to the item's quantity, and the next stable weight closes the item.
TEST_P(EndToEnd, AutomaticWeighingToTheItemsQuantity) {
    ASSERT_FALSE(impressora.porta.isEmpty());
    ASSERT_TRUE(abre()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(core->visao().pesagemAutomatica);

    pesa(12.345);
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 1; }))
        << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(core->validou);
    ASSERT_TRUE(espera([&] { return impressora.recebido().size() >= rotulos().size(); }));
    const QByteArray primeiro = rotulos();
    EXPECT_EQ(impressora.recebido(), primeiro);
    EXPECT_TRUE(primeiro.startsWith("^XA^FD"));
    EXPECT_TRUE(primeiro.contains("007|" + QByteArray(kTerminal))); // factory 7 after the number

    const db::ResultSet r = conn().execute(
        QStringLiteral("SELECT PESO, TARA_TOTAL, DATA_PRODUCAO, DATA_IMPRESSA, DATA_VALIDADE, DATA_ETIQUETA, ID_TABELA_PCP, "
                       "ID_ITEM_TABELA_PCP, SEQUENCIAL_PRODUTO, PRODUCAO, ESPECIE_MOVIMENTO, NOME_TERMINAL, "
                       "ID_LINHA_PRODUCAO FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    ASSERT_EQ(r.rows.size(), 1);
    const Registro caixa(r, 0);
    EXPECT_NEAR(caixa.numero(QStringLiteral("PESO")), 12.345 - core->caixa.p_tara, 0.0005);
    EXPECT_NEAR(caixa.numero(QStringLiteral("TARA_TOTAL")), core->caixa.p_tara, 0.0005);
    const QDate dia = hoje();
    EXPECT_EQ(db::normalized(caixa.valor(QStringLiteral("DATA_PRODUCAO"))).toDateTime().date(), dia);
    EXPECT_EQ(db::normalized(caixa.valor(QStringLiteral("DATA_IMPRESSA"))).toDateTime().date(), core->p_data);
    EXPECT_GT(db::normalized(caixa.valor(QStringLiteral("DATA_VALIDADE"))).toDateTime().date(), dia);
    // Recorded at the server's time: the summary and the last-box lookup order by it.
    EXPECT_EQ(db::normalized(caixa.valor(QStringLiteral("DATA_ETIQUETA"))).toDateTime().date(),
              conn().execute(QStringLiteral("SELECT qelta_sysdate()")).scalar().toDateTime().date());
    EXPECT_EQ(caixa.numero(QStringLiteral("ID_TABELA_PCP")), kOrdem);
    EXPECT_EQ(caixa.numero(QStringLiteral("ID_ITEM_TABELA_PCP")), kOrdem);
    EXPECT_EQ(caixa.numero(QStringLiteral("SEQUENCIAL_PRODUTO")), 1);
    EXPECT_EQ(caixa.numero(QStringLiteral("PRODUCAO")), 1);
    EXPECT_EQ(caixa.texto(QStringLiteral("ESPECIE_MOVIMENTO")), QStringLiteral("PRD"));
    EXPECT_EQ(caixa.texto(QStringLiteral("NOME_TERMINAL")), QString::fromLatin1(kTerminal));
    EXPECT_EQ(caixa.numero(QStringLiteral("ID_LINHA_PRODUCAO")), 1);

    // The rest of the item, each box of another weight.
    for (int i = 2; i <= 200; ++i) {
        pesa(10 + (i % 37) * 0.125);
        ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == i; })) << "caixa " << i;
        ASSERT_TRUE(core->validou) << "caixa " << i << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(caixas(), 200);
    ASSERT_TRUE(espera([&] { return impressora.recebido().size() >= rotulos().size(); }));
    EXPECT_EQ(impressora.recebido(), rotulos());
    EXPECT_EQ(conn()
                  .execute(QStringLiteral("SELECT COUNT(DISTINCT NUMERO_CAIXA) FROM QELTA_PCP.LOTE_ENTRADA "
                                          "WHERE ID_TABELA_PCP = :o"),
                           {{QStringLiteral("o"), kOrdem}})
                  .scalar()
                  .toInt(),
              200);
    // The next stable weight finds the quantity reached: the item is closed and no box is made.
    pesa(11);
    ASSERT_TRUE(espera([&] {
        return conn()
                   .execute(
                       QStringLiteral(
                           "SELECT SITUACAO FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_ITEM_TABELA_PCP = :o"),
                       {{QStringLiteral("o"), kOrdem}})
                   .scalar()
                   .toString() == QLatin1String("C");
    }));
    test::espera([] { return false; }, 300);
    EXPECT_EQ(caixas(), 200);
    EXPECT_EQ(
        conn()
            .execute(QStringLiteral("SELECT SITUACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :o"),
                     {{QStringLiteral("o"), kOrdem}})
            .scalar()
            .toString(),
        QStringLiteral("C"));
}

// What the item dialog sets and no other screen can, the freezing days and the sex, reaches the
// box and its label.
TEST_P(EndToEnd, TheItemsFreezingDaysAndSexArePrinted) {
    ASSERT_FALSE(impressora.porta.isEmpty());
    run(QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET DIAS_CONGELAMENTO = 30, SEXO = 'F' "
                       "WHERE ID_ITEM_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    run(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP SET SQL = 'SELECT L.NUMERO_CAIXA, L.NOME_TERMINAL, L.SEXO, "
                       "L.DATA_CONGELAMENTO FROM QELTA_PCP.LOTE_ENTRADA L WHERE L.NUMERO_CAIXA = :NUMERO_CAIXA' "
                       "WHERE ID_LAYOUT_EXP = :l"),
        {{QStringLiteral("l"), kLayout}});
    // The closing text moves to the end; the sex and the freezing date go before it.
    run(QStringLiteral("UPDATE QELTA_VEN.LAYOUT_EXP_CAMPO SET ORDEM = 9 WHERE ID_LAYOUT_EXP_CAMPO = :c"),
        {{QStringLiteral("c"), kLayout * 100 + 4}});
    const struct {
        int ordem;
        const char* tipo;
        const char* conteudo;
        const char* formato;
    } campos[] = {{6, "T", "|", nullptr}, {7, "V", "SEXO", nullptr}, {8, "V", "DATA_CONGELAMENTO", "DD/MM/YYYY"}};
    for (const auto& c : campos)
        run(QStringLiteral("INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, "
                           "ORDEM, TIPO, CONTEUDO, FORMATO) VALUES (:id, :r, :o, :t, :c, :f)"),
            {{QStringLiteral("id"), kLayout * 100 + c.ordem},
             {QStringLiteral("r"), kLayout},
             {QStringLiteral("o"), c.ordem},
             {QStringLiteral("t"), QString::fromLatin1(c.tipo)},
             {QStringLiteral("c"), QString::fromLatin1(c.conteudo)},
             {QStringLiteral("f"), c.formato ? QVariant(QString::fromLatin1(c.formato)) : QVariant()}});
    ASSERT_TRUE(abre()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    pesa(12.5);
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 1; }))
        << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    const db::ResultSet r = conn().execute(
        QStringLiteral("SELECT NUMERO_CAIXA, NOME_TERMINAL, SEXO, DATA_CONGELAMENTO, DATA_PRODUCAO FROM "
                       "QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    ASSERT_EQ(r.rows.size(), 1);
    const QDate producao = db::normalized(r.value(0, QStringLiteral("DATA_PRODUCAO"))).toDateTime().date();
    EXPECT_EQ(r.value(0, QStringLiteral("SEXO")).toString(), QStringLiteral("F"));
    EXPECT_EQ(db::normalized(r.value(0, QStringLiteral("DATA_CONGELAMENTO"))).toDateTime().date(),
              producao.addDays(30));
    const QByteArray esperado = ("^XA^FD" + r.value(0, QStringLiteral("NUMERO_CAIXA")).toString() + "|" +
                                 r.value(0, QStringLiteral("NOME_TERMINAL")).toString() + "|F" +
                                 producao.addDays(30).toString(QStringLiteral("dd/MM/yyyy")) + "^FS^XZ\r\n")
                                    .toUtf8();
    ASSERT_TRUE(espera([&] { return impressora.recebido().size() >= esperado.size(); }));
    EXPECT_EQ(impressora.recebido(), esperado);
}

// While a label prints (held here by the print lock), F5 pressed again and again and a scale
// repeating its stable frame confirm nothing more, and the station keeps taking weights; once
// the job reports, the box on the scale is not confirmed a second time.
TEST_P(EndToEnd, OneBoxPerWeighingWhileALabelPrints) {
    for (const bool automatica : {true, false}) {
        SCOPED_TRACE(automatica ? "automatic" : "F5");
        if (!automatica) {
            core.reset();
            login.reset();
            simulador.kill();
            simulador.waitForFinished();
            run(QStringLiteral(
                "DELETE FROM QELTA_PCP.PARAMETRO_BALANCA_ITEM WHERE ID_PARAMETRO_BALANCA = 900"));
            run(QStringLiteral("DELETE FROM QELTA_PCP.PARAMETRO_BALANCA WHERE ID_PARAMETRO_BALANCA = 900"));
            run(QStringLiteral("DELETE FROM QELTA_PCP.BALANCA WHERE ID_BALANCA = 900"));
        }
        const int antes = caixas();
        ASSERT_TRUE(abre(automatica));
        ASSERT_EQ(core->visao().pesagemAutomatica, automatica);
        {
            QMutexLocker trava(&labels::printLock());
            pesa(15.5);
            if (!automatica) {
                ASSERT_TRUE(espera([&] {
                    return core->visao().pesoBruto == QStringLiteral("15.500") && core->visao().confirmar;
                }));
                core->teclaPressionada(Qt::Key_F5, Qt::NoModifier);
            }
            ASSERT_TRUE(espera([&] { return core->caixaEmImpressao(); }));
            for (int i = 0; i < 40; ++i) {
                core->teclaPressionada(Qt::Key_F5, Qt::NoModifier);
                core->executa(Acao::Confirmar);
                espera([] { return false; }, 10); // stable frames keep coming
            }
            EXPECT_FALSE(core->visao().confirmar);
            EXPECT_EQ(core->visao().pesoBruto, QStringLiteral("15.500")); // weights still shown
            EXPECT_EQ(core->caixasIniciadas(), 1);
        }
        ASSERT_TRUE(espera([&] { return !core->caixaEmImpressao(); }));
        for (int i = 0; i < 20; ++i) {
            core->teclaPressionada(Qt::Key_F5, Qt::NoModifier);
            espera([] { return false; }, 10);
        }
        EXPECT_EQ(core->caixasIniciadas(), 1);
        EXPECT_EQ(caixas(), antes + 1) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(core->validou);
    }
}

// A network printer that stops reading and reads again. The labels the system could still hand
// over count as printed; the first that times out is undone, the station says the printer is
// not accepting and confirms no box while it does not read; once it reads again the confirmation
// comes back, the box that waited on the scale is weighed again, and the printer ends up with
// exactly the labels of the box rows: no fragment of the undone box, nothing glued.
TEST_P(EndToEnd, APrinterThatStopsReadingAndReadsAgain) {
    test::Impressora rede(true);
    ASSERT_FALSE(rede.porta.isEmpty());
    labels::setPortWriteTimeout(1000);
    const auto volta = qScopeGuard([] { labels::setPortWriteTimeout(10000); });
    ASSERT_TRUE(abre(true, rede.porta)) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    pesa(12.5);
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 1; }));
    ASSERT_TRUE(core->validou) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();

    rede.para();
    int n = 1;
    while (n < 8 && !core->impressoraParada()) {
        ++n;
        pesa(10 + n * 0.25);
        ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == n; }, 20000)) << "caixa " << n;
    }
    ASSERT_TRUE(core->impressoraParada()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(core->validou);
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_EQ(caixas(), n - 1) << "the box whose label timed out is undone";
    EXPECT_EQ(ouvinte.mensagens.filter(QString::fromUtf8("não está aceitando")).size(), 1)
        << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();

    // While the printer does not read, a box settling on the scale is not confirmed.
    pesa(14);
    espera([] { return false; }, 2500);
    EXPECT_EQ(core->caixasIniciadas(), n);
    EXPECT_FALSE(core->visao().confirmar);
    EXPECT_TRUE(core->impressoraParada());

    rede.le();
    ASSERT_TRUE(espera([&] { return !core->impressoraParada(); }, 15000));
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == n + 1; }, 15000))
        << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(core->validou);
    pesa(15);
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == n + 2; }));
    EXPECT_TRUE(core->validou);
    EXPECT_EQ(caixas(), n + 1);
    ASSERT_TRUE(espera([&] { return rede.recebido().size() >= rotulos().size(); }));
    EXPECT_EQ(rede.recebido(), rotulos());
}

// Closing the station while its label job waits for the printer: the station does not wait for
// the job, and the job, left alone, finishes its box and its label without reaching the closed
// station.
TEST_P(EndToEnd, ClosingWhileALabelPrintsLeavesTheJobToFinishAlone) {
    ASSERT_TRUE(abre());
    std::shared_ptr<labels::TGeraEtiquetaTesteira> job;
    {
        QMutexLocker trava(&labels::printLock());
        pesa(12.5);
        ASSERT_TRUE(espera([&] { return core->caixaEmImpressao(); }));
        job = core->v_gera_etiqueta;
        ASSERT_TRUE(job);
        QElapsedTimer relogio;
        relogio.start();
        core.reset();
        EXPECT_LT(relogio.elapsed(), 5000);
    }
    ASSERT_TRUE(espera([&] { return job->processoTerminado(); }));
    espera([] { return false; }, 200); // the job's last calls reach the listener it kept
    EXPECT_TRUE(job->retornoValidacaoTesteira()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(caixas(), 1);
    ASSERT_TRUE(espera([&] { return impressora.recebido().size() >= rotulos().size(); }));
    EXPECT_EQ(impressora.recebido(), rotulos());
    EXPECT_TRUE(ouvinte.mensagens.isEmpty()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
}

// The station's own session is cut while a label waits for the printer: the job finishes its box
// and label on its own session; the station's refreshes after the box fail, the loss is told once
// in the message box with the confirmation off, and the station opens its session again by
// itself, says so and makes boxes again without a new login.
TEST_P(EndToEnd, ALostSessionIsToldOnceAndTheStationComesBack) {
    if (GetParam() == db::Backend::Sqlite)
        GTEST_SKIP() << "an embedded plant has no server to lose";
    ASSERT_TRUE(abre());
    pesa(12.5);
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 1; }));
    auto outra = db().openAnother();
    const QVariant pid = conn().execute(QStringLiteral("SELECT pg_backend_pid() AS PID")).scalar();
    {
        QMutexLocker trava(&labels::printLock());
        pesa(13.5);
        ASSERT_TRUE(espera([&] { return core->caixaEmImpressao(); }));
        outra->execute(QStringLiteral("SELECT pg_terminate_backend(CAST(:p AS INTEGER))"),
                       {{QStringLiteral("p"), pid}});
        ASSERT_TRUE(espera([&] {
            return outra
                       ->execute(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = CAST(:p AS INTEGER)"),
                                 {{QStringLiteral("p"), pid}})
                       .scalar()
                       .toInt() == 0;
        }));
    }
    ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 2; }));
    ASSERT_TRUE(espera([&] { return !core->sessaoPerdida(); }, 10000));
    for (int i = 0; i < 2; ++i) {
        pesa(14 + i);
        ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == 3 + i; })) << "caixa " << 3 + i;
    }
    const std::string todas = ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sessoesPerdidas(ouvinte.caixa), 1) << todas;
    EXPECT_EQ(sessoesPerdidas(ouvinte.mensagens), 1) << todas;
    EXPECT_EQ(ouvinte.mensagens.filter(QStringLiteral("restabelecida")).size(), 1) << todas;
    EXPECT_NE(conn().execute(QStringLiteral("SELECT pg_backend_pid() AS PID")).scalar(), pid);
    // Every box whole, with its label.
    EXPECT_EQ(outra
                  ->execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
                            {{QStringLiteral("o"), kOrdem}})
                  .scalar()
                  .toInt(),
              4);
    const QByteArray esperado = test::rotulosOrdem(*outra, kOrdem);
    ASSERT_TRUE(espera([&] { return impressora.recebido().size() >= esperado.size(); }));
    EXPECT_EQ(impressora.recebido(), esperado);
}

// The whole server on a PostgreSQL of the test's own, stopped abruptly in a run of boxes.
class EndToEndServidorProprio : public EndToEndOn<test::ServidorProprio> {};
INSTANTIATE_TEST_SUITE_P(, EndToEndServidorProprio, ::testing::Values(db::Backend::Postgres),
                         [](const auto&) { return std::string("PostgreSQL"); });

// The server goes down in the middle of a run of boxes and weighings go on: the station stays
// up and tells the server's message once; back up, the station comes back by itself and boxes
// go on; every label the printer received has its row and no number repeats.
TEST_P(EndToEndServidorProprio, TheServerStopsInARunOfBoxes) {
    ASSERT_FALSE(impressora.porta.isEmpty());
    ASSERT_TRUE(abre()) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    for (int i = 1; i <= 3; ++i) {
        pesa(10 + i * 0.25);
        ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == i; })) << "caixa " << i;
    }
    // The next box is under way when the server stops.
    pesa(11.5);
    espera([&] { return core->caixaEmImpressao(); }, 2000);
    ASSERT_TRUE(servidor().para()) << servidor().erro().toStdString();
    for (int i = 0; i < 4; ++i) {
        pesa(12 + i * 0.5);
        espera([] { return false; }, 400);
    }
    ASSERT_TRUE(espera([&] { return !core->caixaEmImpressao(); }));
    EXPECT_TRUE(core->sessaoPerdida());
    EXPECT_EQ(sessoesPerdidas(ouvinte.caixa), 1) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(sessoesPerdidas(ouvinte.mensagens), 1) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();

    // Back up: the station finds it by itself and boxes go on.
    ASSERT_TRUE(servidor().inicia()) << servidor().erro().toStdString();
    ASSERT_TRUE(espera([&] { return !core->sessaoPerdida(); }, 15000));
    const int antes = core->caixasConcluidas();
    for (int i = 1; i <= 2; ++i) {
        pesa(13 + i * 0.5);
        ASSERT_TRUE(espera([&] { return core->caixasConcluidas() == antes + i; })) << "caixa " << i;
    }
    EXPECT_EQ(sessoesPerdidas(ouvinte.caixa), 1) << ouvinte.mensagens.join(QLatin1Char('|')).toStdString();

    // Each label printed is a box on the server.
    auto depois = db().openAnother();
    QSet<QString> linhas;
    for (const auto& r : depois
                             ->execute(QStringLiteral("SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA "
                                                      "WHERE ID_TABELA_PCP = :o"),
                                       {{QStringLiteral("o"), kOrdem}})
                             .rows)
        linhas.insert(r[0].toString());
    espera([] { return false; }, 300); // the last bytes reach the sink
    const QByteArray recebido = impressora.recebido();
    int impressos = 0;
    QSet<QString> numeros;
    for (QByteArray r : recebido.split('^')) {
        // "^XA^FD<box>|<terminal>^FS^XZ": the box number follows "FD".
        if (!r.startsWith("FD"))
            continue;
        ++impressos;
        const QString numero = QString::fromLatin1(r.mid(2, r.indexOf('|') - 2));
        EXPECT_TRUE(linhas.contains(numero)) << "label without its row: " << numero.toStdString();
        EXPECT_FALSE(numeros.contains(numero)) << "number printed twice: " << numero.toStdString();
        numeros.insert(numero);
    }
    EXPECT_GE(impressos, 5);
    EXPECT_GE(linhas.size(), 5);
    EXPECT_LE(linhas.size(), 6);
}

} // namespace
