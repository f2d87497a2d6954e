#pragma once

#include "framework/GlobalForm5.h"

#include <QTimer>

class QTableWidget;

namespace qelta::station {

class EstacaoCore;

// "Saldo Produção": planned, produced and missing of the station's current order and product,
// read again every 2 seconds while shown. Not modal; the station screen keeps one.
class TF_ImpressaoEtiquetaSaldoProducao : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetaSaldoProducao(EstacaoCore& core, QWidget* parent = nullptr);

    QTableWidget* grade = nullptr;
    // Reads the balance of the current product details' order and product and shows it.
    void atualiza();
    // How many times the balance was read (each tick reads it once).
    int leituras() const { return m_leituras; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    EstacaoCore& m_core;
    QTimer m_timer;
    int m_leituras = 0;
};

} // namespace qelta::station
