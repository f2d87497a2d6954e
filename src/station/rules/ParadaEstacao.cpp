// The station's side of the production stops: the control started with the station, its idle
// timer inside the station's error boundary, its window and messages through the station's
// listener.
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/ParadaProducao.h"

namespace qelta::station {

namespace {

class OuvinteParadaEstacao : public ParadaListener {
public:
    explicit OuvinteParadaEstacao(EstacaoListener& l) : m_listener(l) {}
    void mostraParada() override { m_listener.mostraParada(); }
    void avisoParada(const QString& texto) override {
        MensagemEstacao m;
        m.texto = texto;
        m_listener.mensagem(m);
    }

private:
    EstacaoListener& m_listener;
};

} // namespace

void EstacaoCore::iniciaControleParada() {
    if (!m_parada) {
        m_ouvinteParada = std::make_unique<OuvinteParadaEstacao>(m_listener);
        // The idle timer fires outside any slot: its stop runs inside the boundary, on the
        // order the station works on.
        m_parada = std::make_unique<ControleParada>(
            m_conn, m_login.usuario(), *m_ouvinteParada, [this](const std::function<void()>& f) {
                protegido([&] {
                    m_parada->setIdTabelaPCP(vIdTabelaPcP);
                    f();
                });
            });
    }
    m_parada->gerenciarParada(TPrograma::SaidaProducao, nomeTerminal,
                              linha().numero(QStringLiteral("ID_LINHA_PRODUCAO")));
}

void EstacaoCore::atividadeParada() {
    if (m_parada)
        m_parada->atividade();
}

} // namespace qelta::station
