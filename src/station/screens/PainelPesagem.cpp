/*
 * Lays out the weighing panel and copies the core's state into it: product, print date, tares,
 * traceability counts, weights, options and slaughter lots. The constructor creates the groups
 * from top to bottom and hides or disables those that depend on the situation; mostra then sets
 * visibility, permissions and values on each refresh. Data flows one way here, from the core's
 * view and current box to the widgets, and what the user enters is left to code connected to their
 * signals. Signal blockers and the preenchendo flag mark programmatic changes, and focus checks
 * protect some fields during typing.
 */
#include "station/rules/ApoioEstacao.h"
#include "station/screens/PaineisEstacao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::station {

namespace {
// Creates a field owned by its parent. The name becomes the object name, by which the widget can
// be looked up; fields are editable unless leitura is true.
QLineEdit* campo(QWidget* parent, const char* nome, bool leitura = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(nome));
    e->setReadOnly(leitura);
    return e;
}

// Weight fields: large digits, right-aligned, read-only.
QLineEdit* peso(QWidget* parent, const char* nome) {
    QLineEdit* e = campo(parent, nome, true);
    QFont f = e->font();
    f.setPointSize(22);
    f.setBold(true);
    e->setFont(f);
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setText(QStringLiteral("0.000"));
    e->setMinimumWidth(130);
    // Without focus, neither Tab nor a click lands on a weight, so keyboard input stays with the
    // fields meant for entry.
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Changes only the look: white or grey says nothing about whether the widget accepts input, so
// callers set enabled and read-only separately. Each call replaces the widget's whole style sheet.
void cor(QWidget* w, bool branco) {
    w->setStyleSheet(branco ? QStringLiteral("background: white") : QStringLiteral("background: #d4d0c8"));
}
} // namespace

