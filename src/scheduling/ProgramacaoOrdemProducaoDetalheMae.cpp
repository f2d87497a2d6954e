/*
 * Edits a mother production order, the record other production orders are linked to, and lists the
 * orders linked to it. novaMae or abreMae fills the form first; an idMae of 0 then means the
 * mother is not stored yet, and grava replaces it with the real id on the first save. The typed
 * family code is resolved by edFamiliaExit into idFamilia, which is what gets saved and what the
 * search for orders uses. Linking and unlinking go through copia_ordem and end in
 * atualizaRelacionadas, which reads the grid again and locks or frees the date and family.
 */
#include "scheduling/ProgramacaoOrdemProducaoDetalheMae.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/CopiaOrdem.h"
#include "scheduling/ProgramacaoOrdemProducaoCopiar.h"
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

QLineEdit* campo(QWidget* parent, const char* name, bool somenteLeitura = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(somenteLeitura);
    return e;
}

// Only process types D and M narrow the family lookup; for other types the text is empty. The
// clause brings its own :tipo placeholder, so a caller must add that parameter exactly when the
// text is not empty, as edFamiliaExit does.
QString sqlFamilia(const QString& tipoProcesso) {
    return tipoProcesso == QLatin1String("D") || tipoProcesso == QLatin1String("M")
               ? QStringLiteral(" AND TIPO_PROCESSO = :tipo")
               : QString();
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
    // Each 9 demands a digit and the underscore marks an open position, so an untouched field
    // still holds its slashes. The date is therefore written and read through defineData and
    // dataDe rather than by testing the text for emptiness.
    edProgramacao->setInputMask(QStringLiteral("99/99/9999;_"));
    edProgramacao->setMaximumWidth(110);
    form->addRow(QStringLiteral("Descrição"), edDescricao);
    form->addRow(QStringLiteral("Programação"), edProgramacao);
    ClientLayout->addLayout(form);

    PageControl1 = new QTabWidget(ClientArea);
    // Created without a parent because addTab below hands the page to the tab widget, which then
    // owns it and the widgets on it.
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
    gridOps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridOps->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One row at a time, because btnExcluiOPClick acts on the current row alone.
    gridOps->setSelectionMode(QAbstractItemView::SingleSelection);
    gridOps->verticalHeader()->hide();
    gridOps->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    v->addWidget(gridOps, 1);
    PageControl1->addTab(aba, QStringLiteral("OPs Relacionadas"));
    ClientLayout->addWidget(PageControl1, 1);
    resize(760, 520);

    // Several of these handlers stop by throwing db::Abort, and Qt does not support an exception
    // leaving a slot, so they are connected through ui::guard. A new button here needs the same
    // wrapping.
    connect(edFamilia, &QLineEdit::editingFinished, this, ui::guard([this] { edFamiliaExit(); }));
    connect(b_familia, &QToolButton::clicked, this, ui::guard([this] { b_familiaClick(); }));
    connect(btnAddOP, &QToolButton::clicked, this, ui::guard([this] { btnAddOPClick(); }));
    connect(btnExcluiOP, &QToolButton::clicked, this, ui::guard([this] { btnExcluiOPClick(); }));
}

