/*
 * Shows the cutting mixes programmed for an order and edits them in a dialog. The tab lists the
 * order's mix rows; the dialog offers every mix in a grid, under one lot, origin and slaughter
 * date shared by them all. On confirmation the dialog gathers the whole grid and hands it to
 * `gravaMix` in one call, while deletion goes row by row through `excluiMix`. Both rules touch
 * more than this list, so the tab then rereads the raw material and the items too. The order's
 * header must be stored before the dialog is built, because its constructor already reads by the
 * order's id.
 */
#include "scheduling/screens/AbaMixCorte.h"

#include "framework/DataControls.h"
#include "framework/PesquisaGlobal5.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/RegrasMateriaPrima.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/AbaMateriaPrima.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/Library.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::u8;
using apoio::vazio;

// Shared by the dialog and the tab. The rules are made at each use from the header's present
// order, so neither of them keeps a rules object that could fall behind the editor.
RegrasMateriaPrima regrasDa(TF_ProgramacaoOrdemProducaoDetalhe& editor) {
    db::Connection& c = editor.MainTable->connection();
    return RegrasMateriaPrima(
        c, editor.estadoOrdem.le(c, editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value()));
}

} // namespace

TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte::TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte(
    AbaMixCorte& aba, QWidget* parent)
    : TFilter5(parent), m_aba(aba) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheIncluirMixCorte"));
    setWindowTitle(u8("Itens da Ordem de Produção - Mix Corte"));
    // The fields are created without a parent; the layout they are added to gives them one.
    // Descriptions are read-only and out of the focus order, because the code fills them from the
    // lot or origin typed.
    const auto campo = [&](QLineEdit*& e, const char* name, bool leitura = false) {
        e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        if (leitura) {
            e->setReadOnly(true);
            e->setFocusPolicy(Qt::NoFocus);
        }
    };
    const auto pesquisa = [&](QToolButton*& b, QLineEdit* e) { b = apoio::botaoPesquisa(e); };
    campo(edtLote, "edtLote");
    campo(edtDescricaoLote, "edtDescricaoLote", true);
    campo(edtProcedencia, "edtProcedencia");
    campo(edtDescricaoProcedencia, "edtDescricaoProcedencia", true);
    campo(edtDataAbate, "edtDataAbate");
    // With this mask an untouched field still returns its separators, "//", so the date cannot be
    // tested with `isEmpty`; the confirmation checks whether it parses.
    edtDataAbate->setInputMask(QStringLiteral("99/99/9999;_"));
    pesquisa(b_lote, edtLote);
    pesquisa(b_procedencia, edtProcedencia);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Lote")), 0, 0);
    g->addWidget(edtLote, 0, 1);
    g->addWidget(b_lote, 0, 2);
    g->addWidget(edtDescricaoLote, 0, 3);
    g->addWidget(new QLabel(u8("Procedência")), 1, 0);
    g->addWidget(edtProcedencia, 1, 1);
    g->addWidget(b_procedencia, 1, 2);
    g->addWidget(edtDescricaoProcedencia, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Data  Abate")), 2, 0);
    g->addWidget(edtDataAbate, 2, 1);
    ClientLayout->addLayout(g);
    auto* grupo = new QGroupBox(QStringLiteral("Mix Corte"));
    auto* gl = new QVBoxLayout(grupo);
    gridMix = new QTableWidget(0, 3);
    gridMix->setObjectName(QStringLiteral("gridMix"));
    gridMix->setHorizontalHeaderLabels({u8("Código"), u8("Descrição"), QStringLiteral("Programado")});
    gridMix->verticalHeader()->hide();
    gridMix->horizontalHeader()->setStretchLastSection(true);
    gl->addWidget(gridMix);
    ClientLayout->addWidget(grupo, 1);

    // Raised when the user leaves the field or presses Enter, not by `setText`. That is why the
    // search buttons below call the same check themselves after filling in the code.
    connect(edtLote, &QLineEdit::editingFinished, this, ui::guard([this] { ValidaLote(); }));
    connect(edtProcedencia, &QLineEdit::editingFinished, this, ui::guard([this] { ValidaProcedencia(); }));
    connect(b_procedencia, &QToolButton::clicked, this, ui::guard([this] {
                const QVariant p = shell::F_PesquisaGlobal5->Open(
                    QStringLiteral("SELECT ID_PROCEDENCIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM "
                                   "QELTA_PCP.PROCEDENCIA ORDER BY ID_PROCEDENCIA"),
                    1, 2);
                if (vazio(p))
                    return;
                edtProcedencia->setText(db::valueText(p));
                ValidaProcedencia();
            }));
    connect(b_lote, &QToolButton::clicked, this, ui::guard([this] {
                // The search is limited to lots of the order's company and operation, read from
                // the order when the button is pressed.
                const EstadoOrdem o = regrasDa(m_aba.editor()).ordem();
                const QVariant l = shell::F_PesquisaGlobal5->Open(
                    QStringLiteral(
                        "SELECT NUMERO_LOTE AS \"Número do Lote\", DESCRICAO AS \"Descrição\", ORIGEM AS "
                        "\"Origem\", OPERACAO AS \"Operação\" FROM QELTA_PCP.PARAMETRO_LOTE WHERE "
                        "CODIGO_EMPRESA = %1 AND OPERACAO = '%2' ORDER BY NUMERO_LOTE")
                        .arg(QString::number(qint64(o.codigoEmpresa.toDouble())), o.operacaoLote()),
                    1, 2);
                if (vazio(l))
                    return;
                edtLote->setText(db::valueText(l));
                ValidaLote();
            }));
    // Fills the fields and the grid created above, so it has to stay after them.
    abre();
    resize(560, 480);
}

