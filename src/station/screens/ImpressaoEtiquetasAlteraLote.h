#pragma once

#include "framework/GlobalForm5.h"
#include "station/rules/EstacaoCore.h"

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace qelta::station {

// "Informe o Lote": the lot for the following boxes, checked against the lots the station may
// use. It only shows and forwards; the check and the search come from the station core.
class TF_ImpressaoEtiquetasAlteraLote : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasAlteraLote(EscolhaLote& escolha, QWidget* parent = nullptr);

    QLineEdit* edtLote = nullptr;
    QToolButton* btnPesquisa = nullptr;
    QLabel* lblDescricao = nullptr;
    QCheckBox* chkDefinitivo = nullptr;
    int botaoSaida = 2; // 1 OK, 2 Cancel
    // The station's message box (red) for a refused lot; an error dialog when unset.
    std::function<void(const QString&)> mensagemEstacao;

    void SpeedButton2Click() override;
    void SpeedButton1Click() override;
    // Checks the lot field (empty becomes "0"); false with the message when the lot is refused.
    bool confereLote();
    void pesquisa();

protected:
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;

private:
    EscolhaLote& m_escolha;
};

} // namespace qelta::station
