/*
 * Lists production orders by line, closing period and situation, and opens a modal detail where
 * one order's inputs are corrected and its consumption is finalised or reopened. Executa fills
 * Q_Ordens, the grid selection moves that dataset, and abreDetalhe hands two ids to the detail,
 * which must be set before abre loads it. Grid edits and the two search buttons end in a post of
 * Q_Detalhe, so both routes meet the same beforePost checks. RegrasConsumo supplies SQL and rules
 * and refuses by throwing RecusaFechamento, which the screens show as a message. The list is
 * queried again when the detail closes.
 */
#include "scheduling/screens/ConsumoInsumosOrdemProducao.h"
#include "scheduling/screens/FechamentoTela.h"

#include "framework/CoresGrade.h"
#include "framework/PesquisaGlobal5.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/rules/RegrasConsumo.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableView>
#include <QToolButton>

namespace qelta::scheduling {

namespace {

using apoio::novoDataSet;
using apoio::numero;
using apoio::u8;
using apoio::vazio;

} // namespace

// ---------------------------------------------------------------------------------------------
// Detail

TF_ConsumoInsumosOrdemProducaoDetalhe::TF_ConsumoInsumosOrdemProducaoDetalhe(QWidget* parent)
    : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ConsumoInsumosOrdemProducaoDetalhe"));
    setWindowTitle(u8("Consumo Insumos da Ordem de Produção - Detalhes"));
    btnFechar = adicionaBotao(QStringLiteral("btnFechar"), QStringLiteral("&Fechar"),
                              QStringLiteral("Finalizar a digitação dos consumos"));
    b_Almoxarifado = adicionaBotao(QStringLiteral("b_Almoxarifado"), QStringLiteral("Almoxarifado"),
                                   QStringLiteral("Pesquisar Almoxarifado"));
    b_ObjetoCusto = adicionaBotao(QStringLiteral("b_ObjetoCusto"), QStringLiteral("Objeto Custo"),
                                  QStringLiteral("Pesquisar Objeto de Custo"));
    Q_Detalhe = novoDataSet();
    Q_Detalhe->setSql(RegrasConsumo::sqlDetalhe());
    for (const char* c : {"CONSUMO_TEORICO", "CONSUMO_REAL"})
        Q_Detalhe->setDisplayFormat(QLatin1String(c), QStringLiteral("##,###,##0.00000"));
    // Posting writes back these columns of the input row and nothing else; the remaining columns
    // shown in the grid, such as the material description, are for display. A new editable column
    // has to be added here as well as in the editavel callback.
    Q_Detalhe->updateSql.modifySql = {
        QStringLiteral(
            "UPDATE QELTA_PCP.ITEM_TABELA_PCP_INSUMO SET CONSUMO_REAL = :CONSUMO_REAL, "
            "CODIGO_ALMOXARIFADO = :CODIGO_ALMOXARIFADO, CODIGO_CONTA_CONTABIL = :CODIGO_CONTA_CONTABIL, "
            "CODIGO_OBJETO_CUSTO = :CODIGO_OBJETO_CUSTO, CODIGO_ALMOXARIFADO_ANTERIOR = "
            ":CODIGO_ALMOXARIFADO_ANTERIOR, CODIGO_OBJETO_CUSTO_ANTERIOR = :CODIGO_OBJETO_CUSTO_ANTERIOR"),
        QStringLiteral("WHERE ID_ITEM_TABELA_PCP_INSUMO = :OLD_ID_ITEM_TABELA_PCP_INSUMO")};
    // Runs for typed edits and for values chosen through the search buttons. Just the fields
    // changed in this edit are validated, so correcting a quantity does not fail because of a
    // warehouse that was already stored on the row.
    Q_Detalhe->beforePost = [this](db::DataSet& ds) {
        db::Field almox = ds.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO"));
        db::Field objeto = ds.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO"));
        // Both checks come before the assignments below, so a refused warehouse or cost object
        // leaves the two ANTERIOR fields untouched.
        try {
            if (almox.modified())
                RegrasConsumo::validaAlmoxarifado(ds.connection(), almox.value(), empresaLinha());
            if (objeto.modified())
                RegrasConsumo::validaObjetoCusto(ds.connection(), objeto.value());
        } catch (const RecusaFechamento& r) {
            mostraRecusa(r);
            // The user has already seen the reason; throwing out of the hook keeps the post from
            // going on to the update.
            throw db::Abort();
        }
        if (almox.modified())
            ds.fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO_ANTERIOR")) = almox.value();
        if (objeto.modified())
            ds.fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO_ANTERIOR")) = objeto.value();
    };
    cxGrid = new QTableView(ClientArea);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    auto* modelo = new apoio::GradeEditavel(*Q_Detalhe, this);
    m_modelo = modelo;
    // The callbacks below capture this raw pointer, so Q_Detalhe must keep the same dataset object
    // for as long as the model and the delegate are in use.
    db::DataSet* ds = Q_Detalhe.get();
    // Decides cell by cell whether the grid accepts typing. The row test comes first because the
    // view may ask about a row the dataset no longer holds.
    modelo->editavel = [this, ds](int row, int column) {
        if (m_finalizado || row >= ds->recordCount())
            return false;
        const auto v = [&](const char* c) { return ds->value(row, ds->fieldIndex(QLatin1String(c))); };
        // A discarded input is locked entirely, and the search buttons repeat this test because
        // they change the record without going through the model.
        if (numero(v("DESCARTAR")) == 1)
            return false;
        const QString campo = ds->columns().value(column).name.toUpper();
        // A tracked input keeps its quantity locked but not its other fields: with DESCARTAR 0 and
        // INSUMO_RASTREADO 1, CONSUMO_REAL is refused while warehouse and cost object can still be
        // typed.
        if (campo == QLatin1String("CONSUMO_REAL"))
            return numero(v("INSUMO_RASTREADO")) == 0;
        return campo == QLatin1String("CODIGO_ALMOXARIFADO") || campo == QLatin1String("CODIGO_OBJETO_CUSTO");
    };
    cxGrid->setModel(m_modelo);
    cxGrid->verticalHeader()->hide();
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    // A discarded input grey, one typed by hand blue, the others black; selected white on dark blue.
    cxGrid->setItemDelegate(new framework::TCoresGrade(
        [ds](QStyleOptionViewItem& option, const QModelIndex& index) {
            // Set before the row test, so the selection colours apply even when the row is out of
            // range and the text colour is skipped.
            framework::TCoresGrade::selecaoAzul(option);
            if (index.row() >= ds->recordCount())
                return;
            option.palette.setColor(QPalette::Text, apoio::corDoInsumo(*ds, index.row(), false));
        },
        cxGrid));
    ClientLayout->addWidget(cxGrid, 1);
    // The handlers can throw, for instance db::Abort from a refused post, and an exception must
    // not travel through Qt's signal dispatch; hence the guard around each one.
    connect(btnFechar, &QToolButton::clicked, this, ui::guard([this] { btnFecharClick(); }));
    connect(b_Almoxarifado, &QToolButton::clicked, this, ui::guard([this] { b_AlmoxarifadoClick(); }));
    connect(b_ObjetoCusto, &QToolButton::clicked, this, ui::guard([this] { b_ObjetoCustoClick(); }));
    resize(980, 420);
}

