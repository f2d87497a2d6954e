#pragma once

#include "scales/ParametrizacaoPeriferico.h"
#include "scales/ScaleListener.h"
#include "scales/WeighingEngine.h"
#include "station/rules/CaixaAtual.h"
#include "station/rules/EstacaoDados.h"

#include <QDate>
#include <QObject>
#include <QTimer>
#include <functional>
#include <future>
#include <exception>
#include <memory>
#include <optional>

class QSerialPort;

namespace qelta::labels {
class TGeraEtiquetaTesteira;
struct SessaoBanco;
struct TEtiqueta;
} // namespace qelta::labels

namespace qelta::scales {
class ScaleLink;
class TerminalDevices;
class PacketSplitter;
} // namespace qelta::scales

namespace qelta::station {

class LoginEstacao;
class ControleParada;
class ParadaListener;
class NumeroEtiquetaCore;
class ProgressoEtiquetas;
class ImpressaoMultipla;

// The station's own message box: texts, colour, size and the buttons the caller shows.
struct MensagemEstacao {
    QString texto;
    QString texto2;
    bool vermelho = true;
    int tamanhoFonte = 10;
    bool ok = true, sim = false, nao = false;
};
// Results of the message box.
enum ResultadoMensagem { rmOk = 1, rmSim = 6, rmNao = 7 };

// The lot dialog's question and answer. `confere` checks a lot number typed or chosen (empty
// becomes "0") and gives its lot row, empty when the lot is not one the station may use;
// `sqlPesquisa`/`parametrosPesquisa` are the lots its search offers.
struct EscolhaLote {
    std::function<Registro(const QString& numero)> confere;
    QString sqlPesquisa;
    db::Params parametrosPesquisa;
    QString numero;          // out: the lot number chosen
    bool definitivo = false; // out: "Alterar Definitivo"
};

// What the station core tells whoever shows it. The weights, the confirmation and the scale's
// coming and going arrive through ScaleListener; the rest through these.
class EstacaoListener : public scales::ScaleListener {
public:
    // The core's view (Visao) changed: show it again.
    virtual void atualiza() {}
    // The station's message box, modal; returns a ResultadoMensagem.
    virtual int mensagem(const MensagemEstacao& m) {
        (void)m;
        return rmOk;
    }
    // Focus the product field.
    virtual void focaProduto() {}

    // Product entry and box inputs
    // A yes/no question; true for yes.
    virtual bool pergunta(const QString& texto) {
        (void)texto;
        return true;
    }
    // The station's large message (font size, with or without sound).
    virtual void mensagemGrande(const QString& texto, int tamanhoFonte, bool som) {
        (void)texto;
        (void)tamanhoFonte;
        (void)som;
    }
    // The product search in word-search mode over `sql` (line and company bound in `params`);
    // the chosen product code, empty when cancelled.
    virtual QString pesquisaProduto(const QString& sql, const db::Params& params) {
        (void)sql;
        (void)params;
        return {};
    }
    // The internal-label conference: the order item, the labels read so far and a code typed in
    // the product field; true when confirmed, with the labels read in `lidas`.
    virtual bool conferenciaEtiquetas(double idItem, const QString& codigo,
                                      QVector<TEtiquetaInterna>& lidas) {
        (void)idItem;
        (void)codigo;
        (void)lidas;
        return false;
    }
    // The supervisor's release login before a lot change: the user who logged in, empty when the
    // login was cancelled or refused.
    virtual QString liberacaoLote() { return {}; }
    // The lot dialog ("Informe o Lote"); true when closed with OK, the choice in `escolha`.
    virtual bool escolheLote(EscolhaLote& escolha) {
        (void)escolha;
        return false;
    }
    // The multiple-label dialog, modal; it runs its labels through ImpressaoMultipla.
    virtual void multiplasEtiquetas() {}
    // Focus a field of the product group: "pecas", "lote" (lot grid: row, column), "pesoPadrao",
    // "confirmar", "recipiente" (the container tare); or the order-label field, "etiquetaOP".
    virtual void foca(const QString& campo, int linha = 0, int coluna = 0) {
        (void)campo;
        (void)linha;
        (void)coluna;
    }
    // The stop window (EstacaoCore::parada()), modal: returns once it has closed.
    virtual void mostraParada() {}

