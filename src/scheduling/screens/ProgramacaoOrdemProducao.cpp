/*
 * Runs a board of production orders: the user picks a production line, and its orders appear in a
 * plain grid, a week planner or a grouped tree. The three views read one query, whose current
 * record decides what the buttons act on. B_LocalizaClick is the central path: it closes that
 * query, sets its parameters and reopens it, then aposAbrir and mostraAbas adjust columns, tabs
 * and buttons. Ticks in the tree are screen state held in the same rows and must be kept out of
 * validation and storage. The lines must be loaded first, because the company, the parameters and
 * the search depend on the current line.
 */
#include "scheduling/screens/ProgramacaoOrdemProducao.h"

#include "framework/CoresGrade.h"
#include "framework/Preview.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/AcoesQuadro.h"
#include "scheduling/rules/CopiaOrdem.h"
#include "scheduling/screens/GradeIndustrializados.h"
#include "scheduling/rules/LiberacaoOrdem.h"
#include "scheduling/screens/Planner.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoCopiar.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMae.h"
#include "scheduling/rules/ProgramacaoSql.h"
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/screens/RelatorioProgramacao.h"
#include "shell/CommonRoutines.h"
#include "shell/TextRoutines.h"
#include "shell/WidgetRoutines.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

// The two captions double as state: btnLiberarOPClick compares the button's text with kLiberar to
// decide between releasing and undoing. Set the button's text from these constants, or the
// comparison picks the wrong direction.
const QString kLiberar = QStringLiteral("&Liberar OP");
const QString kDesfazer = QStringLiteral("&Desfazer Liberação");

// Without a registered database the data set gets a function that looks the connection up by name
// whenever it is called, instead of a fixed connection.
db::DataSet* novoDataSet(QObject* parent) {
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        return new db::DataSet(*database, parent);
    return new db::DataSet([]() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); },
                           parent);
}

// Reads a field without moving the current record. A missing column or a row outside the data set
// gives an invalid QVariant, which callers turn into 0 or an empty string; a row without
// TABELA_MAE therefore counts as a plain order.
QVariant valor(const db::DataSet& ds, int row, const char* field) {
    const int c = ds.fieldIndex(QLatin1String(field));
    return c < 0 || row < 0 || row >= ds.recordCount() ? QVariant() : ds.value(row, c);
}

// Text made of blanks counts as empty, but the number 0 does not, so codes where 0 means "none"
// need a test of their own, as CODIGO_ENTIDADE_TERC has in validaOrdem.
bool vazio(const QVariant& v) { return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty(); }

QDateEdit* campoData(QWidget* parent) {
    auto* e = new QDateEdit(parent);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return e;
}

} // namespace

// The steps depend on each other: montaTela binds its models to MainTable, and the handlers set at
// the end use the widgets and the detail form created before them.
TF_ProgramacaoOrdemProducao::TF_ProgramacaoOrdemProducao(QWidget* parent) : TF_EntryGrid5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducao"));
    setWindowTitle(QStringLiteral("Programação de Produção"));
    resize(1280, 720);
    Q_Empresa.reset(novoDataSet(this));
    Q_Parametros.reset(novoDataSet(this));
    Q_Funcionario.reset(novoDataSet(this));
    Q_TabelaPcpMae.reset(novoDataSet(this));
    Q_Empresa->setSql(sqlLinhas());
    Q_Parametros->setSql(QStringList{
        "SELECT FINALIZA_ORDEM_AUTOMATICO, USA_ORDEM_PRODUCAO_GENERICA, FILTRAR_ORDEM_VENDA_LINHA,",
        "       LOCALIZA_MATERIA_PRIMA_DESOSSA, DIAS_LIMITE_PROD_RETROATIVA",
        "FROM QELTA_PCP.PARAMETROS WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA"});
    Q_Funcionario->setSql(QStringList{
        "SELECT ENCERRAR_ORDEM_PRODUCAO FROM QELTA_RH.FUNCIONARIO WHERE USERNAME = qelta_user()"});
    Q_TabelaPcpMae->setSql(QStringList{"SELECT * FROM QELTA_PCP.TABELA_PCP_MAE WHERE ID_TABELA_PCP_MAE = :ID"});
    // Removing a mother row does not delete it through this statement; it detaches her orders by
    // clearing their reference. B_ExcluiClick deletes the mother herself afterwards, in the same
    // transaction.
    Q_TabelaPcpMae->updateSql.deleteSql = {
        "UPDATE QELTA_PCP.TABELA_PCP SET ID_TABELA_PCP_MAE = NULL WHERE ID_TABELA_PCP_MAE = :OLD_ID_TABELA_PCP_MAE;",
    };
    montaTela();
    F_ProgramacaoOrdemProducaoDetalhe = new TF_ProgramacaoOrdemProducaoDetalhe(this);

    MainTable->onNewRecord = [this](db::DataSet& ds) { valoresNovaOrdem(ds); };
    MainTable->beforePost = [this](db::DataSet& ds) {
        if (!m_soTela)
            validaOrdem(ds);
    };
    // A saved order is stored at once. Inside the editor's save the template writes it in its
    // own transaction and marks it written only after the commit.
    MainTable->afterPost = [this](db::DataSet& ds) {
        if (!m_soTela && !ds.connection().inTransaction())
            ds.applyUpdates();
    };
    // Mother rows share the grid but are never written through the order statements.
    MainTable->afterScroll = [this](db::DataSet&) { atualizaBarra(); };
    // The signal comes with every opening of the query, the template's own included, so the column
    // setup does not depend on who opened it.
    connect(MainTable.get(), &db::DataSet::opened, this, [this] { aposAbrir(); });
}

TF_ProgramacaoOrdemProducao::~TF_ProgramacaoOrdemProducao() {
    // Closed while the board is whole: its handlers of the query's signals use its members.
    if (MainTable)
        MainTable->close();
}

