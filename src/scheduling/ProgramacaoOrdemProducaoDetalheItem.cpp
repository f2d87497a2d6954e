/*
 * Builds the form in which one order item is typed and checks its product, lot, layouts and
 * language against the database as those fields are left. Controls and checks share one dataset,
 * the current record of the items tab, so what a check writes lands in the record the controls are
 * bound to. Each check reads the code from that record, queries over the record's own connection
 * and writes descriptions or defaults back. A refusal shows a message and throws, which ends the
 * check at that point. Saving adds the export rule before it hands over to the base form.
 */
#include "scheduling/ProgramacaoOrdemProducaoDetalheItem.h"

#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/AbaItens.h"
#include "scheduling/RegrasItem.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}
// Text made of spaces counts as no value, so a code typed over with blanks is handled like a
// cleared field.
bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}
// Null, blank and unreadable text all give 0, so a missing percentage, flag or priority can go
// straight into a sum or a comparison.
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}

// Throws after the message, so nothing behind a call runs. Whatever must change before the refusal
// has to come first, as ValidaIdioma clears the language and ValidaLayout moves the focus.
[[noreturn]] void recusa(const QString& message, ui::MessageKind kind = ui::MessageKind::Error) {
    ui::messages().message(kind, message, ui::Ok);
    throw db::Abort();
}

} // namespace

