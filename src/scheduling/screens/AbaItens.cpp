/*
 * Shows the items of one production order in a read-only grid and lets the user add, change,
 * delete, re-tare and print labels for them. A single query feeds the grid through a model, and
 * its events hand new rows, checks and the audit to the item rules, which are built afresh from
 * the editor's current order for each request. Adding and changing go through the detail form,
 * which works on that same query, and the list is read again afterwards. The constructor needs the
 * query before the grid, and the editor must have its order loaded before the list is opened.
 * Labels leave one at a time from a queue driven by a timer, so the tab stays usable during a
 * round.
 */
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/ApoioTelas.h"

#include "framework/CoresGrade.h"
#include "framework/DataControls.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/EtiquetaIdentificacao.h"
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheItem.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheTara.h"

#include <QAction>
#include <QHBoxLayout>
#include <QTimer>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

// Captions hold accented letters encoded as UTF-8. Read as Latin-1, a text such as "Descrição"
// would show two wrong characters for each accented letter, so captions go through here while
// plain ASCII field names use QLatin1String.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// What the list shows of an item beyond its own columns: its product, process, unit and the
// allocation against its sales order (the order's, else its own).
QStringList sqlItens() {
    const QString ov = QStringLiteral("COALESCE(T.ID_ORDEM_VENDA, I.ID_ORDEM_VENDA)");
    // The pair comes back as SQL text, allocated amount first and amount to allocate second. The
    // balance below is the second minus the first: with 1000 to allocate and 300 allocated,
    // SALDO_CONTRATO is 700. Without a sales order both columns are 0 instead of null.
    const auto [alocado, alocar] = RegrasItem::sqlAlocacaoNaLinha(ov, QStringLiteral("I.SEQUENCIAL_PRODUTO"),
                                                                  QStringLiteral("L.CODIGO_EMPRESA"));
    // Each entry is a line of the statement; two literals with no comma between them form one
    // entry, so the space at the end of the first is needed. The order and its line are inner
    // joins, while the rest are left joins, so an item with no product, process or lot still
    // appears. A process missing from the line takes sequence 0 and sorts first. A process CORTE
    // with sequence 2 reads "2 - CORTE".
    return {
        "SELECT I.*, COALESCE(LP.SEQUENCIA, 0) AS SEQUENCIA_PROCESSO,",
        "  CASE WHEN PR.ID_PROCESSO IS NULL THEN NULL",
        "       ELSE CAST(COALESCE(LP.SEQUENCIA, 0) AS VARCHAR(10)) || ' - ' || PR.DESCRICAO END AS "
        "DESCRICAO_PROCESSO,",
        "  P.CODIGO_PRODUTO, P.DESCRICAO AS NOME_PRODUTO, COALESCE(P.RENDIMENTO_PADRAO, 0) AS "
        "RENDIMENTO_PRODUTO,",
        "  CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN 'CX' ELSE 'KG' END AS UNIDADE_MEDIDA,",
        "  CASE WHEN " + ov + " IS NULL THEN 0 ELSE " + alocado + " END AS TOTAL_ALOCADO,",
        "  CASE WHEN " + ov + " IS NULL THEN 0 ELSE " + alocar + " - " + alocado + " END AS SALDO_CONTRATO,",
        "  (SELECT COUNT(*) FROM QELTA_PCP.IMPRESSAO_ETIQUETA_INTERNA E",
        "   WHERE E.ID_ITEM_TABELA_PCP = I.ID_ITEM_TABELA_PCP) AS QTDE_ETIQUETA_INTERNA,",
        "  LT.NUMERO_LOTE, LT.DESCRICAO AS DESCRICAO_LOTE, OV.DESCRICAO AS DESCRICAO_ORDEM_VENDA,",
        "  LY.DESCRICAO AS DESCRICAO_LAYOUT, ID.DESCRICAO AS DESCRICAO_IDIOMA,",
        "  COALESCE(P.CALCULA_VALIDADE_SOBRE, 'E') AS CALCULA_VALIDADE_SOBRE, P.ID_FICHA_TECNICA,",
        "  EA.ID_CAMARA AS CODIGO_CAMARA, CA.DESCRICAO AS DESCRICAO_CAMARA, EA.BUSCA AS CODIGO_ENDERECO,",
        "  EA.DESCRICAO AS DESCRICAO_ENDERECO, LR.DESCRICAO AS DESCRICAO_LAYOUT_REPROCESSO,",
        "  LPA.DESCRICAO AS DESC_LAYOUT_ETQ_PALLET, PR.DESCRICAO AS NOME_PROCESSO",
        "FROM QELTA_PCP.ITEM_TABELA_PCP I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PROCESSO PR ON PR.ID_PROCESSO = I.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE LT ON LT.ID_PARAMETRO_LOTE = I.ID_PARAMETRO_LOTE",
        "LEFT JOIN QELTA_VEN.ORDEM_VENDA OV ON OV.ID_ORDEM_VENDA = I.ID_ORDEM_VENDA",
        "LEFT JOIN QELTA_VEN.LAYOUT_EXP LY ON LY.ID_LAYOUT_EXP = I.ID_LAYOUT_EXP",
        "LEFT JOIN QELTA_PCP.IDIOMA ID ON ID.ID_IDIOMA = I.ID_IDIOMA",
        "LEFT JOIN QELTA_MAT.ENDERECO_ALMOXARIFADO EA ON EA.ID_ENDERECO_ALMOXARIFADO = "
        "I.ID_ENDERECO_ALMOXARIFADO",
        "LEFT JOIN QELTA_MAT.CAMARA CA ON CA.ID_CAMARA = EA.ID_CAMARA",
        "LEFT JOIN QELTA_VEN.LAYOUT_EXP LR ON LR.ID_LAYOUT_EXP = I.ID_LAYOUT_EXP_REPROCESSO",
        "LEFT JOIN QELTA_VEN.LAYOUT_EXP LPA ON LPA.ID_LAYOUT_EXP = I.ID_LAYOUT_ETIQUETA_PALLET",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = I.ID_PROCESSO",
        "WHERE I.ID_TABELA_PCP = :ID_TABELA_PCP",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), I.ID_ITEM_TABELA_PCP",
    };
}

} // namespace