// The header: the lot, origin and date of the order's mix rows, else empty; the grid: every mix
// with what the order programs of it.
void TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte::abre() {
    db::Connection& c = m_aba.Q_MixCorte->connection();
    const QVariant op = m_aba.editor().MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    const db::ResultSet cab = c.execute(
        QStringLiteral("SELECT X.ID_PARAMETRO_LOTE, L.NUMERO_LOTE, L.DESCRICAO, X.ID_PROCEDENCIA, "
                       "P.DESCRICAO, X.DATA_ABATE "
                       "FROM QELTA_PCP.ITEM_TABELA_PCP_MIX X LEFT JOIN QELTA_PCP.PARAMETRO_LOTE L ON "
                       "L.ID_PARAMETRO_LOTE = X.ID_PARAMETRO_LOTE LEFT JOIN QELTA_PCP.PROCEDENCIA P ON "
                       "P.ID_PROCEDENCIA = X.ID_PROCEDENCIA WHERE X.ID_TABELA_PCP = :op ORDER BY "
                       "X.ID_ITEM_TABELA_PCP_MIX"),
        {{QStringLiteral("op"), op}});
    // The first row speaks for all of them, since the dialog stores one lot, origin and date for
    // the whole mix. An order with no mix yet leaves the fields blank and the lot's key null.
    if (!cab.empty()) {
        const auto& r = cab.rows[0];
        // The key is set along with its text. `setText` does not raise `editingFinished`, so
        // `ValidaLote` does not run here to find it.
        idParametroLote = r.value(0);
        edtLote->setText(db::valueText(r.value(1)));
        edtDescricaoLote->setText(db::valueText(r.value(2)));
        edtProcedencia->setText(db::valueText(r.value(3)));
        edtDescricaoProcedencia->setText(db::valueText(r.value(4)));
        if (!vazio(r.value(5)))
            edtDataAbate->setText(r.value(5).toDateTime().toString(QStringLiteral("dd/MM/yyyy")));
    }
    // Mixes the order does not use come with 0: with three mixes and 50 programmed of the second,
    // the grid shows 0, 50, 0. The inner select relies on there being at most one row per order
    // and mix.
    const db::ResultSet mixes = c.execute(
        QStringLiteral("SELECT M.ID_MIX_CORTE, M.DESCRICAO, COALESCE((SELECT X.QUANTIDADE_PROGRAMADA FROM "
                       "QELTA_PCP.ITEM_TABELA_PCP_MIX X WHERE X.ID_TABELA_PCP = :op AND X.ID_MIX_CORTE = "
                       "M.ID_MIX_CORTE), 0) "
                       "FROM QELTA_PCP.MIX_CORTE M ORDER BY M.ID_MIX_CORTE"),
        {{QStringLiteral("op"), op}});
    gridMix->setRowCount(int(mixes.rows.size()));
    for (int r = 0; r < int(mixes.rows.size()); ++r) {
        for (int col = 0; col < 3; ++col) {
            // The quantity shows as the screen kit writes numbers, so that it reads back the same.
            auto* item = new QTableWidgetItem(col == 2 ? framework::textoDoValor(mixes.rows[r].value(col),
                                                                                 db::FieldType::Number)
                                                       : db::valueText(mixes.rows[r].value(col)));
            // The code and the description are locked; the quantity is the one column to type in.
            if (col < 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            // Keeps the database value beside the text. The confirmation takes the mix's key from
            // here, so it does not depend on how the code is displayed.
            item->setData(Qt::UserRole, mixes.rows[r].value(col));
            gridMix->setItem(r, col, item);
        }
    }
}

// Refreshes the description beside the code. Unlike the lot, the origin is not refused here: the
// typed code stays in the field and goes to `gravaMix` on confirmation.
void TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte::ValidaProcedencia() {
    const QString p = edtProcedencia->text().trimmed();
    edtDescricaoProcedencia->setText(
        p.isEmpty()
            ? QString()
            : db::valueText(m_aba.Q_MixCorte->connection()
                                .execute(QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.PROCEDENCIA WHERE "
                                                        "ID_PROCEDENCIA = :p"),
                                         {{QStringLiteral("p"), p.toDouble()}})
                                .scalar()));
}

void TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte::ValidaLote() {
    const double numero = edtLote->text().trimmed().toDouble();
    // Blank text and text that is not a number both convert to 0, which counts as no lot. The key
    // is cleared with the description, because the key is what gets stored.
    if (numero == 0) {
        edtDescricaoLote->clear();
        idParametroLote = QVariant();
        return;
    }
    const LoteProducao lote = regrasDa(m_aba.editor()).loteProducao(numero, false);
    if (!lote.achado()) {
        edtLote->clear();
        edtDescricaoLote->clear();
        // The key of the lot found earlier must go as well, or a later confirmation would store
        // that lot under an empty field.
        idParametroLote = QVariant();
        edtLote->setFocus();
        ui::warning(u8("Lote não Cadastrado!"));
        throw db::Abort();
    }
    edtDescricaoLote->setText(db::valueText(lote.descricao));
    // The user types the lot's number but the mix rows refer to its key, so the key found here is
    // what `SpeedButton2Click` passes on.
    idParametroLote = lote.id;
}

void TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte::SpeedButton2Click() {
    // A false answer ends the confirmation before anything is read or written, and the dialog
    // stays open.
    if (!tiraFoco())
        return;
    // Every quantity is read before anything is written: text that is not a number is refused
    // and the order's mix stays as it was.
    QVector<RegrasMateriaPrima::Mix> mixes;
    for (int r = 0; r < gridMix->rowCount(); ++r) {
        QVariant quantidade;
        try {
            quantidade = framework::valorDoTexto(gridMix->item(r, 2)->text(), db::FieldType::Number);
        } catch (const db::UserError& e) {
            ui::warning(QString::fromUtf8(e.what()));
            // Puts the user back on the quantity that could not be read. Nothing has been stored
            // yet, so the other lines keep what was typed.
            gridMix->setCurrentCell(r, 2);
            gridMix->setFocus();
            return;
        }
        // Lines at 0 are passed along too: a grid with 0, 50, 0 gives three entries, and it is for
        // `gravaMix` to deal with the zeros.
        mixes.append({gridMix->item(r, 0)->data(Qt::UserRole), apoio::numero(quantidade)});
    }
    // An empty mask is not a date, so `data` is invalid and a null goes to the rule.
    const QDate data = QDate::fromString(edtDataAbate->text(), QStringLiteral("dd/MM/yyyy"));
    try {
        regrasDa(m_aba.editor())
            .gravaMix(idParametroLote,
                      edtProcedencia->text().trimmed().isEmpty()
                          ? QVariant()
                          : QVariant(edtProcedencia->text().toDouble()),
                      data.isValid() ? QVariant(db::naive(data)) : QVariant(), mixes);
    } catch (const RecusaMateria& e) {
        // The refusal names its field: NUMERO_LOTE sends the focus to the lot, anything else to
        // the origin. The dialog stays open with what was typed.
        ui::warning(e.message());
        (e.field == QLatin1String("NUMERO_LOTE") ? edtLote : edtProcedencia)->setFocus();
        return;
    }
    // The base class confirms the dialog only after `gravaMix` has returned without a refusal.
    TFilter5::SpeedButton2Click();
}