// Keeps a reference to the tab and binds the controls to its dataset, so the tab and that dataset
// must outlive the form.
TF_ProgramacaoOrdemProducaoDetalheItem::TF_ProgramacaoOrdemProducaoDetalheItem(AbaItens& aba, QWidget* parent)
    : TF_DetailGrid5(parent), m_aba(aba) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheItem"));
    setWindowTitle(QString::fromUtf8("Itens Ordem de Produção"));
    db::DataSet* ds = aba.Q_ItemTabelaPCP.get();
    // Makes an edit bound to one column of the item. It starts without a parent and gets one
    // through the layout it is added to. With `leitura` it shows a value filled in by a check:
    // read-only, and skipped by both Tab and mouse click through NoFocus.
    const auto edit = [&](const char* name, const char* field, bool leitura = false) {
        auto* e = new framework::TDBEdit;
        e->setObjectName(QLatin1String(name));
        e->setDataField(ds, QLatin1String(field));
        if (leitura) {
            e->setReadOnly(true);
            e->setProperty("fixo", true);
            e->setFocusPolicy(Qt::NoFocus);
        }
        return e;
    };
    const auto check = [&](const char* caption, const char* field) {
        auto* c = new framework::TDBCheckBox(u8(caption));
        c->setDataField(ds, QLatin1String(field));
        return c;
    };
    QBoxLayout* layout = ClientLayout;

    // Header: what is produced, how much and for whom.
    auto* cab = new QGridLayout;
    DBEditProduto = edit("DBEditProduto", "CODIGO_PRODUTO");
    DBEditNomeProduto = edit("DBEditNomeProduto", "NOME_PRODUTO", true);
    DBEditOrdemVenda = edit("DBEditOrdemVenda", "ID_ORDEM_VENDA");
    DBEditPrioridade = edit("DBEditPrioridade", "PRIORIDADE_PRODUCAO");
    DBEditQuantidade = edit("DBEditQuantidade", "QUANTIDADE_PRODUZIR");
    DBEditLote = edit("DBEditLote", "NUMERO_LOTE");
    DBEditDescricaoLote = edit("DBEditDescricaoLote", "DESCRICAO_LOTE", true);
    rgUnidade = new framework::TDBRadioGroup(QString());
    rgUnidade->setItems(
        {{QStringLiteral("Unidade"), QStringLiteral("U")}, {QStringLiteral("Quilos"), QStringLiteral("P")}});
    rgUnidade->setDataField(ds, QStringLiteral("TIPO_UNIDADE_MEDIDA"));
    rgSituacao = new framework::TDBRadioGroup(u8("Situação"));
    rgSituacao->setColumns(3);
    // The stored codes have a meaning per column: "P" is a pause here but kilos in
    // TIPO_UNIDADE_MEDIDA above.
    rgSituacao->setItems({{QStringLiteral("Ativa"), QStringLiteral("A")},
                          {u8("Concluída"), QStringLiteral("C")},
                          {QStringLiteral("Pausa"), QStringLiteral("P")}});
    rgSituacao->setDataField(ds, QStringLiteral("SITUACAO"));
    cab->addWidget(new QLabel(QStringLiteral("Produto")), 0, 0);
    cab->addWidget(DBEditProduto, 0, 1);
    cab->addWidget(DBEditNomeProduto, 0, 2, 1, 3);
    cab->addWidget(new QLabel(QStringLiteral("Ordem Venda")), 1, 0);
    cab->addWidget(DBEditOrdemVenda, 1, 1);
    cab->addWidget(new QLabel(u8("Prioridade Produção")), 2, 0);
    cab->addWidget(DBEditPrioridade, 2, 1);
    cab->addWidget(new QLabel(QStringLiteral("Quantidade a Produzir")), 3, 0);
    cab->addWidget(DBEditQuantidade, 3, 1);
    cab->addWidget(rgUnidade, 3, 2);
    cab->addWidget(new QLabel(QStringLiteral("Lote")), 4, 0);
    cab->addWidget(DBEditLote, 4, 1);
    cab->addWidget(DBEditDescricaoLote, 4, 2, 1, 2);
    cab->addWidget(rgSituacao, 4, 4);
    layout->addLayout(cab);

    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Pages are numbered in the order of these calls, so the first one made is index 0, the page
    // OnShow selects. A new page placed before it would change what the form opens on.
    const auto aba_ = [&](const char* caption) {
        auto* tab = new QWidget;
        auto* form = new QFormLayout(tab);
        PageControl1->addTab(tab, u8(caption));
        return form;
    };
    // "&Detalhes": dates and what the label prints.
    QFormLayout* detalhes = aba_("&Detalhes");
    DBEditDataProducao = edit("DBEditDataProducao", "DATA_PRODUCAO");
    DBEditDataEtiqueta = edit("DBEditDataEtiqueta", "DATA_ETIQUETA");
    DBEditTolerancia = edit("DBEditTolerancia", "TOLERANCIA");
    DBEditSif = edit("DBEditSif", "SIF");
    DBEditCodigoLogistica = edit("DBEditCodigoLogistica", "CODIGO_LOGISTICA");
    detalhes->addRow(u8("Data de Produção"), DBEditDataProducao);
    detalhes->addRow(QStringLiteral("Data  Etiqueta"), DBEditDataEtiqueta);
    detalhes->addRow(QString(), check("Imprime Data de Produção", "IMPRIME_DATA_PRODUCAO"));
    detalhes->addRow(QString(), check("Imprime Validade", "IMPRIME_VALIDADE"));
    detalhes->addRow(QString(), check("Imprime Rastreabilidade", "IMPRIME_RASTREABILIDADE"));
    detalhes->addRow(u8("Tolerância"), DBEditTolerancia);
    detalhes->addRow(QStringLiteral("SIF"), DBEditSif);
    detalhes->addRow(u8("Código Logística"), DBEditCodigoLogistica);
    // "&Parâmetros Adicionais": limits and pallets.
    QFormLayout* parametros = aba_("&Parâmetros Adicionais");
    DBEditPesoMinimo = edit("DBEditPesoMinimo", "LIMITE_MINIMO_PESO");
    DBEditPesoMaximo = edit("DBEditPesoMaximo", "LIMITE_MAXIMO_PESO");
    DBEditPecasMinimo = edit("DBEditPecasMinimo", "QTD_MINIMA_PECAS");
    DBEditPecasMaximo = edit("DBEditPecasMaximo", "QTD_MAXIMA_PECAS");
    cbEtiquetaPallet = check("Gerar etiqueta Pallet", "IMPRIME_ETIQUETA_PALLET");
    DBEditQuantidadePallet = edit("DBEditQuantidadePallet", "QUANTIDADE_PRODUZIDA_PALLET");
    parametros->addRow(u8("Peso Mínimo"), DBEditPesoMinimo);
    parametros->addRow(u8("Peso Máximo"), DBEditPesoMaximo);
    parametros->addRow(u8("Qtde. Mínima Peças"), DBEditPecasMinimo);
    parametros->addRow(u8("Qtde Máxima Peças"), DBEditPecasMaximo);
    parametros->addRow(QString(), cbEtiquetaPallet);
    parametros->addRow(QStringLiteral("A cada"), DBEditQuantidadePallet);
    // "&Layout Etiquetas".
    QFormLayout* layouts = aba_("&Layout Etiquetas");
    DBEditLayout = edit("DBEditLayout", "ID_LAYOUT_EXP");
    DBEditDescricaoLayout = edit("DBEditDescricaoLayout", "DESCRICAO_LAYOUT", true);
    // The secondary layout has no description column beside it, which is why its OnExit passes
    // nullptr to ValidaLayout.
    DBEditLayoutSecundario = edit("DBEditLayoutSecundario", "ID_LAYOUT_EXP_SECUNDARIO");
    DBEditIdioma = edit("DBEditIdioma", "ID_IDIOMA");
    DBEditDescricaoIdioma = edit("DBEditDescricaoIdioma", "DESCRICAO_IDIOMA", true);
    layouts->addRow(u8("Layout Testeira Padrão"), DBEditLayout);
    layouts->addRow(QString(), DBEditDescricaoLayout);
    layouts->addRow(u8("Layout Testeira Secundário"), DBEditLayoutSecundario);
    layouts->addRow(QStringLiteral("Idioma"), DBEditIdioma);
    layouts->addRow(QString(), DBEditDescricaoIdioma);
    layout->addWidget(PageControl1, 1);

    // The checks run on leaving a field, not on each key, so a half-typed code is not looked up.
    DBEditProduto->OnExit = [this](QWidget*) { ValidaProduto(); };
    DBEditLote->OnExit = [this](QWidget*) { ValidaLote(); };
    DBEditLayout->OnExit = [this](QWidget*) { ValidaLayout(DBEditLayout, "DESCRICAO_LAYOUT"); };
    DBEditLayoutSecundario->OnExit = [this](QWidget*) { ValidaLayout(DBEditLayoutSecundario, nullptr); };
    DBEditIdioma->OnExit = [this](QWidget*) { ValidaIdioma(); };
    OnShow = [this] {
        // Remembers the product the item came with, so leaving the field with the same code later
        // does not count as a change and keeps the item's priority.
        m_produtoAnterior = item().fieldByName(QStringLiteral("CODIGO_PRODUTO")).value();
        PageControl1->setCurrentIndex(0);
        // Tolerance can be typed just for items measured in kilos ("P"); the unit is read here,
        // when the form is shown.
        DBEditTolerancia->setEnabled(item().fieldByName(QStringLiteral("TIPO_UNIDADE_MEDIDA")).asString() ==
                                     QLatin1String("P"));
        (item().state() == db::DataSet::State::Insert ? DBEditProduto : DBEditQuantidade)->setFocus();
    };
    resize(720, 520);
}