    // Second copy and last-box reprint
    // The password re-check: the user name typed when it connected; nothing when cancelled.
    virtual std::optional<QString> verificaSenha() { return std::nullopt; }
    // The label-number dialog over `dialogo`, modal, with its caption; true when closed with OK.
    virtual bool numeroEtiqueta(NumeroEtiquetaCore& dialogo, const QString& legenda) {
        (void)dialogo;
        (void)legenda;
        return false;
    }
};

// Actions of the station's buttons and keys.
enum class Acao {
    Nenhuma,
    Producao,       // <F1> Pr&odução
    Produto,        // <F2> Produto
    LotePecas,      // F3
    EncerrarPallet, // <F4>Encerrar
    Confirmar,      // F5
    ReabrirPallet,  // <F6> Reabrir
    Tara,           // <Alt+F6>Tara
    EtiquetaOP,     // F7
    UltimaEtiqueta, // <F8> Última Etq
    PreEtiqueta,    // <F9> &Ler Pré-Etiqueta
    Lote,           // <Alt+F9>&Lote
    SegundaVia,     // <F10>2ª &Via
    Estorno,        // <F11>&Estorno
    EstornoUltima,  // <Alt+F11>&Est. Última
    Parar,          // <F12> Parar
};

// The key map: a key with no modifier or with Alt as its only modifier.
struct Tecla {
    int tecla;
    bool alt;
    Acao acao;
};
const QVector<Tecla>& mapaTeclas();
// The action of a key press; Nenhuma when unmapped or with any other modifier (Ctrl, Shift).
Acao acaoDaTecla(int tecla, Qt::KeyboardModifiers modificadores);

// Everything the screen shows and enables, kept by the core.
struct Visao {
    // Buttons (enabled).
    bool producao = false, produto = false, ultimaEtiqueta = false, segundaVia = false, estorno = false,
         estornoUltima = false, tara = false, botaoLote = false, preEtiqueta = false, parar = false,
         saldoProducao = false, confirmar = false, pesquisaProduto = false;
    bool pararVisivel = false;
    QString legendaProducao = QString::fromUtf8("<F1> Pr&odução");
    QString legendaLote = QStringLiteral("<Alt+F9>&Lote");
    // Fields.
    bool campoProduto = false, campoProdutoCinza = true, campoPecas = false, campoPecasBranco = false;
    bool etiquetaOP = false, etiquetaOPVisivel = false, dataImpressao = false;
    bool somenteLeitura = false; // every edit read-only, only "&Sair" usable
    // Header.
    bool seletorProcessoVisivel = false, seletorBalancaVisivel = true, seletorBalancaHabilitado = true;
    bool painelProdutosVisivel = false, chaveBalancaVisivel = false, pesoPadraoVisivel = false;
    bool painelLoteVisivel = false, resumoLotesVisivel = false, painelPalletVisivel = false;
    QString origem, usuario, lote;
    // Weighing.
    QString pesoBruto = QStringLiteral("0.000"), tara_ = QStringLiteral("0.000"),
            pesoLiquido = QStringLiteral("0.000");
    bool luzPronta = false, luzStatus = false, pesagemAutomatica = false;

