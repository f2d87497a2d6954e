#pragma once

#include "platform/db/DataSet.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QTableView;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}
namespace qelta::framework {
class TDBEdit;
}

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducaoDetalhe;
class RegrasBeneficiamento;

// The editor's tab "Beneficiamento Externo" (external-processing lines): the order's third party,
// its shipping invoices and the return invoices with the consumption type of each returned item.
class AbaBeneficiamento : public QWidget {
    Q_OBJECT
public:
    explicit AbaBeneficiamento(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent = nullptr);
    ~AbaBeneficiamento() override;

    void abre();
    void habilita(bool editavel);

    framework::TDBEdit* edtTerceiro = nullptr;     // CODIGO_ENTIDADE_TERC of the order
    framework::TDBEdit* edtNomeTerceiro = nullptr; // NOME_FANTASIA
    QToolButton* b_terceiro = nullptr;

    std::unique_ptr<db::DataSet> Q_Remessa, Q_ItensRemessa, Q_Retorno, Q_ItensRetorno;
    QTableView* gridRemessa = nullptr;
    QTableView* gridItensRemessa = nullptr;
    QTableView* gridRetorno = nullptr;
    QTableView* gridItensRetorno = nullptr;
    QToolButton* b_addRemessa = nullptr;  // "Inclui Item"
    QToolButton* b_delRemessa = nullptr;  // "Exclui Item"
    QToolButton* b_notaRemessa = nullptr; // search of the "Documento"
    QToolButton* b_addRetorno = nullptr;
    QToolButton* b_delRetorno = nullptr;
    QToolButton* b_notaRetorno = nullptr;
    QComboBox* cmbTipoRetorno = nullptr; // the return row's "Aplicado" / "Não Aplicado"
    QComboBox* cmbTipoConsumo = nullptr; // the returned item's cost type

    void validaTerceiro();
    void pesquisaTerceiro();
    void b_addRemessaClick();
    void b_delRemessaClick();
    void b_notaRemessaClick();
    void b_addRetornoClick();
    void b_delRetornoClick();
    void b_notaRetornoClick();
    void tipoRetornoEscolhido();
    void tipoConsumoEscolhido();
    // Saves a pending row of the list; false (after the message) when a check refuses it.
    bool gravaPendente(db::DataSet& ds);

private:
    RegrasBeneficiamento regras() const;
    void gravaCabecalho();
    void travaTerceiro();
    void mostraTipos();
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_mRemessa = nullptr;
    db::DataSetModel* m_mItensRemessa = nullptr;
    db::DataSetModel* m_mRetorno = nullptr;
    db::DataSetModel* m_mItensRetorno = nullptr;
    bool m_editavel = true;
    bool m_mostrando = false;
};

} // namespace qelta::scheduling
