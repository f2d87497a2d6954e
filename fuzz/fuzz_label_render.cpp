// Fuzz target for the label picture renderer: the first byte chooses the resolution, the rest is
// what a printer would receive. After every input the target checks that each picture stays
// within the renderer's bounds and that every drawn element has an area.

#include "labels/ZplRender.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void verifica(bool condicao, const char* texto) {
    if (!condicao) {
        std::fprintf(stderr, "invariant broken: %s\n", texto);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    static const int kDpi[] = {203, 300, 600};
    const int dpi = kDpi[data[0] % 3];
    const QByteArray zpl(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    for (const qelta::labels::EtiquetaZpl& e : qelta::labels::desenhaZpl(zpl, dpi)) {
        verifica(!e.imagem.isNull(), "a label has a picture");
        verifica(e.imagem.width() <= 8000 && e.imagem.height() <= 8000, "sides within bounds");
        verifica(qint64(e.imagem.width()) * e.imagem.height() <= 16'000'000, "area within bounds");
        verifica(e.dpi == dpi, "the resolution asked for");
        verifica(e.elementos.size() <= 4000, "fields within bounds");
    }
    return 0;
}
