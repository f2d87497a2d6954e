/*
 * Ends, reactivates, closes and reopens a production order from the editor, and shows what the
 * order produced and consumed. carrega reads the lists for the order in the editor's MainTable;
 * encerraReativa does the ending or reactivation, called straight from the tab or from the
 * partial-closing dialog. The decisions lie with RegrasFechamento, built on the state of the
 * order, whose refusals arrive as RecusaFechamento and are shown here. After an end or
 * reactivation the header must be read again before the other tabs and the editor's state, because
 * they all still hold the earlier values.
 */
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/rules/RegrasBeneficiamento.h"
#include "scheduling/screens/AbaBeneficiamento.h"
#include "scheduling/screens/FechamentoTela.h"

#include "framework/CoresGrade.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/RegrasFechamento.h"
#include "scheduling/screens/AbaInsumos.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/screens/ConsumoInsumosOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/CommonRoutines.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::novoDataSet;
using apoio::numero;
using apoio::u8;
using apoio::vazio;

// Builds a grid over a dataset and hands the model back through the reference, so the caller can
// set titles and the read-only flag later. The grid is the model's parent and deletes it; the
// dataset stays with the caller and must already exist here. Selection is one whole row, which
// lets a button act on the dataset's current record.
QTableView* grade(QWidget* parent, const char* name, db::DataSetModel*& modelo, db::DataSet& ds,
                  bool somenteLeitura) {
    auto* g = new QTableView(parent);
    g->setObjectName(QLatin1String(name));
    modelo = new db::DataSetModel(ds, g);
    modelo->setReadOnly(somenteLeitura);
    g->setModel(modelo);
    g->verticalHeader()->hide();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    return g;
}

// SQL fragment shared by the three lists; a query that uses it must join PROCESSO as PR and
// LINHA_PRODUCAO_PROCESSO as LP. Sequence 3 with description X gives "3 - X", a process without a
// sequence on the line gives "0 - X", and a row without a process gives NULL.
const QString kProcesso = QStringLiteral(
    "CASE WHEN PR.ID_PROCESSO IS NULL THEN NULL ELSE CAST(COALESCE(LP.SEQUENCIA, 0) AS VARCHAR(10)) "
    "|| ' - ' || PR.DESCRICAO END");

} // namespace

// ---------------------------------------------------------------------------------------------
// End-date dialog

TF_ProgramacaoOrdemProducaoDetalheEncerramento::TF_ProgramacaoOrdemProducaoDetalheEncerramento(
    QWidget* parent)
    : TFilter5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheEncerramento"));
    setWindowTitle(u8("Ordem Produção Data Encerramento"));
    SpeedButton2->setText(QStringLiteral("&Ok"));
    SpeedButton1->setText(QStringLiteral("&Cancelar"));
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Data Encerramento"), ClientArea));
    edtDataEncerramento = apoio::campoData(ClientArea, "edtDataEncerramento", true);
    linha->addWidget(edtDataEncerramento);
    linha->addStretch(1);
    ClientLayout->addLayout(linha);
    lblNota = new QLabel(u8("* Data última movimentação de produção desta O.P."), ClientArea);
    ClientLayout->addWidget(lblNota);
    resize(340, 130);
}

// Must run before each showing: it resets vConfirma, so a dialog closed by neither button counts
// as not confirmed.
void TF_ProgramacaoOrdemProducaoDetalheEncerramento::prepara(const QDate& data, bool alteravel) {
    vConfirma = false;
    // The field's minimum date stands for "no date". An invalid proposal is stored as that minimum
    // and data() turns it back into a null QDate, so the minimum itself can't be given as a real
    // end date.
    edtDataEncerramento->setDate(data.isValid() ? data : edtDataEncerramento->minimumDate());
    edtDataEncerramento->setEnabled(alteravel);
}

QDate TF_ProgramacaoOrdemProducaoDetalheEncerramento::data() const {
    return edtDataEncerramento->date() == edtDataEncerramento->minimumDate() ? QDate()
                                                                             : edtDataEncerramento->date();
}

void TF_ProgramacaoOrdemProducaoDetalheEncerramento::SpeedButton2Click() {
    // With no date the dialog stays open: the return comes before vConfirma is set and before the
    // base class handles the click. The caller may therefore take data() as valid whenever
    // vConfirma is true.
    if (!data().isValid()) {
        ui::warning(u8("É Necessário Informar uma Data de Encerramento para a Ordem de Produção!"));
        edtDataEncerramento->setFocus();
        return;
    }
    vConfirma = true;
    TFilter5::SpeedButton2Click();
}

void TF_ProgramacaoOrdemProducaoDetalheEncerramento::SpeedButton1Click() {
    vConfirma = false;
    TFilter5::SpeedButton1Click();
}

// ---------------------------------------------------------------------------------------------
// Partial-closing dialog

