#pragma once

#include "framework/GlobalForm5.h"
#include "scales/ParametrizacaoPeriferico.h"
#include "station/rules/NumeroEtiqueta.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace qelta::station {

// "Informe o Número da Etiqueta....": the operator names an existing box by scanning its label,
// typing its number or its pre-label's. Shows the dialog's core (NumeroEtiquetaCore) and forwards
// to it; the caller sets the core's origin and company, shows the dialog modally and reads the
// box from the core after OK.
class TF_ImpressaoEtiquetasDetalhe : public framework::TFilter5 {
    Q_OBJECT
public:
    // `terminal`: the terminal parameters of the core's company and this station.
    TF_ImpressaoEtiquetasDetalhe(NumeroEtiquetaCore& core, const scales::TParametrizacaoPeriferico& terminal,
                                 bool preEtiquetas, QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetasDetalhe() override;

    NumeroEtiquetaCore& core() { return m_core; }
    LeitorNumeroEtiqueta* leitor() { return m_leitor.get(); }

    QRadioButton *rbLeitor = nullptr, *rbManual = nullptr;
    QCheckBox *chkEtiqueta = nullptr, *chkProduto = nullptr, *chkPreEtiqueta = nullptr;
    QLineEdit *edtEtiqueta = nullptr, *edtProduto = nullptr, *edtPreEtiqueta = nullptr;
    QLineEdit *edtMotivo = nullptr, *edtMotivoEstorno = nullptr;
    QToolButton *btnPesquisaProduto = nullptr, *btnPesquisaMotivo = nullptr, *btnPesquisaMotivoEstorno = nullptr;
    QToolButton* btnConfigurar = nullptr; // "<F8> Configurar"
    QLabel *lblDescricaoProduto = nullptr, *lblDescricaoMotivo = nullptr, *lblDescricaoMotivoEstorno = nullptr;
    QLabel* lblLeitor = nullptr; // the reader port's light
    QWidget *pnlPreEtiqueta = nullptr, *pnlIdPreEtiqueta = nullptr, *pnlMotivo = nullptr,
            *pnlMotivoEstorno = nullptr;
    QGroupBox* grpDetalhes = nullptr;
    QLabel *lblProduto = nullptr, *lblDataProducao = nullptr, *lblQuantidade = nullptr, *lblNumeroSerie = nullptr,
           *lblPesoBruto = nullptr, *lblTara = nullptr, *lblPesoLiquido = nullptr, *lblLote = nullptr,
           *lblUsuario = nullptr, *lblIdPreEtiqueta = nullptr;

    void SpeedButton2Click() override; // "<F5> &OK"
    void SpeedButton1Click() override; // "<F4> &Cancel"
    // The label lookup (leaving the label fields, F9).
    void pesquisa();
    // Shows the core again.
    void mostra();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int r) override;
    bool teclaPressionada(QKeyEvent* event) override;

private:
    void entrada(NumeroEtiquetaCore::Entrada e);
    void tipo(NumeroEtiquetaCore::Tipo t);
    void pesquisaMotivo(QLineEdit* campo);
    NumeroEtiquetaCore& m_core;
    scales::TParametrizacaoPeriferico m_terminal;
    bool m_preEtiquetas;
    std::unique_ptr<LeitorNumeroEtiqueta> m_leitor;
    bool m_mostrando = false;
};

} // namespace qelta::station
