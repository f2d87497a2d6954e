/*
 * Builds the station header and refreshes it from two sources: the login supplies lines, process
 * steps and their current positions, while the core's view supplies scales, orders, captions and
 * the visible and enabled flags. The constructor only creates and places the widgets; mostra can
 * then be called again after any change of state. It writes to the selectors with preenchendo
 * raised, so code listening to them can tell a refresh from a user's choice. The small status
 * light used by the panels is implemented here too.
 */
#include "station/rules/LoginEstacao.h"
#include "station/screens/PaineisEstacao.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace qelta::station {

namespace {
// Refills a selector only when its items changed, so its current item stays put otherwise.
void recarrega(QComboBox* combo, const QStringList& itens) {
    QStringList atuais;
    for (int i = 0; i < combo->count(); ++i)
        atuais << combo->itemText(i);
    // The comparison includes the order, so the same items in another sequence also cause a
    // refill. Clearing and adding moves the current index to the first item, which is why mostra
    // sets the index after calling this.
    if (atuais != itens) {
        combo->clear();
        combo->addItems(itens);
    }
}
} // namespace

Luz::Luz(QWidget* parent) : QLabel(parent) {
    // The side of 18 is twice the 9px border radius in the style sheets; change them together or
    // the light stops being round.
    setFixedSize(18, 18);
    // Applies the grey style at once, since the flag's default value alone paints nothing.
    liga(false);
}

void Luz::liga(bool ligada) {
    m_ligada = ligada;
    setStyleSheet(ligada
                      ? QStringLiteral("background: #10c020; border-radius: 9px; border: 1px solid #066010")
                      : QStringLiteral("background: #b0b0b0; border-radius: 9px; border: 1px solid #707070"));
}

PainelCabecalho::PainelCabecalho(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PainelCabecalho"));
    auto* g = new QGridLayout(this);
    g->setContentsMargins(0, 0, 0, 0);
    auto combo = [this](const char* nome) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(nome));
        c->setMinimumWidth(120);
        return c;
    };
    cmbLinha = combo("cmbLinha");
    cmbProcesso = combo("cmbProcesso");
    cmbOrdemProducao = combo("cmbOrdemProducao");
    // Stays disabled until mostra finds candidate orders that the view allows the user to choose
    // from.
    cmbOrdemProducao->setEnabled(false);
    cmbBalanca = combo("cmbBalanca");
    luzStatus = new Luz(this);
    luzStatus->setObjectName(QStringLiteral("luzStatus"));
    lblProcesso = new QLabel(QStringLiteral("Processo"), this);
    lblBalanca = new QLabel(QString::fromUtf8("Balança"), this);
    lblEtiquetaOP = new QLabel(QStringLiteral("Etiqueta O.P(F7)"), this);
    edtEtiquetaOP = new QLineEdit(this);
    edtEtiquetaOP->setObjectName(QStringLiteral("edtEtiquetaOP"));
    lblLote = new QLabel(this);
    lblLote->setObjectName(QStringLiteral("lblLote"));
    lblUsuario = new QLabel(this);
    lblUsuario->setObjectName(QStringLiteral("lblUsuario"));
    lblOrigem = new QLabel(this);
    lblOrigem->setObjectName(QStringLiteral("lblOrigem"));
    QFont forte = lblOrigem->font();
    forte.setBold(true);
    for (QLabel* l : {lblLote, lblUsuario, lblOrigem})
        l->setFont(forte);
    lblMensagemBalanca = new QLabel(this);
    lblMensagemBalanca->setObjectName(QStringLiteral("lblMensagemBalanca"));
    lblMensagemBalanca->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold"));
    lblMensagemBalanca->hide();

    g->addWidget(new QLabel(QStringLiteral("Linha"), this), 0, 0);
    g->addWidget(cmbLinha, 0, 1);
    g->addWidget(lblProcesso, 0, 2);
    g->addWidget(cmbProcesso, 0, 3);
    g->addWidget(new QLabel(QString::fromUtf8("Ordem Produção"), this), 1, 0);
    g->addWidget(cmbOrdemProducao, 1, 1);
    g->addWidget(lblBalanca, 1, 2);
    auto* balanca = new QHBoxLayout;
    balanca->addWidget(cmbBalanca, 1);
    balanca->addWidget(luzStatus);
    g->addLayout(balanca, 1, 3);
    g->addWidget(lblEtiquetaOP, 2, 0);
    g->addWidget(edtEtiquetaOP, 2, 1);
    auto* legendas = new QHBoxLayout;
    legendas->addWidget(new QLabel(QStringLiteral("Lote"), this));
    legendas->addWidget(lblLote);
    legendas->addSpacing(12);
    legendas->addWidget(new QLabel(QString::fromUtf8("Usuário"), this));
    legendas->addWidget(lblUsuario);
    legendas->addSpacing(12);
    legendas->addWidget(new QLabel(QStringLiteral("Origem"), this));
    legendas->addWidget(lblOrigem);
    legendas->addStretch();
    g->addLayout(legendas, 2, 2, 1, 2);
    g->addWidget(lblMensagemBalanca, 3, 0, 1, 4);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