// Creates the widgets first and connects their signals near the end, so filling tabs and setting
// defaults here starts no search. No query is opened in this method; the models are merely bound
// to MainTable.
void TF_ProgramacaoOrdemProducao::montaTela() {
    // The board's own buttons after the list screen's.
    b_copiar = adicionaBotao(QStringLiteral("b_copiar"), QStringLiteral("C&opiar"), QStringLiteral("Copiar uma O.P."));
    btnOPMae = adicionaBotao(QStringLiteral("btnOPMae"), QStringLiteral("N&ova OP Mãe"), QString());
    B_Encerrar = adicionaBotao(QStringLiteral("B_Encerrar"), QStringLiteral("Encerrar"),
                               QStringLiteral("Encerrar/Reativar Produção"));
    B_Insumos = adicionaBotao(QStringLiteral("B_Insumos"), QStringLiteral("Insumos"),
                              QStringLiteral("Finalizar o Consumo de Insumos"));
    b_fechar = adicionaBotao(QStringLiteral("b_fechar"), QStringLiteral("&Fechar"), QStringLiteral("Fechar Ordem de Produção"));
    SpeedButton1 = adicionaBotao(QStringLiteral("SpeedButton1"), QStringLiteral("&Gerar Consumo"), QString());
    btnLiberarOP = adicionaBotao(QStringLiteral("btnLiberarOP"), kLiberar, QStringLiteral("Liberar a OP para a Produção"));
    // "&Sair" stays the last button.
    for (QAction* a : ToolBar1->actions())
        if (ToolBar1->widgetForAction(a) == B_Sair) {
            // Taking the action out and adding it again puts it last, behind the new separator.
            // The loop walks a copy of the action list, so changing the toolbar meanwhile does not
            // disturb it.
            ToolBar1->removeAction(a);
            ToolBar1->addSeparator();
            ToolBar1->addAction(a);
            break;
        }
    Localiza1 = adicionaMenu(QStringLiteral("&Localiza"), Qt::Key_F9);
    // The shortcut goes around the button, so it has to check the button's enabled state itself.
    connect(Localiza1, &QAction::triggered, this, ui::guard([this] {
                if (B_Localiza->isEnabled())
                    B_LocalizaClick();
            }));

    // Filter bar: the line.
    auto* barra = new QHBoxLayout;
    barra->addWidget(new QLabel(QStringLiteral("Linha Produção"), ClientArea));
    DBLookupComboBox1 = new QComboBox(ClientArea);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    DBLookupComboBox1->setMinimumWidth(320);
    barra->addWidget(DBLookupComboBox1);
    // What the board is waiting for (a close or reopen while the integration console answers).
    lblAguarde = new QLabel(ClientArea);
    lblAguarde->setObjectName(QStringLiteral("lblAguarde"));
    lblAguarde->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold; padding-left: 12px;"));
    barra->addWidget(lblAguarde);
    barra->addStretch(1);
    ClientLayout->insertLayout(0, barra);

    // The template's grid is not used: the board shows its own three presentations.
    DBGrid1->hide();
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    ClientLayout->addWidget(PageControl1, 1);

    TabGenerica = new QWidget;
    auto* g = new QVBoxLayout(TabGenerica);
    auto* radios = new QHBoxLayout;
    rbAtiva = new QRadioButton(QStringLiteral("Ativa"), TabGenerica);
    rbConcluida = new QRadioButton(QString::fromUtf8("Concluída"), TabGenerica);
    rbPausa = new QRadioButton(QStringLiteral("Pausa"), TabGenerica);
    rbAtiva->setChecked(true);
    radios->addWidget(rbAtiva);
    radios->addWidget(rbConcluida);
    radios->addWidget(rbPausa);
    radios->addStretch(1);
    g->addLayout(radios);
    cxGrid1 = new QTableView(TabGenerica);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    // The model sits on MainTable directly, with no sorting proxy in between, so a grid row number
    // is also a data set row number. The colour delegate and the row selection below rely on that.
    m_genericas = new db::DataSetModel(*MainTable, this);
    m_genericas->setReadOnly(true);
    const std::pair<const char*, const char*> legendas[] = {
        {"ID_TABELA_PCP", "O.P."},        {"DATA_ABERTURA", "Data Abertura"},   {"DESCRICAO", "Descrição"},
        {"DESCRICAO_FAMILIA", "Família"}, {"QUANTIDADE", "Quantidade"},        {"PRIORIDADE", "Prioridade"},
        {"DESCRICAO_ORIGEM", "Origem"},   {"DATA_ENCERRAMENTO", "Data Fechamento"}};
    for (const auto& [field, caption] : legendas)
        m_genericas->setCaption(QLatin1String(field), QString::fromUtf8(caption));
    // The view gets its selection model here; the connection to currentRowChanged further down has
    // to come after this call.
    cxGrid1->setModel(m_genericas);
    cxGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid1->verticalHeader()->hide();
    // Text colours of the generic grid: blue for active orders, black for concluded, red otherwise.
    cxGrid1->setItemDelegate(new framework::TCoresGrade(
        [ds = MainTable.get()](QStyleOptionViewItem& option, const QModelIndex& index) {
            const QString s = valor(*ds, index.row(), "SITUACAO").toString();
            option.palette.setColor(QPalette::Text, s == QLatin1String("A")   ? QColor(Qt::blue)
                                                    : s == QLatin1String("C") ? QColor(Qt::black)
                                                                              : QColor(Qt::red));
        },
        cxGrid1));
    g->addWidget(cxGrid1, 1);

    TabProgramada = new QWidget;
    auto* p = new QVBoxLayout(TabProgramada);
    auto* dataBase = new QHBoxLayout;
    dataBase->addWidget(new QLabel(QStringLiteral("Data Base"), TabProgramada));
    cxDatePeriodo = campoData(TabProgramada);
    dataBase->addWidget(cxDatePeriodo);
    dataBase->addStretch(1);
    p->addLayout(dataBase);
    DBPlanner2 = new TDBPlanner(TabProgramada);
    DBPlanner2->setObjectName(QStringLiteral("DBPlanner2"));
    DBPlanner2->setTileStyle(estiloProgramacao);
    p->addWidget(DBPlanner2, 1);

    TabIndustrializados = new QWidget;
    auto* ind = new QVBoxLayout(TabIndustrializados);
    auto* periodo = new QHBoxLayout;
    periodo->addWidget(new QLabel(QString::fromUtf8("Período"), TabIndustrializados));
    edtDataInicio = campoData(TabIndustrializados);
    edtDataFinal = campoData(TabIndustrializados);
    periodo->addWidget(edtDataInicio);
    periodo->addWidget(new QLabel(QStringLiteral("a"), TabIndustrializados));
    periodo->addWidget(edtDataFinal);
    periodo->addStretch(1);
    ind->addLayout(periodo);
    cxGrid2 = new QTreeView(TabIndustrializados);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2Model = new IndustrializadosModel(*MainTable, this);
    cxGrid2->setModel(cxGrid2Model);
    // Highlighted rows of the industrialised grid: white text on dark blue.
    cxGrid2->setItemDelegate(new framework::TCoresGrade(
        [](QStyleOptionViewItem& option, const QModelIndex&) { framework::TCoresGrade::selecaoAzul(option); }, cxGrid2));
    cxGrid2->setAlternatingRowColors(true);
    cxGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGrid2->setUniformRowHeights(true);
    cxGrid2->header()->setStretchLastSection(false);
    cxGrid2->header()->setMinimumSectionSize(36);
    // Headers may hold several lines, so the column is sized by its widest line plus 16 pixels of
    // margin. With lines of 30 and 52 pixels the column becomes 68 wide, where measuring the whole
    // text would make it needlessly broad.
    for (int c = 0; c < IndustrializadosModel::NumColunas; ++c) {
        int largura = 0;
        for (const QString& parte : cxGrid2Model->headerData(c, Qt::Horizontal).toString().split(QLatin1Char('\n')))
            largura = std::max(largura, cxGrid2->header()->fontMetrics().horizontalAdvance(parte));
        cxGrid2->setColumnWidth(c, largura + 16);
    }
    // Group rows read across the whole grid.
    connect(cxGrid2Model, &QAbstractItemModel::modelReset, this, [this] {
        // A model reset makes the view forget its spanned rows, so they are set again after each
        // one. The view connected its own reset handler in setModel above, so it has run by the
        // time this does. The top level and the level right below it are spanned; deeper rows keep
        // their columns.
        for (int g = 0; g < cxGrid2Model->rowCount(); ++g) {
            const QModelIndex grupo = cxGrid2Model->index(g, 0);
            cxGrid2->setFirstColumnSpanned(g, {}, true);
            for (int p = 0; p < cxGrid2Model->rowCount(grupo); ++p)
                cxGrid2->setFirstColumnSpanned(p, grupo, true);
        }
    });
    // These fixed widths replace the measured ones, so they have to follow the loop above. The
    // description column takes up the remaining space, which is why stretching of the last section
    // is switched off.
    cxGrid2->setColumnWidth(IndustrializadosModel::Selecionado, 110);
    cxGrid2->setColumnWidth(IndustrializadosModel::Programacao, 100);
    cxGrid2->header()->setSectionResizeMode(IndustrializadosModel::Descricao, QHeaderView::Stretch);
    ind->addWidget(cxGrid2, 1);
    auto* selecao = new QHBoxLayout;
    const auto botao = [&](const char* name, const char* hint, QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(TabIndustrializados);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(style()->standardIcon(icon));
        b->setAutoRaise(true);
        selecao->addWidget(b);
        return b;
    };
    b_SelecionarTodos = botao("b_SelecionarTodos", "Selecionar Todos", QStyle::SP_DialogApplyButton);
    b_DesmarcarTodos = botao("b_DesmarcarTodos", "Desmarcar Todos", QStyle::SP_DialogResetButton);
    b_InverterSelecao = botao("b_InverterSelecao", "Inverter Seleção", QStyle::SP_BrowserReload);
    b_InverterSelecao->hide();
    selecao->addStretch(1);
    ind->addLayout(selecao);

    // The generic tab has to stay the first one: B_LocalizaClick asks for its visibility by index
    // 0, while other places look the index up.
    PageControl1->addTab(TabGenerica, QString::fromUtf8("Genéricas"));
    PageControl1->addTab(TabProgramada, QStringLiteral("Programadas"));
    PageControl1->addTab(TabIndustrializados, QStringLiteral("Industrializados"));

    // Every change of tab, line or situation runs the search.
    connect(PageControl1, &QTabWidget::currentChanged, this, ui::guard([this] {
                if (!vAbrindoQuery && isVisible())
                    B_LocalizaClick();
            }));
    // The activated signal reports a choice by the user, not a change of index made by code.
    connect(DBLookupComboBox1, qOverload<int>(&QComboBox::activated), this, ui::guard([this](int index) {
                if (m_montandoLinhas)
                    return;
                // Items were added in row order by abreLinhas, so the item's index is the row of
                // its line. The move must come before the search, which reads the line from the
                // current record.
                Q_Empresa->moveTo(index);
                B_LocalizaClick();
            }));
    // The clicked signal fires once, for the button pressed. With toggled, a change of situation
    // would report both the button going off and the one going on, and search twice.
    for (QRadioButton* rb : {rbAtiva, rbConcluida, rbPausa})
        connect(rb, &QRadioButton::clicked, this, ui::guard([this] { B_LocalizaClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this, ui::guard([this] { b_SelecionarTodosClick(); }));
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, ui::guard([this] { b_DesmarcarTodosClick(); }));
    connect(cxGrid1, &QTableView::doubleClicked, this, ui::guard([this] {
                if (B_Altera->isEnabled())
                    B_AlteraClick();
            }));
    // The record follows the grid only while the query is browsing, so selecting another row does
    // not disturb an edit in progress.
    connect(cxGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        if (i.isValid() && i.row() < MainTable->recordCount() && MainTable->state() == db::DataSet::State::Browse)
            ui::guarded([&] { MainTable->moveTo(i.row()); });
    });
    connect(cxGrid2, &QTreeView::doubleClicked, this, ui::guard([this](const QModelIndex& i) {
                if (cxGrid2Model->linhaDe(i) >= 0 && B_Altera->isEnabled())
                    B_AlteraClick();
            }));
    connect(cxGrid2->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& i) {
        // Group rows have no data set row and give a negative number, so they leave the current
        // record alone. The comparison with recNo skips moves that would lead to the row already
        // current.
        const int row = cxGrid2Model->linhaDe(i);
        if (row >= 0 && row != MainTable->recNo())
            ui::guarded([&] {
                // Unlike the generic grid, this one finishes a pending edit before it leaves the
                // row.
                if (MainTable->state() != db::DataSet::State::Browse)
                    MainTable->post();
                MainTable->moveTo(row);
            });
    });
    // Called when a cell of the tree is changed; the result tells the model whether the change was
    // accepted. The record moves first because the entry and exit handlers receive no row and have
    // to find it as the current record.
    cxGrid2Model->aoAlterar = [this](int row, IndustrializadosModel::Coluna column, int value) {
        MainTable->moveTo(row);
        if (column == IndustrializadosModel::Selecionado) {
            selecionaLinhaGrade(row, value == 1);
            return true;
        }
        if (column == IndustrializadosModel::Entrada) {
            AtivaDesativaEntrada(QString(), value);
            return true;
        }
        if (column == IndustrializadosModel::Saida) {
            AtivaDesativaSaida(QString(), value);
            return true;
        }
        // The field name comes from the column's distance to Turno1: the third shift column gives
        // 2 + 1 = 3 and so TURNO3. The four shift columns must therefore stay consecutive and in
        // order in the enum.
        if (column >= IndustrializadosModel::Turno1 && column <= IndustrializadosModel::Turno4)
            return turnoAlterado(
                row, QStringLiteral("TURNO%1").arg(column - IndustrializadosModel::Turno1 + 1), value);
        return false;
    };
    connect(btnLiberarOP, &QToolButton::clicked, this, ui::guard([this] { btnLiberarOPClick(); }));
    connect(B_Encerrar, &QToolButton::clicked, this, ui::guard([this] { B_EncerrarClick(); }));
    connect(b_fechar, &QToolButton::clicked, this, ui::guard([this] { b_fecharClick(); }));
    connect(B_Insumos, &QToolButton::clicked, this, ui::guard([this] { B_InsumosClick(); }));
    connect(SpeedButton1, &QToolButton::clicked, this, ui::guard([this] { SpeedButton1Click(); }));
    connect(b_copiar, &QToolButton::clicked, this, ui::guard([this] { b_copiarClick(); }));
    connect(btnOPMae, &QToolButton::clicked, this, ui::guard([this] { btnOPMaeClick(); }));
    connect(DBPlanner2, &TDBPlanner::tileDoubleClicked, this, ui::guard([this] {
                if (B_Altera->isEnabled())
                    B_AlteraClick();
            }));
    shell::OrdenaBotoesBarra(ToolBar1);
}