// The model is a child of this widget, so Qt deletes it after this body has run; the dataset is
// closed while the model still exists.
TF_ConsumoInsumosOrdemProducaoDetalhe::~TF_ConsumoInsumosOrdemProducaoDetalhe() {
    if (Q_Detalhe)
        Q_Detalhe->close();
}

// Finds the company through the order's production line, with a new query on each call. It depends
// on vIdTabelaPCP, and its result selects the materials parameters, limits the warehouse search
// and feeds the warehouse validation.
QVariant TF_ConsumoInsumosOrdemProducaoDetalhe::empresaLinha() const {
    return Q_Detalhe->connection()
        .execute(QStringLiteral(
                     "SELECT L.CODIGO_EMPRESA FROM QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.LINHA_PRODUCAO L "
                     "ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO WHERE T.ID_TABELA_PCP = :op"),
                 {{QStringLiteral("op"), vIdTabelaPCP}})
        .scalar();
}

// Loads or reloads the whole screen for the two ids, which the caller must have set. Besides the
// rows, it refreshes m_finalizado and everything derived from it: the button caption, the search
// buttons and, through editavel, the cells.
void TF_ConsumoInsumosOrdemProducaoDetalhe::abre() {
    Q_Detalhe->close();
    Q_Detalhe->setParam(QStringLiteral("op"), vIdTabelaPCP);
    Q_Detalhe->setParam(QStringLiteral("enc"), vIdTabelaPCPEncerramento);
    Q_Detalhe->open();
    m_finalizado =
        RegrasConsumo(Q_Detalhe->connection(), vIdTabelaPCP, vIdTabelaPCPEncerramento).finalizado();
    // This caption is more than a label: btnFecharClick reads it to choose between finalising and
    // reopening.
    btnFechar->setText(m_finalizado ? QStringLiteral("&Reabrir") : QStringLiteral("&Fechar"));
    const bool brc =
        numero(Q_Detalhe->connection()
                   .execute(QStringLiteral("SELECT UTILIZA_NORMATIVA_BRC FROM QELTA_MAT.PARAMETRO_MATERIAIS "
                                           "WHERE CODIGO_EMPRESA = :e"),
                            {{QStringLiteral("e"), empresaLinha()}})
                   .scalar()) == 1;
    apoio::mostraColunas(cxGrid, m_modelo, *Q_Detalhe,
                         {{"DESCRICAO_MATERIAL", "Material"},
                          {"CODIGO_UNIDADE_MEDIDA", "Und"},
                          {"PRODUTO", "Produto"},
                          {"CONSUMO_TEORICO", "Consumo Teórico"},
                          {"CONSUMO_REAL", "Consumo Real"},
                          {"CODIGO_ALMOXARIFADO", "Almoxarifado"},
                          {"CONTA", "Conta Contábil"},
                          {"CODIGO_OBJETO_CUSTO", "Objeto Custo"},
                          {"INSUMO_RASTREADO", "Rastreado"}});
    // Must follow mostraColunas, which has just been given this column. Hiding it when the company
    // does not use the BRC rule affects display alone; editavel still reads the field and locks
    // tracked quantities.
    cxGrid->setColumnHidden(Q_Detalhe->fieldIndex(QStringLiteral("INSUMO_RASTREADO")), !brc);
    b_Almoxarifado->setEnabled(!m_finalizado);
    b_ObjetoCusto->setEnabled(!m_finalizado);
}

