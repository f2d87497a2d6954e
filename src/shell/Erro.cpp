#include "shell/Erro.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "platform/ui/MessageService.h"

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qelta::shell {

QString mensagemDe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const db::DbError& e) {
        return e.serverMessage();
    } catch (const db::UserError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Erro desconhecido");
    }
}

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Erro"));
    setWindowTitle(QStringLiteral("Erro"));
    auto* layout = new QVBoxLayout(this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setReadOnly(true);
    layout->addWidget(Memo1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(520, 260);
}

void TF_Erro::Translate(std::exception_ptr error) {
    sMensagemTecnica = mensagemDe(error);
    QString shown = sMensagemTecnica;
    // The server turns the raw text into the user's message; when it cannot be reached the
    // raw text is shown rather than a second error.
    if (db::Database* d = db::Database::find(QStringLiteral("Data_Base")); d && d->connected()) {
        try {
            shown = server::call(d->connection(), QStringLiteral("QELTA.PKG_ERRO.MENSAGEM_ERRO"), {sMensagemTecnica})
                        .toString();
        } catch (...) {
        }
    }
    Memo1->setPlainText(shown);
    ui::messages().execModal(*this);
}

} // namespace qelta::shell