PainelPesagem::PainelPesagem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PainelPesagem"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);

    auto* grupoProduto = new QGroupBox(this);
    auto* gp = new QGridLayout(grupoProduto);
    edtProduto = campo(grupoProduto, "edtProduto");
    QFont grande = edtProduto->font();
    grande.setPointSize(16);
    edtProduto->setFont(grande);
    btnPesquisaProduto = new QToolButton(grupoProduto);
    btnPesquisaProduto->setObjectName(QStringLiteral("btnPesquisaProduto"));
    btnPesquisaProduto->setText(QStringLiteral("..."));
    btnPesquisaProduto->setToolTip(QStringLiteral("Pesquisa Produto"));
    lblDescricao = new QLabel(grupoProduto);
    lblDescricao->setObjectName(QStringLiteral("lblDescricao"));
    lblDescricao->setFont(grande);
    edtPecas = campo(grupoProduto, "edtPecas");
    edtPecas->setMaximumWidth(70);
    chkDataImpressao = new QCheckBox(u8("&Data Impressão"), grupoProduto);
    chkDataImpressao->setObjectName(QStringLiteral("chkDataImpressao"));
    edtDataImpressao = new QDateEdit(grupoProduto);
    edtDataImpressao->setObjectName(QStringLiteral("edtDataImpressao"));
    edtDataImpressao->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // Starts disabled, as the date can be edited only while chkDataImpressao is ticked.
    edtDataImpressao->setEnabled(false);
    chkFixar = new QCheckBox(QStringLiteral("&Fixar"), grupoProduto);
    chkFixar->setObjectName(QStringLiteral("chkFixar"));
    chkFixar->setEnabled(false);
    gp->addWidget(new QLabel(QStringLiteral("Produto"), grupoProduto), 0, 0);
    auto* produto = new QHBoxLayout;
    produto->addWidget(edtProduto, 1);
    produto->addWidget(btnPesquisaProduto);
    gp->addLayout(produto, 0, 1);
    gp->addWidget(lblDescricao, 1, 0, 1, 4);
    gp->addWidget(new QLabel(u8("Peças (F3)"), grupoProduto), 0, 2);
    gp->addWidget(edtPecas, 0, 3);
    auto* data = new QHBoxLayout;
    data->addWidget(chkDataImpressao);
    data->addWidget(edtDataImpressao);
    data->addWidget(chkFixar);
    data->addStretch();
    gp->addLayout(data, 2, 0, 1, 4);
    gp->setColumnStretch(1, 1);
    l->addWidget(grupoProduto);

    grupoTaras = new QGroupBox(QStringLiteral("Taras"), this);
    grupoTaras->setObjectName(QStringLiteral("grupoTaras"));
    auto* gt = new QGridLayout(grupoTaras);
    // The position in this list is the index into edtTaras, and mostra lists the view's values in
    // the same sequence. Reordering one without the other would show a tare under the wrong
    // caption.
    const char* taras[] = {"Embalagem",  "Plástico", "Recipiente", "Vara",
                           "Individual", "Coletiva", "Carretilha", "Gancheira"};
    for (int i = 0; i < 8; ++i) {
        // Four tares per line, each line using two grid rows: caption above, field below. For i =
        // 5, (5 / 4) * 2 gives row 2 and 5 % 4 gives column 1, so its field goes to row 3.
        gt->addWidget(new QLabel(QString::fromUtf8(taras[i]), grupoTaras), (i / 4) * 2, i % 4);
        QLineEdit* e = campo(grupoTaras, "edtTara", true);
        // Replaces the shared name given by campo, so the eight fields are told apart as edtTara0
        // to edtTara7 and none clashes with the total, edtTara.
        e->setObjectName(QStringLiteral("edtTara%1").arg(i));
        e->setText(QStringLiteral("0.000"));
        e->setFocusPolicy(Qt::NoFocus);
        gt->addWidget(e, (i / 4) * 2 + 1, i % 4);
        edtTaras[i] = e;
    }
    // The container selector and the rods, shown for products in industrial containers.
    cmbRecipiente = new QComboBox(grupoTaras);
    cmbRecipiente->setObjectName(QStringLiteral("cmbRecipiente"));
    edtVaras = campo(grupoTaras, "edtVaras");
    edtVaras->setMaximumWidth(60);
    // Row 4 is the first one free below the two caption and field pairs, which fill rows 0 to 3.
    gt->addWidget(cmbRecipiente, 4, 2);
    gt->addWidget(edtVaras, 4, 3);
    cmbRecipiente->hide();
    edtVaras->hide();
    l->addWidget(grupoTaras);

    grupoRastreabilidade = new QGroupBox(u8("Rastreabilidade Peças"), this);
    grupoRastreabilidade->setObjectName(QStringLiteral("grupoRastreabilidade"));
    auto* gr = new QGridLayout(grupoRastreabilidade);
    // These captions follow the same order as the column names read in mostra, because both are
    // matched by index.
    const char* figuras[] = {"Peças Totais", "Produzidas", "Produzidas Grupo", "Restante"};
    for (int i = 0; i < 4; ++i) {
        gr->addWidget(new QLabel(u8(figuras[i]), grupoRastreabilidade), 0, i);
        lblRastreabilidade[i] = new QLabel(QStringLiteral("0"), grupoRastreabilidade);
        lblRastreabilidade[i]->setObjectName(QStringLiteral("lblRastreabilidade%1").arg(i));
        gr->addWidget(lblRastreabilidade[i], 1, i);
    }
    grupoRastreabilidade->hide();
    l->addWidget(grupoRastreabilidade);

    auto* grupoPesos = new QGroupBox(this);
    auto* gw = new QGridLayout(grupoPesos);
    edtPesoBruto = peso(grupoPesos, "edtPesoBruto");
    edtTara = peso(grupoPesos, "edtTara");
    edtPesoLiquido = peso(grupoPesos, "edtPesoLiquido");
    gw->addWidget(new QLabel(QStringLiteral("Peso Bruto"), grupoPesos), 0, 0);
    gw->addWidget(new QLabel(QStringLiteral("Tara"), grupoPesos), 0, 1);
    gw->addWidget(new QLabel(QString::fromUtf8("Peso Líquido"), grupoPesos), 0, 2);
    gw->addWidget(edtPesoBruto, 1, 0);
    gw->addWidget(edtTara, 1, 1);
    gw->addWidget(edtPesoLiquido, 1, 2);
    chkPesoPadrao = new QCheckBox(u8("Peso Padrão"), grupoPesos);
    chkPesoPadrao->setObjectName(QStringLiteral("chkPesoPadrao"));
    chkPesoPadrao->setEnabled(false);
    chkPesagemAutomatica = new QCheckBox(QStringLiteral("&Pesagem Automática"), grupoPesos);
    chkPesagemAutomatica->setText(u8("&Pesagem Automática"));
    chkPesagemAutomatica->setObjectName(QStringLiteral("chkPesagemAutomatica"));
    chkPesagemAutomatica->setToolTip(
        u8("Registra a pesagem automaticamente assim que a balança é estabilizada"));
    chkMultiplasEtiquetas = new QCheckBox(u8("&Múltiplas Etiquetas"), grupoPesos);
    chkMultiplasEtiquetas->setObjectName(QStringLiteral("chkMultiplasEtiquetas"));
    chkMultiplasEtiquetas->setEnabled(false);
    chkPesoPadraoVariavel = new QCheckBox(u8("&Peso Padrão Variável"), grupoPesos);
    chkPesoPadraoVariavel->setObjectName(QStringLiteral("chkPesoPadraoVariavel"));
    chkPesoPadraoVariavel->setEnabled(false);
    edtPesoPadrao = campo(grupoPesos, "edtPesoPadrao");
    // Appears only when the view asks for it through campoPesoPadraoVisivel.
    edtPesoPadrao->hide();
    auto* opcoes = new QVBoxLayout;
    for (QWidget* w :
         std::initializer_list<QWidget*>{chkPesoPadrao, chkPesagemAutomatica, chkMultiplasEtiquetas,
                                         chkPesoPadraoVariavel, edtPesoPadrao})
        opcoes->addWidget(w);
    gw->addLayout(opcoes, 0, 3, 3, 1);
    btnConfirmar = new QPushButton(QStringLiteral("Confirmar (F5)"), grupoPesos);
    btnConfirmar->setObjectName(QStringLiteral("btnConfirmar"));
    btnConfirmar->setToolTip(u8("Confirma Impressão da Etiqueta"));
    btnConfirmar->setMinimumHeight(48);
    // Nothing can be confirmed before the first refresh; mostra enables the button once the view
    // allows it and the station is not read-only.
    btnConfirmar->setEnabled(false);
    chkBalanca = new QCheckBox(u8("Balança"), grupoPesos);
    chkBalanca->setObjectName(QStringLiteral("chkBalanca"));
    chkBalanca->hide();
    luzPronta = new Luz(grupoPesos);
    luzPronta->setObjectName(QStringLiteral("luzPronta"));
    lblPesagemRealizada = new QLabel(QStringLiteral("Pesagem\r\nRealizada"), grupoPesos);
    lblPesagemRealizada->setObjectName(QStringLiteral("lblPesagemRealizada"));
    lblPesagemRealizada->hide();
    auto* confirma = new QHBoxLayout;
    confirma->addWidget(btnConfirmar, 1);
    confirma->addWidget(luzPronta);
    confirma->addWidget(chkBalanca);
    confirma->addWidget(lblPesagemRealizada);
    gw->addLayout(confirma, 2, 0, 1, 3);
    l->addWidget(grupoPesos);

    grupoLoteAbate = new QGroupBox(QStringLiteral("Lote Abate (F3)"), this);
    grupoLoteAbate->setObjectName(QStringLiteral("grupoLoteAbate"));
    auto* gla = new QVBoxLayout(grupoLoteAbate);
    gridLoteAbate = new QTableWidget(4, 2, grupoLoteAbate);
    gridLoteAbate->setObjectName(QStringLiteral("gridLoteAbate"));
    gridLoteAbate->setHorizontalHeaderLabels(
        {QString::fromUtf8("Número Lote"), QString::fromUtf8("Qtd de peças")});
    gridLoteAbate->verticalHeader()->hide();
    // Any key opens the selected cell for editing, so a piece count can be typed straight in
    // without a double-click first.
    gridLoteAbate->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked |
                                   QAbstractItemView::EditKeyPressed);
    btnConfirmaLote = new QPushButton(QStringLiteral("Confirma (F5)"), grupoLoteAbate);
    btnConfirmaLote->setObjectName(QStringLiteral("btnConfirmaLote"));
    gla->addWidget(gridLoteAbate);
    gla->addWidget(btnConfirmaLote);
    grupoLoteAbate->hide();
    l->addWidget(grupoLoteAbate);
    // The stretch takes the spare height, so the groups stay packed at the top when some of them
    // are hidden.
    l->addStretch();
}

