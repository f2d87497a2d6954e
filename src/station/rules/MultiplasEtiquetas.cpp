// Multiple labels: a run of identical boxes from one weighing, one box per label.

#include "station/rules/MultiplasEtiquetas.h"
#include "station/rules/ApoioEstacao.h"

#include "labels/GeraEtiqueta.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"

#include <QScopeGuard>
#include <cmath>

namespace qelta::station {

// The tick changes only when the option is enabled and the station isn't read-only. Both flags
// take the same value, and avisa runs even if the tick was refused.
void EstacaoCore::marcaMultiplasEtiquetas(bool multiplas) {
    if (m_visao.multiplasEtiquetasHabilitado && !m_visao.somenteLeitura)
        replicar = m_visao.multiplasEtiquetas = multiplas;
    avisa();
}

// The confirmation with "&Múltiplas Etiquetas" ticked: the scale rests while the dialog is up;
// afterwards the tick is gone and the station is back to single boxes.
void EstacaoCore::abreMultiplasEtiquetas() {
    m_engine.setChaveBalanca(false);
    m_visao.luzPronta = false;
    // The previous state is kept so that closing the dialog restores it rather than always turning
    // weighing on.
    const bool ativa = pesagemAtiva;
    pesagemAtiva = false;
    m_engine.setPesagemAtiva(false);
    avisa();
    {
        // Runs on both the normal and the exception path. Without it, a failing dialog would leave
        // weighing suspended and the multiple flags set.
        const auto depois = [&] {
            m_visao.confirmar = m_visao.luzPronta = false;
            replicar = multiplas_etiquetas = false;
            m_visao.multiplasEtiquetas = false;
            pesagemAtiva = ativa;
            m_engine.setPesagemAtiva(ativa);
        };
        try {
            m_listener.multiplasEtiquetas();
        } catch (...) {
            depois();
            throw;
        }
        depois();
    }
    // Switching off before on gives the engine a fresh start even if the switch was turned on
    // while the dialog was up.
    if (!m_visao.pesagemAutomatica && parametrizado && !m_login.arquivo_balanca.isEmpty()) {
        m_engine.setChaveBalanca(false);
        m_engine.setChaveBalanca(true);
    }
    if (m_visao.pesoPadrao) {
        m_engine.setChaveBalanca(true);
        aplicaPesoPadrao();
    }
    // A box still printing keeps confirmation disabled, whatever confirmar says.
    m_listener.habilitaConfirmacao(m_visao.confirmar && !m_caixaEmImpressao);
    avisa();
}

// The core keeps a plain pointer to this object for progress calls, so the core must outlive it
// and the destructor must withdraw the pointer.
ImpressaoMultipla::ImpressaoMultipla(EstacaoCore& core) : m_core(core) {
    m_core.multiplas_etiquetas = true;
    m_core.m_progresso = this;
    const QVariant empresa = m_core.parametros.valor(QStringLiteral("CODIGO_EMPRESA"));
    const QVariant maximo =
        m_core.m_conn
            .execute(QStringLiteral("SELECT QUANTIDADE_MAX_ETIQ_MULTIPLA FROM QELTA_PCP.PARAMETROS "
                                    "WHERE CODIGO_EMPRESA = :e"),
                     {{QStringLiteral("e"), empresa}})
            .scalar();
    // Null becomes 0, meaning no limit. Fractions are dropped, so 12.9 gives 12.
    m_maximo = maximo.isNull() ? 0 : int(std::trunc(maximo.toDouble()));
}

// The pointer is withdrawn before the job is told to stop, so later progress can't reach a
// destroyed object. It is cleared only if it still points here.
ImpressaoMultipla::~ImpressaoMultipla() {
    if (m_core.m_progresso == this)
        m_core.m_progresso = nullptr;
    if (m_core.v_gera_etiqueta && m_emAndamento)
        m_core.v_gera_etiqueta->Terminate();
    m_core.multiplas_etiquetas = false;
}

// Compares the quantity before truncation: with a maximum of 50, 50.5 is refused although imprime
// would cut it to 50.
bool ImpressaoMultipla::quantidadeAceita(double quantidade) {
    if (m_maximo == 0 || quantidade <= m_maximo)
        return true;
    m_core.m_listener.mensagemGrande(
        u8("A quantidade máxima de etiquetas múltiplas não pode exceder o valor de ") +
            QString::number(m_maximo) + QStringLiteral("!\rEste parâmetro está definido na guia Etiquetas."),
        15, true);
    return false;
}

bool ImpressaoMultipla::imprime(double quantidade) {
    if (!quantidadeAceita(quantidade))
        return false;
    const auto& job = m_core.v_gera_etiqueta;
    // Both checks are needed: a box may still be in printing, or the previous job may not have
    // ended yet.
    if (m_core.caixaEmImpressao() || (job && !job->processoTerminado())) {
        m_core.m_listener.mensagemGrande(QStringLiteral("Processo em andamento !!!\r\rAguarde o encerramento"), 25,
                                         true);
        return false;
    }
    // Truncation comes before the zero check, so 3.7 prints 3 labels and 0.9 is refused.
    const int qtde = int(std::trunc(quantidade));
    if (qtde <= 0) {
        m_core.m_listener.mensagemGrande(QStringLiteral("Informe a quantidade de Etiquetas!"), 25, true);
        return false;
    }
    m_status = u8("Processando Impressão de Etiquetas...");
    m_feitas = 0;
    m_total = qtde;
    m_cancelado = false;
    m_core.m_jobMultiplo = true;
    {
        // A run refused before its job started (or failing) leaves no multiple job behind.
        const auto inicio = qScopeGuard([this] {
            // The guard runs on return and on exception, so m_emAndamento reflects whether a box
            // really went into printing.
            m_emAndamento = m_core.caixaEmImpressao();
            if (!m_emAndamento)
                m_core.m_jobMultiplo = false;
        });
        m_core.ImprimeEtiqueta(qtde);
    }
    avisa();
    // True means the run has started, not that its labels are printed.
    return m_emAndamento;
}

// Terminate only requests the stop, so m_emAndamento stays true until fim arrives. With no run
// going, the status is left alone.
void ImpressaoMultipla::cancela() {
    if (m_core.v_gera_etiqueta && m_emAndamento) {
        m_core.v_gera_etiqueta->Terminate();
        m_cancelado = true;
        m_status = QStringLiteral("Processo Cancelado");
    }
    avisa();
}

void ImpressaoMultipla::inicio(const QString& status, int maximo) {
    // A report arriving after the cancel must not overwrite "Processo Cancelado".
    if (!m_cancelado)
        m_status = status;
    m_total = maximo;
    m_feitas = 0;
    avisa();
}

void ImpressaoMultipla::etiqueta(const QString& status) {
    // Labels count even after a cancel: cancelled at 3 of 10, the label finishing then makes it 4
    // of 10.
    ++m_feitas;
    if (!m_cancelado)
        m_status = status;
    avisa();
}

void ImpressaoMultipla::fim(bool retorno) {
    (void)retorno;
    // Success and failure end the run alike. Once cleared, neither cancela nor the destructor
    // calls Terminate.
    m_emAndamento = false;
    avisa();
}

} // namespace qelta::station
