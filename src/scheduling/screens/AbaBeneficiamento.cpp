/*
 * Runs the order tab for processing done by a third party: shipment notes above, return notes
 * below, each list with its items. The third party is edited on the editor's own record, while
 * four data sets of the tab hold notes and items for the order's id. The constructor builds
 * widgets and hooks without reading data; abre then binds them to the current order and opens the
 * lists. Posting or deleting a note fires hooks that refresh its items and, depending on the list,
 * the type boxes or the third party's lock. Refusals from RegrasBeneficiamento arrive as
 * RecusaRegra and are shown to the user.
 */
#include "scheduling/screens/AbaBeneficiamento.h"

#include "framework/DataControls.h"
#include "framework/PesquisaGlobal5.h"
#include "platform/db/DataSetModel.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/RegrasBeneficiamento.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::u8;
using apoio::vazio;

// The code goes into the record and the text is only shown. Rows are matched to entries by code,
// so a text can be reworded but a code cannot.
const std::pair<const char*, const char*> kTiposRetorno[] = {{"A", "Aplicado"}, {"I", "Não Aplicado"}};
const std::pair<const char*, const char*> kTiposConsumo[] = {
    {"MP", "Matéria-Prima"}, {"SV", "Serviço"}, {"IS", "Insumos"}, {"EB", "Embalagem"}};

bool editando(const db::DataSet& ds) {
    return ds.state() == db::DataSet::State::Edit || ds.state() == db::DataSet::State::Insert;
}

} // namespace

