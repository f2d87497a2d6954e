#pragma once

#include <QDialog>
#include <QStringList>
#include <exception>

class QPlainTextEdit;
class QPushButton;

namespace qelta::shell {

// The shared error dialog: shows the server's translation of an error and keeps the raw text
// for support staff ("Copiar informações técnicas").
class TF_Erro : public QDialog {
    Q_OBJECT
public:
    explicit TF_Erro(QWidget* parent = nullptr);

    // Handler of every exception no screen handled.
    void Translate(std::exception_ptr error);
    // The text "Copiar informações técnicas" puts on the clipboard.
    QString InformacoesTecnicas() const;
    void CopiarInformacoesTecnicas();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* SpeedButton1 = nullptr;
    QString sMensagemTecnica;

private:
    void ProcessaInconsistenciaContabil();
    void Exibe(const QString& raw);

    // Errors raised while one is on screen wait here and are shown in turn, none lost.
    QStringList m_fila;
    bool m_exibindo = false;
};

// The raw message of an exception (the server's text for database errors).
QString mensagemDe(std::exception_ptr error);

} // namespace qelta::shell
