/*
 * Takes the last complete frame of a packet, splits it into weight and trailing status, and stores
 * accepted weights in the four-slot ring nPeso, indexed by contador1. Both belong to the shared
 * state, so a run of equal readings carries over from one le() call to the next.
 */
#include "scales/RotinaBalanca.h"
#include "scales/WeightText.h"

namespace qelta::scales {

namespace {

// Weight and status between the start and end characters (the last complete pair of the
// packet); four equal stable readings make the weight confirmable.
class RotinaLider final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    bool le(const QString& texto, Origem) override {
        EstadoPesagem& e = m_estado;
        if (!e.pesagemAtiva)
            return false;
        const QChar ini = e.inicio(), end = e.fim();
        QString resto = texto;
        QString conteudo;
        bool achou = false;
        // Each pass that continues removes text up to an end character, so the loop finishes.
        // "[0010A][0020A]" leaves "0020A" in conteudo.
        for (;;) {
            const qsizetype s = ini.isNull() ? -1 : resto.indexOf(ini);
            const qsizetype f = end.isNull() ? -1 : resto.indexOf(end);
            if (s < 0 || f < 0)
                break;
            // An end before the first start closes a frame whose beginning is not in this packet.
            if (f < s) {
                resto.remove(0, f + 1);
                continue;
            }
            conteudo = resto.mid(s + 1, f - s - 1);
            achou = true;
            resto.remove(0, f + 1);
        }
        // One weight character and the status are the least that back() and chopped(1) can split.
        if (!achou || conteudo.size() < 2)
            return false;
        const QChar status = conteudo.back();
        double w = 0;
        if (!leNumero(conteudo.chopped(1), &w))
            return false;
        e.estavel = status != e.marcaOscilacao();

        e.mostra(w, EstadoPesagem::Formato::TresDigitos);
        e.regraArmacaoA(w);
        if (e.produto && status != e.marcaOscilacao()) {
            e.ligouDescarta(w);
            if (w < e.pesoMinimo && e.validaPesoMinimoMaximo) {
                e.habilita(false);
                // Emptying the ring makes the next weight supply four readings of its own.
                e.nPeso.fill(kSemLeitura);
            } else {
                e.nPeso[e.contador1] = w;
                e.contador1 = (e.contador1 + 1) % 4;
                const auto& n = e.nPeso;
                const bool iguais = n[0] == n[1] && n[1] == n[2] && n[2] == n[3];
                // After 5, 5, 5, 5 a 6 leaves 6, 5, 5, 5, which withdraws the confirmation until
                // three more 6s arrive. Four zeros are equal too, hence n[0] > 0.
                if (e.novaPesagem && n[0] > 0 && iguais) {
                    e.habilita(true);
                    e.pesoConfirmavel();
                } else {
                    e.habilita(false);
                }
            }
        } else {
            e.habilita(false);
        }
        return true;
    }
};

} // namespace

std::unique_ptr<RotinaBalanca> rotinaLider(EstadoPesagem& estado) {
    return std::make_unique<RotinaLider>(estado);
}

} // namespace qelta::scales