// Finalises or reopens the consumption, then reloads. A refusal shows its message and returns
// before the reload, leaving caption and locks as they were.
void TF_ConsumoInsumosOrdemProducaoDetalhe::btnFecharClick() {
    // A pending edit is posted first so that the rules work on stored values. If that post is
    // refused, the exception leaves the method and nothing is finalised.
    if (Q_Detalhe->state() == db::DataSet::State::Edit)
        Q_Detalhe->post();
    RegrasConsumo regras(Q_Detalhe->connection(), vIdTabelaPCP, vIdTabelaPCPEncerramento);
    try {
        // The comparison includes the ampersand of the shortcut, so a changed or translated
        // caption in abre would send each click to reabre unless this text changes with it.
        if (btnFechar->text() == QLatin1String("&Fechar"))
            regras.finaliza();
        else
            regras.reabre();
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        return;
    }
    abre();
}

// Sets the warehouse of the dataset's current record from a search limited to the order's company.
// A finalised order, an empty dataset or a discarded input makes the click do nothing.
void TF_ConsumoInsumosOrdemProducaoDetalhe::b_AlmoxarifadoClick() {
    if (m_finalizado || Q_Detalhe->isEmpty() ||
        numero(Q_Detalhe->fieldByName(QStringLiteral("DESCARTAR")).value()) == 1)
        return;
    // Any edit still open in the row is stored before the search, so cancelling the choice
    // afterwards does not lose it.
    if (Q_Detalhe->state() == db::DataSet::State::Edit)
        Q_Detalhe->post();
    // The company is a number read from the order's line.
    const QVariant escolhido = shell::F_PesquisaGlobal5->Open(
        u8("SELECT CODIGO_ALMOXARIFADO AS \"Código\", NOME AS \"Almoxarifado\" FROM QELTA_MAT.V_ALMOXARIFADO "
           "WHERE CODIGO_EMPRESA = %1")
            .arg(qint64(numero(empresaLinha()))),
        1, 2);
    // An empty result leaves the record as it is, without entering edit state.
    if (vazio(escolhido))
        return;
    Q_Detalhe->edit();
    Q_Detalhe->fieldByName(QStringLiteral("CODIGO_ALMOXARIFADO")) = escolhido;
    try {
        Q_Detalhe->post();
    } catch (...) {
        // Without the cancel, the row would stay in edit state with the refused value, and the
        // next click on any of the three buttons would try to post it again. The exception is
        // rethrown for the guard to handle.
        Q_Detalhe->cancel();
        throw;
    }
}