    // Product entry and box inputs
    QStringList ordens; // the order selector's candidates ("id - description")
    int ordemAtual = -1;
    bool seletorOrdem = false, etqPallet = false;
    bool loteVermelho = false;
    QString descricaoLote;
    QString taraEmbalagem = QStringLiteral("0.000"), taraPlastico = QStringLiteral("0.000"),
            taraIndividual = QStringLiteral("0.000"), taraColetiva = QStringLiteral("0.000"),
            carretilha = QStringLiteral("0.000"), gancheira = QStringLiteral("0.000"),
            recipiente = QStringLiteral("0.000"), vara = QStringLiteral("0.000");
    bool painelRecipienteVisivel = false;
    bool campoProdutoSomenteLeitura = false; // bar-code mode with a serial reader, or pre-weighing
    bool pesoPadrao = false, pesoPadraoHabilitado = false, multiplasEtiquetas = false,
         multiplasEtiquetasHabilitado = false, pesoPadraoVariavel = false, pesoPadraoVariavelVisivel = false,
         pesoPadraoVariavelHabilitado = false, pesagemAutomaticaHabilitada = true,
         campoPesoPadraoVisivel = false, chaveBalanca = false, chaveBalancaHabilitada = true;
    QString legendaPesoBruto = QStringLiteral("Peso Bruto");
    bool checkDataImpressao = false, checkDataImpressaoHabilitado = true, checkDataImpressaoVisivel = true,
         fixarHabilitado = true, fixarVisivel = true;
    bool rastreabilidadeVisivel = false;
    bool confirmaLote = false, pesosSomenteLeitura = false;
    int alturaJanela = 0; // 757 while the lot panel is shown

    // Pallets: the panel's figures as shown, in the item's unit ("Cx" or "Kg").
    QString palletUnidade = QStringLiteral("Cx"), palletProgramado = QStringLiteral("0"),
            palletProduzido = QStringLiteral("0"), palletSaldo = QStringLiteral("0");
    QString palletId; // under "Pallet"
    bool reabrirPalletVisivel = false;
    QString legendaReabrirPallet = QStringLiteral("<F6> Reabrir");

    // Box confirmation
    bool pesagemRealizada = false; // the "Pesagem\r\nRealizada" banner
    QString ultimaCaixa;           // number and net weight of the last box, shown on top of the summary
};

// The label station without widgets: its state, its start-up and re-initialisation, the
// enable/disable routine, the summaries, and the scale engine with the terminal's devices.
// It runs on the session it is given; the login (current line, steps, rights) is shared with
// the login screen.
class EstacaoCore : public QObject, private scales::ScaleListener {
    Q_OBJECT
public:
    EstacaoCore(db::Connection& c, LoginEstacao& login, EstacaoListener& listener, QObject* parent = nullptr);
    ~EstacaoCore() override;

    // The station's error boundary. Every entry point no screen slot calls (timers, queued
    // calls, the scale's and the bar-code reader's signals, the label job's calls) runs its work
    // here: a database error or any other exception is shown in the station's message box with
    // its text (the silent abort is not), and the station goes on. A lost session is told once,
    // until a statement succeeds on the station's session again. False when the work failed.
    template <class F> bool protegido(F&& f) noexcept {
        try {
            f();
        } catch (...) {
            relataFalha(std::current_exception());
            return false;
        }
        if (m_sessaoPerdida)
            confereSessao();
        return true;
    }
    // A lost session was told and no statement has succeeded on the station's session since.
    bool sessaoPerdida() const { return m_sessaoPerdida; }

    // Start-up steps; false when the screen must not open (the message was given).
    bool inicia();
    // Closing: weighing stops, devices close.
    void fecha();
    // The session's statement limit back as it was before the station (the screen's close, while
    // the session lives; the destructor never touches the session, which may be gone).
    void devolveSessao() noexcept;

    // The operator's actions.
    void executa(Acao acao);
    bool teclaPressionada(int tecla, Qt::KeyboardModifiers modificadores);
    void trocaLinha(int indice);
    void trocaProcesso(int indice);
    void trocaBalanca(int indice);
    void trocaFiltroProdutos(bool minhaEstacao, OrdemProdutosProcesso ordem);
    void selecionaCaixa(int linhaResumo);
    // Print date: a change stops accepting weights until the field is left; leaving it refuses
    // a date after today's server date (back to today).
    void alteraDataImpressao(const QDate& data);
    void saiDataImpressao();
    // The scale switch of the weight-file mode.
    void chaveBalanca(bool ligada);
    // "&Pesagem Automática" ticked or unticked by the operator: ticked, a stable weight confirms
    // the box by itself; unticked, the operator confirms. The choice holds until the line changes.
    void marcaPesagemAutomatica(bool automatica);
    // "&Múltiplas Etiquetas" ticked or unticked: ticked, the next confirmation opens the
    // multiple-label dialog instead of printing one box.
    void marcaMultiplasEtiquetas(bool multiplas);