void PainelCabecalho::mostra(const EstacaoCore& core, LoginEstacao& login) {
    const Visao& v = core.visao();
    // Raised before the first selector changes, because clearing, filling and selecting all emit
    // index signals. Nothing below returns early, so the flag is dropped again at the end.
    preenchendo = true;
    if (cmbLinha->count() != login.linhas().size()) {
        cmbLinha->clear();
        for (const Registro& l : login.linhas())
            cmbLinha->addItem(l.texto(QStringLiteral("DESCRICAO")),
                              l.valor(QStringLiteral("ID_LINHA_PRODUCAO")));
    }
    // Set on each refresh, even when the items stay, because the login form can move the same
    // current line. The index counts in the order of login.linhas(), so the items must keep that
    // order.
    cmbLinha->setCurrentIndex(login.linhaAtual());
    QStringList passos;
    for (const Registro& p : login.processos())
        passos << p.texto(QStringLiteral("DESCRICAO"));
    recarrega(cmbProcesso, passos);
    cmbProcesso->setCurrentIndex(login.processoAtual());
    lblProcesso->setVisible(v.seletorProcessoVisivel);
    cmbProcesso->setVisible(v.seletorProcessoVisivel);
    QStringList balancas;
    for (const auto& b : core.balancas())
        balancas << b.descricao;
    recarrega(cmbBalanca, balancas);
    cmbBalanca->setCurrentIndex(core.balancaAtual());
    lblBalanca->setVisible(v.seletorBalancaVisivel);
    cmbBalanca->setVisible(v.seletorBalancaVisivel);
    luzStatus->setVisible(v.seletorBalancaVisivel);
    // Read-only mode overrides the view's own permission, here and for the order selector and the
    // order label field.
    cmbBalanca->setEnabled(v.seletorBalancaHabilitado && !v.somenteLeitura);
    luzStatus->liga(v.luzStatus);
    lblEtiquetaOP->setVisible(v.etiquetaOPVisivel);
    edtEtiquetaOP->setVisible(v.etiquetaOPVisivel);
    edtEtiquetaOP->setEnabled(v.etiquetaOP && !v.somenteLeitura);
    lblLote->setText(v.lote);
    // Product entry: the candidate orders and the lot caption (red when the user chose the lot).
    recarrega(cmbOrdemProducao, v.ordens);
    cmbOrdemProducao->setCurrentIndex(v.ordemAtual);
    // All three conditions must hold: with an empty list of orders the selector stays disabled
    // even if the view permits a choice.
    cmbOrdemProducao->setEnabled(v.seletorOrdem && !v.ordens.isEmpty() && !v.somenteLeitura);
    lblLote->setStyleSheet(v.loteVermelho ? QStringLiteral("color: #c00000") : QStringLiteral("color: navy"));
    lblLote->setToolTip(v.descricaoLote);
    lblUsuario->setText(v.usuario);
    lblOrigem->setText(v.origem);
    cmbLinha->setEnabled(!v.somenteLeitura);
    cmbProcesso->setEnabled(!v.somenteLeitura);
    preenchendo = false;
}

} // namespace qelta::station