// Value of a column in the line chosen in the combo box. It is invalid when no line is loaded or
// the column does not exist, so numeric tests on it read 0.
QVariant TF_ProgramacaoOrdemProducao::linha(const QString& column) const {
    if (!Q_Empresa->active() || Q_Empresa->isEmpty() || Q_Empresa->fieldIndex(column) < 0)
        return {};
    return Q_Empresa->value(Q_Empresa->recNo(), Q_Empresa->fieldIndex(column));
}

// Reads the first row of the company's parameters. A missing row or column gives an invalid value,
// which callers read as 0, that is, as an option switched off.
QVariant TF_ProgramacaoOrdemProducao::parametro(const QString& column) const {
    if (!Q_Parametros->active() || Q_Parametros->isEmpty() || Q_Parametros->fieldIndex(column) < 0)
        return {};
    return Q_Parametros->value(0, Q_Parametros->fieldIndex(column));
}

// Tells a real order from a mother row, which shares the query and carries a nonzero TABELA_MAE.
// Actions that work on a single order depend on this test; it is also false when the query is
// closed or empty.
bool TF_ProgramacaoOrdemProducao::ordemCorrente() const {
    return MainTable->active() && !MainTable->isEmpty() &&
           valor(*MainTable, MainTable->recNo(), "TABELA_MAE").toDouble() == 0;
}

// The day comes from the server's clock, so that a workstation with a wrong date still opens the
// board on the right day.
QDate TF_ProgramacaoOrdemProducao::dataServidor() const { return shell::DataHoraServidor().date(); }

// Reloads the lines and makes the first one current in both the data set and the combo box. The
// two must stay in step, since an item's index is used as a row number. With no lines the combo
// box shows nothing, and the next search finds no orders.
void TF_ProgramacaoOrdemProducao::abreLinhas() {
    m_montandoLinhas = true;
    Q_Empresa->close();
    Q_Empresa->open();
    DBLookupComboBox1->clear();
    for (int r = 0; r < Q_Empresa->recordCount(); ++r)
        DBLookupComboBox1->addItem(valor(*Q_Empresa, r, "DESCRICAO").toString(), valor(*Q_Empresa, r, "ID_LINHA_PRODUCAO"));
    Q_Empresa->first();
    DBLookupComboBox1->setCurrentIndex(Q_Empresa->isEmpty() ? -1 : 0);
    m_montandoLinhas = false;
}

// Selects a line from code and searches for its orders. The result is false, and no search runs,
// when the line is not among those loaded. Locating it makes it current, which is what the search
// reads; the combo box is just brought in step.
bool TF_ProgramacaoOrdemProducao::selecionaLinha(double idLinha) {
    if (!Q_Empresa->locate(QStringLiteral("ID_LINHA_PRODUCAO"), idLinha))
        return false;
    m_montandoLinhas = true;
    DBLookupComboBox1->setCurrentIndex(Q_Empresa->recNo());
    m_montandoLinhas = false;
    B_LocalizaClick();
    return true;
}

