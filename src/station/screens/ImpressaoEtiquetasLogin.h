#pragma once

#include "framework/GlobalForm5.h"
#include "station/rules/LoginEstacao.h"

#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace qelta::station {

class TF_ImpressaoEtiquetas;

// The station's login ("Login"): user, password, line, process step and printer port. It stays
// alive while the station screen is open; both read and move the same current line.
class TF_ImpressaoEtiquetasLogin : public framework::TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasLogin(QWidget* parent = nullptr);
    ~TF_ImpressaoEtiquetasLogin() override;

    QLineEdit* edtUsuario = nullptr;
    QLineEdit* edtSenha = nullptr;
    QComboBox* cmbLinha = nullptr;
    QLabel* lblProcesso = nullptr;
    QComboBox* cmbProcesso = nullptr;
    QComboBox* cmbPortaImpressora = nullptr;
    QToolButton* B_OK = nullptr;
    QToolButton* B_Cancelar = nullptr;

    LoginEstacao& login() { return *m_login; }
    // The station screen while it is open.
    TF_ImpressaoEtiquetas* station() const;

    void B_OKClick();
    void B_CancelarClick();
    // The line record moved (here or on the station screen): steps and selectors follow.
    void atualizaProcessos();

    // Called with the station screen just before it is shown modally (tests and scripted
    // sessions look at it there); the default does nothing.
    static std::function<void(TF_ImpressaoEtiquetas&)>& aoAbrirEstacao();

protected:
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;

private:
    void preencheLinhas();
    std::unique_ptr<LoginEstacao> m_login;
    QPointer<QWidget> m_station;
    bool m_preenchendo = false;
};

} // namespace qelta::station
