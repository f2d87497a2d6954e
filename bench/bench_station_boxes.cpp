// Boxes confirmed by station cores against one PostgreSQL plant (QELTA_TEST_PG; start the server
// with fsync on: `PG_CLUSTER_FSYNC=on pg_cluster_start`). Each station is a process of its own
// with its own session: logged in on the boning line, product typed, automatic weighing; scale
// frames are handed to its weighing engine one box after the other and each label goes to a
// pseudo-terminal the station reads back.
//
//   bench_station_boxes [seconds]        1 and then 8 stations for `seconds` each (default 20):
//                                        sustained boxes/s, median and p99 box time (stable
//                                        frame to the label job's result), and the checks: no
//                                        box number repeated, no box lost, every label its row's
//   bench_station_boxes --shift [boxes]  one station, `boxes` boxes (default 40000) as a compressed
//                                        8-hour shift: resident memory at start, middle and end
#include "BenchPlant.h"
#include "StationPlant.h"
#include "platform/db/PgConnection.h"
#include "platform/db/Schema.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qelta;
using namespace qelta::station;

namespace {

constexpr double kOrdem = 9800;
constexpr double kLayout = 9800;
const char* kBanco = "station_boxes";

void say(const QString& t) {
    std::fprintf(stdout, "%s\n", t.toUtf8().constData());
    std::fflush(stdout);
}

long rssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : f.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

QString terminal(int i) {
    return QStringLiteral("BENCH-%1").arg(i);
}

// The plant: schema, demo data, the order, a generic scale per terminal (no device: frames are
// handed to the engine) and the session user as an operator of every line.
QString preparaPlanta(int terminais) {
    auto c = openBenchPlant(db::Backend::Postgres, QLatin1String(kBanco));
    if (!c)
        return {};
    db::Schema::loadDemo(*c);
    test::semeiaOrdemCaixas(*c, kOrdem, kLayout, 0);
    const QString usuario = c->execute(QStringLiteral("SELECT qelta_user()")).scalar().toString().toUpper();
    if (c->execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_RH.FUNCIONARIO WHERE USERNAME = :u"),
                   {{QStringLiteral("u"), usuario}})
            .scalar()
            .toInt() == 0)
        c->execute(QStringLiteral(
                       "INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME) "
                       "SELECT COALESCE(MAX(ID_FUNCIONARIO), 0) + 1, 'BENCH', :u FROM QELTA_RH.FUNCIONARIO"),
                   {{QStringLiteral("u"), usuario}});
    c->execute(
        QStringLiteral("UPDATE QELTA_RH.FUNCIONARIO SET IMPRIMIR_ETIQUETA_DESOSSA = 1 WHERE USERNAME = :u"),
        {{QStringLiteral("u"), usuario}});
    c->execute(
        QStringLiteral("INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) "
                       "SELECT ID_LINHA_PRODUCAO, CAST(:u AS VARCHAR(30)) FROM QELTA_PCP.LINHA_PRODUCAO "
                       "WHERE NOT EXISTS (SELECT 1 "
                       "FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO X WHERE X.ID_LINHA_PRODUCAO = "
                       "QELTA_PCP.LINHA_PRODUCAO.ID_LINHA_PRODUCAO AND X.USUARIO = CAST(:u AS VARCHAR(30)))"),
        {{QStringLiteral("u"), usuario}});
    test::operadorDoLote(*c, kOrdem, usuario);
    c->execute(QStringLiteral(
        "INSERT INTO QELTA_PCP.BALANCA (ID_BALANCA, NOME_MODELO_BALANCA) VALUES (900, 'Generica')"));
    for (int i = 1; i <= terminais; ++i) {
        c->execute(
            QStringLiteral(
                "INSERT INTO QELTA_PCP.PARAMETRO_BALANCA (ID_PARAMETRO_BALANCA, CODIGO_EMPRESA, "
                "ESTACAO, BALANCA, CARACTER_ESTAB, NUMERO_DECIMAIS, BITS_SEGUNDOS, BITS_DADOS, "
                "BITS_PARADA, INICIO_STRING, FIM_STRING, POSICOES_PESO, POSICOES_ESTAB, "
                "TAMANHO_STRING, UTILIZA_ESTABILIZACAO_BALANCA, PARIDADE) VALUES (:id, 1, :t, 'Terminal', "
                "'S', 3, 9600, 8, 1, 91, 93, 3, 2, 6, 1, 'Nenhum')"),
            {{QStringLiteral("id"), 900 + i}, {QStringLiteral("t"), terminal(i)}});
        c->execute(
            QStringLiteral("INSERT INTO QELTA_PCP.PARAMETRO_BALANCA_ITEM (ID_PARAMETRO_BALANCA_ITEM, "
                           "ID_PARAMETRO_BALANCA, ID_BALANCA, DESCRICAO_BALANCA, PADRAO, PORTA, COMUNICACAO) "
                           "VALUES (:id, :id, 900, 'B', 1, '/dev/nao-existe', 'S')"),
            {{QStringLiteral("id"), 900 + i}});
    }
    c->execute(QStringLiteral("ANALYZE"));
    return qEnvironmentVariable("QELTA_TEST_PG") + QStringLiteral(" dbname=qelta_bench_") +
           QLatin1String(kBanco);
}

