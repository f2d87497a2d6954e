#pragma once

#include "framework/GlobalForm5.h"
#include "platform/db/Connection.h"

#include <QVariant>
#include <memory>

class QLineEdit;

namespace qelta::station {

// Password re-check before a second copy or a last-box reprint: the caller reads Conectou and
// the user's name afterwards and checks that user's right itself.
class TF_VerificaSenha : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_VerificaSenha(QWidget* parent = nullptr);
    ~TF_VerificaSenha() override;

    QLineEdit* edtUsuario = nullptr;
    QLineEdit* edtSenha = nullptr;
    bool Conectou = false;

    void SpeedButton2Click() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;

private:
    std::unique_ptr<db::Connection> m_sessao;
};

// Supervisor login before a lot change: Conected, Username and UserCode after it closes.
class TF_LoginLiberacaoPesagemDesossa : public framework::TFilter5 {
    Q_OBJECT
public:
    explicit TF_LoginLiberacaoPesagemDesossa(QWidget* parent = nullptr);
    ~TF_LoginLiberacaoPesagemDesossa() override;

    QLineEdit* edtUsuario = nullptr;
    QLineEdit* edtSenha = nullptr;
    bool Conected = false;
    QString Username;
    QVariant UserCode;

    void SpeedButton2Click() override;
    void SpeedButton1Click() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool teclaPressionada(QKeyEvent* event) override;

private:
    std::unique_ptr<db::Connection> m_sessao;
};

// A password field: hidden, and kept exactly as typed (passwords are case-sensitive).
void campoSenha(QLineEdit* edit);

} // namespace qelta::station