// Can be called as often as needed: it derives the state from the core each time. Enabled flags
// for the product, pieces, dates, options and buttons are combined with somenteLeitura, so
// read-only mode wins over whatever the view permits.
void PainelPesagem::mostra(const EstacaoCore& core) {
    const Visao& v = core.visao();
    edtProduto->setEnabled(v.campoProduto && !v.somenteLeitura);
    // Read-only differs from disabled: with campoProdutoSomenteLeitura the field can still take
    // focus and have its text selected, but not be edited.
    edtProduto->setReadOnly(v.somenteLeitura || v.campoProdutoSomenteLeitura);
    // White needs both an active field and no request for grey; otherwise the field is painted
    // grey.
    cor(edtProduto, !v.campoProdutoCinza && v.campoProduto);
    btnPesquisaProduto->setEnabled(v.pesquisaProduto && !v.somenteLeitura);
    edtPecas->setEnabled(v.campoPecas && !v.somenteLeitura);
    cor(edtPecas, v.campoPecasBranco);
    {
        // preenchendo is not raised yet at this point, so without the blocker the new date would
        // go out as if the user had picked it.
        const QSignalBlocker b(edtDataImpressao);
        edtDataImpressao->setDate(core.p_data);
    }
    edtDataImpressao->setEnabled(chkDataImpressao->isChecked() && !v.somenteLeitura);
    chkDataImpressao->setEnabled(!v.somenteLeitura);
    edtPesoBruto->setText(v.pesoBruto);
    edtTara->setText(v.tara_);
    edtPesoLiquido->setText(v.pesoLiquido);
    chkPesoPadrao->setVisible(v.pesoPadraoVisivel);
    {
        // Same reason as for the date: ticking the box from the view must not look like the user
        // switching automatic weighing on or off.
        const QSignalBlocker b(chkPesagemAutomatica);
        chkPesagemAutomatica->setChecked(v.pesagemAutomatica);
    }
    btnConfirmar->setEnabled(v.confirmar && !v.somenteLeitura);
    luzPronta->liga(v.luzPronta);
    lblPesagemRealizada->setVisible(v.pesagemRealizada);
    chkBalanca->setVisible(v.chaveBalancaVisivel);
    grupoLoteAbate->setVisible(v.painelLoteVisivel);

    // Product entry and box inputs
    preenchendo = true;
    const CaixaAtual& c = core.caixa;
    // Writing equal text again would still move the cursor to the end and drop the selection, so
    // the field is touched only when it differs. There is no focus test here, so the core's
    // product replaces differing text even while the user is in the field.
    if (edtProduto->text() != c.produto)
        edtProduto->setText(c.produto);
    lblDescricao->setText(c.descricao);
    QFont f = lblDescricao->font();
    // The multiplication comes first: for an integer size of 32, 64 / 3 gives 21, whereas 2 / 3 on
    // its own would be 0.
    f.setPointSize(c.fonteDescricao * 2 / 3); // 24, 21, 18 of the old screen's scale
    lblDescricao->setFont(f);
    const QString pecas = QString::number(c.p_quantidade);
    // While the user is in the field, the core's count is held back. If the core has 1 and the
    // user has typed 12, the 12 stays until a refresh finds the focus elsewhere.
    if (edtPecas->text() != pecas && !edtPecas->hasFocus())
        edtPecas->setText(pecas);
    edtPecas->setReadOnly(c.pecasSomenteLeitura || v.somenteLeitura);
    // Settles the colour: white only if the view wants it and the current box lets the pieces be
    // edited.
    cor(edtPecas, v.campoPecasBranco && !c.pecasSomenteLeitura);
    // Pointers into the view, in the order of the captions: index 2 is the container and index 3
    // the rod, for example.
    const QString* taras[] = {&v.taraEmbalagem,  &v.taraPlastico, &v.recipiente, &v.vara,
                              &v.taraIndividual, &v.taraColetiva, &v.carretilha, &v.gancheira};
    for (int i = 0; i < 8; ++i)
        edtTaras[i]->setText(*taras[i]);
    cmbRecipiente->setVisible(v.painelRecipienteVisivel);
    edtVaras->setVisible(v.painelRecipienteVisivel);
    if (cmbRecipiente->count() != c.recipientes.size()) {
        cmbRecipiente->clear();
        for (const Registro& r : c.recipientes)
            cmbRecipiente->addItem(r.texto(QStringLiteral("DESCRICAO")));
    }
    // Must follow the refill, which would otherwise reset the choice. An index of -1 leaves the
    // selector without a current item.
    cmbRecipiente->setCurrentIndex(c.recipienteAtual);
    // The rod count gets the same protection as the pieces: it is not rewritten under the user's
    // cursor.
    if (!edtVaras->hasFocus())
        edtVaras->setText(QString::number(c.qtdeVara));
    // No blocker here, so a change of state does emit signals; preenchendo is what marks it as
    // coming from a refresh.
    chkPesoPadrao->setChecked(v.pesoPadrao);
    chkPesoPadrao->setEnabled(v.pesoPadraoHabilitado && !v.somenteLeitura);
    chkPesagemAutomatica->setEnabled(v.pesagemAutomaticaHabilitada && !v.somenteLeitura);
    chkMultiplasEtiquetas->setEnabled(v.multiplasEtiquetasHabilitado && !v.somenteLeitura);
    {
        const QSignalBlocker b(chkMultiplasEtiquetas);
        chkMultiplasEtiquetas->setChecked(v.multiplasEtiquetas);
    }
    chkPesoPadraoVariavel->setChecked(v.pesoPadraoVariavel);
    chkPesoPadraoVariavel->setVisible(v.pesoPadraoVariavelVisivel);
    chkPesoPadraoVariavel->setEnabled(v.pesoPadraoVariavelHabilitado && !v.somenteLeitura);
    edtPesoPadrao->setVisible(v.campoPesoPadraoVisivel);
    // Three fixed decimals, so 12.5 shows as 12.500; as with the pieces, a field being edited is
    // left alone.
    if (!edtPesoPadrao->hasFocus())
        edtPesoPadrao->setText(QString::number(c.pesoPadrao, 'f', 3));
    chkDataImpressao->setChecked(v.checkDataImpressao);
    chkDataImpressao->setEnabled(v.checkDataImpressaoHabilitado && !v.somenteLeitura);
    chkDataImpressao->setVisible(v.checkDataImpressaoVisivel);
    // Editing the date takes a ticked box in the view, and stays off while the current box has
    // leituraEtiquetaPorcionado set, even if the tick remains.
    edtDataImpressao->setEnabled(v.checkDataImpressao && !c.leituraEtiquetaPorcionado && !v.somenteLeitura);
    chkFixar->setChecked(c.fixarData);
    chkFixar->setVisible(v.fixarVisivel);
    // Fixing the date makes sense only with a date in use, so this depends on the date tick as
    // well as on its own permission.
    chkFixar->setEnabled(v.fixarHabilitado && v.checkDataImpressao && !v.somenteLeitura);
    grupoRastreabilidade->setVisible(v.rastreabilidadeVisivel);
    const char* colunas[] = {"QUANTIDADE_PC_ENTRADA_CONV", "QUANTIDADE_PC_SAIDA_PRODUTO",
                             "QUANTIDADE_PC_SAIDA_GRUPO", "QUANTIDADE_PC_RESTANTE"};
    for (int i = 0; i < 4; ++i)
        lblRastreabilidade[i]->setText(QString::number(c.rastreabilidade.numero(QLatin1String(colunas[i]))));
    btnConfirmaLote->setEnabled(v.confirmaLote && !v.somenteLeitura);
    gridLoteAbate->setEnabled(v.painelLoteVisivel && !v.somenteLeitura);
    mostraLotes(core);
    preenchendo = false;
}

// Can also be called on its own to refresh just the lots, as it blocks the grid's signals itself
// and does not rely on preenchendo. Without the blocker, each cell written would be reported as an
// edit by the user.
void PainelPesagem::mostraLotes(const EstacaoCore& core) {
    const QSignalBlocker b(gridLoteAbate);
    const auto& lotes = core.caixa.lotesAbate;
    // Keeps at least four rows and grows beyond that: two lots give four rows, six lots give six.
    gridLoteAbate->setRowCount(std::max<int>(4, int(lotes.size())));
    for (int r = 0; r < gridLoteAbate->rowCount(); ++r)
        for (int col = 0; col < 2; ++col) {
            // Rows past the last lot get an empty text, which also wipes what a longer list left
            // there before.
            const QString t = r < lotes.size() ? (col == 0 ? lotes[r].SEQUENCIA : lotes[r].pecas) : QString();
            // A cell that has never been filled has no item yet, so one is created; the table then
            // owns it. Later refreshes reuse it and write only when the text differs.
            QTableWidgetItem* it = gridLoteAbate->item(r, col);
            if (!it)
                gridLoteAbate->setItem(r, col, it = new QTableWidgetItem);
            if (it->text() != t)
                it->setText(t);
        }
}

} // namespace qelta::station
