#pragma once

#include "framework/GlobalForm5.h"

#include <functional>

class QLineEdit;

namespace qelta::scheduling {

// Who may release an order: asks a user name and password and checks them by opening a session
// of its own as that user.
class TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao(QWidget* parent = nullptr);

    QLineEdit* Edit1 = nullptr; // "Usuário"
    QLineEdit* Edit2 = nullptr; // "Senha"
    int Conectou = 0;
    qint64 CodigoUsuario = 0;

    // Checks a user and password against the database; replaceable (a site with another way of
    // signing in, or a test). By default: a PostgreSQL session opened as that user. SQLite keeps
    // no accounts, so there any non-empty password is taken.
    static std::function<bool(const QString& user, const QString& password)> Autentica;

    // Tries the typed user and password; on success the dialog closes with Conectou = 1.
    void tentaConectar();
    void SpeedButton2Click() override;
    void SpeedButton1Click() override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace qelta::scheduling
