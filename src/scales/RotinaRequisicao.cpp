/*
 * Passes answers to the routine in m_resposta and ties request to confirmation through
 * novaPesagem: solicita() sets it before writing the command, confirmaResposta() uses it up.
 */
#include "scales/RotinaRequisicao.h"

#include "scales/ScaleListener.h"

#include <QIODevice>

namespace qelta::scales {

bool RotinaRequisicao::le(const QString& texto, Origem origem) {
    return m_resposta && m_resposta->le(texto, origem);
}

void RotinaRequisicao::solicita(QIODevice* porta) {
    m_estado.novaPesagem = true;
    m_estado.listener.mostraPesos(QStringLiteral("Aguardando pesagem..."), QStringLiteral("0.000"));
    if (porta && porta->isOpen())
        porta->write(QByteArray(1, char(m_estado.parametros.ComandoLeituraPrix)));
}

void RotinaRequisicao::confirmaResposta() {
    if (!m_estado.confirmacao || !m_estado.novaPesagem)
        return;
    // Cleared before the listener is called, so a repeated answer stops at the test above.
    m_estado.novaPesagem = false;
    m_estado.listener.confirmaEtiqueta();
}

} // namespace qelta::scales