// Same flow as the warehouse search: post the open edit, search, then edit and post with a cancel
// on failure. The difference lies in the candidates, which depend on the row's account and on the
// current user.
void TF_ConsumoInsumosOrdemProducaoDetalhe::b_ObjetoCustoClick() {
    if (m_finalizado || Q_Detalhe->isEmpty() ||
        numero(Q_Detalhe->fieldByName(QStringLiteral("DESCARTAR")).value()) == 1)
        return;
    if (Q_Detalhe->state() == db::DataSet::State::Edit)
        Q_Detalhe->post();
    // Converted to an integer because arg() may write a large double in exponent form, which is
    // unsuitable for a code inside the SQL.
    const qint64 conta =
        qint64(numero(Q_Detalhe->fieldByName(QStringLiteral("CODIGO_CONTA_CONTABIL")).value()));
    // Offers active cost objects linked to the employee whose username matches qelta_user(). An
    // account flagged VARIOS_OBJETOS_CUSTO = 1 narrows this to its own links: if it is linked to
    // 10 and 20, others disappear; without the flag the account restricts nothing. One arg() call
    // fills both %1 markers. The code is the second column here, hence 2, 1 where the warehouse
    // search passes 1, 2.
    const QVariant escolhido = shell::F_PesquisaGlobal5->Open(
        u8("SELECT O.DESCRICAO AS \"Descrição\", O.CODIGO_OBJETO_CUSTO AS \"Código\" FROM "
           "QELTA_GER.OBJETO_CUSTO O "
           "WHERE COALESCE(O.ATIVO, 0) = 1 AND EXISTS (SELECT 1 FROM QELTA_GER.OBJETO_CUSTO_FUNCIONARIO F "
           "JOIN QELTA_RH.FUNCIONARIO U ON U.ID_FUNCIONARIO = F.ID_FUNCIONARIO WHERE F.CODIGO_OBJETO_CUSTO = "
           "O.CODIGO_OBJETO_CUSTO AND UPPER(U.USERNAME) = UPPER(TRIM(qelta_user()))) "
           "AND (NOT EXISTS (SELECT 1 FROM QELTA_FIS.CONTA_CONTABIL C WHERE C.CODIGO_CONTA_CONTABIL = %1 "
           "AND C.VARIOS_OBJETOS_CUSTO = 1) OR EXISTS (SELECT 1 FROM QELTA_FIS.CONTA_CONTABIL_OBJETO_CUSTO "
           "CO "
           "WHERE CO.CODIGO_CONTA_CONTABIL = %1 AND CO.CODIGO_OBJETO_CUSTO = O.CODIGO_OBJETO_CUSTO))")
            .arg(conta),
        2, 1);
    if (vazio(escolhido))
        return;
    Q_Detalhe->edit();
    Q_Detalhe->fieldByName(QStringLiteral("CODIGO_OBJETO_CUSTO")) = escolhido;
    try {
        Q_Detalhe->post();
    } catch (...) {
        Q_Detalhe->cancel();
        throw;
    }
}

