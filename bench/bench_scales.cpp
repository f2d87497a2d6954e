// The scale engine: how many frames per second each model's routine takes, and how long a
// stable frame takes from the serial line to the station's confirmation.
//
// Frames/<model>: typical stable frames of each model (those of qelta-scale-sim) go through the
// packet splitter into the weighing engine, as a serial scale's bytes do at the station (in
// request mode each frame answers a request, and the box is confirmed at once). Frames/network
// reads the generic frames through the engine's network accumulator; Parser/generic is
// TBalanca::processarString alone. items_per_second is frames per second.
//
// Latency: a pseudo-terminal pair (openpty) stands for the serial cable. The engine reads the
// slave end through ScaleLink and a QSerialPort under a Qt event loop, as the station does; the
// benchmark writes one settling and then one stable generic frame on the master end and times
// from the return of the write of the stable frame to the engine's report that the confirmation
// is enabled. The median and the 99th percentile of 200 samples are printed at the end.
#include "scales/PacketSplitter.h"
#include "scales/ScaleLink.h"
#include "scales/WeighingEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <pty.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace qelta::scales;

namespace {

const char kStx = 2;
const char kEtx = 3;

struct Modelo {
    const char* nome;
    const char* balanca; // empty: generic routine
    bool requisicao;
    QByteArray quadro;
};

QByteArray entre(const QByteArray& corpo) {
    return QByteArray(1, kStx) + corpo + QByteArray(1, kEtx);
}

const std::vector<Modelo>& modelos() {
    static const std::vector<Modelo> m = {
        {"generic", "", false, "[S012345]"},
        {"lider", "LIDER", false, entre("012.345E")},
        {"toledo", "TOLEDO", false, entre("AE 001234")},
        {"libratek", "LIBRATEK", false, entre(QByteArray("LT E").leftJustified(18, ' ') + "012.345")},
        {"digitron", "DIGITRON", false, entre("E012345")},
        {"request", "", true, "[S012345]"},
    };
    return m;
}

TParametrizacaoPeriferico parametros(const Modelo& m) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = true;
    p.TipoRotinaBalanca = *m.balanca ? QStringLiteral("M") : QStringLiteral("G");
    p.Balanca = QLatin1String(m.balanca);
    const bool generica = !*m.balanca;
    p.CaracterInicio = generica ? '[' : kStx;
    p.CaracterFim = generica ? ']' : kEtx;
    p.CaracterEstab = generica ? QStringLiteral("S") : QStringLiteral("E");
    p.CaracterOsc = generica ? QStringLiteral("U") : QStringLiteral("I");
    p.UtilizaEstabilizacaoBalanca = 1;
    p.NumeroDecimais = m.balanca == std::string("TOLEDO") ? 2 : 3;
    p.PosicoesInicioEstab = 2;
    p.PosicoesInicioPeso = 3;
    p.TamanhoString = 6;
    p.protocoloBalancaPrix = m.requisicao ? 1 : 0;
    p.ComandoLeituraPrix = 5;
    return p;
}

void prepara(WeighingEngine& engine, const TParametrizacaoPeriferico& p) {
    engine.setParametros(p);
    engine.setProduto(true, 1.0);
    engine.setPesagemAtiva(true);
}

void BM_Frames(benchmark::State& state, const Modelo& m) {
    ScaleListener estacao;
    WeighingEngine engine(estacao);
    prepara(engine, parametros(m));
    PacketSplitter pacotes;
    const TParametrizacaoPeriferico& p = engine.parametroPeriferico();
    pacotes.setStartString(QByteArray(1, char(p.CaracterInicio)));
    pacotes.setStopString(QByteArray(1, char(p.CaracterFim)));
    QObject::connect(&pacotes, &PacketSplitter::packet,
                     [&](const QByteArray& q) { engine.recebePacote(QString::fromLatin1(q)); });
    // The scale has been talking for a while: the routines that want equal readings in a row
    // have them already.
    for (int i = 0; i < 4; ++i)
        pacotes.feed(m.quadro);
    for (auto _ : state) {
        if (m.requisicao)
            engine.solicitaPeso(nullptr); // the station asks for every box
        pacotes.feed(m.quadro);
    }
    if (!engine.confirmacaoHabilitada())
        state.SkipWithError("the frames never made the weight confirmable");
    state.SetItemsProcessed(state.iterations());
}

void BM_FramesNetwork(benchmark::State& state) {
    ScaleListener estacao;
    WeighingEngine engine(estacao);
    TParametrizacaoPeriferico p = parametros(modelos().front());
    p.TamanhoBuffer = 8; // the start character is cut off: "S012345]"
    p.PosicoesInicioEstab = 1;
    p.PosicoesInicioPeso = 2;
    prepara(engine, p);
    const QString quadro = QStringLiteral("[S012345]");
    for (auto _ : state)
        engine.recebeDadosRede(quadro);
    if (!engine.confirmacaoHabilitada())
        state.SkipWithError("the frames never made the weight confirmable");
    state.SetItemsProcessed(state.iterations());
}