TF_ProgramacaoOrdemProducaoDetalheEncerrar::TF_ProgramacaoOrdemProducaoDetalheEncerrar(
    TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : TF_Single_Form5(parent), m_editor(editor) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheEncerrar"));
    setWindowTitle(u8("Programação Ordem Produção - Encerramento"));
    btnEncerrar = adicionaBotao(QStringLiteral("btnEncerrar"), QStringLiteral("&Encerrar"),
                                QStringLiteral("Fechar a tela"));
    auto* linha = new QHBoxLayout;
    linha->addWidget(new QLabel(QStringLiteral("Data Encerramento"), ClientArea));
    edtDataEncerramento = apoio::campoData(ClientArea, "edtDataEncerramento", false);
    linha->addWidget(edtDataEncerramento);
    auto* producao = new QGroupBox(u8("Produção"), ClientArea);
    auto* pl = new QHBoxLayout(producao);
    rbFinalizado = new QRadioButton(QStringLiteral("Finalizado"), producao);
    rbFinalizado->setObjectName(QStringLiteral("rbFinalizado"));
    rbElaboracao = new QRadioButton(u8("Em Elaboração"), producao);
    rbElaboracao->setObjectName(QStringLiteral("rbElaboracao"));
    // The partial end is the preselected choice, so the final end of the order needs a deliberate
    // click on the other button.
    rbElaboracao->setChecked(true);
    pl->addWidget(rbFinalizado);
    pl->addWidget(rbElaboracao);
    linha->addWidget(producao);
    linha->addStretch(1);
    ClientLayout->addLayout(linha);

    auto* grupo = new QGroupBox(QStringLiteral("Encerramentos"), ClientArea);
    auto* gl = new QVBoxLayout(grupo);
    btnExcluir = new QToolButton(grupo);
    btnExcluir->setObjectName(QStringLiteral("btnExcluir"));
    btnExcluir->setText(QStringLiteral("Excluir"));
    gl->addWidget(btnExcluir, 0, Qt::AlignLeft);
    // The query is only prepared here; abre supplies the order and opens it. Type 'E' reads as in
    // progress and every other value, NULL included, as finished. The descending key puts the
    // latest inserted end on top.
    Q_Encerramentos = novoDataSet();
    Q_Encerramentos->setSql(QStringList{
        "SELECT ID_TABELA_PCP_ENCERRAMENTO, DATA_ENCERRAMENTO, USUARIO_ENCERRAMENTO,",
        u8("  CASE WHEN TIPO_ENCERRAMENTO = 'E' THEN 'Em Elaboração' ELSE 'Finalizada' END AS PRODUCAO,"),
        "  DATA_FECHAMENTO, USUARIO_FECHAMENTO",
        "FROM QELTA_PCP.TABELA_PCP_ENCERRAMENTO WHERE ID_TABELA_PCP = :ID_TABELA_PCP",
        "ORDER BY ID_TABELA_PCP_ENCERRAMENTO DESC"});
    cxGridEncerramentos = grade(grupo, "cxGridEncerramentos", m_modelo, *Q_Encerramentos, true);
    gl->addWidget(cxGridEncerramentos);
    ClientLayout->addWidget(grupo, 1);
    connect(btnEncerrar, &QToolButton::clicked, this, ui::guard([this] { btnEncerrarClick(); }));
    connect(btnExcluir, &QToolButton::clicked, this, ui::guard([this] { btnExcluirClick(); }));
    resize(620, 340);
}

TF_ProgramacaoOrdemProducaoDetalheEncerrar::~TF_ProgramacaoOrdemProducaoDetalheEncerrar() {
    // Runs before the member dataset is destroyed and before QWidget deletes the child grid, so
    // the dataset closes while the grid and its model still exist.
    if (Q_Encerramentos)
        Q_Encerramentos->close();
}

