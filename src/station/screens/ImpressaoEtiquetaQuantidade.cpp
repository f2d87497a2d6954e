/*
 * Takes a label count from the operator, hands it to m_impressao and shows how the run goes. The
 * print and cancel buttons, Enter and Esc, and closing the window are the ways into the job. The
 * way back is mostra(), which copies the job's state into the widgets; it runs at construction,
 * after either button handler and whenever the job calls mudou. The job is a member of the dialog,
 * so it ends with it.
 */
#include "station/screens/ImpressaoEtiquetaQuantidade.h"
#include "station/rules/ApoioEstacao.h"

#include "platform/ui/ErrorBoundary.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

namespace qelta::station {

TF_ImpressaoEtiquetaQuantidade::TF_ImpressaoEtiquetaQuantidade(EstacaoCore& core, QWidget* parent)
    : TFilter5(parent), m_impressao(core) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetaQuantidade"));
    setWindowTitle(QStringLiteral("Informe a Quantidade de Etiquetas....."));
    SpeedButton2->setText(QStringLiteral("&Imprimir"));
    traduzivel(SpeedButton2, QStringLiteral("&Imprimir"));
    B_Sair = adicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Sair do programa"));
    connect(B_Sair, &QToolButton::clicked, this, [this] { close(); });

    auto* form = new QFormLayout;
    edtQuantidade = new QLineEdit(ClientArea);
    edtQuantidade->setObjectName(QStringLiteral("edtQuantidade"));
    // An empty field is only an intermediate value for this validator, so Qt sends no
    // editingFinished for it and the maximum is not checked then.
    edtQuantidade->setValidator(new QIntValidator(0, 999999, edtQuantidade));
    edtQuantidade->setAlignment(Qt::AlignRight);
    QFont grande = edtQuantidade->font();
    grande.setPointSize(16);
    edtQuantidade->setFont(grande);
    form->addRow(QStringLiteral("Quantidade"), edtQuantidade);
    ClientLayout->addLayout(form);
    lblStatus = new QLabel(ClientArea);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    ClientLayout->addWidget(lblStatus);
    BarraProgressao = new QProgressBar(ClientArea);
    BarraProgressao->setObjectName(QStringLiteral("BarraProgressao"));
    BarraProgressao->setStyleSheet(
        QStringLiteral("QProgressBar { text-align: center; } QProgressBar::chunk { background: navy; }"));
    BarraProgressao->setValue(0);
    ClientLayout->addWidget(BarraProgressao);
    BarraStatus = new QLabel(ClientArea);
    BarraStatus->setObjectName(QStringLiteral("BarraStatus"));
    BarraStatus->setFrameShape(QFrame::StyledPanel);
    ClientLayout->addWidget(BarraStatus);

    // Leaving the field refuses a quantity above the company's maximum.
    connect(edtQuantidade, &QLineEdit::editingFinished, this, ui::guard([this] {
                if (!m_impressao.emAndamento())
                    m_impressao.quantidadeAceita(quantidade());
            }));
    // Set after the widgets exist, because mostra() writes to them.
    m_impressao.mudou = [this] { mostra(); };
    // A maximum of 0 leaves the field empty; a maximum of 50 opens the dialog with "50" already
    // typed.
    if (m_impressao.maximo() != 0)
        edtQuantidade->setText(QString::number(m_impressao.maximo()));
    mostra();
    resize(420, 200);
}

TF_ImpressaoEtiquetaQuantidade::~TF_ImpressaoEtiquetaQuantidade() {
    // Cleared while the dialog is still whole: m_impressao is destroyed after this body, and a
    // change announced from then on must not reach mostra().
    m_impressao.mudou = {};
}

double TF_ImpressaoEtiquetaQuantidade::quantidade() const {
    // Text that is not a number, an empty field included, gives 0.
    return edtQuantidade->text().trimmed().toDouble();
}

void TF_ImpressaoEtiquetaQuantidade::mostra() {
    const bool andamento = m_impressao.emAndamento();
    SpeedButton1->setEnabled(andamento);
    B_Sair->setEnabled(true);
    edtQuantidade->setReadOnly(andamento);
    // At least 1, since a QProgressBar with both ends at 0 shows a busy animation instead of an
    // empty bar.
    BarraProgressao->setMaximum(std::max(1, m_impressao.total()));
    // QProgressBar ignores a value above its maximum and would keep the old one. With 12 done of
    // 10 the bar gets 10 and shows as full.
    BarraProgressao->setValue(std::min(m_impressao.feitas(), BarraProgressao->maximum()));
    BarraStatus->setText(m_impressao.status());
    lblStatus->setText(andamento ? u8("Processando Impressão de Etiquetas...") : m_impressao.status());
}

void TF_ImpressaoEtiquetaQuantidade::SpeedButton2Click() {
    m_impressao.imprime(quantidade());
    mostra();
}

void TF_ImpressaoEtiquetaQuantidade::SpeedButton1Click() {
    m_impressao.cancela();
    mostra();
}

bool TF_ImpressaoEtiquetaQuantidade::teclaPressionada(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The key counts as handled whatever the handler does, so the frame never sees this Enter.
        ui::guarded([&] { SpeedButton2Click(); });
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        // Goes straight to the handler, so Esc reaches cancela() even while the button is
        // disabled.
        ui::guarded([&] { SpeedButton1Click(); });
        return true;
    }
    return TFilter5::teclaPressionada(event);
}

// Closing during a run asks it to stop (ImpressaoMultipla's end); the dialog goes at once.
void TF_ImpressaoEtiquetaQuantidade::closeEvent(QCloseEvent* event) {
    m_impressao.cancela();
    TFilter5::closeEvent(event);
}

} // namespace qelta::station
