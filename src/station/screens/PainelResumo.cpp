/*
 * Lays out a narrow side panel with a box grid, a lot grid and a pallet summary, and refreshes it
 * from the station core. The constructor builds the widgets with their buttons disabled and both
 * groups hidden; mostra then copies the core's boxes, lots and view state into them and decides
 * what is visible and enabled. The panel keeps no copy of the data beyond what the widgets hold.
 * Box choices leave it as the signals caixaSelecionada and visualizar, each carrying a grid row
 * that matches the index in core.caixas().
 */
#include "station/screens/PaineisEstacao.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qelta::station {

namespace {
// Both grids are read-only and select one whole row at a time. linhas sizes the grid but adds no
// rows; the table starts empty and mostra sets the row count.
QTableWidget* grade(QWidget* parent, const char* nome, const QStringList& colunas, int linhas) {
    auto* g = new QTableWidget(0, int(colunas.size()), parent);
    g->setObjectName(QLatin1String(nome));
    g->setHorizontalHeaderLabels(colunas);
    g->verticalHeader()->hide();
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->horizontalHeader()->setStretchLastSection(true);
    // Reserves the header plus half of linhas at the 20 pixel row height set above: 26 gives 260
    // pixels and 5 gives 50. Further rows are reached by scrolling, so the two 20s must change
    // together.
    g->setMinimumHeight(g->horizontalHeader()->sizeHint().height() + 20 * linhas / 2);
    return g;
}
} // namespace

PainelResumo::PainelResumo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PainelResumo"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    gridCaixas = grade(this, "gridCaixas",
                       {QStringLiteral("Etiqueta"), QStringLiteral("Peso"), QStringLiteral("Hora"),
                        QStringLiteral("Produto")},
                       26);
    gridCaixas->setColumnWidth(0, 84);
    gridCaixas->setColumnWidth(1, 58);
    gridCaixas->setColumnWidth(2, 40);
    gridCaixas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stretch factor of 1 gives spare height to the box grid; the button and the groups are
    // added without one.
    l->addWidget(gridCaixas, 1);
    btnVisualizar = new QPushButton(QStringLiteral("Visualizar Etiqueta"), this);
    btnVisualizar->setObjectName(QStringLiteral("btnVisualizar"));
    // Without a focus policy a click leaves the keyboard focus where it was.
    btnVisualizar->setFocusPolicy(Qt::NoFocus);
    btnVisualizar->setEnabled(false);
    l->addWidget(btnVisualizar);

    grupoLotes = new QGroupBox(this);
    grupoLotes->setObjectName(QStringLiteral("grupoLotes"));
    auto* ll = new QVBoxLayout(grupoLotes);
    gridLotes =
        grade(grupoLotes, "gridLotes", {QStringLiteral("Lote Abate"), QStringLiteral("Quantidade")}, 5);
    ll->addWidget(gridLotes);
    grupoLotes->hide();
    l->addWidget(grupoLotes);

    grupoPallet = new QGroupBox(QStringLiteral("Pallet"), this);
    grupoPallet->setObjectName(QStringLiteral("grupoPallet"));
    auto* pl = new QGridLayout(grupoPallet);
    lblPallet = new QLabel(grupoPallet);
    lblPallet->setObjectName(QStringLiteral("lblPallet"));
    QFont grande = lblPallet->font();
    grande.setPointSize(14);
    grande.setBold(true);
    lblPallet->setFont(grande);
    lblPallet->setAlignment(Qt::AlignCenter);
    pl->addWidget(lblPallet, 0, 0, 1, 3);
    const char* legendas[] = {"Programado", "Produzido", "Saldo"};
    // Addresses of the member pointers, so the loop can create each label and store it in its
    // member. The order must match legendas.
    QLabel** valores[] = {&lblProgramado, &lblProduzido, &lblSaldo};
    for (int i = 0; i < 3; ++i) {
        *valores[i] = new QLabel(QStringLiteral("0"), grupoPallet);
        (*valores[i])->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Row 0 holds the pallet label across three columns, so the captions take rows 1 to 3 and
        // the buttons row 4.
        lblUnidades[i] = new QLabel(QStringLiteral("Cx"), grupoPallet);
        pl->addWidget(new QLabel(QLatin1String(legendas[i]), grupoPallet), i + 1, 0);
        pl->addWidget(*valores[i], i + 1, 1);
        pl->addWidget(lblUnidades[i], i + 1, 2);
    }
    btnEncerrarPallet = new QPushButton(QStringLiteral("<F4>Encerrar"), grupoPallet);
    btnEncerrarPallet->setObjectName(QStringLiteral("btnEncerrarPallet"));
    btnReabrirPallet = new QPushButton(QStringLiteral("<F6> Reabrir"), grupoPallet);
    btnReabrirPallet->setObjectName(QStringLiteral("btnReabrirPallet"));
    btnEncerrarPallet->setEnabled(false);
    btnReabrirPallet->setEnabled(false);
    btnEncerrarPallet->setFocusPolicy(Qt::NoFocus);
    btnReabrirPallet->setFocusPolicy(Qt::NoFocus);
    pl->addWidget(btnEncerrarPallet, 4, 0, 1, 2);
    pl->addWidget(btnReabrirPallet, 4, 2);
    grupoPallet->hide();
    l->addWidget(grupoPallet);

    // Also fires when code moves the current cell, and row is -1 when no cell is current.
    connect(gridCaixas, &QTableWidget::currentCellChanged, this,
            [this](int row) { emit caixaSelecionada(row); });
    // The box chosen in the summary, else the newest one.
    connect(btnVisualizar, &QPushButton::clicked, this,
            [this] { emit visualizar(gridCaixas->currentRow() < 0 ? 0 : gridCaixas->currentRow()); });
    setMinimumWidth(250);
    setMaximumWidth(290);
}