AbaItens::AbaItens(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("AbaItens"));
    // On the library's connection, as every screen's query.
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        Q_ItemTabelaPCP = std::make_unique<db::DataSet>(*database);
    else
        Q_ItemTabelaPCP = std::make_unique<db::DataSet>(
            []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); });
    Q_ItemTabelaPCP->setSql(sqlItens());
    for (const char* c : {"TARA_EMBALAGEM", "TARA_ORDEM_PRODUCAO", "QUANTIDADE_PRODUZIR",
                          "QUANTIDADE_PRODUZIDA", "TOTAL_ALOCADO", "SALDO_CONTRATO"})
        Q_ItemTabelaPCP->setDisplayFormat(QLatin1String(c), QStringLiteral(",0.000"));
    for (const char* c : {"PERCENTUAL_VARIACAO_EMBALAGEM", "LIMITE_MINIMO_PESO", "LIMITE_MAXIMO_PESO",
                          "VALOR_UNITARIO_DOLAR", "TOLERANCIA", "RENDIMENTO_PRODUTO", "PERCENTUAL_DESOSSA"})
        Q_ItemTabelaPCP->setDisplayFormat(QLatin1String(c), QStringLiteral(",0.00"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QHBoxLayout;
    // The button pointer is taken by reference, so the member itself is filled and can be used by
    // the connections below and by habilita.
    const auto botao = [&](QToolButton*& b, const char* name, const char* caption) {
        b = apoio::botao(this, barra, name, caption);
    };
    botao(b_addItem, "b_addItem", "Inclui Item");
    botao(b_altItem, "b_altItem", "Altera Item");
    botao(b_delItem, "b_delItem", "Exclui Item");
    botao(b_ImprimeEtiqueta, "b_ImprimeEtiqueta", "Imprime Etiqueta de Identificação");
    botao(b_AlterarTara, "b_AlterarTara", "Alterar Tara da Caixa");
    barra->addStretch(1);
    botao(b_SelecionarTodos, "b_SelecionarTodos", "Selecionar Todos");
    botao(b_DesmarcarTodos, "b_DesmarcarTodos", "Desmarcar Todos");
    botao(b_InverterSelecao, "b_InverterSelecao", "Inverter Seleção");
    layout->addLayout(barra);
    montaGrade();
    layout->addWidget(cxGridItens, 1);

    // The events go in before the detail form exists; they reach it through the member when they
    // fire, which is why beforePost tests Detalhe first.
    ligaEventos();
    Detalhe = new TF_ProgramacaoOrdemProducaoDetalheItem(*this, this);
    connect(b_addItem, &QToolButton::clicked, this, ui::guard([this] { b_addItemClick(); }));
    connect(b_altItem, &QToolButton::clicked, this, ui::guard([this] { b_altItemClick(); }));
    connect(cxGridItens, &QTableView::doubleClicked, this, ui::guard([this] {
                // A double click does not pass through the button, so the enabled state has to be
                // tested here; otherwise a locked order's item would open for change.
                if (b_altItem->isEnabled())
                    b_altItemClick();
            }));
    connect(b_delItem, &QToolButton::clicked, this, ui::guard([this] { b_delItemClick(); }));
    connect(b_AlterarTara, &QToolButton::clicked, this, ui::guard([this] { b_AlterarTaraClick(); }));
    connect(b_SelecionarTodos, &QToolButton::clicked, this, [this] { cxGridItens->selectAll(); });
    connect(b_DesmarcarTodos, &QToolButton::clicked, this, [this] { cxGridItens->clearSelection(); });
    connect(b_InverterSelecao, &QToolButton::clicked, this, [this] { b_InverterSelecaoClick(); });
    connect(b_ImprimeEtiqueta, &QToolButton::clicked, this, ui::guard([this] { b_ImprimeEtiquetaClick(); }));
    tmEsperaEtiqueta = new QTimer(this);
    // Each timeout prints one label, and imprimeProximaEtiqueta starts the timer again only while
    // labels remain. A repeating timer would keep firing after the queue is empty.
    tmEsperaEtiqueta->setSingleShot(true);
    tmEsperaEtiqueta->setInterval(4000);
    connect(tmEsperaEtiqueta, &QTimer::timeout, this, ui::guard([this] { imprimeProximaEtiqueta(); }));
    // The grid's menu: each entry runs its button while that button is enabled.
    cxGridItens->setContextMenuPolicy(Qt::ActionsContextMenu);
    // An entry calls click() on its button, so menu, shortcut and button share one path. A null
    // button adds the entry without connecting it.
    const auto menu = [&](const char* texto, const QKeySequence& atalho, QToolButton* botao) {
        auto* a = new QAction(u8(texto), cxGridItens);
        a->setShortcut(atalho);
        // The shortcut works only while the focus is in the grid or one of its children, so Insert
        // or Ctrl+Delete typed elsewhere in the editor does not touch the items.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        cxGridItens->addAction(a);
        if (botao)
            connect(a, &QAction::triggered, this, [botao] {
                if (botao->isEnabled())
                    botao->click();
            });
        return a;
    };
    menu("Adiciona", QKeySequence(Qt::Key_Insert), b_addItem);
    menu("Modifica", QKeySequence(Qt::ALT | Qt::Key_Return), b_altItem);
    menu("Exclui", QKeySequence(Qt::CTRL | Qt::Key_Delete), b_delItem);
    menu("Consulta Itens", QKeySequence(Qt::CTRL | Qt::Key_O), nullptr);
    acImprimir = menu("Imprimir", QKeySequence(Qt::CTRL | Qt::Key_I), b_ImprimeEtiqueta);
    // The tab starts locked until the editor calls habilita with the order's state. Label printing
    // is already enabled here, as no round is running.
    habilita(false);
}

// Members are destroyed before the QWidget base deletes its children, so without this close the
// query would go while the grid and its model still exist.
AbaItens::~AbaItens() {
    // Closed while the tab is whole: the grid's model follows the query's signals.
    if (Q_ItemTabelaPCP)
        Q_ItemTabelaPCP->close();
}

// Nothing is cached: the order's ID is taken from the editor's main table at each call, so the
// rules follow the order now loaded. They run on the item query's own connection.
RegrasItem AbaItens::regras() const {
    db::Connection& c = Q_ItemTabelaPCP->connection();
    return RegrasItem(c, m_editor.estadoOrdem.le(
                             c, m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
}

// The item rules run whichever screen posts the item.
void AbaItens::ligaEventos() {
    Q_ItemTabelaPCP->onNewRecord = [this](db::DataSet& ds) {
        // The flag is up only while b_addItemClick is inside NovoRegistro. The abort drops a row
        // begun by any other route before it receives default values.
        if (!m_incluindo)
            throw db::Abort(); // only "Inclui Item" starts an item
        regras().valoresNovoItem(ds);
    };
    // Keeps the values from before the change: the quantity goes to the check in beforePost, the
    // label registration to the audit in afterPost. After the post the record holds just the new
    // values.
    Q_ItemTabelaPCP->afterEdit = [this](db::DataSet& ds) {
        m_quantidadeAnterior = ds.fieldByName(QStringLiteral("QUANTIDADE_PRODUZIR")).value();
        m_registroRotuloAnterior = ds.fieldByName(QStringLiteral("REGISTRO_ROTULO")).value();
    };
    // A new item has no earlier registration. Without the clear, its audit would compare against
    // the value left by the last item edited.
    Q_ItemTabelaPCP->afterInsert = [this](db::DataSet&) { m_registroRotuloAnterior.clear(); };
    // The audit waits for the post to succeed, so a row refused in beforePost leaves no trace in
    // it.
    Q_ItemTabelaPCP->afterPost = [this](db::DataSet& ds) {
        RegrasItem::auditaRegistroRotulo(
            ds.connection(), ds.fieldByName(QStringLiteral("ID_TABELA_PCP")).value(),
            ds.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value(), m_registroRotuloAnterior,
            ds.fieldByName(QStringLiteral("REGISTRO_ROTULO")).value());
    };
    Q_ItemTabelaPCP->beforePost = [this](db::DataSet& ds) {
        // Tells the rules whether the row is new, whether the detail form is open, and which
        // quantity it had when editing began.
        const EdicaoItem edicao{ds.state() == db::DataSet::State::Insert, Detalhe && Detalhe->isVisible(),
                                m_quantidadeAnterior};
        try {
            // A refusal is shown to the user and then turned into an abort, which stops the post
            // and leaves the row in edit for correction.
            regras().valida(ds, edicao);
        } catch (const RecusaItem& recusa) {
            apoio::interacao().recusa(recusa);
            // Moves the focus to the edit bound to the refused column, comparing names without
            // regard to case. A refusal that names no column, or one whose edit is disabled,
            // leaves the focus where it was.
            if (Detalhe && !recusa.field.isEmpty())
                for (auto* campo : Detalhe->findChildren<framework::TDBEdit*>())
                    if (campo->dataField().compare(recusa.field, Qt::CaseInsensitive) == 0 &&
                        campo->isEnabled())
                        campo->setFocus();
            throw db::Abort();
        }
    };
}

// Orders whose labels carry the slaughter lot take items once their raw material has lots.
bool AbaItens::verificaLoteAbate() {
    QStringList sem;
    try {
        sem = regras().materiasSemLoteAbate();
    } catch (const RecusaItem& recusa) {
        // When the rules refuse to answer, the order counts as not ready and no item is opened.
        ui::warning(recusa.message());
        return false;
    }
    // Each raw material without a lot is offered in turn; the item waits either way (the raw
    // material is changed on its own tab).
    for (const QString& materia : std::as_const(sem))
        if (ui::question(
                u8("Atenção! Para esta OP é obrigatório informar Lote Abate na Aba \"Matéria Prima\"\r"
                   "Deseja informar Lote Abate para a Matéria-Prima ") +
                materia + QStringLiteral(" ?")))
            break;
    // The answers do not alter the result. With two materials lacking a lot, No to the first asks
    // about the second and Yes ends the questions, yet both return false; only an empty list lets
    // the caller go on.
    return sem.isEmpty();
}

void AbaItens::b_addItemClick() {
    if (!verificaLoteAbate())
        return;
    // The order is stored first: its items refer to it.
    if (m_editor.MainTable->state() != db::DataSet::State::Browse) {
        m_editor.Grava();
        // Saving ends the order's edit state, so it is put back for the user to go on editing. If
        // Grava throws, the method is left here and no item is started.
        m_editor.MainTable->edit();
    }
    m_incluindo = true;
    // Lowers the flag even when NovoRegistro throws; left up, it would let later rows start
    // outside this button.
    struct Fim {
        bool& f;
        ~Fim() { f = false; }
    } fim{m_incluindo};
    Detalhe->NovoRegistro(*Q_ItemTabelaPCP);
    // The guard object acts only at the end of the method, so the flag is lowered here to have it
    // down while the list is read again.
    m_incluindo = false;
    abre();
}

void AbaItens::b_altItemClick() {
    if (Q_ItemTabelaPCP->isEmpty() || !verificaLoteAbate())
        return;
    Detalhe->AlteraRegistro(*Q_ItemTabelaPCP);
    // Product names, allocation and balance come from the joined query, so the list is read again
    // to show them for the changed item.
    abre();
}

void AbaItens::montaGrade() {
    cxGridItens = new QTableView(this);
    cxGridItens->setObjectName(QStringLiteral("cxGridItens"));
    // Rows and columns come straight from the query, so a column's number in the grid is its field
    // index; hiding and moving columns in abre rely on this.
    m_modelo = new db::DataSetModel(*Q_ItemTabelaPCP, this);
    m_modelo->setReadOnly(true);
    cxGridItens->setModel(m_modelo);
    cxGridItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In this mode a plain click toggles a row and keeps the others, so several items can be
    // marked without holding Ctrl.
    cxGridItens->setSelectionMode(QAbstractItemView::MultiSelection);
    cxGridItens->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridItens->verticalHeader()->hide();
    // Row colours: an item in 'A' is blue with its "A Programar" in red, 'C' black with "A Programar"
    // in red, 'P' red; a selected row white on dark blue.
    cxGridItens->setItemDelegate(new framework::TCoresGrade(
        [ds = Q_ItemTabelaPCP.get()](QStyleOptionViewItem& option, const QModelIndex& index) {
            framework::TCoresGrade::selecaoAzul(option);
            // The view may ask for a row the query no longer has, for instance around a reload;
            // such a cell keeps its default colour.
            if (index.row() >= ds->recordCount())
                return;
            // The value is read by row number, not from the current record, because the view
            // paints many rows while the query stands on one.
            const QString situacao =
                ds->value(index.row(), ds->fieldIndex(QStringLiteral("SITUACAO"))).toString();
            const bool saldo = index.column() == ds->fieldIndex(QStringLiteral("SALDO_CONTRATO"));
            QColor cor = Qt::black;
            if (situacao == QLatin1String("A"))
                cor = saldo ? QColor(Qt::red) : QColor(Qt::blue);
            else if (situacao == QLatin1String("C"))
                cor = saldo ? QColor(Qt::red) : QColor(Qt::black);
            else if (situacao == QLatin1String("P"))
                cor = Qt::red;
            // Only the normal text colour is set. Qt's styles draw selected rows with the
            // highlighted text colour, so the selection colours set above remain. An unlisted
            // SITUACAO stays black.
            option.palette.setColor(QPalette::Text, cor);
        },
        cxGridItens));
}

// Reads the items of the editor's current order. The query is closed before its parameter changes
// and opened again, so calling this after any change is enough to refresh the list.
void AbaItens::abre() {
    Q_ItemTabelaPCP->close();
    Q_ItemTabelaPCP->setParam(QStringLiteral("ID_TABELA_PCP"),
                              m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
    Q_ItemTabelaPCP->open();
    // The write statements are set on the first opening and kept for later ones.
    if (Q_ItemTabelaPCP->updateSql.modifySql.isEmpty())
        Q_ItemTabelaPCP->updateSql = RegrasItem::gravacao(Q_ItemTabelaPCP->connection());
    // The grid's columns, in the list's order; the rest of the record is not shown.
    const std::pair<const char*, const char*> colunas[] = {{"DESCRICAO_PROCESSO", "Processo"},
                                                           {"CODIGO_PRODUTO", "Produto"},
                                                           {"NOME_PRODUTO", "Descrição"},
                                                           {"UNIDADE_MEDIDA", "Und"},
                                                           {"ID_ORDEM_VENDA", "Ordem Venda"},
                                                           {"TOTAL_ALOCADO", "Programado"},
                                                           {"SALDO_CONTRATO", "A Programar"},
                                                           {"QUANTIDADE_PRODUZIR", "Quantidade"},
                                                           {"SIF", "SIF"},
                                                           {"TURNO1", "1o."},
                                                           {"TURNO2", "2o."},
                                                           {"TURNO3", "3o."},
                                                           {"TURNO4", "4o."}};
    // Hides everything first, so a field added to the SQL stays out of sight until it is also
    // listed in colunas.
    for (int c = 0; c < Q_ItemTabelaPCP->fieldCount(); ++c)
        cxGridItens->setColumnHidden(c, true);
    // Advances only for fields the query has, so a missing one leaves no gap in the order.
    int posicao = 0;
    for (const auto& [field, caption] : colunas) {
        const int c = Q_ItemTabelaPCP->fieldIndex(QLatin1String(field));
        if (c < 0)
            continue;
        m_modelo->setCaption(QLatin1String(field), u8(caption));
        // The process column is hidden until the planner asks for it.
        cxGridItens->setColumnHidden(c, QLatin1String(field) == QLatin1String("DESCRICAO_PROCESSO"));
        // moveSection works with positions on screen, and each move shifts other columns, so the
        // current position of c is looked up every time. The hidden process column still takes
        // position 0 and would appear first if shown.
        cxGridItens->horizontalHeader()->moveSection(cxGridItens->horizontalHeader()->visualIndex(c),
                                                     posicao++);
    }
}

void AbaItens::habilita(bool editavel) {
    // Identification labels change nothing on the order: they print whatever its state, one
    // round at a time.
    b_addItem->setEnabled(editavel);
    b_altItem->setEnabled(editavel);
    b_ImprimeEtiqueta->setEnabled(m_etiquetasPendentes.isEmpty() && !tmEsperaEtiqueta->isActive());
    b_delItem->setEnabled(editavel);
    b_AlterarTara->setEnabled(editavel);
}

QVector<double> AbaItens::selecionados() const {
    QVector<double> ids;
    const int coluna = Q_ItemTabelaPCP->fieldIndex(QStringLiteral("ID_ITEM_TABELA_PCP"));
    for (const QModelIndex& linha : cxGridItens->selectionModel()->selectedRows())
        ids << Q_ItemTabelaPCP->value(linha.row(), coluna).toDouble();
    // Sorted by ID, so the result does not depend on the order in which rows were clicked. With
    // nothing selected the list is empty.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void AbaItens::b_ImprimeEtiquetaClick() {
    if (!m_etiquetasPendentes.isEmpty() || tmEsperaEtiqueta->isActive())
        return;
    const int coluna = Q_ItemTabelaPCP->fieldIndex(QStringLiteral("CODIGO_PRODUTO"));
    QList<int> linhas;
    for (const QModelIndex& linha : cxGridItens->selectionModel()->selectedRows())
        linhas << linha.row();
    // The selection need not follow the grid's order, so the rows are sorted to print labels from
    // top to bottom.
    std::sort(linhas.begin(), linhas.end());
    // Queues product codes, not row numbers, because the list may be reloaded or the selection
    // changed between labels. Two selected items of the same product give two labels.
    for (int linha : linhas)
        m_etiquetasPendentes << db::valueText(Q_ItemTabelaPCP->value(linha, coluna));
    if (m_etiquetasPendentes.isEmpty())
        return;
    b_ImprimeEtiqueta->setEnabled(false);
    imprimeProximaEtiqueta();
}

// Prints one label and schedules the next. With A, B and C queued, A prints at once, B after 4
// seconds and C after 4 more; the queue is then empty, so the round ends without a last wait.
void AbaItens::imprimeProximaEtiqueta() {
    const auto termina = [this] {
        m_etiquetasPendentes.clear();
        b_ImprimeEtiqueta->setEnabled(true);
    };
    if (m_etiquetasPendentes.isEmpty())
        return termina();
    // Taken off the queue before printing, so the test after the print sees only what is still to
    // come.
    const QString produto = m_etiquetasPendentes.takeFirst();
    try {
        EtiquetaIdentificacao(m_editor.MainTable->connection(),
                              m_editor.MainTable->fieldByName(QStringLiteral("CODIGO_EMPRESA")).value())
            .imprime(produto, EtiquetaIdentificacao::porta());
    } catch (const RecusaRegra& r) {
        // A layout that cannot print stops this and every further label.
        termina();
        apoio::interacao().recusa(r);
        return;
    } catch (...) {
        // Any other error also ends the round before it goes on to the caller's ui::guard;
        // otherwise the queue would stay filled and the button disabled.
        termina();
        throw;
    }
    if (m_etiquetasPendentes.isEmpty())
        return termina();
    tmEsperaEtiqueta->start();
}

void AbaItens::b_InverterSelecaoClick() {
    QItemSelectionModel* sel = cxGridItens->selectionModel();
    // Toggling column 0 with the Rows flag flips the whole row. With four rows and the second and
    // third selected, the first and fourth end up selected.
    for (int r = 0; r < m_modelo->rowCount(); ++r)
        sel->select(m_modelo->index(r, 0), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

void AbaItens::b_delItemClick() {
    const QVector<double> ids = selecionados();
    if (ids.isEmpty()) {
        ui::information(u8("É necessário selecionar o(s) item(s) a ser(em) excluídos!"));
        return;
    }
    if (!ui::question(u8("Deseja excluir o(s) registro(s) selecionado(s)?")))
        return;
    RegrasItem::Exclusao feita;
    try {
        // A refusal is shown and the list is left as it was. Otherwise the rules report how many
        // items they kept because they were already produced; the message about these comes after
        // the reload, when the grid shows what remains.
        feita = regras().exclui(ids);
    } catch (const RecusaItem& recusa) {
        apoio::interacao().recusa(recusa);
        return;
    }
    abre();
    if (feita.produzidos > 0)
        ui::information(u8(" Algum(ns) item(ns) não foram excluído(s), pois já estão produzidos.!"));
}

// Asks the rules for the current item's produced quantity instead of reading the row's own column.
// A closed or empty list, a row still being inserted and a row without an ID all give 0.
double AbaItens::produzidoAtual() const {
    const db::DataSet& itens = *Q_ItemTabelaPCP;
    if (!itens.active() || itens.isEmpty() || itens.state() == db::DataSet::State::Insert)
        return 0.0;
    const QVariant id = itens.value(itens.recNo(), itens.fieldIndex(QStringLiteral("ID_ITEM_TABELA_PCP")));
    return apoio::vazio(id) ? 0.0 : regras().quantidadeProduzida(id);
}

void AbaItens::b_AlterarTaraClick() {
    TF_ProgramacaoOrdemProducaoDetalheTara dialogo(this);
    if (ui::messages().execModal(dialogo) == QDialog::Accepted) {
        // The selection is read before abre reloads the grid, as reopening the query may clear it.
        // Each text returned by alteraTara is shown as its own warning.
        for (const QString& falha : regras().alteraTara(selecionados(), dialogo.tara()))
            ui::warning(falha);
        ui::information(u8("Processo de alteração da Tara Caixa Concluído!"));
    }
    abre();
}

} // namespace qelta::scheduling