    // Product entry and box inputs (EntradaProduto.cpp, InsumosCaixa.cpp)
    void entraCampoProduto();           // entering "Produto"
    void entraProduto();                // leaving "Produto" (Edit2Exit); the field text is caixa.produto
    void digitaProduto(const QString&); // the product field's text changed
    // A key pressed in the product field (text: what it types); true when the key was consumed.
    bool teclaProduto(int tecla, const QString& texto);
    void pacoteLeitor(const QString& pacote); // a serial bar-code reader packet
    void localizaGtin(const QString& codigo); // the GTIN lookup of a scanned code
    bool abreOrdensCandidatas();              // candidate orders of the product; current order/item
    bool abreDetalhesProduto();               // product details of current order/item/product/origin
    const Registro& detalhesProduto() const { return m_detalhes; }
    const QVector<Registro>& ordensCandidatas() const { return m_candidatas; }
    void escolheOrdem(int indice);              // the order selector
    void pesquisaProduto();                     // "Pesquisa Produto"
    void tileProduto(const QString& codigo);    // a product tile
    void leEtiquetaOP(const QString& etiqueta); // leaving "Etiqueta O.P(F7)"
    void atualizaLegendaLote();                 // lot caption (BuscaLote)
    void B_LoteClick();                         // "<Alt+F9>&Lote" (AlteracaoLote.cpp)
    bool localizaProximaOrdem();                // the next order for the product field's text
    // Box inputs.
    void calculaTara();         // tare; fills caixa.p_tara etc.
    void configuraRecipiente(); // the container panel for the product
    void escolheRecipiente(int indice);
    void alteraVaras(int varas);
    void opcoesPesoPadrao();            // the standard-weight options
    void pesoPadraoLigado(bool ligado); // "Peso Padrão" checked / unchecked
    void preenchePesoPadrao();
    void alteraPesoPadrao(double valor); // typing in the standard-weight field
    void aplicaPesoPadrao();             // applying the standard weight (leaving the field)
    void entraPecas();                   // entering "Peças (F3)"
    void alteraPecas(double pecas);      // any change of the pieces
    bool validaPecas();                  // the pieces check; false when refused
    void configuraLoteAbate();           // lots per box: panels and the order's lots
    void entraPainelLote();
    void editaLote(int linha, int coluna, const QString& texto); // a lot-grid cell typed
    bool gravaLinhaLote(int linha);                              // storing a row; false when refused
    void teclaGradeLote(int tecla, Qt::KeyboardModifiers modificadores);
    void confirmaLotes(); // "Confirma (F5)"
    int linhaLote() const { return m_linhaLote; }
    int colunaLote() const { return m_colunaLote; }
    void leEtiquetasInternas(const QString& codigo = QString()); // F3 / a 22-character code
    void atualizaRastreabilidade();
    void atualizaDatasProducao();    // production and print dates before a label job
    void regrasDataImpressao();      // print-date rules after entry and after each box
    void marcaFixar(bool fixar);     // "&Fixar"
    void aplicaPesoPadraoVariavel(); // clicking "&Peso Padrão Variável"
    // A variable standard weight: the net weight read must lie within the product's window
    // (each bound accepted); then it is kept as the real weight and the product's net weight
    // is printed. False (with the message) outside.
    bool validaPesoPadraoVariavel(double pesoLiquido);
    CaixaAtual caixa;