// ---------------------------------------------------------------------------------------------
// List

TF_ConsumoInsumosOrdemProducao::TF_ConsumoInsumosOrdemProducao(QWidget* parent) : TF_Single_Form5(parent) {
    setObjectName(QStringLiteral("F_ConsumoInsumosOrdemProducao"));
    setWindowTitle(u8("Consumo Insumos da Ordem de Produção"));
    btnExecutar = adicionaBotao(QStringLiteral("btnExecutar"), QStringLiteral("Executar"),
                                QStringLiteral("Executar [F9]"));
    btnExecutar->setShortcut(Qt::Key_F9);
    btnDetalhes =
        adicionaBotao(QStringLiteral("btnDetalhes"), QStringLiteral("&Detalhes"), QStringLiteral("Detalhes"));
    Q_Ordens = novoDataSet();
    Q_Ordens->setSql(RegrasConsumo::sqlOrdens());

    auto* filtros = new QHBoxLayout;
    auto* gLinha = new QGroupBox(QStringLiteral("Linha"), ClientArea);
    auto* ll = new QHBoxLayout(gLinha);
    cmbLinha = new QComboBox(gLinha);
    cmbLinha->setObjectName(QStringLiteral("cmbLinha"));
    cmbLinha->setMinimumWidth(220);
    ll->addWidget(cmbLinha);
    filtros->addWidget(gLinha);
    auto* gPeriodo = new QGroupBox(u8("Período Encerramento"), ClientArea);
    auto* pl = new QHBoxLayout(gPeriodo);
    edtInicio = apoio::campoData(gPeriodo, "edtInicio", true);
    edtFim = apoio::campoData(gPeriodo, "edtFim", true);
    pl->addWidget(edtInicio);
    pl->addWidget(new QLabel(QStringLiteral("a"), gPeriodo));
    pl->addWidget(edtFim);
    filtros->addWidget(gPeriodo);
    auto* gSituacao = new QGroupBox(u8("Situação"), ClientArea);
    auto* sl = new QHBoxLayout(gSituacao);
    cbPendente = new QCheckBox(QStringLiteral("Pendente"), gSituacao);
    cbPendente->setObjectName(QStringLiteral("cbPendente"));
    // Pending orders are what the list shows by default; finalised ones have to be asked for.
    cbPendente->setChecked(true);
    cbFinalizado = new QCheckBox(QStringLiteral("Finalizado"), gSituacao);
    cbFinalizado->setObjectName(QStringLiteral("cbFinalizado"));
    sl->addWidget(cbPendente);
    sl->addWidget(cbFinalizado);
    filtros->addWidget(gSituacao);
    filtros->addStretch(1);
    ClientLayout->addLayout(filtros);

    cxGrid = new QTableView(ClientArea);
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    m_modelo = new db::DataSetModel(*Q_Ordens, this);
    m_modelo->setReadOnly(true);
    cxGrid->setModel(m_modelo);
    cxGrid->verticalHeader()->hide();
    cxGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGrid->setItemDelegate(new framework::TCoresGrade(
        [](QStyleOptionViewItem& option, const QModelIndex&) { framework::TCoresGrade::selecaoAzul(option); },
        cxGrid));
    ClientLayout->addWidget(cxGrid, 1);

    connect(btnExecutar, &QToolButton::clicked, this, ui::guard([this] { Executa(); }));
    connect(btnDetalhes, &QToolButton::clicked, this, ui::guard([this] { DetalhesClick(); }));
    connect(cxGrid, &QTableView::doubleClicked, this, ui::guard([this] { DetalhesClick(); }));
    // activated, like clicked on the check boxes below, fires on user action and not on
    // setCurrentIndex or setChecked. Code that presets the filters therefore triggers no query and
    // must call Executa itself.
    connect(cmbLinha, qOverload<int>(&QComboBox::activated), this, ui::guard([this] { Executa(); }));
    // editingFinished also fires when the field loses focus, which can happen while the window is
    // going away; the visibility test avoids a query then. The start date has no such connection,
    // so changing it alone does not refresh the list.
    connect(edtFim, &QDateEdit::editingFinished, this, ui::guard([this] {
                if (isVisible())
                    Executa();
            }));
    connect(cbPendente, &QCheckBox::clicked, this, ui::guard([this] { Executa(); }));
    connect(cbFinalizado, &QCheckBox::clicked, this, ui::guard([this] { Executa(); }));
    // Keeps the dataset on the selected row, which is where DetalhesClick reads its ids. The
    // connection has to come after setModel, since that call gives the view a new selection model.
    connect(cxGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& atual) {
                // While the dataset is being reopened the view can report no row or an outdated
                // one, so both cases are ignored.
                if (atual.isValid() && atual.row() < Q_Ordens->recordCount())
                    Q_Ordens->moveTo(atual.row());
            });
    resize(860, 460);
}