// The station's printer: a pseudo-terminal whose other end a thread reads into a file (kept out
// of the station's memory, which the shift run measures).
class Impressora {
public:
    Impressora() {
        m_fd = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(m_fd);
        ::unlockpt(m_fd);
        porta = QString::fromLocal8Bit(::ptsname(m_fd));
        // The other end is held open too: a master whose slave is closed polls as hung up at
        // once, and the reader would spin between the station's print jobs.
        m_escravo = ::open(::ptsname(m_fd), O_RDWR | O_NOCTTY);
        m_arquivo = std::tmpfile();
        m_t = std::thread([this] {
            char buf[8192];
            while (!m_parar) {
                pollfd p{m_fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n > 0) {
                    std::lock_guard l(m_m);
                    std::fwrite(buf, 1, size_t(n), m_arquivo);
                    m_tamanho += n;
                }
            }
        });
    }
    ~Impressora() {
        m_parar = true;
        m_t.join();
        ::close(m_escravo);
        ::close(m_fd);
        std::fclose(m_arquivo);
    }
    qint64 tamanho() {
        std::lock_guard l(m_m);
        return m_tamanho;
    }
    QByteArray dados() {
        std::lock_guard l(m_m);
        std::fflush(m_arquivo);
        QByteArray d(m_tamanho, Qt::Uninitialized);
        std::rewind(m_arquivo);
        const size_t lidos = std::fread(d.data(), 1, size_t(d.size()), m_arquivo);
        std::fseek(m_arquivo, 0, SEEK_END);
        d.truncate(qsizetype(lidos));
        return d;
    }
    QString porta;

private:
    int m_fd = -1, m_escravo = -1;
    std::FILE* m_arquivo = nullptr;
    qint64 m_tamanho = 0;
    std::thread m_t;
    std::atomic<bool> m_parar{false};
    std::mutex m_m;
};