void BM_ParserGeneric(benchmark::State& state) {
    TBalanca b;
    b.PosicaoCaracterEstabilizacao = 2;
    b.CaracterPesoEstavel = QStringLiteral("S");
    b.PosicaoInicioPeso = 3;
    b.TamanhoPeso = 6;
    b.CasasDecimaisPeso = 3;
    b.UtilizaEstabilizacaoBalanca = 1;
    const QString quadro = QStringLiteral("[S012345]");
    for (auto _ : state) {
        b.processarString(quadro);
        benchmark::DoNotOptimize(b.Peso());
    }
    state.SetItemsProcessed(state.iterations());
}

// ---------------------------------------------------------------------------------------------
// Line to confirmation

struct Relogio : ScaleListener {
    QElapsedTimer relogio;
    qint64 habilitadaEm = -1;
    int mostras = 0;
    QEventLoop* laco = nullptr;

    void mostraPesos(const QString&, const QString&) override {
        ++mostras;
        if (laco)
            laco->quit();
    }
    void habilitaConfirmacao(bool h) override {
        if (h) {
            habilitadaEm = relogio.nsecsElapsed();
            if (laco)
                laco->quit();
        }
    }
};

bool escreve(int fd, const QByteArray& dados) {
    return ::write(fd, dados.constData(), size_t(dados.size())) == dados.size();
}

// Runs the event loop until `pronto` holds or two seconds pass.
template <class F> bool aguarda(Relogio& r, F pronto) {
    QEventLoop laco;
    QTimer limite;
    limite.setSingleShot(true);
    QObject::connect(&limite, &QTimer::timeout, &laco, &QEventLoop::quit);
    r.laco = &laco;
    limite.start(2000);
    while (!pronto() && limite.isActive())
        laco.exec();
    r.laco = nullptr;
    return pronto();
}

void latencia(int amostras) {
    QTemporaryDir tmp; // PORT.INI of the closed port goes here
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    int mestre = -1, escravo = -1;
    char nome[128] = {};
    if (::openpty(&mestre, &escravo, nome, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return;
    }
    Relogio estacao;
    estacao.relogio.start();
    WeighingEngine engine(estacao);
    TParametrizacaoPeriferico p = parametros(modelos().front());
    p.PortaComunicacao = QString::fromLocal8Bit(nome);
    p.BitsSegundos = 9600;
    p.BitsDados = 8;
    p.BitsParada = 1;
    prepara(engine, p);
    QSerialPort porta;
    ScaleLink link(engine, estacao);
    if (!link.abre(&porta, p)) {
        std::fprintf(stderr, "cannot open %s\n", nome);
        ::close(mestre);
        ::close(escravo);
        return;
    }
    ::close(escravo); // the port has its own descriptor now

    std::vector<double> us;
    for (int i = 0; i < amostras; ++i) {
        // An empty platform, settling: the confirmation goes off and the next box is new.
        const int antes = estacao.mostras;
        if (!escreve(mestre, "[U000000]") || !aguarda(estacao, [&] { return estacao.mostras > antes; }))
            break;
        estacao.habilitadaEm = -1;
        const QByteArray caixa = "[S0" + QByteArray::number(10000 + i % 1000) + "]";
        if (!escreve(mestre, caixa))
            break;
        const qint64 escrito = estacao.relogio.nsecsElapsed();
        if (!aguarda(estacao, [&] { return estacao.habilitadaEm >= 0; }))
            break;
        us.push_back((estacao.habilitadaEm - escrito) / 1e3);
    }
    link.fecha();
    ::close(mestre);
    if (us.size() < size_t(amostras)) {
        std::fprintf(stderr, "latency: only %zu of %d samples arrived\n", us.size(), amostras);
        if (us.empty())
            return;
    }
    std::sort(us.begin(), us.end());
    const auto quantil = [&](double q) { return us[std::min(us.size() - 1, size_t(q * double(us.size())))]; };
    std::printf("\nStable frame on the pseudo-terminal to confirmation enabled (%zu samples):\n", us.size());
    std::printf("  min %.0f us   median %.0f us   p90 %.0f us   p99 %.0f us   max %.0f us\n", us.front(),
                quantil(0.5), quantil(0.9), quantil(0.99), us.back());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const Modelo& m : modelos())
        benchmark::RegisterBenchmark((std::string("Frames/") + m.nome).c_str(),
                                     [&m](benchmark::State& s) { BM_Frames(s, m); });
    benchmark::RegisterBenchmark("Frames/network", BM_FramesNetwork);
    benchmark::RegisterBenchmark("Parser/generic", BM_ParserGeneric);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    latencia(200);
    return 0;
}