// Prepares the board in a fixed order: statement, lines, parameters of the current line's company,
// dates, and then the template's own show. The flag vAbrindoQuery covers the template's opening
// and the choice of the first tab, so that one deliberate search follows at the end.
void TF_ProgramacaoOrdemProducao::FormShow() {
    // The main query's statement and parameters are set before the template opens it.
    if (MainTable->sql().isEmpty()) {
        // The statements depend on the kind of database behind the connection. They are set once;
        // later shows change the parameters alone.
        const db::Backend backend = MainTable->connection().backend();
        MainTable->setSql(sqlPrincipal(backend));
        MainTable->updateSql = sqlGravacaoOrdem(backend);
    }
    alterou_tabela = false;
    abreLinhas();
    v_estoque_on_line = shell::LeConfiguracao(QStringLiteral("estoque_on_line")).toDouble() == 1;
    Q_Parametros->close();
    // The company belongs to the current line, so the lines must be loaded before this query
    // opens. Without a line the parameter is invalid.
    Q_Parametros->setParam(QStringLiteral("CODIGO_EMPRESA"), linha(QStringLiteral("CODIGO_EMPRESA")));
    Q_Parametros->open();
    Q_Funcionario->close();
    Q_Funcionario->open();
    const QDate hoje = dataServidor();
    cxDatePeriodo->setDate(hoje);
    edtDataInicio->setDate(hoje);
    edtDataFinal->setDate(hoje);
    // Main query parameters, so the template's open works before the first search.
    MainTable->setParam(QStringLiteral("TIPO"), QStringLiteral("P"));
    MainTable->setParam(QStringLiteral("SITUACAO"), QStringLiteral("A"));
    // No line is chosen for this first opening: -1 brings no orders, so the template's opening
    // stays cheap and the real search follows below.
    MainTable->setParam(QStringLiteral("ID_LINHA_PRODUCAO"), -1.0);
    defineJanela(*MainTable, hoje, hoje, hoje);
    vAbrindoQuery = true;
    TF_EntryGrid5::FormShow();
    const bool genericas = parametro(QStringLiteral("USA_ORDEM_PRODUCAO_GENERICA")).toDouble() == 1;
    // Hiding or choosing a tab changes the current page and emits currentChanged; the flag is
    // still set here, so no search starts.
    PageControl1->setTabVisible(PageControl1->indexOf(TabGenerica), genericas);
    PageControl1->setCurrentWidget(genericas ? TabGenerica : TabProgramada);
    vAbrindoQuery = false;
    B_LocalizaClick();
    mostraBotao(b_fechar, linhaIndustrializada());
    const bool consumo = shell::LeConfiguracao(QStringLiteral("GERAR_CONSUMO_TEORICO")).toDouble() == 1;
    mostraBotao(SpeedButton1, consumo);
    SpeedButton1->setEnabled(consumo);
    AceitaMotivo = false;
    // Must follow the search. On the first show the search ran before the existing shifts were
    // known, so for an industrialised line mostraTurnos lays the tabs out again and shows the
    // right shift columns.
    mostraTurnos();
    shell::OrdenaBotoesBarra(ToolBar1);
}

// The one way to refresh the board: it drops a pending edit, closes the query, sets situation,
// type, date window and line, and reopens it. Rows and ticks are replaced, so callers that need
// the old position go through reabreNaOrdem, and ticked orders must be collected beforehand.
void TF_ProgramacaoOrdemProducao::B_LocalizaClick() {
    TF_EntryGrid5::B_LocalizaClick();
    vAbrindoQuery = true;
    // The destructor clears the flag even when the opening throws; otherwise changing tabs would
    // stop searching for good. It is declared before the query is touched and lasts until
    // mostraAbas has finished switching tabs.
    struct Fim {
        TF_ProgramacaoOrdemProducao* t;
        ~Fim() { t->vAbrindoQuery = false; }
    } fim{this};
    // An edit still open is thrown away, not saved, before the query closes.
    if (MainTable->state() != db::DataSet::State::Browse && MainTable->active())
        MainTable->cancel();
    MainTable->close();
    // Concluded is tested first, then paused; in the remaining case the search asks for active
    // orders. The buttons are read whatever tab is in front, so the parameter has a value in each
    // search.
    const QString situacao = rbConcluida->isChecked() ? QStringLiteral("C") : rbPausa->isChecked() ? QStringLiteral("P")
                                                                                                   : QStringLiteral("A");
    // The page alone is not enough: the generic tab may be hidden by the company's parameter, and
    // then the search must ask for programmed orders.
    const bool generica = PageControl1->currentWidget() == TabGenerica && PageControl1->isTabVisible(0);
    MainTable->setParam(QStringLiteral("SITUACAO"), situacao);
    MainTable->setParam(QStringLiteral("TIPO"), generica ? QStringLiteral("G") : QStringLiteral("P"));
    // Both date inputs feed the same query: the planner's base date and the period of the
    // industrialised tab are passed together, whichever of them is in view.
    defineJanela(*MainTable, cxDatePeriodo->date(), edtDataInicio->date(), edtDataFinal->date());
    // Without a line the user may work on, the board shows no orders (0 would mean every line).
    const QVariant idLinha = linha(QStringLiteral("ID_LINHA_PRODUCAO"));
    MainTable->setParam(QStringLiteral("ID_LINHA_PRODUCAO"), idLinha.isValid() ? idLinha.toDouble() : -1.0);
    // The grouped grid is built only for the lines that show it.
    cxGrid2Model->setAtivo(linhaIndustrializada());
    MainTable->open();
    mostraAbas();
}

// Fits the tabs, buttons and views to the kind of the current line. An industrialised line shows
// the tree, other lines show the planner, and a user on the generic tab stays there.
void TF_ProgramacaoOrdemProducao::mostraAbas() {
    const bool industrializada = linhaIndustrializada();
    const bool generica = PageControl1->currentWidget() == TabGenerica;
    PageControl1->setTabVisible(PageControl1->indexOf(TabProgramada), !industrializada);
    PageControl1->setTabVisible(PageControl1->indexOf(TabIndustrializados), industrializada);
    if (!generica)
        PageControl1->setCurrentWidget(industrializada ? TabIndustrializados : TabProgramada);
    mostraBotao(B_Encerrar, industrializada);
    mostraBotao(B_Insumos, industrializada);
    mostraBotao(b_fechar, industrializada);
    // The planner is disconnected for industrialised lines, so it holds no tiles while its tab is
    // hidden. For other lines it is bound first and then positioned on the base date.
    DBPlanner2->setDataSet(industrializada ? nullptr : MainTable.get());
    if (!industrializada)
        DBPlanner2->reposiciona(cxDatePeriodo->date());
    if (industrializada) {
        // A shift column shows when the line works in shifts and the shift is registered. If
        // shifts 1 and 2 exist, Turno3 and Turno4 stay hidden; if the line does not use shifts,
        // the four are hidden.
        const bool turnos = linha(QStringLiteral("UTILIZA_TURNO_PRODUCAO")).toDouble() == 1;
        for (int c = IndustrializadosModel::Turno1; c <= IndustrializadosModel::Turno4; ++c)
            cxGrid2->setColumnHidden(
                c, !turnos || !m_turnosExistentes.contains(c - IndustrializadosModel::Turno1 + 1));
        cxGrid2->expandAll();
    }
    mostraBotao(btnLiberarOP, PageControl1->currentWidget() == TabIndustrializados);
    atualizaBarra();
    shell::OrdenaBotoesBarra(ToolBar1);
}

// Runs after each opening of the query, when the columns are known, and sets formats, visibility,
// order and widths again. The selection lists are emptied because they describe the ticks of the
// rows just replaced.
void TF_ProgramacaoOrdemProducao::aposAbrir() {
    MainTable->setDisplayFormat(QStringLiteral("QUANTIDADE"), QStringLiteral(",0"));
    for (const char* f : {"PESO_MEDIO", "PESO_TOTAL", "PESO_LIQUIDO"})
        MainTable->setDisplayFormat(QLatin1String(f), QStringLiteral(",0.000"));
    MainTable->setDisplayFormat(QStringLiteral("DATA_PROGRAMACAO"), QStringLiteral("dd/mm/yyyy"));
    if (cxGrid2 && cxGrid2->isVisible())
        cxGrid2->expandAll();
    esvaziaSelecao();
    if (cxGrid1) {
        for (const char* hidden : {"SITUACAO"})
            if (const int c = MainTable->fieldIndex(QLatin1String(hidden)); c >= 0)
                cxGrid1->setColumnHidden(c, true);
        // The generic grid shows its own columns only.
        static const QStringList shown{"ID_TABELA_PCP", "DATA_ABERTURA", "DESCRICAO", "DESCRICAO_FAMILIA",
                                       "QUANTIDADE", "PRIORIDADE", "DESCRICAO_ORIGEM", "DATA_ENCERRAMENTO"};
        for (int c = 0; c < MainTable->fieldCount(); ++c)
            cxGrid1->setColumnHidden(c, !shown.contains(MainTable->columns()[c].name, Qt::CaseInsensitive));
        // In the grid's own order.
        QHeaderView* header = cxGrid1->horizontalHeader();
        // The visual position is looked up anew for each field because every move shifts the
        // columns behind it. Going from left to right keeps the ones already placed: once field 0
        // sits at position 0, moving field 1 to position 1 cannot push it away.
        for (int i = 0; i < shown.size(); ++i)
            if (const int c = MainTable->fieldIndex(shown[i]); c >= 0)
                header->moveSection(header->visualIndex(c), i);
        // Fixed widths: measuring every row's text would cost more than the query on a long list.
        header->setSectionResizeMode(QHeaderView::Interactive);
        for (const QString& f : shown)
            if (const int c = MainTable->fieldIndex(f); c >= 0)
                cxGrid1->setColumnWidth(c, f == QLatin1String("DESCRICAO") ? 360 : f.startsWith(QLatin1String("DATA")) ? 130 : 90);
        // This has to come after the mode was set for the whole header, since that call would
        // overwrite the setting of this single column.
        if (const int c = MainTable->fieldIndex(QStringLiteral("DESCRICAO")); c >= 0)
            header->setSectionResizeMode(c, QHeaderView::Stretch);
    }
}