    // Pallets (PalletEstacao.cpp)
    // The order list opened: an item printing pallets needs its pallet layout, or the company's
    // active single-product pallet layout; without one the station is locked with the message
    // (false). Then the panel is prepared, or hidden for an item without pallets.
    bool verificaPalletOrdem();
    // 1: shows the panel and takes (or opens) the item's open pallet; anything else hides it.
    void habilitarPallet(int ativa);
    // Closes a pallet (allocated to the item's address first when the item asks); false when it
    // was no longer open (another terminal closed it).
    bool ConcluirPallet(double idPallet);
    // Prints a pallet's label on the station's printer port; false after the error message.
    bool ImprimeEtiquetaPallet(double idPallet);
    void b_palletClick();        // <F4>Encerrar
    void b_reabrirpalletClick(); // <F6> Reabrir
    // The open pallet read again (after every box): figures, the reopen button, and a full pallet
    // closed, labelled and followed by the next one. False when it could not be read.
    bool atualizaPallet();
    // Before a box is printed: a full (or missing) open pallet gives way to a new one.
    void preparaPalletCaixa();
    // The pallet a new box goes on; null when the item prints no pallets. The label job checks
    // it again in the box's transaction and takes the item's open pallet when it was closed.
    QVariant palletDaCaixa() const;
    // Takes the item's open pallet (read just now) as the station's, when it is another one.
    void adotaPallet(const Registro& aberto);
    double nId_Pallet = 0, nId_PalletAnterior = 0;

    // Production stops (ParadaEstacao.cpp): null unless the company uses the stop control.
    ControleParada* parada() const { return m_parada.get(); }
    void atividadeParada(); // a key, a mouse button, a menu or a confirmed box

    // Enable/disable routine: 1 ready for a product, 0 locked.
    void Habilita_Desabilita_Botoes(int situacao);

    const Visao& visao() const { return m_visao; }
    const QVector<scales::BalancaTerminal>& balancas() const { return m_balancas; }
    int balancaAtual() const { return m_balancaAtual; }
    const QVector<Registro>& caixas() const { return m_caixas; }
    const QVector<Registro>& lotesCaixa() const { return m_lotes; }
    const QVector<Registro>& produtos() const { return m_produtos; }
    bool minhaEstacao() const { return m_minhaEstacao; }
    OrdemProdutosProcesso ordemProdutos() const { return m_ordemProdutos; }
    LoginEstacao& login() { return m_login; }
    scales::WeighingEngine& engine() { return m_engine; }
    scales::ScaleLink* link() const { return m_link.get(); }
    QIODevice* dispositivoBalanca() const;

    // State of the screen.
    QString Operacao;
    QString Origem;
    bool producao = false, segunda_via = false, ultima_etiqueta = false, Estorno = false;
    bool layout_padrao = true;
    double tipo_movimento = 0;
    QString v_especieMovimento, v_especieReprocessamento, v_especieReclassificacao;
    bool pesagemAtiva = false;
    bool parametrizado = false;
    bool replicar = false, multiplas_etiquetas = false;
    double vIdTabelaPcP = -1;
    int generica = 1;
    QDate p_data;
    QString nomeTerminal;
    bool vHabilitado_UE = false;
    QString vEmpresaEtiqueta;
    bool AbortaProcesso = true;
    int teclaPressionada_ = 0;
    bool utiliza_rendimento = false;
    Registro parametros;
    Registro numeracao;

    // Box confirmation (ConfirmacaoCaixa.cpp)
    // The confirm button, F5, a Prix scale's packet (`doLeitor`) and the automatic confirmation.
    void BitBtn31Click(bool doLeitor = false);
    // Builds and starts the label job of a new box; the box number drawn (empty when none).
    QString ImprimeEtiqueta(int qtdEtq);
    // A stable weight with automatic weighing (and after a standard-weight box): the order item
    // is closed when its quantity was reached, then the box is confirmed.
    void confirmacaoAutomatica();
    // A label job runs: until its result arrives no other box is confirmed.
    bool caixaEmImpressao() const { return m_caixaEmImpressao; }
    // Label jobs started and finished since the core started.
    int caixasIniciadas() const { return m_caixasIniciadas; }
    int caixasConcluidas() const { return m_caixasConcluidas; }
    bool validou = false;
    bool segunda_via_ = false;   // second copy flag of the label job
    QString numeroCaixaGuardado; // a kept box number (second copy), cleared after each job
    double layout_impressao = 0; // the fixed layout when layout_padrao is false
    bool leituraPreEtiqueta = false;
    std::shared_ptr<labels::TGeraEtiquetaTesteira> v_gera_etiqueta;

