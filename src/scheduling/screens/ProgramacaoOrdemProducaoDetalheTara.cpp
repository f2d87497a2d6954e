/*
 * Modal dialog that lets the user type one box tare or tick a checkbox to clear it, then confirm.
 * Ticking the box empties and locks the edit, so the two answers exclude each other. Confirming
 * validates the text, asks the user once more and accepts the dialog; nothing is written here. The
 * caller reads the answer through tara() after acceptance, where null means clear.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheTara.h"

#include "framework/DataControls.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QToolButton>
#include <cmath>

namespace qelta::scheduling {

TF_ProgramacaoOrdemProducaoDetalheTara::TF_ProgramacaoOrdemProducaoDetalheTara(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheTara"));
    setWindowTitle(QString::fromUtf8("Detalhes Programação de Produção - Tara"));
    B_Sair->setText(QStringLiteral("&Cancelar"));
    B_Sair->setToolTip(QString::fromUtf8("Cancelar Alteração Tara"));
    B_Confirmar = adicionaBotao(QStringLiteral("B_Confirmar"), QStringLiteral("C&onfirmar"),
                                QString::fromUtf8("Confirmar Alteração Tara"));
    auto* form = new QFormLayout;
    edtTara = new QLineEdit(ClientArea);
    edtTara->setObjectName(QStringLiteral("edtTara"));
    edtTara->setAlignment(Qt::AlignRight);
    ckbLimparConteudo = new QCheckBox(QString::fromUtf8("Limpar Conteúdo"), ClientArea);
    ckbLimparConteudo->setObjectName(QStringLiteral("ckbLimparConteudo"));
    form->addRow(QStringLiteral("Tara da Caixa"), edtTara);
    form->addRow(QString(), ckbLimparConteudo);
    ClientLayout->addLayout(form);
    connect(ckbLimparConteudo, &QCheckBox::toggled, this, [this] { limparMudou(); });
    connect(B_Confirmar, &QToolButton::clicked, this, ui::guard([this] { B_ConfirmarClick(); }));
    // Called once by hand because setting up the checkbox emits no toggled signal; it gives the
    // edit its starting colour and read-only state.
    limparMudou();
    resize(360, 140);
}

void TF_ProgramacaoOrdemProducaoDetalheTara::limparMudou() {
    const bool limpar = ckbLimparConteudo->isChecked();
    // The typed tare is dropped for good: unticking the box unlocks an empty edit.
    if (limpar)
        edtTara->clear();
    edtTara->setReadOnly(limpar);
    QPalette p = edtTara->palette();
    p.setColor(QPalette::Base, limpar ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
    edtTara->setPalette(p);
}

QVariant TF_ProgramacaoOrdemProducaoDetalheTara::tara() const {
    if (ckbLimparConteudo->isChecked())
        return {};
    // Rounds to three decimals: 0.4567 becomes 456.7, then 457, then 0.457. The conversion can
    // throw a UserError on unreadable text, which B_ConfirmarClick has already ruled out before
    // accepting.
    const QVariant v = framework::valorDoTexto(edtTara->text(), db::FieldType::Number);
    return v.isNull() ? QVariant() : QVariant(std::round(v.toDouble() * 1000.0) / 1000.0);
}

void TF_ProgramacaoOrdemProducaoDetalheTara::B_ConfirmarClick() {
    // The tare is read as every number of the screens: text that is not a number (or no tare
    // without "Limpar Conteúdo") is refused here and no item changes.
    if (!ckbLimparConteudo->isChecked()) {
        QString recusa;
        try {
            if (framework::valorDoTexto(edtTara->text(), db::FieldType::Number).isNull())
                recusa = QString::fromUtf8("Informe a Tara da Caixa ou marque \"Limpar Conteúdo\".");
        } catch (const db::UserError& e) {
            recusa = QString::fromUtf8(e.what());
        }
        // Both refusals, empty text and unreadable text, end here with the dialog open and the
        // focus back on the edit.
        if (!recusa.isEmpty()) {
            ui::warning(recusa);
            edtTara->setFocus();
            return;
        }
    }
    // Any answer but Ok leaves the dialog open with its values.
    if (ui::messages().message(
            ui::MessageKind::Confirmation,
            QString::fromUtf8("Atenção! Esta operação irá alterar a tara da caixa de todos os registros "
                              "selecionados! Deseja continuar?"),
            ui::Ok | ui::Cancel) == ui::Ok)
        accept();
}

} // namespace qelta::scheduling