// The two lists run in parallel: the caption at an index belongs to the order at the same index.
// They must be emptied, extended and shortened together.
void TF_ProgramacaoOrdemProducao::esvaziaSelecao() {
    OrdensSelecionadas.clear();
    LegendasLiberacao.clear();
}

// While the board's own buttons do not exist yet, the template's part runs alone, since
// atualizaBarra writes to those buttons without testing them.
void TF_ProgramacaoOrdemProducao::Ativa_Desativa_Botoes() {
    TF_EntryGrid5::Ativa_Desativa_Botoes();
    if (b_copiar)
        atualizaBarra();
}

// Runs after each move of the record and sets the buttons for the row now current. While orders
// are ticked the release caption is left alone, because it then speaks for the selection and not
// for the current row.
void TF_ProgramacaoOrdemProducao::atualizaBarra() {
    const bool ordem = ordemCorrente();
    if (OrdensSelecionadas.isEmpty())
        btnLiberarOP->setText(ordem && valor(*MainTable, MainTable->recNo(), "LIBERADO").toDouble() != 0 ? kDesfazer
                                                                                                        : kLiberar);
    B_Print->setEnabled(ordem);
    b_copiar->setEnabled(ordem);
    btnLiberarOP->setEnabled(ordem);
    // A mother order can also be started from a mother row, so this button asks for a row of
    // whichever kind, while the others need a real order.
    btnOPMae->setEnabled(MainTable->active() && !MainTable->isEmpty());
    for (QToolButton* b : {B_Insumos, B_Encerrar, b_fechar})
        b->setEnabled(ordem);
    if (ordem)
        setarCaptionBotaoFechar();
    Imprime1->setEnabled(B_Print->isEnabled());
}

// Ticks or unticks one row and keeps the two lists in step. The first ticked order sets the
// button: after ticking a released order and then an unreleased one it offers to undo, and once
// the first is unticked it offers to release.
void TF_ProgramacaoOrdemProducao::selecionaLinhaGrade(int row, bool checked) {
    MainTable->moveTo(row);
    const double id = valor(*MainTable, row, "ID_TABELA_PCP").toDouble();
    {
        // The scope ends right after the post. Posts made on behalf of the screen must not pass
        // through validation or be written, which is what the m_soTela tests in beforePost and
        // afterPost provide for.
        const SoTela soTela(this);
        MainTable->fieldByName(QStringLiteral("SELECIONADO")) = checked ? 1 : 0;
        MainTable->post();
    }
    // The selection is the screen's own: nothing of it goes to the database.
    MainTable->commitUpdates();
    if (checked) {
        OrdensSelecionadas.append(id);
        LegendasLiberacao.append(valor(*MainTable, row, "LIBERADO").toDouble() != 0 ? kDesfazer : kLiberar);
    } else if (const qsizetype at = OrdensSelecionadas.indexOf(id); at >= 0) {
        // The index was found in the list of orders and serves for the captions too, so both
        // removals must use it before anything else changes the lists.
        OrdensSelecionadas.removeAt(at);
        LegendasLiberacao.removeAt(at);
    }
    if (!OrdensSelecionadas.isEmpty())
        btnLiberarOP->setText(LegendasLiberacao.first());
    else
        esvaziaSelecao();
}

// Ticks the rows in the order the tree shows them, so that the first order on screen decides the
// button's caption. The lists are emptied first; otherwise orders already ticked would be entered
// twice.
void TF_ProgramacaoOrdemProducao::b_SelecionarTodosClick() {
    const SoTela soTela(this);
    esvaziaSelecao();
    // Painting is held back during the loop, since each row is moved to, edited and posted, and
    // the tree would otherwise redraw for each step.
    cxGrid2->setUpdatesEnabled(false);
    cxGrid2->expandAll();
    const bool industrializados = PageControl1->currentWidget() == TabIndustrializados;
    double anterior = -1;
    for (int row : cxGrid2Model->ordemExibicao()) {
        MainTable->moveTo(row);
        MainTable->fieldByName(QStringLiteral("SELECIONADO")) = 1;
        const double id = valor(*MainTable, row, "ID_TABELA_PCP").toDouble();
        // Neighbouring rows of one order are entered once: rows with ids 7, 7, 9 give the list 7,
        // 9. The starting value -1 lets the first row through.
        if (industrializados && id != anterior) {
            OrdensSelecionadas.append(id);
            LegendasLiberacao.append(valor(*MainTable, row, "LIBERADO").toDouble() != 0 ? kDesfazer : kLiberar);
            anterior = id;
        }
        MainTable->post();
    }
    MainTable->commitUpdates();
    cxGrid2->setUpdatesEnabled(true);
    if (!OrdensSelecionadas.isEmpty())
        btnLiberarOP->setText(LegendasLiberacao.first());
}

// The ticks are cleared row by row as screen state, and commitUpdates then marks the rows as
// written so that no update is left pending. The lists go last, once no row is ticked.
void TF_ProgramacaoOrdemProducao::b_DesmarcarTodosClick() {
    const SoTela soTela(this);
    cxGrid2->setUpdatesEnabled(false);
    cxGrid2->expandAll();
    for (int row : cxGrid2Model->ordemExibicao()) {
        MainTable->moveTo(row);
        MainTable->fieldByName(QStringLiteral("SELECIONADO")) = 0;
        MainTable->post();
    }
    MainTable->commitUpdates();
    cxGrid2->setUpdatesEnabled(true);
    esvaziaSelecao();
}

// Counts the other orders of a day, and the count serves as the order's lane in the planner. With
// two others on the day the result is 2, the third lane counted from 0. Without an id -1 is
// passed, because in SQL a comparison with NULL holds for no row and the count would be 0. An
// empty date gives 0 without a query.
int TF_ProgramacaoOrdemProducao::contaOrdensNaData(const QVariant& data, const QVariant& excetoId) const {
    if (vazio(data))
        return 0;
    return MainTable->connection()
        .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE DATA_PROGRAMACAO = :data "
                                "AND ID_TABELA_PCP <> :id"),
                 {{QStringLiteral("data"), data}, {QStringLiteral("id"), excetoId.isValid() ? excetoId : QVariant(-1.0)}})
        .scalar()
        .toInt();
}

