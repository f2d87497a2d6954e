/*
 * Asks the operator for a lot and hands the choice back to the caller through a shared
 * EscolhaLote. The lot field is checked by confereLote(), which calls that object's confere
 * function and shows either the lot's description or a refusal. Enter in the field, a pick from
 * the search and OK all pass through this check. The caller's numero and definitivo are written on
 * OK after the check succeeds, so a refused or cancelled dialog leaves them as they were. The
 * EscolhaLote is held by reference and must outlive the dialog.
 */
#include "station/screens/ImpressaoEtiquetasAlteraLote.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/ui/MessageService.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"
#include "station/rules/ApoioEstacao.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace qelta::station {

TF_ImpressaoEtiquetasAlteraLote::TF_ImpressaoEtiquetasAlteraLote(EscolhaLote& escolha, QWidget* parent)
    : TFilter5(parent), m_escolha(escolha) {
    setObjectName(QStringLiteral("F_ImpressaoEtiquetasAlteraLote"));
    setWindowTitle(QStringLiteral("Informe o Lote"));
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Lote"), ClientArea));
    edtLote = new QLineEdit(ClientArea);
    edtLote->setObjectName(QStringLiteral("edtLote"));
    edtLote->setMaximumWidth(90);
    linha->addWidget(edtLote);
    btnPesquisa = new QToolButton(ClientArea);
    btnPesquisa->setObjectName(QStringLiteral("btnPesquisa"));
    btnPesquisa->setText(QStringLiteral("..."));
    btnPesquisa->setToolTip(QStringLiteral("Pesquisa Produto"));
    btnPesquisa->setFocusPolicy(Qt::NoFocus);
    linha->addWidget(btnPesquisa);
    lblDescricao = new QLabel(ClientArea);
    lblDescricao->setObjectName(QStringLiteral("lblDescricao"));
    lblDescricao->setMinimumWidth(200);
    linha->addWidget(lblDescricao, 1);
    ClientLayout->addLayout(linha);
    chkDefinitivo = new QCheckBox(QStringLiteral("Alterar Definitivo"), ClientArea);
    chkDefinitivo->setObjectName(QStringLiteral("chkDefinitivo"));
    ClientLayout->addWidget(chkDefinitivo);
    resize(420, 150);
    connect(btnPesquisa, &QToolButton::clicked, this, [this] { pesquisa(); });
}

void TF_ImpressaoEtiquetasAlteraLote::showEvent(QShowEvent* event) {
    TFilter5::showEvent(event);
    botaoSaida = 1;
    edtLote->setFocus();
}

bool TF_ImpressaoEtiquetasAlteraLote::confereLote() {
    if (edtLote->text().trimmed().isEmpty())
        edtLote->setText(QStringLiteral("0"));
    // Without a confere function the record stays empty, so the lot is refused rather than
    // accepted unchecked.
    const Registro lote = m_escolha.confere ? m_escolha.confere(edtLote->text()) : Registro();
    if (lote.vazio()) {
        lblDescricao->clear();
        const QString texto = u8("Lote inválido ou não permitido para o usuário!");
        if (mensagemEstacao)
            mensagemEstacao(texto);
        else
            ui::error(texto);
        edtLote->setFocus();
        return false;
    }
    lblDescricao->setText(lote.texto(QStringLiteral("DESCRICAO")));
    return true;
}

void TF_ImpressaoEtiquetasAlteraLote::pesquisa() {
    if (!shell::F_PesquisaGlobal5)
        return;
    const QVariant escolhido = shell::F_PesquisaGlobal5->Open(m_escolha.sqlPesquisa, m_escolha.parametrosPesquisa,
                                                              1, 2, 2, framework::pgWordSearch);
    if (!escolhido.isValid() || escolhido.toString().isEmpty())
        return;
    // The chosen key goes through a double and is printed with no decimals, which avoids exponent
    // notation: 1234567 gives "1234567", not "1.23457e+06". setText() checks nothing itself, hence
    // the call that follows.
    edtLote->setText(QString::number(escolhido.toDouble(), 'f', 0));
    confereLote();
}

bool TF_ImpressaoEtiquetasAlteraLote::teclaPressionada(QKeyEvent* event) {
    const int k = event->key();
    if (alvoDaTecla() == edtLote && k == Qt::Key_F3) {
        pesquisa();
        return true;
    }
    if (alvoDaTecla() == edtLote && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        // Enter is consumed even when the lot is refused; confereLote() has then put the focus
        // back on the lot field.
        if (confereLote())
            chkDefinitivo->setFocus();
        return true;
    }
    return TFilter5::teclaPressionada(event);
}

void TF_ImpressaoEtiquetasAlteraLote::SpeedButton2Click() {
    // The text may have changed since the last check, so it is checked again before anything is
    // copied to the caller.
    if (!confereLote())
        return;
    botaoSaida = 1;
    m_escolha.numero = edtLote->text().trimmed();
    m_escolha.definitivo = chkDefinitivo->isChecked();
    TFilter5::SpeedButton2Click();
}

void TF_ImpressaoEtiquetasAlteraLote::SpeedButton1Click() {
    botaoSaida = 2;
    TFilter5::SpeedButton1Click();
}

} // namespace qelta::station
