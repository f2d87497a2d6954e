/*
 * Asks for a user and password and reports the outcome in Conectou, which is 1 only after
 * Autentica accepted the pair. Leaving the password field and confirming both lead to
 * tentaConectar, and success closes the dialog through the base class's SpeedButton2Click. A
 * failure shows an error and keeps the dialog open for another try.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhePermissaoLiberacao.h"

#include "platform/db/Accounts.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

namespace qelta::scheduling {

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

} // namespace

// An empty password is refused before the database is asked. That test belongs to this default, so
// a function put in its place decides on empty passwords itself.
std::function<bool(const QString&, const QString&)>
    TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::Autentica =
        [](const QString& user, const QString& password) {
            if (password.isEmpty())
                return false;
            return db::accounts::checkPassword(shell::Data_Base(), user, password);
        };

TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao(
    QWidget* parent)
    : TFilter5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao"));
    setWindowTitle(u8("Permissão Usuário"));
    auto* texto = new QLabel(u8("Digite o nome e a Senha do Usuário"), ClientArea);
    ClientLayout->addWidget(texto);
    auto* form = new QFormLayout;
    Edit1 = new QLineEdit(ClientArea);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit2 = new QLineEdit(ClientArea);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    Edit2->setEchoMode(QLineEdit::Password);
    form->addRow(u8("Usuário"), Edit1);
    form->addRow(QStringLiteral("Senha"), Edit2);
    ClientLayout->addLayout(form);
    connect(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1->setText(Edit1->text().toUpper()); });
    // Qt sends editingFinished on Enter and on loss of focus. The Conectou test keeps an accepted
    // login from being tried again as the dialog closes.
    connect(Edit2, &QLineEdit::editingFinished, this, ui::guard([this] {
                if (isVisible() && !Edit2->text().isEmpty() && Conectou != 1)
                    tentaConectar();
            }));
    resize(320, 150);
}

void TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::showEvent(QShowEvent* event) {
    TFilter5::showEvent(event);
    // Spontaneous show events come from the window system, such as after restoring a minimized
    // window, and leave the focus where it was.
    if (!event->spontaneous())
        Edit2->setFocus();
}

void TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::tentaConectar() {
    // Repeated here because the field's own handler does not trim: " ana " is checked as "ANA".
    Edit1->setText(Edit1->text().trimmed().toUpper());
    if (Autentica && Autentica(Edit1->text(), Edit2->text())) {
        Conectou = 1;
        TFilter5::SpeedButton2Click();
        return;
    }
    Conectou = 0;
    ui::error(u8("Senha e usuário não combinam !"));
    Edit2->setFocus();
}

void TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::SpeedButton2Click() {
    if (Conectou == 1) {
        TFilter5::SpeedButton2Click();
        return;
    }
    tentaConectar();
}

// Clears an earlier success, so a cancelled dialog cannot be read as accepted.
void TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::SpeedButton1Click() {
    Conectou = 0;
    TFilter5::SpeedButton1Click();
}

} // namespace qelta::scheduling
