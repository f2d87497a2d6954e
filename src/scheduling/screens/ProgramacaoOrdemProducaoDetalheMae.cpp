/*
 * Edits one mother production order and shows what its linked orders add up to. novaMae and
 * abreMae fill the header and the line's settings, then call atualizaRelacionadas, which lists the
 * linked orders and calls habilitaCampos to set locks, tabs and grouping. atualizaGrids comes last
 * because it asks which tabs are visible. idMae is the shared key: 0 until grava creates the
 * mother, and linking needs it stored. Adding or removing an order ends with the same two
 * refreshes, so the locks follow the links.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMae.h"

#include "framework/GradeAgrupada.h"
#include "framework/PesquisaGlobal5.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/CopiaOrdem.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoCopiar.h"
#include "scheduling/rules/ResumoOrdemMae.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

namespace qelta::scheduling {

namespace {

// The object name is set next to the parent so the field can be found by name. Read-only here
// still lets the user select and copy the text; edLinha is additionally disabled by the
// constructor.
QLineEdit* campo(QWidget* parent, const char* name, bool somenteLeitura = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(somenteLeitura);
    return e;
}

// Gives the extra condition for process types D and M and an empty string for the others, whose
// families are then searched without regard to type. The clause carries the :tipo placeholder, so
// whoever appends it must also bind that parameter, as edFamiliaExit does.
QString sqlFamilia(const QString& tipoProcesso) {
    return tipoProcesso == QLatin1String("D") || tipoProcesso == QLatin1String("M")
               ? QStringLiteral(" AND TIPO_PROCESSO = :tipo")
               : QString();
}

using framework::ColunaGrade;

// Fills the column positionally, so the order of the values must follow the declaration of
// ColunaGrade. Titles are read as UTF-8 because they hold accents, while field names and formats
// are plain ASCII. The helpers below start from this neutral column and change what differs.
ColunaGrade col(const char* campo, const char* titulo, const char* formato = "") {
    return {QLatin1String(campo), QString::fromUtf8(titulo), QLatin1String(formato), {}, false, false, {}};
}
// Hidden columns still carry data: the process columns built this way are the ones habilitaCampos
// groups by.
ColunaGrade oculta(const char* campo, const char* titulo) {
    ColunaGrade c = col(campo, titulo);
    c.oculta = true;
    return c;
}
ColunaGrade marca(const char* campo, const char* titulo, const char* banda = "") {
    ColunaGrade c = col(campo, titulo);
    c.marca = true;
    c.banda = QString::fromUtf8(banda);
    return c;
}
// Takes the column by value and returns the changed copy, so calls can be nested inside a list.
// Columns meant to share a heading must be given the same band text.
ColunaGrade naBanda(ColunaGrade c, const char* banda) {
    c.banda = QString::fromUtf8(banda);
    return c;
}

// The raw material and leftovers summaries; leftovers have no consumed quantity.
QVector<ColunaGrade> colunasMateria(bool sobra) {
    // With sobra false the list has 16 columns, with true 15, because the consumed quantity is
    // left out. The hidden process column must stay in both lists, as habilitaCampos groups both
    // grids by DESCRICAO_PROCESSO.
    QVector<ColunaGrade> c{col("CODIGO_PRODUTO", "Código"), col("DESCRICAO_PRODUTO", "Descrição Produto"),
                           col("QUANTIDADE", "Quantidade", ",0")};
    if (!sobra)
        c << col("QTDE_CONSUMIDA", "Qtde Consumida", ",0");
    c << col("CODIGO_UNIDADE_MEDIDA", "Und.") << marca("IGNORA_PESAGEM_CONFERENCIA", "Ignorar Pesagem")
      << marca("IGNORA_LEITURA_ETIQUETA", "Ignorar Leitura") << col("DESCRICAO_LOTE", "Descrição Lote")
      << col("DESCRICAO_PROCEDENCIA", "Procedência") << col("DATA_ABATE", "Data Abate", "dd/mm/yyyy")
      << col("PLACA", "Placa") << col("OBSERVACAO_REDUZIDA", "Observação")
      << col("ID_RECEPCAO_PRODUTO", "Código Recepção") << col("NOME_FORNECEDOR", "Fornecedor")
      << col("PECUARISTA_GRID", "Pecuarista") << oculta("DESCRICAO_PROCESSO", "Processo");
    return c;
}

QVector<ColunaGrade> colunasItens() {
    // The three sales order columns and the four shift marks stand next to their neighbours of the
    // same band. DESCRICAO_PROCESSO is hidden but needed for grouping by process.
    return {col("CODIGO_PRODUTO", "Produto"),
            col("NOME_PRODUTO", "Descrição"),
            col("UNIDADE_MEDIDA", "Und"),
            naBanda(col("ID_ORDEM_VENDA", "Ordem Venda"), "Ordem de Venda"),
            naBanda(col("TOTAL_ALOCADO", "Programado", ",0.000"), "Ordem de Venda"),
            naBanda(col("SALDO_CONTRATO", "A Programar", ",0.000"), "Ordem de Venda"),
            col("QUANTIDADE_PRODUZIR", "Quantidade", ",0.000"),
            col("QUANTIDADE_PRODUZIDA", "Qtde Produzida", ",0.000"),
            col("SIF", "SIF"),
            marca("TURNO1", "1o.", "Turno"),
            marca("TURNO2", "2o.", "Turno"),
            marca("TURNO3", "3o.", "Turno"),
            marca("TURNO4", "4o.", "Turno"),
            oculta("DESCRICAO_PROCESSO", "Processo")};
}

QVector<ColunaGrade> colunasInsumos() {
    // The process field is called PROCESSO here, not DESCRICAO_PROCESSO as in the other summaries,
    // which is why habilitaCampos groups this grid in a separate call.
    return {col("DESCRICAO_MATERIAL", "Descrição"),
            col("CODIGO_UNIDADE_MEDIDA", "Und"),
            col("ESPECIE", "Espécie"),
            marca("DESCARTAR", "Descartar"),
            marca("REQUISICAO", "Requisição"),
            col("CONSUMO_PREVISTO", "Consumo Previsto", ",0.00000"),
            col("CONSUMO_TEORICO", "Consumo Teórico", ",0.00000"),
            col("CONSUMO_REAL", "Consumo Real", ",0.00000"),
            oculta("PROCESSO", "Processo"),
            oculta("DESCRICAO_PRODUTO", "Produto"),
            oculta("PERMITE_ALTERACAO", "Permite Alteração"),
            oculta("ORIGEM", "Origem")};
}

QVector<ColunaGrade> colunasEscala() {
    // Built apart from the list because it is the one column with a sum format. The date formats
    // of these columns are not in Qt notation: in Qt, mm would mean minutes, so they can't be
    // exchanged with the formats given to toString elsewhere.
    ColunaGrade quantidade = col("QUANTIDADE", "Quantidade");
    quantidade.soma = QStringLiteral(",0.00");
    return {col("SEQUENCIA", "Sequência"),
            col("NUMERO_LOTE", "Lote"),
            col("CURRAL", "Curral"),
            col("ID_ORDEM_COMPRA_GADO", "O.C."),
            col("PECUARISTA", "Pecuarista"),
            col("OBSERVACAO", "Observação"),
            col("ESPECIE", "Espécie"),
            quantidade,
            col("RASTREADO", "Rastreado"),
            col("DESTINO", "Destino"),
            col("PREVISAO_INICIO", "Previsão Início", "dd/mm/yyyy hh:nn")};
}

} // namespace

TF_ProgramacaoOrdemProducaoDetalheMae::TF_ProgramacaoOrdemProducaoDetalheMae(QWidget* parent)
    : TFilter5(parent) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheMae"));
    setWindowTitle(QStringLiteral("Ordem de Produção Mãe"));
    auto* form = new QFormLayout;
    edMae = campo(ClientArea, "edMae", true);
    edDataCriacao = campo(ClientArea, "edDataCriacao", true);
    edUsuarioCriacao = campo(ClientArea, "edUsuarioCriacao", true);
    form->addRow(QStringLiteral("OP Mãe"), edMae);
    form->addRow(QStringLiteral("Data Criação"), edDataCriacao);
    form->addRow(QStringLiteral("Usuário Criação"), edUsuarioCriacao);
    auto* linha = new QHBoxLayout;
    edLinha = campo(ClientArea, "edLinha", true);
    // Disabled as well as read-only: the line comes from novaMae or abreMae and is not chosen on
    // this screen.
    edLinha->setEnabled(false);
    edLinha->setMaximumWidth(90);
    lbLinha = new QLabel(ClientArea);
    linha->addWidget(edLinha);
    linha->addWidget(lbLinha, 1);
    form->addRow(QStringLiteral("Linha"), linha);
    auto* familia = new QHBoxLayout;
    edFamilia = campo(ClientArea, "edFamilia");
    edFamilia->setMaximumWidth(90);
    b_familia = new QToolButton(ClientArea);
    b_familia->setObjectName(QStringLiteral("b_familia"));
    b_familia->setText(QStringLiteral("..."));
    lbFamilia = new QLabel(ClientArea);
    familia->addWidget(edFamilia);
    familia->addWidget(b_familia);
    familia->addWidget(lbFamilia, 1);
    form->addRow(QStringLiteral("Família"), familia);
    edDescricao = campo(ClientArea, "edDescricao");
    edProgramacao = campo(ClientArea, "edProgramacao");
    // Each 9 requires a digit, the slashes are fixed, and the part after the semicolon makes the
    // underscore the sign for a blank position. The date is read back and written through the
    // helpers of the copy screen, not by parsing the text here.
    edProgramacao->setInputMask(QStringLiteral("99/99/9999;_"));
    edProgramacao->setMaximumWidth(110);
    form->addRow(QStringLiteral("Descrição"), edDescricao);
    form->addRow(QStringLiteral("Programação"), edProgramacao);
    ClientLayout->addLayout(form);

    PageControl1 = new QTabWidget(ClientArea);
    // Created without a parent; addTab further down hands the page to the tab widget, which then
    // owns it.
    auto* aba = new QWidget;
    auto* v = new QVBoxLayout(aba);
    auto* botoes = new QHBoxLayout;
    btnAddOP = new QToolButton(aba);
    btnAddOP->setObjectName(QStringLiteral("btnAddOP"));
    btnAddOP->setText(QStringLiteral("Inclui Item"));
    btnExcluiOP = new QToolButton(aba);
    btnExcluiOP->setObjectName(QStringLiteral("btnExcluiOP"));
    btnExcluiOP->setText(QStringLiteral("Exclui Item"));
    botoes->addWidget(btnAddOP);
    botoes->addWidget(btnExcluiOP);
    botoes->addStretch(1);
    v->addLayout(botoes);
    gridOps = new QTableWidget(0, 4, aba);
    gridOps->setObjectName(QStringLiteral("gridOps"));
    gridOps->setHorizontalHeaderLabels({QStringLiteral("OP"), QStringLiteral("Descrição"),
                                        QStringLiteral("Programação"), QStringLiteral("Família")});
    // The table is a list to choose from, not to type in. Whole-row, single selection gives
    // btnExcluiOPClick one current row to act on.
    gridOps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridOps->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridOps->setSelectionMode(QAbstractItemView::SingleSelection);
    gridOps->verticalHeader()->hide();
    gridOps->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    v->addWidget(gridOps, 1);
    PageControl1->addTab(aba, QStringLiteral("OPs Relacionadas"));
    // The grid pointer is taken by reference so that the member itself is set. The calls below fix
    // the tab order after the related orders, which stay at index 0, the page both opening methods
    // select.
    const auto resumo = [this](framework::TGradeAgrupada*& g, const char* name, const char* caption,
                               const QVector<ColunaGrade>& colunas) {
        g = new framework::TGradeAgrupada;
        g->setObjectName(QLatin1String(name));
        g->setColunas(colunas);
        PageControl1->addTab(g, QString::fromUtf8(caption));
    };
    resumo(gridMateriaPrima, "gridMateriaPrima", "Matéria-Prima", colunasMateria(false));
    resumo(gridEscalaAbate, "gridEscalaAbate", "Escala de Abate", colunasEscala());
    resumo(gridSobras, "gridSobras", "Sobras", colunasMateria(true));
    resumo(gridItens, "gridItens", "Itens a Produzir", colunasItens());
    resumo(gridInsumos, "gridInsumos", "Outros Insumos", colunasInsumos());
    ClientLayout->addWidget(PageControl1, 1);
    resize(900, 560);

    // The handlers throw db::Abort to stop an action, and Qt does not support exceptions leaving a
    // slot, so these connections go through ui::guard. editingFinished comes on Enter and on loss
    // of focus, not when the text is set by code.
    connect(edFamilia, &QLineEdit::editingFinished, this, ui::guard([this] { edFamiliaExit(); }));
    connect(b_familia, &QToolButton::clicked, this, ui::guard([this] { b_familiaClick(); }));
    connect(btnAddOP, &QToolButton::clicked, this, ui::guard([this] { btnAddOPClick(); }));
    connect(btnExcluiOP, &QToolButton::clicked, this, ui::guard([this] { btnExcluiOPClick(); }));
}

void TF_ProgramacaoOrdemProducaoDetalheMae::novaMae(const QVariant& empresa, const QVariant& idLinha,
                                                    const QString& descricaoLinha,
                                                    const QString& tipoProcesso) {
    // Zero marks a mother that is not stored yet; grava tests it to choose between creating and
    // updating. It must be reset before atualizaRelacionadas, which searches the linked orders by
    // this number.
    idMae = 0;
    m_empresa = empresa;
    m_idLinha = idLinha;
    m_tipoProcesso = tipoProcesso;
    // Read here because the caller passes the process type but not this setting, and
    // habilitaCampos needs both to choose tabs and grouping. It therefore has to be known before
    // atualizaRelacionadas runs.
    m_possuiEtapas = shell::Data_Base()
                         .execute(QStringLiteral("SELECT POSSUI_ETAPAS_PRODUCAO FROM "
                                                 "QELTA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :l"),
                                  {{QStringLiteral("l"), idLinha}})
                         .scalar();
    edLinha->setText(db::valueText(idLinha));
    lbLinha->setText(descricaoLinha);
    edUsuarioCriacao->setText(shell::UsuarioAtual());
    edDataCriacao->setText(shell::DataHoraServidor().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    // The order matters: this call ends in habilitaCampos, which shows or hides the tabs, and
    // atualizaGrids then reads the slaughter schedule only if its tab is visible. vTipo is read
    // there too, so it must be set before the mother is opened.
    atualizaRelacionadas();
    PageControl1->setCurrentIndex(0);
    atualizaGrids();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::abreMae(double id) {
    // One query brings the mother, its line and its family. The family is left-joined so that a
    // mother without one still opens, and the descriptions of line and family get aliases because
    // M.* already contains a DESCRICAO.
    const db::ResultSet m = shell::Data_Base().execute(
        QStringLiteral(
            "SELECT M.*, L.DESCRICAO AS DESCRICAO_LINHA, L.TIPO_PROCESSO, L.POSSUI_ETAPAS_PRODUCAO, "
            "F.CODIGO_FAMILIA, F.DESCRICAO AS "
            "DESCRICAO_FAMILIA "
            "FROM QELTA_PCP.TABELA_PCP_MAE M JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = "
            "M.ID_LINHA_PRODUCAO "
            "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = M.ID_FAMILIA WHERE M.ID_TABELA_PCP_MAE = :id"),
        {{QStringLiteral("id"), id}});
    // Checked before a member is touched, so an unknown number leaves the screen as it was.
    if (m.empty())
        throw db::UserError(QStringLiteral("OP Mãe %1 não encontrada!").arg(id));
    const auto v = [&](const char* c) { return m.value(0, QLatin1String(c)); };
    idMae = id;
    m_empresa = v("CODIGO_EMPRESA");
    m_idLinha = v("ID_LINHA_PRODUCAO");
    m_tipoProcesso = v("TIPO_PROCESSO").toString();
    m_possuiEtapas = v("POSSUI_ETAPAS_PRODUCAO");
    // The id is kept for storing and comparing, while the field shows the family's code.
    // edFamiliaExit keeps the two in step when the user types another code.
    idFamilia = v("ID_FAMILIA");
    edMae->setText(db::valueText(id));
    edLinha->setText(db::valueText(m_idLinha));
    lbLinha->setText(v("DESCRICAO_LINHA").toString());
    edFamilia->setText(db::valueText(v("CODIGO_FAMILIA")));
    lbFamilia->setText(v("DESCRICAO_FAMILIA").toString());
    edDescricao->setText(v("DESCRICAO").toString());
    const QDateTime programacao = db::normalized(v("DATA_PROGRAMACAO")).toDateTime();
    TF_ProgramacaoOrdemProducaoCopiar::defineData(edProgramacao, programacao.date());
    edUsuarioCriacao->setText(v("USUARIO_CRIACAO").toString());
    edDataCriacao->setText(
        db::normalized(v("DATA_CRIACAO")).toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    // Same order as in novaMae: links and tab visibility first, summaries after.
    atualizaRelacionadas();
    PageControl1->setCurrentIndex(0);
    atualizaGrids();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::habilitaCampos(bool habilita) {
    // The three widgets are locked together, since the lookup button could otherwise change a
    // family whose field is closed. The description is left out and can be edited even when orders
    // are linked.
    for (QWidget* w : std::initializer_list<QWidget*>{edFamilia, b_familia, edProgramacao})
        w->setEnabled(habilita);
    // Visibility and grouping depend on the line alone, not on the argument. The slaughter
    // schedule and raw material tabs get opposite values, so one of the two is shown.
    const resumo_mae::Abas abas = resumo_mae::abas(m_tipoProcesso, m_possuiEtapas);
    PageControl1->setTabVisible(PageControl1->indexOf(gridEscalaAbate), abas.escalaAbate);
    PageControl1->setTabVisible(PageControl1->indexOf(gridMateriaPrima), !abas.escalaAbate);
    // An empty field name is what the grids receive when the line does not group by process.
    const QString processo = abas.agrupaProcesso ? QStringLiteral("DESCRICAO_PROCESSO") : QString();
    for (framework::TGradeAgrupada* g : {gridItens, gridSobras, gridMateriaPrima})
        g->agrupaPor(processo);
    gridInsumos->agrupaPor(abas.agrupaProcesso ? QStringLiteral("PROCESSO") : QString());
    // Hidden explicitly after the grouping call, so the process column does not appear in the
    // ungrouped list of inputs.
    if (!abas.agrupaProcesso)
        gridInsumos->ocultaColuna(QStringLiteral("PROCESSO"), true);
    for (framework::TGradeAgrupada* g : {gridItens, gridSobras, gridMateriaPrima, gridInsumos})
        g->expandeTudo();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::atualizaGrids() {
    db::Connection& c = shell::Data_Base();
    // The same rule serves two grids; the last argument selects raw material (false) or leftovers
    // (true), matching the argument of colunasMateria.
    gridMateriaPrima->setDados(resumo_mae::materiaPrima(c, idMae, false));
    gridSobras->setDados(resumo_mae::materiaPrima(c, idMae, true));
    gridItens->setDados(resumo_mae::itens(c, idMae, vTipo));
    gridInsumos->setDados(resumo_mae::insumos(c, idMae));
    // Skipped while the tab is hidden. A change that makes this tab visible later must therefore
    // run habilitaCampos before this method, or the grid would keep its former rows.
    if (PageControl1->isTabVisible(PageControl1->indexOf(gridEscalaAbate)))
        gridEscalaAbate->setDados(resumo_mae::escalaAbate(c, idMae));
    // New rows are expanded again after loading. The slaughter schedule is not in the list because
    // it is not grouped.
    for (framework::TGradeAgrupada* g : {gridItens, gridSobras, gridMateriaPrima, gridInsumos})
        g->expandeTudo();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::atualizaRelacionadas() {
    const db::ResultSet rs = shell::Data_Base().execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, T.DESCRICAO, T.DATA_PROGRAMACAO, F.DESCRICAO AS DESCRICAO_FAMILIA "
            "FROM QELTA_PCP.TABELA_PCP T LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = T.ID_FAMILIA "
            "WHERE T.ID_TABELA_PCP_MAE = :m ORDER BY T.ID_TABELA_PCP"),
        {{QStringLiteral("m"), idMae}});
    // Sets the exact number of rows, so surplus rows from the previous reading disappear. Replaced
    // items need no cleanup: the table owns its items and deletes the old one on setItem.
    gridOps->setRowCount(int(rs.rows.size()));
    for (int r = 0; r < rs.rows.size(); ++r) {
        // The columns are taken by position, so they must follow the order of the SELECT. Column 0
        // must stay the order number, as btnExcluiOPClick reads the key back from its text.
        gridOps->setItem(r, 0, new QTableWidgetItem(db::valueText(rs.rows[r][0])));
        gridOps->setItem(r, 1, new QTableWidgetItem(db::valueText(rs.rows[r][1])));
        gridOps->setItem(
            r, 2,
            new QTableWidgetItem(
                db::normalized(rs.rows[r][2]).toDateTime().toString(QStringLiteral("dd/MM/yyyy"))));
        gridOps->setItem(r, 3, new QTableWidgetItem(db::valueText(rs.rows[r][3])));
    }
    // No linked order means family and date may be typed; the first link closes them and removing
    // the last one opens them again.
    habilitaCampos(rs.rows.isEmpty());
}

void TF_ProgramacaoOrdemProducaoDetalheMae::edFamiliaExit() {
    const QString codigo = edFamilia->text().trimmed();
    // A blank field or a single 0 means "no family": the id is dropped without a message. Both
    // must go together, or grava would store a family the screen no longer shows.
    if (codigo.isEmpty() || codigo == QLatin1String("0")) {
        lbFamilia->clear();
        idFamilia = QVariant();
        return;
    }
    // The type is bound only when sqlFamilia returned its clause, so that placeholder and
    // parameter are present or absent together.
    db::Params p{{QStringLiteral("codigo"), codigo}};
    const QString tipo = sqlFamilia(m_tipoProcesso);
    if (!tipo.isEmpty())
        p.add(QStringLiteral("tipo"), m_tipoProcesso);
    const db::ResultSet f = shell::Data_Base().execute(
        QStringLiteral("SELECT DESCRICAO, ID_FAMILIA FROM QELTA_PCP.FAMILIA WHERE CODIGO_FAMILIA = :codigo") +
            tipo,
        p);
    if (f.empty()) {
        ui::warning(QStringLiteral("Atenção! Família de rendimento não cadastrada no Sistema!"));
        lbFamilia->clear();
        idFamilia = QVariant();
        edFamilia->clear();
        // Label, id and code are cleared first because the throw ends the method. It also stops
        // the caller, so nothing after the lookup runs with an unknown family.
        throw db::Abort();
    }
    lbFamilia->setText(f.value(0, QStringLiteral("DESCRICAO")).toString());
    idFamilia = f.value(0, QStringLiteral("ID_FAMILIA"));
}

void TF_ProgramacaoOrdemProducaoDetalheMae::b_familiaClick() {
    QString sql = QStringLiteral(
        "SELECT /*PRG# 7174*/ codigo_familia \"Código\", descricao \"Descrição\", rendimento_total "
        "\"Rendimento %\" FROM qelta_pcp.familia");
    // The same type rule as sqlFamilia, written into the text because the search dialog takes a
    // finished statement. If one of the two changes, the other must follow, or the dialog would
    // offer codes that edFamiliaExit refuses.
    if (m_tipoProcesso == QLatin1String("D") || m_tipoProcesso == QLatin1String("M"))
        sql += QStringLiteral(" WHERE TIPO_PROCESSO  = '%1'").arg(m_tipoProcesso);
    const QVariant v = shell::F_PesquisaGlobal5->Open(sql, 1);
    if (v.isNull() || !v.isValid())
        return;
    // Setting the text does not emit editingFinished, so the lookup is called by hand to fill the
    // label and the id.
    edFamilia->setText(db::valueText(v));
    edFamiliaExit();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::grava() {
    db::Connection& c = shell::Data_Base();
    const copia_ordem::Mae mae{m_empresa, m_idLinha, idFamilia,
                               TF_ProgramacaoOrdemProducaoCopiar::dataDe(edProgramacao), edDescricao->text()};
    // The new number is put in idMae at once, so a second call updates the same mother instead of
    // creating another. Adding an order and then confirming takes exactly this path.
    if (idMae == 0) {
        idMae = copia_ordem::criaMae(c, mae, shell::UsuarioAtual());
        edMae->setText(db::valueText(idMae));
    } else {
        copia_ordem::atualizaMae(c, idMae, mae);
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMae::btnAddOPClick() {
    // An empty answer means date and family suffice for linking; otherwise the text says what is
    // missing. Tested before grava, so a refused attempt stores nothing.
    const QString falta =
        copia_ordem::verificaVinculo(TF_ProgramacaoOrdemProducaoCopiar::dataDe(edProgramacao), idFamilia);
    if (!falta.isEmpty()) {
        ui::messages().message(ui::MessageKind::Information, falta, ui::Ok);
        throw db::Abort();
    }
    // Stored before the search because vinculaOrdem needs a real mother number. The mother
    // therefore stays stored even if the user then picks no order.
    grava();
    const QDate data = TF_ProgramacaoOrdemProducaoCopiar::dataDe(edProgramacao);
    db::Connection& c = shell::Data_Base();
    // Offers orders without a mother that match this one in date, family, company and line. The
    // ids are converted to whole numbers before arg: a double such as 1234567 would otherwise be
    // written as 1.23457e+06.
    const QString sql = QStringLiteral(" SELECT  T.ID_TABELA_PCP \"Código\" , T.DESCRICAO \"Descrição\" FROM "
                                       "QELTA_PCP.TABELA_PCP T WHERE "
                                       "T.DATA_PROGRAMACAO = %1 AND T.ID_FAMILIA = %2 AND T.CODIGO_EMPRESA = "
                                       "%3 AND T.ID_LINHA_PRODUCAO = %4 "
                                       "AND T.ID_TABELA_PCP_MAE IS NULL")
                            .arg(c.dialect().dateLiteral(db::naive(data)))
                            .arg(qint64(idFamilia.toDouble()))
                            .arg(qint64(m_empresa.toDouble()))
                            .arg(qint64(m_idLinha.toDouble()));
    const QVariant escolhida = shell::F_PesquisaGlobal5->Open(sql, 1);
    if (!escolhida.isNull() && escolhida.isValid())
        copia_ordem::vinculaOrdem(c, idMae, escolhida.toDouble());
    // Refreshed whether or not an order was picked; after a first link this is the step that locks
    // family and date.
    atualizaRelacionadas();
    atualizaGrids();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::btnExcluiOPClick() {
    const int r = gridOps->currentRow();
    // currentRow is -1 when no row is current, and the test comes first, so the question is not
    // asked then. The refresh below runs in either case.
    if (r >= 0 && ui::question(QStringLiteral("Deseja excluir o registro selecionado?")))
        copia_ordem::desvinculaOrdem(shell::Data_Base(), gridOps->item(r, 0)->text().toDouble());
    atualizaRelacionadas();
    atualizaGrids();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::SpeedButton2Click() {
    // If tiraFoco returns false, nothing is stored and the base class step is left out. Otherwise
    // the mother is stored first and the inherited action follows.
    if (!tiraFoco())
        return;
    grava();
    TFilter5::SpeedButton2Click();
}

} // namespace qelta::scheduling