// Closes and opens the list again for the editor's current order; it runs before the dialog is
// shown and after each end or deletion, since neither updates the open dataset. The titles are set
// after open, when the columns are there. The key is left out of the titled columns but stays in
// the dataset, where btnExcluirClick reads it.
void TF_ProgramacaoOrdemProducaoDetalheEncerrar::abre() {
    Q_Encerramentos->close();
    Q_Encerramentos->setParam(QStringLiteral("ID_TABELA_PCP"),
                              m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
    Q_Encerramentos->open();
    apoio::mostraColunas(cxGridEncerramentos, m_modelo, *Q_Encerramentos,
                         {{"DATA_ENCERRAMENTO", "Data"},
                          {"USUARIO_ENCERRAMENTO", "Usuário"},
                          {"PRODUCAO", "Produção"},
                          {"DATA_FECHAMENTO", "Data Fechamento"},
                          {"USUARIO_FECHAMENTO", "Usuário Fechamento"}});
}

// Two different operations share this button. "Em Elaboração" only inserts an end of type 'E' for
// the chosen date and leaves the tab's own closing routine alone; "Finalizado" goes through
// encerraReativa, with all its checks, and ends the order itself.
void TF_ProgramacaoOrdemProducaoDetalheEncerrar::btnEncerrarClick() {
    const QDate data = edtDataEncerramento->date();
    if (rbElaboracao->isChecked()) {
        if (ui::question(u8("Deseja encerrar a Ordem de Produção?"))) {
            try {
                // The rules object lives for this one statement and gets the order's state from
                // estadoOrdem.le at the click, not from when the dialog opened. The chosen date
                // and the server's current date are passed separately, so the rules can compare
                // the two.
                db::Connection& c = Q_Encerramentos->connection();
                RegrasFechamento(
                    c, m_editor.estadoOrdem.le(
                           c, m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()))
                    .insereEncerramento(QStringLiteral("E"), data, shell::DataHoraServidor().date());
            } catch (const RecusaFechamento& r) {
                mostraRecusa(r);
            }
        }
    } else {
        // The date travels along because encerraReativa shows no date dialog when partial closing
        // is allowed. The result is not needed: a refusal has already been shown, and the list is
        // read again either way.
        m_editor.abaFechamento->encerraReativa(data);
    }
    abre();
    m_editor.abaInsumos->recalcula(false);
}

void TF_ProgramacaoOrdemProducaoDetalheEncerrar::btnExcluirClick() {
    // Without a current record there is no key to delete, so an empty list or a negative record
    // number ends the click before the question.
    if (Q_Encerramentos->isEmpty() || Q_Encerramentos->recNo() < 0)
        return;
    if (!ui::question(u8("Deseja Excluir o Encerramento?")))
        return;
    try {
        db::Connection& c = Q_Encerramentos->connection();
        RegrasFechamento(c, m_editor.estadoOrdem.le(
                                c, m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()))
            .excluiEncerramento(
                Q_Encerramentos->fieldByName(QStringLiteral("ID_TABELA_PCP_ENCERRAMENTO")).value(),
                shell::DataHoraServidor().date());
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
    }
    // Also runs after a refusal, so the list shows what is stored. The editor's state follows
    // because the deleted end may change what the order allows.
    abre();
    m_editor.atualizaEstado();
}

// ---------------------------------------------------------------------------------------------
// The tab

std::function<void(db::Connection&, const QVariant&, QChar)> AbaFechamento::FecharReabrirOP =
    [](db::Connection& c, const QVariant& id, QChar operacao) { fecharReabrirNaTela(c, id, operacao); };

// Prepares the queries, then the grids over them, then the hooks and buttons. The datasets have to
// come before the grade calls, which bind a model to each. Nothing is read here: the lists stay
// closed until carrega gives them an order.
AbaFechamento::AbaFechamento(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("AbaFechamento"));
    setToolTip(u8("Encerrar/Reativar Produção"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QHBoxLayout;
    btnEncerrar = new QToolButton(this);
    btnEncerrar->setObjectName(QStringLiteral("btnEncerrar"));
    btnEncerrar->setText(u8("&Encerrar Produção"));
    btnEncerrar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnEncerrar->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    btnConsumoInsumos = new QToolButton(this);
    btnConsumoInsumos->setObjectName(QStringLiteral("btnConsumoInsumos"));
    btnConsumoInsumos->setText(QStringLiteral("Consumo Insumos"));
    btnConsumoInsumos->setToolTip(QStringLiteral("Fechar/Reabri Consumo de Insumos"));
    barra->addWidget(btnEncerrar);
    barra->addWidget(btnConsumoInsumos);
    barra->addStretch(1);
    layout->addLayout(barra);

    // Production recorded by labels. Boxes are summed per product in the subselect, before the
    // join, so several boxes don't multiply an order item. Unit 'U' compares the box count, other
    // units the weight: 100 programmed and 80 produced leave 20, and 120 produced leave -20. A
    // product without a movement type counts as 'A'. A product of type 'M' joins this list once
    // its boxes have weight, and then appears in the manual list as well.
    Q_Automatico = novoDataSet();
    Q_Automatico->setSql(QStringList{
        "SELECT I.ID_ITEM_TABELA_PCP, P.CODIGO_PRODUTO, P.DESCRICAO,",
        "  CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN 'CX' ELSE 'KG' END AS UND,",
        "  COALESCE(I.DATA_PRODUCAO, I.DATA_ETIQUETA) AS DATA_PRODUCAO,",
        "  COALESCE(I.QUANTIDADE_PRODUZIR, 0) AS PROGRAMADO,",
        "  COALESCE(CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN CX.CAIXAS ELSE CX.PESO END, 0) AS PRODUZIDO,",
        "  COALESCE(I.QUANTIDADE_PRODUZIR, 0) - COALESCE(CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN "
        "CX.CAIXAS",
        "    ELSE CX.PESO END, 0) AS A_PRODUZIR, " + kProcesso + " AS PROCESSO",
        "FROM QELTA_PCP.ITEM_TABELA_PCP I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN (SELECT B.SEQUENCIAL_PRODUTO, COUNT(*) AS CAIXAS, SUM(B.PESO) AS PESO FROM "
        "QELTA_PCP.LOTE_ENTRADA B",
        "  WHERE B.ID_TABELA_PCP = :ID_TABELA_PCP AND B.PRODUCAO = 1 AND COALESCE(B.CANCELADO, 0) = 0",
        "  GROUP BY B.SEQUENCIAL_PRODUTO) CX ON CX.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PROCESSO PR ON PR.ID_PROCESSO = I.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = I.ID_PROCESSO",
        "WHERE I.ID_TABELA_PCP = :ID_TABELA_PCP",
        "  AND ((COALESCE(P.MOVIMENTACAO_PRODUCAO, 'A') = 'A' AND L.TIPO_PROCESSO <> 'B')",
        "       OR (P.MOVIMENTACAO_PRODUCAO = 'M' AND COALESCE(CX.PESO, 0) > 0))",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), I.ID_ITEM_TABELA_PCP",
    });
    // Items whose production is typed by hand: products of type 'M', and every product when the
    // line's process type is 'B'. The product key is selected without being shown because
    // beforePost passes it to the check.
    Q_Manual = novoDataSet();
    Q_Manual->setSql(QStringList{
        "SELECT I.ID_ITEM_TABELA_PCP, I.SEQUENCIAL_PRODUTO, P.CODIGO_PRODUTO, P.DESCRICAO,",
        "  CASE WHEN I.TIPO_UNIDADE_MEDIDA = 'U' THEN 'CX' ELSE 'KG' END AS UND,",
        "  I.QUANTIDADE_PRODUZIDA, I.PECAS_PRODUZIDAS, I.ID_TURNO_PRODUCAO, " + kProcesso + " AS PROCESSO,",
        "  'M' AS TIPO",
        "FROM QELTA_PCP.ITEM_TABELA_PCP I",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = I.ID_TABELA_PCP",
        "JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = I.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PROCESSO PR ON PR.ID_PROCESSO = I.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = I.ID_PROCESSO",
        "WHERE I.ID_TABELA_PCP = :ID_TABELA_PCP AND (P.MOVIMENTACAO_PRODUCAO = 'M' OR L.TIPO_PROCESSO = 'B')",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), I.ID_ITEM_TABELA_PCP",
    });
    // The statement is finished by the loop below, which adds one condition per editable column.
    // The IS NULL half is needed since NULL = NULL is not true in SQL. If a quantity was read as
    // NULL and another user stored 50, neither half holds and the row is not updated. A new
    // editable column belongs in the SET part and in the loop.
    Q_Manual->updateSql.modifySql = {
        QStringLiteral("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET QUANTIDADE_PRODUZIDA = :QUANTIDADE_PRODUZIDA, "
                       "PECAS_PRODUZIDAS = :PECAS_PRODUZIDAS, ID_TURNO_PRODUCAO = :ID_TURNO_PRODUCAO"),
        QStringLiteral("WHERE ID_ITEM_TABELA_PCP = :OLD_ID_ITEM_TABELA_PCP")};
    // Only over what was read: a quantity another user typed meanwhile is not put back.
    for (const char* coluna : {"QUANTIDADE_PRODUZIDA", "PECAS_PRODUZIDAS", "ID_TURNO_PRODUCAO"})
        Q_Manual->updateSql.modifySql << QStringLiteral("  AND (%1 = :OLD_%1 OR (%1 IS NULL AND :OLD_%1 IS NULL))")
                                             .arg(QLatin1String(coluna));
    // The items tab holds the same rows: it reads them again, so that its next save starts from
    // the quantity written here.
    Q_Manual->afterPost = [this](db::DataSet&) {
        // Only an items tab already opened is read again; an inactive one has no rows that could
        // be out of date.
        if (m_editor.abaItens && m_editor.abaItens->Q_ItemTabelaPCP->active())
            m_editor.abaItens->abre();
    };
    // Raw material weighed for the order, one row per process, product and unit. The inner join to
    // the weighings leaves out what has none, while the left join to the product keeps a weighing
    // whose product is not found, with empty code and description.
    Q_Consumido = novoDataSet();
    Q_Consumido->setSql(QStringList{
        "SELECT " + kProcesso +
            " AS PROCESSO, P.CODIGO_PRODUTO, P.DESCRICAO, O.CODIGO_UNIDADE_MEDIDA AS UND,",
        "  SUM(PD.PESO) AS CONSUMIDO",
        "FROM QELTA_PCP.ORDEM_PRODUCAO O",
        "JOIN QELTA_PCP.TABELA_PCP T ON T.ID_TABELA_PCP = O.ID_TABELA_PCP",
        "JOIN QELTA_PEC.PESAGEM_DESOSSA PD ON PD.ID_ORDEM_PRODUCAO = O.ID_ORDEM_PRODUCAO",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = O.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PROCESSO PR ON PR.ID_PROCESSO = O.ID_PROCESSO",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON LP.ID_LINHA_PRODUCAO = T.ID_LINHA_PRODUCAO",
        "  AND LP.ID_PROCESSO = O.ID_PROCESSO",
        "WHERE O.ID_TABELA_PCP = :ID_TABELA_PCP",
        "GROUP BY LP.SEQUENCIA, PR.ID_PROCESSO, PR.DESCRICAO, P.CODIGO_PRODUTO, P.DESCRICAO, "
        "O.CODIGO_UNIDADE_MEDIDA",
        "ORDER BY COALESCE(LP.SEQUENCIA, 0), P.CODIGO_PRODUTO",
    });
    // One list of names serves the three datasets, though each selects only some of them. Weights
    // and quantities show three decimals; pieces are counted whole and get their own format below.
    for (db::DataSet* ds : {Q_Automatico.get(), Q_Manual.get(), Q_Consumido.get()})
        for (const char* c : {"PROGRAMADO", "PRODUZIDO", "A_PRODUZIR", "QUANTIDADE_PRODUZIDA", "CONSUMIDO"})
            ds->setDisplayFormat(QLatin1String(c), QStringLiteral(",0.000"));
    Q_Manual->setDisplayFormat(QStringLiteral("PECAS_PRODUZIDAS"), QStringLiteral(",0"));

    pcFechamento = new QTabWidget(this);
    pcFechamento->setObjectName(QStringLiteral("pcFechamento"));
    auto* produzidos = new QWidget;
    auto* pl = new QVBoxLayout(produzidos);
    auto* divisor = new QSplitter(Qt::Vertical, produzidos);
    gbManual = new QGroupBox(QStringLiteral("Manual"), divisor);
    auto* ml = new QVBoxLayout(gbManual);
    cxGridManual = grade(gbManual, "cxGridManual", m_manual, *Q_Manual, false);
    ml->addWidget(cxGridManual, 1);
    cxGridRendimento = new QTableWidget(0, 6, gbManual);
    cxGridRendimento->setObjectName(QStringLiteral("cxGridRendimento"));
    cxGridRendimento->setHorizontalHeaderLabels({u8("Código"), u8("Descrição"), QStringLiteral("Tipo"),
                                                 QStringLiteral("Quantidade Produzida"),
                                                 u8("Peças Produzidas"), QStringLiteral("Und")});
    cxGridRendimento->verticalHeader()->hide();
    cxGridRendimento->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ml->addWidget(cxGridRendimento);
    gbAutomatico = new QGroupBox(u8("Automático"), divisor);
    auto* al = new QVBoxLayout(gbAutomatico);
    cxGridAutomatico = grade(gbAutomatico, "cxGridAutomatico", m_automatico, *Q_Automatico, true);
    al->addWidget(cxGridAutomatico);
    // The order of these two calls puts the manual group on top, and setSizes follows it: 150 to
    // 300 gives the manual group about a third of the height.
    divisor->addWidget(gbManual);
    divisor->addWidget(gbAutomatico);
    divisor->setSizes({150, 300});
    pl->addWidget(divisor);
    pcFechamento->addTab(produzidos, QStringLiteral("Itens Produzidos"));
    cxGridConsumido = grade(pcFechamento, "cxGridConsumido", m_consumido, *Q_Consumido, true);
    pcFechamento->addTab(cxGridConsumido, u8("Matéria-Prima Consumida"));
    layout->addWidget(pcFechamento, 1);

    // Manual rows: typed ones blue, a selected row white on dark blue.
    cxGridManual->setItemDelegate(new framework::TCoresGrade(
        [](QStyleOptionViewItem& option, const QModelIndex&) {
            framework::TCoresGrade::selecaoAzul(option);
            option.palette.setColor(QPalette::Text, Qt::blue);
        },
        cxGridManual));
    // Checks a typed row before it is written. On a refusal the message comes first, then cancel
    // restores the values that were read, and db::Abort keeps the post from going on; without the
    // throw the hook would return normally and the refused post would continue. The shift flag
    // uses the same setting that hides or shows the shift column in carrega, so the check and the
    // grid agree on whether a shift applies.
    Q_Manual->beforePost = [this](db::DataSet& ds) {
        try {
            RegrasFechamento(ds.connection(),
                             m_editor.estadoOrdem.le(
                                 ds.connection(),
                                 m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()))
                .verificaProducaoManual(
                    ds.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value(),
                    ds.fieldByName(QStringLiteral("QUANTIDADE_PRODUZIDA")).value(),
                    ds.fieldByName(QStringLiteral("PECAS_PRODUZIDAS")).value(),
                    ds.fieldByName(QStringLiteral("ID_TURNO_PRODUCAO")).value(),
                    numero(m_editor.quadro()->linha(QStringLiteral("UTILIZA_TURNO_PRODUCAO"))) == 1);
        } catch (const RecusaFechamento& r) {
            mostraRecusa(r);
            ds.cancel();
            cxGridManual->setFocus();
            throw db::Abort();
        }
    };
    // Exceptions can leave these handlers, db::Abort from a refused manual row among them, and Qt
    // does not support one passing through signal delivery. Further buttons should be connected
    // through ui::guard as well.
    connect(btnEncerrar, &QToolButton::clicked, this, ui::guard([this] { btnEncerrarClick(); }));
    connect(btnConsumoInsumos, &QToolButton::clicked, this, ui::guard([this] { btnConsumoInsumosClick(); }));
}

