/*
 * Cuts one frame out of the text, reads status and weight at configured positions and hands the
 * result to the shared weighing state. An unstable frame withdraws the confirmation but is still
 * shown, while a stable one of full length goes on to regraDuasLeituras().
 */
#include "scales/RotinaBalanca.h"
#include "scales/WeightText.h"

namespace qelta::scales {

namespace {

// Status and weight at the positions the terminal parameters give within the frame; two equal
// stable readings make the weight confirmable.
class RotinaDigitron final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    bool le(const QString& texto, Origem) override {
        EstadoPesagem& e = m_estado;
        const TParametrizacaoPeriferico& p = e.parametros;
        if (!e.prontaParaPesar())
            return false;
        const int s = posicao(texto, e.inicio());
        const int b = posicao(texto, e.fim());
        if (!(s < b))
            return false;
        // The copy keeps the start character, so positions count from it: "[S012345]" has s = 1
        // and b = 9, giving "[S012345" with the status at 2 and the weight at 3.
        const QString linha = copia(texto, s, b - 1);
        const QString status = copia(linha, p.PosicoesInicioEstab, 1);
        const QString bruto = copia(linha, p.PosicoesInicioPeso, p.TamanhoString);
        QString digitos;
        for (QChar c : bruto)
            if (c.isDigit())
                digitos += c;
        double n = 0;
        if (digitos.isEmpty() || !leNumero(digitos, &n))
            return false;
        // The digits alone would turn a negative weight positive.
        const double w = (bruto.contains(QLatin1Char('-')) ? -n : n) / e.divisor();
        // Without the isEmpty() test, a frame too short to hold a status would match an empty
        // CaracterEstab.
        e.estavel = !status.isEmpty() && status == p.CaracterEstab;

        if (status.isEmpty() || status != p.CaracterEstab) {
            e.habilita(false);
            e.mostra(w);
            e.regraArmacaoA(w);
            return true;
        }
        if (w == 0 || (w < e.pesoMinimo && e.validaPesoMinimoMaximo))
            e.armaEReinicia();
        // A weight cut short, say five characters where TamanhoString is 6, counts as a reading
        // but is neither shown nor compared.
        if (bruto.size() != p.TamanhoString)
            return true;
        e.mostra(w);
        e.regraDuasLeituras(w);
        return true;
    }
};

} // namespace

std::unique_ptr<RotinaBalanca> rotinaDigitron(EstadoPesagem& estado) {
    return std::make_unique<RotinaDigitron>(estado);
}

} // namespace qelta::scales
