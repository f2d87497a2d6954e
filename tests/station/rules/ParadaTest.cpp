// Production stops: the idle timer and its automatic stop dated back, F12, the active order, the
// close rule, a stop left open taken over at the next start, one open stop per station.

#include "StationFixture.h"
#include "StationPlant.h"
#include "platform/db/DateTime.h"
#include "station/rules/ParadaProducao.h"

#include <QElapsedTimer>
#include <QThread>
#include <functional>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

constexpr double kOrdem = 7701;

struct Janela : ParadaListener {
    int vezes = 0;
    QStringList avisos;
    std::function<void()> aoMostrar; // what the operator does while the window shows
    void mostraParada() override {
        ++vezes;
        if (aoMostrar)
            aoMostrar();
    }
    void avisoParada(const QString& t) override { avisos << t; }
};

class Parada : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        test::semeiaOrdemCaixas(conn(), kOrdem, 7801, 10);
        conn().execute(QStringLiteral("UPDATE QELTA_PCP.PARAMETROS SET TEMPO_OCIOSO_CTRL_PARADAS = 2 "
                                      "WHERE CODIGO_EMPRESA = 1"));
    }
    // A box of this terminal on line 1 for the order, made on the production day.
    void caixaHoje(double ordem = kOrdem) {
        conn().execute(
            QStringLiteral("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                           "ID_TABELA_PCP, PRODUCAO, NOME_TERMINAL, ID_LINHA_PRODUCAO, DATA_PRODUCAO) "
                           "VALUES (98001, 'P98001', 1, :o, 1, :t, 1, :d)"),
            {{QStringLiteral("o"), ordem},
             {QStringLiteral("t"), QString::fromLatin1(kTerminal)},
             {QStringLiteral("d"), db::naive(test::diaDeProducao(conn()))}});
    }
    std::unique_ptr<ControleParada> controle(const QString& usuario, Janela& j, db::Connection* c = nullptr) {
        auto p = std::make_unique<ControleParada>(c ? *c : conn(), usuario, j);
        p->gerenciarParada(TPrograma::SaidaProducao, QStringLiteral(" ESTACAO-TESTE "), 1);
        return p;
    }
    db::ResultSet abertas() {
        return conn().execute(QStringLiteral(
            "SELECT ID_CONTROLE_PARADA_PRODUCAO, OPERADOR, ID_TABELA_PCP, ORIGEM_PARADA, DATA_HORA_INICIO, "
            "ID_LINHA_PRODUCAO FROM QELTA_PCP.CONTROLE_PARADA_PRODUCAO "
            "WHERE ESTACAO_TRABALHO = 'ESTACAO-TESTE' AND DATA_HORA_FINAL IS NULL"));
    }
    QDateTime agora() {
        return conn().execute(QStringLiteral("SELECT qelta_sysdate() AS A")).scalar().toDateTime();
    }
};

TEST(IntervaloOcioso, MinutesOrThirtySeconds) {
    const struct {
        QVariant minutos;
        int ms;
    } casos[] = {{QVariant(), 30000}, {0, 30000}, {-3, 30000}, {2, 120000}, {1.25, 75000}};
    for (const auto& c : casos)
        EXPECT_EQ(intervaloOcioso(c.minutos), c.ms) << c.minutos.toString().toStdString();
}

// Two idle minutes configured: the automatic stop starts two minutes before it was noticed.
TEST_P(Parada, AutomaticStopIsDatedBackByTheIdleTime) {
    caixaHoje();
    Janela j;
    auto p = controle(QStringLiteral("OPERADOR_A"), j);
    EXPECT_EQ(p->intervalo(), 120000);
    EXPECT_TRUE(p->timerOcioso().isActive());
    const QDateTime antes = agora();
    p->paradaAutomatica(); // what the idle timer does when it fires
    EXPECT_EQ(j.vezes, 1);
    EXPECT_TRUE(j.avisos.isEmpty());
    const db::ResultSet r = abertas();
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("OPERADOR_A"));
    EXPECT_EQ(r.rows[0][2].toDouble(), kOrdem);
    EXPECT_EQ(r.rows[0][3].toDouble(), 1);
    EXPECT_EQ(r.rows[0][5].toDouble(), 1);
    const qint64 atras = r.rows[0][4].toDateTime().secsTo(antes);
    EXPECT_GE(atras, 119);
    EXPECT_LE(atras, 122);
}

// The idle timer on a short interval: activity keeps putting it off; left alone, it stops.
TEST_P(Parada, ActivityPutsTheIdleStopOff) {
    caixaHoje();
    Janela j;
    auto p = controle(QStringLiteral("OPERADOR_A"), j);
    p->setIntervaloOcioso(400);
    p->atividade();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
        p->atividade();
    }
    EXPECT_EQ(j.vezes, 0);
    EXPECT_TRUE(abertas().rows.isEmpty());
    EXPECT_TRUE(espera([&] { return j.vezes == 1; }, 5000));
    EXPECT_EQ(abertas().rows.size(), 1);
}

