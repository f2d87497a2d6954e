#pragma once

#include "scales/RotinaBalanca.h"

class QIODevice;

namespace qelta::scales {

// Request mode (Prix scales): the scale sends a weight only when asked, and the answer that
// came back on the serial line confirms the box at once. The answers are read by the routine
// of the scale's kind (the generic routine in practice).
class RotinaRequisicao final : public RotinaBalanca {
public:
    using RotinaBalanca::RotinaBalanca;

    // The routine reading the answers (none: a scale of no known model, whose answers are
    // never readings).
    void setResposta(RotinaBalanca* rotina) { m_resposta = rotina; }
    bool le(const QString& texto, Origem origem) override;

    // Arms, shows that a weight is awaited and sends the request command to the scale.
    void solicita(QIODevice* porta);
    // After the answer was reported: a confirmable weight confirms the box once (a garbled
    // answer prints nothing, nor does an unrequested repeat).
    void confirmaResposta();

private:
    RotinaBalanca* m_resposta = nullptr;
};

} // namespace qelta::scales
