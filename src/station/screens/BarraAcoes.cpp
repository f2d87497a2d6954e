/*
 * Builds the row of action buttons and keeps it in step with the station's view state. The
 * constructor creates the buttons from a table, disabled, and stores each under its action; a
 * click only emits acionada with that action. Later, mostra copies captions, enabled flags and
 * visibility from a Visao, so no rule is decided here.
 */
#include "station/screens/PaineisEstacao.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace qelta::station {

namespace {
struct Botao {
    Acao acao;
    const char* nome;
    const char* legenda;
    const char* dica;
};
// The bottom toolbar in its order; <F12> Parar sits in a panel of its own.
const Botao kBotoes[] = {
    {Acao::Producao, "btnProducao", "<F1> Pr&odução", "Iniciar a Produção"},
    {Acao::Produto, "btnProduto", "<F2> Produto", ""},
    {Acao::UltimaEtiqueta, "btnUltimaEtiqueta", "<F8> Última Etq", ""},
    {Acao::SegundaVia, "btnSegundaVia", "<F10>2ª &Via", ""},
    {Acao::Estorno, "btnEstorno", "<F11>&Estorno", ""},
    {Acao::EstornoUltima, "btnEstornoUltima", "<Alt+F11>&Est. Última", ""},
    {Acao::Tara, "btnTara", "<Alt+F6>Tara", "Alterar Tara Recipiente"},
    {Acao::Lote, "btnLote", "<Alt+F9>&Lote", ""},
};
} // namespace

// The buttons are found again through m_botoes, so an action that mostra uses must have been
// created here.
BarraAcoes::BarraAcoes(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("BarraAcoes"));
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    auto cria = [this](QWidget* pai, const Botao& b) {
        auto* btn = new QPushButton(QString::fromUtf8(b.legenda), pai);
        btn->setObjectName(QLatin1String(b.nome));
        btn->setToolTip(QString::fromUtf8(b.dica));
        btn->setMinimumHeight(44);
        btn->setEnabled(false);
        // A click must not take the keyboard focus from the field being filled.
        btn->setFocusPolicy(Qt::NoFocus);
        m_botoes.insert(int(b.acao), btn);
        // The action is captured by value because the entry for Parar is a temporary that is gone
        // after the call.
        connect(btn, &QPushButton::clicked, this, [this, a = b.acao] { emit acionada(a); });
        return btn;
    };
    for (const Botao& b : kBotoes)
        l->addWidget(cria(this, b));
    painelParar = new QWidget(this);
    painelParar->setObjectName(QStringLiteral("painelParar"));
    auto* pl = new QHBoxLayout(painelParar);
    pl->setContentsMargins(8, 0, 0, 0);
    pl->addWidget(cria(painelParar, {Acao::Parar, "btnParar", "<F12> Parar", ""}));
    painelParar->hide();
    l->addWidget(painelParar);
}

// Read-only disables the buttons but does not hide the stop panel, which follows pararVisivel
// alone.
void BarraAcoes::mostra(const Visao& v) {
    const bool ativo = !v.somenteLeitura;
    botao(Acao::Producao)->setText(v.legendaProducao);
    botao(Acao::Producao)->setEnabled(ativo && v.producao);
    botao(Acao::Produto)->setEnabled(ativo && v.produto);
    botao(Acao::UltimaEtiqueta)->setEnabled(ativo && v.ultimaEtiqueta);
    botao(Acao::SegundaVia)->setEnabled(ativo && v.segundaVia);
    botao(Acao::Estorno)->setEnabled(ativo && v.estorno);
    botao(Acao::EstornoUltima)->setEnabled(ativo && v.estornoUltima);
    botao(Acao::Tara)->setEnabled(ativo && v.tara);
    botao(Acao::Lote)->setText(v.legendaLote);
    // The empty style removes the red left by an earlier state.
    botao(Acao::Lote)->setStyleSheet(v.loteVermelho ? QStringLiteral("color: #c00000") : QString());
    botao(Acao::Lote)->setEnabled(ativo && v.botaoLote);
    botao(Acao::Parar)->setEnabled(ativo && v.parar);
    painelParar->setVisible(v.pararVisivel);
}

} // namespace qelta::station
