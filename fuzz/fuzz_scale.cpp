// Fuzz target for the weighing engine, built once per scale model (QELTA_FUZZ_MODEL).
//
// The first bytes choose the terminal settings (decimals, frame length, stability character,
// positions, validation, automatic weighing, serial or network line, how the bytes are split
// into reads); the rest is what the scale sends. The bytes go through the engine the way the
// station hands them over: a serial line through the packet splitter into recebePacote, a
// network scale straight into recebeDadosRede. After every read the target checks:
//  - the receive buffers stay within their limits;
//  - every packet and network frame was really on the line, between its delimiters;
//  - nothing is shown or confirmable before a frame was complete, every weight shown is a
//    finite number no larger than the digits received allow, and a box is confirmed or
//    confirmable only with a positive weight shown.

#include "scales/Balanca.h"
#include "scales/PacketSplitter.h"
#include "scales/WeighingEngine.h"
#include "scales/WeightText.h"

#include <QObject>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef QELTA_FUZZ_MODEL
#error "QELTA_FUZZ_MODEL must name the scale model (generic, lider, toledo, libratek, digitron, request)"
#endif

using namespace qelta::scales;

namespace {

#define VERIFICA(cond)                                                                                       \
    do {                                                                                                     \
        if (!(cond)) {                                                                                       \
            std::fprintf(stderr, "invariant broken (%s:%d): %s\n", __FILE__, __LINE__, #cond);               \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (0)

constexpr size_t kCabecalho = 8;

bool modelo(const char* nome) {
    return std::strcmp(QELTA_FUZZ_MODEL, nome) == 0;
}

// What the engine tells the station, with the checks that apply at each call.
struct Estacao : ScaleListener {
    WeighingEngine* engine = nullptr;
    int mostras = 0;
    int confirmacoes = 0;
    bool confirmavel = false;
    double ultimoPeso = 0; // net weight of the last display
    double limitePeso = 0; // largest weight the digits received so far can express

    void mostraPesos(const QString& bruto, const QString& liquido) override {
        if (bruto == QLatin1String("Aguardando pesagem..."))
            return; // the request mode's placeholder
        ++mostras;
        double b = 0, l = 0;
        VERIFICA(leNumero(bruto, &b) && leNumero(liquido, &l));
        ultimoPeso = engine->pesoLiquido();
        VERIFICA(std::isfinite(ultimoPeso));
        VERIFICA(std::fabs(ultimoPeso) <= limitePeso);
    }
    void habilitaConfirmacao(bool h) override { confirmavel = h; }
    void confirmaEtiqueta() override {
        ++confirmacoes;
        VERIFICA(mostras > 0 && ultimoPeso > 0);
    }
};

// Settings of the chosen model as the terminal tables would hold them, varied by the header.
TParametrizacaoPeriferico parametros(const uint8_t* c) {
    TParametrizacaoPeriferico p;
    p.Parametrizado = modelo("generic") || modelo("request") || (c[3] & 0x20);
    p.TipoRotinaBalanca = modelo("generic") || modelo("request") ? QStringLiteral("G") : QStringLiteral("M");
    if (modelo("lider"))
        p.Balanca = QStringLiteral("LIDER");
    else if (modelo("toledo"))
        p.Balanca = QStringLiteral("TOLEDO");
    else if (modelo("libratek"))
        p.Balanca = QStringLiteral("LIBRATEK");
    else if (modelo("digitron"))
        p.Balanca = QStringLiteral("DIGITRON");
    const bool colchetes = modelo("generic") || modelo("request");
    p.CaracterInicio = colchetes ? '[' : 2;
    p.CaracterFim = colchetes ? ']' : 3;
    p.protocoloBalancaPrix = modelo("request") ? 1 : 0;
    p.ComandoLeituraPrix = 5;

    p.NumeroDecimais = c[0] % 7;
    p.TamanhoBuffer = (c[1] & 3) ? c[1] >> 2 : 0;
    static const char marcas[] = "SEIM";
    p.CaracterEstab = c[2] & 0x80 ? (c[2] & 0x7f ? QString(QChar(c[2] & 0x7f)) : QString())
                                  : QString(QChar(marcas[c[2] % 4]));
    p.CaracterOsc = QString(QChar(marcas[(c[2] >> 2) % 4]));
    p.UtilizaEstabilizacaoBalanca = c[3] & 1;
    p.PosicoesInicioPeso = c[4] % 12;
    p.PosicoesInicioEstab = (c[4] / 12) % 8;
    p.TamanhoString = c[5] % 10;
    p.QuantidadeVerificacaoPeso = (c[5] / 10) % 5;
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
    if (tamanho < kCabecalho)
        return 0;
    const uint8_t* c = dados;
    const QByteArray linha(reinterpret_cast<const char*>(dados + kCabecalho),
                           qsizetype(tamanho - kCabecalho));
    const TParametrizacaoPeriferico p = parametros(c);
    const bool rede = c[3] & 0x08;
    const int limitePacote = 8 + c[6];

    // Up to four reads, cut where the last header byte says.
    QList<QByteArray> leituras;
    {
        uint32_t semente = c[7] * 2654435761u + 1;
        const int partes = 1 + c[7] % 4;
        qsizetype inicio = 0;
        for (int i = 1; i < partes && inicio < linha.size(); ++i) {
            semente = semente * 1103515245u + 12345u;
            const qsizetype corte = inicio + qsizetype(semente >> 8) % (linha.size() - inicio + 1);
            leituras << linha.mid(inicio, corte - inicio);
            inicio = corte;
        }
        leituras << linha.mid(inicio);
    }

    Estacao estacao;
    WeighingEngine engine(estacao);
    estacao.engine = &engine;
    engine.setParametros(p);
    engine.setProduto(true, c[6] / 16.0);
    engine.setValidaPesoMinimoMaximo(c[3] & 0x02);
    engine.setPesagemAutomatica(c[3] & 0x04);
    engine.setConfirmacaoSolicitada(c[3] & 0x10);
    engine.setNovaPesagem(!(c[3] & 0x40));
    engine.setPesagemAtiva(true);

    PacketSplitter pacotes;
    pacotes.setMaxPacketSize(limitePacote);
    pacotes.setStartString(QByteArray(1, char(p.CaracterInicio)));
    pacotes.setStopString(QByteArray(1, char(p.CaracterFim)));
    int quadros = 0;
    QObject::connect(&pacotes, &PacketSplitter::packet, [&](const QByteArray& pacote) {
        VERIFICA(pacote.size() >= 2 && pacote.front() == char(p.CaracterInicio) &&
                 pacote.back() == char(p.CaracterFim) && linha.contains(pacote));
        ++quadros;
        engine.recebePacote(QString::fromLatin1(pacote));
    });

    // A second accumulator with the same settings sees the same reads: it tells how many
    // network frames were complete so far, and each must have been on the line.
    TBalanca sombra;
    sombra.TamanhoBuffer = p.TamanhoBuffer;
    sombra.CaracterInicioString = p.CaracterInicio;
    const int L = p.TamanhoBuffer > 0 ? p.TamanhoBuffer : 25;
    const int limiteRede = std::max(TBalanca::kLimiteBuffer, 2 * (L + 1));
    const QString linhaTexto = QString::fromLatin1(linha);
    const QChar inicioRede(p.CaracterInicio);

    qsizetype recebidos = 0;
    int digitos = 0;
    for (const QByteArray& leitura : leituras) {
        // The station asks the request-mode scale for every box.
        if (modelo("request") && (c[3] & 0x80))
            engine.solicitaPeso(nullptr);
        for (char ch : leitura)
            digitos += ch >= '0' && ch <= '9';
        recebidos += leitura.size();
        estacao.limitePeso = std::pow(10.0, digitos);

        const QString texto = QString::fromLatin1(leitura);
        if (rede) {
            for (QString q = sombra.geraStringLeitura(texto); !q.isEmpty();
                 q = sombra.geraStringLeitura({})) {
                VERIFICA(q.size() == L);
                VERIFICA(linhaTexto.left(recebidos).contains(inicioRede + q));
                ++quadros;
            }
            VERIFICA(sombra.bufferRede().size() <= limiteRede);
            engine.recebeDadosRede(texto);
            VERIFICA(engine.objBalanca().bufferRede().size() <= limiteRede);
        } else {
            pacotes.feed(leitura);
            VERIFICA(pacotes.pending() <= limitePacote);
        }
        VERIFICA(estacao.mostras <= quadros);
        if (quadros == 0)
            VERIFICA(!estacao.confirmavel && estacao.confirmacoes == 0);
        if (estacao.confirmavel)
            VERIFICA(estacao.mostras > 0 && estacao.ultimoPeso > 0);
    }
    return 0;
}
