#include "scales/RotinaBalanca.h"
#include "scales/WeightText.h"

namespace qelta::scales {

namespace {

// Between the start and end characters a 25-character line: the stable mark anywhere, the weight
// at position 19 written with its decimals; two equal readings make the weight confirmable.
class RotinaLibraTek final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    bool le(const QString& texto, Origem) override {
        EstadoPesagem& e = m_estado;
        if (!e.prontaParaPesar())
            return false;
        const int a = posicao(texto, e.inicio());
        const int b = posicao(texto, e.fim());
        if (!(a < b))
            return false;
        const QString linha = texto.mid(a, b - 2);
        if (linha.size() != 25)
            return false;
        if (posicao(linha, e.marcaEstavel()) <= 0) {
            // Still moving: what was confirmable a moment ago no longer is.
            e.estavel = false;
            e.habilita(false);
            return true;
        }
        if (!e.parametrizado())
            return false;
        const QString pesoTexto = copia(linha, 19, 7);
        double w = 0;
        if (!leNumero(pesoTexto, &w))
            return false;
        e.estavel = true;
        if (w == 0 || (w < e.pesoMinimo && e.validaPesoMinimoMaximo))
            e.armaEReinicia();
        if (pesoTexto.size() != 7)
            return true;
        e.mostra(w);
        e.regraDuasLeituras(w);
        return true;
    }
};

} // namespace

std::unique_ptr<RotinaBalanca> rotinaLibraTek(EstadoPesagem& estado) {
    return std::make_unique<RotinaLibraTek>(estado);
}

} // namespace qelta::scales
