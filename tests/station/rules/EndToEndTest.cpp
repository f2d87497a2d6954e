// The station from end to end: the scale simulator on a pseudo-terminal, the station core logged
// in with a product typed, automatic weighing, the label at the printer sink byte-exact and the
// box row in the database; a run of boxes to the item's quantity; and the one-box-per-weighing
// guarantee while a label prints.

#include "StationFixture.h"
#include "StationPlant.h"
#include "labels/PrinterPort.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QDir>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>

using namespace qelta;
using namespace qelta::station;
using test::espera;

namespace {

constexpr double kOrdem = 9800;
constexpr double kLayout = 9800;

using Ouvinte = test::OuvinteMensagens;

// The printer: qelta-printer-sink on a pseudo-terminal of its own (or on a TCP port of
// 127.0.0.1, one job per connection, told to stop reading and to read again), keeping each job
// in a file.
class Impressora {
public:
    explicit Impressora(bool rede = false) {
        m_sink.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("--dir"), m_dir.path()};
        if (rede)
            args << QStringLiteral("--tcp") << QStringLiteral("0") << QStringLiteral("--control")
                 << QStringLiteral("--backlog") << QStringLiteral("1");
        else
            args << QStringLiteral("--pty") << QStringLiteral("--idle") << QStringLiteral("30");
        m_sink.start(QStringLiteral(QELTA_PRINTER_SINK), args);
        m_sink.waitForStarted();
        const QByteArray marca = rede ? "tcp " : "pty ";
        espera([&] {
            m_saida += m_sink.readAll();
            return m_saida.contains(marca) && m_saida.indexOf('\n', m_saida.indexOf(marca)) > 0;
        });
        for (const QByteArray& l : m_saida.split('\n'))
            if (l.startsWith(marca))
                porta = QString::fromLocal8Bit(l.mid(4).trimmed());
    }
    // The printer stops taking data, and takes it again.
    void para() { comando("stop\n", "stopped"); }
    void le() { comando("read\n", "reading"); }
    ~Impressora() {
        m_sink.terminate();
        m_sink.waitForFinished(5000);
    }
    // Every job received so far, in order.
    QByteArray recebido() const {
        QByteArray tudo;
        QDir d(m_dir.path());
        for (const QString& f : d.entryList({QStringLiteral("job-*.prn")}, QDir::Files, QDir::Name)) {
            QFile arq(d.filePath(f));
            if (arq.open(QIODevice::ReadOnly))
                tudo += arq.readAll();
        }
        return tudo;
    }
    QString porta;

private:
    void comando(const QByteArray& c, const QByteArray& resposta) {
        const qsizetype antes = m_saida.count(resposta);
        m_sink.write(c);
        espera([&] {
            m_saida += m_sink.readAll();
            return m_saida.count(resposta) > antes;
        });
    }
    QTemporaryDir m_dir;
    QProcess m_sink;
    QByteArray m_saida;
};

class EndToEnd : public test::StationTest {
protected:
    void SetUp() override {
        test::StationTest::SetUp();
        if (IsSkipped())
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
        test::StationTest::TearDown();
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
        login = std::make_unique<LoginEstacao>(conn(), operador, QString::fromLatin1(kTerminal));
        login->mostra();
        for (int i = 0; i < login->linhas().size(); ++i)
            if (login->linhas()[i].texto(QStringLiteral("DESCRICAO")) == QLatin1String("DESOSSA BOVINOS"))
                login->selecionaLinha(i);
        if (login->ok(QString::fromLatin1(kSenha)) != LoginEstacao::Resultado::Ok)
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
    Impressora impressora;
    QProcess simulador;
    Ouvinte ouvinte;
    std::unique_ptr<LoginEstacao> login;
    std::unique_ptr<EstacaoCore> core;
};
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
    Impressora rede(true);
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

} // namespace
