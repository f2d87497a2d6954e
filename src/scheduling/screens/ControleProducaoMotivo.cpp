/*
 * Builds the dialog that asks for a stop reason and withholds Confirma and the accepted result
 * until an entry of the list is selected, so a caller can test Confirma first and then read
 * ComboBox1.
 */
#include "scheduling/screens/ControleProducaoMotivo.h"

#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QFormLayout>
#include <QToolButton>

namespace qelta::scheduling {

TF_ControleProducaoMotivo::TF_ControleProducaoMotivo(QWidget* parent) : TF_Global_Form5(parent) {
    setWindowTitle(QString::fromUtf8("Controle Produção Motivo"));
    B_Confirmar = adicionaBotao(QStringLiteral("B_Confirmar"), QStringLiteral("&Confirmar"), QString());
    B_Confirmar->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    B_Sair = adicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    auto* form = new QFormLayout;
    ComboBox1 = new QComboBox(ClientArea);
    ComboBox1->addItems({QString::fromUtf8("Produção Finalizada"), QString::fromUtf8("Parada para Intervalo (Almoço)"),
                         QString::fromUtf8("Parada para Manutenção"), QStringLiteral("Parada de Controle")});
    // Qt selects the first entry when items go into an empty combo box; resetting to -1 makes the
    // user choose, and B_ConfirmarClick tests for that value.
    ComboBox1->setCurrentIndex(-1);
    ComboBox1->setMinimumWidth(280);
    form->addRow(QStringLiteral("Motivo"), ComboBox1);
    ClientLayout->addLayout(form);
    connect(B_Confirmar, &QToolButton::clicked, this, ui::guard([this] { B_ConfirmarClick(); }));
    // Leaves through reject() without touching Confirma, which keeps the false of its initialiser.
    connect(B_Sair, &QToolButton::clicked, this, [this] { reject(); });
}

void TF_ControleProducaoMotivo::B_ConfirmarClick() {
    if (ComboBox1->currentIndex() < 0) {
        ui::information(QStringLiteral("O Motivo precisa ser informado!"));
        return;
    }
    Confirma = true;
    accept();
}

} // namespace qelta::scheduling