    // Second copy and last-box reprint (ReimpressaoEtiqueta.cpp): both re-check the password and
    // the typed user's right, and hand the box's existing label to the label engine.
    void B_SegundaViaClick();     // <F10>2ª &Via
    void B_UltimaEtiquetaClick(); // <F8> Última Etq
    // Reprint jobs started and finished since the core started.
    int reimpressoesIniciadas() const { return m_reimpressoesIniciadas; }
    int reimpressoesConcluidas() const { return m_reimpressoesConcluidas; }
    QVariant idioma_padrao; // the label language the label-number dialog set

    // The printer takes no data: a label failed on the port's timeout. The station says so once,
    // keeps the confirmation off and tries the port again every few seconds; the confirmation
    // comes back when the printer takes data again.
    bool impressoraParada() const { return m_impressoraParada; }
    // The retry timer's tick: takes the result of the last try of the port (made off the
    // station's thread) and starts the next one.
    void sondaImpressora();

signals:
    // The status light timer ticked (500 ms).
    void luzStatusMudou(bool ligada);

private:
    // ScaleListener: what the engine and the link say, passed on and kept in the view.
    void mostraPesos(const QString& bruto, const QString& liquido) override;
    void habilitaConfirmacao(bool habilitada) override;
    void confirmaEtiqueta() override;
    void aviso(const QString& titulo, const QString& texto) override;
    void erro(const QString& texto) override;
    void conexaoBalanca(bool conectada, const QString& mensagem) override;

    // The boundary's report: the text of an error in the message box; a lost session once.
    void relataFalha(std::exception_ptr erro) noexcept;
    void relataErro(const QString& texto, bool perdida) noexcept;
    void confereSessao() noexcept;
    bool m_sessaoPerdida = false;
    // While the session is lost the confirmation stays off and the session is tried again
    // every few seconds; back, the station says so and goes on.
    void sessaoVoltou();
    QTimer m_reconexaoTimer;
    int m_limiteAnterior = 0; // the session's statement limit before the station
    QString m_erroNaTela; // the error whose box is up

    void reinicia();
    bool leParametros(bool abrindo);
    void carregaBalancas();
    void preparaBalanca();
    void conectaBalanca();
    void aplicaOrigem();
    void aplicaLinha();
    void atualizaProdutos();
    void atualizaResumo();
    void F1Producao();
    void confirmacaoDesligada();
    void atualizaLuzStatus();
    bool ehDesossaOuEmbutidos() const;
    // Automatic weighing as the line's kind asks (company parameters), unless the operator chose.
    bool pesagemAutomaticaEscolhida() const;
    std::optional<bool> m_pesagemAutomaticaOperador;
    const Registro& linha() const;
    void avisa() {
        if (m_impressoraParada || m_sessaoPerdida)
            m_visao.confirmar = m_visao.luzPronta = false;
        m_listener.atualiza();
    }

