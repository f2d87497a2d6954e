// The confirmation of a weighed box and its label job.

#include "station/rules/ConfirmacaoCaixa.h"
#include "station/rules/ApoioEstacao.h"

#include "labels/GeraEtiqueta.h"
#include "labels/PrinterPort.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"
#include "platform/text/Format.h"
#include "scales/PacketSplitter.h"
#include "scales/ScaleLink.h"
#include "station/rules/EstacaoCore.h"
#include "station/rules/LoginEstacao.h"
#include "station/rules/MultiplasEtiquetas.h"

#include <QScopeGuard>
#include <algorithm>
#include <cmath>
#include <utility>

namespace qelta::station {

namespace {

// A weight as the screen shows it ("12.345"); 0 when it is not a number.
double pesoDoTexto(const QString& t) {
    bool ok = false;
    const double v = QString(t).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? v : 0;
}

constexpr int kIntervaloBanner = 4000;
// The longest a try of the printer port waits for it.
constexpr int kEsperaSondaImpressora = 1500;

} // namespace

// Where the label job reports, on the station's thread. The job keeps it alive until its last
// call; a core that goes away first lets go of it (`solta`), and the job's remaining calls then
// reach nothing. Every call runs inside the core's error boundary.
class EstacaoCore::OuvinteEtiqueta : public labels::EtiquetaListener {
public:
    explicit OuvinteEtiqueta(EstacaoCore& core) : m_core(&core) {}
    void solta() { m_core = nullptr; }