// Fills a new order with its defaults. The clock is read once so that the programmed day and the
// opening time agree, even around midnight. Number and priority are taken now, before the user has
// saved anything.
void TF_ProgramacaoOrdemProducao::valoresNovaOrdem(db::DataSet& ds) {
    const QDateTime agora = shell::DataHoraServidor();
    const QDateTime dia = db::naive(agora.date());
    const QVariant idLinha = linha(QStringLiteral("ID_LINHA_PRODUCAO"));
    ds.fieldByName(QStringLiteral("ID_TABELA_PCP")) = shell::ProximoSequencial(QStringLiteral("QELTA_PCP.SQ_TABELA_PCP"));
    ds.fieldByName(QStringLiteral("CODIGO_EMPRESA")) = linha(QStringLiteral("CODIGO_EMPRESA"));
    ds.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")) = idLinha;
    ds.fieldByName(QStringLiteral("SITUACAO")) = QStringLiteral("A");
    ds.fieldByName(QStringLiteral("DATA_PROGRAMACAO")) = dia;
    ds.fieldByName(QStringLiteral("OPERACAO")) = QStringLiteral("P");
    ds.fieldByName(QStringLiteral("LIBERADO")) = 0;
    ds.fieldByName(QStringLiteral("PRIORIDADE")) = proximaPrioridade(ds.connection(), idLinha);
    ds.fieldByName(QStringLiteral("ORIGEM")) = QStringLiteral("P");
    ds.fieldByName(QStringLiteral("FINALIZA_ORDEM_AUTOMATICO")) = parametro(QStringLiteral("FINALIZA_ORDEM_AUTOMATICO"));
    ds.fieldByName(QStringLiteral("QUANTIDADE")) = 0;
    ds.fieldByName(QStringLiteral("DATA_ABERTURA")) = agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    for (const char* t : {"TURNO1", "TURNO2", "TURNO3", "TURNO4", "SELECIONADO", "TABELA_MAE"})
        ds.fieldByName(QLatin1String(t)) = 0;
    // The new order is not stored yet, so there is no id to leave out of the count.
    ds.fieldByName(QStringLiteral("CAMPO_RESOURCE")) = contaOrdensNaData(dia, QVariant());
}

// Checks an order before it is posted and fills the fields derived from others. It refuses by
// throwing, which stops the post. The order of the steps matters: the line supplies the company
// and process type used further down, and the tile's text needs the type's description.
void TF_ProgramacaoOrdemProducao::validaOrdem(db::DataSet& ds) {
    if (valor(ds, ds.recNo(), "TABELA_MAE").toDouble() != 0 && ds.state() == db::DataSet::State::Edit)
        return; // the screen's own columns of a mother row
    // The lambda returns a handle to the field, so assigning to its result writes into the record.
    const auto campo = [&](const char* f) { return ds.fieldByName(QLatin1String(f)); };
    const bool insere = ds.state() == db::DataSet::State::Insert;
    const QString familiaObrigatoria = QString::fromUtf8("ATENÇÃO: É necessário informar a família !");
    const QVariant codigoFamilia = campo("CODIGO_FAMILIA").value();
    // An empty family is refused for a new order, or when an existing one had a family that was
    // removed. An old order that was saved without one gets past this test; changing family 12 to
    // empty does not.
    if (vazio(codigoFamilia) && (insere || db::valueText(codigoFamilia) != db::valueText(campo("CODIGO_FAMILIA").oldValue())))
        throw db::UserError(familiaObrigatoria);
    // The internal id follows the code typed by the user and is looked up again at each post, so
    // the two cannot drift apart. Clearing the code clears the id.
    campo("ID_FAMILIA") = vazio(codigoFamilia) ? QVariant()
                                               : shell::BuscaValor(QStringLiteral("QELTA_PCP.FAMILIA"), QStringLiteral("ID_FAMILIA"),
                                                                   QStringLiteral("CODIGO_FAMILIA"), codigoFamilia);
    // The line of the order.
    const auto linhaOrdem = ds.connection().execute(
        QStringLiteral("SELECT DESCRICAO, TIPO_PROCESSO, CODIGO_EMPRESA, ATIVA FROM QELTA_PCP.LINHA_PRODUCAO "
                       "WHERE ID_LINHA_PRODUCAO = :linha"),
        {{QStringLiteral("linha"), campo("ID_LINHA_PRODUCAO").value()}});
    const QString tipo = linhaOrdem.empty() ? QString() : linhaOrdem.value(0, QStringLiteral("TIPO_PROCESSO")).toString();
    // Process type T needs a family in any case, also for an existing order that had none and got
    // past the first test.
    if (tipo == QLatin1String("T") && vazio(codigoFamilia))
        throw db::UserError(familiaObrigatoria);
    if (linhaOrdem.empty() || linhaOrdem.value(0, QStringLiteral("ATIVA")).toDouble() == 0)
        throw db::UserError(QString::fromUtf8("ATENÇÃO: A linha de produção informada está desativada !"));
    // Company and type are copied from the line and overwrite what the record held, so moving an
    // order to another line also moves it to that line's company.
    campo("TIPO_PROCESSO") = tipo;
    campo("CODIGO_EMPRESA") = linhaOrdem.value(0, QStringLiteral("CODIGO_EMPRESA"));
    campo("CODIGO_EMPRESA_LINHA") = linhaOrdem.value(0, QStringLiteral("CODIGO_EMPRESA"));
    if (!tipo.isEmpty()) {
        // Type D is recorded with origin P; other types are their own origin, so T gives T.
        campo("ORIGEM") = tipo == QLatin1String("D") ? QStringLiteral("P") : tipo;
        campo("DESC_TIPO_PROCESSO") = descricaoTipoProcesso(tipo);
        campo("DESCRICAO_SITUACAO") = descricaoSituacao(campo("SITUACAO").asString());
    }
    // A company without a parameter row reads as 0 here, so the date is then required.
    if (parametro(QStringLiteral("USA_ORDEM_PRODUCAO_GENERICA")).toDouble() == 0 && campo("DATA_PROGRAMACAO").isNull())
        throw db::UserError(QString::fromUtf8("ATENÇÃO: É necessário informar a data de programação !"));
    // The lane is worked out again at each save, leaving this order out of the count. An order
    // saved on a day that also holds two others gets 2, whether it was there before or has just
    // been moved.
    campo("CAMPO_RESOURCE") = contaOrdensNaData(campo("DATA_PROGRAMACAO").value(), campo("ID_TABELA_PCP").value());
    // This text is what the planner's tile shows. Its first line must hold no digits besides the
    // order's number, because b_copiarClick gathers the digits of that line to find the order to
    // copy.
    campo("NUMERO_DESCRICAO_OP") = QStringLiteral("OP: ") + campo("ID_TABELA_PCP").asString() + QStringLiteral("\r\nProcesso: ") +
                                   campo("DESC_TIPO_PROCESSO").asString() + QStringLiteral("\r\n\r\n") +
                                   campo("DESCRICAO").asString();
    // The option may be switched off as long as no slaughter lot was recorded for the order. If
    // there are lots, the user is warned, the option goes back to 1 and the rest of the save
    // continues; this case does not stop the post.
    if (!insere && campo("LOTE_ABATE_ETIQUETA").asFloat() == 0 && campo("LOTE_ABATE_ETIQUETA").oldValue().toDouble() == 1) {
        const int lotes = ds.connection()
                              .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE L "
                                                      "JOIN QELTA_PCP.ORDEM_PRODUCAO O ON O.ID_ORDEM_PRODUCAO = L.ID_ORDEM_PRODUCAO "
                                                      "WHERE O.ID_TABELA_PCP = :op"),
                                       {{QStringLiteral("op"), campo("ID_TABELA_PCP").value()}})
                              .scalar()
                              .toInt();
        if (lotes > 0) {
            ui::warning(QString::fromUtf8(
                "Não é permitido alterar o parâmetro \"Obrigatório Lote Abate nas Etiquetas produzidas\", existem Lotes "
                "de Abate informados na aba \"Pesagem Matéria-Prima\""));
            campo("LOTE_ABATE_ETIQUETA") = 1;
        }
    }
    if (!vazio(campo("CODIGO_ENTIDADE_TERC").value()) && campo("CODIGO_ENTIDADE_TERC").asFloat() != 0)
        campo("ID_ENTIDADE_TERCEIRA") =
            shell::BuscaValor(QStringLiteral("QELTA_VEN.ENTIDADE"), QStringLiteral("ID_ENTIDADE"),
                              QStringLiteral("CODIGO_ENTIDADE"), campo("CODIGO_ENTIDADE_TERC").value());
    // The status is filled in when it is empty and no hours were recorded for the order. With
    // hours on record the field stays as it is, since this method does not know the right status.
    if (vazio(campo("SITUACAO_TABELA_PCP").value())) {
        const QVariant id = campo("ID_TABELA_PCP").value();
        const QString texto = shell::Data_Base()
                                  .execute(QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP "
                                                          "WHERE ID_TABELA_PCP = :op"),
                                           {{QStringLiteral("op"), id}})
                                          .scalar()
                                          .toInt() == 0
                                  ? QString::fromUtf8("Não Iniciada")
                                  : QString();
        if (!texto.isEmpty())
            campo("SITUACAO_TABELA_PCP") = texto;
    }
    // Supplier and certificate are copies that belong to the reception, so they must go when the
    // reception is removed.
    if (vazio(campo("ID_RECEPCAO_PRODUTO").value())) {
        campo("NOME_FORNECEDOR").clear();
        campo("CERTIFICADO_SANITARIO").clear();
    } else {
        // The reception has to belong to the order's company. That company was taken from the line
        // earlier in this method, so the check goes by the line now chosen.
        const auto rec = ds.connection().execute(
            QStringLiteral("SELECT E.NOME, R.CERTIFICADO_SANITARIO FROM QELTA_VEN.RECEPCAO_PRODUTO R "
                           "JOIN QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = R.ID_ENTIDADE_FORNECEDOR "
                           "WHERE R.ID_RECEPCAO_PRODUTO = :rec AND R.CODIGO_EMPRESA = :empresa"),
            {{QStringLiteral("rec"), campo("ID_RECEPCAO_PRODUTO").value()},
             {QStringLiteral("empresa"), campo("CODIGO_EMPRESA").value()}});
        if (rec.empty()) {
            ui::messages().message(ui::MessageKind::Warning,
                                   QString::fromUtf8("Recepção não cadastrada ou não pertence a Empresa da Ordem de Produção!"),
                                   ui::Ok, QString::fromUtf8("Atenção"));
            // The user has already been told why, so the post is stopped here with an exception
            // that carries no message of its own.
            throw db::Abort();
        }
        campo("NOME_FORNECEDOR") = rec.value(0, QStringLiteral("NOME"));
        campo("CERTIFICADO_SANITARIO") = rec.value(0, QStringLiteral("CERTIFICADO_SANITARIO"));
    }
}