// Goes through the tab at each call instead of keeping a second pointer; the tab's dataset must
// exist by then.
db::DataSet& TF_ProgramacaoOrdemProducaoDetalheItem::item() const {
    return *m_aba.Q_ItemTabelaPCP;
}

// The product typed: its register fills the item; a new item also takes its weight limits,
// pieces and language.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaProduto() {
    db::DataSet& it = item();
    const QString codigo = it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    // An empty code is left alone: no query, no message, and the item keeps its other values.
    if (codigo.isEmpty())
        return;
    db::Connection& c = it.connection();
    // The line and the language are left joins, so a product lacking either still returns a row.
    // An empty result therefore means that the code itself is unknown, and a missing line is
    // caught by the origin check below.
    const db::ResultSet p = c.execute(
        QStringLiteral(
            "SELECT P.SEQUENCIAL_PRODUTO, P.DESCRICAO, P.RENDIMENTO_PADRAO, P.PESO_BRUTO, "
            "P.QUANTIDADE_MINIMA_PECAS, "
            "P.QUANTIDADE_MAXIMA_PECAS, P.FATOR_RASTREABILIDADE_DESOSSA, P.ID_IDIOMA_ETIQUETA, "
            "P.DIAS_VALIDADE, "
            "P.CALCULA_VALIDADE_SOBRE, P.REGISTRO_ROTULO, L.CODIGO_LINHA, L.ORIGEM, ID.DESCRICAO AS "
            "DESCRICAO_IDIOMA "
            "FROM QELTA_VEN.PRODUTO P LEFT JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
            "LEFT JOIN QELTA_PCP.IDIOMA ID ON ID.ID_IDIOMA = P.ID_IDIOMA_ETIQUETA "
            "WHERE P.CODIGO_PRODUTO = :codigo"),
        {{QStringLiteral("codigo"), codigo}});
    if (p.empty()) {
        // Cleared before the refusal, so the name of the former product does not stay beside a
        // code that does not exist.
        it.fieldByName(QStringLiteral("NOME_PRODUTO")).clear();
        recusa(u8("Produto não cadastrado. Informe um produto para inclusão da ordem de produção."));
    }
    auto v = [&](const char* column) { return p.value(0, QLatin1String(column)); };
    // Comes before the first value is written: a product whose line has no origin is refused with
    // the item's product data still as it was.
    if (vazio(v("ORIGEM")))
        recusa(u8("Não existe origem linha cadastrado para linha: ") + db::valueText(v("CODIGO_LINHA")));
    auto set = [&](const char* field, const QVariant& value) {
        it.fieldByName(QLatin1String(field)) = value;
    };
    // Compared with the last accepted code, so it must be worked out before m_produtoAnterior is
    // replaced at the end.
    const bool mudou = db::valueText(m_produtoAnterior) != codigo;
    set("NOME_PRODUTO", v("DESCRICAO"));
    set("SEQUENCIAL_PRODUTO", v("SEQUENCIAL_PRODUTO"));
    set("RENDIMENTO_PRODUTO", numero(v("RENDIMENTO_PADRAO")));
    set("CALCULA_VALIDADE_SOBRE",
        vazio(v("CALCULA_VALIDADE_SOBRE")) ? QVariant(QStringLiteral("E")) : v("CALCULA_VALIDADE_SOBRE"));
    // An item being edited takes the product's registration each time; a new one takes it while
    // its own is still blank.
    if (vazio(it.fieldByName(QStringLiteral("REGISTRO_ROTULO")).value()) ||
        it.state() == db::DataSet::State::Edit)
        set("REGISTRO_ROTULO", v("REGISTRO_ROTULO"));
    // These defaults are for new items. One being edited keeps the limits, pieces, validity days
    // and language it was stored with.
    if (it.state() == db::DataSet::State::Insert) {
        // Limits: the gross weight give or take the company's weight variation.
        const double variacao = numero(
            c.execute(QStringLiteral("SELECT PERCENTUAL_VARIACAO_PESO FROM QELTA_PCP.PARAMETROS "
                                     "WHERE CODIGO_EMPRESA = :e"),
                      {{QStringLiteral("e"), it.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value()}})
                .scalar());
        // With a gross weight of 20 and a variation of 5 percent the limits become 19 and 21.
        // Without a variation for the company the percentage reads 0 and both limits equal the
        // gross weight.
        const double bruto = numero(v("PESO_BRUTO"));
        set("PERCENTUAL_VARIACAO_EMBALAGEM", variacao);
        set("LIMITE_MINIMO_PESO", bruto - bruto * variacao / 100.0);
        set("LIMITE_MAXIMO_PESO", bruto + bruto * variacao / 100.0);
        // The order decides whether pieces are informed. If they are not, both piece limits are
        // fixed at 1 whatever the product's register says.
        const OrdemDoItem ordem = OrdemDoItem::le(c, it.fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
        set("QTD_MINIMA_PECAS", ordem.informaPecas ? v("QUANTIDADE_MINIMA_PECAS") : QVariant(1));
        set("QTD_MAXIMA_PECAS", ordem.informaPecas ? v("QUANTIDADE_MAXIMA_PECAS") : QVariant(1));
        set("FATOR_RASTREABILIDADE_DESOSSA", v("FATOR_RASTREABILIDADE_DESOSSA"));
        set("DIAS_VALIDADE", v("DIAS_VALIDADE"));
        // A product without a label language leaves the item's current one in place instead of
        // blanking it.
        if (!vazio(v("ID_IDIOMA_ETIQUETA"))) {
            set("ID_IDIOMA", v("ID_IDIOMA_ETIQUETA"));
            set("DESCRICAO_IDIOMA", v("DESCRICAO_IDIOMA"));
        }
    }
    // A new product takes the next priority of that product in the order.
    if (mudou || numero(it.fieldByName(QStringLiteral("PRIORIDADE_PRODUCAO")).value()) == 0) {
        // The item itself is left out of the maximum, or its own priority would push it up. If the
        // order's other items of this product have 1 and 2, this one gets 3; with no others the
        // maximum is null, reads 0 and gives 1. A missing or zero priority is filled the same way
        // even when the product did not change.
        const QVariant maior =
            c.execute(
                 QStringLiteral("SELECT MAX(PRIORIDADE_PRODUCAO) FROM QELTA_PCP.ITEM_TABELA_PCP "
                                "WHERE ID_TABELA_PCP = :op AND SEQUENCIAL_PRODUTO = :p "
                                "AND ID_ITEM_TABELA_PCP <> :item"),
                 {{QStringLiteral("op"), it.fieldByName(QStringLiteral("ID_TABELA_PCP")).value()},
                  {QStringLiteral("p"), v("SEQUENCIAL_PRODUTO")},
                  {QStringLiteral("item"), it.fieldByName(QStringLiteral("ID_ITEM_TABELA_PCP")).value()}})
                .scalar();
        set("PRIORIDADE_PRODUCAO", numero(maior) + 1);
    }
    // Not reached after a refusal, so the next code typed is still compared with the last accepted
    // one.
    m_produtoAnterior = codigo;
}

