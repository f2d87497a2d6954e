/*
 * Edits one raw material record of a production order, directly in the dataset of the tab that
 * opened it. The constructor builds and binds the fields, and abertura adapts them on showing to
 * the order's settings, earlier weighings and production. Typing and picking meet in the same
 * Valida methods, which look up a code, fill its description and refuse by throwing db::Abort.
 * Slaughter lots, terminals and origins are rows that refer to the record, so gravaAntesDosFilhos
 * saves it before they change and abreListas reads them again.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMateria.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/RegrasMateriaPrima.h"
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
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

using apoio::numero;
using apoio::u8;
using apoio::vazio;

// Guards the writes of the Valida methods. With the record merely being browsed they leave the
// data alone, so opening or leaving a field does not start a change.
bool editando(const db::DataSet& m) {
    return m.state() == db::DataSet::State::Insert || m.state() == db::DataSet::State::Edit;
}
// Gives an id as whole-number text for the SQL handed to the search dialogs. A fraction is cut
// off, so 12.7 becomes 12, and large ids don't appear in exponent form.
QString inteiro(const QVariant& v) {
    return QString::number(qint64(numero(v)));
}

// Shows the message and ends the running action with db::Abort. It does not return, so callers
// must clear fields and set the focus before calling it; statements after the call are not
// reached.
[[noreturn]] void recusa(const QString& message, ui::MessageKind kind = ui::MessageKind::Warning) {
    ui::messages().message(kind, message, ui::Ok);
    throw db::Abort();
}

// White when it may be typed in, grey when not.
void cor(QWidget* w, bool habilitado) {
    // State and colour are changed together, and enabling removes the style again. Other rules ask
    // isEnabled() to learn whether a field is open, so the state must not be replaced by the
    // colour alone.
    w->setEnabled(habilitado);
    w->setStyleSheet(habilitado ? QString() : QStringLiteral("background-color: #d4d4d4;"));
}

} // namespace

// The tab is held by reference and the fields are bound to its dataset, so the tab has to outlive
// the dialog. What depends on the current record is left to abertura, since one dialog can be
// shown for different records.
TF_ProgramacaoOrdemProducaoDetalheMateria::TF_ProgramacaoOrdemProducaoDetalheMateria(AbaMateriaPrima& aba,
                                                                                     QWidget* parent)
    : TF_DetailGrid5(parent), m_aba(aba) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheMateria"));
    setWindowTitle(u8("Detalhes Matéria-Prima"));
    db::DataSet* ds = aba.Q_OrdemProducao.get();
    // The third argument makes a field read-only; it is used for the descriptions that the Valida
    // methods or the reading of the record fill in.
    const auto edit = [&](const char* name, const char* field, bool leitura = false) {
        return apoio::campo(ds, name, field, leitura);
    };
    // Puts the click action inside ui::guard, because the actions can throw db::Abort through
    // recusa and a Qt slot must not let an exception escape.
    const auto botaoPesquisa = [&](framework::TDBEdit* campo, const std::function<void()>& acao) {
        QToolButton* b = apoio::botaoPesquisa(campo);
        connect(b, &QToolButton::clicked, this, ui::guard(acao));
        return b;
    };
    auto* g = new QGridLayout;
    int linha = 0;
    // Lays out one grid row: label in column 0, field in 1, button in 2, description across 3 to
    // 5. The row counter is advanced before returning, so code that adds something to the same row
    // must use linha - 1. The label is returned for callers that hide it later.
    const auto poe = [&](const char* rotulo, QWidget* campo, QWidget* botao = nullptr,
                         QWidget* descricao = nullptr) {
        auto* l = new QLabel(u8(rotulo));
        g->addWidget(l, linha, 0);
        g->addWidget(campo, linha, 1);
        if (botao)
            g->addWidget(botao, linha, 2);
        if (descricao)
            g->addWidget(descricao, linha, 3, 1, 3);
        ++linha;
        return l;
    };

    DBEditProcesso = edit("DBEditProcesso", "ID_PROCESSO");
    DBEditDescricaoProcesso = edit("DBEditDescricaoProcesso", "DESCRICAO_PROCESSO", true);
    b_processo = botaoPesquisa(DBEditProcesso, [this] {
        // Limited to the processes of the order's line, in their sequence there. The line is read
        // when the button is clicked, not while the dialog is being built, so the search follows
        // the order then open.
        pesquisa(
            DBEditProcesso,
            QStringLiteral("SELECT P.ID_PROCESSO AS \"Código\", P.DESCRICAO AS \"Descrição\", LP.AGRUPAR AS "
                           "\"Grupo\" FROM QELTA_PCP.PROCESSO P JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON "
                           "LP.ID_PROCESSO = P.ID_PROCESSO WHERE LP.ID_LINHA_PRODUCAO = %1 ORDER BY "
                           "LP.SEQUENCIA")
                .arg(inteiro(regras().ordem().idLinha)),
            [this] { ValidaProcesso(); });
    });
    lblProcesso = poe("Processo", DBEditProcesso, b_processo, DBEditDescricaoProcesso);
    DBEditProduto = edit("DBEditProduto", "CODIGO_PRODUTO");
    DBEditDescricaoProduto = edit("DBEditDescricaoProduto", "DESCRICAO_PRODUTO", true);
    DBEditUnidade = edit("DBEditUnidade", "CODIGO_UNIDADE_MEDIDA", true);
    poe("Produto", DBEditProduto,
        botaoPesquisa(
            DBEditProduto,
            [this] {
                // The list shows products that have a material code, which is wider than what
                // ValidaProduto accepts. A picked product still passes through that check and may
                // be refused for the order.
                pesquisa(
                    DBEditProduto,
                    QStringLiteral(
                        "SELECT P.CODIGO_PRODUTO AS \"Código\", P.DESCRICAO AS \"Descrição\" FROM "
                        "QELTA_VEN.PRODUTO P WHERE P.CODIGO_MATERIAL IS NOT NULL ORDER BY P.CODIGO_PRODUTO"),
                    [this] { ValidaProduto(); });
            }),
        DBEditDescricaoProduto);
    // Placed on the product's row, which poe has already left, hence linha - 1. Column 6 is the
    // first one free after the description's three columns.
    g->addWidget(DBEditUnidade, linha - 1, 6);
    DBEditQuantidade = edit("DBEditQuantidade", "QUANTIDADE");
    poe("Quantidade", DBEditQuantidade);
    DBEditLote = edit("DBEditLote", "NUMERO_LOTE_PRODUCAO");
    DBEditDescricaoLote = edit("DBEditDescricaoLote", "DESCRICAO_LOTE", true);
    poe("Lote", DBEditLote,
        botaoPesquisa(
            DBEditLote,
            [this] {
                // One rules object supplies both the company and the operation. For leftovers a
                // third condition limits the lots to those marked SOBRA_PRODUCAO; vSobra is read
                // at the click, so it may be set after construction.
                const RegrasMateriaPrima r = regras();
                pesquisa(
                    DBEditLote,
                    QStringLiteral(
                        "SELECT NUMERO_LOTE AS \"Número do Lote\", DESCRICAO AS \"Descrição\", ORIGEM AS "
                        "\"Origem\", OPERACAO AS \"Operação\" FROM QELTA_PCP.PARAMETRO_LOTE WHERE "
                        "CODIGO_EMPRESA = %1 AND OPERACAO = '%2'%3 ORDER BY NUMERO_LOTE")
                        .arg(inteiro(r.ordem().codigoEmpresa), r.ordem().operacaoLote(),
                             vSobra ? QStringLiteral(" AND SOBRA_PRODUCAO = 1") : QString()),
                    [this] { ValidaLote(); });
            }),
        DBEditDescricaoLote);
    DBEditProcedencia = edit("DBEditProcedencia", "ID_PROCEDENCIA");
    DBEditDescricaoProcedencia = edit("DBEditDescricaoProcedencia", "DESCRICAO_PROCEDENCIA", true);
    poe("Procedência", DBEditProcedencia,
        botaoPesquisa(DBEditProcedencia,
                      [this] {
                          pesquisa(DBEditProcedencia,
                                   QStringLiteral(
                                       "SELECT ID_PROCEDENCIA AS \"Código\", DESCRICAO AS \"Descrição\" FROM "
                                       "QELTA_PCP.PROCEDENCIA ORDER BY ID_PROCEDENCIA"),
                                   [this] { ValidaProcedencia(); });
                      }),
        DBEditDescricaoProcedencia);
    // A plain label without a field behind it: ValidaProcedencia writes the costing method there
    // whenever the origin is checked.
    lblValorizacao = new QLabel;
    lblValorizacao->setObjectName(QStringLiteral("lblValorizacao"));
    g->addWidget(new QLabel(u8("Valorização do Custo")), linha, 0);
    g->addWidget(lblValorizacao, linha++, 1, 1, 5);
    DBEditDataAbate = edit("DBEditDataAbate", "DATA_ABATE");
    poe("Data de Abate", DBEditDataAbate);
    ClientLayout->addLayout(g);

    // Slaughter lot and its line (when the lots are not given in the list below).
    PanelLoteAbate = new QWidget;
    PanelLoteAbate->setObjectName(QStringLiteral("PanelLoteAbate"));
    auto* la = new QGridLayout(PanelLoteAbate);
    la->setContentsMargins(0, 0, 0, 0);
    DBEditLoteAbate = edit("DBEditLoteAbate", "NUMERO_LOTE");
    DBEditDescricaoLoteAbate = edit("DBEditDescricaoLoteAbate", "DESCRICAO_LOTE_ABATE", true);
    DBEditLinhaAbate = edit("DBEditLinhaAbate", "ID_LINHA_PRODUCAO_ABATE");
    DBEditDescricaoLinhaAbate = edit("DBEditDescricaoLinhaAbate", "DESCRICAO_LINHA_PRODUCAO_ABATE", true);
    // The restriction to process type M is repeated in ValidaLinhaAbate and ValidaFiltroLinha. The
    // three must agree, or a line offered here would not be recognised once chosen.
    const QString sqlLinhasAbate = QStringLiteral("SELECT ID_LINHA_PRODUCAO AS \"Código\", DESCRICAO AS "
                                                  "\"Descrição\" FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                                                  "TIPO_PROCESSO = 'M' ORDER BY ID_LINHA_PRODUCAO");
    la->addWidget(new QLabel(QStringLiteral("Lote Abate")), 0, 0);
    la->addWidget(DBEditLoteAbate, 0, 1);
    la->addWidget(
        botaoPesquisa(
            DBEditLoteAbate,
            [this] {
                // Date and slaughter line are needed to build the query, so both are demanded
                // first, the date before the line.
                db::DataSet& m = materia();
                if (vazio(m.fieldByName(QStringLiteral("DATA_ABATE")).value()))
                    recusa(u8("Atenção, informe a data do Abate!"));
                if (vazio(m.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO_ABATE")).value()))
                    recusa(u8("Atenção, informe a Linha Produção Abate!"));
                // The filter covers a half-open day: for the 10th it takes from the 10th up to,
                // but not including, the 11th. Lots stored with a time of day are therefore found,
                // which an equality with the date would miss.
                const QDate d = m.fieldByName(QStringLiteral("DATA_ABATE")).value().toDateTime().date();
                pesquisa(
                    DBEditLoteAbate,
                    QStringLiteral("SELECT LA.NUMERO_LOTE AS \"Nr Lote\", E.NOME AS \"Fornecedor\" FROM "
                                   "QELTA_PEC.LOTE_ABATE LA LEFT JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON "
                                   "OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO LEFT JOIN "
                                   "QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO "
                                   "WHERE LA.ID_LINHA_PRODUCAO = %1 AND LA.DATA >= '%2' AND LA.DATA < '%3' "
                                   "ORDER BY LA.DATA DESC, LA.NUMERO_LOTE DESC")
                        .arg(inteiro(m.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO_ABATE")).value()),
                             d.toString(QStringLiteral("yyyy-MM-dd")),
                             d.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))),
                    [this] { ValidaLoteAbate(); });
            }),
        0, 2);
    la->addWidget(DBEditDescricaoLoteAbate, 0, 3);
    la->addWidget(new QLabel(u8("Linha Produção Abate")), 1, 0);
    la->addWidget(DBEditLinhaAbate, 1, 1);
    // The statement is copied into the lambda because the action runs long after the constructor's
    // local variable is gone.
    la->addWidget(botaoPesquisa(DBEditLinhaAbate,
                                [this, sqlLinhasAbate] {
                                    pesquisa(DBEditLinhaAbate, sqlLinhasAbate,
                                             [this] { ValidaLinhaAbate(); });
                                }),
                  1, 2);
    la->addWidget(DBEditDescricaoLinhaAbate, 1, 3);
    ClientLayout->addWidget(PanelLoteAbate);

    // The goods reception.
    PanelRecepcao = new QWidget;
    PanelRecepcao->setObjectName(QStringLiteral("PanelRecepcao"));
    auto* rl = new QHBoxLayout(PanelRecepcao);
    rl->setContentsMargins(0, 0, 0, 0);
    DBEditRecepcao = edit("DBEditRecepcao", "ID_RECEPCAO_PRODUTO");
    DBEditFornecedor = edit("DBEditFornecedor", "NOME_FORNECEDOR", true);
    DBEditPecuarista = edit("DBEditPecuarista", "PECUARISTA", true);
    rl->addWidget(new QLabel(QStringLiteral("Ordem Recebimento")));
    rl->addWidget(DBEditRecepcao);
    rl->addWidget(botaoPesquisa(DBEditRecepcao, [this] {
        // The button does not follow the field's state by itself, so the action checks whether the
        // field is open. Without this a reception could be picked while the rules keep its field
        // closed.
        if (!DBEditRecepcao->isEnabled())
            return;
        pesquisa(DBEditRecepcao,
                 QStringLiteral(
                     "SELECT R.ID_RECEPCAO_PRODUTO AS \"Recepção Produto\", E.CODIGO_ENTIDADE AS "
                     "\"Fornecedor\", E.NOME AS \"Razão Social\", R.DATA_RECEPCAO AS \"Data Recepção\", "
                     "R.CERTIFICADO_SANITARIO AS \"Certificado\" FROM QELTA_VEN.RECEPCAO_PRODUTO R LEFT JOIN "
                     "QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = R.ID_ENTIDADE_FORNECEDOR WHERE "
                     "R.CODIGO_EMPRESA = %1 ORDER BY R.ID_RECEPCAO_PRODUTO DESC")
                     .arg(inteiro(regras().ordem().codigoEmpresa)),
                 [this] { ValidaRecepcao(); });
    }));
    rl->addWidget(DBEditFornecedor, 1);
    rl->addWidget(DBEditPecuarista, 1);
    ClientLayout->addWidget(PanelRecepcao);

    auto* g2 = new QGridLayout;
    DBEditPlaca = edit("DBEditPlaca", "PLACA");
    // The sign > turns letters into capitals, a takes an optional letter, 9 requires a digit, and
    // n takes a letter or a digit. Both plate patterns therefore fit: abc1234 becomes ABC-1234 and
    // abc1d23 becomes ABC-1D23.
    DBEditPlaca->setInputMask(QStringLiteral(">aaa-9n99;_"));
    DBMemoObservacao = new framework::TDBMemo;
    DBMemoObservacao->setObjectName(QStringLiteral("DBMemoObservacao"));
    DBMemoObservacao->setDataField(ds, QStringLiteral("OBSERVACAO"));
    DBMemoObservacao->setMaximumHeight(60);
    DBEditSif = edit("DBEditSif", "SIF");
    DBEditCertificado = edit("DBEditCertificado", "NUMERO_CERTIFICADO");
    DBEditRastreamento = edit("DBEditRastreamento", "ID_RECEPCAO_ITEM_RASTREADO");
    lblSif = new QLabel(QStringLiteral("SIF"));
    lblCertificado = new QLabel(u8("Número Certificado"));
    g2->addWidget(new QLabel(QStringLiteral("Placa")), 0, 0);
    g2->addWidget(DBEditPlaca, 0, 1);
    g2->addWidget(lblSif, 0, 2);
    g2->addWidget(DBEditSif, 0, 3);
    g2->addWidget(lblCertificado, 0, 4);
    g2->addWidget(DBEditCertificado, 0, 5);
    g2->addWidget(new QLabel(u8("Observação")), 1, 0);
    g2->addWidget(DBMemoObservacao, 1, 1, 1, 5);
    g2->addWidget(new QLabel(QStringLiteral("ID Rastreamento")), 2, 0);
    g2->addWidget(DBEditRastreamento, 2, 1);
    g2->addWidget(
        botaoPesquisa(
            DBEditRastreamento,
            [this] {
                // The tracked items are filtered by product, so a missing product is refused
                // before the query is built.
                db::DataSet& m = materia();
                if (vazio(m.fieldByName(QStringLiteral("CODIGO_PRODUTO")).value()))
                    recusa(u8("Atenção! Informe o produto!"));
                // Offers tracked items of the chosen reception and product that still have a
                // balance. Weights entered with a reception item are added, and weights used by an
                // order that are not returns are subtracted: with 500 received, 480 used leaves 20
                // and the item is listed, while 500 used leaves 0 and it is not. The product code
                // is first turned into its sequence number, the key these rows hold.
                pesquisa(
                    DBEditRastreamento,
                    QStringLiteral("SELECT RI.ID_RECEPCAO_ITEM_RASTREADO AS \"ID Rastreamento\", "
                                   "P.CODIGO_PRODUTO AS \"Produto\", SUBSTR(P.DESCRICAO, 1, 40) AS "
                                   "\"Descrição\", RI.SIF AS \"SIF\", RI.DOCUMENTO AS \"Documento\", "
                                   "RI.DATA_PRODUCAO AS \"Data Produção\", RI.DATA_VALIDADE AS \"Data "
                                   "Validade\", RI.LOTE AS \"Lote\" FROM QELTA_PCP.RECEPCAO_ITEM_RASTREADO "
                                   "RI JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = "
                                   "RI.SEQUENCIAL_PRODUTO WHERE RI.ID_RECEPCAO_PRODUTO = %1 AND "
                                   "P.SEQUENCIAL_PRODUTO = %2 AND COALESCE(RI.IGNORAR_RECEPCAO, 0) = 0 "
                                   "AND (SELECT COALESCE(SUM(CASE WHEN L.ID_ITEM_RECEPCAO_PRODUTO IS NOT "
                                   "NULL THEN L.PESO ELSE 0 END), 0) - COALESCE(SUM(CASE WHEN "
                                   "L.ID_ITEM_RECEPCAO_PRODUTO IS NULL AND L.ID_TABELA_PCP IS NOT NULL AND "
                                   "L.ID_ITEM_LOTE_DEVOLUCAO IS NULL THEN L.PESO ELSE 0 END), 0) FROM "
                                   "QELTA_PCP.LOTE_ENTRADA L WHERE L.ID_RASTREIO_ORIGEM = "
                                   "RI.ID_RECEPCAO_ITEM_RASTREADO) > 0")
                        .arg(inteiro(m.fieldByName(QStringLiteral("ID_RECEPCAO_PRODUTO")).value()),
                             inteiro(regras()
                                         .produtoOferecido(
                                             m.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString())
                                         .first)),
                    [this] { ValidaRastreamento(); });
            }),
        2, 2);
    // Read-only details of the tracked item. These fields are not kept as members because they are
    // filled through the dataset: ValidaRastreamento writes the values and limpaRastreado removes
    // them.
    GroupProdutoRastreado = new QGroupBox(QStringLiteral("Produto Rastreado"));
    GroupProdutoRastreado->setObjectName(QStringLiteral("GroupProdutoRastreado"));
    auto* pr = new QGridLayout(GroupProdutoRastreado);
    pr->addWidget(new QLabel(QStringLiteral("Produto")), 0, 0);
    pr->addWidget(edit("DBEditProdutoRastreado", "CODIGO_PRODUTO_RASTREADO", true), 0, 1);
    pr->addWidget(edit("DBEditDescricaoRastreado", "DESCRICAO_PRODUTO_RASTREADO", true), 0, 2, 1, 3);
    pr->addWidget(new QLabel(QStringLiteral("Lote")), 1, 0);
    pr->addWidget(edit("DBEditLoteRastreado", "LOTE_RASTREADO", true), 1, 1);
    pr->addWidget(new QLabel(u8("Data Produção")), 1, 2);
    pr->addWidget(edit("DBEditProducaoRastreado", "DATA_PRODUCAO_RASTREADO", true), 1, 3);
    pr->addWidget(new QLabel(QStringLiteral("Data Validade")), 1, 4);
    pr->addWidget(edit("DBEditValidadeRastreado", "DATA_VALIDADE_RASTREADO", true), 1, 5);
    g2->addWidget(GroupProdutoRastreado, 3, 0, 1, 6);
    ClientLayout->addLayout(g2);

    // Slaughter lots and terminals of the raw material.
    Q_Lotes.reset(apoio::consultaDaBiblioteca());
    Q_Lotes->setSql(QStringList{
        "SELECT OL.ID_ORDEM_PRODUCAO_LOTE, L.DESCRICAO AS LINHA_ABATE, LA.NUMERO_LOTE, LA.SEQUENCIA, E.NOME "
        "AS PECUARISTA",
        "FROM QELTA_PCP.ORDEM_PRODUCAO_LOTE OL",
        "JOIN QELTA_PEC.LOTE_ABATE LA ON LA.ID_LOTE_ABATE = OL.ID_LOTE_ABATE",
        "LEFT JOIN QELTA_PCP.LINHA_PRODUCAO L ON L.ID_LINHA_PRODUCAO = OL.ID_LINHA_PRODUCAO_ABATE",
        "LEFT JOIN QELTA_PEC.ORDEM_COMPRA_GADO OC ON OC.ID_ORDEM_COMPRA_GADO = LA.ID_ORDEM_COMPRA_GADO",
        "LEFT JOIN QELTA_VEN.ENTIDADE E ON E.ID_ENTIDADE = OC.ID_ENTIDADE_PROPRIETARIO",
        "WHERE OL.ID_ORDEM_PRODUCAO = :ID_ORDEM_PRODUCAO ORDER BY LA.SEQUENCIA, LA.NUMERO_LOTE"});
    // Same arrangement as the lots: the key of the link comes first and is hidden, and the
    // record's id arrives as a parameter in abreListas.
    Q_Terminais.reset(apoio::consultaDaBiblioteca());
    Q_Terminais->setSql(QStringList{
        "SELECT OT.ID_ORDEM_PRODUCAO_TERMINAL, B.NOME_ALIAS FROM QELTA_PCP.ORDEM_PRODUCAO_TERMINAL OT",
        "JOIN QELTA_PCP.PARAMETRO_BALANCA B ON B.ID_PARAMETRO_BALANCA = OT.ID_PARAMETRO_BALANCA",
        "WHERE OT.ID_ORDEM_PRODUCAO = :ID_ORDEM_PRODUCAO ORDER BY B.NOME_ALIAS"});
    // Builds a read-only table over a query and returns the view, setting the model pointer
    // through the reference. The model has the view as its parent and is deleted with it.
    const auto gradeFilha = [&](db::DataSet& q, db::DataSetModel*& modelo, const char* name) {
        auto* v = new QTableView;
        v->setObjectName(QLatin1String(name));
        modelo = new db::DataSetModel(q, v);
        modelo->setReadOnly(true);
        v->setModel(modelo);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->verticalHeader()->hide();
        // Moves the query to the row the user selects, because the delete actions take the key
        // from the query's current record and not from the table. The connection must follow
        // setModel, which gives the view a new selection model. Comparing with recNo avoids moving
        // to the record that is already current.
        connect(v->selectionModel(), &QItemSelectionModel::currentRowChanged, v, [&q](const QModelIndex& i) {
            if (i.isValid() && i.row() != q.recNo())
                q.moveTo(i.row());
        });
        return v;
    };
    // The sign on the button comes from its object name: b_addLote contains "add" and gets a plus,
    // b_delLote does not and gets a minus. Renaming a button can therefore change what it shows.
    const auto botaoFilho = [&](QToolButton*& b, const char* name, const char* dica, QBoxLayout* barra) {
        b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(QByteArray(name).contains("add") ? "+" : "-"));
        b->setToolTip(u8(dica));
        barra->addWidget(b);
    };
    PageControlLotes = new QTabWidget;
    PageControlLotes->setObjectName(QStringLiteral("PageControlLotes"));
    TabLoteAbate = new QWidget;
    auto* tl = new QVBoxLayout(TabLoteAbate);
    auto* bl = new QHBoxLayout;
    botaoFilho(b_addLote, "b_addLote", "Inclui Matéria-Prima", bl);
    botaoFilho(b_delLote, "b_delLote", "Exclui Matéria-Prima", bl);
    bl->addWidget(new QLabel(u8("Linha Produção Abate")));
    edtFiltroLinha = new QLineEdit;
    edtFiltroLinha->setObjectName(QStringLiteral("edtFiltroLinha"));
    edtFiltroLinhaDescricao = new QLineEdit;
    edtFiltroLinhaDescricao->setReadOnly(true);
    // Shown while the description is empty, which is how ValidaFiltroLinha leaves it when no
    // positive line number is typed.
    edtFiltroLinhaDescricao->setPlaceholderText(QStringLiteral("<Todas>"));
    bl->addWidget(edtFiltroLinha);
    bl->addWidget(edtFiltroLinhaDescricao, 1);
    tl->addLayout(bl);
    cxGridLotes = gradeFilha(*Q_Lotes, m_modeloLotes, "cxGridLotes");
    tl->addWidget(cxGridLotes);
    PageControlLotes->addTab(TabLoteAbate, QStringLiteral("Lote Abate"));
    TabTerminal = new QWidget;
    auto* tt = new QVBoxLayout(TabTerminal);
    auto* bt = new QHBoxLayout;
    botaoFilho(b_addTerminal, "b_addTerminal", "Inclui Matéria-Prima", bt);
    botaoFilho(b_delTerminal, "b_delTerminal", "Exclui Matéria-Prima", bt);
    bt->addStretch(1);
    tt->addLayout(bt);
    cxGridTerminais = gradeFilha(*Q_Terminais, m_modeloTerminais, "cxGridTerminais");
    tt->addWidget(cxGridTerminais);
    PageControlLotes->addTab(TabTerminal, QStringLiteral("Maquina Terminal"));
    ClientLayout->addWidget(PageControlLotes, 1);

    // Exceptions and permitted origins.
    PageControlExcecao = new QTabWidget;
    PageControlExcecao->setObjectName(QStringLiteral("PageControlExcecao"));
    auto* te = new QWidget;
    auto* tel = new QVBoxLayout(te);
    GroupExcecao = new QGroupBox(u8("Exceção"));
    auto* gel = new QHBoxLayout(GroupExcecao);
    cbSobra = new framework::TDBCheckBox(QStringLiteral("Sobra"));
    cbSobra->setObjectName(QStringLiteral("cbSobra"));
    cbSobra->setDataField(ds, QStringLiteral("SOBRA"));
    cbIgnoraPesagem = new framework::TDBCheckBox(u8("Ignorar Pesagem de Conferência"));
    cbIgnoraPesagem->setObjectName(QStringLiteral("cbIgnoraPesagem"));
    cbIgnoraPesagem->setDataField(ds, QStringLiteral("IGNORA_PESAGEM_CONFERENCIA"));
    cbIgnoraLeitura = new framework::TDBCheckBox(QStringLiteral("Ignorar Leitura Etiqueta"));
    cbIgnoraLeitura->setObjectName(QStringLiteral("cbIgnoraLeitura"));
    cbIgnoraLeitura->setDataField(ds, QStringLiteral("IGNORA_LEITURA_ETIQUETA"));
    for (QWidget* w : {static_cast<QWidget*>(cbSobra), static_cast<QWidget*>(cbIgnoraPesagem),
                       static_cast<QWidget*>(cbIgnoraLeitura)})
        gel->addWidget(w);
    tel->addWidget(GroupExcecao);
    PageControlExcecao->addTab(te, u8("Exceção"));
    TabProcedencias = new QWidget;
    auto* tpl = new QVBoxLayout(TabProcedencias);
    auto* bp = new QHBoxLayout;
    // The number passed along is the action's code, which selecionaProcedencias translates: 0
    // marks all, 1 unmarks all and 2 inverts. The captions and these numbers have to be changed
    // together.
    const auto botaoSelecao = [&](QToolButton*& b, const char* name, const char* caption, int selecao) {
        b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(u8(caption));
        b->setToolTip(u8(caption));
        bp->addWidget(b);
        connect(b, &QToolButton::clicked, this,
                ui::guard([this, selecao] { selecionaProcedencias(selecao); }));
    };
    botaoSelecao(b_SelecionarTodos, "b_SelecionarTodos", "Selecionar Todos", 0);
    botaoSelecao(b_DesmarcarTodos, "b_DesmarcarTodos", "Desmarcar Todos", 1);
    botaoSelecao(b_InverterSelecao, "b_InverterSelecao", "Inverter Seleção", 2);
    bp->addStretch(1);
    tpl->addLayout(bp);
    gridProcedencias = new QTableWidget(0, 3);
    gridProcedencias->setObjectName(QStringLiteral("gridProcedencias"));
    gridProcedencias->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Sigla"), QStringLiteral("Descricao")});
    gridProcedencias->verticalHeader()->hide();
    // Stops text editing; the check boxes in column 0 can still be clicked because their items
    // carry the user-checkable flag.
    gridProcedencias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tpl->addWidget(gridProcedencias);
    PageControlExcecao->addTab(TabProcedencias, u8("Procedências Permitidas"));
    ClientLayout->addWidget(PageControlExcecao);
    // itemChanged comes for every kind of change to an item, including those made by code. Column
    // 0 alone holds a check box, and abreListas blocks the table's signals while filling, so this
    // runs for the user's clicks.
    connect(gridProcedencias, &QTableWidget::itemChanged, this, ui::guard([this](QTableWidgetItem* item) {
                if (item->column() == 0 && !gridProcedencias->signalsBlocked())
                    marcaProcedencia(item->row(), item->checkState() == Qt::Checked);
            }));

    // Leaving a field runs the same method that its search button passes to pesquisa, so a typed
    // code and a picked one obey the same rules.
    DBEditProcedencia->OnExit = [this](QWidget*) { ValidaProcedencia(); };
    DBEditRecepcao->OnExit = [this](QWidget*) { ValidaRecepcao(); };
    DBEditRastreamento->OnExit = [this](QWidget*) { ValidaRastreamento(); };
    DBEditProduto->OnExit = [this](QWidget*) { ValidaProduto(); };
    DBEditLote->OnExit = [this](QWidget*) { ValidaLote(); };
    DBEditLoteAbate->OnExit = [this](QWidget*) { ValidaLoteAbate(); };
    DBEditLinhaAbate->OnExit = [this](QWidget*) { ValidaLinhaAbate(); };
    DBEditProcesso->OnExit = [this](QWidget*) { ValidaProcesso(); };
    // This field filters the lots and is not bound to the dataset, so it uses the Qt signal
    // instead of OnExit.
    connect(edtFiltroLinha, &QLineEdit::editingFinished, this, ui::guard([this] { ValidaFiltroLinha(); }));
    cbSobra->OnClick = [this](framework::TDBCheckBox*) { regraSobra(); };
    connect(b_addLote, &QToolButton::clicked, this, ui::guard([this] { b_addLoteClick(); }));
    connect(b_delLote, &QToolButton::clicked, this, ui::guard([this] { b_delLoteClick(); }));
    connect(b_addTerminal, &QToolButton::clicked, this, ui::guard([this] { b_addTerminalClick(); }));
    connect(b_delTerminal, &QToolButton::clicked, this, ui::guard([this] { b_delTerminalClick(); }));
    // The settings are applied when the dialog is shown, since record, order and vSobra may all
    // differ from the time of construction.
    OnShow = [this] { abertura(); };
    // Adds to what the button already does: after a new record the cursor goes to the quantity,
    // provided the dialog is visible and the field is open.
    connect(B_Novo, &QToolButton::clicked, this, [this] {
        if (isVisible() && DBEditQuantidade->isEnabled())
            DBEditQuantidade->setFocus();
    });
    // Removes the layout's hold on the window size, so the heights that abertura sets are not
    // overruled by the layout's minimum.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    resize(820, 830);
}

// Closes the two child queries the dialog owns. The raw material dataset is not touched, as it
// belongs to the tab.
TF_ProgramacaoOrdemProducaoDetalheMateria::~TF_ProgramacaoOrdemProducaoDetalheMateria() {
    for (db::DataSet* ds : {Q_Lotes.get(), Q_Terminais.get()})
        if (ds)
            ds->close();
}

// The tab's own dataset, not a copy: what is written here is at once what the tab sees.
db::DataSet& TF_ProgramacaoOrdemProducaoDetalheMateria::materia() const {
    return *m_aba.Q_OrdemProducao;
}

// A rules object is obtained from the tab at each call. Code that needs several settings keeps one
// in a local variable, or opens an EstadoNaAcao::Acao as abertura and ValidaRecepcao do.
RegrasMateriaPrima TF_ProgramacaoOrdemProducaoDetalheMateria::regras() const {
    return m_aba.regras();
}

// The field checks still pending, the raw-material rules of the post and the items and inputs
// they refresh share one reading of the order.
void TF_ProgramacaoOrdemProducaoDetalheMateria::B_GravaClick() {
    // The object must stay in scope until the inherited save has returned; as an unnamed temporary
    // it would end before the save began.
    const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
    TF_DetailGrid5::B_GravaClick();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::focaCampo(const QString& field) {
    if (field.isEmpty())
        return;
    // Compares field names without regard to case, and passes over disabled or hidden fields,
    // which could not take the focus. If none qualifies, the focus stays where it is.
    for (auto* campo : findChildren<framework::TDBEdit*>())
        if (campo->dataField().compare(field, Qt::CaseInsensitive) == 0 && campo->isEnabled() &&
            campo->isVisible())
            campo->setFocus();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::pesquisa(framework::TDBEdit* campo, const QString& sql,
                                                         const std::function<void()>& passo) {
    // A cancelled search ends here, before the record is put into edit, so looking through a list
    // changes nothing.
    const QVariant escolhido = shell::F_PesquisaGlobal5->Open(sql, 1, 2);
    if (vazio(escolhido))
        return;
    db::DataSet& m = materia();
    // A record merely being browsed must enter edit before the value is written, and also because
    // the check that follows returns at once outside insert or edit, which would leave the
    // description old.
    if (m.state() == db::DataSet::State::Browse)
        m.edit();
    // The value goes into the dataset field rather than the widget's text, because the check
    // called next reads it from the dataset.
    m.fieldByName(campo->dataField()) = escolhido;
    passo();
}

// The dialog follows the raw material it opens on and the order's settings.
void TF_ProgramacaoOrdemProducaoDetalheMateria::abertura() {
    // Kept for the whole method so that the checks called further down, which ask for the rules
    // again, work from one reading of the order.
    const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
    db::DataSet& m = materia();
    const RegrasMateriaPrima r = regras();
    const EstadoOrdem& o = r.ordem();
    // The reception panel appears if the order relates receptions or requires them. Its field
    // starts closed; ValidaProcedencia and ValidaRecepcao open it where their conditions are met.
    PanelRecepcao->setVisible(o.relacionaRecepcao || o.obrigaRecebimento);
    cor(DBEditRecepcao, false);
    const QString wf =
        db::valueText(m.connection()
                          .execute(QStringLiteral("SELECT MAX(UTILIZA_WF_PRODUCAO) FROM QELTA.CONFIG_QELTA"))
                          .scalar());
    const QString situacao =
        m_aba.editor().MainTable->fieldByName(QStringLiteral("SITUACAO")).value().toString();
    // New records are blocked when four things hold together: operation R, a situation, that
    // situation found in "ACP", and the workflow setting equal to 1. The emptiness test is needed
    // because every string contains the empty string, so an order without a situation would
    // otherwise count as a match.
    B_Novo->setEnabled(!(o.operacao == QLatin1String("R") && QStringLiteral("ACP").contains(situacao) &&
                         !situacao.isEmpty() && wf == QLatin1String("1")));
    B_Grava->setEnabled(true);
    const QVariant id = m.fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value();
    // True once the order has at least one production entry that is not cancelled; a null
    // CANCELADO counts as not cancelled. The result is kept as a member because ValidaRecepcao
    // also uses it to hold the SIF field closed.
    vProssuiProducao =
        m.connection()
            .execute(QStringLiteral(
                         "SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA L JOIN QELTA_PCP.ITEM_TABELA_PCP I ON "
                         "I.ID_ITEM_TABELA_PCP = L.ID_ITEM_TABELA_PCP WHERE I.ID_TABELA_PCP = :op AND "
                         "L.PRODUCAO = 1 AND COALESCE(L.CANCELADO, 0) = 0"),
                     {{QStringLiteral("op"), o.idGravado()}})
            .scalar()
            .toInt() > 0;
    cor(DBEditSif, !vProssuiProducao);
    // Weighed raw material: only its quantity may change.
    const bool pesada =
        m.connection()
            .execute(QStringLiteral(
                         "SELECT COUNT(*) FROM QELTA_PEC.PESAGEM_DESOSSA WHERE ID_ORDEM_PRODUCAO = :id"),
                     {{QStringLiteral("id"), id}})
            .scalar()
            .toInt() > 0;
    // Fields with the property "fixo" keep their own state, and the quantity is left out because
    // it may still be corrected after weighing.
    for (auto* campo : ClientArea->findChildren<QLineEdit*>())
        if (!campo->property("fixo").toBool() && campo != DBEditQuantidade)
            cor(campo, !pesada);
    // A broad switch for buttons and lists, set before the finer rules below, which then close or
    // open single controls. Moving it to the end would undo their decisions.
    for (auto* w : ClientArea->findChildren<QAbstractButton*>())
        w->setEnabled(!pesada);
    for (auto* w : ClientArea->findChildren<QAbstractItemView*>())
        w->setEnabled(!pesada);
    if (!pesada) {
        // Starting from a closed reception field, ValidaProcedencia opens it only for the costing
        // methods that use one.
        cor(DBEditRecepcao, false); // the origin and the reception steps decide
        ValidaProcedencia();
    }
    b_addLote->setEnabled(!pesada);
    edtFiltroLinha->setEnabled(!pesada);
    // Product: always under stock control version 2, else when the company asks for it.
    const bool produto = o.versaoEstoque != 1 || o.exigeProduto;
    DBEditProduto->setVisible(produto);
    DBEditDescricaoProduto->setVisible(produto);
    (produto ? DBEditProduto : DBEditQuantidade)->setFocus();
    // With origin T a record is neither a leftover nor exempt from the check weighing, so both
    // flags are set to 0 and closed. regraSobra makes the same exception, so the two conditions
    // belong together.
    if (o.origemEfetiva == QLatin1String("T")) {
        // Values are written just in insert or edit, so that viewing a stored record does not
        // change it.
        if (editando(m)) {
            m.fieldByName(QStringLiteral("SOBRA")) = 0;
            m.fieldByName(QStringLiteral("IGNORA_PESAGEM_CONFERENCIA")) = 0;
        }
        cbSobra->setEnabled(false);
        cbIgnoraPesagem->setEnabled(false);
    } else {
        cbSobra->setEnabled(!pesada);
        cbIgnoraPesagem->setEnabled(!pesada);
        regraSobra();
    }
    // Under operation P the label reading can't be skipped: the flag is set to 0 and the box
    // closed.
    if (o.operacao == QLatin1String("P")) {
        if (editando(m))
            m.fieldByName(QStringLiteral("IGNORA_LEITURA_ETIQUETA")) = 0;
        cbIgnoraLeitura->setEnabled(false);
    } else {
        cbIgnoraLeitura->setEnabled(!pesada);
    }
    DBEditPecuarista->setVisible(m.state() == db::DataSet::State::Edit &&
                                 !vazio(m.fieldByName(QStringLiteral("PECUARISTA")).value()));
    // Slaughter lots in the list, or typed in the panel; terminals only where they are controlled.
    const bool lotesAbate = o.loteAbateEtiqueta > 0;
    // Lots are given in one of two ways: through the list when loteAbateEtiqueta is above zero,
    // otherwise typed in the panel. The two get opposite visibility.
    TabLoteAbate->setVisible(lotesAbate);
    PageControlLotes->setTabVisible(PageControlLotes->indexOf(TabLoteAbate), lotesAbate);
    PanelLoteAbate->setVisible(!lotesAbate);
    // indexOf gives -1 once the page has been taken out, so a later opening does not try to remove
    // it again. The same test below tells whether a terminal page exists.
    if (PageControlLotes->indexOf(TabTerminal) >= 0 && !o.controlaTerminal)
        PageControlLotes->removeTab(PageControlLotes->indexOf(TabTerminal));
    // The page control is shown if at least one page remains, starting with the lots when they are
    // in use. Without pages the window drops from 830 to 699 in height, so no empty space is left.
    const bool paginas = lotesAbate || PageControlLotes->indexOf(TabTerminal) >= 0;
    PageControlLotes->setVisible(paginas);
    if (paginas)
        PageControlLotes->setCurrentIndex(lotesAbate ? 0 : PageControlLotes->indexOf(TabTerminal));
    resize(width(), paginas ? 830 : 699);
    if (lotesAbate) {
        // Zero stands for "no line chosen": ValidaFiltroLinha shows no description for it, and
        // b_addLoteClick asks for a line before searching lots.
        edtFiltroLinha->setText(QStringLiteral("0"));
        edtFiltroLinhaDescricao->clear();
    }
    // The process is asked for when the line works in steps and the record is not a leftover.
    // Label, field, description and button are switched together.
    const bool processo = o.etapasProducao && !vSobra;
    for (QWidget* w : {static_cast<QWidget*>(DBEditProcesso), static_cast<QWidget*>(DBEditDescricaoProcesso),
                       static_cast<QWidget*>(lblProcesso), static_cast<QWidget*>(b_processo)})
        w->setVisible(processo);
    DBEditUnidade->setVisible(o.unidadeInsumo);
    // Leftovers overrule several choices made above, so this block must come after them: reception
    // and lot panels are hidden, and the flags are fixed to leftover 1, skip weighing 1 and skip
    // label reading 0. The group is then closed, as there is nothing left to choose.
    if (vSobra) {
        PanelRecepcao->hide();
        PanelLoteAbate->hide();
        cbSobra->setVisible(true);
        cbSobra->setEnabled(false);
        if (editando(m)) {
            m.fieldByName(QStringLiteral("SOBRA")) = 1;
            m.fieldByName(QStringLiteral("IGNORA_PESAGEM_CONFERENCIA")) = 1;
            m.fieldByName(QStringLiteral("IGNORA_LEITURA_ETIQUETA")) = 0;
        }
        GroupExcecao->setEnabled(false);
    } else {
        // Raw material opened in the normal way is not a leftover, so the flag is set to 0 and its
        // box hidden. The group remains open unless the record has been weighed.
        if (editando(m))
            m.fieldByName(QStringLiteral("SOBRA")) = 0;
        cbSobra->setVisible(false);
        GroupExcecao->setEnabled(!pesada);
    }
    PageControlExcecao->setCurrentIndex(0);
    // The permitted origins are offered when the order validates them; the first page is selected
    // beforehand, so the dialog does not open on a page that is then hidden.
    PageControlExcecao->setTabVisible(PageControlExcecao->indexOf(TabProcedencias), o.validaProcedencia);
    // The lists come after the layout has been decided. ValidaRecepcao runs last because it sets
    // labels and open fields from the reception the record already holds, over the general states
    // given above.
    abreListas();
    ValidaRecepcao();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::abreListas() {
    // The key that ties lots, terminals and origins to this record; the three readings below use
    // it.
    const QVariant id = materia().fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value();
    for (db::DataSet* q : {Q_Lotes.get(), Q_Terminais.get()}) {
        // The queries are closed before the parameter changes and then reopened, so the rows are
        // those of the present record, including links just added or removed.
        q->close();
        q->setParam(QStringLiteral("ID_ORDEM_PRODUCAO"), id);
        q->open();
    }
    // Captions and hidden columns are applied again after each opening. The names must match the
    // columns of the SELECT texts in the constructor, and index 0 is the key in both queries.
    m_modeloLotes->setCaption(QStringLiteral("LINHA_ABATE"), u8("Linha de Produção Abate"));
    m_modeloLotes->setCaption(QStringLiteral("NUMERO_LOTE"), QStringLiteral("Lote"));
    m_modeloLotes->setCaption(QStringLiteral("SEQUENCIA"), u8("Sequência"));
    m_modeloLotes->setCaption(QStringLiteral("PECUARISTA"), u8("Pecuárista"));
    cxGridLotes->setColumnHidden(0, true);
    m_modeloTerminais->setCaption(QStringLiteral("NOME_ALIAS"), QStringLiteral("Terminal"));
    cxGridTerminais->setColumnHidden(0, true);
    // Every active production destination, linked or not to this raw material.
    const db::ResultSet destinos = materia().connection().execute(
        QStringLiteral(
            "SELECT D.ID_DESTINO_ABATE, (SELECT COUNT(*) FROM QELTA_PCP.ORDEM_PRODUCAO_PROCEDENCIA OP WHERE "
            "OP.ID_ORDEM_PRODUCAO = :id AND OP.ID_DESTINO_ABATE = D.ID_DESTINO_ABATE), D.SIGLA, D.DESCRICAO "
            "FROM QELTA_PEC.DESTINO_ABATE D WHERE D.TIPO_DESTINO = 'P' AND D.ATIVO = 1 ORDER BY "
            "D.PRIORIDADE, "
            "D.ID_DESTINO_ABATE"),
        {{QStringLiteral("id"), id}});
    // Filling the table changes its items, and each change would fire itemChanged. Without the
    // blocker, loading the list would save the record and rewrite the origin links row by row. It
    // is released at the end of the method.
    const QSignalBlocker bloqueio(gridProcedencias);
    gridProcedencias->setRowCount(int(destinos.rows.size()));
    for (int r = 0; r < int(destinos.rows.size()); ++r) {
        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        // The second column counts the links between this record and the destination, so 0 gives
        // an empty box and 1 or more a ticked one.
        check->setCheckState(destinos.rows[r].value(1).toInt() > 0 ? Qt::Checked : Qt::Unchecked);
        // The destination's id is stored invisibly in the check item, where marcaProcedencia
        // fetches it when the box is clicked.
        check->setData(Qt::UserRole, destinos.rows[r].value(0));
        gridProcedencias->setItem(r, 0, check);
        gridProcedencias->setItem(r, 1, new QTableWidgetItem(db::valueText(destinos.rows[r].value(2))));
        gridProcedencias->setItem(r, 2, new QTableWidgetItem(db::valueText(destinos.rows[r].value(3))));
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::regraDataAbate() {
    db::DataSet& m = materia();
    // Clears the slaughter date in a record being inserted that has no slaughter lot. Once a lot
    // is set, or when a stored record is edited, the date is kept, as it then belongs to saved or
    // chosen data.
    if (m.state() == db::DataSet::State::Insert &&
        vazio(m.fieldByName(QStringLiteral("ID_LOTE_ABATE")).value()))
        m.fieldByName(QStringLiteral("DATA_ABATE")).clear();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::regraSobra() {
    // Nothing to do outside insert or edit, nor for origin T, where abertura has already fixed
    // both flags.
    if (!editando(materia()) || regras().ordem().origemEfetiva == QLatin1String("T"))
        return;
    // A leftover is exempt from the check weighing: ticking the box sets that flag to 1 and closes
    // it. Unticking opens the box again but leaves the flag's value for the user to decide.
    if (cbSobra->isChecked()) {
        materia().fieldByName(QStringLiteral("IGNORA_PESAGEM_CONFERENCIA")) = 1;
        cbIgnoraPesagem->setEnabled(false);
    } else {
        cbIgnoraPesagem->setEnabled(true);
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaProcedencia() {
    db::DataSet& m = materia();
    const QVariant id = m.fieldByName(QStringLiteral("ID_PROCEDENCIA")).value();
    // Brings the description and the costing method in one reading; the method decides below which
    // fields are open.
    const db::ResultSet p = m.connection().execute(
        QStringLiteral(
            "SELECT DESCRICAO, METODO_CUSTO_MP FROM QELTA_PCP.PROCEDENCIA WHERE ID_PROCEDENCIA = :p"),
        {{QStringLiteral("p"), id}});
    // The description is replaced even when the origin is unknown, in which case it becomes null,
    // so the old text does not stay next to a new code.
    if (editando(m))
        m.fieldByName(QStringLiteral("DESCRICAO_PROCEDENCIA")) =
            p.empty() ? QVariant() : p.value(0, QStringLiteral("DESCRICAO"));
    // Without an origin there is no costing method: the label is emptied and the slaughter date
    // closed. The return matters because the comparisons below rest on a method's text.
    if (vazio(id)) {
        if (editando(m))
            m.fieldByName(QStringLiteral("ID_PROCEDENCIA")).clear();
        regraDataAbate();
        Descritivo_Valorizacao_Custo.clear();
        lblValorizacao->clear();
        cor(DBEditDataAbate, false);
        return;
    }
    // The stored code is translated to a descriptive text, and that text is what the branches
    // below compare. A change of wording in valorizacaoCusto must be repeated here, or no branch
    // would match and the fields would keep their state.
    Descritivo_Valorizacao_Custo = p.empty() ? QString()
                                             : RegrasMateriaPrima::valorizacaoCusto(db::valueText(
                                                   p.value(0, QStringLiteral("METODO_CUSTO_MP"))));
    lblValorizacao->setText(Descritivo_Valorizacao_Custo);
    const QString& custo = Descritivo_Valorizacao_Custo;
    // These two methods take the cost from purchases, so the reception is opened along with the
    // date. The accented text goes through u8 because its literal is UTF-8, while the plain one
    // can be compared as Latin-1.
    if (custo == QLatin1String("NOTA FISCAL DE COMPRA") || custo == u8("CUSTO MÉDIO PONDERADO")) {
        cor(DBEditDataAbate, true);
        cor(DBEditRecepcao, true);
    } else if (custo == QLatin1String("ABATE DO DIA ANTERIOR") ||
               custo == QLatin1String("ABATE DO DIA SELECIONADO") || custo == u8("VALORIZAÇÃO MANUAL")) {
        // Here the cost does not come from a reception, so the date is opened and the reception is
        // normally closed.
        cor(DBEditDataAbate, true);
        // The supplier's name comes from the reception; without one it is removed. A reception
        // that is still filled in keeps its supplier.
        if (numero(m.fieldByName(QStringLiteral("ID_RECEPCAO_PRODUTO")).value()) == 0 && editando(m))
            m.fieldByName(QStringLiteral("NOME_FORNECEDOR")).clear();
        regraDataAbate();
        // Closed again unless the order requires a reception, in which case the user must still be
        // able to give it.
        if (DBEditRecepcao->isEnabled() && !regras().ordem().obrigaRecebimento)
            cor(DBEditRecepcao, false);
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::regraCertificado(bool daRecepcao) {
    // The setting pair decides both fields. With both settings on, the reception is open, and the
    // certificate is open only if the reception does not supply it: daRecepcao true leaves it
    // grey, false opens it. With just obrigaRecebimento on, the reception is open and the
    // certificate closed.
    const EstadoOrdem o = regras().ordem();
    const bool ambos = o.relacionaRecepcao && o.certificadoRecepcaoEtiqueta;
    cor(DBEditRecepcao, ambos || o.obrigaRecebimento);
    cor(DBEditCertificado, !daRecepcao && ambos);
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::limpaRastreado() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    // These are the fields ValidaRastreamento copies from a tracked item and must be kept in step
    // with that list. The record's own SIF and certificate are not among them, since they can also
    // be typed or come from the reception.
    for (const char* c : {"CODIGO_PRODUTO_RASTREADO", "DESCRICAO_PRODUTO_RASTREADO", "LOTE_RASTREADO",
                          "DATA_PRODUCAO_RASTREADO", "DATA_VALIDADE_RASTREADO", "SIF_RASTREADO"})
        m.fieldByName(QLatin1String(c)).clear();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaRecepcao() {
    // Holds one reading of the order through this method and the checks it calls, which ask for
    // the rules several times.
    const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
    db::DataSet& m = materia();
    if (!m.active())
        return;
    // The method has two tasks: updating labels and field states, which is also wanted while
    // browsing, and writing values, which is not. The small set function therefore writes only
    // during insert or edit.
    const bool emEdicao = editando(m);
    auto set = [&](const char* c, const QVariant& v) {
        if (emEdicao)
            m.fieldByName(QLatin1String(c)) = v;
    };
    const QVariant id = m.fieldByName(QStringLiteral("ID_RECEPCAO_PRODUTO")).value();
    // No reception: its values are removed, the labels return to their general wording, and the
    // tracking field is closed because tracked items belong to a reception. SIF stays closed if
    // the order already has production.
    if (numero(id) == 0) {
        set("NOME_FORNECEDOR", {});
        set("PECUARISTA_GRID", {});
        set("NUMERO_CERTIFICADO", {});
        DBEditPecuarista->hide();
        cor(DBEditSif, !vProssuiProducao);
        lblCertificado->setText(u8("Número Certificado"));
        lblSif->setText(QStringLiteral("SIF"));
        regraCertificado(false);
        cor(DBEditRastreamento, false);
        GroupProdutoRastreado->hide();
        return;
    }
    const RecepcaoMateria r = regras().recepcao(id);
    // A number that is unknown, or belongs to another company, loses the supplier data before the
    // message. The throw then stops the action that called this check, such as a save.
    if (!r.achada) {
        set("NOME_FORNECEDOR", {});
        set("PECUARISTA_GRID", {});
        DBEditPecuarista->hide();
        ui::messages().message(ui::MessageKind::Warning,
                               u8("Recepção não cadastrada ou não pertence a Empresa da Ordem de Produção!"),
                               ui::Ok, QStringLiteral("Atenção"));
        throw db::Abort();
    }
    set("NOME_FORNECEDOR", r.fornecedor);
    set("PECUARISTA", r.pecuarista);
    set("PECUARISTA_GRID", r.pecuaristaGrid);
    // The supplier's SIF is a default: it fills an empty field and does not replace a value
    // already there.
    if (vazio(m.fieldByName(QStringLiteral("SIF")).value()))
        set("SIF", r.sifFornecedor);
    // Both parts are needed: the reception is tracked by product (P) and actually has tracked
    // items. With type P but no such items there would be nothing to choose.
    const bool rastreioProduto = r.tipoRastreabilidade == QLatin1String("P") && r.possuiRastreados;
    if (!r.orgaoSanitario.isEmpty() || rastreioProduto) {
        lblSif->setText(r.orgaoSanitario.isEmpty() ? QStringLiteral("SIF") : r.orgaoSanitario);
        cor(DBEditSif, false);
        cor(DBEditRastreamento, true);
    } else {
        lblSif->setText(QStringLiteral("SIF"));
        cor(DBEditSif, !vProssuiProducao);
        cor(DBEditRastreamento, false);
        set("ID_RECEPCAO_ITEM_RASTREADO", {});
    }
    if (!r.tipoCertificado.isEmpty() && r.tipoRastreabilidade != QLatin1String("P")) {
        lblCertificado->setText(r.tipoCertificado);
        set("NUMERO_CERTIFICADO", r.certificado);
        regraCertificado(true);
    } else {
        lblCertificado->setText(u8("Número Certificado"));
        regraCertificado(false);
    }
    DBEditPecuarista->setVisible(!vazio(r.pecuarista));
    // The details of the tracked item make sense only for product tracking, so the group follows
    // the same condition.
    GroupProdutoRastreado->setVisible(rastreioProduto);
    // With product tracking, SIF and certificate are taken from the chosen item by
    // ValidaRastreamento, so both are closed and the tracking id is opened. Otherwise the id is
    // closed and cleared, so that a tracked item of an earlier reception does not remain.
    if (rastreioProduto) {
        cor(DBEditSif, false);
        cor(DBEditCertificado, false);
        cor(DBEditRastreamento, true);
    } else {
        cor(DBEditSif, !vProssuiProducao);
        cor(DBEditCertificado, true);
        cor(DBEditRastreamento, false);
        set("ID_RECEPCAO_ITEM_RASTREADO", {});
    }
    // Comes after the id may have been cleared: with an empty id the call removes the old details,
    // and with one still present it checks that the item fits this reception.
    ValidaRastreamento();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaRastreamento() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    const QVariant id = m.fieldByName(QStringLiteral("ID_RECEPCAO_ITEM_RASTREADO")).value();
    const QString produto = m.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    // An empty, zero or negative id means no tracked item, which is allowed; the copied details
    // are removed and no message appears.
    if (numero(id) <= 0) {
        limpaRastreado();
        return;
    }
    // The item is searched by id, reception and product together, so a missing product is refused
    // before the search.
    if (produto.isEmpty())
        recusa(u8("Atenção! Informe o produto."));
    const db::ResultSet item =
        regras().itemRastreado(id, m.fieldByName(QStringLiteral("ID_RECEPCAO_PRODUTO")).value(), produto);
    if (item.empty()) {
        // Everything copied from the former item, and the certificate that may have come from it,
        // is removed before recusa throws. Otherwise details of one item could stay beside the id
        // of another.
        limpaRastreado();
        m.fieldByName(QStringLiteral("NUMERO_CERTIFICADO")).clear();
        recusa(u8("ID Rastreamento não encontrado no Sistema para essa Recepção e Produto informado! "
                  "Verifique."),
               ui::MessageKind::Error);
    }
    auto v = [&](const char* c) { return item.value(0, QLatin1String(c)); };
    // The SIF is written twice: as the record's own value and as the value belonging to the
    // tracked item, which limpaRastreado can later remove separately.
    m.fieldByName(QStringLiteral("SIF")) = v("SIF");
    m.fieldByName(QStringLiteral("SIF_RASTREADO")) = v("SIF");
    m.fieldByName(QStringLiteral("NUMERO_CERTIFICADO")) = v("DOCUMENTO");
    m.fieldByName(QStringLiteral("CODIGO_PRODUTO_RASTREADO")) = v("CODIGO_PRODUTO");
    m.fieldByName(QStringLiteral("DESCRICAO_PRODUTO_RASTREADO")) = v("DESCRICAO");
    m.fieldByName(QStringLiteral("LOTE_RASTREADO")) = v("LOTE");
    m.fieldByName(QStringLiteral("DATA_PRODUCAO_RASTREADO")) = v("DATA_PRODUCAO");
    m.fieldByName(QStringLiteral("DATA_VALIDADE_RASTREADO")) = v("DATA_VALIDADE");
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaProduto() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    const QString codigo = m.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    // An empty code is accepted here and merely clears the description.
    if (codigo.isEmpty()) {
        m.fieldByName(QStringLiteral("DESCRICAO_PRODUTO")).clear();
        return;
    }
    RegrasMateriaPrima r = regras();
    // Answers with the product's sequence number and description if the order accepts the code; an
    // empty sequence number means refusal, not just an unknown product.
    const auto [sequencial, descricao] = r.produtoOferecido(codigo);
    if (vazio(sequencial)) {
        // Code, description and unit go together, so no part of a refused product remains. The
        // focus is set before recusa, because that call does not return.
        for (const char* c :
             {"CODIGO_PRODUTO", "DESCRICAO_PRODUTO", "CODIGO_UNIDADE_MEDIDA", "DESCRICAO_UNIDADE_MEDIDA"})
            m.fieldByName(QLatin1String(c)).clear();
        DBEditProduto->setFocus();
        // The message depends on the process type: for T the product is called invalid or
        // unregistered, for the others it is said to be missing from the yield family's raw
        // materials.
        recusa(r.ordem().tipoProcesso == QLatin1String("T")
                   ? u8("Produto inválido ou não cadastrado! Verifique.")
                   : u8("Produto não cadastrado para a familia de rendimento! Verifique os Parâmetros do "
                        "Rendimento(Matéria-Prima)."),
               ui::MessageKind::Error);
    }
    m.fieldByName(QStringLiteral("DESCRICAO_PRODUTO")) = descricao;
    // The unit is read for a new record or when the product differs from the stored one. If the
    // record was stored with product 120 and the code still leads to 120, its unit is kept; if it
    // leads to 135, the unit of 135 is fetched. Leaving the field unchanged thus does not
    // overwrite a stored unit.
    if (m.state() == db::DataSet::State::Insert ||
        numero(sequencial) != numero(m.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).oldValue())) {
        const db::ResultSet u = m.connection().execute(
            QStringLiteral("SELECT P.CODIGO_UNIDADE_MEDIDA, U.DESCRICAO FROM QELTA_VEN.PRODUTO P LEFT JOIN "
                           "QELTA_MAT.UNIDADE_MEDIDA U ON U.CODIGO_UNIDADE_MEDIDA = P.CODIGO_UNIDADE_MEDIDA "
                           "WHERE P.SEQUENCIAL_PRODUTO = :p"),
            {{QStringLiteral("p"), sequencial}});
        m.fieldByName(QStringLiteral("CODIGO_UNIDADE_MEDIDA")) = u.empty() ? QVariant() : u.rows[0].value(0);
        m.fieldByName(QStringLiteral("DESCRICAO_UNIDADE_MEDIDA")) =
            u.empty() ? QVariant() : u.rows[0].value(1);
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaLote() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    const QVariant numeroLote = m.fieldByName(QStringLiteral("NUMERO_LOTE_PRODUCAO")).value();
    // No lot is allowed: description and internal id are cleared together, as the id would
    // otherwise go on pointing to the former lot.
    if (numero(numeroLote) == 0) {
        m.fieldByName(QStringLiteral("DESCRICAO_LOTE")).clear();
        m.fieldByName(QStringLiteral("ID_PARAMETRO_LOTE")).clear();
        return;
    }
    // vSobra is passed along so that typed numbers can follow the same leftover restriction as the
    // search list.
    const LoteProducao lote = regras().loteProducao(numeroLote, vSobra);
    if (!lote.achado()) {
        // The number itself is cleared too, then the field gets the focus and recusa ends the
        // action. These steps must precede it.
        for (const char* c : {"DESCRICAO_LOTE", "ID_PARAMETRO_LOTE", "NUMERO_LOTE_PRODUCAO"})
            m.fieldByName(QLatin1String(c)).clear();
        DBEditLote->setFocus();
        recusa(u8("Lote não Cadastrado!"));
    }
    m.fieldByName(QStringLiteral("DESCRICAO_LOTE")) = lote.descricao;
    // The user works with the lot number, while the id is a separate field; both must be written
    // here so they describe the same lot.
    m.fieldByName(QStringLiteral("ID_PARAMETRO_LOTE")) = lote.id;
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaLoteAbate() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    // The rule checks number, date and line together and reports a refusal as RecusaMateria. In
    // that case the assignment does not take place, so the description is not replaced.
    try {
        m.fieldByName(QStringLiteral("DESCRICAO_LOTE_ABATE")) =
            regras().descricaoLoteAbate(m.fieldByName(QStringLiteral("NUMERO_LOTE")).value(),
                                        m.fieldByName(QStringLiteral("DATA_ABATE")).value(),
                                        m.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO_ABATE")).value());
    } catch (const RecusaMateria& e) {
        // The refusal names the field at fault, which gets the focus before recusa turns it into a
        // message and db::Abort.
        focaCampo(e.field);
        recusa(e.message());
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaLinhaAbate() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    const QVariant linha = m.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO_ABATE")).value();
    // An empty line clears the description. Otherwise the line must also be of process type M, the
    // condition the search list uses, so a number of another kind of line does not match.
    m.fieldByName(QStringLiteral("DESCRICAO_LINHA_PRODUCAO_ABATE")) =
        vazio(linha) ? QVariant()
                     : m.connection()
                           .execute(QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                                                   "ID_LINHA_PRODUCAO = :l AND TIPO_PROCESSO = 'M'"),
                                    {{QStringLiteral("l"), linha}})
                           .scalar();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaProcesso() {
    db::DataSet& m = materia();
    if (!editando(m))
        return;
    const QVariant processo = m.fieldByName(QStringLiteral("ID_PROCESSO")).value();
    if (vazio(processo)) {
        m.fieldByName(QStringLiteral("DESCRICAO_PROCESSO")).clear();
        return;
    }
    // The process must belong to the order's line. If process 7 exists but is not assigned to that
    // line, the join returns no row and it is treated like an unknown one.
    const db::ResultSet rs = m.connection().execute(
        QStringLiteral(
            "SELECT P.DESCRICAO FROM QELTA_PCP.PROCESSO P JOIN QELTA_PCP.LINHA_PRODUCAO_PROCESSO LP ON "
            "LP.ID_PROCESSO = P.ID_PROCESSO WHERE LP.ID_LINHA_PRODUCAO = :l AND P.ID_PROCESSO = :p"),
        {{QStringLiteral("l"), regras().ordem().idLinha}, {QStringLiteral("p"), processo}});
    // Written before the refusal, so that the description of the former process is gone when the
    // message appears.
    m.fieldByName(QStringLiteral("DESCRICAO_PROCESSO")) = rs.empty() ? QVariant() : rs.scalar();
    if (rs.empty())
        recusa(u8("ATENÇÃO! Processo não localizado. Por favor verifique."));
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::ValidaFiltroLinha() {
    // Text that is not a number converts to 0 and is thus treated like an empty filter.
    const double linha = edtFiltroLinha->text().trimmed().toDouble();
    if (linha <= 0) {
        edtFiltroLinhaDescricao->clear();
        return;
    }
    const QVariant d = materia()
                           .connection()
                           .execute(QStringLiteral("SELECT DESCRICAO FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                                                   "ID_LINHA_PRODUCAO = :l AND TIPO_PROCESSO = 'M'"),
                                    {{QStringLiteral("l"), linha}})
                           .scalar();
    if (!vazio(d))
        edtFiltroLinhaDescricao->setText(db::valueText(d));
}

// The raw material is saved before its children refer to it, and goes back into edit.
void TF_ProgramacaoOrdemProducaoDetalheMateria::gravaAntesDosFilhos() {
    db::DataSet& m = materia();
    // A record already stored and merely browsed needs no saving. Otherwise Grava stores it, so
    // that its key can be used by child rows, and edit lets the user go on with the other fields
    // and the checks go on writing.
    if (editando(m)) {
        Grava();
        m.edit();
    }
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::b_addLoteClick() {
    db::DataSet& m = materia();
    // Line and date are the two filters of the lot search. Both are checked before the record is
    // saved, so a missing one costs no half-finished save.
    const double linha = edtFiltroLinha->text().trimmed().toDouble();
    if (linha <= 0) {
        edtFiltroLinha->setFocus();
        recusa(u8("É Necessário Informar a Linha de Abate para Selecionar os Lotes"));
    }
    if (vazio(m.fieldByName(QStringLiteral("DATA_ABATE")).value())) {
        DBEditDataAbate->setFocus();
        recusa(u8("É Necessário Informar a Data de Abate para Selecionar os Lotes"));
    }
    // Saved before the search opens; the record therefore stays stored even if no lot is chosen
    // afterwards.
    gravaAntesDosFilhos();
    // Taken as a day without time, to build the same half-open range as the single lot search:
    // from this day up to, but not including, the next.
    const QDate d = m.fieldByName(QStringLiteral("DATA_ABATE")).value().toDateTime().date();
    framework::TF_PesquisaMultiplaSelecao5 busca(this);
    const auto escolhidos = busca.Open(
        QStringLiteral(
            "SELECT ID_LOTE_ABATE AS \"Código\", NUMERO_LOTE AS \"Número Lote\", SEQUENCIA AS "
            "\"Sequência\" FROM QELTA_PEC.LOTE_ABATE WHERE ID_LINHA_PRODUCAO = %1 AND DATA >= '%2' AND "
            "DATA < '%3' ORDER BY DATA DESC, NUMERO_LOTE DESC")
            .arg(QString::number(qint64(linha)), d.toString(QStringLiteral("yyyy-MM-dd")),
                 d.addDays(1).toString(QStringLiteral("yyyy-MM-dd"))),
        1, 2);
    // The search was cancelled: no link is made and the lists need no new reading.
    if (!escolhidos)
        return;
    QVector<QVariant> lotes;
    for (const QString& e : *escolhidos)
        lotes << e.toDouble();
    // The key is read from the record after the save, not before, because the links refer to it.
    // The line is passed with the lots and is the one shown in the list for each link.
    regras().incluiLotesAbate(m.fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value(), linha, lotes);
    abreListas();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::b_delLoteClick() {
    // With an empty list the first test ends the method before the question is asked.
    if (Q_Lotes->isEmpty() || !ui::question(u8("Deseja excluir o(s) registro(s) selecionado(s)?")))
        return;
    try {
        // Acts on the query's current record, which follows the row selected in the table. The
        // rule may refuse, and the refusal is then shown as an ordinary message; the list is read
        // again only after success.
        regras().excluiLoteAbate(Q_Lotes->fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO_LOTE")).value());
    } catch (const RecusaMateria& e) {
        recusa(e.message());
    }
    abreListas();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::b_addTerminalClick() {
    // Needs no line or date, so saving is the first step; the terminals then refer to the stored
    // record.
    gravaAntesDosFilhos();
    framework::TF_PesquisaMultiplaSelecao5 busca(this);
    // Offers just the scales marked for use as deboning terminals, and several can be chosen at
    // once.
    const auto escolhidos =
        busca.Open(QStringLiteral("SELECT ID_PARAMETRO_BALANCA AS \"Código\", NOME_ALIAS AS "
                                  "\"Terminal\" FROM QELTA_PCP.PARAMETRO_BALANCA WHERE "
                                  "UTILIZA_TERMINAL_DESOSSA = 1 ORDER BY NOME_ALIAS"),
                   1, 2);
    if (!escolhidos)
        return;
    QVector<QVariant> terminais;
    for (const QString& e : *escolhidos)
        terminais << e.toDouble();
    regras().incluiTerminais(materia().fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value(), terminais);
    abreListas();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::b_delTerminalClick() {
    if (Q_Terminais->isEmpty() || !ui::question(u8("Deseja excluir o(s) registro(s) selecionado(s)?")))
        return;
    // As with the lots, the key is that of the link, so the scale's own registration is not what
    // is passed to the rule.
    regras().excluiTerminal(Q_Terminais->fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO_TERMINAL")).value());
    abreListas();
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::marcaProcedencia(int linha, bool marcada) {
    // Saving comes first, as the link needs the record's key. The list is not read again
    // afterwards because the clicked box already shows the new state.
    gravaAntesDosFilhos();
    regras().marcaProcedencia(materia().fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value(),
                              gridProcedencias->item(linha, 0)->data(Qt::UserRole), marcada);
}

void TF_ProgramacaoOrdemProducaoDetalheMateria::selecionaProcedencias(int selecao) {
    gravaAntesDosFilhos();
    // Translates the button codes: 0 selects all, 1 none, and other values invert. The change is
    // made in the stored links, not in the boxes, so the list has to be read again to show it.
    regras().selecionaProcedencias(materia().fieldByName(QStringLiteral("ID_ORDEM_PRODUCAO")).value(),
                                   selecao == 0   ? RegrasMateriaPrima::Selecao::Todos
                                   : selecao == 1 ? RegrasMateriaPrima::Selecao::Nenhum
                                                  : RegrasMateriaPrima::Selecao::Inverte);
    abreListas();
}

} // namespace qelta::scheduling