// Prepares the form for a mother that has no row yet: the caller gives the company, line and
// process type, while the user and the server's clock fill the creation fields. Nothing is written
// until grava runs.
void TF_ProgramacaoOrdemProducaoDetalheMae::novaMae(const QVariant& empresa, const QVariant& idLinha,
                                                    const QString& descricaoLinha,
                                                    const QString& tipoProcesso) {
    // Zero makes grava insert instead of update, and it is also the id atualizaRelacionadas
    // searches with below, so it must be set before that call.
    idMae = 0;
    m_empresa = empresa;
    m_idLinha = idLinha;
    m_tipoProcesso = tipoProcesso;
    edLinha->setText(db::valueText(idLinha));
    lbLinha->setText(descricaoLinha);
    edUsuarioCriacao->setText(shell::UsuarioAtual());
    edDataCriacao->setText(shell::DataHoraServidor().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
    atualizaRelacionadas();
}

// Loads a stored mother. The line is an inner join, so the mother needs an existing line, while
// the family is a left join, so one without a family still opens with those fields empty. The
// line's and the family's descriptions get aliases because M.* already brings a DESCRICAO.
void TF_ProgramacaoOrdemProducaoDetalheMae::abreMae(double id) {
    const db::ResultSet m = shell::Data_Base().execute(
        QStringLiteral(
            "SELECT M.*, L.DESCRICAO AS DESCRICAO_LINHA, L.TIPO_PROCESSO, F.CODIGO_FAMILIA, F.DESCRICAO AS "
            "DESCRICAO_FAMILIA "
            "FROM QELTA_PCP.TABELA_PCP_MAE M JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = "
            "M.ID_LINHA_PRODUCAO "
            "LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = M.ID_FAMILIA WHERE M.ID_TABELA_PCP_MAE = :id"),
        {{QStringLiteral("id"), id}});
    // Tested before any member is assigned, so an unknown id leaves the form and its state as they
    // were.
    if (m.empty())
        throw db::UserError(QStringLiteral("OP Mãe %1 não encontrada!").arg(id));
    const auto v = [&](const char* c) { return m.value(0, QLatin1String(c)); };
    idMae = id;
    m_empresa = v("CODIGO_EMPRESA");
    m_idLinha = v("ID_LINHA_PRODUCAO");
    m_tipoProcesso = v("TIPO_PROCESSO").toString();
    // Taken straight from the row, so the family code shown below needs no second lookup through
    // edFamiliaExit.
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
    atualizaRelacionadas();
}

// The description is left out on purpose of the list: it plays no part in which orders can be
// linked, so it stays editable.
void TF_ProgramacaoOrdemProducaoDetalheMae::habilitaCampos(bool habilita) {
    for (QWidget* w : std::initializer_list<QWidget*>{edFamilia, b_familia, edProgramacao})
        w->setEnabled(habilita);
}

// Reads the linked orders again and rebuilds the grid. The cells are filled by position, so the
// order of the selected columns must match the four grid headers.
void TF_ProgramacaoOrdemProducaoDetalheMae::atualizaRelacionadas() {
    const db::ResultSet rs = shell::Data_Base().execute(
        QStringLiteral(
            "SELECT T.ID_TABELA_PCP, T.DESCRICAO, T.DATA_PROGRAMACAO, F.DESCRICAO AS DESCRICAO_FAMILIA "
            "FROM QELTA_PCP.TABELA_PCP T LEFT JOIN QELTA_PCP.FAMILIA F ON F.ID_FAMILIA = T.ID_FAMILIA "
            "WHERE T.ID_TABELA_PCP_MAE = :m ORDER BY T.ID_TABELA_PCP"),
        {{QStringLiteral("m"), idMae}});
    gridOps->setRowCount(int(rs.rows.size()));
    for (int r = 0; r < rs.rows.size(); ++r) {
        // The first column holds the order's id as text, and btnExcluiOPClick turns it back into a
        // number. setItem gives the item to the table, which deletes the one it replaces.
        gridOps->setItem(r, 0, new QTableWidgetItem(db::valueText(rs.rows[r][0])));
        gridOps->setItem(r, 1, new QTableWidgetItem(db::valueText(rs.rows[r][1])));
        gridOps->setItem(
            r, 2,
            new QTableWidgetItem(
                db::normalized(rs.rows[r][2]).toDateTime().toString(QStringLiteral("dd/MM/yyyy"))));
        gridOps->setItem(r, 3, new QTableWidgetItem(db::valueText(rs.rows[r][3])));
    }
    // Orders are picked by the mother's date and family, so both are locked while at least one
    // order is linked; otherwise the mother could drift away from its orders. Unlinking the last
    // one frees them again.
    habilitaCampos(rs.rows.isEmpty());
}

// Turns the typed code into idFamilia and its description. An empty code or 0 means no family and
// is accepted; an unknown code is cleared and the action is aborted.
void TF_ProgramacaoOrdemProducaoDetalheMae::edFamiliaExit() {
    const QString codigo = edFamilia->text().trimmed();
    if (codigo.isEmpty() || codigo == QLatin1String("0")) {
        lbFamilia->clear();
        idFamilia = QVariant();
        return;
    }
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
        // The id, the code and the description are all cleared before the throw, so an id from an
        // earlier family cannot remain behind an empty field.
        idFamilia = QVariant();
        edFamilia->clear();
        throw db::Abort();
    }
    lbFamilia->setText(f.value(0, QStringLiteral("DESCRICAO")).toString());
    idFamilia = f.value(0, QStringLiteral("ID_FAMILIA"));
}