AbaFechamento::~AbaFechamento() {
    // The body runs ahead of the members' destruction and of QWidget deleting the grids, so the
    // lists close while their models still exist.
    for (db::DataSet* ds : {Q_Automatico.get(), Q_Manual.get(), Q_Consumido.get()})
        if (ds)
            ds->close();
}

// True when the setting lets an order be ended in parts. It chooses the dialog in btnEncerrarClick
// and the source of the end date in encerraReativa, so both must keep using this one test.
bool AbaFechamento::parcial() const {
    return numero(m_editor.quadro()->linha(QStringLiteral("PERMITE_FECHAR_OP_ELABORACAO"))) != 0;
}

// Reads all lists for the header's current order and can be called repeatedly, since each dataset
// is closed before it gets the new key. An unsaved manual row should be posted before the call, as
// encerraReativa does.
void AbaFechamento::carrega() {
    const QVariant id = m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    for (db::DataSet* ds : {Q_Automatico.get(), Q_Manual.get(), Q_Consumido.get()}) {
        ds->close();
        ds->setParam(QStringLiteral("ID_TABELA_PCP"), id);
        ds->open();
    }
    apoio::mostraColunas(cxGridAutomatico, m_automatico, *Q_Automatico,
                         {{"CODIGO_PRODUTO", "Produto"},
                          {"DESCRICAO", "Descrição"},
                          {"UND", "Und"},
                          {"DATA_PRODUCAO", "Data Etiqueta / Produção"},
                          {"PROGRAMADO", "Programado"},
                          {"PRODUZIDO", "Produzido"},
                          {"A_PRODUZIR", "A Produzir"},
                          {"PROCESSO", "Processo"}});
    apoio::mostraColunas(cxGridManual, m_manual, *Q_Manual,
                         {{"CODIGO_PRODUTO", "Código"},
                          {"DESCRICAO", "Descrição"},
                          {"UND", "Und"},
                          {"QUANTIDADE_PRODUZIDA", "Quantidade Produzida"},
                          {"PECAS_PRODUZIDAS", "Peças Produzidas"},
                          {"PROCESSO", "Processo"},
                          {"ID_TURNO_PRODUCAO", "Turno Produção"}});
    // The shift column appears only when the setting is exactly 1, the same comparison beforePost
    // makes.
    cxGridManual->setColumnHidden(
        Q_Manual->fieldIndex(QStringLiteral("ID_TURNO_PRODUCAO")),
        numero(m_editor.quadro()->linha(QStringLiteral("UTILIZA_TURNO_PRODUCAO"))) != 1);
    apoio::mostraColunas(cxGridConsumido, m_consumido, *Q_Consumido,
                         {{"PROCESSO", "Processo"},
                          {"CODIGO_PRODUTO", "Produto"},
                          {"DESCRICAO", "Descrição"},
                          {"UND", "Und"},
                          {"CONSUMIDO", "Consumido"}});
    // Yields are not a dataset: the rules return them as a list, which is copied into a plain
    // table without editing.
    const auto rendimentos =
        RegrasFechamento(Q_Manual->connection(), m_editor.estadoOrdem.le(Q_Manual->connection(), id))
            .rendimentos();
    cxGridRendimento->setRowCount(int(rendimentos.size()));
    for (int r = 0; r < rendimentos.size(); ++r) {
        const auto& y = rendimentos[r];
        // The texts must follow the order of the table's header labels. With the Brazilian format
        // 1234.5 becomes 1.234,500 as a quantity, and pieces carry no decimals.
        const QStringList valores{
            y.codigo,
            y.descricao,
            y.tipo,
            QLocale(QLocale::Portuguese, QLocale::Brazil).toString(y.quantidade, 'f', 3),
            QLocale(QLocale::Portuguese, QLocale::Brazil).toString(y.pecas, 'f', 0),
            QStringLiteral("KG")};
        for (int c = 0; c < valores.size(); ++c) {
            // The table takes ownership of the item, and setItem deletes the one a previous
            // carrega left in the cell.
            auto* item = new QTableWidgetItem(valores[c]);
            item->setForeground(QColor(0, 128, 0));
            cxGridRendimento->setItem(r, c, item);
        }
    }
    cxGridRendimento->setVisible(!rendimentos.isEmpty());
    // Only the groups with rows show; "Automático" fills the page without manual rows.
    const bool manuais = !Q_Manual->isEmpty() || !rendimentos.isEmpty();
    // Yields alone are enough to show the manual group, because their table sits inside it. With
    // no rows anywhere manuais is false, so the automatic group shows empty and the page is never
    // blank.
    gbManual->setVisible(manuais);
    gbAutomatico->setVisible(!Q_Automatico->isEmpty() || !manuais);
    pcFechamento->setCurrentIndex(0);
}

