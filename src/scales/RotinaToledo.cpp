#include "scales/RotinaBalanca.h"
#include "scales/WeightText.h"

namespace qelta::scales {

namespace {

// Between the start and end characters: a marker (stable or moving), a blank and six digits
// read with the configured decimals; two equal stable readings make the weight confirmable.
class RotinaToledo final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    bool le(const QString& texto, Origem) override {
        EstadoPesagem& e = m_estado;
        if (!e.prontaParaPesar())
            return false;
        const int s = posicao(texto, e.inicio());
        const int f = posicao(texto, e.fim());
        const QString linha = s < f ? copia(texto, s + 2, f - s - 2) : QString();
        if (linha.isEmpty())
            return false;

        const int o = posicao(linha, e.marcaOscilacao());
        const int t = posicao(linha, e.marcaEstavel());
        double n = 0;
        if (o > 0) {
            // The scale is moving: what the last stable weight enabled goes, even when the
            // weight of this frame cannot be read.
            e.estavel = false;
            e.habilita(false);
            if (!leNumero(copia(linha, o + 2, 6), &n))
                return true;
            const double w = n / e.divisor();
            e.mostra(w);
            e.regraArmacaoA(w);
            return true;
        }
        if (t <= 0)
            return false;
        const QString pesoTexto = copia(linha, t + 2, 6);
        if (!leNumero(pesoTexto, &n))
            return false;
        e.estavel = true;
        const double w = n / e.divisor();
        if (w == 0 || (w < e.pesoMinimo && e.validaPesoMinimoMaximo))
            e.armaEReinicia();
        if (pesoTexto.size() != 6) {
            e.habilita(false);
            return true;
        }
        e.mostra(w);
        e.regraDuasLeituras(w);
        return true;
    }
};

} // namespace

std::unique_ptr<RotinaBalanca> rotinaToledo(EstadoPesagem& estado) {
    return std::make_unique<RotinaToledo>(estado);
}

} // namespace qelta::scales
