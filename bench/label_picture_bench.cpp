// Label pictures per second: the demo box label (text, a Code 128) and a label with every bar
// code kind (GS1-128, EAN-13, Interleaved 2 of 5, QR, DataMatrix) drawn from their ZPL at 203 and
// 300 dpi, to the picture alone and to a PNG file's bytes.
#include "labels/ZplRender.h"

#include <QBuffer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

using namespace qelta::labels;

namespace {

// The \xc3\x89 pair is the UTF-8 form of É. A hex escape takes in every hex digit that follows, so
// it ends here only because M is not one; a letter from A to F in that place would need a split
// literal.
const QByteArray kCaixa = "^XA^CI28\n"
                          "^FO40,30^A0N,40,40^FDAC\xc3\x89M BOVINO RESFRIADO^FS\n"
                          "^FO40,80^A0N,28,28^FDProduto 1001  Caixa 000000101^FS\n"
                          "^FO40,120^A0N,28,28^FDPeso liquido 20,15 kg  Tara ,95 kg  Pecas 8^FS\n"
                          "^FO40,160^A0N,28,28^FDProducao 14/12/2026  Validade 13/01/2027^FS\n"
                          "^FO40,200^A0N,28,28^FDCorte congelado  SIF 1234^FS\n"
                          "^FO40,240^BY2^BCN,80,Y,N,N^FD000000101^FS\n^XZ";

// Positions are in dots, so the frame starting at 20 and 772 wide ends at 792, 20 short of the 812
// width, at either resolution.
const QByteArray kCodigos = "^XA^PW812^LL1218"
                            "^FO40,40^A0N,40,40^FDAC\xc3\x89M BOVINO^FS"
                            "^FO40,100^BY2^BCN,80,Y,N,N,D^FD(01)07891234567895(3102)002015(10)L7^FS"
                            "^FO40,260^BY3^BEN,100,Y,N^FD789123456789^FS"
                            "^FO40,420^BY3^B2N,100,Y,N,N^FD12345670^FS"
                            "^FO500,260^BQN,2,5^FDMA,000000101;20,150;1001^FS"
                            "^FO500,500^BXN,8,200^FD000000101;20,150^FS"
                            "^FO20,20^GB772,1178,4^FS^XZ";

// Parsing, drawing and, with png set, encoding into a fresh buffer all fall inside the timed loop.
// The first() call needs at least one label in the result; each constant holds one ^XA to ^XZ
// block.
void desenha(benchmark::State& state, const QByteArray& zpl, bool png) {
    const int dpi = int(state.range(0));
    for (auto _ : state) {
        const QVector<EtiquetaZpl> e = desenhaZpl(zpl, dpi);
        if (png) {
            QByteArray bytes;
            QBuffer b(&bytes);
            b.open(QIODevice::WriteOnly);
            e.first().imagem.save(&b, "PNG");
            benchmark::DoNotOptimize(bytes.data());
        }
        benchmark::DoNotOptimize(e.data());
    }
    // One iteration draws one label, so iterations over measured time is the label rate: 500 in 2
    // s shows as 250.
    state.counters["etiquetas/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Caixa(benchmark::State& s) { desenha(s, kCaixa, false); }
void CaixaPng(benchmark::State& s) { desenha(s, kCaixa, true); }
void TodosCodigos(benchmark::State& s) { desenha(s, kCodigos, false); }
void TodosCodigosPng(benchmark::State& s) { desenha(s, kCodigos, true); }
BENCHMARK(Caixa)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(CaixaPng)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TodosCodigos)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(TodosCodigosPng)->Arg(203)->Arg(300)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Qt picks its platform plugin while QGuiApplication is constructed, so the variable must be
    // set before that; offscreen lets the run work without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