// Without an active order nothing is recorded: F12 says why, the idle stop stays silent. A box
// of today of a closed order does not count either.
TEST_P(Parada, WithoutAnActiveOrderNoStopIsRecorded) {
    caixaHoje();
    conn().execute(QStringLiteral("UPDATE QELTA_PCP.TABELA_PCP SET DATA_ENCERRAMENTO = qelta_sysdate() "
                                  "WHERE ID_TABELA_PCP = :o"),
                   {{QStringLiteral("o"), kOrdem}});
    Janela j;
    auto p = controle(QStringLiteral("OPERADOR_A"), j);
    p->paradaAutomatica();
    EXPECT_TRUE(j.avisos.isEmpty());
    p->ativaParadaProducao();
    EXPECT_EQ(j.avisos, QStringList{QString::fromUtf8("ATENÇÃO! Não existe Ordem de Produção Ativa.")});
    EXPECT_EQ(j.vezes, 0);
    EXPECT_TRUE(abertas().rows.isEmpty());
}

// F12 on the current order starts now; the window only closes with a category and a reason, and
// closing records the end and the reason.
TEST_P(Parada, OperatorStopClosesOnlyWithCategoryAndReason) {
    caixaHoje();
    Janela j;
    auto p = controle(QStringLiteral("OPERADOR_A"), j);
    QList<bool> fechou;
    j.aoMostrar = [&] {
        EXPECT_TRUE(p->janelaVisivel());
        fechou << p->fechaJanela();
        p->escolheCategoria(1);
        fechou << p->fechaJanela();
        p->escolheMotivo(2);
        p->escolheCategoria(2); // another category: its reasons are to be chosen again
        fechou << p->fechaJanela();
        p->escolheMotivo(4);
        fechou << p->fechaJanela();
    };
    p->setIdTabelaPCP(kOrdem);
    const QDateTime antes = agora();
    p->ativaParadaProducao();
    EXPECT_EQ(fechou, (QList<bool>{false, false, false, true}));
    EXPECT_EQ(j.avisos.size(), 3);
    EXPECT_EQ(j.avisos.value(0), QString::fromUtf8("ATENÇÃO! É obrigatório informar o motivo da parada!"));
    EXPECT_TRUE(abertas().rows.isEmpty());
    const db::ResultSet r = conn().execute(QStringLiteral(
        "SELECT DATA_HORA_INICIO, DATA_HORA_FINAL, ID_CATEGORIA_PARADA_MOTIVO, ESTACAO_PARADA_ABERTA "
        "FROM QELTA_PCP.CONTROLE_PARADA_PRODUCAO WHERE ESTACAO_TRABALHO = 'ESTACAO-TESTE'"));
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_LE(std::abs(r.rows[0][0].toDateTime().secsTo(antes)), 2);
    EXPECT_TRUE(r.rows[0][1].toDateTime().isValid());
    EXPECT_EQ(r.rows[0][2].toDouble(), 4);
    EXPECT_FALSE(db::normalized(r.rows[0][3]).isValid());
    // The order asked for must be one with boxes of this terminal: another order has none.
    p->setIdTabelaPCP(1);
    p->ativaParadaProducao();
    EXPECT_EQ(j.vezes, 1);
}

// The application ended with the window showing: the next start shows the same stop with the
// new operator, from its own start.
TEST_P(Parada, StopLeftOpenIsTakenOverAtTheNextStart) {
    caixaHoje();
    Janela j1;
    auto p1 = controle(QStringLiteral("OPERADOR_A"), j1);
    p1->paradaAutomatica();
    ASSERT_EQ(abertas().rows.size(), 1);
    const QDateTime inicio = abertas().rows[0][4].toDateTime();
    p1.reset();

    Janela j2;
    QString operadorNaJanela;
    auto p2 = std::make_unique<ControleParada>(conn(), QStringLiteral("OPERADOR_B"), j2);
    j2.aoMostrar = [&] { operadorNaJanela = p2->parada().texto(QStringLiteral("OPERADOR")); };
    p2->gerenciarParada(TPrograma::SaidaProducao, QStringLiteral("ESTACAO-TESTE"), 1);
    EXPECT_EQ(j2.vezes, 1);
    EXPECT_EQ(operadorNaJanela, QStringLiteral("OPERADOR_B"));
    EXPECT_EQ(p2->dataInicial(), inicio);
    const db::ResultSet r = abertas();
    ASSERT_EQ(r.rows.size(), 1);
    EXPECT_EQ(r.rows[0][1].toString(), QStringLiteral("OPERADOR_B"));
}

// Two processes of one station start together and both find no stop: the second to open one
// gets the first's stop, never a second open stop.
TEST_P(Parada, TwoProcessesOfAStationShareOneOpenStop) {
    caixaHoje();
    auto outra = db().openAnother();
    Janela j1, j2;
    auto p1 = controle(QStringLiteral("OPERADOR_A"), j1);
    auto p2 = controle(QStringLiteral("OPERADOR_B"), j2, outra.get());
    double id1 = 0, id2 = 0;
    j1.aoMostrar = [&] { id1 = p1->parada().numero(QStringLiteral("ID")); };
    j2.aoMostrar = [&] { id2 = p2->parada().numero(QStringLiteral("ID")); };
    p1->ativaParadaProducao();
    p2->ativaParadaProducao();
    EXPECT_EQ(j1.vezes, 1);
    EXPECT_EQ(j2.vezes, 1);
    EXPECT_TRUE(j2.avisos.isEmpty()) << j2.avisos.join(QLatin1Char('|')).toStdString();
    EXPECT_GT(id1, 0);
    EXPECT_EQ(id2, id1);
    EXPECT_EQ(abertas().rows.size(), 1);
}

QELTA_BOTH_BACKENDS(Parada);

} // namespace
