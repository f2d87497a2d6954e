#pragma once

#include "framework/GlobalForm5.h"
#include "station/rules/MultiplasEtiquetas.h"

class QLabel;
class QLineEdit;
class QProgressBar;

namespace qelta::station {

class EstacaoCore;

// "Informe a Quantidade de Etiquetas.....": how many labels of the weighed box, the run's
// progress and its cancelling. The rules are ImpressaoMultipla's; the dialog only shows them.
class TF_ImpressaoEtiquetaQuantidade : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetaQuantidade(EstacaoCore& core, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetaQuantidade() override;

    QLineEdit* edtQuantidade = nullptr;
    QProgressBar* BarraProgressao = nullptr;
    QLabel* lblStatus = nullptr;   // the status text
    QLabel* BarraStatus = nullptr; // the job's status line
    QToolButton* B_Sair = nullptr;

    // "&Imprimir" (Enter) and "&Cancela" (Esc).
    void SpeedButton2Click() override;
    void SpeedButton1Click() override;
    ImpressaoMultipla& impressao() { return m_impressao; }

protected:
    bool teclaPressionada(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void mostra();
    double quantidade() const;
    ImpressaoMultipla m_impressao;
};

} // namespace qelta::station
