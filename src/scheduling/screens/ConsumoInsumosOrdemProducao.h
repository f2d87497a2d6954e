#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/DataSet.h"

#include <QDate>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTableView;
class QToolButton;

namespace qelta::db {
class DataSetModel;
}

namespace qelta::scheduling {

// The consumption of one order's requisitioned inputs (or of one of its partial closings): the real
// consumption, warehouse and cost object are typed, then the consumption is finalised ("&Fechar")
// or reopened ("&Reabrir").
class TF_ConsumoInsumosOrdemProducaoDetalhe : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConsumoInsumosOrdemProducaoDetalhe(QWidget* parent = nullptr);
    ~TF_ConsumoInsumosOrdemProducaoDetalhe() override;

    double vIdTabelaPCP = 0;
    double vIdTabelaPCPEncerramento = 0;

    // Reads the inputs and whether the consumption is finalised.
    void abre();
    void btnFecharClick();
    void b_AlmoxarifadoClick();
    void b_ObjetoCustoClick();
    bool finalizado() const { return m_finalizado; }

    std::unique_ptr<db::DataSet> Q_Detalhe;
    QTableView* cxGrid = nullptr;
    QToolButton* btnFechar = nullptr; // "&Fechar" / "&Reabrir"
    QToolButton* b_Almoxarifado = nullptr;
    QToolButton* b_ObjetoCusto = nullptr;

private:
    QVariant empresaLinha() const;
    db::DataSetModel* m_modelo = nullptr;
    bool m_finalizado = false;
};

// "Consumo Insumos da Ordem de Produção": the orders ended in a period whose input consumption is
// pending or finalised, per line.
class TF_ConsumoInsumosOrdemProducao : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ConsumoInsumosOrdemProducao(QWidget* parent = nullptr);
    ~TF_ConsumoInsumosOrdemProducao() override;

    // The list for exactly one order and period; opens its detail at once.
    void ExibeConsumoDentroOP(const QDate& inicio, const QDate& fim, double idEncerramento, double idLinha,
                              double idTabelaPcp);
    // Runs the search ("Executar [F9]"); false when a filter check refused.
    bool Executa();
    void DetalhesClick();
    // Called with the detail screen before it is shown (tests drive it from here).
    std::function<void(TF_ConsumoInsumosOrdemProducaoDetalhe&)> aoAbrirDetalhe;

    std::unique_ptr<db::DataSet> Q_Ordens;
    QComboBox* cmbLinha = nullptr;
    QDateEdit* edtInicio = nullptr;
    QDateEdit* edtFim = nullptr;
    QCheckBox* cbPendente = nullptr;
    QCheckBox* cbFinalizado = nullptr;
    QToolButton* btnExecutar = nullptr;
    QToolButton* btnDetalhes = nullptr;
    QTableView* cxGrid = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void abreLinhas();
    void abreDetalhe(double idTabelaPcp, double idEncerramento);
    db::DataSetModel* m_modelo = nullptr;
    double m_somenteOrdem = 0; // 0: every order of the period
};

} // namespace qelta::scheduling
