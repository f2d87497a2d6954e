#pragma once

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"

namespace qelta::scheduling {

class AbaMateriaPrima;

// "Matéria-Prima": the modal form for typing manual deboning weighings of an order, one after
// the other. It edits the raw-material tab's current weighing; Enter on a weight greater than
// zero saves it and starts the next one with the same lot and product.
class TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual : public framework::TF_DetailGrid5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual(AbaMateriaPrima& aba,
                                                                  QWidget* parent = nullptr);

    framework::TDBEdit* DBEditLote = nullptr;
    framework::TDBEdit* DBEditDescricaoLote = nullptr;
    framework::TDBEdit* DBEditProduto = nullptr;
    framework::TDBEdit* DBEditDescricaoProduto = nullptr;
    framework::TDBEdit* DBEditNumero = nullptr; // "Número(Sequencia)"
    framework::TDBEdit* DBEditPeso = nullptr;
    framework::TDBEdit* DBEditOrdem = nullptr; // "OP"
    QToolButton* b_lote = nullptr;
    QToolButton* b_produto = nullptr;

    QVariant vLoteAnterior;
    QVariant vProdutoAnterior;
    int utiliza_rendimento = 0;
    int numero_carcaca = 0;

    // Locks the lot and product of a stored weighing; a new one may take any.
    void desabilitaEdicao();
    // A new weighing takes the last lot and product accepted, with their checks.
    void reaplicaAnteriores();
    void ValidaLote();
    void ValidaProduto();

protected:
    bool teclaPressionada(QKeyEvent* event) override;

private:
    db::DataSet& pesagem() const;
    AbaMateriaPrima& m_aba;
};

} // namespace qelta::scheduling
