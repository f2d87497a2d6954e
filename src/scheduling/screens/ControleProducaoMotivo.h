#pragma once

#include "framework/GlobalForm5.h"

class QComboBox;

namespace qelta::scheduling {

// Asks why a running weighing stops. Confirma tells whether a reason was confirmed; ComboBox1
// holds it.
class TF_ControleProducaoMotivo : public framework::TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_ControleProducaoMotivo(QWidget* parent = nullptr);

    QComboBox* ComboBox1 = nullptr;
    QToolButton* B_Confirmar = nullptr;
    QToolButton* B_Sair = nullptr;
    bool Confirma = false;

    void B_ConfirmarClick();
};

} // namespace qelta::scheduling
