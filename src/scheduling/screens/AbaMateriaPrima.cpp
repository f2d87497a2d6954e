/*
 * Serves two tabs of the order editor with one widget: the raw material, or the leftovers when
 * `vSobra` is set. The constructor builds the grids, the buttons and the two dialogs, and hangs
 * the rules on the queries' events, so a row posted or deleted by a dialog passes through them on
 * its way to the database. `abre` binds the editor's current order and reads the lists, and each
 * click handler ends by calling it again. Refusals arrive as `RecusaMateria`, are shown, and
 * inside an event become `db::Abort`. New rows are let in by two flags that `inclui` raises while
 * its dialog runs.
 */
#include "scheduling/screens/AbaMateriaPrima.h"

#include "framework/DataControls.h"
#include "framework/DetailGrid5.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/RegrasMateriaPrima.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMateria.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMateriaPrimaManual.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::botao;
using apoio::colunas;
using apoio::grade;
using apoio::u8;

void mostraRecusa(const RecusaMateria& recusa) {
    apoio::interacao().recusa(recusa);
}

// The grid's menu: "Adiciona" (Insert), "Modifica" (Alt+Enter), "Exclui" (Ctrl+Del).
void menuDaGrade(QTableView* g, QToolButton* adiciona, QToolButton* modifica, QToolButton* exclui) {
    auto* menu = new QMenu(g);
    const auto entrada = [&](const char* caption, const QKeySequence& tecla, QToolButton* b) {
        // A null button means the grid has no such operation: the weighings grid passes null for
        // "Modifica" and gets neither the entry nor its key.
        if (!b)
            return;
        QAction* a = menu->addAction(u8(caption));
        a->setShortcut(tecla);
        // The shortcut answers while the grid itself has the focus, which is why the action is
        // added to the grid as well as to the menu. Both grids of the tab use Insert and Ctrl+Del,
        // so a window-wide context would make the keys ambiguous.
        a->setShortcutContext(Qt::WidgetShortcut);
        g->addAction(a);
        // The entry presses the button instead of calling a handler, so what `habilita` disables
        // is disabled here too. The button is also the connection's context object, so the
        // connection ends with it.
        QObject::connect(a, &QAction::triggered, b, [b] {
            if (b->isEnabled())
                b->click();
        });
    };
    entrada("Adiciona", QKeySequence(Qt::Key_Insert), adiciona);
    entrada("Modifica", QKeySequence(Qt::ALT | Qt::Key_Return), modifica);
    entrada("Exclui", QKeySequence(Qt::CTRL | Qt::Key_Delete), exclui);
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling view the position comes in viewport coordinates, so it is mapped from the
    // viewport and not from the grid, whose headers would shift the menu.
    QObject::connect(g, &QWidget::customContextMenuRequested, menu,
                     [g, menu](const QPoint& at) { menu->popup(g->viewport()->mapToGlobal(at)); });
}

// The manual weighings ('M') of all the order's raw-material rows. The subselect has no
// FORMA_ENTRADA filter, so it counts the product's weighings in the order whatever their kind:
// with 3 manual and 2 other weighings of one product, the 3 rows listed each show 5. The left
// joins keep weighings that have no product or lot to match.
QStringList sqlPesagens() {
    return {
        "SELECT PD.*, M.ID_TABELA_PCP, P.CODIGO_PRODUTO, P.DESCRICAO AS DESCRICAO_PRODUTO, M.DATA,",
        "  PL.NUMERO_LOTE, PL.DESCRICAO AS DESCRICAO_LOTE,",
        "  (SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA P2 JOIN QELTA_PCP.ORDEM_PRODUCAO M2",
        "   ON M2.ID_ORDEM_PRODUCAO = P2.ID_ORDEM_PRODUCAO WHERE M2.ID_TABELA_PCP = M.ID_TABELA_PCP",
        "   AND P2.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO) AS QTDE_TOTAL_PESADAS",
        "FROM QELTA_PEC.PESAGEM_DESOSSA PD",
        "JOIN QELTA_PCP.ORDEM_PRODUCAO M ON M.ID_ORDEM_PRODUCAO = PD.ID_ORDEM_PRODUCAO",
        "LEFT JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = PD.SEQUENCIAL_PRODUTO",
        "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE PL ON PL.ID_PARAMETRO_LOTE = PD.ID_PARAMETRO_LOTE",
        "WHERE M.ID_TABELA_PCP = :ID_TABELA_PCP AND PD.FORMA_ENTRADA = 'M'",
        "ORDER BY P.CODIGO_PRODUTO, PD.NUMERO",
    };
}

} // namespace

