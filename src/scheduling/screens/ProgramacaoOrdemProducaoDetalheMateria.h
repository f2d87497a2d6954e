#pragma once

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"

#include <memory>

class QGroupBox;
class QLabel;
class QTabWidget;
class QTableView;
class QTableWidget;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

class AbaMateriaPrima;
class RegrasMateriaPrima;

// "Detalhes Matéria-Prima": the modal form in which the planner types one raw material of an
// order. It edits the raw-material tab's current record in place ("&Grava" posts it and the
// tab's events run the raw-material rules), looks up what is typed and keeps the raw
// material's slaughter lots, terminals and permitted origins in the database at once.
class TF_ProgramacaoOrdemProducaoDetalheMateria : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheMateria(AbaMateriaPrima& aba, QWidget* parent = nullptr);
    ~TF_ProgramacaoOrdemProducaoDetalheMateria() override;

    bool vSobra = false;           // works on leftovers
    bool vProssuiProducao = false; // the order already has production boxes
    QString Descritivo_Valorizacao_Custo;

    QLabel* lblProcesso = nullptr;
    QToolButton* b_processo = nullptr;
    framework::TDBEdit* DBEditProcesso = nullptr;
    framework::TDBEdit* DBEditDescricaoProcesso = nullptr;
    framework::TDBEdit* DBEditProduto = nullptr;
    framework::TDBEdit* DBEditDescricaoProduto = nullptr;
    framework::TDBEdit* DBEditUnidade = nullptr;
    framework::TDBEdit* DBEditQuantidade = nullptr;
    framework::TDBEdit* DBEditLote = nullptr;
    framework::TDBEdit* DBEditDescricaoLote = nullptr;
    framework::TDBEdit* DBEditProcedencia = nullptr;
    framework::TDBEdit* DBEditDescricaoProcedencia = nullptr;
    QLabel* lblValorizacao = nullptr; // "Valorização do Custo"
    framework::TDBEdit* DBEditDataAbate = nullptr;
    QWidget* PanelLoteAbate = nullptr;
    framework::TDBEdit* DBEditLoteAbate = nullptr;
    framework::TDBEdit* DBEditDescricaoLoteAbate = nullptr;
    framework::TDBEdit* DBEditLinhaAbate = nullptr;
    framework::TDBEdit* DBEditDescricaoLinhaAbate = nullptr;
    QWidget* PanelRecepcao = nullptr;
    framework::TDBEdit* DBEditRecepcao = nullptr;
    framework::TDBEdit* DBEditFornecedor = nullptr;
    framework::TDBEdit* DBEditPecuarista = nullptr;
    framework::TDBEdit* DBEditPlaca = nullptr;
    framework::TDBMemo* DBMemoObservacao = nullptr;
    QLabel* lblSif = nullptr;
    framework::TDBEdit* DBEditSif = nullptr;
    QLabel* lblCertificado = nullptr;
    framework::TDBEdit* DBEditCertificado = nullptr;
    framework::TDBEdit* DBEditRastreamento = nullptr;
    QGroupBox* GroupProdutoRastreado = nullptr;
    QTabWidget* PageControlLotes = nullptr; // "Lote Abate", "Maquina Terminal"
    QWidget* TabLoteAbate = nullptr;
    QWidget* TabTerminal = nullptr;
    QTableView* cxGridLotes = nullptr;
    QToolButton* b_addLote = nullptr;
    QToolButton* b_delLote = nullptr;
    QLineEdit* edtFiltroLinha = nullptr; // "Linha Produção Abate" filter
    QLineEdit* edtFiltroLinhaDescricao = nullptr;
    QTableView* cxGridTerminais = nullptr;
    QToolButton* b_addTerminal = nullptr;
    QToolButton* b_delTerminal = nullptr;
    QTabWidget* PageControlExcecao = nullptr; // "Exceção", "Procedências Permitidas"
    QWidget* TabProcedencias = nullptr;
    framework::TDBCheckBox* cbSobra = nullptr;
    framework::TDBCheckBox* cbIgnoraPesagem = nullptr;
    framework::TDBCheckBox* cbIgnoraLeitura = nullptr;
    QGroupBox* GroupExcecao = nullptr;
    QTableWidget* gridProcedencias = nullptr;
    QToolButton* b_SelecionarTodos = nullptr;
    QToolButton* b_DesmarcarTodos = nullptr;
    QToolButton* b_InverterSelecao = nullptr;

    std::unique_ptr<db::DataSet> Q_Lotes;
    std::unique_ptr<db::DataSet> Q_Terminais;

    // Field steps, run when the field is left (and after its search).
    void ValidaProcedencia();
    void ValidaRecepcao();
    void ValidaRastreamento();
    void ValidaProduto();
    void ValidaLote();
    void ValidaLoteAbate();
    void ValidaLinhaAbate();
    void ValidaProcesso();
    void ValidaFiltroLinha();
    // Child lists.
    void b_addLoteClick();
    void b_delLoteClick();
    void b_addTerminalClick();
    void b_delTerminalClick();
    void marcaProcedencia(int linha, bool marcada);
    void selecionaProcedencias(int selecao); // 0 all, 1 none, 2 invert
    void abreListas();
    // Gives the focus to the field of a raw-material column, when it can take it.
    void focaCampo(const QString& field);
    void B_GravaClick() override;

private:
    db::DataSet& materia() const;
    RegrasMateriaPrima regras() const;
    void abertura();
    void regraDataAbate();
    void regraCertificado(bool daRecepcao);
    void regraSobra();
    void gravaAntesDosFilhos();
    void pesquisa(framework::TDBEdit* campo, const QString& sql, const std::function<void()>& passo);
    void limpaRastreado();
    AbaMateriaPrima& m_aba;
    db::DataSetModel* m_modeloLotes = nullptr;
    db::DataSetModel* m_modeloTerminais = nullptr;
};

} // namespace qelta::scheduling
