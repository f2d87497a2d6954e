/*
 * Maintains the list of inputs a production order consumes: the user adds, deletes or swaps them
 * in a grid or an entry dialog, and the rules recalculate their consumption. The tab's Q_Insumos
 * is shared by the grid, the dialog and the posting events, so a check hung on the data set covers
 * both ways of typing. A typical action builds the rules from the editor's current order, writes,
 * and then reads the list again with abre(). Where a refusal from the rules is caught here, its
 * message is shown first and the action ends by a return or a db::Abort. A separate read-only
 * window lists the inputs short of stock and can export them.
 */
#include "scheduling/screens/AbaInsumos.h"

#include "framework/CoresGrade.h"
#include "framework/PesquisaGlobal5.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/RegrasInsumo.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/GridExport.h"
#include "shell/Library.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::novoDataSet;
using apoio::numero;
using apoio::u8;
using apoio::vazio;

// The refusal carries its own message type, so the callers only decide how to stop: return from a
// click, or throw db::Abort while a record is being filled or posted.
void mostraRecusa(const RecusaInsumo& r) {
    apoio::interacao().mensagem(r.tipo, r.message());
}

QToolButton* botaoPesquisa(QWidget* parent, const char* name) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(QStringLiteral("..."));
    b->setToolTip(QStringLiteral("Pesquisar (F3)"));
    // Clicking the button does not take the keyboard focus, so the cursor stays in the code field
    // beside it.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Inputs dialog

TF_ProgramacaoOrdemProducaoDetalheInsumos::TF_ProgramacaoOrdemProducaoDetalheInsumos(AbaInsumos& aba,
                                                                                     QWidget* parent)
    : TF_DetailGrid5(parent), m_aba(aba) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheInsumos"));
    setWindowTitle(u8("Programação Ordem Produção Detalhe Insumos"));
    // The fields are bound to the tab's own data set, not to a copy. What is typed here is
    // therefore seen by the tab's onNewRecord and beforePost handlers.
    db::DataSet* ds = aba.Q_Insumos.get();
    // The two codes are passed with leitura false because the user types them; the two names are
    // passed with true because ValidaProduto and ValidaMaterial fill them.
    const auto edit = [&](const char* name, const char* field, bool leitura) {
        return apoio::campo(ds, name, field, leitura);
    };
    auto* grade = new QGridLayout;
    DBEditProduto = edit("DBEditProduto", "CODIGO_PRODUTO", false);
    b_produto = botaoPesquisa(ClientArea, "b_produto");
    DBEditNomeProduto = edit("DBEditNomeProduto", "PRODUTO", true);
    DBEditMaterial = edit("DBEditMaterial", "CODIGO_MATERIAL", false);
    b_material = botaoPesquisa(ClientArea, "b_material");
    DBEditNomeMaterial = edit("DBEditNomeMaterial", "MATERIAL", true);
    grade->addWidget(new QLabel(QStringLiteral("Produto")), 0, 0);
    grade->addWidget(DBEditProduto, 0, 1);
    grade->addWidget(b_produto, 0, 2);
    grade->addWidget(DBEditNomeProduto, 0, 3);
    grade->addWidget(new QLabel(QStringLiteral("Material")), 1, 0);
    grade->addWidget(DBEditMaterial, 1, 1);
    grade->addWidget(b_material, 1, 2);
    grade->addWidget(DBEditNomeMaterial, 1, 3);
    grade->setColumnStretch(3, 1);
    ClientLayout->addLayout(grade);
    ClientLayout->addStretch(1);
    // Leaving a code field looks it up and fills the name beside it. B_GravaClick runs these same
    // handlers again before saving.
    DBEditProduto->OnExit = [this](QWidget*) { ValidaProduto(); };
    DBEditMaterial->OnExit = [this](QWidget*) { ValidaMaterial(); };
    connect(b_produto, &QToolButton::clicked, this, ui::guard([this] { b_produtoClick(); }));
    connect(b_material, &QToolButton::clicked, this, ui::guard([this] { b_materialClick(); }));
    for (const auto& [campo, botao] : {std::pair<QLineEdit*, QToolButton*>{DBEditProduto, b_produto},
                                       std::pair<QLineEdit*, QToolButton*>{DBEditMaterial, b_material}}) {
        auto* f3 = new QAction(campo);
        f3->setShortcut(Qt::Key_F3);
        // The shortcut answers only while its own field has the focus. With a wider context the
        // two F3 actions of this window would be ambiguous and neither would fire.
        f3->setShortcutContext(Qt::WidgetShortcut);
        campo->addAction(f3);
        // The pointer is copied into b because the lambda outlives the loop. Going through click()
        // makes F3 respect the disabled state and run the same handler as the mouse.
        connect(f3, &QAction::triggered, this, [b = botao] {
            if (b->isEnabled())
                b->click();
        });
    }
    OnShow = [this] {
        // Keeps one action open on the editor's order state for the whole handler, since both this
        // code and ValidaProduto call regras(), which reads the order through that state.
        const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
        // For a joint order the product is not typed: its field and button are disabled, the field
        // turns grey and the focus starts in the material.
        const bool conjunta = m_aba.regras().ordem().conjunta;
        for (QWidget* w : {static_cast<QWidget*>(DBEditProduto), static_cast<QWidget*>(b_produto)})
            w->setEnabled(!conjunta);
        QPalette p = DBEditProduto->palette();
        p.setColor(QPalette::Base, conjunta ? QColor(0xF0, 0xF0, 0xF0) : QColor(Qt::white));
        DBEditProduto->setPalette(p);
        // b_addInsumoClick leaves here the product of the row the user was on. With a code present
        // the product comes filled in and the cursor goes straight to the material; with none,
        // typing starts from the product, or from the material in a joint order.
        if (!codigo_produto.trimmed().isEmpty()) {
            insumo().fieldByName(QStringLiteral("CODIGO_PRODUTO")) = codigo_produto.trimmed();
            // The reason was already shown by ValidaProduto. The abort stops here so that the
            // window still opens and the user can type another product.
            try {
                ValidaProduto();
            } catch (const db::Abort&) {
            }
            DBEditMaterial->setFocus();
        } else {
            (conjunta ? DBEditMaterial : DBEditProduto)->setFocus();
        }
    };
    resize(560, 150);
}

