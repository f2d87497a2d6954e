#pragma once

#include "framework/GlobalForm5.h"
#include "station/rules/EstacaoCore.h"
#include "station/screens/PaineisEstacao.h"

#include <memory>

class QToolButton;

namespace qelta::station {

class TF_ImpressaoEtiquetasLogin;
class TF_ImpressaoEtiquetasMensagem;
class FiltroAtividade;

// "Saída da Produção": shows the station core and forwards the operator's input to it. The
// panels are classes of their own (PaineisEstacao.h).
class TF_ImpressaoEtiquetas : public framework::TF_Single_Form5, public EstacaoListener {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetas(TF_ImpressaoEtiquetasLogin& login, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetas() override;

    // Start-up; false when the screen must not open (the message was shown).
    bool inicia();

    EstacaoCore& core() { return *m_core; }
    TF_ImpressaoEtiquetasMensagem& F_Mensagem() { return *m_mensagem; }

    QToolButton* btnSaldoProducao = nullptr;
    QToolButton* btnEtqPallet = nullptr;
    QToolButton* btnCarregarGRF = nullptr;
    QToolButton* btnLerPreEtiqueta = nullptr;
    PainelResumo* Resumo = nullptr;
    PainelCabecalho* Cabecalho = nullptr;
    PainelPesagem* Pesagem = nullptr;
    PainelProdutos* Produtos = nullptr;
    BarraAcoes* Acoes = nullptr;

    // EstacaoListener
    void atualiza() override;
    int mensagem(const MensagemEstacao& m) override;
    void focaProduto() override;
    void mostraPesos(const QString& bruto, const QString& liquido) override;
    void habilitaConfirmacao(bool habilitada) override;
    void aviso(const QString& titulo, const QString& texto) override;
    void erro(const QString& texto) override;
    void conexaoBalanca(bool conectada, const QString& mensagem) override;
    // Product entry and box inputs
    bool pergunta(const QString& texto) override;
    void mensagemGrande(const QString& texto, int tamanhoFonte, bool som) override;
    QString pesquisaProduto(const QString& sql, const db::Params& params) override;
    QString liberacaoLote() override;
    bool escolheLote(EscolhaLote& escolha) override;
    void multiplasEtiquetas() override;
    bool conferenciaEtiquetas(double idItem, const QString& codigo, QVector<TEtiquetaInterna>& lidas) override;
    // "Saldo &Produção".
    void B_SaldoProducaoClick();
    void foca(const QString& campo, int linha, int coluna) override;
    // Production stops: the stop window, full screen; its logoff ends this station's session.
    void mostraParada() override;
    // "&Carregar GRF": the graphic packages of the current order's layouts (ImpressaoEtiquetaGrf.cpp).
    void carregaGrf();
    // Second copy and last-box reprint
    std::optional<QString> verificaSenha() override;
    bool numeroEtiqueta(NumeroEtiquetaCore& dialogo, const QString& legenda) override;

protected:
    bool teclaPressionada(QKeyEvent* event) override;
    bool reservaTecla(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void preenche();
    void visualizaCaixa(int linha);
    void conectaEntrada();
    bool teclaEntrada(QKeyEvent* event);
    TF_ImpressaoEtiquetasLogin& m_loginTela;
    std::unique_ptr<EstacaoCore> m_core;
    std::unique_ptr<FiltroAtividade> m_filtroAtividade; // the operator's activity, for the stops
    double m_ordemGrf = -1; // the order "&Carregar GRF" was decided for
    TF_ImpressaoEtiquetasMensagem* m_mensagem = nullptr;
    bool m_atualizando = false, m_atualizaDeNovo = false;
    bool m_entrandoProduto = false; // a message box of product entry takes the focus away
};

} // namespace qelta::station