// Finds the lot for the typed number and fills its key and description. An unknown number is not
// refused here: it stays in the field while the key and the description become null.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaLote() {
    db::DataSet& it = item();
    const QVariant numeroLote = it.fieldByName(QStringLiteral("NUMERO_LOTE")).value();
    // Without a number the key must go too, or the item would stay tied to the lot it had before.
    if (vazio(numeroLote)) {
        it.fieldByName(QStringLiteral("DESCRICAO_LOTE")).clear();
        it.fieldByName(QStringLiteral("ID_PARAMETRO_LOTE")).clear();
        return;
    }
    const OrdemDoItem ordem =
        OrdemDoItem::le(it.connection(), it.fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
    // Translates the order's operation into the lot table's code: "P" gives "PR", "R" gives "RP",
    // and anything else, blank included, gives "RC".
    const QString operacao = ordem.operacao == QLatin1String("P")   ? QStringLiteral("PR")
                             : ordem.operacao == QLatin1String("R") ? QStringLiteral("RP")
                                                                    : QStringLiteral("RC");
    // The company is the one of the order's line, not the item's own column. A null SOBRA_PRODUCAO
    // counts as 0, so such lots are found as well. If several rows match, the first is used.
    const db::ResultSet lote = it.connection().execute(
        QStringLiteral(
            "SELECT ID_PARAMETRO_LOTE, DESCRICAO FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e "
            "AND NUMERO_LOTE = :n AND OPERACAO = :o AND COALESCE(SOBRA_PRODUCAO, 0) = 0"),
        {{QStringLiteral("e"), ordem.codigoEmpresaLinha},
         {QStringLiteral("n"), numeroLote},
         {QStringLiteral("o"), operacao}});
    it.fieldByName(QStringLiteral("ID_PARAMETRO_LOTE")) =
        lote.empty() ? QVariant() : lote.value(0, QStringLiteral("ID_PARAMETRO_LOTE"));
    it.fieldByName(QStringLiteral("DESCRICAO_LOTE")) =
        lote.empty() ? QVariant() : lote.value(0, QStringLiteral("DESCRICAO"));
}