void TF_ProgramacaoOrdemProducao::expandeSeIndustrializados() {
    if (PageControl1->isTabVisible(PageControl1->indexOf(TabIndustrializados)))
        cxGrid2->expandAll();
}

// Searches again and returns to the order that was current. The id is remembered because row
// numbers may change with the new result; an order that has left the window or changed its
// situation is not found, and the position then depends on the reopened query.
void TF_ProgramacaoOrdemProducao::reabreNaOrdem() {
    const QVariant id = MainTable->active() && !MainTable->isEmpty()
                            ? valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP")
                            : QVariant();
    B_LocalizaClick();
    if (id.isValid())
        MainTable->locate(QStringLiteral("ID_TABELA_PCP"), id);
    expandeSeIndustrializados();
}

void TF_ProgramacaoOrdemProducao::B_NovoClick() {
    F_ProgramacaoOrdemProducaoDetalhe->NovoRegistro(*MainTable);
    B_LocalizaClick();
    expandeSeIndustrializados();
}

// Opens the editor that suits the current row: mother rows have their own dialog, orders go to the
// detail form. The guard searches again when the method is left, and its work is wrapped in
// ui::guarded because an exception escaping from a destructor would end the program.
void TF_ProgramacaoOrdemProducao::B_AlteraClick() {
    TF_EntryGrid5::B_AlteraClick();
    if (!MainTable->active() || MainTable->isEmpty())
        return;
    // The main query is read again afterwards, also when the editor failed.
    const auto reabre = qScopeGuard([this] { ui::guarded([this] { reabreNaOrdem(); }); });
    if (!ordemCorrente()) {
        TF_ProgramacaoOrdemProducaoDetalheMae mae(this);
        mae.vTipo = valor(*MainTable, MainTable->recNo(), "TIPO").toString();
        mae.abreMae(valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP").toDouble());
        ui::messages().execModal(mae);
        return;
    }
    F_ProgramacaoOrdemProducaoDetalhe->AlteraRegistro(*MainTable);
}

// Deletes the current order through the detail form, or a mother row after a question. Deleting a
// mother leaves her orders in place: they are detached from her first.
void TF_ProgramacaoOrdemProducao::B_ExcluiClick() {
    TF_EntryGrid5::B_ExcluiClick();
    if (!MainTable->active() || MainTable->isEmpty())
        return;
    if (!ordemCorrente()) {
        const QVariant id = valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP");
        if (!ui::question(QString::fromUtf8("Deseja excluir a OP Mãe ") + db::valueText(id) + QStringLiteral("?")))
            return;
        Q_TabelaPcpMae->close();
        Q_TabelaPcpMae->setParam(QStringLiteral("ID"), id);
        // The removal must not be sent on its own; it waits for applyUpdates inside the
        // transaction below.
        Q_TabelaPcpMae->applyOnPost = false;
        Q_TabelaPcpMae->open();
        if (!Q_TabelaPcpMae->isEmpty()) {
            db::Connection& c = Q_TabelaPcpMae->connection();
            db::Transaction tx(c);
            Q_TabelaPcpMae->remove();
            // This sends the statement that detaches the orders, and the delete of the mother
            // follows. In the opposite order, there would be orders pointing to a mother that no
            // longer exists.
            Q_TabelaPcpMae->applyUpdates(false);
            c.execute(QStringLiteral("DELETE FROM QELTA_PCP.TABELA_PCP_MAE WHERE ID_TABELA_PCP_MAE = :id"),
                      {{QStringLiteral("id"), id}});
            tx.commit();
            // The data set is told that its changes are written after the commit has succeeded, so
            // a failure before that does not leave them marked as stored.
            Q_TabelaPcpMae->commitUpdates();
        }
        B_LocalizaClick();
        return;
    }
    F_ProgramacaoOrdemProducaoDetalhe->ExcluiRegistro(*MainTable, true);
}

// The printed sheet describes a single order, so nothing is printed for a mother row.
void TF_ProgramacaoOrdemProducao::B_PrintClick() {
    TF_EntryGrid5::B_PrintClick();
    if (!ordemCorrente())
        return;
    RelatorioProgramacao folha(MainTable->connection(),
                               valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP"),
                               shell::DataHoraServidor(), shell::UsuarioAtual(), logotipo());
    framework::TF_Preview preview(this);
    preview.Execute(folha);
}

QImage TF_ProgramacaoOrdemProducao::logotipo() {
    // Read once in the board's lifetime; a logo that cannot be read is left out.
    if (!m_logotipoLido) {
        // Set before the read, so that a logo which fails to load is not tried again with each
        // print.
        m_logotipoLido = true;
        m_logotipo = shell::LogotipoEmpresa();
    }
    return m_logotipo;
}

// Finds out which of the shifts 1 to 4 are registered; the range matches the four shift columns of
// the tree. The tabs are laid out again because mostraAbas decides from this set which columns to
// hide.
void TF_ProgramacaoOrdemProducao::mostraTurnos() {
    m_turnosExistentes.clear();
    for (const auto& row :
         MainTable->connection()
             .execute(QStringLiteral("SELECT ID_TURNO_PRODUCAO FROM QELTA_PCP.TURNO_PRODUCAO "
                                     "WHERE ID_TURNO_PRODUCAO BETWEEN 1 AND 4 ORDER BY ID_TURNO_PRODUCAO"))
             .rows)
        m_turnosExistentes.insert(row[0].toInt());
    if (linhaIndustrializada())
        mostraAbas();
}

// Collects the ticked orders from the rows themselves and not from OrdensSelecionadas, in data set
// order. An order that fills several rows is returned once: ticked rows with ids 5, 5, 8 give 5,
// 8.
QVector<double> TF_ProgramacaoOrdemProducao::ordensMarcadas() const {
    QVector<double> ids;
    if (!MainTable->active())
        return ids;
    for (int r = 0; r < MainTable->recordCount(); ++r) {
        if (valor(*MainTable, r, "TABELA_MAE").toDouble() != 0 ||
            valor(*MainTable, r, "SELECIONADO").toDouble() != 1)
            continue; // a checked mother row is passed over
        const double id = valor(*MainTable, r, "ID_TABELA_PCP").toDouble();
        if (!ids.contains(id))
            ids << id;
    }
    return ids;
}

// Releases the ticked orders or undoes their release. The direction is taken from the caption at
// the start, before the question and the new search, since both the caption and the ticks are
// reset on the way out.
void TF_ProgramacaoOrdemProducao::btnLiberarOPClick() {
    if (!btnLiberarOP->isEnabled())
        return;
    const bool liberar = btnLiberarOP->text() == kLiberar;

    if (!ui::question(
            liberar ? QString::fromUtf8("Confirma a liberação da Programação de todas as Ordens de Produção "
                                        "selecionadas para iniciar os processos de produção?")
                    : QString::fromUtf8(
                          "Confirma Desabilitar Programação de todas as Ordens de Produção selecionadas?")))
        return;
    // The grid shows what was stored and the selection is emptied, whatever happens.
    const auto esvazia = qScopeGuard([this] {
        ui::guarded([this] {
            reabreNaOrdem();
            esvaziaSelecao();
            atualizaBarra();
        });
    });
    // The detail form refuses by throwing, and its reason is shown to the user. The guard above is
    // already in place, so the board is reread after a refusal too.
    try {
        F_ProgramacaoOrdemProducaoDetalhe->pedePermissao(liberar);
    } catch (const RecusaItem& recusa) {
        ui::warning(recusa.message());
        return;
    }
    // The ticks are read here, while the rows are still those the user marked; the guard's search
    // replaces them later. Refused orders do not raise an error but come back in the result and
    // are reported together.
    const auto resultado =
        acoes_quadro::liberaOrdens(MainTable->connection(), ordensMarcadas(), liberar, shell::UsuarioAtual(),
                                   shell::NomeComputador(), shell::DataHoraServidor());
    if (!resultado.recusas.isEmpty())
        ui::warning(acoes_quadro::mensagemRecusas(resultado.recusas));
}

// A click on one shift cell changes that shift for the whole selection, provided the clicked row
// is ticked. The database is changed first, and the rows on screen then follow for the orders
// reported back as changed.
bool TF_ProgramacaoOrdemProducao::turnoAlterado(int row, const QString& coluna, int v) {
    if (valor(*MainTable, row, "SELECIONADO").toDouble() != 1)
        return false; // the click of a row that is not checked is undone
    const QVector<double> alteradas =
        acoes_quadro::trocaTurno(MainTable->connection(), ordensMarcadas(), coluna, v);
    // The rows show what was stored; their own state stays written.
    const int atual = MainTable->recNo();
    {
        const SoTela soTela(this);
        cxGrid2->setUpdatesEnabled(false);
        // Goes through the rows of the whole query because an order may fill several. Mother rows
        // are skipped even when their id is in the list, since their numbers come from another
        // table and can coincide with an order's.
        for (int r = 0; r < MainTable->recordCount(); ++r)
            if (alteradas.contains(valor(*MainTable, r, "ID_TABELA_PCP").toDouble()) &&
                valor(*MainTable, r, "TABELA_MAE").toDouble() == 0) {
                MainTable->moveTo(r);
                MainTable->fieldByName(coluna) = v != 0 ? 1 : 0;
                MainTable->post();
            }
        // The shifts are already stored, so the rows are marked as written and no second update
        // goes out. The record then returns to the row the user clicked, which the loop had left.
        MainTable->commitUpdates();
        MainTable->moveTo(atual);
        cxGrid2->setUpdatesEnabled(true);
    }
    cxGrid2->expandAll();
    return true;
}

void TF_ProgramacaoOrdemProducao::SpeedButton1Click() {
    if (!SpeedButton1->isEnabled())
        return;
    if (!ui::question(QString::fromUtf8("Deseja gerar o Consumo Teórico?")))
        return;
    // The consumption is generated for the company of the chosen line and the planner's base date,
    // whichever tab is in front.
    acoes_quadro::geraConsumoTeorico(MainTable->connection(), linha(QStringLiteral("CODIGO_EMPRESA")),
                                     cxDatePeriodo->date());
    ui::messages().message(ui::MessageKind::Information,
                           QString::fromUtf8("Consumo Teórico gerado com sucesso!"), ui::Ok);
    B_LocalizaClick();
}

// Works out what to copy from the tab in front: the selected tile in the planner, the ticked
// orders in the industrialised tree, or the current record in the generic grid. The dialog gets
// its defaults from the current record, and the board is searched again if it is accepted.
void TF_ProgramacaoOrdemProducao::b_copiarClick() {
    if (!b_copiar->isEnabled())
        return;
    QVariant origem;
    const bool programadas = PageControl1->currentWidget() == TabProgramada;
    if (programadas) {
        // The digits of the first line of the selected tile's text give the origin.
        const int tile = DBPlanner2->selectedRow();
        QString digitos;
        // A tile starting with "OP: 1234" gives the digits 1234. The text ends its lines with a
        // carriage return and a line feed; the return stays in the first line but is no digit.
        if (tile >= 0)
            for (QChar ch :
                 db::valueText(valor(*MainTable, tile, DBPlanner2->textField().toLatin1().constData()))
                     .section(QLatin1Char('\n'), 0, 0))
                if (ch.isDigit())
                    digitos += ch;
        const double numero = digitos.toDouble();
        // No tile selected and a text without digits both end here, because an empty string
        // converts to 0.
        if (numero == 0) {
            ui::error(QString::fromUtf8("Atenção! \r\rSelecione uma OP Válida..."));
            return;
        }
        origem = numero;
    }
    if (!MainTable->active() || MainTable->isEmpty())
        return;
    TF_ProgramacaoOrdemProducaoCopiar dialogo(this);
    const bool selecao = PageControl1->currentWidget() == TabIndustrializados;
    dialogo.modoSelecao(selecao);
    // The ticked orders are handed over through the database connection instead of the dialog's
    // origin field, which takes a single number.
    if (selecao)
        copia_ordem::defineSelecao(MainTable->connection(), ordensMarcadas());
    else
        dialogo.EdOrdemOrigem->setText(
            db::valueText(programadas ? origem : valor(*MainTable, MainTable->recNo(), "ID_TABELA_PCP")));
    dialogo.lbDescricaoOrdem->setText(valor(*MainTable, MainTable->recNo(), "DESCRICAO").toString());
    dialogo.linhaInicial = valor(*MainTable, MainTable->recNo(), "ID_LINHA_PRODUCAO");
    dialogo.dataProducaoIgualInicial =
        valor(*MainTable, MainTable->recNo(), "DATA_PRODUCAO_IGUAL_PROGRAM").toDouble() == 1;
    dialogo.estoqueOnLine = v_estoque_on_line;
    dialogo.diasLimiteRetroativa = parametro(QStringLiteral("DIAS_LIMITE_PROD_RETROATIVA")).toInt();
    dialogo.usaOrdemGenerica = parametro(QStringLiteral("USA_ORDEM_PRODUCAO_GENERICA")).toDouble() == 1;
    dialogo.empresaLinhaSelecionada = linha(QStringLiteral("CODIGO_EMPRESA"));
    if (ui::messages().execModal(dialogo) == QDialog::Accepted) {
        B_LocalizaClick();
        expandeSeIndustrializados();
    }
}

void TF_ProgramacaoOrdemProducao::btnOPMaeClick() {
    if (!MainTable->active() || MainTable->isEmpty())
        return;
    // Declared before the dialog, so it runs after the dialog has been destroyed. The board is
    // reread however the dialog ends, and an error in that search is caught before it can leave
    // the guard's destructor.
    const auto reabre = qScopeGuard([this] { ui::guarded([this] { reabreNaOrdem(); }); });
    TF_ProgramacaoOrdemProducaoDetalheMae mae(this);
    mae.vTipo = valor(*MainTable, MainTable->recNo(), "TIPO").toString();
    // Company and process type come from the line chosen in the filter, while the line's id and
    // description come from the current row.
    mae.novaMae(linha(QStringLiteral("CODIGO_EMPRESA")),
                valor(*MainTable, MainTable->recNo(), "ID_LINHA_PRODUCAO"),
                valor(*MainTable, MainTable->recNo(), "DESCRICAO_LINHA").toString(),
                linha(QStringLiteral("TIPO_PROCESSO")).toString());
    ui::messages().execModal(mae);
}

} // namespace qelta::scheduling