AbaMateriaPrima::AbaMateriaPrima(TF_ProgramacaoOrdemProducaoDetalhe& editor, bool sobra, QWidget* parent)
    : QWidget(parent), vSobra(sobra), m_editor(editor) {
    setObjectName(sobra ? QStringLiteral("AbaSobras") : QStringLiteral("AbaMateriaPrima"));
    Q_OrdemProducao.reset(apoio::consultaDaBiblioteca());
    Q_OrdemProducao->setSql(RegrasMateriaPrima::sqlLista());
    Q_OrdemProducao->setDisplayFormat(QStringLiteral("QUANTIDADE"), QStringLiteral(",0"));
    Q_PesagemManual.reset(apoio::consultaDaBiblioteca());
    Q_PesagemManual->setSql(sqlPesagens());
    Q_PesagemManual->setDisplayFormat(QStringLiteral("NUMERO"), QStringLiteral("0000"));
    Q_PesagemManual->setDisplayFormat(QStringLiteral("PESO"), QStringLiteral(",0.000"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QHBoxLayout;
    b_addMateria = botao(this, barra, "b_addMateria", "Inclui Matéria-Prima");
    b_altMateria = botao(this, barra, "b_altMateria", "Altera Matéria-Prima");
    b_delMateria = botao(this, barra, "b_delMateria", "Exclui Matéria-Prima");
    barra->addStretch(1);
    layout->addLayout(barra);
    // Creates `cxGridMateriaPrima`, so it has to come before the grid is put in the layout; it
    // also needs `Q_OrdemProducao`, made above.
    montaGrades();
    layout->addWidget(cxGridMateriaPrima, 2);
    PanelAtualizar = new QWidget(this);
    PanelAtualizar->setObjectName(QStringLiteral("PanelAtualizar"));
    auto* atualizar = new QHBoxLayout(PanelAtualizar);
    atualizar->setContentsMargins(0, 0, 0, 0);
    btnAtualizarMateriaPrima =
        botao(PanelAtualizar, atualizar, "btnAtualizarMateriaPrima", "&Atualizar Matéria-Prima");
    atualizar->addStretch(1);
    layout->addWidget(PanelAtualizar);
    // Hidden, like the weighings group below, until `abre` knows the order and its line.
    PanelAtualizar->setVisible(false);

    GroupPesagemManual = new QGroupBox(u8("Matéria-Prima"), this);
    GroupPesagemManual->setObjectName(QStringLiteral("GroupPesagemManual"));
    auto* manual = new QVBoxLayout(GroupPesagemManual);
    auto* barraManual = new QHBoxLayout;
    b_addPesagem = botao(GroupPesagemManual, barraManual, "b_addPesagem", "Inclui Matéria-Prima");
    b_delPesagem = botao(GroupPesagemManual, barraManual, "b_delPesagem", "Exclui Matéria-Prima");
    barraManual->addStretch(1);
    manual->addLayout(barraManual);
    cxGridPesagem = grade(GroupPesagemManual, "cxGridPesagem", *Q_PesagemManual, m_modeloPesagem);
    manual->addWidget(cxGridPesagem);
    layout->addWidget(GroupPesagemManual, 1);
    GroupPesagemManual->setVisible(false);

    // Called after both rows of buttons exist: `menuDaGrade` drops the entry of a null button
    // without complaint, so an earlier call would lose entries.
    menuDaGrade(cxGridMateriaPrima, b_addMateria, b_altMateria, b_delMateria);
    menuDaGrade(cxGridPesagem, b_addPesagem, nullptr, b_delPesagem);
    // The handlers look up the dialogs when they run, not now, so they can be set before the
    // dialogs are created.
    ligaEventos();
    Detalhe = new TF_ProgramacaoOrdemProducaoDetalheMateria(*this, this);
    DetalheManual = new TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual(*this, this);
    connect(b_addMateria, &QToolButton::clicked, this, ui::guard([this] { b_addMateriaClick(); }));
    connect(b_altMateria, &QToolButton::clicked, this, ui::guard([this] { b_altMateriaClick(); }));
    // This calls the handler directly, without going through the button, so the button's state has
    // to be tested here.
    connect(cxGridMateriaPrima, &QTableView::doubleClicked, this, ui::guard([this] {
                if (b_altMateria->isEnabled())
                    b_altMateriaClick();
            }));
    connect(b_delMateria, &QToolButton::clicked, this, ui::guard([this] { b_delMateriaClick(); }));
    connect(btnAtualizarMateriaPrima, &QToolButton::clicked, this,
            ui::guard([this] { btnAtualizarMateriaPrimaClick(); }));
    connect(b_addPesagem, &QToolButton::clicked, this, ui::guard([this] { b_addPesagemClick(); }));
    connect(b_delPesagem, &QToolButton::clicked, this, ui::guard([this] { b_delPesagemClick(); }));
    // Nothing can be changed until the editor calls `habilita`. It uses the buttons without
    // testing them, so it stays last.
    habilita(false);
}

// The queries are members and are destroyed before the child grids, which the QWidget base deletes
// afterwards; hence the explicit close in the body.
AbaMateriaPrima::~AbaMateriaPrima() {
    // Closed while the tab is whole: the grids' models follow the queries' signals.
    for (db::DataSet* ds : {Q_OrdemProducao.get(), Q_PesagemManual.get()})
        if (ds)
            ds->close();
}

// Built anew at each call from the header's present ID_TABELA_PCP, so the rules follow the editor
// when it moves to another order. A caller with several questions about the same order can keep
// the object, as `beforeDelete` does.
RegrasMateriaPrima AbaMateriaPrima::regras() const {
    db::Connection& c = Q_OrdemProducao->connection();
    return RegrasMateriaPrima(
        c,
        m_editor.estadoOrdem.le(c, m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
}

// Asked both by `abre`, to show the group, and by `afterOpen`, to read the weighings, so the two
// agree. The leftovers tab answers false whatever the line says.
bool AbaMateriaPrima::pesagemManualVisivel() const {
    return !vSobra && m_editor.v_versao_controle_estoque == 2 &&
           m_editor.vFormaEntradaPadrao == QLatin1String("M");
}

void AbaMateriaPrima::montaGrades() {
    cxGridMateriaPrima =
        grade(this, vSobra ? "cxGridSobras" : "cxGridMateriaPrima", *Q_OrdemProducao, m_modelo);
}

// The raw-material rules run whichever screen posts the row.
void AbaMateriaPrima::ligaEventos() {
    // `inclui` raises `m_incluindo` for the time its dialog runs; a new row begun in any other way
    // is aborted here before it gets its values.
    Q_OrdemProducao->onNewRecord = [this](db::DataSet& ds) {
        if (!m_incluindo)
            throw db::Abort(); // only "Inclui Matéria-Prima" starts a raw material
        db::DataSet& itens = *m_editor.abaItens->Q_ItemTabelaPCP;
        // SIF comes from the row the items tab stands on. With the items closed or empty, the rule
        // receives an invalid QVariant.
        const QVariant sif = itens.active() && !itens.isEmpty()
                                 ? itens.fieldByName(QStringLiteral("SIF")).value()
                                 : QVariant();
        regras().valoresNovaMateria(ds, vSobra, sif);
    };
    // `valida` gets what the row cannot tell by itself: whether it is new, which tab it belongs
    // to, the dialog's cost text and what the current item has produced. A true answer makes the
    // items tab read its list again.
    Q_OrdemProducao->beforePost = [this](db::DataSet& ds) {
        EdicaoMateria edicao;
        edicao.inserindo = ds.state() == db::DataSet::State::Insert;
        edicao.sobra = vSobra;
        edicao.valorizacaoCusto = Detalhe ? Detalhe->Descritivo_Valorizacao_Custo : QString();
        // Produced means boxes of the item (the stored column holds manual closings only).
        edicao.produzidoItemAtual = m_editor.abaItens->produzidoAtual();
        try {
            if (regras().valida(ds, edicao))
                m_editor.abaItens->abre();
        } catch (const RecusaMateria& recusa) {
            mostraRecusa(recusa);
            if (Detalhe)
                Detalhe->focaCampo(recusa.field);
            // Stops the post, so the row stays in edition. The message is shown beforehand because
            // the Abort carries no text, and `recusa.field` tells the dialog which field to focus.
            throw db::Abort();
        }
    };
    // Runs before the row itself is deleted. The check comes first, so a refusal leaves the
    // dependents untouched; once it passes, they go ahead of the row they refer to.
    Q_OrdemProducao->beforeDelete = [this](db::DataSet& ds) {
        const QVariant id = ds.fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value();
        RegrasMateriaPrima r = regras();
        try {
            r.validaExclusao(id);
        } catch (const RecusaMateria& recusa) {
            mostraRecusa(recusa);
            throw db::Abort();
        }
        r.excluiDependentes(id);
    };
    // The weighings are reread whenever the main list opens, so one `abre` refreshes both lists.
    // The write statements are set the first time and kept afterwards.
    Q_OrdemProducao->afterOpen = [this](db::DataSet&) {
        if (pesagemManualVisivel()) {
            Q_PesagemManual->close();
            Q_PesagemManual->setParam(
                QStringLiteral("ID_TABELA_PCP"),
                m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
            Q_PesagemManual->open();
            if (Q_PesagemManual->updateSql.modifySql.isEmpty())
                Q_PesagemManual->updateSql = RegrasMateriaPrima::gravacaoPesagem();
        }
    };

    Q_PesagemManual->onNewRecord = [this](db::DataSet& ds) {
        if (!m_incluindoPesagem)
            throw db::Abort();
        regras().valoresNovaPesagem(ds);
        // Runs after the rule's defaults, so that what it sets is not overwritten by them.
        DetalheManual->reaplicaAnteriores();
    };
    Q_PesagemManual->beforePost = [this](db::DataSet& ds) {
        try {
            regras().validaPesagem(ds, ds.state() == db::DataSet::State::Insert);
        } catch (const RecusaMateria& recusa) {
            mostraRecusa(recusa);
            throw db::Abort();
        }
    };
}

void AbaMateriaPrima::abre() {
    // Closing loses the current row; a caller that wants to stay on it has to locate it again, as
    // `b_altMateriaClick` does.
    Q_OrdemProducao->close();
    Q_OrdemProducao->setParam(QStringLiteral("ID_TABELA_PCP"),
                              m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
    // Both tabs run the same statement and this parameter parts them: 1 reads the leftovers, 0 the
    // raw material.
    Q_OrdemProducao->setParam(QStringLiteral("SOBRA"), vSobra ? 1 : 0);
    GroupPesagemManual->setVisible(pesagemManualVisivel());
    Q_OrdemProducao->open();
    if (Q_OrdemProducao->updateSql.modifySql.isEmpty())
        Q_OrdemProducao->updateSql = RegrasMateriaPrima::gravacao(Q_OrdemProducao->connection());
    colunas(cxGridMateriaPrima, *Q_OrdemProducao, m_modelo,
            {{"DESCRICAO_PROCESSO", "Processo"},
             {"CODIGO_PRODUTO", "Código"},
             {"DESCRICAO_PRODUTO", "Descrição Produto"},
             {"QUANTIDADE", "Quantidade"},
             {"CODIGO_UNIDADE_MEDIDA", "Und."},
             {"IGNORA_PESAGEM_CONFERENCIA", "Ignorar Pesagem"},
             {"IGNORA_LEITURA_ETIQUETA", "Ignorar Leitura"},
             {"DESCRICAO_LOTE", "Descrição Lote"},
             {"DESCRICAO_PROCEDENCIA", "Procedência"},
             {"DATA_ABATE", "Data Abate"},
             {"PLACA", "Placa"},
             {"OBSERVACAO_REDUZIDA", "Observação"},
             {"ID_RECEPCAO_PRODUTO", "Código Recepção"},
             {"NOME_FORNECEDOR", "Fornecedor"},
             {"PECUARISTA_GRID", "Pecuarista"},
             {"TURNO1", "1o."},
             {"TURNO2", "2o."},
             {"TURNO3", "3o."},
             {"TURNO4", "4o."}});
    // "Processo" is hidden on the raw-material tab; the unit only on lines that use it.
    if (!vSobra)
        cxGridMateriaPrima->setColumnHidden(Q_OrdemProducao->fieldIndex(QStringLiteral("DESCRICAO_PROCESSO")),
                                            true);
    const RegrasMateriaPrima r = regras();
    cxGridMateriaPrima->setColumnHidden(Q_OrdemProducao->fieldIndex(QStringLiteral("CODIGO_UNIDADE_MEDIDA")),
                                        !r.ordem().unidadeInsumo);
    // The update button is offered on the raw-material tab when the order's line has
    // GERA_MATERIA_PRIMA_PRODUTO = 1. A null flag converts to 0 and a line not yet read fails the
    // earlier tests, so both leave the panel hidden.
    PanelAtualizar->setVisible(
        !vSobra && m_editor.Q_Linha && m_editor.Q_Linha->active() && !m_editor.Q_Linha->isEmpty() &&
        m_editor.Q_Linha->fieldByName(QStringLiteral("GERA_MATERIA_PRIMA_PRODUTO")).value().toDouble() == 1);
    if (GroupPesagemManual->isVisible())
        colunas(cxGridPesagem, *Q_PesagemManual, m_modeloPesagem,
                {{"ID_TABELA_PCP", "OP"},
                 {"NUMERO_LOTE", "Lote"},
                 {"CODIGO_PRODUTO", "Produto"},
                 {"DESCRICAO_PRODUTO", "Descrição"},
                 {"NUMERO", "Número"},
                 {"PESO", "Peso"}});
}

void AbaMateriaPrima::habilita(bool editavel) {
    // Cutting-mix lines take their raw material from the mix.
    const bool mix =
        m_editor.Q_Linha && m_editor.Q_Linha->active() && !m_editor.Q_Linha->isEmpty() &&
        m_editor.Q_Linha->fieldByName(QStringLiteral("UTILIZA_MIX_CORTE")).value().toDouble() == 1;
    const bool concluida =
        m_editor.MainTable &&
        m_editor.MainTable->fieldByName(QStringLiteral("SITUACAO")).value().toString() == QLatin1String("C");
    // The mix blocks adding and deleting but not altering: on an editable, unfinished order of a
    // mix line, only "Altera" stays enabled of these three. A finished order ('C') disables all
    // three, while the update and weighing buttons below follow `editavel` alone.
    b_addMateria->setEnabled(editavel && !mix && !concluida);
    b_altMateria->setEnabled(editavel && !concluida);
    b_delMateria->setEnabled(editavel && !mix && !concluida);
    btnAtualizarMateriaPrima->setEnabled(editavel);
    b_addPesagem->setEnabled(editavel);
    b_delPesagem->setEnabled(editavel);
}

void AbaMateriaPrima::gravaCabecalho() {
    // The order is stored first: its raw material refers to it.
    if (m_editor.MainTable->state() != db::DataSet::State::Browse) {
        // If this throws, the caller stops before touching the lists. Afterwards the header goes
        // back to edition, so the user can carry on; a header in Browse has nothing pending and is
        // left alone.
        m_editor.Grava();
        m_editor.MainTable->edit();
    }
}

// Saves the header, runs the rule given (its refusal shown) and then opens the dialog on a new
// row of the list, the insertion allowed while it runs.
void AbaMateriaPrima::inclui(const std::function<void(RegrasMateriaPrima&)>& regra,
                             framework::TF_DetailGrid5& dialogo, db::DataSet& lista, bool& incluindo) {
    gravaCabecalho();
    try {
        // Made after the header is stored, because the rules are read by the order's id.
        RegrasMateriaPrima r = regras();
        regra(r);
    } catch (const RecusaMateria& recusa) {
        mostraRecusa(recusa);
        return;
    }
    incluindo = true;
    // Lowers the flag even when the dialog throws. Left raised, it would let `onNewRecord` accept
    // a row that no button asked for.
    struct Fim {
        bool& f;
        ~Fim() { f = false; }
    } fim{incluindo};
    dialogo.NovoRegistro(lista);
    // Lowered by hand as well, because `fim` acts only at the end of the function and the lists
    // are reopened before that.
    incluindo = false;
    // The dialog's outcome is not looked at, so the lists are reread after a cancelled insertion
    // too.
    abre();
}

void AbaMateriaPrima::b_addMateriaClick() {
    Detalhe->vSobra = vSobra;
    // The flag goes by reference and must be the one that the list's own `onNewRecord` tests:
    // `m_incluindo` with `Q_OrdemProducao`, `m_incluindoPesagem` with the weighings.
    inclui([](RegrasMateriaPrima& r) { r.validaInclusao(); }, *Detalhe, *Q_OrdemProducao, m_incluindo);
}

void AbaMateriaPrima::b_altMateriaClick() {
    if (Q_OrdemProducao->isEmpty())
        return;
    Detalhe->vSobra = vSobra;
    // Taken before the dialog, because `abre` closes the list and loses its position; the `locate`
    // below returns to the same row.
    const QVariant id = Q_OrdemProducao->fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value();
    Detalhe->AlteraRegistro(*Q_OrdemProducao);
    abre();
    Q_OrdemProducao->locate(QStringLiteral("ID_ORDEM_PRODUCAO"), id);
}

void AbaMateriaPrima::b_delMateriaClick() {
    if (Q_OrdemProducao->isEmpty())
        return;
    Detalhe->vSobra = vSobra;
    // No rule is asked here: the check and the removal of dependents are in `beforeDelete`, which
    // can still abort the deletion.
    Detalhe->ExcluiRegistro(*Q_OrdemProducao, true);
    abre();
}

void AbaMateriaPrima::btnAtualizarMateriaPrimaClick() {
    if (!ui::question(u8("Deseja Atualizar as Matérias-Primas?")))
        return;
    // A row still being edited is posted first and so goes through `beforePost`; a refusal there
    // ends the update before the technical sheets are read.
    if (Q_OrdemProducao->state() != db::DataSet::State::Browse)
        Q_OrdemProducao->post();
    double total = 0;
    try {
        total = regras().atualizaDaFichaTecnica();
    } catch (const RecusaMateria& recusa) {
        mostraRecusa(recusa);
        return;
    }
    abre();
    // The total goes into the header only while the header is being edited, and is stored when the
    // header is. With a total of 1250, QUANTIDADE shows 1250 in Edit or Insert; in Browse it keeps
    // its old value.
    if (m_editor.MainTable->state() != db::DataSet::State::Browse)
        m_editor.MainTable->fieldByName(QStringLiteral("QUANTIDADE")) = total;
}

void AbaMateriaPrima::b_addPesagemClick() {
    inclui([](RegrasMateriaPrima& r) { r.validaAcessoAoEncerramento(); }, *DetalheManual, *Q_PesagemManual,
           m_incluindoPesagem);
}

void AbaMateriaPrima::b_delPesagemClick() {
    // Comes before the access check and the empty test, so a pending header is stored even when no
    // weighing gets deleted.
    gravaCabecalho();
    try {
        regras().validaAcessoAoEncerramento();
    } catch (const RecusaMateria& recusa) {
        mostraRecusa(recusa);
        return;
    }
    if (Q_PesagemManual->isEmpty())
        return;
    DetalheManual->ExcluiRegistro(*Q_PesagemManual, true);
    // Reopening the raw-material list rereads the weighings through `afterOpen`.
    abre();
}

} // namespace qelta::scheduling