db::DataSet& TF_ProgramacaoOrdemProducaoDetalheInsumos::insumo() const {
    return *m_aba.Q_Insumos;
}

// Turns the typed code into the product's internal number and description. A blank code clears the
// description and asks the rules nothing.
void TF_ProgramacaoOrdemProducaoDetalheInsumos::ValidaProduto() {
    db::DataSet& ds = insumo();
    const QString codigo = ds.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    if (codigo.isEmpty()) {
        ds.fieldByName(QStringLiteral("PRODUTO")) = QVariant();
        return;
    }
    const QVariant sequencial =
        ds.connection()
            .execute(
                QStringLiteral("SELECT SEQUENCIAL_PRODUTO FROM QELTA_VEN.PRODUTO WHERE CODIGO_PRODUTO = :c"),
                {{QStringLiteral("c"), codigo}})
            .scalar();
    // A code that is not found stores 0, the value b_materialClick reads as "no product" when it
    // chooses its query. The number is written before the rules are asked, so it is already set if
    // they refuse.
    ds.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")) = vazio(sequencial) ? QVariant(0.0) : sequencial;
    try {
        const auto [_, descricao] = m_aba.regras().produtoDoItem(codigo);
        ds.fieldByName(QStringLiteral("PRODUTO")) = descricao;
    } catch (const RecusaInsumo& r) {
        mostraRecusa(r);
        // The abort also leaves B_GravaClick when this runs from there, so a refused product never
        // reaches the base class's save.
        throw db::Abort();
    }
}

// Fills the material's name and unit. A code of zero or less counts as not typed: the name is
// cleared and nothing is refused at this point.
void TF_ProgramacaoOrdemProducaoDetalheInsumos::ValidaMaterial() {
    db::DataSet& ds = insumo();
    const QVariant material = ds.fieldByName(QStringLiteral("CODIGO_MATERIAL")).value();
    if (numero(material) <= 0) {
        ds.fieldByName(QStringLiteral("MATERIAL")) = QVariant();
        return;
    }
    try {
        // Passes on the product number and description that ValidaProduto wrote, so the product
        // has to be resolved before the material.
        const auto [nome, unidade] =
            m_aba.regras().materialDoInsumo(ds.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value(),
                                            ds.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString(),
                                            ds.fieldByName(QStringLiteral("PRODUTO")).asString(), material);
        ds.fieldByName(QStringLiteral("MATERIAL")) = nome;
        // The unit is replaced only when a material name came back; otherwise the unit already in
        // the record stays.
        if (!vazio(nome))
            ds.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")) = unidade;
    } catch (const RecusaInsumo& r) {
        mostraRecusa(r);
        throw db::Abort();
    }
}