// Only the manual grid switches; the other two were created read-only and stay so.
void AbaFechamento::habilita(bool manualEditavel) {
    m_manual->setReadOnly(!manualEditavel);
}

// Brings the header in line with the database and leaves it in edit mode. The key is taken first
// because refresh may move the current record, and locate needs it to return to the same order. A
// pending edit is discarded by cancel, so changes that must survive have to be stored before the
// call, as encerraReativa does.
void AbaFechamento::releCabecalho() {
    db::DataSet& cab = *m_editor.MainTable;
    const QVariant id = cab.fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    if (cab.state() == db::DataSet::State::Edit || cab.state() == db::DataSet::State::Insert)
        cab.cancel();
    cab.refresh();
    cab.locate(QStringLiteral("ID_TABELA_PCP"), id);
    cab.edit();
}

// With partial closing the dialog handles everything, starting from the server's date; otherwise
// the tab ends or reactivates directly. The editor's state is refreshed in both cases, even if the
// user gave up, since the dialog may have inserted or deleted ends.
void AbaFechamento::btnEncerrarClick() {
    if (parcial()) {
        TF_ProgramacaoOrdemProducaoDetalheEncerrar dialogo(m_editor, this);
        dialogo.edtDataEncerramento->setDate(shell::DataHoraServidor().date());
        dialogo.abre();
        ui::messages().execModal(dialogo);
    } else {
        encerraReativa();
    }
    m_editor.atualizaEstado();
}

