#include "scales/RotinaBalanca.h"
#include "scales/ScaleListener.h"

#include <exception>

namespace qelta::scales {

namespace {

// The frame the parser just read: shown, and confirmable when stable on an armed weighing.
// False when the parser did not accept the frame.
bool aplica(EstadoPesagem& e) {
    if (!e.balanca.StringProcessada())
        return false;
    try {
        const double w = e.balanca.Peso();
        e.estavel = e.balanca.PesoEstavel();
        e.mostra(w);
        if (e.balanca.PesoEstavel()) {
            // An empty platform is stable too: it must take back what the last box enabled.
            if (w <= 0 || !e.novaPesagem || (e.pesoLiquido <= 0 && e.validaPesoMinimoMaximo)) {
                e.habilita(false);
            } else {
                e.habilita(true);
                e.pesoConfirmavel();
            }
        } else {
            e.habilita(false);
            if (!e.novaPesagem && (w == 0 || !e.produto || w <= e.pesoMinimo))
                e.novaPesagem = true;
        }
    } catch (const std::exception& x) {
        e.listener.erro(QStringLiteral("Erro na Rotina de Pesagem Genérica. Erro:") +
                        QString::fromUtf8(x.what()));
    }
    return true;
}

// Positions and markers from the terminal parameters.
class RotinaGenerica final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    bool le(const QString& texto, Origem origem) override {
        if (!m_estado.pesagemAtiva)
            return false;
        if (m_estado.parametros.TempoEspera > 0) {
            // The scale wants a pause before it is read; the event loop keeps running meanwhile.
            // The reading then works on the state only, whatever routine is chosen by then.
            EstadoPesagem& estado = m_estado;
            estado.leDepois(
                estado.parametros.TempoEspera,
                [&estado, texto] {
                    if (!estado.pesagemAtiva)
                        return false;
                    estado.balanca.processarString(texto);
                    return aplica(estado);
                },
                origem);
            return false;
        }
        m_estado.balanca.processarString(texto);
        return aplica(m_estado);
    }
};

} // namespace

std::unique_ptr<RotinaBalanca> rotinaGenerica(EstadoPesagem& estado) {
    return std::make_unique<RotinaGenerica>(estado);
}

} // namespace qelta::scales
