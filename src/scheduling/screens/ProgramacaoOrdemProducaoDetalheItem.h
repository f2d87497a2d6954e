#pragma once

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"

#include <functional>

class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace qelta::scheduling {

class AbaItens;
class ConsultasItem;
struct EstadoOrdem;

// "Itens Ordem de Produção": the modal form in which the planner types one item of an order.
// It edits the items tab's current record directly; "&Grava" posts it and the tab's events run
// the item rules. What it looks up is `ConsultasItem`'s.
class TF_ProgramacaoOrdemProducaoDetalheItem : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheItem(AbaItens& aba, QWidget* parent = nullptr);
    ~TF_ProgramacaoOrdemProducaoDetalheItem() override;

    // Header.
    framework::TDBEdit* DBEditProduto = nullptr;
    framework::TDBEdit* DBEditNomeProduto = nullptr;
    framework::TDBEdit* DBEditOrdemVenda = nullptr;
    framework::TDBEdit* DBEditDescricaoOrdemVenda = nullptr;
    framework::TDBEdit* DBEditPrioridade = nullptr;
    framework::TDBEdit* DBEditQuantidade = nullptr;
    framework::TDBRadioGroup* rgUnidade = nullptr;
    framework::TDBEdit* DBEditLote = nullptr;
    framework::TDBEdit* DBEditDescricaoLote = nullptr;
    framework::TDBRadioGroup* rgSituacao = nullptr;
    QWidget* PanelProcesso = nullptr;
    framework::TDBEdit* DBEditProcesso = nullptr;
    framework::TDBEdit* DBEditDescricaoProcesso = nullptr;
    QTabWidget* PageControl1 = nullptr;
    // "&Detalhes".
    framework::TDBEdit* DBEditDataProducao = nullptr;
    framework::TDBEdit* DBEditDataEtiqueta = nullptr;
    QComboBox* cmbFormato = nullptr;
    framework::TDBEdit* DBEditDiasValidade = nullptr;
    QLabel* lblDataValidade = nullptr;
    framework::TDBEdit* DBEditContraMarca = nullptr;
    framework::TDBEdit* DBEditDataAbate = nullptr;
    framework::TDBEdit* DBEditRastreabilidade = nullptr;
    QWidget* PanelAbateReprocesso = nullptr;
    framework::TDBCheckBox* cbImprimeRastreabilidade = nullptr;
    framework::TDBEdit* DBEditTolerancia = nullptr;
    framework::TDBEdit* DBEditSif = nullptr;
    framework::TDBEdit* DBEditDiasCongelamento = nullptr; // "Dias de Congelamento"
    framework::TDBEdit* DBEditSexo = nullptr;             // "Sexo"
    framework::TDBEdit* DBEditFatorRastreabilidade = nullptr; // "Fator Rastreabilidade"
    framework::TDBEdit* DBEditRegistroRotulo = nullptr;
    framework::TDBEdit* DBEditCodigoLogistica = nullptr;
    // "&Parâmetros Adicionais".
    framework::TDBEdit* DBEditPesoMinimo = nullptr;
    framework::TDBEdit* DBEditPesoMaximo = nullptr;
    framework::TDBEdit* DBEditPecasMinimo = nullptr;
    framework::TDBEdit* DBEditPecasMaximo = nullptr;
    framework::TDBEdit* DBEditCamara = nullptr;
    framework::TDBEdit* DBEditDescricaoCamara = nullptr;
    framework::TDBEdit* DBEditEndereco = nullptr;
    framework::TDBEdit* DBEditDescricaoEndereco = nullptr;
    framework::TDBCheckBox* cbEnderecar = nullptr;
    framework::TDBCheckBox* cbConsumoAuto = nullptr;
    QComboBox* cmbLinhaDestino = nullptr;
    QComboBox* cmbProcessoDestino = nullptr;
    framework::TDBCheckBox* cbEtiquetaPallet = nullptr;
    QWidget* GroupPallet = nullptr;
    framework::TDBEdit* DBEditQuantidadePallet = nullptr;
    QCheckBox* cbModificarTara = nullptr;
    framework::TDBEdit* DBEditTaraEmbalagem = nullptr;
    framework::TDBEdit* DBEditTaraCaixa = nullptr;
    // "&Layout Etiquetas".
    QWidget* TabLayouts = nullptr;
    framework::TDBEdit* DBEditLayout = nullptr;
    framework::TDBEdit* DBEditDescricaoLayout = nullptr;
    framework::TDBEdit* DBEditLayoutSecundario = nullptr;
    framework::TDBEdit* DBEditLayoutInterna = nullptr;
    framework::TDBEdit* DBEditLayoutInternaSec = nullptr; // "Layout Etiq. Interna Secundária"
    framework::TDBEdit* DBEditIdioma = nullptr;
    framework::TDBEdit* DBEditDescricaoIdioma = nullptr;
    QWidget* PanelLayoutReprocesso = nullptr;
    framework::TDBEdit* DBEditLayoutReprocesso = nullptr;
    framework::TDBEdit* DBEditLayoutPallet = nullptr;
    // "&Ficha Técnica": the product's technical sheet, read-only.
    QWidget* TabFicha = nullptr;
    QTreeWidget* TreeFicha = nullptr;

    // The search button of each looked-up field (F3 in the field clicks it).
    QToolButton* b_Produto = nullptr;
    QToolButton* b_OrdemVenda = nullptr;
    QToolButton* b_Lote = nullptr;
    QToolButton* b_Processo = nullptr;
    QToolButton* b_ContraMarca = nullptr;
    QToolButton* b_Camara = nullptr;
    QToolButton* b_Endereco = nullptr;
    QToolButton* b_Idioma = nullptr;
    QToolButton* b_Layout = nullptr;
    QToolButton* b_LayoutSecundario = nullptr;
    QToolButton* b_LayoutInterna = nullptr;
    QToolButton* b_LayoutInternaSec = nullptr;
    QToolButton* b_LayoutReprocesso = nullptr;
    QToolButton* b_LayoutPallet = nullptr;
    // "Visualizar": the picture of the item's label with its standard layout.
    QToolButton* b_Visualizar = nullptr;
    void b_VisualizarClick();

    // The item is shown read-only (decided at every showing).
    bool vDesabilitaTodosCamposParaEdicao = false;

    // Field checks, run when the field is left.
    void ValidaProduto();
    void ValidaLote();
    void ValidaLayout(framework::TDBEdit* campo, const char* descricao);
    void ValidaIdioma();
    void ValidaProcesso();
    void ValidaOrdemVenda();
    void ValidaCamara();
    void ValidaEndereco();
    void ValidaDataAbate();
    void AtualizaValidade();
    void CarregaFichaTecnica();
    void B_GravaClick() override;

private:
    db::DataSet& item() const;
    // The item's order as the action under way reads it, and its look-ups.
    EstadoOrdem estado() const;
    ConsultasItem consultas() const;
    void mostra();
    void regrasConsumo();
    void regraContraMarca();
    void somenteLeitura();
    QToolButton* pesquisa(framework::TDBEdit* campo, std::function<QString()> sql);
    void escreve(const char* campo, const QVariant& valor);
    // Writes a looked-up field's description; a refusal clears the description and is shown.
    void descreve(const char* campo, const std::function<QVariant()>& le);
    QVariant parametro(const char* coluna) const; // of the item's company
    AbaItens& m_aba;
    QVariant m_produtoAnterior; // the product code when its field was entered
    bool m_carregandoDestino = false;
};

} // namespace qelta::scheduling
