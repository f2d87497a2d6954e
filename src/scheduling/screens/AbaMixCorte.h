#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <QWidget>
#include <memory>

class QLineEdit;
class QTableView;
class QTableWidget;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

class TF_ProgramacaoOrdemProducaoDetalhe;
class AbaMixCorte;

// "Itens da Ordem de Produção - Mix Corte": one lot, origin and slaughter date and a programmed
// quantity per cutting mix, written to the order's mix in one pass on "&OK".
class TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte(AbaMixCorte& aba, QWidget* parent = nullptr);

    QLineEdit* edtLote = nullptr;
    QLineEdit* edtDescricaoLote = nullptr;
    QToolButton* b_lote = nullptr;
    QLineEdit* edtProcedencia = nullptr;
    QLineEdit* edtDescricaoProcedencia = nullptr;
    QToolButton* b_procedencia = nullptr;
    QLineEdit* edtDataAbate = nullptr; // "Data  Abate", dd/mm/yyyy
    QTableWidget* gridMix = nullptr;   // "Código", "Descrição", "Programado"
    QVariant idParametroLote;

    void ValidaLote();
    void ValidaProcedencia();
    void SpeedButton2Click() override;

private:
    void abre();
    AbaMixCorte& m_aba;
};

// The editor's tab "Mix Corte ": the order's cutting mix on lines that plan by mix.
class AbaMixCorte : public QWidget {
    Q_OBJECT
public:
    explicit AbaMixCorte(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent = nullptr);
    ~AbaMixCorte() override;

    void abre();
    void habilita(bool editavel);

    std::unique_ptr<db::DataSet> Q_MixCorte;
    QTableView* cxGridMix = nullptr;
    QToolButton* b_addMix = nullptr; // "Inclui Mix Corte"
    QToolButton* b_delMix = nullptr; // "Exclui Mix Corte"

    TF_ProgramacaoOrdemProducaoDetalhe& editor() const { return m_editor; }
    void b_addMixClick();
    void b_delMixClick();
    // After the mix changed: the order's raw material and items are read again.
    void releTudo();

private:
    TF_ProgramacaoOrdemProducaoDetalhe& m_editor;
    db::DataSetModel* m_modelo = nullptr;
};

} // namespace qelta::scheduling