template <class F> bool espera(F cond, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer despertador;
    despertador.start(50);
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct Silencioso : EstacaoListener {
    QString ultima;
    std::function<void()> aoAtualizar; // the station announced a change
    void atualiza() override {
        if (aoAtualizar)
            aoAtualizar();
    }
    void mensagemGrande(const QString& t, int, bool) override { ultima = t; }
    void aviso(const QString&, const QString& t) override { ultima = t; }
    void erro(const QString& t) override { ultima = t; }
};

// One station: boxes until `segundos` passed or `caixas` were made. Prints its figures.
int estacao(const QString& banco, int indice, double segundos, int caixas, bool memoria) {
    auto c = db::Connection::openPostgres(banco);
    const QString usuario = c->execute(QStringLiteral("SELECT qelta_user()")).scalar().toString().toUpper();
    LoginEstacao login(*c, usuario, terminal(indice));
    login.mostra();
    for (int i = 0; i < login.linhas().size(); ++i)
        if (login.linhas()[i].texto(QStringLiteral("DESCRICAO")) == QLatin1String("DESOSSA BOVINOS"))
            login.selecionaLinha(i);
    if (login.ok(QString()) != LoginEstacao::Resultado::Ok) {
        say(QStringLiteral("erro login: ") + login.mensagem);
        return 1;
    }
    Impressora impressora;
    login.portaImpressora = impressora.porta;
    Silencioso ouvinte;
    EstacaoCore core(*c, login, ouvinte);
    if (!core.inicia()) {
        say(QStringLiteral("erro inicia: ") + ouvinte.ultima);
        return 1;
    }
    core.executa(Acao::Producao);
    core.caixa.produto = QStringLiteral("1001");
    core.entraProduto();
    if (core.vIdTabelaPcP != kOrdem || !core.visao().pesagemAutomatica) {
        say(QStringLiteral("erro produto: ") + ouvinte.ultima);
        return 1;
    }
    std::vector<qint64> tempos;
    tempos.reserve(caixas > 0 ? size_t(caixas) : 100000);
    QElapsedTimer relogio, caixa;
    relogio.start();
    const quint64 comandosInicio = db::PgConnection::statementsSent();
    const long rssInicio = rssKb();
    long rssAquecida = 0, rssMeio = 0;
    // The boxes are driven from inside an event loop, as on a terminal: the label job's result
    // arrives as an event, and what the station lets go later (deleteLater) is let go.
    QEventLoop laco;
    QTimer vigia;
    vigia.setSingleShot(true);
    bool falhou = false, aguardando = false;
    int n = 0;
    std::function<void()> proxima = [&] {
        if (caixas > 0 ? n >= caixas : relogio.elapsed() >= qint64(segundos * 1000)) {
            laco.quit();
            return;
        }
        ++n;
        const int gramas = 8000 + (n * 37) % 9000;
        core.engine().recebePacote(QStringLiteral("[U000000]"));
        caixa.start();
        aguardando = true;
        vigia.start(30000);
        core.engine().recebePacote(QStringLiteral("[S%1]").arg(gramas, 6, 10, QLatin1Char('0')));
    };
    ouvinte.aoAtualizar = [&] {
        if (!aguardando || core.caixasConcluidas() != n)
            return;
        aguardando = false;
        vigia.stop();
        tempos.push_back(caixa.nsecsElapsed() / 1000);
        if (memoria && n == 1000)
            rssAquecida = rssKb();
        if (memoria && n == caixas / 2)
            rssMeio = rssKb();
        QTimer::singleShot(0, &laco, proxima);
    };
    QObject::connect(&vigia, &QTimer::timeout, &laco, [&] {
        falhou = true;
        laco.quit();
    });
    QTimer::singleShot(0, &laco, proxima);
    laco.exec();
    ouvinte.aoAtualizar = nullptr;
    if (falhou) {
        say(QStringLiteral("erro caixa %1: %2").arg(n).arg(ouvinte.ultima));
        return 1;
    }
    const double decorrido = relogio.nsecsElapsed() / 1e9;
    // Statements of the boxes alone (the label job's worker included), before the checks below.
    const quint64 comandos = db::PgConnection::statementsSent() - comandosInicio;
    // The station's memory at the end of the shift, before the checks below read every label.
    const long rssFim = rssKb();
    const int feitas = int(tempos.size());
    // Every label its box's, in order.
    const QByteArray esperado = test::rotulosOrdem(*c, kOrdem, terminal(indice));
    espera([&] { return impressora.tamanho() >= esperado.size(); }, 10000);
    const bool rotulosOk = impressora.dados() == esperado;
    const int linhas = esperado.count('\n');
    std::sort(tempos.begin(), tempos.end());
    QStringList t;
    for (qint64 v : tempos)
        t << QString::number(v);
    say(QStringLiteral("resultado %1 %2 %3 %4 %5 %6")
            .arg(feitas)
            .arg(decorrido, 0, 'f', 3)
            .arg(rotulosOk ? 1 : 0)
            .arg(linhas)
            .arg(0)
            .arg(comandos));
    if (memoria)
        say(QStringLiteral("memoria %1 %2 %3 %4").arg(rssInicio).arg(rssAquecida).arg(rssMeio).arg(rssFim));
    say(QStringLiteral("tempos ") + t.join(QLatin1Char(' ')));
    core.fecha();
    return 0;
}

qint64 percentil(std::vector<qint64>& v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// N station processes at once; the figures and the checks.
void rodada(const QString& banco, int estacoes, double segundos) {
    auto c = db::Connection::openPostgres(banco);
    c->execute(QStringLiteral("DELETE FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :o"),
               {{QStringLiteral("o"), kOrdem}});
    // Commits of the plant's database, from the server's statistics (written when the stations'
    // sessions end).
    const auto commits = [&] {
        return c->execute(QStringLiteral("SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()"))
            .scalar()
            .toDouble();
    };
    const double commitsInicio = commits();
    std::vector<std::unique_ptr<QProcess>> filhos;
    for (int i = 1; i <= estacoes; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--estacao"), QString::number(i), QString::number(segundos), banco});
        filhos.push_back(std::move(p));
    }
    std::vector<qint64> tempos;
    int feitas = 0, rotulosRuins = 0;
    double comandos = 0;
    double maiorTempo = 0;
    for (auto& p : filhos) {
        p->waitForFinished(int(segundos * 1000) + 120000);
        for (const QByteArray& l : p->readAllStandardOutput().split('\n')) {
            if (l.startsWith("resultado ")) {
                const QList<QByteArray> f = l.split(' ');
                feitas += f[1].toInt();
                maiorTempo = std::max(maiorTempo, f[2].toDouble());
                rotulosRuins += f[3].toInt() == 1 ? 0 : 1;
                comandos += f.size() > 6 ? f[6].toDouble() : 0;
            } else if (l.startsWith("tempos ")) {
                for (const QByteArray& v : l.mid(7).split(' '))
                    if (!v.isEmpty())
                        tempos.push_back(v.toLongLong());
            } else if (!l.isEmpty()) {
                say(QString::fromUtf8(l));
            }
        }
    }
    const db::ResultSet r = c->execute(
        QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT NUMERO_CAIXA) FROM QELTA_PCP.LOTE_ENTRADA WHERE "
                       "ID_TABELA_PCP = :o"),
        {{QStringLiteral("o"), kOrdem}});
    const int linhas = r.rows[0][0].toInt(), distintas = r.rows[0][1].toInt();
    const qint64 p50 = percentil(tempos, 0.5), p99 = percentil(tempos, 0.99);
    // The sessions' statistics reach the server when they end; the children have ended.
    const double commitsCaixas = commits() - commitsInicio;
    say(QStringLiteral("%1 estação(ões): %2 caixas em %3 s = %4 caixas/s; caixa p50 %5 ms, p99 %6 ms; "
                       "linhas %7, números distintos %8, perdidas %9, estações com etiqueta errada %10")
            .arg(estacoes)
            .arg(feitas)
            .arg(maiorTempo, 0, 'f', 1)
            .arg(feitas / maiorTempo, 0, 'f', 1)
            .arg(p50 / 1000.0, 0, 'f', 2)
            .arg(p99 / 1000.0, 0, 'f', 2)
            .arg(linhas)
            .arg(distintas)
            .arg(feitas - linhas)
            .arg(rotulosRuins));
    if (feitas > 0)
        say(QStringLiteral("por caixa: %1 comandos, %2 commits")
                .arg(comandos / feitas, 0, 'f', 1)
                .arg(commitsCaixas / feitas, 0, 'f', 1));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 5 && a[1] == QLatin1String("--estacao"))
        return estacao(a[4], a[2].toInt(), a[3].toDouble(), 0, false);
    if (a.size() >= 5 && a[1] == QLatin1String("--turno-filho"))
        return estacao(a[4], 1, 0, a[3].toInt(), true);
    if (qEnvironmentVariable("QELTA_TEST_PG").isEmpty()) {
        std::fprintf(stderr, "QELTA_TEST_PG must name a PostgreSQL server (fsync on)\n");
        return 2;
    }
    if (a.size() >= 2 && a[1] == QLatin1String("--shift")) {
        const int caixas = a.size() >= 3 ? a[2].toInt() : 40000;
        const QString banco = preparaPlanta(1);
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--turno-filho"), QStringLiteral("1"), QString::number(caixas), banco});
        p.waitForFinished(-1);
        for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
            if (l.startsWith("memoria ")) {
                const QList<QByteArray> f = l.split(' ');
                say(QStringLiteral(
                        "memória residente: início %1 MB, após 1.000 caixas %2 MB, meio %3 MB, fim %4 MB")
                        .arg(f[1].toDouble() / 1024, 0, 'f', 1)
                        .arg(f[2].toDouble() / 1024, 0, 'f', 1)
                        .arg(f[3].toDouble() / 1024, 0, 'f', 1)
                        .arg(f[4].toDouble() / 1024, 0, 'f', 1));
            } else if (l.startsWith("resultado ")) {
                const QList<QByteArray> f = l.split(' ');
                say(QStringLiteral("turno: %1 caixas em %2 s (%3 caixas/s), etiquetas %4")
                        .arg(QString::fromLatin1(f[1]), QString::fromLatin1(f[2]))
                        .arg(f[1].toDouble() / f[2].toDouble(), 0, 'f', 1)
                        .arg(f[3] == "1" ? QStringLiteral("conferem") : QStringLiteral("NÃO conferem")));
            } else if (!l.isEmpty() && !l.startsWith("tempos ")) {
                say(QString::fromUtf8(l));
            }
        }
        return 0;
    }
    const double segundos = a.size() >= 2 ? a[1].toDouble() : 20;
    const QString banco = preparaPlanta(8);
    rodada(banco, 1, segundos);
    rodada(banco, 8, segundos);
    return 0;
}