// A box layout keeps what was typed; an inactive one is said at once.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaLayout(framework::TDBEdit* campo, const char* descricao) {
    db::DataSet& it = item();
    // The column comes from the control, which lets one method serve both the standard and the
    // secondary layout.
    const QVariant id = it.fieldByName(campo->dataField()).value();
    if (vazio(id)) {
        if (descricao)
            it.fieldByName(QLatin1String(descricao)).clear();
        return;
    }
    const db::ResultSet layout = it.connection().execute(
        QStringLiteral("SELECT DESCRICAO, ATIVO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :l"),
        {{QStringLiteral("l"), id}});
    // Written before the check below, so an inactive layout is refused with its description
    // already in the item.
    if (descricao)
        it.fieldByName(QLatin1String(descricao)) =
            layout.empty() ? QVariant() : layout.value(0, QStringLiteral("DESCRICAO"));
    // A layout that is not registered is treated like an inactive one and gets the same message; a
    // null ATIVO reads 0 and is refused too.
    if (layout.empty() || numero(layout.value(0, QStringLiteral("ATIVO"))) != 1) {
        // Has to precede recusa, whose exception would skip it; the operator is then back on the
        // field to correct.
        campo->setFocus();
        recusa(QStringLiteral("O Layout (%1) encontra-se inativo! Por favor, verifique! ")
                   .arg(db::valueText(id)));
    }
}

