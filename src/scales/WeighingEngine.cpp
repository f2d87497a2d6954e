#include "scales/WeighingEngine.h"

#include "scales/ArquivoBalanca.h"
#include "scales/RotinaBalanca.h"
#include "scales/RotinaRequisicao.h"

#include <QFile>
#include <QIODevice>
#include <exception>

namespace qelta::scales {

// One routine of each kind lives as long as the engine and the parameters only choose among
// them: the station's confirmation runs inside a reading and may itself choose another scale,
// which must not destroy the routine still reading.
struct WeighingEngine::Rotinas {
    explicit Rotinas(EstadoPesagem& e)
        : generica(rotinaGenerica(e)), lider(rotinaLider(e)), toledo(rotinaToledo(e)),
          libraTek(rotinaLibraTek(e)), digitron(rotinaDigitron(e)), requisicao(e), arquivo(e) {}

    // The routine reading the frames of the scale these parameters describe: the generic one
    // when the terminal says so, otherwise the model's (none for a model without one).
    RotinaBalanca* daBalanca(const TParametrizacaoPeriferico& p) const {
        if (p.TipoRotinaBalanca == QLatin1String("G"))
            return generica.get();
        const QString modelo = p.Balanca.trimmed().toUpper();
        if (modelo == QLatin1String("LIDER"))
            return lider.get();
        if (modelo == QLatin1String("TOLEDO"))
            return toledo.get();
        if (modelo == QLatin1String("LIBRATEK"))
            return libraTek.get();
        if (modelo == QLatin1String("DIGITRON"))
            return digitron.get();
        return nullptr;
    }

    const std::unique_ptr<RotinaBalanca> generica, lider, toledo, libraTek, digitron;
    RotinaRequisicao requisicao;
    ArquivoBalanca arquivo;
};

WeighingEngine::WeighingEngine(ScaleListener& listener, QObject* parent)
    : QObject(parent), m_estado(listener, *this, [this](Origem origem) { relata(origem); }),
      m_rotinas(std::make_unique<Rotinas>(m_estado)) {
    connect(&m_estado.timerArquivo, &QTimer::timeout, this, &WeighingEngine::leArquivoBalanca);
    escolheRotina();
}

WeighingEngine::~WeighingEngine() = default;

void WeighingEngine::setParametros(const TParametrizacaoPeriferico& p) {
    m_estado.parametros = p;
    TBalanca& b = m_estado.balanca;
    b.PosicaoCaracterEstabilizacao = p.PosicoesInicioEstab;
    b.CaracterPesoEstavel = p.CaracterEstab;
    b.PosicaoInicioPeso = p.PosicoesInicioPeso;
    b.TamanhoPeso = p.TamanhoString;
    b.CasasDecimaisPeso = p.NumeroDecimais;
    b.UtilizaEstabilizacaoBalanca = p.UtilizaEstabilizacaoBalanca;
    b.QuantidadeVerificacoesPeso = p.QuantidadeVerificacaoPeso;
    b.UtilizaProtocoloPrt1 = p.protocoloBalancaPrix == 1;
    b.TamanhoBuffer = p.TamanhoBuffer;
    b.CaracterInicioString = p.CaracterInicio;
    b.reinicia();
    escolheRotina();
}

// In request mode the request routine reads the answers through the routine of the scale's kind.
void WeighingEngine::escolheRotina() {
    const TParametrizacaoPeriferico& p = m_estado.parametros;
    RotinaBalanca* daBalanca = m_rotinas->daBalanca(p);
    if (p.protocoloBalancaPrix == 1) {
        m_rotinas->requisicao.setResposta(daBalanca);
        m_rotina = &m_rotinas->requisicao;
    } else {
        m_rotina = daBalanca;
    }
    m_rotinas->arquivo.setModelo(p.Balanca);
}

bool WeighingEngine::emRequisicao() const {
    return m_rotina == &m_rotinas->requisicao;
}

void WeighingEngine::setProduto(bool presente, double pesoMinimo) {
    m_estado.produto = presente;
    m_estado.pesoMinimo = presente ? pesoMinimo : 0;
}

void WeighingEngine::trocaProduto() {
    m_estado.pesagemAtiva = false;
    m_estado.balanca.reinicia();
    emit descartarEntrada();
    if (m_estado.parametros.trocarProdBalancaZerada == 1) {
        m_estado.novaPesagem = false;
        m_estado.habilita(false);
    }
}

bool WeighingEngine::solicitaPeso(QIODevice* porta) {
    if (!emRequisicao() || m_estado.pesoPadrao)
        return false;
    m_rotinas->requisicao.solicita(porta);
    return true;
}

void WeighingEngine::limpaPeso() {
    m_estado.balanca.reinicia();
    m_estado.nPeso.fill(kSemLeitura);
    m_estado.contador1 = 0;
    m_estado.contador2 = 0;
    m_estado.pesoLiquido = 0;
    m_estado.listener.mostraPesos(QString(), QString());
    m_estado.habilita(false);
}

void WeighingEngine::recebePacote(const QString& texto) {
    despacha(texto, Origem::Serial);
}

void WeighingEngine::recebeDadosRede(const QString& texto) {
    // A read may carry several frames: take them all so the display never lags behind.
    TBalanca& b = m_estado.balanca;
    for (QString quadro = b.geraStringLeitura(texto); !quadro.isEmpty();
         quadro = b.geraStringLeitura(QString()))
        despacha(quadro, Origem::Rede);
}

void WeighingEngine::despacha(const QString& texto, Origem origem) {
    if (rotina(texto, origem))
        relata(origem);
}

bool WeighingEngine::rotina(const QString& texto, Origem origem) {
    if (m_estado.pesoPadrao || !m_estado.arquivoBalanca.isEmpty() || texto.trimmed().isEmpty() || !m_rotina)
        return false;
    try {
        return m_rotina->le(texto, origem);
    } catch (const std::exception& e) {
        // Nothing above the engine catches: what the station's confirmation throws goes to
        // the error box.
        m_estado.listener.erro(QString::fromUtf8(e.what()));
    }
    return false;
}

// A reading is reported once the routine is done with it; in request mode the answer that came
// on the serial line then confirms the box.
void WeighingEngine::relata(Origem origem) {
    emit leitura(m_estado.bruto, m_estado.estavel, m_estado.confirmacao);
    if (origem == Origem::Serial && emRequisicao())
        m_rotinas->requisicao.confirmaResposta();
}

void WeighingEngine::leArquivoBalanca() {
    const QString caminho = m_estado.arquivoBalanca;
    if (!m_estado.produto || caminho.isEmpty() || !QFile::exists(caminho))
        return;
    m_rotinas->arquivo.le(ArquivoBalanca::retiraLinha(caminho), Origem::Arquivo);
}

} // namespace qelta::scales