TF_ConsumoInsumosOrdemProducao::~TF_ConsumoInsumosOrdemProducao() {
    if (Q_Ordens)
        Q_Ordens->close();
}

// Rebuilds the combo with the line id as item data. The entry for all lines goes last with id 0,
// so index 0 is the first real line, or the all-lines entry when the query returns none.
void TF_ConsumoInsumosOrdemProducao::abreLinhas() {
    cmbLinha->clear();
    const db::ResultSet rs = Q_Ordens->connection().execute(RegrasConsumo::sqlLinhas());
    for (const auto& row : rs.rows)
        cmbLinha->addItem(db::valueText(row.value(1)), numero(row.value(0)));
    cmbLinha->addItem(QStringLiteral("< Todas > "), 0.0);
    cmbLinha->setCurrentIndex(0);
}

// Prepares the filters with today's server date, without running the query.
void TF_ConsumoInsumosOrdemProducao::showEvent(QShowEvent* event) {
    TF_Single_Form5::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window,
    // and must not reset what the user chose. With m_somenteOrdem set, ExibeConsumoDentroOP has
    // already filled the filters.
    if (event->spontaneous() || m_somenteOrdem != 0)
        return;
    abreLinhas();
    const QDate hoje = shell::DataHoraServidor().date();
    edtInicio->setDate(hoje);
    edtFim->setDate(hoje);
}

// Validates the filters, then reopens the list. On refusal it returns false before the dataset is
// closed, so the previous result stays on screen.
bool TF_ConsumoInsumosOrdemProducao::Executa() {
    const auto dia = [](QDateEdit* e) { return apoio::dataDoCampo(e); };
    QString situacao;
    try {
        situacao = RegrasConsumo::situacaoFiltro(dia(edtInicio), dia(edtFim), cbPendente->isChecked(),
                                                 cbFinalizado->isChecked());
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        // Focus goes to the start date unless the message begins with this text. The test relies
        // on the wording used by the rules, so rewording a message there can change where the
        // focus lands.
        if (!r.message().startsWith(u8("É Necessário")))
            edtInicio->setFocus();
        return false;
    }
    Q_Ordens->close();
    // An empty combo has index -1 and counts as 0, the same value the all-lines entry carries.
    Q_Ordens->setParam(QStringLiteral("linha"),
                       cmbLinha->currentIndex() < 0 ? 0.0 : cmbLinha->currentData().toDouble());
    Q_Ordens->setParam(QStringLiteral("op"), m_somenteOrdem);
    Q_Ordens->setParam(QStringLiteral("inicio"), db::naive(dia(edtInicio)));
    // Sends the day after the chosen one, so that closings at any hour of the last day come before
    // the bound: an end date of 10 March is passed as 11 March.
    Q_Ordens->setParam(QStringLiteral("fim"), db::naive(dia(edtFim).addDays(1)));
    Q_Ordens->setParam(QStringLiteral("situacao"), situacao);
    Q_Ordens->open();
    apoio::mostraColunas(cxGrid, m_modelo, *Q_Ordens,
                         {{"ID_TABELA_PCP", "Ordem Produção"},
                          {"DATA_PROGRAMACAO", "Data Programação"},
                          {"DATA_ENCERRAMENTO", "Data Encerramento"},
                          {"PROCESSO", "Processo"},
                          {"DESCRICAO", "Descrição"},
                          {"DESCRICAO_ELABORACAO", "Produção"}});
    return true;
}