// Ends or reactivates the order and returns true only when that was done; a refusal or a cancelled
// question returns false. The date argument counts only with partial closing, otherwise the user
// is asked for one.
bool AbaFechamento::encerraReativa(const QDate& dataEscolhida) {
    db::DataSet& cab = *m_editor.MainTable;
    db::Connection& c = cab.connection();
    const QVariant id = cab.fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    const QDate hoje = shell::DataHoraServidor().date();
    // The header is stored first: the end is written on the stored order.
    if (cab.state() == db::DataSet::State::Edit || cab.state() == db::DataSet::State::Insert) {
        m_editor.Grava();
        cab.edit();
    }
    // Posts the manual row still being typed, so that the rules count it. This stands outside the
    // try below: if beforePost refuses the row, db::Abort leaves the method and nothing is ended.
    if (Q_Manual->state() == db::DataSet::State::Edit)
        Q_Manual->post();
    // Read after the header was stored.
    RegrasFechamento regras(c, EstadoOrdem::le(c, id));
    // The button's caption decides the direction. Whoever changes the text must keep this literal,
    // ampersand included, or the click would reactivate instead of end.
    const bool encerrar = btnEncerrar->text() == u8("&Encerrar Produção");
    // External processing: every returned item says how it is consumed before production ends.
    if (encerrar && m_editor.beneficiamentoVisivel()) {
        // The pending returned item is saved first because verificaTiposRetorno works from the
        // connection and the order's key, not from the grid. gravaPendente shows its own message,
        // so a false result just stops here.
        if (!m_editor.abaBeneficiamento->gravaPendente(*m_editor.abaBeneficiamento->Q_ItensRetorno))
            return false;
        try {
            RegrasBeneficiamento(c, id).verificaTiposRetorno();
        } catch (const RecusaRegra& r) {
            apoio::interacao().recusa(r);
            return false;
        }
    }
    try {
        // Reactivation asks no question. The audit entry is written after reativa, so a refused
        // one leaves no record.
        if (!encerrar) {
            regras.reativa(hoje);
            shell::GravaLogAuditoria(u8("(Reativação) - Ordem de Produção: ") + db::valueText(id),
                                     QStringLiteral("UPDATE"), QStringLiteral("F_ProgramacaoOrdemProducao"));
        } else {
            try {
                // Checked before the user is asked anything, so nobody confirms a date for an
                // order that can't be ended.
                regras.verificaEncerrar();
            } catch (const RecusaFechamento&) {
                // Ended elsewhere: the editor follows the stored order.
                if (regras.ordem().situacao == QLatin1String("C") &&
                    !vazio(regras.ordem().dataEncerramento)) {
                    // Situation "C" with an end date means the order is already ended while this
                    // editor still offered to end it. The user gets an information message instead
                    // of the refusal, and the tab reloads. Any other refusal is rethrown to the
                    // outer catch, which shows it.
                    mostraRecusa(RecusaFechamento(u8("Operação não permitida! A Ordem de Produção >> ") +
                                                      db::valueText(id) +
                                                      u8(" << ja está encerrada. Por favor, verifique!"),
                                                  TipoMensagem::Informacao));
                    releCabecalho();
                    m_editor.abaInsumos->recalcula(false);
                    carrega();
                    m_editor.atualizaEstado();
                    return false;
                }
                throw;
            }
            // With partial closing the date was chosen in that dialog. Otherwise the user
            // confirms, then sees the date proposed by the rules, locked when alteravel is false.
            // Giving up at either point returns before anything is written.
            QDate data = dataEscolhida;
            if (!parcial()) {
                if (!ui::question(u8("Deseja Encerrar a Ordem de Produção? ")))
                    return false;
                TF_ProgramacaoOrdemProducaoDetalheEncerramento dialogo(this);
                const auto [proposta, alteravel] = regras.dataProposta(hoje);
                dialogo.prepara(proposta, alteravel);
                ui::messages().execModal(dialogo);
                if (!dialogo.vConfirma)
                    return false;
                data = dialogo.data();
            }
            // The samples a slaughter destination asks for are chosen, and must be collected first.
            regras.verificaPermissao();
            // Has to stay ahead of encerra, as does the permission check: a refusal from either
            // jumps to the catch with the order still open.
            verificaAmostras(c, id);
            regras.encerra(data, hoje, RegrasFechamento::QuemEncerra::Editor);
            shell::GravaLogAuditoria(u8("(Encerramento) - Ordem de Produção: ") + db::valueText(id),
                                     QStringLiteral("UPDATE"), QStringLiteral("F_ProgramacaoOrdemProducao"));
        }
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        return false;
    }
    // The header comes first, because the tabs and lists that follow take the order from
    // MainTable; the editor's state comes last, when everything it may look at is current.
    releCabecalho();
    m_editor.abaItens->abre();
    m_editor.abaInsumos->abre();
    carrega();
    m_editor.atualizaEstado();
    return true;
}