void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaIdioma() {
    db::DataSet& it = item();
    const QVariant idioma = it.fieldByName(QStringLiteral("ID_IDIOMA")).value();
    // Null, zero and negative values all mean no language: the description is emptied and nothing
    // is refused.
    if (numero(idioma) <= 0) {
        it.fieldByName(QStringLiteral("DESCRICAO_IDIOMA")).clear();
        return;
    }
    // The languages allowed depend on the product, so without one there is nothing to check
    // against.
    if (vazio(it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()))
        recusa(u8("É Necessário Informar o Produto!"), ui::MessageKind::Warning);
    // A language is accepted if it is listed for the product in PRODUTO_PCP or is the product's
    // own label language. Both branches use the same :p, bound once.
    const db::ResultSet rs = it.connection().execute(
        QStringLiteral("SELECT ID.DESCRICAO FROM QELTA_PCP.IDIOMA ID WHERE ID.ID_IDIOMA = :i AND ("
                       "EXISTS (SELECT 1 FROM QELTA_VEN.PRODUTO_PCP PP WHERE PP.SEQUENCIAL_PRODUTO = :p "
                       "AND PP.ID_IDIOMA = ID.ID_IDIOMA) OR EXISTS (SELECT 1 FROM QELTA_VEN.PRODUTO P "
                       "WHERE P.SEQUENCIAL_PRODUTO = :p AND P.ID_IDIOMA_ETIQUETA = ID.ID_IDIOMA))"),
        {{QStringLiteral("i"), idioma},
         {QStringLiteral("p"), it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()}});
    if (rs.empty()) {
        // Unlike a layout, a refused language is removed from the item, and this must happen
        // before recusa throws.
        it.fieldByName(QStringLiteral("ID_IDIOMA")).clear();
        it.fieldByName(QStringLiteral("DESCRICAO_IDIOMA")).clear();
        recusa(u8("Idioma não cadastrado para este Produto! Verifique o Cadastro de Produtos."),
               ui::MessageKind::Warning);
    }
    it.fieldByName(QStringLiteral("DESCRICAO_IDIOMA")) = rs.scalar();
}

// Saves the item after one last rule: a product of an export line needs a sales order.
void TF_ProgramacaoOrdemProducaoDetalheItem::B_GravaClick() {
    // Comes first so that the product code read below is the one left by the field checks.
    ExecutaOnExit();
    db::DataSet& it = item();
    // An unknown product or a line without the flag gives null, which reads 0 and makes the sales
    // order optional.
    const QVariant exportacao =
        it.connection()
            .execute(QStringLiteral("SELECT L.PRODUTO_EXPORTACAO FROM QELTA_VEN.PRODUTO P "
                                    "JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
                                    "WHERE P.CODIGO_PRODUTO = :c"),
                     {{QStringLiteral("c"), it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString()}})
            .scalar();
    // Looks at the text in the control, so an order number made of spaces counts as missing.
    if (numero(exportacao) == 1 && DBEditOrdemVenda->text().trimmed().isEmpty()) {
        DBEditOrdemVenda->setFocus();
        recusa(QStringLiteral("O Produto %1 pertence a uma linha de exportação, sendo obrigatório informar a "
                              "Ordem de Venda "
                              "para produção!")
                   .arg(it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString()),
               ui::MessageKind::Warning);
    }
    // Last on purpose: a refusal above throws before this call, so the base form's save does not
    // run for that item.
    TF_DetailGrid5::B_GravaClick();
}

} // namespace qelta::scheduling