// Runs the detail modally for one order and closing, and refreshes the list afterwards. Both ids
// are doubles, so swapping them would compile unnoticed; ExibeConsumoDentroOP receives them in the
// opposite order.
void TF_ConsumoInsumosOrdemProducao::abreDetalhe(double idTabelaPcp, double idEncerramento) {
    TF_ConsumoInsumosOrdemProducaoDetalhe detalhe(this);
    detalhe.vIdTabelaPCP = idTabelaPcp;
    detalhe.vIdTabelaPCPEncerramento = idEncerramento;
    // Requeries the list on leaving the scope, even when abre or the modal run throws. The guard
    // is needed because an exception escaping a destructor would end the program. Being declared
    // after detalhe, this object is destroyed first, so the detail still exists during the query.
    struct Depois {
        TF_ConsumoInsumosOrdemProducao* t;
        ~Depois() {
            ui::guarded([this] { t->Executa(); });
        }
    } depois{this};
    detalhe.abre();
    // The optional hook receives the detail already loaded but not yet running modally.
    if (aoAbrirDetalhe)
        aoAbrirDetalhe(detalhe);
    ui::messages().execModal(detalhe);
}

// Opens the detail for the dataset's current record; before the first query, or with no rows, a
// click or double click does nothing.
void TF_ConsumoInsumosOrdemProducao::DetalhesClick() {
    if (!Q_Ordens->active() || Q_Ordens->isEmpty() || Q_Ordens->recNo() < 0)
        return;
    abreDetalhe(numero(Q_Ordens->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()),
                numero(Q_Ordens->fieldByName(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO")).value()));
}

// Entry point for showing one order's consumption directly: it presets the filters, loads the list
// and goes straight to the detail.
void TF_ConsumoInsumosOrdemProducao::ExibeConsumoDentroOP(const QDate& inicio, const QDate& fim,
                                                          double idEncerramento, double idLinha,
                                                          double idTabelaPcp) {
    // Set before anything else because Executa passes it as the order filter and showEvent uses it
    // to leave these filters alone.
    m_somenteOrdem = idTabelaPcp;
    edtInicio->setDate(inicio);
    edtFim->setDate(fim);
    // Both situations are ticked so that the order is not filtered out for being pending or
    // finalised.
    cbPendente->setChecked(true);
    cbFinalizado->setChecked(true);
    abreLinhas();
    const int linha = cmbLinha->findData(idLinha);
    // A line missing from the combo falls back to the last entry, which is all lines: with three
    // lines the count is 4 and index 3 is chosen.
    cmbLinha->setCurrentIndex(linha >= 0 ? linha : cmbLinha->count() - 1);
    Executa();
    if (!Q_Ordens->isEmpty()) {
        // An order may have more than one closing, so the closing id is preferred for finding the
        // row; 0 means none was given and the order id is used.
        if (idEncerramento != 0)
            Q_Ordens->locate(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO"), idEncerramento);
        else
            Q_Ordens->locate(QStringLiteral("ID_TABELA_PCP"), idTabelaPcp);
    }
    // Uses the ids received, not the located row, so the detail opens even if the list did not
    // contain the order.
    abreDetalhe(idTabelaPcp, idEncerramento);
}

} // namespace qelta::scheduling
