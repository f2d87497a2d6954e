#pragma once

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"

class QTabWidget;

namespace qelta::scheduling {

class AbaItens;

// "Itens Ordem de Produção": the modal form in which the planner types one item of an order.
// It edits the items tab's current record directly; "&Grava" posts it and the tab's events run
// the item rules.
class TF_ProgramacaoOrdemProducaoDetalheItem : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheItem(AbaItens& aba, QWidget* parent = nullptr);

    // Header.
    framework::TDBEdit* DBEditProduto = nullptr;
    framework::TDBEdit* DBEditNomeProduto = nullptr;
    framework::TDBEdit* DBEditOrdemVenda = nullptr;
    framework::TDBEdit* DBEditPrioridade = nullptr;
    framework::TDBEdit* DBEditQuantidade = nullptr;
    framework::TDBRadioGroup* rgUnidade = nullptr;
    framework::TDBEdit* DBEditLote = nullptr;
    framework::TDBEdit* DBEditDescricaoLote = nullptr;
    framework::TDBRadioGroup* rgSituacao = nullptr;
    QTabWidget* PageControl1 = nullptr;
    // "&Detalhes".
    framework::TDBEdit* DBEditDataProducao = nullptr;
    framework::TDBEdit* DBEditDataEtiqueta = nullptr;
    framework::TDBEdit* DBEditTolerancia = nullptr;
    framework::TDBEdit* DBEditSif = nullptr;
    framework::TDBEdit* DBEditCodigoLogistica = nullptr;
    // "&Parâmetros Adicionais".
    framework::TDBEdit* DBEditPesoMinimo = nullptr;
    framework::TDBEdit* DBEditPesoMaximo = nullptr;
    framework::TDBEdit* DBEditPecasMinimo = nullptr;
    framework::TDBEdit* DBEditPecasMaximo = nullptr;
    framework::TDBCheckBox* cbEtiquetaPallet = nullptr;
    framework::TDBEdit* DBEditQuantidadePallet = nullptr;
    // "&Layout Etiquetas".
    framework::TDBEdit* DBEditLayout = nullptr;
    framework::TDBEdit* DBEditDescricaoLayout = nullptr;
    framework::TDBEdit* DBEditLayoutSecundario = nullptr;
    framework::TDBEdit* DBEditIdioma = nullptr;
    framework::TDBEdit* DBEditDescricaoIdioma = nullptr;

    // Field checks, run when the field is left.
    void ValidaProduto();
    void ValidaLote();
    void ValidaLayout(framework::TDBEdit* campo, const char* descricao);
    void ValidaIdioma();
    void B_GravaClick() override;

private:
    db::DataSet& item() const;
    AbaItens& m_aba;
    QVariant m_produtoAnterior; // the product code when its field was entered
};

} // namespace qelta::scheduling
