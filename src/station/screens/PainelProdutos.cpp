/*
 * Shows the products to be made as a column of clickable tiles, with two selectors above for
 * filter and sorting. The panel does not filter or sort: a choice is emitted as filtroMudou, and
 * the outcome arrives through mostra as a new list from the core. mostra keeps a copy of that
 * list, from which monta rebuilds the tiles when the products change or a resize alters how many
 * rows fit. Clicking a tile emits its product code.
 */
#include "station/screens/PaineisEstacao.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace qelta::station {

namespace {

// One product tile: description, code, boxes and the produced share.
class Tile : public QFrame {
public:
    Tile(const Registro& r, QWidget* parent)
        : QFrame(parent), m_codigo(r.texto(QStringLiteral("CODIGO_PRODUTO"))) {
        setObjectName(QStringLiteral("tile_") + m_codigo);
        setFrameShape(QFrame::StyledPanel);
        setCursor(Qt::PointingHandCursor);
        auto* g = new QGridLayout(this);
        g->setContentsMargins(4, 2, 4, 2);
        g->setVerticalSpacing(1);
        auto* descricao = new QLabel(r.texto(QStringLiteral("DESCRICAO")), this);
        QFont f = descricao->font();
        f.setBold(true);
        descricao->setFont(f);
        g->addWidget(descricao, 0, 0, 1, 2);
        g->addWidget(new QLabel(QString::fromUtf8("Cód. ") + m_codigo, this), 1, 0);
        g->addWidget(new QLabel(r.texto(QStringLiteral("CAIXAS")) + QStringLiteral(" CX"), this), 1, 1,
                     Qt::AlignRight);
        auto* barra = new QProgressBar(this);
        barra->setRange(0, 100);
        // A share above 100 is capped, because QProgressBar ignores values outside its range:
        // 112.5 fills the bar, and 87.9 is cut to 87. The text comes from the record, so it can
        // still state the real figure.
        barra->setValue(int(std::min(100.0, r.numero(QStringLiteral("PERCENTUAL_PRODUZIDO")))));
        barra->setFormat(r.texto(QStringLiteral("DESCRICAO_PERCENTUAL")));
        barra->setAlignment(Qt::AlignCenter);
        barra->setMaximumHeight(14);
        g->addWidget(barra, 2, 0, 1, 2);
        // The same 50 is the divisor in resizeEvent; changing only one would make the row count
        // disagree with the space.
        setFixedHeight(50);
    }
    std::function<void(const QString&)> aoClicar;

protected:
    void mousePressEvent(QMouseEvent* e) override {
        // The callback is optional: a tile without one simply ignores the click.
        if (e->button() == Qt::LeftButton && aoClicar)
            aoClicar(m_codigo);
        QFrame::mousePressEvent(e);
    }

private:
    QString m_codigo;
};

} // namespace

PainelProdutos::PainelProdutos(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PainelProdutos"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    cmbItens = new QComboBox(this);
    cmbItens->setObjectName(QStringLiteral("cmbItens"));
    cmbItens->addItems({QStringLiteral("Todos"), QString::fromUtf8("Minha Estação")});
    cmbClassificar = new QComboBox(this);
    cmbClassificar->setObjectName(QStringLiteral("cmbClassificar"));
    cmbClassificar->addItems({QString::fromUtf8("Descrição"), QString::fromUtf8("Código Produto"),
                              QStringLiteral("Mais Produzido")});
    form->addRow(QStringLiteral("Itens a Produzir"), cmbItens);
    form->addRow(QStringLiteral("Classificar por"), cmbClassificar);
    l->addLayout(form);
    areaTiles = new QWidget(this);
    areaTiles->setObjectName(QStringLiteral("areaTiles"));
    m_grade = new QGridLayout(areaTiles);
    m_grade->setContentsMargins(0, 0, 0, 0);
    m_grade->setSpacing(2);
    l->addWidget(areaTiles, 1);
    const auto muda = [this] {
        emit filtroMudou(cmbItens->currentIndex() == 1, cmbClassificar->currentIndex());
    };
    // activated fires only for a choice made by the user, not when mostra sets the index.
    connect(cmbItens, &QComboBox::activated, this, muda);
    connect(cmbClassificar, &QComboBox::activated, this, muda);
    setMinimumWidth(240);
    setMaximumWidth(300);
}

void PainelProdutos::mostra(const EstacaoCore& core) {
    {
        const QSignalBlocker a(cmbItens), b(cmbClassificar);
        cmbItens->setCurrentIndex(core.minhaEstacao() ? 1 : 0);
        // Relies on the order's numeric values matching the item positions: 0 description, 1 code,
        // 2 most produced.
        cmbClassificar->setCurrentIndex(int(core.ordemProdutos()));
    }
    // Sizes are compared first, which keeps the index valid in both lists below.
    if (m_produtos.size() == core.produtos().size()) {
        bool iguais = true;
        for (int i = 0; i < m_produtos.size() && iguais; ++i)
            iguais = m_produtos[i].texto(QStringLiteral("DESCRICAO_PERCENTUAL")) ==
                         core.produtos()[i].texto(QStringLiteral("DESCRICAO_PERCENTUAL")) &&
                     m_produtos[i].texto(QStringLiteral("CODIGO_PRODUTO")) ==
                         core.produtos()[i].texto(QStringLiteral("CODIGO_PRODUTO"));
        // An unchanged list keeps its tiles instead of destroying and recreating them on each
        // refresh. An empty list always goes on to the rebuild.
        if (iguais && !m_produtos.isEmpty())
            return;
    }
    m_produtos = core.produtos();
    monta();
}

// Tiles: as many rows as the panel holds (its height ÷ 50 − 1).
void PainelProdutos::monta() {
    // Taking an item out of the layout does not delete its widget, so both are deleted, the tile
    // first.
    while (QLayoutItem* item = m_grade->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // With 8 rows and 12 products only the first 8 get a tile; with 3 products there are 3.
    const int n = std::min<int>(m_linhas, int(m_produtos.size()));
    for (int i = 0; i < n; ++i) {
        auto* t = new Tile(m_produtos[i], areaTiles);
        t->aoClicar = [this](const QString& codigo) { emit tileClicado(codigo); };
        m_grade->addWidget(t, i, 0);
    }
    // The row after the last tile absorbs the spare height and keeps the tiles at the top.
    m_grade->setRowStretch(n, 1);
}

void PainelProdutos::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A height of 470 gives 470 / 50 - 1 = 8 rows. Very low panels would give 0 or less, so at
    // least one row is kept.
    const int linhas = std::max(1, event->size().height() / 50 - 1);
    if (linhas != m_linhas) {
        m_linhas = linhas;
        monta();
    }
}

} // namespace qelta::station
