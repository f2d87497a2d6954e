/*
 * Implements two login dialogs on top of TFilter5, with a shared helper that builds their name and
 * password fields. Each checks the typed pair by trying to open a private database session, drops
 * that session at once and leaves the outcome in public fields for the caller. They differ on
 * failure: the first shows an error and returns to the password field, while the second goes on to
 * the base handler with Conected false.
 */
#include "station/screens/VerificaSenha.h"
#include "station/rules/ApoioEstacao.h"

#include "platform/db/Accounts.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"

#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace qelta::station {

namespace {
QLineEdit* campo(QWidget* parent, const char* nome) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(nome));
    return e;
}

// The text, "Usuário" and "Senha" of both dialogs.
void montaCampos(framework::TFilter5& d, const QString& texto, QLineEdit*& usuario, QLineEdit*& senha) {
    // usuario and senha are references to the dialog's own member pointers, so this call fills
    // them in. It must run before anything connects to those fields.
    d.ClientLayout->addWidget(new QLabel(texto, d.ClientArea));
    auto* form = new QFormLayout;
    usuario = campo(d.ClientArea, "edtUsuario");
    senha = campo(d.ClientArea, "edtSenha");
    campoSenha(senha);
    form->addRow(u8("Usuário"), usuario);
    form->addRow(QStringLiteral("Senha"), senha);
    d.ClientLayout->addLayout(form);
    d.resize(340, 170);
}
} // namespace

void campoSenha(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
}

// ---------------------------------------------------------------------------------------------

TF_VerificaSenha::TF_VerificaSenha(QWidget* parent) : TFilter5(parent) {
    setObjectName(QStringLiteral("F_VerificaSenha"));
    setWindowTitle(QStringLiteral("Login"));
    montaCampos(*this, u8("Digite o nome do usuário e a senha"), edtUsuario, edtSenha);
    // textEdited is not emitted by setText, so writing the uppercase text back does not call this
    // handler again.
    connect(edtUsuario, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper())
            edtUsuario->setText(t.toUpper());
    });
    connect(edtUsuario, &QLineEdit::editingFinished, this,
            [this] { edtUsuario->setText(edtUsuario->text().toUpper()); });
}

TF_VerificaSenha::~TF_VerificaSenha() = default;

void TF_VerificaSenha::showEvent(QShowEvent* event) {
    TFilter5::showEvent(event);
    // Cleared on each showing, so a result from an earlier use cannot be read as the current one.
    Conectou = false;
    edtUsuario->setText(shell::UsuarioAtual().toUpper());
    edtSenha->setFocus();
}

bool TF_VerificaSenha::teclaPressionada(QKeyEvent* event) {
    const int k = event->key();
    // Enter in the name field moves on to the password instead of submitting a half-filled form.
    if (alvoDaTecla() == edtUsuario && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        edtSenha->setFocus();
        return true;
    }
    if (alvoDaTecla() == edtSenha && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        SpeedButton2Click();
        return true;
    }
    if ((alvoDaTecla() == edtUsuario || alvoDaTecla() == edtSenha) && k == Qt::Key_Escape) {
        SpeedButton2Click();
        return true;
    }
    return TFilter5::teclaPressionada(event);
}

void TF_VerificaSenha::SpeedButton2Click() {
    // The password is read here and cleared straight after, so it stays in the field after neither
    // success nor failure.
    m_sessao = db::accounts::openPrivateSession(shell::Data_Base(), edtUsuario->text(), edtSenha->text());
    edtSenha->clear();
    if (!m_sessao) {
        Conectou = false;
        ui::error(u8("Senha e usuário não combinam !"));
        edtSenha->setFocus();
        // Returns before the base handler, so the user can type the password again.
        return;
    }
    Conectou = true;
    m_sessao.reset(); // the private session ends with the dialog
    TFilter5::SpeedButton2Click();
}

// ---------------------------------------------------------------------------------------------

TF_LoginLiberacaoPesagemDesossa::TF_LoginLiberacaoPesagemDesossa(QWidget* parent) : TFilter5(parent) {
    setObjectName(QStringLiteral("F_LoginLiberacaoPesagemDesossa"));
    setWindowTitle(u8("Login para Liberação"));
    montaCampos(*this, u8("Digite o nome e a Senha do Usuário"), edtUsuario, edtSenha);
}

TF_LoginLiberacaoPesagemDesossa::~TF_LoginLiberacaoPesagemDesossa() = default;

void TF_LoginLiberacaoPesagemDesossa::showEvent(QShowEvent* event) {
    TFilter5::showEvent(event);
    // A name already in the field survives a new showing; the current user is just the default.
    if (edtUsuario->text().isEmpty())
        edtUsuario->setText(shell::UsuarioAtual());
    edtSenha->setFocus();
}

bool TF_LoginLiberacaoPesagemDesossa::teclaPressionada(QKeyEvent* event) {
    const int k = event->key();
    // Enter submits whichever field has the focus, unlike in TF_VerificaSenha, where it depends on
    // alvoDaTecla.
    if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        SpeedButton2Click();
        return true;
    }
    if (k == Qt::Key_Escape) {
        SpeedButton1Click();
        return true;
    }
    return TFilter5::teclaPressionada(event);
}

void TF_LoginLiberacaoPesagemDesossa::SpeedButton2Click() {
    db::Connection& c = shell::Data_Base();
    m_sessao = db::accounts::openPrivateSession(c, edtUsuario->text(), edtSenha->text());
    edtSenha->clear();
    Conected = m_sessao != nullptr;
    if (Conected) {
        Username = edtUsuario->text().trimmed();
        // The id is looked up over the shell's main connection, not the private session. Username
        // and UserCode are written on success alone, so read Conected first.
        UserCode = db::accounts::userId(c, Username);
    }
    m_sessao.reset();
    // Runs for a failed login too, and no message is shown here.
    TFilter5::SpeedButton2Click();
}

void TF_LoginLiberacaoPesagemDesossa::SpeedButton1Click() {
    m_sessao.reset();
    TFilter5::SpeedButton1Click();
}

} // namespace qelta::station