AbaMixCorte::AbaMixCorte(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("AbaMixCorte"));
    Q_MixCorte.reset(apoio::consultaDaBiblioteca());
    // `X.*` brings ID_ITEM_TABELA_PCP_MIX, the key that `b_delMixClick` needs. The left joins keep
    // mix rows that have no origin or lot.
    Q_MixCorte->setSql(
        QStringList{"SELECT X.*, M.DESCRICAO AS DESCRICAO_MIX_CORTE, P.DESCRICAO AS DESCRICAO_PROCEDENCIA, "
                    "L.NUMERO_LOTE,",
                    "  L.DESCRICAO AS DESCRICAO_LOTE", "FROM QELTA_PCP.ITEM_TABELA_PCP_MIX X",
                    "JOIN QELTA_PCP.MIX_CORTE M ON M.ID_MIX_CORTE = X.ID_MIX_CORTE",
                    "LEFT JOIN QELTA_PCP.PROCEDENCIA P ON P.ID_PROCEDENCIA = X.ID_PROCEDENCIA",
                    "LEFT JOIN QELTA_PCP.PARAMETRO_LOTE L ON L.ID_PARAMETRO_LOTE = X.ID_PARAMETRO_LOTE",
                    "WHERE X.ID_TABELA_PCP = :ID_TABELA_PCP ORDER BY X.ID_MIX_CORTE"});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QHBoxLayout;
    b_addMix = apoio::botao(this, barra, "b_addMix", "Inclui Mix Corte");
    b_delMix = apoio::botao(this, barra, "b_delMix", "Exclui Mix Corte");
    barra->addStretch(1);
    layout->addLayout(barra);
    // Creates the grid over the query and hands back its model in `m_modelo`, which `abre` needs
    // to set up the columns.
    cxGridMix = apoio::grade(this, "cxGridMix", *Q_MixCorte, m_modelo);
    layout->addWidget(cxGridMix);
    connect(b_addMix, &QToolButton::clicked, this, ui::guard([this] { b_addMixClick(); }));
    connect(b_delMix, &QToolButton::clicked, this, ui::guard([this] { b_delMixClick(); }));
}

// Closed here, while the grid still exists: the query is a member and is destroyed before the
// child widgets.
AbaMixCorte::~AbaMixCorte() {
    if (Q_MixCorte)
        Q_MixCorte->close();
}

// Reads the order the editor stands on at this moment; it has to be called again when the editor
// changes order. No write statements are given to this query, since changes go through the rules.
void AbaMixCorte::abre() {
    Q_MixCorte->close();
    Q_MixCorte->setParam(QStringLiteral("ID_TABELA_PCP"),
                         m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
    Q_MixCorte->open();
    apoio::colunas(cxGridMix, *Q_MixCorte, m_modelo,
                   {{"ID_MIX_CORTE", "Código"},
                    {"DESCRICAO_MIX_CORTE", "Descrição"},
                    {"QUANTIDADE_PROGRAMADA", "Programado"}});
}

void AbaMixCorte::habilita(bool editavel) {
    b_addMix->setEnabled(editavel);
    b_delMix->setEnabled(editavel);
}

// Called after a mix is changed or deleted, so that the other tabs do not go on showing rows read
// before the change. The raw-material tab may be absent and is tested; the items tab must exist.
void AbaMixCorte::releTudo() {
    abre();
    if (m_editor.abaMateriaPrima)
        m_editor.abaMateriaPrima->abre();
    m_editor.abaItens->abre();
}

void AbaMixCorte::b_addMixClick() {
    // Has to come before the dialog is constructed, since its constructor reads ID_TABELA_PCP. The
    // header returns to edition afterwards; if `Grava` throws, no dialog opens.
    if (m_editor.MainTable->state() != db::DataSet::State::Browse) {
        m_editor.Grava();
        m_editor.MainTable->edit();
    }
    TF_ProgramacaoOrdemProducaoDetalheIncluirMixCorte dialogo(*this, this);
    ui::messages().execModal(dialogo);
    // The dialog's result is not looked at, so the lists are reread after a cancel too.
    releTudo();
}

void AbaMixCorte::b_delMixClick() {
    if (Q_MixCorte->isEmpty())
        return;
    // Deletes through the rule, by the row's key, and not through the query. The lists are reread
    // only if the rule returns; an exception leaves through the `ui::guard` around the click.
    regrasDa(m_editor).excluiMix(Q_MixCorte->fieldByName(QStringLiteral("ID_ITEM_TABELA_PCP_MIX")).value());
    releTudo();
}

} // namespace qelta::scheduling