AbaBeneficiamento::AbaBeneficiamento(TF_ProgramacaoOrdemProducaoDetalhe& editor, QWidget* parent)
    : QWidget(parent), m_editor(editor) {
    setObjectName(QStringLiteral("AbaBeneficiamento"));
    Q_Remessa.reset(apoio::consultaDaBiblioteca());
    Q_ItensRemessa.reset(apoio::consultaDaBiblioteca());
    Q_Retorno.reset(apoio::consultaDaBiblioteca());
    Q_ItensRetorno.reset(apoio::consultaDaBiblioteca());
    // The item queries are the same for any order and are set once. The note queries are asked of
    // a rules object built for the order, so abre sets them.
    Q_ItensRemessa->setSql(RegrasBeneficiamento::sqlItensRemessa());
    Q_ItensRetorno->setSql(RegrasBeneficiamento::sqlItensRetorno());
    Q_ItensRemessa->setDisplayFormat(QStringLiteral("QUANTIDADE"), QStringLiteral(",0.00"));
    Q_ItensRetorno->setDisplayFormat(QStringLiteral("QUANTIDADE"), QStringLiteral(",0.00"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* terceiro = new QHBoxLayout;
    terceiro->addWidget(new QLabel(QStringLiteral("Terceiro")));
    // Bound to the order's record when the tab opens.
    edtTerceiro = apoio::campo(nullptr, "edtTerceiro", "CODIGO_ENTIDADE_TERC");
    edtNomeTerceiro = apoio::campo(nullptr, "edtNomeTerceiro", "NOME_FANTASIA", true);
    b_terceiro = apoio::botaoPesquisa(edtTerceiro);
    edtTerceiro->setMaximumWidth(90);
    terceiro->addWidget(edtTerceiro);
    terceiro->addWidget(b_terceiro);
    terceiro->addWidget(edtNomeTerceiro, 1);
    layout->addLayout(terceiro);

    // Builds one group box and hands its buttons, grids and models back through the reference
    // parameters, which are bound to class members. A null combo box leaves its label out, as for
    // shipments. The prefix forms the object names: "Remessa" gives b_addRemessa, gridRemessa and
    // gridItensRemessa.
    const auto grupo = [&](const char* titulo, QToolButton*& inclui, QToolButton*& exclui, QToolButton*& nota,
                           const char* prefixo, QComboBox* tipo, QTableView*& grid, db::DataSet& ds,
                           db::DataSetModel*& modelo, QTableView*& itens, db::DataSet& dsItens,
                           db::DataSetModel*& modeloItens, QComboBox* tipoItem) {
        auto* g = new QGroupBox(u8(titulo), this);
        auto* gl = new QVBoxLayout(g);
        auto* barra = new QHBoxLayout;
        inclui = apoio::botao(g, barra, QStringLiteral("b_add%1").arg(QLatin1String(prefixo)).toLatin1().constData(),
                              "Inclui Item");
        exclui = apoio::botao(g, barra, QStringLiteral("b_del%1").arg(QLatin1String(prefixo)).toLatin1().constData(),
                              "Exclui Item");
        nota = apoio::botao(g, barra, QStringLiteral("b_nota%1").arg(QLatin1String(prefixo)).toLatin1().constData(),
                            "Documento...");
        if (tipo) {
            barra->addWidget(new QLabel(QStringLiteral("Tipo Retorno")));
            barra->addWidget(tipo);
        }
        barra->addStretch(1);
        gl->addLayout(barra);
        grid = apoio::grade(g, QStringLiteral("grid%1").arg(QLatin1String(prefixo)).toLatin1().constData(), ds,
                            modelo);
        gl->addWidget(grid, 1);
        if (tipoItem) {
            auto* b = new QHBoxLayout;
            b->addWidget(new QLabel(QStringLiteral("Tipo Consumo")));
            b->addWidget(tipoItem);
            b->addStretch(1);
            gl->addLayout(b);
        }
        itens = apoio::grade(g, QStringLiteral("gridItens%1").arg(QLatin1String(prefixo)).toLatin1().constData(),
                             dsItens, modeloItens);
        gl->addWidget(itens, 1);
        layout->addWidget(g, 1);
    };
    // The boxes must exist before the groups are built, because grupo places them in its layouts.
    cmbTipoRetorno = new QComboBox(this);
    cmbTipoRetorno->setObjectName(QStringLiteral("cmbTipoRetorno"));
    for (const auto& [codigo, texto] : kTiposRetorno)
        cmbTipoRetorno->addItem(u8(texto), QLatin1String(codigo));
    cmbTipoConsumo = new QComboBox(this);
    cmbTipoConsumo->setObjectName(QStringLiteral("cmbTipoConsumo"));
    for (const auto& [codigo, texto] : kTiposConsumo)
        cmbTipoConsumo->addItem(u8(texto), QLatin1String(codigo));
    grupo("Notas de Remessa", b_addRemessa, b_delRemessa, b_notaRemessa, "Remessa", nullptr, gridRemessa, *Q_Remessa,
          m_mRemessa, gridItensRemessa, *Q_ItensRemessa, m_mItensRemessa, nullptr);
    grupo("Notas de Retorno", b_addRetorno, b_delRetorno, b_notaRetorno, "Retorno", cmbTipoRetorno, gridRetorno,
          *Q_Retorno, m_mRetorno, gridItensRetorno, *Q_ItensRetorno, m_mItensRetorno, cmbTipoConsumo);

    edtTerceiro->OnExit = [this](QWidget*) { ui::guarded([this] { validaTerceiro(); }); };
    connect(b_terceiro, &QToolButton::clicked, this, ui::guard([this] { pesquisaTerceiro(); }));
    connect(b_addRemessa, &QToolButton::clicked, this, ui::guard([this] { b_addRemessaClick(); }));
    connect(b_delRemessa, &QToolButton::clicked, this, ui::guard([this] { b_delRemessaClick(); }));
    connect(b_notaRemessa, &QToolButton::clicked, this, ui::guard([this] { b_notaRemessaClick(); }));
    connect(b_addRetorno, &QToolButton::clicked, this, ui::guard([this] { b_addRetornoClick(); }));
    connect(b_delRetorno, &QToolButton::clicked, this, ui::guard([this] { b_delRetornoClick(); }));
    connect(b_notaRetorno, &QToolButton::clicked, this, ui::guard([this] { b_notaRetornoClick(); }));
    // activated fires when the user picks an entry and not on setCurrentIndex, so showing a row's
    // type does not write it back.
    connect(cmbTipoRetorno, qOverload<int>(&QComboBox::activated), this,
            ui::guard([this] { tipoRetornoEscolhido(); }));
    connect(cmbTipoConsumo, qOverload<int>(&QComboBox::activated), this,
            ui::guard([this] { tipoConsumoEscolhido(); }));
    // The type boxes are not bound to a field, so moving to another return or item has to update
    // them by hand.
    for (db::DataSet* ds : {Q_Retorno.get(), Q_ItensRetorno.get()})
        connect(ds, &db::DataSet::currentChanged, this, [this] { mostraTipos(); });

    // After a shipment is written or deleted: the third party follows, the shipped items are read
    // again. After a return: its items are read again and those without a type take raw material.
    const auto aposRemessa = [this](db::DataSet&) {
        travaTerceiro();
        Q_ItensRemessa->refresh();
    };
    Q_Remessa->afterPost = aposRemessa;
    Q_Remessa->afterDelete = aposRemessa;
    const auto aposRetorno = [this](db::DataSet&) {
        // Missing types are filled in before the items are read again; in the other order the grid
        // would go on showing them blank.
        regras().completaTiposRetorno();
        Q_ItensRetorno->refresh();
        mostraTipos();
    };
    Q_Retorno->afterPost = aposRetorno;
    Q_Retorno->afterDelete = aposRetorno;
    // A check that refuses throws RecusaRegra out of post, and gravaPendente turns it into a
    // message.
    Q_Remessa->beforePost = [this](db::DataSet& ds) { regras().validaRemessa(ds); };
    Q_Retorno->beforePost = [](db::DataSet& ds) { RegrasBeneficiamento::validaRetorno(ds); };
}

AbaBeneficiamento::~AbaBeneficiamento() {
    for (auto* ds : {Q_Remessa.get(), Q_ItensRemessa.get(), Q_Retorno.get(), Q_ItensRetorno.get()})
        if (ds) {
            // The hooks capture this and use the tab's widgets, so they are taken off before the
            // data set is closed and the members are destroyed.
            ds->afterPost = nullptr;
            ds->afterDelete = nullptr;
            ds->close();
        }
}

// Built anew at each call from the editor's current record, so the rules follow the order on
// screen. MainTable must be set by then.
RegrasBeneficiamento AbaBeneficiamento::regras() const {
    return RegrasBeneficiamento(m_editor.MainTable->connection(),
                                m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
}

void AbaBeneficiamento::abre() {
    db::Connection& c = m_editor.MainTable->connection();
    const QVariant id = m_editor.MainTable->fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    const RegrasBeneficiamento r = regras();
    edtTerceiro->setDataField(m_editor.MainTable, QStringLiteral("CODIGO_ENTIDADE_TERC"));
    edtNomeTerceiro->setDataField(m_editor.MainTable, QStringLiteral("NOME_FANTASIA"));
    // The notes are closed before their SQL changes. The loop below closes the item lists too,
    // sets the order's id and opens all four, so abre can be repeated for another order.
    Q_Remessa->close();
    Q_Remessa->setSql(r.sqlRemessas());
    Q_Remessa->updateSql = RegrasBeneficiamento::gravacaoRemessa(c);
    Q_Retorno->close();
    Q_Retorno->setSql(r.sqlRetornos());
    Q_Retorno->updateSql = RegrasBeneficiamento::gravacaoRetorno(c);
    Q_ItensRetorno->updateSql = RegrasBeneficiamento::gravacaoItemRetorno();
    for (db::DataSet* ds : {Q_Remessa.get(), Q_ItensRemessa.get(), Q_Retorno.get(), Q_ItensRetorno.get()}) {
        ds->close();
        // The four queries share this parameter name; a query that named it otherwise would not
        // receive the order.
        ds->setParam(QStringLiteral("ID_TABELA_PCP"), id);
        ds->open();
    }
    apoio::colunas(gridRemessa, *Q_Remessa, m_mRemessa,
                   {{"CODIGO_MODELO", "Modelo"},
                    {"NOTA_SAIDA", "Documento"},
                    {"ESPECIE", "Espécie"},
                    {"SERIE", "Série"},
                    {"DESCRICAO_SITUACAO", "Situação"},
                    {"CODIGO_CLIENTE", "Cliente"},
                    {"RAZAO_SOCIAL", "Razão Social"},
                    {"DATA_EMISSAO", "Data Emissão"},
                    {"DATA_SAIDA", "Data Saída"},
                    {"FORMA_EMISSAO", "Forma Emissão"}});
    apoio::colunas(gridItensRemessa, *Q_ItensRemessa, m_mItensRemessa,
                   {{"NOTA_SAIDA", "Nota"},
                    {"CODIGO_MATERIAL", "Material"},
                    {"NOME", "Descrição"},
                    {"QUANTIDADE", "Quantidade"},
                    {"UNIDADE_MEDIDA", "Und"},
                    {"CFOP", "CFOP"}});
    apoio::colunas(gridRetorno, *Q_Retorno, m_mRetorno,
                   {{"CODIGO_MODELO", "Modelo"},
                    {"NOTA_ENTRADA", "Documento"},
                    {"ESPECIE", "Espécie"},
                    {"SERIE", "Série"},
                    {"DESCRICAO_SITUACAO", "Situação"},
                    {"TIPO_RETORNO", "Tipo Retorno"},
                    {"CODIGO_FORNECEDOR", "Fornecedor"},
                    {"RAZAO_SOCIAL", "Razão Social"},
                    {"DATA_EMISSAO", "Data Emissão"},
                    {"DATA_ENTRADA", "Data Entrada"},
                    {"FORMA_EMISSAO", "Forma Emissão"}});
    apoio::colunas(gridItensRetorno, *Q_ItensRetorno, m_mItensRetorno,
                   {{"ID_ITEM_NOTA", "Item"},
                    {"TIPO_RETORNO_PRODUCAO_EXTERNA", "Tipo Consumo"},
                    {"NOTA_ENTRADA", "Nota"},
                    {"CODIGO_MATERIAL", "Material"},
                    {"NOME", "Descrição"},
                    {"QUANTIDADE", "Quantidade"},
                    {"UNIDADE_MEDIDA", "Und"},
                    {"CFOP", "CFOP"}});
    // These come last: the boxes show the rows just read, and the lock depends on the record bound
    // above.
    travaTerceiro();
    mostraTipos();
}

void AbaBeneficiamento::habilita(bool editavel) {
    // Remembered because the lock on the third party is worked out again after each shipment
    // change and needs the permission as well.
    m_editavel = editavel;
    for (QWidget* w : {b_addRemessa, b_delRemessa, b_notaRemessa, b_addRetorno, b_delRetorno, b_notaRetorno})
        w->setEnabled(editavel);
    cmbTipoRetorno->setEnabled(editavel);
    cmbTipoConsumo->setEnabled(editavel);
    travaTerceiro();
}

// With shipments the third party is fixed: the field greyed and its search disabled.
void AbaBeneficiamento::travaTerceiro() {
    // Without an open record there is no order to ask about, so the field keeps its state until
    // abre calls this again.
    if (!m_editor.MainTable || !m_editor.MainTable->active())
        return;
    // Shipments are looked up only when the tab is editable. An editable order without shipments
    // leaves the field open; one shipment is enough to lock it.
    const bool livre = m_editavel && !regras().possuiRemessas();
    edtTerceiro->setReadOnly(!livre);
    QPalette p = edtTerceiro->palette();
    p.setColor(QPalette::Base, livre ? QColor(Qt::white) : QColor(0xF0, 0xF0, 0xF0));
    edtTerceiro->setPalette(p);
    b_terceiro->setEnabled(livre);
}

void AbaBeneficiamento::mostraTipos() {
    // While the flag is set the two choice handlers return at once, so filling the boxes cannot
    // become an edit.
    m_mostrando = true;
    const auto mostra = [](QComboBox* cmb, db::DataSet& ds, const char* campo) {
        const QString v = ds.active() && !ds.isEmpty()
                              ? ds.fieldByName(QLatin1String(campo)).value().toString()
                              : QString();
        // findData gives -1 for a code that is not listed, and index -1 leaves the box without a
        // choice. An "I" in TIPO_RETORNO selects index 1, Não Aplicado.
        cmb->setCurrentIndex(cmb->findData(v));
    };
    mostra(cmbTipoRetorno, *Q_Retorno, "TIPO_RETORNO");
    mostra(cmbTipoConsumo, *Q_ItensRetorno, "TIPO_RETORNO_PRODUCAO_EXTERNA");
    m_mostrando = false;
}

// Checks the code and fills in the id and name that belong to it. The search ends here too, so a
// picked code and a typed one are treated alike.
void AbaBeneficiamento::validaTerceiro() {
    db::DataSet& cab = *m_editor.MainTable;
    if (edtTerceiro->isReadOnly() || !editando(cab))
        return;
    // The check reads the record and not the widget, so the typed text must reach the field first.
    edtTerceiro->gravaCampo();
    const QVariant codigo = cab.fieldByName(QStringLiteral("CODIGO_ENTIDADE_TERC")).value();
    if (vazio(codigo)) {
        // The id and name go with the code; otherwise the order would still point to the former
        // third party.
        cab.fieldByName(QStringLiteral("ID_ENTIDADE_TERCEIRA")).setValue(QVariant());
        cab.fieldByName(QStringLiteral("NOME_FANTASIA")).setValue(QVariant());
        return;
    }
    try {
        const auto [id, nome] = regras().terceiro(codigo);
        cab.fieldByName(QStringLiteral("ID_ENTIDADE_TERCEIRA")).setValue(id);
        cab.fieldByName(QStringLiteral("NOME_FANTASIA")).setValue(nome);
    } catch (const RecusaRegra& r) {
        apoio::interacao().recusa(r);
        edtTerceiro->setFocus();
    }
}

void AbaBeneficiamento::pesquisaTerceiro() {
    const QVariant codigo = shell::F_PesquisaGlobal5->Open(RegrasBeneficiamento::sqlPesquisaTerceiro(), 1, 2);
    if (vazio(codigo))
        return;
    db::DataSet& cab = *m_editor.MainTable;
    // validaTerceiro does nothing outside an edit, so the record must be in one before the code is
    // set and checked.
    if (!editando(cab))
        cab.edit();
    cab.fieldByName(QStringLiteral("CODIGO_ENTIDADE_TERC")).setValue(codigo);
    validaTerceiro();
}

// True means nothing is pending: there was no edit, or it was posted. On a refusal the message is
// shown, the row is not cancelled, and callers that test the result stop. Other exceptions pass
// through to the caller.
bool AbaBeneficiamento::gravaPendente(db::DataSet& ds) {
    if (!editando(ds))
        return true;
    try {
        ds.post();
    } catch (const RecusaRegra& r) {
        apoio::interacao().recusa(r);
        return false;
    }
    return true;
}

// Saves pending changes of the order before a note is added to it, then reopens the edit so the
// user can go on typing. If Grava throws, the edit is not reopened here and no note is added.
void AbaBeneficiamento::gravaCabecalho() {
    if (editando(*m_editor.MainTable)) {
        m_editor.Grava();
        m_editor.MainTable->edit();
    }
}

void AbaBeneficiamento::b_addRemessaClick() {
    gravaCabecalho();
    // Rows still open in either list are posted first, and a refusal stops the handler before
    // anything is inserted.
    if (!gravaPendente(*Q_Remessa) || !gravaPendente(*Q_Retorno))
        return;
    Q_Remessa->insert();
    try {
        // The row gets its defaults but is not posted here; choosing its note does that. If the
        // rules refuse, the insertion is cancelled before the message, so no half-filled row stays
        // behind.
        regras().novaRemessa(*Q_Remessa,
                             m_editor.MainTable->fieldByName(QStringLiteral("ID_ENTIDADE_TERCEIRA")).value(),
                             shell::UsuarioAtual(), QDate::currentDate());
    } catch (const RecusaRegra& r) {
        Q_Remessa->cancel();
        apoio::interacao().recusa(r);
    }
}

void AbaBeneficiamento::b_delRemessaClick() {
    if (editando(*Q_Remessa))
        Q_Remessa->cancel();
    if (Q_Remessa->isEmpty())
        return;
    // Fires afterDelete, which reads the shipped items again and, on an editable tab, frees the
    // third party once no shipment is left.
    Q_Remessa->remove();
    Q_Remessa->refresh();
    travaTerceiro();
}

void AbaBeneficiamento::b_notaRemessaClick() {
    // A row being inserted can receive a note even if the list has no stored rows, so the state is
    // tested along with isEmpty.
    if (Q_Remessa->isEmpty() && !editando(*Q_Remessa))
        return;
    const RegrasBeneficiamento r = regras();
    const QVariant nota = shell::F_PesquisaGlobal5->Open(
        RegrasBeneficiamento::sqlPesquisaNotaSaida(),
        r.parametrosNotaSaida(m_editor.MainTable->fieldByName(QStringLiteral("ID_ENTIDADE_TERCEIRA")).value()), 4,
        1);
    if (vazio(nota))
        return;
    if (!editando(*Q_Remessa))
        Q_Remessa->edit();
    // The note's data go into the row before the post, so validaRemessa judges the row with its
    // note. A refusal leaves the row open for another choice.
    r.copiaNotaSaida(*Q_Remessa, nota);
    gravaPendente(*Q_Remessa);
}

void AbaBeneficiamento::b_addRetornoClick() {
    gravaCabecalho();
    if (!gravaPendente(*Q_Remessa))
        return;
    const RegrasBeneficiamento r = regras();
    try {
        // Pending shipments were posted just above, so the rules judge the stored ones. The check
        // comes before the insert, so a refusal leaves no new row to cancel, unlike in
        // b_addRemessaClick.
        r.verificaRemessas();
    } catch (const RecusaRegra& e) {
        apoio::interacao().recusa(e);
        return;
    }
    if (!gravaPendente(*Q_Retorno))
        return;
    Q_Retorno->insert();
    r.novoRetorno(*Q_Retorno, shell::UsuarioAtual(), QDate::currentDate());
    mostraTipos();
}

void AbaBeneficiamento::b_delRetornoClick() {
    if (editando(*Q_Retorno))
        Q_Retorno->cancel();
    if (Q_Retorno->isEmpty())
        return;
    // The afterDelete hook does the rest: it completes the types, reads the items again and
    // updates the boxes.
    Q_Retorno->remove();
}

void AbaBeneficiamento::b_notaRetornoClick() {
    if (Q_Retorno->isEmpty() && !editando(*Q_Retorno))
        return;
    const RegrasBeneficiamento r = regras();
    db::Params parametros;
    try {
        // Return notes are searched by the customer of the current shipment. Without shipments a
        // null id is passed, and the rules decide whether to refuse.
        parametros = r.parametrosNotaEntrada(
            Q_Remessa->isEmpty() ? QVariant() : Q_Remessa->fieldByName(QStringLiteral("ID_ENTIDADE_CLIENTE")).value());
    } catch (const RecusaRegra& e) {
        apoio::interacao().recusa(e);
        return;
    }
    const QVariant nota =
        shell::F_PesquisaGlobal5->Open(RegrasBeneficiamento::sqlPesquisaNotaEntrada(), parametros, 4, 1);
    if (vazio(nota))
        return;
    if (!editando(*Q_Retorno))
        Q_Retorno->edit();
    r.copiaNotaEntrada(*Q_Retorno, nota);
    // Note and type may be chosen in either order, and the second choice posts the row. With the
    // note first, the row stays open here and tipoRetornoEscolhido posts it; with the type first,
    // it is posted here.
    if (!vazio(Q_Retorno->fieldByName(QStringLiteral("TIPO_RETORNO")).value()))
        gravaPendente(*Q_Retorno);
}

void AbaBeneficiamento::tipoRetornoEscolhido() {
    if (m_mostrando || (Q_Retorno->isEmpty() && !editando(*Q_Retorno)))
        return;
    if (!editando(*Q_Retorno))
        Q_Retorno->edit();
    Q_Retorno->fieldByName(QStringLiteral("TIPO_RETORNO")).setValue(cmbTipoRetorno->currentData());
    // Counterpart of the test in b_notaRetornoClick: without a note the type is only kept in the
    // open row.
    if (!vazio(Q_Retorno->fieldByName(QStringLiteral("SEQUENCIAL_NOTA_ENTRADA")).value()))
        gravaPendente(*Q_Retorno);
}

void AbaBeneficiamento::tipoConsumoEscolhido() {
    if (m_mostrando || Q_ItensRetorno->isEmpty())
        return;
    // The type of an item is posted at once. This tab attaches no beforePost check to the items,
    // so the post does not go through gravaPendente.
    Q_ItensRetorno->edit();
    Q_ItensRetorno->fieldByName(QStringLiteral("TIPO_RETORNO_PRODUCAO_EXTERNA")).setValue(cmbTipoConsumo->currentData());
    Q_ItensRetorno->post();
}

} // namespace qelta::scheduling
