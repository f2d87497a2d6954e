#pragma once

#include "framework/GlobalForm5.h"

class QCheckBox;
class QLineEdit;

namespace qelta::scheduling {

// Asks for the box tare the editor writes to every selected item, or for clearing it.
class TF_ProgramacaoOrdemProducaoDetalheTara : public framework::TF_Single_Form5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalheTara(QWidget* parent = nullptr);

    QLineEdit* edtTara = nullptr;           // "Tara da Caixa"
    QCheckBox* ckbLimparConteudo = nullptr; // "Limpar Conteúdo"
    QToolButton* B_Confirmar = nullptr;     // "C&onfirmar"

    // The tare typed (null when clearing or when nothing readable was typed).
    QVariant tara() const;
    void B_ConfirmarClick();
    void B_SairClick() override { reject(); }

private:
    void limparMudou();
};

} // namespace qelta::scheduling