    // Product entry and box inputs
    bool modoCodigoBarras() const;
    bool ehTendal() const;
    QDate hojeServidor() const;
    QDateTime agoraServidor() const;
    void limpaLegendasLote();
    void semProdutoAceito();
    void recusaProduto(const QString& texto, int tamanho);
    void bloqueiaProduto();
    void leDestinoAbate();
    void validaLote();
    void mostraTaras();
    void mostraPesosPadrao();
    void defineDescricao(const QString& d);
    void definePecasEntrada();
    void pesagemAtivaSemArquivo(bool ativa);
    void limpaBufferBalanca();
    void fimEntrada(bool vazio);
    void abreLotesOrdem();
    void somaPecasLotes();
    void leitorExpirou();
    QVector<Registro> m_candidatas;
    Registro m_detalhes;
    QString m_produtoResolvido, m_itemResolvido;
    QTimer m_timerLeitor;
    bool m_timerLeitorIniciado = false;
    int m_linhaLote = 0, m_colunaLote = 0;
    int m_reentradas = 0;
    bool defineOrdem(const Registro& r);
    ConsultaOrdens consultaOrdens(const QString& produto) const;
    void reiniciaSeletorOrdem();

    db::Connection& m_conn;
    LoginEstacao& m_login;
    EstacaoListener& m_listener;
    scales::WeighingEngine m_engine;
    std::unique_ptr<scales::TerminalDevices> m_dispositivos;
    std::unique_ptr<scales::ScaleLink> m_link;
    std::unique_ptr<QSerialPort> m_leitor;
    std::unique_ptr<scales::PacketSplitter> m_pacotesLeitor;
    QVector<scales::BalancaTerminal> m_balancas;
    int m_balancaAtual = -1;
    double m_empresaBalancas = -1;
    Visao m_visao;
    QVector<Registro> m_caixas, m_lotes, m_produtos;
    bool m_minhaEstacao = false;
    OrdemProdutosProcesso m_ordemProdutos = OrdemProdutosProcesso::DESCRICAO;
    QTimer m_luzStatus;

    // Pallets
    const Registro& itemPallet() const;
    double layoutPalletEmpresa() const;
    void mostraPallet(const Registro& aberto);
    void mostraReabrir(double anterior);
    double criaPallet();

    // Box confirmation
    class OuvinteEtiqueta;
    friend class OuvinteEtiqueta;
    void fimEtiqueta(bool retorno);
    void mensagemDoJob(const QString& texto, int tamanhoFonte, bool som);
    void prontoPrix();
    void terminaImpressao();
    // Multiple labels (MultiplasEtiquetas.cpp)
    friend class ImpressaoMultipla;
    void abreMultiplasEtiquetas();
    ProgressoEtiquetas* m_progresso = nullptr; // the open multiple-label run, told of each label
    bool m_jobMultiplo = false;                // the running job is a multiple-label run
    std::shared_ptr<OuvinteEtiqueta> m_ouvinteEtiqueta;
    std::shared_ptr<labels::SessaoBanco> m_sessaoEtiqueta;
    struct {
        bool atualiza = false;
        QString tipo;
    } m_prateleira;
    bool m_caixaEmImpressao = false;
    bool m_resumoDoJob = false; // the running job read the summary after its box
    bool m_confirmacaoPendente = false; // a new stable weight arrived while a label printed
    bool m_religaChave = false;
    int m_caixasIniciadas = 0, m_caixasConcluidas = 0;
    QTimer m_banner;

    // Second copy and last-box reprint
    class OuvinteReimpressao;
    friend class OuvinteReimpressao;
    labels::TEtiqueta trabalhoReimpressao(const Registro& caixa, const QString& numero);
    void iniciaReimpressao(const labels::TEtiqueta& e);
    void fimReimpressao();
    std::shared_ptr<OuvinteReimpressao> m_ouvinteReimpressao;
    std::shared_ptr<labels::TGeraEtiquetaTesteira> m_reimpressao;
    int m_reimpressoesIniciadas = 0, m_reimpressoesConcluidas = 0;

    // The printer that takes no data
    void impressoraNaoAceita();
    void impressoraVoltou();
    bool m_impressoraParada = false;
    bool m_confirmacaoRecusada = false; // a box was confirmed while the printer took no data
    QTimer m_sondaTimer;
    std::future<bool> m_sonda;

    // Production stops
    void iniciaControleParada();
    std::unique_ptr<ParadaListener> m_ouvinteParada;
    std::unique_ptr<ControleParada> m_parada;
};

} // namespace qelta::station
