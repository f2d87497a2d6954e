#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace qelta::shell {

// The station's large message dialog: red bold text, always on top, Ok (or Sim/Não).
class TF_MensagemPadrao : public QDialog {
    Q_OBJECT
public:
    explicit TF_MensagemPadrao(QWidget* parent = nullptr);

    QLabel* lblMsg = nullptr;
    QPushButton* btnSim = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnNao = nullptr;
    bool DisparaSomErro = false;

    // The error sound: the configured file when it exists, else the system beep. Failures of
    // the player are ignored. Returns the file played, or empty for the beep.
    static QString TocaSomErro();

protected:
    void showEvent(QShowEvent* event) override;
};

// Shows the standard message dialog with the Ok button only and waits for it.
void ExibeMensagemPadrao(const QString& text, int fontSize = 19, bool sound = false);

} // namespace qelta::shell