    void mensagem(const QString& texto, int tamanhoFonte, bool somErro) override {
        if (m_core)
            m_core->mensagemDoJob(texto, tamanhoFonte, somErro);
    }
    void inicioEtiquetas(const QString& status, int maximo) override {
        if (m_core && m_core->m_progresso)
            m_core->protegido([&] { m_core->m_progresso->inicio(status, maximo); });
    }
    void etiquetaConcluida(const QString& status) override {
        if (m_core && m_core->m_progresso)
            m_core->protegido([&] { m_core->m_progresso->etiqueta(status); });
    }
    bool reabreConsultas() override {
        bool pallet = true;
        if (!m_core)
            return pallet;
        EstacaoCore& c = *m_core;
        c.protegido([&] {
            c.atualizaResumo();
            c.m_resumoDoJob = true;
        });
        // A pallet that could not be read because of an error is told by the boundary; the job
        // adds its own message only for a pallet the station could not handle.
        c.protegido([&] { pallet = c.atualizaPallet(); });
        c.protegido([&] { c.avisa(); });
        return pallet;
    }
    bool confirmacaoPesagem(bool visivel) override {
        // The banner stays up for its interval on the station's own timer: the job does not
        // wait for it.
        if (visivel && m_core) {
            EstacaoCore& c = *m_core;
            c.protegido([&] {
                c.m_visao.pesagemRealizada = true;
                c.m_banner.start(kIntervaloBanner);
                c.avisa();
            });
        }
        return false;
    }
    void processoTerminado(bool retorno) override {
        if (m_core)
            m_core->protegido([&] { m_core->fimEtiqueta(retorno); });
    }

private:
    EstacaoCore* m_core;
};

void EstacaoCore::BitBtn31Click(bool doLeitor) {
    // One box at a time: until the running label job has reported, nothing is confirmed.
    if (m_caixaEmImpressao)
        return;
    // Nor while the printer takes no data (the box would only wait for the timeout and be
    // undone) or the server is away.
    if (m_impressoraParada || m_sessaoPerdida) {
        m_confirmacaoRecusada = true;
        avisa();
        return;
    }
    const scales::TParametrizacaoPeriferico& periferico = m_login.parametroPeriferico;
    const bool prix = periferico.protocoloBalancaPrix == 1;
    bool limpaProduto = true;
    const auto mensagemGrande = [&](const QString& texto, int fonte = 18) {
        m_listener.mensagemGrande(texto, fonte, true);
        limpaProduto = false;
    };
    const auto fim = qScopeGuard([&] {
        if (m_link)
            m_link->pacotes().clear();
        if (prix && !m_visao.pesoPadrao && !caixa.produto.trimmed().isEmpty())
            QTimer::singleShot(kIntervaloBanner, this, [this] { protegido([this] { prontoPrix(); }); });
        pesagemAtiva = true;
        m_engine.setPesagemAtiva(true);
        if (limpaProduto && parametros.flag(QStringLiteral("CONFIRMAR_PRODUTO_SAIDA_PROD")))
            caixa.produto.clear();
        avisa();
    });

    // 1. A Prix scale weighs on request: the weight comes back as a packet, which confirms.
    if (prix && !doLeitor && !m_visao.pesoPadrao) {
        m_engine.solicitaPeso(dispositivoBalanca());
        return;
    }
    // 2.
    atividadeParada();
    if (m_visao.confirmaLote)
        m_visao.confirmar = false;
    // 3. Only the product accepted by its entry is boxed.
    if (!m_visao.confirmar || !caixa.produtoValido())
        return;
    validou = false;
    // 4.
    abreOrdensCandidatas();
    abreDetalhesProduto();
    const Registro& detalhes = detalhesProduto();
    // 5.
    if (caixa.vProdutoExigeLeituraEtiqueta && caixa.etiquetaInterna.isEmpty()) {
        mensagemGrande(u8("É necessário informar as etiquetas Internas <F3> "));
        m_listener.focaProduto();
        return;
    }
    // 6.
    if (detalhes.flag(QStringLiteral("LOTE_ABATE_ETIQUETA")) && m_visao.painelLoteVisivel) {
        if (caixa.lotesAbate.isEmpty()) {
            caixa.p_quantidade = 0;
            mensagemGrande(u8("É necessário confirmar os Lotes <F3> "));
            return;
        }
        caixa.lotesAbate.erase(std::remove_if(caixa.lotesAbate.begin(), caixa.lotesAbate.end(),
                                              [](const LoteAbateCaixa& l) { return l.QUANTIDADE_PECA == 0; }),
                               caixa.lotesAbate.end());
        // The box's pieces are those of its lots.
        somaPecasLotes();
    }
    // 7. An item another station (or the item closing) concluded takes no more boxes.
    const QString item =
        !caixa.id_item_tabela_pcp_new.isEmpty() ? caixa.id_item_tabela_pcp_new : caixa.id_item_tabela_pcp_old;
    if (!item.isEmpty() && situacaoItem(m_conn, item.toDouble()) == QLatin1String("C")) {
        mensagemGrande(u8("Item já concluído!"));
        return;
    }
    // 8.
    if (vIdTabelaPcP <= 0) {
        mensagemGrande(
            u8("Ordem de Produção inválida!\rVerifique se a OP existe e foi iniciada pelo controle de "
               "Produção"));
        m_listener.focaProduto();
        return;
    }
    // 9.
    validou = true;
    m_visao.confirmar = false;
    const Prateleira prateleira =
        decidePrateleira(m_conn, linha().texto(QStringLiteral("TIPO_PROCESSO")), parametros,
                         detalhes.valor(QStringLiteral("SEQUENCIAL_PRODUTO")));
    m_prateleira.atualiza = prateleira.atualiza;
    m_prateleira.tipo = prateleira.tipo;
    // 10.
    const QVariant diasLimite =
        m_conn
            .execute(QStringLiteral(
                         "SELECT DIAS_LIMITE_PRODUCAO FROM QELTA_PCP.PARAMETROS WHERE CODIGO_EMPRESA = :e"),
                     {{QStringLiteral("e"), linha().valor(QStringLiteral("CODIGO_EMPRESA"))}})
            .scalar();
    const QDate hoje =
        m_conn.execute(QStringLiteral("SELECT qelta_sysdate() AS AGORA")).scalar().toDateTime().date();
    const DataImpressao data = verificaDataImpressao(diasLimite, hoje, p_data);
    if (data.situacao != DataImpressao::Permitida) {
        m_listener.aviso(scales::tituloAdvertencia(), data.mensagem);
        if (m_visao.dataImpressao)
            m_listener.foca(QStringLiteral("dataImpressao"));
        validou = false;
        limpaProduto = false;
        if (data.situacao == DataImpressao::SemLimite)
            return;
    }
    // 11.
    caixa.Peso_Gravar = pesoDoTexto(m_visao.pesoLiquido);
    if (caixa.Peso_Gravar < 0) {
        mensagemGrande(u8("Peso Líquido inválido!\rVerifique o peso para não ser negativo"));
        validou = false;
    }
    // 12.
    if (caixa.vUtilizaPrePesagem && !leituraPreEtiqueta) {
        mensagemGrande(u8("É Necessário ler a Pré-Etiqueta!"));
        validou = false;
    }
    // 13.
    caixa.p_tara = pesoDoTexto(m_visao.tara_);
    // 14.
    caixa.vPesoPadraoReal = 0;
    if (m_visao.pesoPadraoVariavel && !validaPesoPadraoVariavel(caixa.Peso_Gravar)) {
        validou = false;
        limpaProduto = false;
    }
    // 15.
    if (validou) {
        if (!validaPecas()) {
            validou = false;
            limpaProduto = false;
            return;
        }
        if (parametrizado)
            m_engine.setNovaPesagem(false);
        const bool tendal = linha().texto(QStringLiteral("TIPO_PROCESSO")) == QLatin1String("T");
        if (tendal)
            m_visao.luzPronta = true;
        // Multiple labels: the dialog runs them, then the station is back to single boxes.
        if (replicar && m_visao.multiplasEtiquetas) {
            abreMultiplasEtiquetas();
            return;
        }
        // A box prints one label, on an open pallet with room.
        preparaPalletCaixa();
        ImprimeEtiqueta(1);
        if (!m_caixaEmImpressao) { // refused before its job started
            validou = false;
            limpaProduto = false;
            return;
        }
        if (!m_visao.pesagemAutomatica && !m_visao.pesoPadrao) {
            // A new reading starts once the label is done.
            m_engine.setChaveBalanca(false);
            m_religaChave = true;
        }
        if (periferico.Balanca.trimmed().toUpper() == QLatin1String("LIDER") &&
            m_login.arquivo_balanca.isEmpty() && !m_visao.pesoPadrao) {
            if (!m_visao.pesagemAutomatica && m_link)
                m_link->pacotes().clear();
            m_visao.confirmar = false;
            m_visao.luzPronta = false;
        }
        if (m_visao.pesoPadrao && parametrizado) {
            m_religaChave = true;
            m_visao.luzPronta = true;
            aplicaPesoPadrao();
        } else {
            m_listener.focaProduto();
        }
    }
    // 16.
    atualizaLegendaLote();
    // 17.
    if (caixa.leituraEtiquetaPorcionado) {
        m_listener.focaProduto();
        caixa.produto.clear();
        caixa.p_quantidade = 0;
        caixa.codigo_produto_old.clear();
        caixa.id_item_tabela_pcp_old.clear();
        caixa.pecasSomenteLeitura = false;
        caixa.dataImpressaoMarcada = false;
        m_visao.checkDataImpressaoHabilitado = true;
        m_visao.checkDataImpressao = false;
        m_visao.pesoBruto = m_visao.pesoLiquido = QStringLiteral("0.000");
        caixa.fixarData = false;
        atualizaResumo();
    }
}

QString EstacaoCore::ImprimeEtiqueta(int qtdEtq) {
    // 1.
    if (caixa.produto.trimmed().isEmpty())
        return {};
    // 3.
    atualizaDatasProducao();
    const Registro& detalhes = detalhesProduto();
    const Registro& l = linha();
    const QString tipoProcesso = l.texto(QStringLiteral("TIPO_PROCESSO"));
    const bool tendal = tipoProcesso == QLatin1String("T");
    const bool etapas = m_login.possuiEtapas();
    const QVariant idProcesso = etapas ? m_login.processo().valor(QStringLiteral("ID_PROCESSO")) : QVariant();
    const QVariant empresa = l.valor(QStringLiteral("CODIGO_EMPRESA"));

    // 2. The job, field by field.
    labels::TEtiqueta e;
    e.geraLoteEntrada = true;
    e.geraProducaoAutomatica = false; // pre-labels come with their own reading
    e.validaTesteira = true;
    e.imprimeTesteira = imprimeEtiquetaCaixa(m_conn, detalhes, etapas,
                                             l.valor(QStringLiteral("ID_LINHA_PRODUCAO")), idProcesso);
    e.qtdEtiquetas = qtdEtq;
    try {
        e.numeroCaixa = proximoNumeroCaixa(m_conn, numeracao, vEmpresaEtiqueta);
    } catch (const db::UserError& x) {
        // No number, no box: the label is refused before anything is written.
        m_listener.mensagemGrande(x.message(), 18, true);
        return {};
    }
    e.atualizaPrateleira = m_prateleira.atualiza;
    e.tipoPrateleira = m_prateleira.tipo;
    e.imprimeCodigoFabricaCodBar = numeracao.flag(QStringLiteral("IMPRIME_EMPRESA"));
    e.codigoFabricaCodBar = l.texto(QStringLiteral("CODIGO_FABRICA"));
    e.dataProducao = db::naive(caixa.data_producao);
    e.dataImpressa = db::naive(p_data);
    e.OrdemProducaoGenerica = generica != 0;
    if (!utiliza_rendimento)
        utiliza_rendimento = m_conn
                                 .execute(QStringLiteral(
                                     "SELECT UTILIZA_RENDIMENTO FROM QELTA.CONFIG_QELTA ORDER BY ID_CONFIG"))
                                 .scalar()
                                 .toDouble() == 1;
    e.utilizaRendimento = utiliza_rendimento;
    e.origemProcessoLinha = tipoProcesso;
    e.operacaoProcessoTela = Operacao;
    e.numeroLote = caixa.numeroLote.trimmed().toDouble();
    e.validaPeso = e.validaTara = true;
    e.pesoLiquido = caixa.Peso_Gravar;
    e.pesoPadraoReal = caixa.vPesoPadraoReal;
    e.pesoBruto = r3(caixa.Peso_Gravar + caixa.taraAgregada);
    e.qtdPcMinima = int(detalhes.numero(QStringLiteral("QTD_MINIMA_PECAS")));
    e.qtdPcMaxima = int(detalhes.numero(QStringLiteral("QTD_MAXIMA_PECAS")));
    e.unidadeMedidaProduto = detalhes.texto(QStringLiteral("TIPO_UNIDADE_MEDIDA"));
    e.idIdioma = caixa.idIdioma != 0 ? QVariant(caixa.idIdioma) : detalhes.valor(QStringLiteral("ID_IDIOMA"));
    // 5. Layouts.
    if (!layout_padrao) {
        e.idLayoutImpressao = layout_impressao;
    } else {
        const LayoutsCaixa ls =
            layoutsCaixa(m_conn, vIdTabelaPcP, detalhes.valor(QStringLiteral("ID_ITEM_TABELA_PCP")),
                         detalhes.valor(QStringLiteral("SEQUENCIAL_PRODUTO")));
        e.idLayoutImpressao = ls.principal;
        e.idLayoutImpressaoSecundaria = ls.secundario;
        if (ls.principalInativo) {
            MensagemEstacao m;
            m.texto = mensagemLayoutInativo(ls.principal);
            m_listener.mensagem(m);
        }
    }
    e.portaImpressora = m_login.portaImpressora.trimmed();
    // The lot, read again.
    const db::ResultSet lote = m_conn.execute(
        QStringLiteral("SELECT VALIDA_PESO, VALIDA_QTDE_PECA FROM QELTA_PCP.PARAMETRO_LOTE "
                       "WHERE CODIGO_EMPRESA = :e AND NUMERO_LOTE = :n"),
        {{QStringLiteral("e"), empresa}, {QStringLiteral("n"), caixa.numeroLote.trimmed().toDouble()}});
    if (!lote.empty()) {
        const Registro r(lote, 0);
        e.validaPesoMinimoMaximo = r.flag(QStringLiteral("VALIDA_PESO"));
        e.validaQtdMinima = e.validaQtdMaxima = r.flag(QStringLiteral("VALIDA_QTDE_PECA"));
    }
    e.pesoMinimo = caixa.peso_minimo;
    e.pesoMaximo = caixa.peso_maximo;
    e.codigoSif = m_conn
                      .execute(QStringLiteral("SELECT SIF FROM QELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :e"),
                               {{QStringLiteral("e"), empresa}})
                      .scalar()
                      .toString();
    e.idParametroLote = caixa.parametro_lote;
    e.tipoEmbalagem = 1;
    // 6. Movement.
    const Movimento mov = movimentoCaixa(caixa.operacao_lote, parametros, v_especieMovimento,
                                         v_especieReprocessamento, v_especieReclassificacao);
    e.tipoMovimento = mov.tipo;
    e.especieMovimento = mov.especie;
    e.tara = r3(r3(r3(r3(r3(caixa.p_tara) - r3(caixa.p_pesoCarretilha)) - r3(caixa.p_pesoGancheira)) -
                   r3(caixa.peso_embalagem_agregado)) +
                r3(caixa.taraAgregada));
    e.taraEmbalagem = caixa.tara_embalagem;
    e.taraCaixa = caixa.peso_embalagem_externa;
    e.idLinhaProducao = l.numero(QStringLiteral("ID_LINHA_PRODUCAO"));
    e.nomeTerminal = nomeTerminal;
    e.codigoEmpresa = empresa;
    e.producao = (producao || Operacao == QLatin1String("PR")) ? 1 : 0;
    // 7. Dates.
    const DatasCaixa datas = datasCaixa(m_conn, detalhes, p_data, tendal);
    e.dataValidade = datas.validade;
    e.dataAbate = datas.abate;
    e.dataCongelamento = datas.congelamento;
    e.sexo = datas.sexo;
    e.idOrdemVenda = detalhes.valor(QStringLiteral("ID_ORDEM_VENDA"));
    e.idTabelaPcp = detalhes.valor(QStringLiteral("ID_TABELA_PCP"));
    e.idItemTabelaPcp = detalhes.valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
    if (m_login.UsandoLocalProducao && m_login.ID_Local_Producao > 0)
        e.idLocalProducao = m_login.ID_Local_Producao;
    e.sequencialProduto = detalhes.numero(QStringLiteral("SEQUENCIAL_PRODUTO"));
    e.codigoProduto = detalhes.texto(QStringLiteral("CODIGO_PRODUTO"));
    e.qtdPC = int(std::lround(caixa.p_quantidade));
    e.validaPcPrdRastreabilidade = caixa.utilizaControlePC;
    // 8. Slaughter lots of the box.
    if (caixa.loteAbatePorCaixa) {
        e.atualizaLoteAbate = 1;
        for (const LoteAbateCaixa& la : std::as_const(caixa.lotesAbate))
            e.listaLoteAbate.append({la.ID_LOTE_ABATE, la.QUANTIDADE_PECA});
        caixa.p_quantidade = 0;
    }
    // 9. Lines with steps.
    if (etapas) {
        const EtapaCaixa etapa = etapaCaixa(m_conn, l.valor(QStringLiteral("ID_LINHA_PRODUCAO")), idProcesso);
        e.agruparProcesso = etapa.agrupar;
        e.idProcesso = etapa.idProcesso;
        e.utilizaProcessoProducao = etapa.irmas;
    }
    if (caixa.usaRecipiente && caixa.recipienteAtual >= 0 &&
        caixa.recipienteAtual < caixa.recipientes.size()) {
        const Registro& rec = caixa.recipientes[caixa.recipienteAtual];
        e.idRecipienteIndustrial = rec.numero(QStringLiteral("ID_RECIPIENTE_INDUSTRIAL"));
        e.pesoRecipiente = rec.numero(QStringLiteral("PESO"));
    }
    e.idPallet = palletDaCaixa();
    e.taraTotalVara = caixa.vTaraTotalVara;
    e.qtdeVara = caixa.qtdeVara;
    e.etiquetaInternaAberta = !caixa.etiquetaInterna.isEmpty();
    for (const TEtiquetaInterna& ei : std::as_const(caixa.etiquetaInterna))
        e.idsEtiquetaInterna.append(ei.ID);
    if (l.flag(QStringLiteral("OBRIGA_ORDEM_RECEBIMENTO_OP")))
        origemRecebimento(m_conn, e.idTabelaPcp, e.idRecepcaoOrigem, e.idRastreioOrigem);
    // 10.
    if (leituraPreEtiqueta)
        caixa.pecasSomenteLeitura = false;

    // 11. The job runs on its own thread; its result comes back to fimEtiqueta.
    if (!m_ouvinteEtiqueta)
        m_ouvinteEtiqueta = std::make_shared<OuvinteEtiqueta>(*this);
    if (!m_sessaoEtiqueta)
        m_sessaoEtiqueta = std::make_shared<labels::SessaoBanco>(labels::SessaoBanco::de(m_conn));
    m_caixaEmImpressao = true;
    m_resumoDoJob = false;
    m_confirmacaoPendente = false;
    ++m_caixasIniciadas;
    m_visao.confirmar = m_visao.luzPronta = false;
    m_listener.habilitaConfirmacao(false);
    v_gera_etiqueta = labels::TGeraEtiquetaTesteira::CriarEtq(
        e, *m_sessaoEtiqueta, std::static_pointer_cast<labels::EtiquetaListener>(m_ouvinteEtiqueta));
    // 12.
    if (caixa.vProdutoExigeLeituraEtiqueta) {
        caixa.etiquetaInterna.clear();
        caixa.codigoProtudoEtiquetaInterna.clear();
        caixa.codigoProtudoEtiquetaInternaOLD.clear();
    }
    // 14.
    segunda_via_ = false;
    numeroCaixaGuardado.clear();
    m_visao.luzPronta = false;
    m_visao.ultimaCaixa = e.numeroCaixa + QStringLiteral("  ") +
                          text::formatFloatStation(QStringLiteral("###,###,###,##0.000"), e.pesoLiquido);
    // 15.
    m_listener.focaProduto();
    leituraPreEtiqueta = false;
    avisa();
    return e.numeroCaixa;
}

// The label job's result, on the station's thread: the box is done (or refused) and the next one
// may be confirmed.
void EstacaoCore::fimEtiqueta(bool retorno) {
    if (!m_caixaEmImpressao)
        return;
    m_caixaEmImpressao = false;
    ++m_caixasConcluidas;
    validou = retorno;
    // A multiple-label run ends here: its dialog is told, and no box follows it by itself.
    const bool multiplo = std::exchange(m_jobMultiplo, false);
    if (m_progresso)
        protegido([this, retorno] { m_progresso->fim(retorno); });
    if (labels::portStalled(m_login.portaImpressora))
        impressoraNaoAceita();
    // 13, 16. The summary is read again unless the job already did after its box. An error
    // there is told, and the station still takes the next box.
    protegido([this] {
        if (!m_resumoDoJob)
            atualizaResumo();
        regrasDataImpressao();
    });
    // The scale is back: a new reading, and weights are taken again.
    if (m_religaChave) {
        m_religaChave = false;
        m_engine.setChaveBalanca(true);
    }
    if (!multiplas_etiquetas) { // the multiple-label dialog keeps the scale resting until it closes
        pesagemAtiva = true;
        m_engine.setPesagemAtiva(true);
    }
    if (m_visao.pesoPadrao && parametrizado) {
        if (!multiplo)
            protegido([this] { confirmacaoAutomatica(); });
        const bool pronta = caixa.produtoValido() && !m_caixaEmImpressao && !m_impressoraParada && !m_sessaoPerdida;
        m_visao.confirmar = m_visao.luzPronta = pronta;
        m_listener.habilitaConfirmacao(pronta);
    } else if (m_confirmacaoPendente) {
        // A new box settled while this one printed: the next stable reading confirms it.
        m_engine.setNovaPesagem(true);
    }
    m_confirmacaoPendente = false;
    avisa();
}

void EstacaoCore::confirmacaoAutomatica() {
    if (m_caixaEmImpressao) {
        m_confirmacaoPendente = m_visao.pesagemAutomatica;
        return;
    }
    const bool tendal = linha().texto(QStringLiteral("TIPO_PROCESSO")) == QLatin1String("T");
    if (!tendal && generica == 0 && vIdTabelaPcP > 0) {
        const Registro& detalhes = detalhesProduto();
        const QVariant item = detalhes.valor(QStringLiteral("ID_ITEM_TABELA_PCP"));
        if (!db::normalized(item).isNull())
            encerraItemProduzido(m_conn, vIdTabelaPcP, item);
    }
    if (m_visao.pesagemAutomatica) {
        BitBtn31Click();
    } else if (m_engine.confirmacaoHabilitada()) {
        BitBtn31Click();
    }
}

void EstacaoCore::prontoPrix() {
    if (m_caixaEmImpressao || m_impressoraParada || m_login.parametroPeriferico.protocoloBalancaPrix != 1 ||
        !caixa.produtoValido())
        return;
    m_visao.confirmar = m_visao.luzPronta = true;
    m_listener.habilitaConfirmacao(true);
    avisa();
}

// A label failed because the printer took no data for the port's timeout: every further box
// would wait as long and be undone, so the confirmation stays off until the printer takes data.
void EstacaoCore::impressoraNaoAceita() {
    if (m_impressoraParada)
        return;
    m_impressoraParada = true;
    m_confirmacaoRecusada = false;
    m_visao.confirmar = m_visao.luzPronta = false;
    m_listener.habilitaConfirmacao(false);
    m_listener.mensagemGrande(u8("A impressora não está aceitando dados!\rA confirmação volta quando a "
                                 "impressora voltar a receber."),
                              18, true);
    m_sondaTimer.start();
    avisa();
}

void EstacaoCore::sondaImpressora() {
    if (!m_impressoraParada) {
        m_sondaTimer.stop();
        return;
    }
    if (m_sonda.valid()) {
        if (m_sonda.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        bool aceita = false;
        try {
            aceita = m_sonda.get();
        } catch (const std::exception&) {
        }
        if (aceita) {
            impressoraVoltou();
            return;
        }
    }
    // The try waits for the port, so it runs off the station's thread; the next tick takes its
    // result.
    const QString porta = m_login.portaImpressora;
    const int espera = std::min(labels::portWriteTimeout(), kEsperaSondaImpressora);
    m_sonda = std::async(std::launch::async, [porta, espera] { return labels::probePort(porta, espera); });
}

void EstacaoCore::impressoraVoltou() {
    m_impressoraParada = false;
    m_sondaTimer.stop();
    const bool habilita = !m_caixaEmImpressao && caixa.produtoValido();
    m_visao.confirmar = m_visao.luzPronta = habilita;
    m_listener.habilitaConfirmacao(habilita);
    // A box that waited on the scale is weighed again and confirmed by its next stable reading.
    if (m_confirmacaoRecusada && m_visao.pesagemAutomatica)
        m_engine.setNovaPesagem(true);
    m_confirmacaoRecusada = false;
    avisa();
}

// The core goes away: a label job still running keeps its listener, which lets go of this core;
// the job finishes its box and label by itself and its last calls reach nothing.
void EstacaoCore::terminaImpressao() {
    if (m_ouvinteEtiqueta)
        m_ouvinteEtiqueta->solta();
    m_ouvinteEtiqueta.reset();
    v_gera_etiqueta.reset();
    m_caixaEmImpressao = false;
}

} // namespace qelta::station