// Offers only products that are items of this order, each once. The choice is written as if typed
// and goes through ValidaProduto, so searching and typing obey the same rule.
void TF_ProgramacaoOrdemProducaoDetalheInsumos::b_produtoClick() {
    if (!DBEditProduto->isEnabled())
        return;
    // Converted to an integer before it is placed in the query text, so only a number can end up
    // there.
    const qint64 op = qint64(numero(insumo().fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
    const QVariant escolhido =
        shell::F_PesquisaGlobal5->Open(u8("SELECT DISTINCT P.CODIGO_PRODUTO AS \"Código\", P.DESCRICAO AS "
                                          "\"Descrição\" FROM QELTA_PCP.ITEM_TABELA_PCP I "
                                          "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
                                          "I.SEQUENCIAL_PRODUTO WHERE I.ID_TABELA_PCP = %1")
                                           .arg(op),
                                       1, 2);
    // Closing the search without a choice leaves the record as it was.
    if (vazio(escolhido))
        return;
    insumo().fieldByName(QStringLiteral("CODIGO_PRODUTO")) = escolhido;
    ValidaProduto();
}

// Searches the materials still free for the order. With a product number other than 0 the product
// variant of the query is used; with 0 the search covers the order alone.
void TF_ProgramacaoOrdemProducaoDetalheInsumos::b_materialClick() {
    db::DataSet& ds = insumo();
    const qint64 op = qint64(numero(ds.fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
    const qint64 produto = qint64(numero(ds.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()));
    // The order and the product are numbers read from the record.
    QString sql = RegrasInsumo::sqlMateriaisLivres(produto != 0);
    // The search window takes finished text with no parameters, so the markers are replaced here.
    // For order 57 and product 8, ":op" becomes 57 and ":produto" becomes 8; neither marker begins
    // with the other, so the sequence of the two replacements does not matter.
    sql.replace(QStringLiteral(":op"), QString::number(op))
        .replace(QStringLiteral(":produto"), QString::number(produto));
    const QVariant escolhido = shell::F_PesquisaGlobal5->Open(sql, 1, 2);
    if (vazio(escolhido))
        return;
    ds.fieldByName(QStringLiteral("CODIGO_MATERIAL")) = escolhido;
    ValidaMaterial();
}

void TF_ProgramacaoOrdemProducaoDetalheInsumos::B_GravaClick() {
    // Save can be pressed while the cursor is still in a code field, so the exit checks are run
    // first; a refusal throws and skips the save below.
    ExecutaOnExit();
    TF_DetailGrid5::B_GravaClick();
    // The window being hidden after the base save is taken as the sign that the record was stored.
    // While it is still open nothing is recalculated, because recalcula() closes and reopens the
    // data set being edited.
    if (!isVisible())
        m_aba.recalcula(false);
}

// ---------------------------------------------------------------------------------------------
// Inputs without stock

TF_ProgramacaoOrdemProducaoInsumosSemEstoque::TF_ProgramacaoOrdemProducaoInsumosSemEstoque(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoInsumosSemEstoque"));
    setWindowTitle(QStringLiteral("Insumos Sem Estoque"));
    Q_SemEstoque = novoDataSet();
    Q_SemEstoque->setSql(sqlInsumosSemEstoque());
    for (const char* c : {"QTDE", "QTDE_ESTOQUE", "DIFERENCA"})
        Q_SemEstoque->setDisplayFormat(QLatin1String(c), QStringLiteral(",0.00000"));
    B_Exportar = adicionaBotao(QStringLiteral("B_Exportar"), QStringLiteral("Exportar"),
                               QStringLiteral("Exportar Dados para o Excel"));
    connect(B_Exportar, &QToolButton::clicked, this, ui::guard([this] { B_ExportarClick(); }));
    cxGrid = new QTableView(ClientArea);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    m_modelo = new db::DataSetModel(*Q_SemEstoque, this);
    m_modelo->setReadOnly(true);
    const std::pair<const char*, const char*> titulos[] = {
        {"CODIGO_MATERIAL", "Código"},    {"DESCRICAO", "Material"},
        {"ALMOXARIFADO", "Almoxarifado"}, {"UND", "UND"},
        {"QTDE", "Requisitado"},          {"QTDE_ESTOQUE", "Estoque (Hoje)"},
        {"DIFERENCA", "Diferença"}};
    for (const auto& [campo, titulo] : titulos)
        m_modelo->setCaption(QLatin1String(campo), u8(titulo));
    cxGrid->setModel(m_modelo);
    cxGrid->verticalHeader()->hide();
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    ClientLayout->addWidget(cxGrid, 1);
    resize(760, 360);
}

TF_ProgramacaoOrdemProducaoInsumosSemEstoque::~TF_ProgramacaoOrdemProducaoInsumosSemEstoque() {
    if (Q_SemEstoque)
        Q_SemEstoque->close();
}

// Runs the query afresh at each call, so the stock figures are those of this moment. True means
// there is at least one input to show; the caller decides whether to open the window.
bool TF_ProgramacaoOrdemProducaoInsumosSemEstoque::VerificaInsumosSemEstoque() {
    Q_SemEstoque->close();
    Q_SemEstoque->open();
    // Done after opening, when the position of the column can be looked up in the result.
    cxGrid->setColumnHidden(Q_SemEstoque->fieldIndex(QStringLiteral("ID_TABELA_PCP")), true);
    return !Q_SemEstoque->isEmpty();
}

// Does nothing until VerificaInsumosSemEstoque has opened the list, or when that list came back
// empty.
void TF_ProgramacaoOrdemProducaoInsumosSemEstoque::B_ExportarClick() {
    if (Q_SemEstoque->active() && !Q_SemEstoque->isEmpty())
        shell::ExportaGridExcel(cxGrid);
}

// ---------------------------------------------------------------------------------------------
// The tab

AbaInsumos::AbaInsumos(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("AbaInsumos"));
    Q_Insumos = novoDataSet();
    Q_Insumos->setSql(RegrasInsumo::sqlLista());
    for (const char* c : {"CONSUMO_PREVISTO", "CONSUMO_TEORICO", "CONSUMO_REAL"})
        Q_Insumos->setDisplayFormat(QLatin1String(c), QStringLiteral(",0.00000"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QHBoxLayout;
    // The button is taken by reference to the member pointer, so each call both creates the button
    // on the bar and stores it in its member.
    const auto botao = [&](QToolButton*& b, const char* name, const char* caption) {
        b = apoio::botao(this, barra, name, caption);
    };
    botao(b_AtualizarInsumos, "b_AtualizarInsumos", "&Atualizar Insumos");
    botao(b_addInsumo, "b_addInsumo", "Inclui Item");
    botao(b_delInsumo, "b_delInsumo", "Exclui Item");
    b_Material = botaoPesquisa(this, "b_Material");
    b_Material->setText(QStringLiteral("Material..."));
    barra->addWidget(b_Material);
    barra->addStretch(1);
    Panel_Encerramento = new QGroupBox(QStringLiteral("Encerramento"), this);
    Panel_Encerramento->setObjectName(QStringLiteral("Panel_Encerramento"));
    auto* enc = new QHBoxLayout(Panel_Encerramento);
    cmbEncerramento = new QComboBox(Panel_Encerramento);
    cmbEncerramento->setObjectName(QStringLiteral("cmbEncerramento"));
    cmbEncerramento->setMinimumWidth(260);
    enc->addWidget(cmbEncerramento);
    // Stays hidden until abreEncerramentos() finds that the order's line works with partial
    // closings.
    Panel_Encerramento->hide();
    barra->addWidget(Panel_Encerramento);
    layout->addLayout(barra);

    lblMensagem = new QLabel(this);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setWordWrap(true);
    QFont f = lblMensagem->font();
    f.setBold(true);
    lblMensagem->setFont(f);
    lblMensagem->setStyleSheet(QStringLiteral("color: #B00000"));
    lblMensagem->hide();
    layout->addWidget(lblMensagem);
    // Needs Q_Insumos, which the grid's model wraps, and has to run before the grid is added to
    // the layout on the next line.
    montaGrade();
    layout->addWidget(cxGridInsumos, 1);

    gbLegenda = new QGroupBox(QStringLiteral("Legenda"), this);
    gbLegenda->setObjectName(QStringLiteral("gbLegenda"));
    auto* leg = new QHBoxLayout(gbLegenda);
    // These colours are written by hand, while the grid takes its own from apoio::corDoInsumo. A
    // change in one has to be made in the other, or the legend will no longer explain the rows.
    const std::pair<const char*, QColor> legendas[] = {
        {"Incluído manualmente", Qt::blue},
        {"Ficha Técnica (permite alteração)", QColor(0, 128, 0)},
        {"Ficha Técnica", Qt::black},
        {"Descartado", Qt::gray}};
    for (const auto& [texto, cor] : legendas) {
        auto* l = new QLabel(u8(texto), gbLegenda);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, cor);
        l->setPalette(p);
        leg->addWidget(l);
    }
    leg->addStretch(1);
    layout->addWidget(gbLegenda);

    ligaEventos();
    // Created after Q_Insumos because the dialog's constructor binds its fields to that data set.
    // It is built once and reused for each new input.
    Detalhe = new TF_ProgramacaoOrdemProducaoDetalheInsumos(*this, this);
    connect(b_AtualizarInsumos, &QToolButton::clicked, this,
            ui::guard([this] { b_AtualizarInsumosClick(); }));
    connect(b_addInsumo, &QToolButton::clicked, this, ui::guard([this] { b_addInsumoClick(); }));
    connect(b_delInsumo, &QToolButton::clicked, this, ui::guard([this] { b_delInsumoClick(); }));
    connect(b_Material, &QToolButton::clicked, this, ui::guard([this] { b_MaterialClick(); }));
    // activated fires only when the user picks an entry. Clearing and refilling the combo in
    // abreEncerramentos() therefore does not reopen the list at each step.
    connect(cmbEncerramento, qOverload<int>(&QComboBox::activated), this, ui::guard([this] {
                abre();
                cxGridInsumos->viewport()->update();
            }));
    // The grid's menu: "Adiciona" (Insert) and "Exclui" (Ctrl+Del).
    auto* adiciona = new QAction(QStringLiteral("Adiciona"), cxGridInsumos);
    adiciona->setShortcut(Qt::Key_Insert);
    adiciona->setShortcutContext(Qt::WidgetShortcut);
    auto* exclui = new QAction(QStringLiteral("Exclui"), cxGridInsumos);
    exclui->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
    exclui->setShortcutContext(Qt::WidgetShortcut);
    cxGridInsumos->addActions({adiciona, exclui});
    cxGridInsumos->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The menu entry and its key work independently of the tool button, so the button's enabled
    // state is checked here; otherwise Insert would add to a locked order.
    connect(adiciona, &QAction::triggered, this, ui::guard([this] {
                if (b_addInsumo->isEnabled())
                    b_addInsumoClick();
            }));
    connect(exclui, &QAction::triggered, this, ui::guard([this] {
                if (b_delInsumo->isEnabled())
                    b_delInsumoClick();
            }));
    // Starts locked. Cells and buttons open up only when habilita(true) is called.
    habilita(false);
}

AbaInsumos::~AbaInsumos() {
    if (Q_Insumos)
        Q_Insumos->close();
}

// The answer comes from the board's current row rather than from the order's record, and only the
// value 1 counts as yes.
bool AbaInsumos::parcial() const {
    return numero(m_editor.quadro()->linha(QStringLiteral("PERMITE_FECHAR_OP_ELABORACAO"))) == 1;
}

// Builds a new rules object at each call from the order now in MainTable, so the tab never works
// with the rules of an order shown earlier. Callers needing several checks in a row can keep the
// result, as beforePost does.
RegrasInsumo AbaInsumos::regras() const {
    db::Connection& c = Q_Insumos->connection();
    return RegrasInsumo(c, m_editor.estadoOrdem.le(
                               c, m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
}

double AbaInsumos::encerramentoEscolhido() const {
    return cmbEncerramento->currentIndex() < 0 ? 0.0 : cmbEncerramento->currentData().toDouble();
}

void AbaInsumos::montaGrade() {
    cxGridInsumos = new QTableView(this);
    cxGridInsumos->setObjectName(QStringLiteral("cxGridInsumos"));
    auto* modelo = new apoio::GradeEditavel(*Q_Insumos, this);
    m_modelo = modelo;
    db::DataSet* ds = Q_Insumos.get();
    // Asked cell by cell while the grid is in use, so a change made by habilita() takes effect
    // without rebuilding the model. Rows past the last record are refused before a value is read.
    modelo->editavel = [this, ds](int row, int column) {
        if (!m_editavel || row >= ds->recordCount())
            return false;
        const auto v = [&](const char* c) { return ds->value(row, ds->fieldIndex(QLatin1String(c))); };
        // The inputs of a partial closing are frozen with it.
        if (!vazio(v("ID_TABELA_PCP_ENCERRAMENTO")))
            return false;
        const QString campo = ds->columns().value(column).name.toUpper();
        // Open to typing on computed rows too. For DESCARTAR and ESPECIE the final word is in
        // beforePost, which checks PERMITE_ALTERACAO; here the cell only accepts the key.
        if (campo == QLatin1String("DESCARTAR") || campo == QLatin1String("ESPECIE") ||
            campo == QLatin1String("INSUMO_RASTREADO"))
            return true;
        // Packaging, species "E", does not get its requisition changed here. A row with "I" does.
        if (campo == QLatin1String("REQUISICAO"))
            return v("ESPECIE").toString() != QLatin1String("E");
        // Only rows of origin "M", typed by hand, may receive another material; this is the same
        // test b_MaterialClick makes.
        if (campo == QLatin1String("CODIGO_MATERIAL"))
            return v("ORIGEM").toString() == QLatin1String("M");
        return false;
    };
    cxGridInsumos->setModel(m_modelo);
    cxGridInsumos->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridInsumos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGridInsumos->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    cxGridInsumos->verticalHeader()->hide();
    // Rows: discarded grey, typed by hand blue, computed green when they may be changed, black
    // otherwise; a selected row white on dark blue.
    cxGridInsumos->setItemDelegate(new framework::TCoresGrade(
        [ds](QStyleOptionViewItem& option, const QModelIndex& index) {
            framework::TCoresGrade::selecaoAzul(option);
            // The view may ask to paint a row the data set no longer has; it keeps the default
            // look.
            if (index.row() >= ds->recordCount())
                return;
            option.palette.setColor(QPalette::Text, apoio::corDoInsumo(*ds, index.row(), true));
            // Species shown by its description.
            const int especie = ds->fieldIndex(QStringLiteral("ESPECIE"));
            if (index.column() == especie) {
                const QString e = ds->value(index.row(), especie).toString();
                if (e == QLatin1String("E"))
                    option.text = QStringLiteral("Embalagem");
                else if (e == QLatin1String("I"))
                    option.text = QStringLiteral("Insumo");
            }
        },
        cxGridInsumos));
}

// The input rules run whichever screen posts the input.
void AbaInsumos::ligaEventos() {
    // A new input receives the closing chosen in the combo, 0 meaning none in particular. If the
    // rules refuse, the abort is thrown out of the insertion.
    Q_Insumos->onNewRecord = [this](db::DataSet& ds) {
        try {
            regras().valoresNovoInsumo(ds, encerramentoEscolhido(), parcial());
        } catch (const RecusaInsumo& r) {
            mostraRecusa(r);
            throw db::Abort();
        }
    };
    Q_Insumos->beforePost = [this](db::DataSet& ds) {
        // One rules object serves both checks below, so they judge the same order.
        RegrasInsumo r = regras();
        try {
            const auto mudou = [&](const char* c) { return ds.fieldByName(QLatin1String(c)).modified(); };
            // Compares with the old values, so it applies only to an existing record. Changing
            // just REQUISICAO goes straight to valida(); changing ESPECIE from "I" to "E" first
            // asks whether the row may be altered; a new record skips this block.
            if (ds.state() == db::DataSet::State::Edit) {
                if (mudou("DESCARTAR") || mudou("ESPECIE"))
                    RegrasInsumo::verificaAlteracao(
                        ds.fieldByName(QStringLiteral("PERMITE_ALTERACAO")).value());
                if (mudou("CODIGO_MATERIAL")) {
                    // Receives the origin and both the old and new codes, and returns the new
                    // material's name. This keeps the shown name in step when only the code was
                    // typed in the grid.
                    const QString nome =
                        r.materialDigitado(ds.fieldByName(QStringLiteral("ORIGEM")).asString(),
                                           ds.fieldByName(QStringLiteral("CODIGO_MATERIAL")).oldValue(),
                                           ds.fieldByName(QStringLiteral("CODIGO_MATERIAL")).value());
                    ds.fieldByName(QStringLiteral("MATERIAL")) = nome;
                }
            }
            // Runs for new and edited records alike, after the material name has been brought up
            // to date.
            r.valida(ds);
        } catch (const RecusaInsumo& recusa) {
            mostraRecusa(recusa);
            throw db::Abort();
        }
    };
}

void AbaInsumos::abreEncerramentos() {
    cmbEncerramento->clear();
    cmbEncerramento->addItem(QStringLiteral("<Todos>"), 0.0);
    const db::ResultSet rs = Q_Insumos->connection().execute(
        QStringLiteral("SELECT ID_TABELA_PCP_ENCERRAMENTO, DATA_ENCERRAMENTO, TIPO_ENCERRAMENTO "
                       "FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE ID_TABELA_PCP = :op ORDER BY "
                       "ID_TABELA_PCP_ENCERRAMENTO"),
        {{QStringLiteral("op"), m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()}});
    for (int r = 0; r < rs.rows.size(); ++r) {
        const QString data = db::normalized(rs.value(r, QStringLiteral("DATA_ENCERRAMENTO")))
                                 .toDateTime()
                                 .toString(QStringLiteral("dd/MM/yyyy"));
        // Type "F" is shown as finished; other types are shown as still in progress.
        const bool finalizada =
            rs.value(r, QStringLiteral("TIPO_ENCERRAMENTO")).toString() == QLatin1String("F");
        cmbEncerramento->addItem(data + QStringLiteral(" - ") +
                                     (finalizada ? u8("Produção Finalizada") : u8("Produção em Elaboração")),
                                 rs.value(r, QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO")).toDouble());
    }
    cmbEncerramento->setCurrentIndex(0);
    Panel_Encerramento->setVisible(parcial());
}

// Reads the inputs of the order in MainTable, limited by the chosen closing, and lays out the
// columns again. Edits not yet posted have to be dealt with before the call, because the data set
// is closed first; recalcula() posts them for that reason.
void AbaInsumos::abre() {
    Q_Insumos->close();
    Q_Insumos->setParam(QStringLiteral("ID_TABELA_PCP"),
                        m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
    Q_Insumos->setParam(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO"), encerramentoEscolhido());
    Q_Insumos->open();
    // The write statements are set on the first opening only; later calls find them filled and
    // keep them.
    if (Q_Insumos->updateSql.modifySql.isEmpty())
        Q_Insumos->updateSql = RegrasInsumo::gravacao(Q_Insumos->connection());
    // A setting of the order's company decides whether the "Rastreado" column is shown; it appears
    // only when the value is 1.
    const bool brc =
        numero(
            Q_Insumos->connection()
                .execute(QStringLiteral("SELECT UTILIZA_NORMATIVA_BRC FROM QELTA_MAT.PARAMETRO_MATERIAIS "
                                        "WHERE CODIGO_EMPRESA = :e"),
                         {{QStringLiteral("e"), m_editor.quadro()->linha(QStringLiteral("CODIGO_EMPRESA"))}})
                .scalar()) == 1;
    const std::pair<const char*, const char*> colunas[] = {
        {"DESCRICAO_PRODUTO", "Produto"},
        {"DESCRICAO_MATERIAL", "Descrição"},
        {"CODIGO_MATERIAL", "Material"},
        {"CODIGO_UNIDADE_MEDIDA", "Und"},
        {"ESPECIE", "Espécie"},
        {"DESCARTAR", "Descartar"},
        {"REQUISICAO", "Requisição"},
        {"INSUMO_RASTREADO", "Rastreado"},
        {"CONSUMO_PREVISTO", "Consumo Previsto"},
        {"CONSUMO_TEORICO", "Consumo Teórico"},
        {"CONSUMO_REAL", "Consumo Real"},
    };
    // Everything is hidden first and only the listed fields are brought back, so a key or helper
    // field added to the query stays out of sight until it is put in the table above.
    for (int c = 0; c < Q_Insumos->fieldCount(); ++c)
        cxGridInsumos->setColumnHidden(c, true);
    const bool conjunta = regras().ordem().conjunta;
    int posicao = 0;
    for (const auto& [campo, titulo] : colunas) {
        const int c = Q_Insumos->fieldIndex(QLatin1String(campo));
        if (c < 0)
            continue;
        m_modelo->setCaption(QLatin1String(campo), u8(titulo));
        bool oculta = false;
        if (QLatin1String(campo) == QLatin1String("INSUMO_RASTREADO"))
            oculta = !brc;
        if (QLatin1String(campo) == QLatin1String("DESCRICAO_PRODUTO"))
            oculta = conjunta;
        cxGridInsumos->setColumnHidden(c, oculta);
        // Moves work on the position on screen, which shifts with each move, so it is asked again
        // every time. If the first listed field is column 7, it moves from 7 to 0 and the former 0
        // to 6 become 1 to 7. A hidden column still takes its place in the sequence.
        cxGridInsumos->horizontalHeader()->moveSection(cxGridInsumos->horizontalHeader()->visualIndex(c),
                                                       posicao++);
    }
    cxGridInsumos->resizeColumnsToContents();
}

// The flag governs typing in the grid, the buttons govern the commands. The closing combo is left
// alone, so a locked order can still be looked through closing by closing.
void AbaInsumos::habilita(bool editavel) {
    m_editavel = editavel;
    for (QWidget* w : {b_AtualizarInsumos, b_addInsumo, b_delInsumo, b_Material})
        w->setEnabled(editavel);
}

void AbaInsumos::recalcula(bool encerrando) {
    const EstadoNaAcao::Acao acao(m_editor.estadoOrdem);
    // A pending edit is posted first, so it passes the beforePost rules and is not lost when
    // abre() closes the data set. If the post is refused, the exception leaves here and nothing is
    // recalculated. An inactive data set has no record to post.
    if (Q_Insumos->state() != db::DataSet::State::Browse &&
        Q_Insumos->state() != db::DataSet::State::Inactive)
        Q_Insumos->post();
    regras().recalcula(encerrando, parcial());
    abre();
}

void AbaInsumos::b_AtualizarInsumosClick() {
    if (!ui::question(u8("Deseja Atualizar os Insumos?")))
        return;
    // A single product without a technical sheet is enough to stop the update: the grid and its
    // commands give way to a message naming the products. The update button stays visible, so the
    // user can try again, and the next successful check brings the grid back.
    const QStringList semFicha = regras().produtosSemFicha();
    if (!semFicha.isEmpty()) {
        cxGridInsumos->hide();
        for (QWidget* w : {b_addInsumo, b_delInsumo, b_Material})
            w->hide();
        lblMensagem->setText(RegrasInsumo::mensagemSemFicha(semFicha));
        lblMensagem->show();
        return;
    }
    cxGridInsumos->show();
    for (QWidget* w : {b_addInsumo, b_delInsumo, b_Material})
        w->show();
    lblMensagem->clear();
    lblMensagem->hide();
    recalcula(false);
}

void AbaInsumos::b_addInsumoClick() {
    // The order is stored first: its inputs refer to it.
    if (m_editor.MainTable->state() != db::DataSet::State::Browse) {
        m_editor.Grava();
        // Storing ended the edit, so the order is put back into editing and the user can go on
        // changing it.
        m_editor.MainTable->edit();
    }
    const int coluna = Q_Insumos->fieldIndex(QStringLiteral("CODIGO_PRODUTO"));
    // Read before NovoRegistro moves to the new record. With no rows, or no current one, the
    // suggestion is empty and the dialog starts without a product.
    Detalhe->codigo_produto = Q_Insumos->isEmpty() || Q_Insumos->recNo() < 0
                                  ? QString()
                                  : db::valueText(Q_Insumos->value(Q_Insumos->recNo(), coluna));
    Detalhe->NovoRegistro(*Q_Insumos);
    recalcula(false);
}

// Returns the keys of the selected rows, empty when none is selected. They are sorted because the
// selection model promises no particular order.
QVector<double> AbaInsumos::selecionados() const {
    QVector<double> ids;
    const int coluna = Q_Insumos->fieldIndex(QStringLiteral("ID_ITEM_TABELA_PCP_INSUMO"));
    for (const QModelIndex& linha : cxGridInsumos->selectionModel()->selectedRows())
        ids << Q_Insumos->value(linha.row(), coluna).toDouble();
    std::sort(ids.begin(), ids.end());
    return ids;
}

void AbaInsumos::b_delInsumoClick() {
    const QVector<double> ids = selecionados();
    if (ids.isEmpty()) {
        ui::information(u8("É necessário selecionar o(s) insumo(s) a ser(em) excluído(s)!"));
        return;
    }
    if (!ui::question(u8("Deseja excluir o(s) registro(s) selecionado(s)?")))
        return;
    // The whole selection goes to the rules in one call. On a refusal the list is not reread, so
    // the user's selection stays on screen.
    try {
        regras().exclui(ids);
    } catch (const RecusaInsumo& r) {
        mostraRecusa(r);
        return;
    }
    abre();
}

void AbaInsumos::b_MaterialClick() {
    if (Q_Insumos->isEmpty() || Q_Insumos->recNo() < 0)
        return;
    if (!vazio(Q_Insumos->fieldByName(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO")).value()))
        return; // frozen with its partial closing
    if (Q_Insumos->fieldByName(QStringLiteral("ORIGEM")).asString() != QLatin1String("M")) {
        ui::warning(u8("Não é Permitido alterar um Material inserido pela Ficha Técnica."));
        return;
    }
    // A change still open on the row is posted before the search, so the edit() further down
    // starts from a settled record and only the material swap can be cancelled.
    if (Q_Insumos->state() != db::DataSet::State::Browse)
        Q_Insumos->post();
    const qint64 op = qint64(numero(Q_Insumos->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
    // False selects the query without a product filter, so only the order's marker is replaced.
    QString sql = RegrasInsumo::sqlMateriaisLivres(false);
    sql.replace(QStringLiteral(":op"), QString::number(op));
    const QVariant escolhido = shell::F_PesquisaGlobal5->Open(sql, 1, 2);
    if (vazio(escolhido))
        return;
    // The unit has to be fetched here because beforePost renews only the material's name; without
    // this the row would keep the unit of the previous material.
    const QVariant unidade =
        Q_Insumos->connection()
            .execute(QStringLiteral("SELECT CODIGO_UNIDADE_MEDIDA FROM QELTA_MAT.MATERIAL "
                                    "WHERE CODIGO_MATERIAL = :m"),
                     {{QStringLiteral("m"), escolhido}})
            .scalar();
    Q_Insumos->edit();
    Q_Insumos->fieldByName(QStringLiteral("CODIGO_MATERIAL")) = escolhido;
    Q_Insumos->fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")) = unidade;
    // Posting runs beforePost, which may abort. The edit is then cancelled so the row returns to
    // its old material instead of staying half changed, and the exception goes on to the guard
    // around the click.
    try {
        Q_Insumos->post();
    } catch (...) {
        Q_Insumos->cancel();
        throw;
    }
    // Reads the list again so the columns that come from the query, such as the material's
    // description, match the new code.
    abre();
}

} // namespace qelta::scheduling