void TF_ProgramacaoOrdemProducaoDetalheMae::b_familiaClick() {
    QString sql = QStringLiteral(
        "SELECT /*PRG# 7174*/ codigo_familia \"Código\", descricao \"Descrição\", rendimento_total "
        "\"Rendimento %\" FROM qelta_pcp.familia");
    // The type is pasted into the statement only after it has matched D or M, so no other text can
    // reach the SQL here.
    if (m_tipoProcesso == QLatin1String("D") || m_tipoProcesso == QLatin1String("M"))
        sql += QStringLiteral(" WHERE TIPO_PROCESSO  = '%1'").arg(m_tipoProcesso);
    const QVariant v = shell::F_PesquisaGlobal5->Open(sql, 1);
    if (v.isNull() || !v.isValid())
        return;
    edFamilia->setText(db::valueText(v));
    // setText does not emit editingFinished, so the lookup is called by hand; without it the new
    // code would show while idFamilia kept the former family.
    edFamiliaExit();
}

// Saves what the fields show now. The first call inserts and keeps the returned id, so a later
// call on the same form updates that row instead of creating a second mother.
void TF_ProgramacaoOrdemProducaoDetalheMae::grava() {
    db::Connection& c = shell::Data_Base();
    const copia_ordem::Mae mae{m_empresa, m_idLinha, idFamilia,
                               TF_ProgramacaoOrdemProducaoCopiar::dataDe(edProgramacao), edDescricao->text()};
    if (idMae == 0) {
        idMae = copia_ordem::criaMae(c, mae, shell::UsuarioAtual());
        edMae->setText(db::valueText(idMae));
    } else {
        copia_ordem::atualizaMae(c, idMae, mae);
    }
}

// Links one existing order to this mother. verificaVinculo answers with the text of what is
// missing, and an empty text lets the link go on.
void TF_ProgramacaoOrdemProducaoDetalheMae::btnAddOPClick() {
    const QString falta =
        copia_ordem::verificaVinculo(TF_ProgramacaoOrdemProducaoCopiar::dataDe(edProgramacao), idFamilia);
    if (!falta.isEmpty()) {
        ui::messages().message(ui::MessageKind::Information, falta, ui::Ok);
        throw db::Abort();
    }
    // The mother is saved before the search because the link needs its id. It therefore stays
    // stored even when the user closes the search without choosing.
    grava();
    const QDate data = TF_ProgramacaoOrdemProducaoCopiar::dataDe(edProgramacao);
    db::Connection& c = shell::Data_Base();
    // Offers only orders that share the mother's date, family, company and line and have no mother
    // yet, so an order cannot be taken from another mother here. The ids pass through qint64 so
    // that they are written as whole numbers, without decimals or exponent.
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
    atualizaRelacionadas();
}

void TF_ProgramacaoOrdemProducaoDetalheMae::btnExcluiOPClick() {
    // With no current row this is -1, and the test below then skips both the question and the
    // unlinking.
    const int r = gridOps->currentRow();
    if (r >= 0 && ui::question(QStringLiteral("Deseja excluir o registro selecionado?")))
        copia_ordem::desvinculaOrdem(shell::Data_Base(), gridOps->item(r, 0)->text().toDouble());
    atualizaRelacionadas();
}

// Saves and then lets the base class finish. A false result from tiraFoco leaves before anything
// is written, and an exception in grava keeps the base step from running.
void TF_ProgramacaoOrdemProducaoDetalheMae::SpeedButton2Click() {
    if (!tiraFoco())
        return;
    grava();
    TFilter5::SpeedButton2Click();
}

} // namespace qelta::scheduling
