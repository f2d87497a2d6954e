// One box job, from its start to its label's bytes at the printer port with the box committed:
// median and p99 over a few hundred jobs, with 10,000 and then 1,000,000 boxes on file, on
// SQLite and (when QELTA_TEST_PG names a server) PostgreSQL. Run PostgreSQL with fsync on.
// The port is a pseudo-terminal pair (socat); a reader thread notes when each label's last
// byte arrives.
#include "BenchPlant.h"
#include "BoxPlant.h"
#include "labels/GeraEtiqueta.h"
#include "platform/db/DateTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace qelta;

namespace {

struct Leitor {
    std::atomic<qint64> ultimaLinha{0}; // elapsed ns when the last "\r\n" arrived
    std::atomic<int> linhas{0};
    std::atomic<bool> parar{false};
    QElapsedTimer* relogio = nullptr;
    int fd = -1;
    std::thread t;

    void inicia() {
        t = std::thread([this] {
            char buf[4096];
            char anterior = 0;
            while (!parar) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::read(fd, buf, sizeof buf);
                for (ssize_t i = 0; i < n; ++i) {
                    if (anterior == '\r' && buf[i] == '\n') {
                        ultimaLinha = relogio->nsecsElapsed();
                        ++linhas;
                    }
                    anterior = buf[i];
                }
            }
        });
    }
    ~Leitor() {
        parar = true;
        if (t.joinable())
            t.join();
    }
};

// Grows the plant's box table to `total` rows; the first 500 belong to the job's order item.
void cresce(db::Connection& c, qint64& atual, qint64 total) {
    if (atual >= total)
        return;
    db::Transaction t(c);
    c.execute(
        QStringLiteral(
            "WITH RECURSIVE N (I) AS (SELECT %1 UNION ALL SELECT I + 1 FROM N WHERE I < %2) "
            "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
            "QUANTIDADE, ID_TABELA_PCP, ID_ITEM_TABELA_PCP, ID_LINHA_PRODUCAO, NOME_TERMINAL, PRODUCAO) "
            "SELECT 10000000 + I, 'F' || CAST(I AS VARCHAR(12)), 500, 10 + I % 7, 1, "
            "CASE WHEN I <= 500 THEN 100 END, CASE WHEN I <= 500 THEN 1000 END, 10, 'OUTRO', 1 FROM N")
            .arg(atual + 1)
            .arg(total));
    t.commit();
    // Settle the bulk load before timing: statistics, and on PostgreSQL a clean table and a
    // checkpoint, so the timed jobs do not pay for the load's background work.
    if (c.backend() == db::Backend::Postgres) {
        c.executeScript(QStringLiteral("VACUUM ANALYZE QELTA_PCP.LOTE_ENTRADA"));
        c.executeScript(QStringLiteral("CHECKPOINT"));
    } else {
        c.executeScript(QStringLiteral("ANALYZE"));
    }
    atual = total;
}

double percentil(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int amostras = argc > 1 ? atoi(argv[1]) : 300;
    QTemporaryDir dir;
    const QString a = dir.path() + "/ttyA", b = dir.path() + "/ttyB";
    QProcess socat;
    socat.start("socat", {"pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    socat.waitForStarted();
    for (int i = 0; i < 100 && !QFile::exists(b); ++i)
        QThread::msleep(20);

    for (db::Backend backend : {db::Backend::Sqlite, db::Backend::Postgres}) {
        auto conn = openBenchPlant(backend, QStringLiteral("boxjob"));
        if (!conn) {
            std::printf("PostgreSQL: no server (QELTA_TEST_PG)\n");
            continue;
        }
        test::caixas::semeiaPlanta(*conn);
        const labels::SessaoBanco sessao = labels::SessaoBanco::de(*conn);
        qint64 caixas = 0;
        std::vector<std::pair<const char*, qint64>> tamanhos{{"10k", 10'000}, {"1M", 1'000'000}};
        std::vector<double> medianas;
        for (const auto& [nome, total] : tamanhos) {
            cresce(*conn, caixas, total);
            QElapsedTimer relogio;
            relogio.start();
            Leitor leitor;
            leitor.relogio = &relogio;
            leitor.fd = ::open(QFile::encodeName(b).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
            leitor.inicia();
            std::vector<double> ms;
            for (int i = -50; i < amostras; ++i) {
                labels::TEtiqueta e = test::caixas::etiquetaPadrao(a);
                e.validaTesteira = true;
                e.atualizaLoteAbate = 1;
                e.listaLoteAbate = {{QVariant(70.0), QVariant(4.0)}, {QVariant(80.0), QVariant(6.0)}};
                const int antes = leitor.linhas;
                const qint64 inicio = relogio.nsecsElapsed();
                auto job = labels::TGeraEtiquetaTesteira::CriarEtq(e, sessao, nullptr);
                while (leitor.linhas == antes || !job->processoTerminado())
                    QThread::usleep(50);
                if (!job->retornoValidacaoTesteira()) {
                    std::printf("job failed\n");
                    return 1;
                }
                if (i >= 0)
                    ms.push_back(double(leitor.ultimaLinha - inicio) / 1e6);
            }
            const double med = percentil(ms, 0.5), p99 = percentil(ms, 0.99);
            medianas.push_back(med);
            std::printf("%-10s %-3s boxes on file: median %.2f ms, p99 %.2f ms (%d jobs)\n",
                        backend == db::Backend::Sqlite ? "SQLite" : "PostgreSQL", nome, med, p99, amostras);
            std::fflush(stdout);
            ::close(leitor.fd);
        }
        std::printf("%-10s ratio median 1M/10k: %.2f\n",
                    backend == db::Backend::Sqlite ? "SQLite" : "PostgreSQL", medianas[1] / medianas[0]);
    }
    socat.kill();
    socat.waitForFinished();
    return 0;
}