// The rules either refuse or return a date and a second value for the consumption screen. The date
// is passed as both ends of the period, so the screen opens on that single day. The header is read
// again afterwards, because the work done there may have changed the order.
void AbaFechamento::btnConsumoInsumosClick() {
    db::DataSet& cab = *m_editor.MainTable;
    const QVariant id = cab.fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    std::pair<QDate, QVariant> destino;
    try {
        destino = RegrasFechamento(cab.connection(), m_editor.estadoOrdem.le(cab.connection(), id))
                      .consumoInsumos();
    } catch (const RecusaFechamento& r) {
        mostraRecusa(r);
        return;
    }
    TF_ConsumoInsumosOrdemProducao consumo(this);
    consumo.ExibeConsumoDentroOP(destino.first, destino.first, numero(destino.second),
                                 numero(cab.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO")).value()),
                                 numero(id));
    releCabecalho();
    m_editor.atualizaEstado();
}

// Closes or reopens the order according to the caption's first word; with any other caption the
// click does nothing. The work goes through FecharReabrirOP, a replaceable function that receives
// 'F' or 'R'. If it is empty, the step is skipped and only the reload runs.
void AbaFechamento::B_FecharClick() {
    db::DataSet& cab = *m_editor.MainTable;
    const QVariant id = cab.fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    const QString legenda = m_editor.B_Fechar->text();
    const bool fechar = legenda.startsWith(QStringLiteral("&Fechar"));
    if (!fechar && !legenda.startsWith(QStringLiteral("&Reabrir")))
        return;
    const QString pergunta = fechar ? QStringLiteral("Deseja Fechar a Ordem de Produção %1 ?")
                                    : QStringLiteral("Deseja Reabrir a Ordem de Produção %1 ?");
    if (!ui::question(pergunta.arg(db::valueText(id))))
        return;
    if (FecharReabrirOP) {
        try {
            FecharReabrirOP(cab.connection(), id, fechar ? QLatin1Char('F') : QLatin1Char('R'));
        } catch (const std::exception& e) {
            // A failed close is shown and the method goes on to reload the stored order. A failed
            // reopening is passed to the caller, so the reload below doesn't run.
            if (!fechar)
                throw;
            ui::error(QStringLiteral("Erro: ") + QString::fromUtf8(e.what()));
        }
    }
    releCabecalho();
    m_editor.abaInsumos->abre();
    m_editor.atualizaEstado();
}

} // namespace qelta::scheduling
