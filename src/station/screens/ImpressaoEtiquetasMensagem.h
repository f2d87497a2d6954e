#pragma once

#include "framework/GlobalForm5.h"

class QLabel;
class QPushButton;

namespace qelta::station {

// The station's message box: a large text (red or black, size chosen by the caller), a second
// line, and "&OK" (result 1), "&Sim" (6) and "&Não" (7, also Esc). Buttons keep the visibility
// the last caller gave them. On showing it plays the station's error sound.
class TF_ImpressaoEtiquetasMensagem : public framework::TF_Global_Form5 {
    Q_OBJECT
public:
    explicit TF_ImpressaoEtiquetasMensagem(QWidget* parent = nullptr);

    QLabel* lblMensagem = nullptr;
    QLabel* lblMensagem2 = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnNao = nullptr;

    void defineTexto(const QString& texto, const QString& texto2, bool vermelho, int tamanhoFonte);

protected:
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;
};

} // namespace qelta::station
