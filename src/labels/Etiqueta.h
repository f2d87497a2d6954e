#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

namespace qelta::labels {

// Pieces of one slaughter lot packed into a box.
struct TLoteAbate {
    QVariant idLoteAbate;
    QVariant quantidadePeca;
};

// A label job: what the station decided about a box (or a second copy of one). The generator
// takes its own copy. Station objects (queries, progress bar, banner) are not part of the job:
// the generator reaches them through the caller's EtiquetaListener. Variants are null when not
// given.
struct TEtiqueta {
    int iteracaoEtiquetas = 0; // set by the generator
    bool geraLoteEntrada = false;
    bool geraProducaoAutomatica = false;
    bool validaTesteira = false;
    bool seta2ViaImpressa = false;
    QVariant idMotivoSegundaVia;
    bool validaPcPrdRastreabilidade = false;
    bool atualizaPrateleira = false;
    bool usaSpoolImpressora = false;
    bool imprimeTesteira = false;
    bool utilizaRendimento = false;
    bool OrdemProducaoGenerica = false;
    bool retornoValidacaoTesteira = false; // set by the generator
    int qtdEtiquetas = 1;                  // 0 or less counts as 1
    bool validaQtdMinima = false;
    int qtdPcMinima = 0;
    bool validaQtdMaxima = false;
    int qtdPcMaxima = 0;
    bool validaPesoMinimoMaximo = false;
    double pesoMinimo = 0;
    double pesoMaximo = 0;
    bool ImprimePallet = false;
    double PreEtiquetaID = 0;
    double PreEtiquetaQtdePecas = 0;
    QString PreEtiquetasLeitura;
    QVariant idLoteEntradaGerado; // set by the generator
    QString origemProcessoLinha;
    QString operacaoProcessoTela = QStringLiteral("PR");
    double sequencialProduto = 0;
    QString codigoProduto;
    QString unidadeMedidaProduto;
    QString tipoPrateleira;
    QString portaImpressora;
    int qtdPC = 0;
    bool validaTara = false;
    double tara = 0;
    double taraEmbalagem = 0;
    double taraCaixa = 0;
    bool validaPeso = false;
    double pesoLiquido = 0;
    double pesoBruto = 0;
    QDateTime dataProducao;
    QDateTime dataImpressa;
    bool validarDataValidade = false;
    QDateTime dataValidade;
    QVariant dataAbate, dataCongelamento, sexo;
    int producao = 0;
    int reimpressao = 0;
    int reprocessamento = 0;
    int reclassificacao = 0;
    double tipoMovimento = 0;
    QString especieMovimento;
    QString numeroCaixa;
    QString codigoSif;
    double numeroLote = 0;
    double idParametroLote = 0;
    QVariant idLocalProducao, tipoEmbalagem, idOrdemVenda, idTabelaPcp, idItemTabelaPcp;
    QVariant idLoteAnteriorRep;
    QString cracha;
    QVariant idCarcacaPesagem;
    QVariant idLoteEntrada; // an existing box (second copies)
    int banda = 0;
    double idLinhaProducao = 0;
    QVariant codigoEmpresa;
    bool validaIdiomaProduto = false;
    QVariant idIdioma;
    double idLayoutImpressao = 0;
    double idLayoutImpressaoSecundaria = 0; // below 1: no secondary label
    bool imprimeCodigoFabricaCodBar = false;
    QString codigoFabricaCodBar;
    QString sqlFixaImpressao;
    QVariant codigoCliente, codigoProdutoSimilar, sequencialProdutoSimilar;
    QVariant idPallet;
    QVariant idGancheira;
    qint16 atualizaLoteAbate = 0; // 1: record listaLoteAbate
    QString nomeTerminal;
    QList<TLoteAbate> listaLoteAbate;
    double pesoPadraoReal = 0;
    bool utilizaProcessoProducao = false;
    double idProcesso = 0;
    QString agruparProcesso;
    double qtdeVara = 0;
    double idRecipienteIndustrial = 0;
    double taraTotalVara = 0;
    double pesoRecipiente = 0;
    // The internal labels read into the box (the station's internal-label query): set when
    // that query is open, with the ID of each of its rows.
    bool etiquetaInternaAberta = false;
    QList<double> idsEtiquetaInterna;
    QString rastreabilidade;
    bool etiquetaInterna = false;
    bool atualizarQuantidadeEtiquetasInternasImpressas = false;
    QString dataBaseName;
    bool setaImpressaoClassificacaoFinalRastreabilidade = false;
    QString codigoBarrasEtiquetaInterna;
    QVariant idRecepcaoOrigem, idRastreioOrigem;
};

// Where the generator reports. Every call runs on the thread that created the job (the
// station's user-interface thread); the worker waits for each call to return. A listener must
// live until the job has ended.
class EtiquetaListener {
public:
    virtual ~EtiquetaListener() = default;
    // An operator message with its font size and the error sound.
    virtual void mensagem(const QString& texto, int tamanhoFonte, bool somErro) = 0;
    // The start of a run: the status line (when there is one) and the progress bar's maximum.
    virtual void inicioEtiquetas(const QString& status, int maximo) {
        Q_UNUSED(status);
        Q_UNUSED(maximo);
    }
    // One label done: advance the progress bar by one and show the status text.
    virtual void etiquetaConcluida(const QString& status) { Q_UNUSED(status); }
    // Reopens the station's traceability, summary, open-pallet and production-balance queries,
    // in that order. False when the open-pallet query could not be reopened.
    virtual bool reabreConsultas() { return true; }
    // Closes and reopens the internal-label query after its labels were tied to the new box.
    virtual void reabreEtiquetasInternas() {}
    // Shows or hides the confirmation banner. False when the station has none: the run then
    // does not wait for it.
    virtual bool confirmacaoPesagem(bool visivel) {
        Q_UNUSED(visivel);
        return false;
    }
    // The run ended (always called once, after processoTerminado became true).
    virtual void processoTerminado(bool retorno) { Q_UNUSED(retorno); }
};

} // namespace qelta::labels