void PainelResumo::mostra(const EstacaoCore& core) {
    const QLocale br(QLocale::Portuguese, QLocale::Brazil);
    const auto& caixas = core.caixas();
    btnVisualizar->setEnabled(!caixas.isEmpty());
    if (gridCaixas->rowCount() != caixas.size() || caixas.isEmpty()) {
        // Changing the row count can move the current cell; blocking the grid's signals keeps a
        // refresh from being reported as a box selection.
        const QSignalBlocker b(gridCaixas);
        gridCaixas->setRowCount(int(caixas.size()));
    }
    for (int i = 0; i < caixas.size(); ++i) {
        const Registro& r = caixas[i];
        // The order must match the column headers. The Brazilian locale writes a weight of 18.5 as
        // 18,500, and an invalid date gives an empty time.
        const QStringList textos{
            r.texto(QStringLiteral("NUMERO_CAIXA")), br.toString(r.numero(QStringLiteral("PESO")), 'f', 3),
            r.valor(QStringLiteral("DATA_ETIQUETA")).toDateTime().toString(QStringLiteral("HH:mm")),
            r.texto(QStringLiteral("CODIGO_PRODUTO"))};
        for (int c = 0; c < textos.size(); ++c) {
            auto* item = new QTableWidgetItem(textos[c]);
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table owns its items and deletes the one being replaced, so refilling every cell
            // on each refresh does not leak.
            gridCaixas->setItem(i, c, item);
        }
    }
    grupoLotes->setVisible(core.visao().resumoLotesVisivel);
    const auto& lotes = core.lotesCaixa();
    gridLotes->setRowCount(int(lotes.size()));
    for (int i = 0; i < lotes.size(); ++i) {
        gridLotes->setItem(i, 0, new QTableWidgetItem(lotes[i].texto(QStringLiteral("SEQUENCIA"))));
        gridLotes->setItem(i, 1, new QTableWidgetItem(lotes[i].texto(QStringLiteral("QUANTIDADE_PECA"))));
    }
    const Visao& v = core.visao();
    grupoPallet->setVisible(v.painelPalletVisivel);
    lblPallet->setText(v.palletId);
    lblProgramado->setText(v.palletProgramado);
    lblProduzido->setText(v.palletProduzido);
    lblSaldo->setText(v.palletSaldo);
    for (QLabel* u : lblUnidades)
        u->setText(v.palletUnidade);
    // Closing and reopening both need their control to be shown and the view not to be read-only.
    btnEncerrarPallet->setEnabled(v.painelPalletVisivel && !v.somenteLeitura);
    btnReabrirPallet->setText(v.legendaReabrirPallet);
    btnReabrirPallet->setVisible(v.reabrirPalletVisivel);
    btnReabrirPallet->setEnabled(v.reabrirPalletVisivel && !v.somenteLeitura);
}

} // namespace qelta::station
