#pragma once

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"
#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QTableView;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducaoDetalhe;
class AbaInsumos;
class RegrasInsumo;

// "Programação Ordem Produção Detalhe Insumos": adds an input by hand on the inputs tab's list,
// naming the item product and the material; the tab's events check the row when it is posted.
class TF_ProgramacaoOrdemProducaoDetalheInsumos : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheInsumos(AbaInsumos& aba, QWidget* parent = nullptr);

    QString codigo_produto; // the product handed over by the editor
    framework::TDBEdit* DBEditProduto = nullptr;
    QToolButton* b_produto = nullptr;
    framework::TDBEdit* DBEditNomeProduto = nullptr;
    framework::TDBEdit* DBEditMaterial = nullptr;
    QToolButton* b_material = nullptr;
    framework::TDBEdit* DBEditNomeMaterial = nullptr;

    // The product and material steps (leaving the fields, after their searches).
    void ValidaProduto();
    void ValidaMaterial();
    void b_produtoClick();
    void b_materialClick();
    void B_GravaClick() override;

private:
    db::DataSet& insumo() const;
    AbaInsumos& m_aba;
};

// "Insumos Sem Estoque": the consumed inputs the last close found without stock.
class TF_ProgramacaoOrdemProducaoInsumosSemEstoque : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoInsumosSemEstoque(QWidget* parent = nullptr);
    ~TF_ProgramacaoOrdemProducaoInsumosSemEstoque() override;

    // Reads the list again; true when it has rows.
    bool VerificaInsumosSemEstoque();
    void B_ExportarClick();

    std::unique_ptr<db::DataSet> Q_SemEstoque;
    QTableView* cxGrid = nullptr;
    QToolButton* B_Exportar = nullptr;

private:
    db::DataSetModel* m_modelo = nullptr;
};

// The editor's tabs "&Outros Insumos" and "Outros Insumos (Prod. Conjunta)": one list of the
// order's inputs with its buttons, shown in whichever of the two tabs the line uses. The rules are
// `RegrasInsumo`'s; the tab asks them and shows their answers.
class AbaInsumos : public QWidget {
    Q_OBJECT
public:
    explicit AbaInsumos(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent = nullptr);
    ~AbaInsumos() override;

    // Reads the order's inputs for the closing chosen (0: "<Todos>").
    void abre();
    // Reads the order's partial closings into the selector and chooses "<Todos>".
    void abreEncerramentos();
    // Follows the editor: the order's state decides what may be changed.
    void habilita(bool editavel);
    // The inputs recomputation (with the end flag while production is being ended).
    void recalcula(bool encerrando);
    // The closing chosen in the selector (0: all).
    double encerramentoEscolhido() const;

    std::unique_ptr<db::DataSet> Q_Insumos;
    QTableView* cxGridInsumos = nullptr;
    QToolButton* b_AtualizarInsumos = nullptr; // "&Atualizar Insumos"
    QToolButton* b_addInsumo = nullptr;        // "Inclui Item"
    QToolButton* b_delInsumo = nullptr;        // "Exclui Item"
    QToolButton* b_Material = nullptr;         // the material column's search
    QLabel* lblMensagem = nullptr;             // in place of the grid when inputs cannot be generated
    QGroupBox* Panel_Encerramento = nullptr;
    QComboBox* cmbEncerramento = nullptr;
    QGroupBox* gbLegenda = nullptr;
    TF_ProgramacaoOrdemProducaoDetalheInsumos* Detalhe = nullptr;

    void b_AtualizarInsumosClick();
    void b_addInsumoClick();
    void b_delInsumoClick();
    void b_MaterialClick();
    QVector<double> selecionados() const;
    RegrasInsumo regras() const;
    TF_ProgramacaoOrdemProducaoDetalhe& editor() const { return m_editor; }

private:
    void montaGrade();
    void ligaEventos();
    bool parcial() const; // the board's line closes orders month by month
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_modelo = nullptr;
    bool m_editavel = false;
};

} // namespace qelta::scheduling
