#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheTara.h"

#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QLocale>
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
    limparMudou();
    resize(360, 140);
}

void TF_ProgramacaoOrdemProducaoDetalheTara::limparMudou() {
    const bool limpar = ckbLimparConteudo->isChecked();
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
    bool ok = false;
    const double v = locale().toDouble(edtTara->text().trimmed(), &ok);
    return ok ? QVariant(std::round(v * 1000.0) / 1000.0) : QVariant();
}

void TF_ProgramacaoOrdemProducaoDetalheTara::B_ConfirmarClick() {
    if (ui::messages().message(
            ui::MessageKind::Confirmation,
            QString::fromUtf8("Atenção! Esta operação irá alterar a tara da caixa de todos os registros "
                              "selecionados! Deseja continuar?"),
            ui::Ok | ui::Cancel) == ui::Ok)
        accept();
}

} // namespace qelta::scheduling
