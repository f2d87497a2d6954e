/*
 * Runs the dialog that edits one production-order item: it binds edits, lists and checks to the
 * item record held by the parent tab. The constructor only builds and wires; each showing then
 * decides what may be typed. Leaving a field runs its check, which reads the record, looks the key
 * up and writes descriptions and dependent fields back. Search buttons write the chosen key and
 * run the same check. Refusals show a message and throw db::Abort, so fields must be written or
 * cleared before refusing. Saving runs the checks still pending, adds one rule of its own and
 * hands over to the base form.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheItem.h"

#include "framework/PesquisaGlobal5.h"
#include "framework/VisualizaEtiqueta.h"
#include "labels/LayoutPreview.h"
#include "platform/db/Values.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/ConsultasItem.h"
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/ApoioTelas.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

// The captions are UTF-8 literals with accents, so they are decoded explicitly instead of through
// QStringLiteral, which the plain ASCII ones use.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}
// Empty means an invalid or null value, or text with nothing but blanks. The checks below use it
// to tell "no key typed" from a key that must be looked up.
bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}
// Empty counts as 0, and so does text that QVariant cannot read as a number. Flag tests of the
// form numero(x) == 1 therefore read a null column or an absent row as switched off.
double numero(const QVariant& v) {
    return vazio(v) ? 0.0 : v.toDouble();
}

// Shows the message and then throws db::Abort, so nothing after a call runs and callers need no
// return. Whatever must be cleared, written or focused has to come before the call.
[[noreturn]] void recusa(const QString& message, ui::MessageKind kind = ui::MessageKind::Error) {
    ui::messages().message(kind, message, ui::Ok);
    throw db::Abort();
}

// A rule's refusal, shown as it says.
template <typename F> auto mostrando(F&& f) {
    // On success the callable's own result is passed through. Only RecusaItem is turned into a
    // message and db::Abort; another exception, such as one from the database, leaves unchanged.
    try {
        return f();
    } catch (const RecusaItem& r) {
        apoio::interacao().recusa(r);
        throw db::Abort();
    }
}

// A field that may not be typed is greyed, as everywhere else.
void trava(QWidget* w, bool travado) {
    w->setEnabled(!travado);
}

} // namespace

// The widgets are bound to the data set the tab holds at this moment, while item() follows the
// tab's pointer at each call. Both must stay the same object for the life of the dialog, or the
// widgets would show one record and the checks write another.
TF_ProgramacaoOrdemProducaoDetalheItem::TF_ProgramacaoOrdemProducaoDetalheItem(AbaItens& aba, QWidget* parent)
    : TF_DetailGrid5(parent), m_aba(aba) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheItem"));
    setWindowTitle(QString::fromUtf8("Itens Ordem de Produção"));
    // The data set belongs to the tab; this is a borrowed pointer used for binding.
    db::DataSet* ds = aba.Q_ItemTabelaPCP.get();
    const auto edit = [&](const char* name, const char* field, bool leitura = false) {
        return apoio::campo(ds, name, field, leitura);
    };
    const auto check = [&](const char* caption, const char* field) {
        auto* c = new framework::TDBCheckBox(u8(caption));
        c->setDataField(ds, QLatin1String(field));
        return c;
    };
    // A field, its search button and its description side by side.
    const auto linha = [](std::initializer_list<QWidget*> widgets) {
        auto* w = new QWidget;
        auto* h = new QHBoxLayout(w);
        h->setContentsMargins(0, 0, 0, 0);
        // Null entries are skipped. A TDBEdit whose "fixo" property is true gets stretch 2 and so
        // takes up the spare width, while the other widgets get 0. Adding a widget also gives it
        // to the row as its parent.
        for (QWidget* x : widgets)
            if (x)
                h->addWidget(x, qobject_cast<framework::TDBEdit*>(x) && x->property("fixo").toBool() ? 2 : 0);
        return w;
    };
    QBoxLayout* layout = ClientLayout;

    // Header: what is produced, how much and for whom.
    auto* cab = new QGridLayout;
    DBEditProduto = edit("DBEditProduto", "CODIGO_PRODUTO");
    DBEditNomeProduto = edit("DBEditNomeProduto", "NOME_PRODUTO", true);
    DBEditOrdemVenda = edit("DBEditOrdemVenda", "ID_ORDEM_VENDA");
    DBEditDescricaoOrdemVenda = edit("DBEditDescricaoOrdemVenda", "DESCRICAO_ORDEM_VENDA", true);
    DBEditPrioridade = edit("DBEditPrioridade", "PRIORIDADE_PRODUCAO");
    DBEditQuantidade = edit("DBEditQuantidade", "QUANTIDADE_PRODUZIR");
    DBEditLote = edit("DBEditLote", "NUMERO_LOTE");
    DBEditDescricaoLote = edit("DBEditDescricaoLote", "DESCRICAO_LOTE", true);
    DBEditProcesso = edit("DBEditProcesso", "ID_PROCESSO");
    DBEditDescricaoProcesso = edit("DBEditDescricaoProcesso", "NOME_PROCESSO", true);
    // The lambdas handed to pesquisa run at the click, not here, so the query is built from the
    // order and item as they are then. Here only the field and its button are tied together.
    b_Produto = pesquisa(DBEditProduto, [this] { return consultas().pesquisaProduto(); });
    b_OrdemVenda = pesquisa(DBEditOrdemVenda, [this] {
        // The product and the line filter given here are the same two that ValidaOrdemVenda passes
        // to its check, so the list offered and the check that follows work from the same
        // conditions.
        return consultas().pesquisaOrdemVenda(
            item().fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value(),
            numero(parametro("FILTRAR_ORDEM_VENDA_LINHA")) == 1);
    });
    b_Lote = pesquisa(DBEditLote, [this] { return consultas().pesquisaLote(); });
    b_Processo = pesquisa(DBEditProcesso, [this] { return consultas().pesquisaProcesso(); });
    // The stored letter for kilos is "P", and the tolerance rules test for that letter. In the
    // status group below, "P" stands for a paused item, so the letter has a meaning only together
    // with its field.
    rgUnidade = new framework::TDBRadioGroup(QString());
    rgUnidade->setItems(
        {{QStringLiteral("Unidade"), QStringLiteral("U")}, {QStringLiteral("Quilos"), QStringLiteral("P")}});
    rgUnidade->setDataField(ds, QStringLiteral("TIPO_UNIDADE_MEDIDA"));
    rgSituacao = new framework::TDBRadioGroup(u8("Situação"));
    rgSituacao->setColumns(3);
    rgSituacao->setItems({{QStringLiteral("Ativa"), QStringLiteral("A")},
                          {u8("Concluída"), QStringLiteral("C")},
                          {QStringLiteral("Pausa"), QStringLiteral("P")}});
    rgSituacao->setDataField(ds, QStringLiteral("SITUACAO"));
    cab->addWidget(new QLabel(QStringLiteral("Produto")), 0, 0);
    cab->addWidget(linha({DBEditProduto, b_Produto, DBEditNomeProduto}), 0, 1, 1, 4);
    cab->addWidget(new QLabel(QStringLiteral("Ordem Venda")), 1, 0);
    cab->addWidget(linha({DBEditOrdemVenda, b_OrdemVenda, DBEditDescricaoOrdemVenda}), 1, 1, 1, 4);
    cab->addWidget(new QLabel(u8("Prioridade Produção")), 2, 0);
    cab->addWidget(DBEditPrioridade, 2, 1);
    cab->addWidget(new QLabel(QStringLiteral("Quantidade a Produzir")), 3, 0);
    cab->addWidget(DBEditQuantidade, 3, 1);
    cab->addWidget(rgUnidade, 3, 2);
    cab->addWidget(new QLabel(QStringLiteral("Lote")), 4, 0);
    cab->addWidget(linha({DBEditLote, b_Lote, DBEditDescricaoLote}), 4, 1, 1, 3);
    cab->addWidget(rgSituacao, 4, 4);
    // Label, field, button and description sit in one widget so that mostra can hide the process
    // row with a single call when the order has no production stages.
    PanelProcesso =
        linha({new QLabel(QStringLiteral("Processo")), DBEditProcesso, b_Processo, DBEditDescricaoProcesso});
    PanelProcesso->setObjectName(QStringLiteral("PanelProcesso"));
    cab->addWidget(PanelProcesso, 5, 0, 1, 5);
    layout->addLayout(cab);

    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Adds one page with a form layout and returns the form to be filled. The optional second
    // argument receives the page itself, needed for the layouts page, which is later locked as a
    // whole.
    const auto aba_ = [&](const char* caption, QWidget** tab = nullptr) {
        auto* w = new QWidget;
        auto* form = new QFormLayout(w);
        PageControl1->addTab(w, u8(caption));
        if (tab)
            *tab = w;
        return form;
    };
    // "&Detalhes": dates and what the label prints.
    QFormLayout* detalhes = aba_("&Detalhes");
    DBEditDataProducao = edit("DBEditDataProducao", "DATA_PRODUCAO");
    DBEditDataEtiqueta = edit("DBEditDataEtiqueta", "DATA_ETIQUETA");
    // This list is not bound to the data set. mostra and ValidaProduto set its text from the
    // record, and a change handler further down writes the choice back.
    cmbFormato = new QComboBox;
    cmbFormato->setObjectName(QStringLiteral("cmbFormato"));
    cmbFormato->addItems({QStringLiteral("DD/MM/YYYY"), QStringLiteral("DD/MM/YY"),
                          QStringLiteral("MM/DD/YYYY"), QStringLiteral("MM/YYYY"), QStringLiteral("YYYY/MM"),
                          QStringLiteral("YYYY/MM/DD")});
    DBEditDiasValidade = edit("DBEditDiasValidade", "DIAS_VALIDADE");
    // The validity date is calculated for display and has no field behind it; AtualizaValidade
    // fills or hides this label.
    lblDataValidade = new QLabel;
    lblDataValidade->setObjectName(QStringLiteral("lblDataValidade"));
    DBEditContraMarca = edit("DBEditContraMarca", "CONTRA_MARCA");
    b_ContraMarca = new QToolButton;
    b_ContraMarca->setText(QStringLiteral("+"));
    b_ContraMarca->setToolTip(QStringLiteral("Adicionar Contra Marca"));
    DBEditDataAbate = edit("DBEditDataAbate", "DATA_ABATE");
    DBEditRastreabilidade = edit("DBEditRastreabilidade", "RASTREABILIDADE");
    DBEditTolerancia = edit("DBEditTolerancia", "TOLERANCIA");
    DBEditSif = edit("DBEditSif", "SIF");
    DBEditRegistroRotulo = edit("DBEditRegistroRotulo", "REGISTRO_ROTULO", true);
    DBEditCodigoLogistica = edit("DBEditCodigoLogistica", "CODIGO_LOGISTICA");
    cbImprimeRastreabilidade = check("Imprime Rastreabilidade", "IMPRIME_RASTREABILIDADE");
    PanelAbateReprocesso = linha({check("Imprime data abate na saída da produção para ordens de reprocesso",
                                        "IMPRIMIR_DATA_ABATE_REPROCESSO")});
    detalhes->addRow(u8("Data de Produção"), DBEditDataProducao);
    detalhes->addRow(QStringLiteral("Data  Etiqueta"),
                     linha({DBEditDataEtiqueta, new QLabel(QStringLiteral("Formato")), cmbFormato}));
    detalhes->addRow(QString(), linha({check("Imprime Data de Produção", "IMPRIME_DATA_PRODUCAO"),
                                       check("Imprime Validade", "IMPRIME_VALIDADE")}));
    detalhes->addRow(
        QStringLiteral("Dias Validade"),
        linha({DBEditDiasValidade, new QLabel(QStringLiteral("Data de Validade")), lblDataValidade}));
    detalhes->addRow(QStringLiteral("Contra Marca"), linha({DBEditContraMarca, b_ContraMarca}));
    detalhes->addRow(
        QStringLiteral("Data de Abate"),
        linha({DBEditDataAbate, new QLabel(QStringLiteral("Rastreabilidade")), DBEditRastreabilidade}));
    detalhes->addRow(QString(), PanelAbateReprocesso);
    detalhes->addRow(u8("Tolerância"), DBEditTolerancia);
    detalhes->addRow(QString(), cbImprimeRastreabilidade);
    detalhes->addRow(QStringLiteral("SIF"),
                     linha({DBEditSif, new QLabel(u8("Registro Rótulo")), DBEditRegistroRotulo}));
    detalhes->addRow(u8("Código Logística"), DBEditCodigoLogistica);
    // What the station prints of the item that only this dialog sets.
    DBEditDiasCongelamento = edit("DBEditDiasCongelamento", "DIAS_CONGELAMENTO");
    DBEditSexo = edit("DBEditSexo", "SEXO");
    // The field takes a single character.
    DBEditSexo->setMaxLength(1);
    DBEditFatorRastreabilidade = edit("DBEditFatorRastreabilidade", "FATOR_RASTREABILIDADE_DESOSSA");
    detalhes->addRow(QStringLiteral("Dias de Congelamento"),
                     linha({DBEditDiasCongelamento, new QLabel(QStringLiteral("Sexo")), DBEditSexo,
                            new QLabel(QStringLiteral("Fator Rastreabilidade")), DBEditFatorRastreabilidade}));
    detalhes->addRow(u8("Observação"), edit("DBEditObservacao", "OBSERVACAO"));

    // "&Parâmetros Adicionais": limits, storage, consumption, pallets and tares.
    QFormLayout* parametros = aba_("&Parâmetros Adicionais");
    DBEditPesoMinimo = edit("DBEditPesoMinimo", "LIMITE_MINIMO_PESO");
    DBEditPesoMaximo = edit("DBEditPesoMaximo", "LIMITE_MAXIMO_PESO");
    DBEditPecasMinimo = edit("DBEditPecasMinimo", "QTD_MINIMA_PECAS");
    DBEditPecasMaximo = edit("DBEditPecasMaximo", "QTD_MAXIMA_PECAS");
    DBEditCamara = edit("DBEditCamara", "CODIGO_CAMARA");
    DBEditDescricaoCamara = edit("DBEditDescricaoCamara", "DESCRICAO_CAMARA", true);
    DBEditEndereco = edit("DBEditEndereco", "CODIGO_ENDERECO");
    DBEditDescricaoEndereco = edit("DBEditDescricaoEndereco", "DESCRICAO_ENDERECO", true);
    b_Camara = pesquisa(DBEditCamara, [this] { return consultas().pesquisaCamara(); });
    // An address is searched within a chamber, so the chamber must be filled first. The refusal
    // throws out of the query builder, which means the search window does not open.
    b_Endereco = pesquisa(DBEditEndereco, [this] {
        const QVariant camara = item().fieldByName(QStringLiteral("CODIGO_CAMARA")).value();
        if (vazio(camara))
            recusa(u8("Atenção! Informe uma Câmara!"), ui::MessageKind::Warning);
        return consultas().pesquisaEndereco(camara);
    });
    cbEnderecar = check("Endereçar Automaticamente", "ENDERECAR_AUTOMATICAMENTE");
    cbConsumoAuto = check("Gerar consumo automático em outra Ordem Produção", "GERA_CONSUMO_AUTO_OP_DESTINO");
    cmbLinhaDestino = new QComboBox;
    cmbLinhaDestino->setObjectName(QStringLiteral("cmbLinhaDestino"));
    cmbProcessoDestino = new QComboBox;
    cmbProcessoDestino->setObjectName(QStringLiteral("cmbProcessoDestino"));
    cbEtiquetaPallet = check("Gerar etiqueta Pallet", "IMPRIME_ETIQUETA_PALLET");
    DBEditQuantidadePallet = edit("DBEditQuantidadePallet", "QUANTIDADE_PRODUZIDA_PALLET");
    // Needs no member: it is locked and opened together with its neighbours through GroupPallet.
    auto* rgUnidadePallet = new framework::TDBRadioGroup(QString());
    rgUnidadePallet->setItems({{QStringLiteral("Caixas Produzidas"), QStringLiteral("C")},
                               {QStringLiteral("Quilos Produzidos"), QStringLiteral("K")}});
    rgUnidadePallet->setDataField(ds, QStringLiteral("UNIDADE_PRODUZIDA_PALLET"));
    GroupPallet = linha({new QLabel(QStringLiteral("A cada")), DBEditQuantidadePallet, rgUnidadePallet,
                         check("Gerar Pallet distinto nos casos de produção simultânea", "PALLET_DISTINTO")});
    // A plain check box, not a bound one, because the item stores no flag for it. mostra ticks it
    // when either tare is above zero, and unticking it clears both tares.
    cbModificarTara = new QCheckBox(QStringLiteral("Modificar Tara"));
    cbModificarTara->setObjectName(QStringLiteral("cbModificarTara"));
    DBEditTaraEmbalagem = edit("DBEditTaraEmbalagem", "TARA_EMBALAGEM");
    DBEditTaraCaixa = edit("DBEditTaraCaixa", "TARA_ORDEM_PRODUCAO");
    auto* limites = new QGroupBox(QStringLiteral("Limites"));
    auto* gl = new QFormLayout(limites);
    gl->addRow(u8("Peso Mínimo"), linha({DBEditPesoMinimo, new QLabel(u8("Peso Máximo")), DBEditPesoMaximo}));
    gl->addRow(u8("Qtde. Mínima Peças"),
               linha({DBEditPecasMinimo, new QLabel(u8("Qtde Máxima Peças")), DBEditPecasMaximo}));
    parametros->addRow(limites);
    parametros->addRow(u8("Câmara"), linha({DBEditCamara, b_Camara, DBEditDescricaoCamara}));
    parametros->addRow(u8("Endereço"), linha({DBEditEndereco, b_Endereco, DBEditDescricaoEndereco}));
    parametros->addRow(QString(), cbEnderecar);
    parametros->addRow(QString(), cbConsumoAuto);
    parametros->addRow(u8("Linha Produção Destino"), cmbLinhaDestino);
    parametros->addRow(QStringLiteral("Processo Destino"), cmbProcessoDestino);
    parametros->addRow(QString(), cbEtiquetaPallet);
    parametros->addRow(QString(), GroupPallet);
    parametros->addRow(QString(), linha({cbModificarTara, new QLabel(u8("Primária")), DBEditTaraEmbalagem,
                                         new QLabel(u8("Secundária")), DBEditTaraCaixa}));

    // "&Layout Etiquetas".
    QFormLayout* layouts = aba_("&Layout Etiquetas", &TabLayouts);
    DBEditLayout = edit("DBEditLayout", "ID_LAYOUT_EXP");
    DBEditDescricaoLayout = edit("DBEditDescricaoLayout", "DESCRICAO_LAYOUT", true);
    DBEditLayoutSecundario = edit("DBEditLayoutSecundario", "ID_LAYOUT_EXP_SECUNDARIO");
    DBEditLayoutInterna = edit("DBEditLayoutInterna", "ID_LAYOUT_ETQ_INTERNA");
    DBEditLayoutInternaSec = edit("DBEditLayoutInternaSec", "ID_LAYOUT_ETQ_INTERNA_SEC");
    DBEditIdioma = edit("DBEditIdioma", "ID_IDIOMA");
    DBEditDescricaoIdioma = edit("DBEditDescricaoIdioma", "DESCRICAO_IDIOMA", true);
    DBEditLayoutReprocesso = edit("DBEditLayoutReprocesso", "ID_LAYOUT_EXP_REPROCESSO");
    DBEditLayoutPallet = edit("DBEditLayoutPallet", "ID_LAYOUT_ETIQUETA_PALLET");
    // The argument separates two searches: true for the box, reprocess and pallet layouts, false
    // for the two internal label layouts. These queries are static and need neither the order nor
    // the item.
    b_Layout = pesquisa(DBEditLayout, [] { return ConsultasItem::pesquisaLayout(true); });
    b_LayoutSecundario = pesquisa(DBEditLayoutSecundario, [] { return ConsultasItem::pesquisaLayout(true); });
    b_LayoutInterna = pesquisa(DBEditLayoutInterna, [] { return ConsultasItem::pesquisaLayout(false); });
    b_LayoutInternaSec = pesquisa(DBEditLayoutInternaSec, [] { return ConsultasItem::pesquisaLayout(false); });
    b_LayoutReprocesso = pesquisa(DBEditLayoutReprocesso, [] { return ConsultasItem::pesquisaLayout(true); });
    b_LayoutPallet = pesquisa(DBEditLayoutPallet, [] { return ConsultasItem::pesquisaLayout(true); });
    // Languages are offered per product, so the product key is read at the click and follows a
    // product changed meanwhile.
    b_Idioma = pesquisa(DBEditIdioma, [this] {
        return ConsultasItem::pesquisaIdioma(
            item().fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value());
    });
    b_Visualizar = new QToolButton;
    b_Visualizar->setObjectName(QStringLiteral("b_Visualizar"));
    b_Visualizar->setText(QStringLiteral("Visualizar"));
    b_Visualizar->setToolTip(QStringLiteral("Mostra a etiqueta como a impressora a imprimiria"));
    connect(b_Visualizar, &QToolButton::clicked, this, ui::guard([this] { b_VisualizarClick(); }));
    layouts->addRow(u8("Layout Testeira Padrão"),
                    linha({DBEditLayout, b_Layout, DBEditDescricaoLayout, b_Visualizar}));
    layouts->addRow(u8("Layout Testeira Secundário"), linha({DBEditLayoutSecundario, b_LayoutSecundario}));
    layouts->addRow(QStringLiteral("Layout Etiqueta Interna"), linha({DBEditLayoutInterna, b_LayoutInterna}));
    layouts->addRow(u8("Layout Etiq. Interna Secundária"), linha({DBEditLayoutInternaSec, b_LayoutInternaSec}));
    layouts->addRow(QStringLiteral("Idioma"), linha({DBEditIdioma, b_Idioma, DBEditDescricaoIdioma}));
    // Grouped in one widget because mostra shows this row only where the company asks for a
    // reprocess layout.
    PanelLayoutReprocesso =
        linha({new QLabel(QStringLiteral("Layout Reprocesso")), DBEditLayoutReprocesso, b_LayoutReprocesso,
               edit("DBEditDescricaoLayoutReprocesso", "DESCRICAO_LAYOUT_REPROCESSO", true)});
    layouts->addRow(PanelLayoutReprocesso);
    layouts->addRow(QStringLiteral("Layout Etiqueta Pallet"),
                    linha({DBEditLayoutPallet, b_LayoutPallet,
                           edit("DBEditDescLayoutPallet", "DESC_LAYOUT_ETQ_PALLET", true)}));

    // "&Ficha Técnica": the product's sheet as a tree.
    TabFicha = new QWidget;
    auto* fl = new QVBoxLayout(TabFicha);
    TreeFicha = new QTreeWidget;
    TreeFicha->setObjectName(QStringLiteral("TreeFicha"));
    TreeFicha->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Consumo Previsto"),
                                QStringLiteral("Consumo Real"), QStringLiteral("Und"),
                                QStringLiteral("Cor")});
    fl->addWidget(TreeFicha);
    PageControl1->addTab(TabFicha, u8("&Ficha Técnica"));
    layout->addWidget(PageControl1, 1);

    // The handlers are set after the search buttons were made. That works because a button looks
    // at campo->OnExit only when it is clicked, so typing a key and choosing it from the search
    // end in the same check.
    DBEditProduto->OnExit = [this](QWidget*) { ValidaProduto(); };
    DBEditLote->OnExit = [this](QWidget*) { ValidaLote(); };
    DBEditProcesso->OnExit = [this](QWidget*) { ValidaProcesso(); };
    DBEditOrdemVenda->OnExit = [this](QWidget*) { ValidaOrdemVenda(); };
    DBEditCamara->OnExit = [this](QWidget*) { ValidaCamara(); };
    DBEditEndereco->OnExit = [this](QWidget*) { ValidaEndereco(); };
    DBEditDataAbate->OnExit = [this](QWidget*) { ValidaDataAbate(); };
    DBEditDataEtiqueta->OnExit = [this](QWidget*) { AtualizaValidade(); };
    DBEditDiasValidade->OnExit = [this](QWidget*) { AtualizaValidade(); };
    DBEditLayout->OnExit = [this](QWidget*) { ValidaLayout(DBEditLayout, "DESCRICAO_LAYOUT"); };
    // No description field is shown for the secondary layout, so there is none to fill and nullptr
    // is passed.
    DBEditLayoutSecundario->OnExit = [this](QWidget*) { ValidaLayout(DBEditLayoutSecundario, nullptr); };
    DBEditLayoutReprocesso->OnExit = [this](QWidget*) {
        ValidaLayout(DBEditLayoutReprocesso, "DESCRICAO_LAYOUT_REPROCESSO");
    };
    DBEditLayoutPallet->OnExit = [this](QWidget*) {
        ValidaLayout(DBEditLayoutPallet, "DESC_LAYOUT_ETQ_PALLET");
    };
    // Internal layouts: a layout that does not exist is cleared.
    const auto layoutInterno = [this](const char* campo) {
        return [this, campo](QWidget*) {
            db::DataSet& it = item();
            const QVariant id = it.fieldByName(QLatin1String(campo)).value();
            if (!vazio(id) &&
                it.connection()
                        .execute(QStringLiteral(
                                     "SELECT COUNT(*) FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :l"),
                                 {{QStringLiteral("l"), id}})
                        .scalar()
                        .toInt() == 0) {
                // Cleared first, because recusa throws and the wrong key would otherwise stay in
                // the field.
                escreve(campo, {});
                recusa(u8("Layout de etiqueta Inválido!"), ui::MessageKind::Warning);
            }
        };
    };
    DBEditLayoutInterna->OnExit = layoutInterno("ID_LAYOUT_ETQ_INTERNA");
    DBEditLayoutInternaSec->OnExit = layoutInterno("ID_LAYOUT_ETQ_INTERNA_SEC");
    DBEditIdioma->OnExit = [this](QWidget*) { ValidaIdioma(); };
    // Tolerance applies to items measured in kilos only. With 5 stored and the unit moved from "P"
    // to "U", the edit is hidden and the field becomes 0, so no invisible tolerance is saved.
    rgUnidade->OnChange = [this](framework::TDBRadioGroup*) {
        const bool quilos =
            item().fieldByName(QStringLiteral("TIPO_UNIDADE_MEDIDA")).asString() == QLatin1String("P");
        DBEditTolerancia->setVisible(quilos);
        if (!quilos && numero(item().fieldByName(QStringLiteral("TOLERANCIA")).value()) != 0)
            escreve("TOLERANCIA", 0);
    };
    cbConsumoAuto->OnClick = [this](framework::TDBCheckBox*) { regrasConsumo(); };
    cbEtiquetaPallet->OnClick = [this](framework::TDBCheckBox*) {
        // The box must be enabled as well as ticked: mostra locks it for a released order, and the
        // pallet settings must then stay locked with it.
        GroupPallet->setEnabled(cbEtiquetaPallet->isChecked() && cbEtiquetaPallet->isEnabled());
    };
    // Changes made while the dialog is hidden are ignored, so they cannot touch the dates. Ticking
    // derives the code from the slaughter date again; unticking clears both the date and the code.
    cbImprimeRastreabilidade->OnClick = [this](framework::TDBCheckBox*) {
        if (!isVisible())
            return;
        if (cbImprimeRastreabilidade->isChecked()) {
            ValidaDataAbate();
        } else {
            escreve("DATA_ABATE", {});
            escreve("RASTREABILIDADE", {});
        }
    };
    // Writes the chosen format into the item by hand. Nothing is written while the dialog is
    // hidden or the item is only being browsed.
    connect(cmbFormato, &QComboBox::currentTextChanged, this, [this](const QString& formato) {
        if (isVisible() && item().state() != db::DataSet::State::Browse)
            escreve("FORMATO_DATA_ETIQUETA", formato);
    });
    // Filling this list in regrasConsumo also fires the signal, and m_carregandoDestino keeps that
    // from overwriting the item. On a real choice the process is cleared, since processes belong
    // to a line. The line must be written before regrasConsumo runs, because that reads it from
    // the item to list its processes.
    connect(cmbLinhaDestino, &QComboBox::currentIndexChanged, this, ui::guard([this] {
                if (m_carregandoDestino)
                    return;
                escreve("ID_LINHA_PRODUCAO_DESTINO", cmbLinhaDestino->currentData());
                escreve("ID_PROCESSO_DESTINO", {});
                regrasConsumo();
            }));
    // Same guard as for the line: only a choice by the user is stored. The blank entry carries an
    // invalid value, which escreve turns into a cleared field.
    connect(cmbProcessoDestino, &QComboBox::currentIndexChanged, this, ui::guard([this] {
                if (!m_carregandoDestino)
                    escreve("ID_PROCESSO_DESTINO", cmbProcessoDestino->currentData());
            }));
    // Uses clicked and not toggled on purpose of the flow: setChecked in mostra does not fire it,
    // so opening the dialog cannot clear stored tares. Only an unticking by the user empties both
    // fields.
    connect(cbModificarTara, &QCheckBox::clicked, this, ui::guard([this](bool marcado) {
                DBEditTaraEmbalagem->setEnabled(marcado);
                DBEditTaraCaixa->setEnabled(marcado);
                if (!marcado && item().state() != db::DataSet::State::Browse) {
                    escreve("TARA_EMBALAGEM", {});
                    escreve("TARA_ORDEM_PRODUCAO", {});
                }
            }));
    // Counter-marks are listed for a sales order and product together, so both are required first.
    // The chosen key belongs to the counter-mark's item row; the text to show is read from the
    // parent counter-mark through the join.
    connect(b_ContraMarca, &QToolButton::clicked, this, ui::guard([this] {
                db::DataSet& it = item();
                if (vazio(it.fieldByName(QStringLiteral("ID_ORDEM_VENDA")).value()))
                    recusa(u8("É Necessário informar a ordem de venda! "), ui::MessageKind::Warning);
                if (vazio(it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()))
                    recusa(u8("É Necessário informar o produto! "), ui::MessageKind::Warning);
                const QVariant escolhido = shell::F_PesquisaGlobal5->Open(
                    ConsultasItem::pesquisaContraMarca(
                        it.fieldByName(QStringLiteral("ID_ORDEM_VENDA")).value(),
                        it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()),
                    1, 2);
                // Nothing chosen leaves the present counter-mark as it was.
                if (vazio(escolhido))
                    return;
                escreve("ID_OV_CONTRA_MARCA_ITEM", escolhido);
                escreve("CONTRA_MARCA",
                        it.connection()
                            .execute(QStringLiteral(
                                         "SELECT CM.CONTRA_MARCA FROM QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA CM "
                                         "JOIN QELTA_VEN.ORDEM_VENDA_CONTRA_MARCA_ITEM CMI ON "
                                         "CMI.ID_OV_CONTRA_MARCA = CM.ID_OV_CONTRA_MARCA "
                                         "WHERE CMI.ID_OV_CONTRA_MARCA_ITEM = :i"),
                                     {{QStringLiteral("i"), escolhido}})
                            .scalar());
            }));
    // The rules are applied at each showing and not here, since the constructor runs once while
    // the item and the order's state can differ from one showing to the next.
    OnShow = [this] { mostra(); };
    resize(820, 600);
}

TF_ProgramacaoOrdemProducaoDetalheItem::~TF_ProgramacaoOrdemProducaoDetalheItem() = default;

// The data set is the tab's, not the dialog's; the reference must not be kept beyond the tab.
db::DataSet& TF_ProgramacaoOrdemProducaoDetalheItem::item() const {
    return *m_aba.Q_ItemTabelaPCP;
}

// Gets the order through the editor's shared estadoOrdem. mostra, ValidaProduto and B_GravaClick
// open an EstadoNaAcao::Acao on that same object before they come here.
EstadoOrdem TF_ProgramacaoOrdemProducaoDetalheItem::estado() const {
    return m_aba.editor().estadoOrdem.le(item().connection(),
                                         item().fieldByName(QStringLiteral("ID_TABELA_PCP")).value());
}

// Built anew for each call from the present connection and order state, so callers must not expect
// one instance to notice later changes of the order.
ConsultasItem TF_ProgramacaoOrdemProducaoDetalheItem::consultas() const {
    return ConsultasItem(item().connection(), estado());
}

// Reads one column of the company's parameters. The column name goes into the statement text,
// since a bind can only carry a value; callers here pass literals. They also wrap the result in
// numero, so an unset parameter counts as 0.
QVariant TF_ProgramacaoOrdemProducaoDetalheItem::parametro(const char* coluna) const {
    return item()
        .connection()
        .execute(QStringLiteral("SELECT %1 FROM QELTA_PCP.PARAMETROS WHERE CODIGO_EMPRESA = :e")
                     .arg(QLatin1String(coluna)),
                 {{QStringLiteral("e"), item().fieldByName(QStringLiteral("CODIGO_EMPRESA")).value()}})
        .scalar();
}

void TF_ProgramacaoOrdemProducaoDetalheItem::escreve(const char* campo, const QVariant& valor) {
    db::DataSet& it = item();
    // A record being browsed cannot take values, so the write is dropped silently. This lets
    // display rules such as those in mostra call escreve without testing the state themselves.
    if (it.state() == db::DataSet::State::Browse)
        return;
    // An invalid QVariant, written {} by the callers, means "clear the field". A valid one is
    // assigned as it is.
    if (valor.isValid())
        it.fieldByName(QLatin1String(campo)) = valor;
    else
        it.fieldByName(QLatin1String(campo)).clear();
}

// A search button for a looked-up field: the chosen key goes into the field and the field's
// check runs; F3 in the field clicks it.
QToolButton* TF_ProgramacaoOrdemProducaoDetalheItem::pesquisa(framework::TDBEdit* campo,
                                                              std::function<QString()> sql) {
    auto* b = new QToolButton;
    // The object name comes from the data field, for example b_CODIGO_PRODUTO, and not from the
    // member that holds the button.
    b->setObjectName(QStringLiteral("b_") + campo->dataField());
    b->setText(QStringLiteral("..."));
    connect(b, &QToolButton::clicked, this, ui::guard([this, b, campo, sql = std::move(sql)] {
                // The chosen key is assigned straight to the field below, not through escreve, so
                // the browsing state has to be ruled out here, before the search opens.
                if (!b->isEnabled() || item().state() == db::DataSet::State::Browse)
                    return;
                const QVariant escolhido = shell::F_PesquisaGlobal5->Open(sql(), 1, 2);
                if (vazio(escolhido))
                    return;
                // The key must be in the record before OnExit is called, because the checks read
                // the field from the data set and not from the search result.
                item().fieldByName(campo->dataField()) = escolhido;
                if (campo->OnExit)
                    campo->OnExit(campo);
            }));
    auto* f3 = new QAction(campo);
    f3->setShortcut(Qt::Key_F3);
    // WidgetShortcut limits F3 to the edit that has the focus. With a wider context the search
    // fields of the window would compete for the same key.
    f3->setShortcutContext(Qt::WidgetShortcut);
    campo->addAction(f3);
    connect(f3, &QAction::triggered, b, [b] {
        if (b->isEnabled())
            b->click();
    });
    return b;
}

// What the showing decides: which fields may be typed, the panels of the order's kind, the
// validity, the sheet and, last, whether the item is read-only.
void TF_ProgramacaoOrdemProducaoDetalheItem::mostra() {
    // A named object, so it lives until mostra ends and covers the estado and consultas calls made
    // on the way, those inside the helpers included.
    const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
    db::DataSet& it = item();
    db::Connection& c = it.connection();
    auto v = [&](const char* campo) { return it.fieldByName(QLatin1String(campo)).value(); };
    const EstadoOrdem ordem = estado();
    const bool inserindo = it.state() == db::DataSet::State::Insert;
    // Produced means boxes of the item (the stored column holds manual closings only).
    const double produzida = inserindo || vazio(v("ID_ITEM_TABELA_PCP"))
                                 ? 0.0
                                 : RegrasItem(c, ordem).quantidadeProduzida(v("ID_ITEM_TABELA_PCP"));
    // The product as it stands at opening; ValidaProduto compares with it to know whether the code
    // really changed.
    m_produtoAnterior = v("CODIGO_PRODUTO");
    PageControl1->setCurrentIndex(0);
    // Reset here because the dialog can be shown again for another item. The real value is worked
    // out further down, after the other rules have run.
    vDesabilitaTodosCamposParaEdicao = false;

    // Everything may be typed until the order is concluded; then the item's own rules.
    if (ordem.situacao != QLatin1String("C")) {
        // Undoes the locks of an earlier showing, nested widgets included. It has to come before
        // the single rules, because it would reopen whatever they had locked.
        for (QWidget* w : ClientArea->findChildren<QWidget*>())
            w->setEnabled(true);
        TabLayouts->setEnabled(true);
        B_Novo->setEnabled(true);
    }
    // With a sales order on the item the unit is not open to choice; ValidaOrdemVenda applies the
    // same rule when the order is typed or emptied.
    rgUnidade->setEnabled(numero(v("ID_ORDEM_VENDA")) <= 0);
    // The production line decides whether the days may be typed. A line without the setting, or an
    // order without a line, leaves the field locked.
    DBEditDiasValidade->setEnabled(
        numero(c.execute(QStringLiteral("SELECT PERMITE_INFORMAR_DIAS_VALIDADE FROM QELTA_PCP.LINHA_PRODUCAO "
                                        "WHERE ID_LINHA_PRODUCAO = :l"),
                         {{QStringLiteral("l"), ordem.idLinha}})
                   .scalar()) == 1);
    AtualizaValidade();
    DBEditTolerancia->setVisible(v("TIPO_UNIDADE_MEDIDA").toString() == QLatin1String("P"));
    // What a produced item keeps: its product, lot, unit and label date.
    if (!inserindo && produzida > 0)
        for (QWidget* w :
             std::initializer_list<QWidget*>{DBEditDataEtiqueta, cmbFormato, DBEditLote, DBEditProduto,
                                             rgUnidade, b_Lote, b_Produto, B_Novo})
            trava(w, true);
    // Reprocessing under the approval workflow keeps product and lot once the order is active.
    if (ordem.operacao == QLatin1String("R") &&
        (ordem.situacao == QLatin1String("A") || ordem.situacao == QLatin1String("P")) &&
        shell::LeConfiguracao(QStringLiteral("UTILIZA_WF_PRODUCAO")).toString() == QLatin1String("1"))
        for (QWidget* w :
             std::initializer_list<QWidget*>{B_Novo, DBEditLote, DBEditProduto, b_Lote, b_Produto})
            trava(w, true);
    // The reprocess layout, where the company asks for one.
    const bool reprocesso = numero(parametro("INFORMAR_LAYOUT_REPROCESSO")) != 0;
    // Where the company does not use this layout the row is hidden, and a value left in the item
    // is cleared just below so that a layout nobody can see is not saved.
    PanelLayoutReprocesso->setVisible(reprocesso);
    if (!reprocesso && !vazio(v("ID_LAYOUT_EXP_REPROCESSO")))
        escreve("ID_LAYOUT_EXP_REPROCESSO", {});
    // An order's items share the slaughter date its raw material gives.
    const int datasAbate =
        c.execute(
             QStringLiteral(
                 "SELECT COUNT(DISTINCT DATA_ABATE) FROM QELTA_PCP.ORDEM_PRODUCAO WHERE ID_TABELA_PCP = :op"),
             {{QStringLiteral("op"), ordem.idGravado()}})
            .scalar()
            .toInt();
    // COUNT(DISTINCT) skips nulls, so 0 means no raw-material row of the order has a date yet and
    // the planner may type one. From 1 on, date and code are locked here.
    DBEditDataAbate->setEnabled(datasAbate < 1);
    DBEditRastreabilidade->setEnabled(datasAbate < 1);
    // Two conditions must hold together: the configuration allows the date on labels, and the
    // order is a reprocessing one.
    PanelAbateReprocesso->setVisible(
        numero(shell::LeConfiguracao(QStringLiteral("PERMITE_DATA_ABATE_IMPRES_ETQ"))) == 1 &&
        ordem.operacao == QLatin1String("R"));
    // An item without a stored format is shown with DD/MM/YYYY. As the list is not editable,
    // setCurrentText selects only a text that is in it.
    cmbFormato->setCurrentText(vazio(v("FORMATO_DATA_ETIQUETA")) ? QStringLiteral("DD/MM/YYYY")
                                                                 : v("FORMATO_DATA_ETIQUETA").toString());
    CarregaFichaTecnica();
    DBEditDataProducao->setEnabled(!ordem.dataProducaoIgualProgramacao);
    PanelProcesso->setVisible(ordem.etapasProducao);
    // Has to run between the general enabling and the read-only lock: it reads whether
    // cbConsumoAuto is enabled, and the lock must afterwards be able to close the lists it opened.
    regrasConsumo();
    // Read-only: a concluded or released order, or an item with production or internal labels.
    vDesabilitaTodosCamposParaEdicao = ConsultasItem::somenteLeitura(
        ordem.situacao, ordem.liberado == 1, !inserindo, produzida,
        it.fieldIndex(QStringLiteral("QTDE_ETIQUETA_INTERNA")) >= 0 ? numero(v("QTDE_ETIQUETA_INTERNA"))
                                                                    : 0.0);
    if (vDesabilitaTodosCamposParaEdicao)
        somenteLeitura();
    // Limits and the date format follow the item's state.
    if (v("SITUACAO").toString() == QLatin1String("C"))
        for (QWidget* w : std::initializer_list<QWidget*>{DBEditPesoMinimo, DBEditPesoMaximo,
                                                          DBEditPecasMinimo, DBEditPecasMaximo, cmbFormato})
            trava(w, true);
    // The tick is derived, not stored: a primary tare of 0.05 with a secondary of 0 ticks the box
    // and opens both fields. Two empty or zero tares leave it unticked and both fields locked.
    const bool tara = numero(v("TARA_EMBALAGEM")) > 0 || numero(v("TARA_ORDEM_PRODUCAO")) > 0;
    cbModificarTara->setChecked(tara);
    DBEditTaraEmbalagem->setEnabled(tara && !vDesabilitaTodosCamposParaEdicao);
    DBEditTaraCaixa->setEnabled(tara && !vDesabilitaTodosCamposParaEdicao);
    // A released order keeps status, quantity and the pallet label choice. This must precede the
    // GroupPallet line, which looks at whether cbEtiquetaPallet is still enabled.
    if (ordem.liberado == 1)
        for (QWidget* w : std::initializer_list<QWidget*>{rgSituacao, DBEditQuantidade, cbEtiquetaPallet})
            trava(w, true);
    GroupPallet->setEnabled(numero(v("IMPRIME_ETIQUETA_PALLET")) == 1 && cbEtiquetaPallet->isEnabled());
    // The sales order may change only while the item has not started producing for it.
    const bool ordemVenda = !vDesabilitaTodosCamposParaEdicao && vazio(ordem.idOrdemVenda) &&
                            consultas().ordemVendaEditavel(v("SITUACAO").toString(), v("SEQUENCIAL_PRODUTO"));
    // Open only if the item is not read-only, the order itself has no sales order, and the lookup
    // allows it for this status and product. When the order carries a sales order of its own, the
    // item cannot pick another.
    DBEditOrdemVenda->setEnabled(ordemVenda);
    b_OrdemVenda->setEnabled(ordemVenda);
    // Called after the search button was set, because the counter-mark button is enabled only
    // along with b_OrdemVenda.
    regraContraMarca();
    // "Modificar Tara" stays for a read-only item the line lets change its tare.
    const bool editaTara =
        numero(c.execute(QStringLiteral("SELECT EDITAR_MODIFICAR_TARA FROM QELTA_PCP.LINHA_PRODUCAO WHERE "
                                        "ID_LINHA_PRODUCAO = :l"),
                         {{QStringLiteral("l"), ordem.idLinha}})
                   .scalar()) == 1;
    // For a read-only item the box opens only when the item is not concluded and the line's
    // setting is 1. The two tare edits stay locked until the box is clicked, when its handler
    // opens them.
    cbModificarTara->setEnabled(!vDesabilitaTodosCamposParaEdicao ||
                                (v("SITUACAO").toString() != QLatin1String("C") && editaTara));
    // A new item starts at the product. For an existing one the quantity takes the focus, unless
    // it was locked above; then the focus is left where it is.
    if (inserindo)
        DBEditProduto->setFocus();
    else if (DBEditQuantidade->isEnabled())
        DBEditQuantidade->setFocus();
}

// Only "Sair" (and "&Grava" as it was) work on a read-only item.
void TF_ProgramacaoOrdemProducaoDetalheItem::somenteLeitura() {
    // Inputs are locked one by one instead of disabling ClientArea, which would disable its
    // children too. Labels, the sheet tree and the page control are left alone, so the pages can
    // still be looked through.
    for (QWidget* w : ClientArea->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QGroupBox*>(w))
            w->setEnabled(false);
    TabLayouts->setEnabled(false);
    B_Novo->setEnabled(false);
}

// Automatic consumption in another order: the destination lists are open only while it is on.
void TF_ProgramacaoOrdemProducaoDetalheItem::regrasConsumo() {
    db::DataSet& it = item();
    // Read from the record, not from the check box, so the result is the same when mostra calls
    // this as when the user clicks.
    const bool ligado = numero(it.fieldByName(QStringLiteral("GERA_CONSUMO_AUTO_OP_DESTINO")).value()) == 1;
    // Set before the lists are cleared, because clear() and the refilling change the current index
    // and would otherwise make the handlers overwrite the stored line and process.
    m_carregandoDestino = true;
    // Drops the flag when the method is left by any way, including the early return and an
    // exception from a query. A flag left standing would make the lists ignore the user's later
    // choices.
    struct Fim {
        bool& f;
        ~Fim() { f = false; }
    } fim{m_carregandoDestino};
    cmbLinhaDestino->clear();
    cmbProcessoDestino->clear();
    cmbLinhaDestino->setEnabled(ligado && cbConsumoAuto->isEnabled());
    cmbProcessoDestino->setEnabled(ligado && cbConsumoAuto->isEnabled());
    // While the option is off both lists stay empty and locked. The destination stored in the item
    // is not cleared by this.
    if (!ligado)
        return;
    ConsultasItem c = consultas();
    const QVariant linha = it.fieldByName(QStringLiteral("ID_LINHA_PRODUCAO_DESTINO")).value();
    // The first entry is blank and carries an invalid value, so "no destination" can be chosen and
    // has the fixed index 0.
    cmbLinhaDestino->addItem(QString(), QVariant());
    for (const auto& [id, descricao] : c.linhasDestino(shell::UsuarioAtual()))
        cmbLinhaDestino->addItem(descricao, id);
    // findData gives -1 for a line that is not in the list, and max turns that into 0, the blank
    // entry. With entries blank, 3 and 7, a stored 7 selects index 2 and a stored 9 selects index
    // 0. The item's own field is not changed by this.
    cmbLinhaDestino->setCurrentIndex(std::max(0, cmbLinhaDestino->findData(linha)));
    cmbProcessoDestino->addItem(QString(), QVariant());
    if (!vazio(linha))
        for (const auto& [id, descricao] : c.processosDestino(linha))
            cmbProcessoDestino->addItem(descricao, id);
    // Follows the same rule as the line. With no line stored the list holds just the blank entry,
    // as processes are listed for a line.
    cmbProcessoDestino->setCurrentIndex(std::max(
        0, cmbProcessoDestino->findData(it.fieldByName(QStringLiteral("ID_PROCESSO_DESTINO")).value())));
}

// A sales order whose destination controls counter-marks takes them from its list only.
void TF_ProgramacaoOrdemProducaoDetalheItem::regraContraMarca() {
    // Without a sales order nothing is queried and the mark may be typed freely. The same holds
    // for an order without a slaughter destination, since the inner join then returns no row.
    const QVariant ov = item().fieldByName(QStringLiteral("ID_ORDEM_VENDA")).value();
    const bool exige =
        !vazio(ov) &&
        numero(
            item()
                .connection()
                .execute(QStringLiteral("SELECT D.EXIGE_CONTROLE_CONTRA_MARCA FROM QELTA_VEN.ORDEM_VENDA OV "
                                        "JOIN QELTA_PEC.DESTINO_ABATE D ON D.ID_DESTINO_ABATE = "
                                        "OV.ID_DESTINO_ABATE WHERE OV.ID_ORDEM_VENDA = :ov"),
                         {{QStringLiteral("ov"), ov}})
                .scalar()) == 1;
    // Read-only instead of disabled, so the mark can still be selected and copied. The button
    // needs one condition more, that the sales order may still be changed.
    DBEditContraMarca->setReadOnly(exige);
    b_ContraMarca->setEnabled(exige && b_OrdemVenda->isEnabled());
}

// The sales order typed: it must have the product; it brings its description, its box layout
// (which then stays) and whether counter-marks come from its list.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaOrdemVenda() {
    db::DataSet& it = item();
    // In browse nothing is checked, as the results could not be written anyway.
    if (it.state() == db::DataSet::State::Browse)
        return;
    const QVariant ov = it.fieldByName(QStringLiteral("ID_ORDEM_VENDA")).value();
    const bool concluido = it.fieldByName(QStringLiteral("SITUACAO")).asString() == QLatin1String("C");
    // Taking the sales order away removes its description and the counter-mark tied to it, and
    // opens the unit and the two box layouts again unless the item is concluded or read-only. The
    // layout the order had brought stays in the item as a starting value.
    if (vazio(ov)) {
        for (const char* campo : {"ID_OV_CONTRA_MARCA_ITEM", "DESCRICAO_ORDEM_VENDA"})
            escreve(campo, {});
        rgUnidade->setEnabled(!concluido && !vDesabilitaTodosCamposParaEdicao);
        if (!vDesabilitaTodosCamposParaEdicao && !concluido) {
            DBEditLayout->setEnabled(true);
            DBEditLayoutSecundario->setEnabled(true);
        }
        regraContraMarca();
        return;
    }
    rgUnidade->setEnabled(false);
    // True when an existing item still has the sales order it was loaded with. The lookup is told
    // so, to be able to tell a kept order from a newly chosen one.
    const bool mantida = it.state() == db::DataSet::State::Edit &&
                         it.fieldByName(QStringLiteral("ID_ORDEM_VENDA")).oldValue() == ov;
    // A refusal is shown and leaves through db::Abort, so in that case none of the writes below
    // happen and the previous description and layout remain.
    const ConsultasItem::ItemOrdemVenda oi = mostrando([&] {
        return consultas().ordemVenda(ov, it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value(),
                                      numero(parametro("FILTRAR_ORDEM_VENDA_LINHA")) == 1, mantida);
    });
    escreve("DESCRICAO_ORDEM_VENDA", oi.descricao);
    // An order item without a layout of its own, or a read-only item, leaves the present layout as
    // it is.
    if (!vDesabilitaTodosCamposParaEdicao && !vazio(oi.layout)) {
        if (!oi.layoutAtivo)
            recusa(QStringLiteral("O Layout (%1) encontra-se inativo! Por favor, verifique! ")
                       .arg(db::valueText(oi.layout)));
        // The order's layout replaces the one in the item, and both box layout edits are locked so
        // that the label keeps to it. Emptying the sales order opens them again.
        escreve("ID_LAYOUT_EXP", oi.layout);
        escreve("DESCRICAO_LAYOUT", oi.descricaoLayout);
        DBEditLayout->setEnabled(false);
        DBEditLayoutSecundario->setEnabled(false);
    }
    regraContraMarca();
}

void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaProcesso() {
    // Emptying the process empties its name; otherwise the name comes from the lookup, and an
    // unknown process is refused by descreve.
    const QVariant id = item().fieldByName(QStringLiteral("ID_PROCESSO")).value();
    if (vazio(id)) {
        escreve("NOME_PROCESSO", {});
        return;
    }
    descreve("NOME_PROCESSO", [&] { return consultas().processo(id); });
}

void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaCamara() {
    const QVariant camara = item().fieldByName(QStringLiteral("CODIGO_CAMARA")).value();
    if (vazio(camara)) {
        // An address has meaning only inside its chamber, so emptying the chamber also empties the
        // address code, its description and its internal key.
        for (const char* campo :
             {"DESCRICAO_CAMARA", "CODIGO_ENDERECO", "DESCRICAO_ENDERECO", "ID_ENDERECO_ALMOXARIFADO"})
            escreve(campo, {});
        return;
    }
    descreve("DESCRICAO_CAMARA", [&] { return consultas().camara(camara); });
}

// Fills a description field from a lookup. The lookup is passed as a function so that it runs
// inside the try. When it refuses, the description is cleared before the warning, as recusa
// throws; the key typed stays for the user to correct.
void TF_ProgramacaoOrdemProducaoDetalheItem::descreve(const char* campo,
                                                      const std::function<QVariant()>& le) {
    try {
        escreve(campo, le());
    } catch (const RecusaItem& r) {
        escreve(campo, {});
        recusa(r.message(), ui::MessageKind::Warning);
    }
}

// Translates the code typed into the internal key the item stores, searching within the item's
// chamber. An empty code clears description and key without a query.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaEndereco() {
    db::DataSet& it = item();
    const QString codigo = it.fieldByName(QStringLiteral("CODIGO_ENDERECO")).asString();
    if (codigo.trimmed().isEmpty()) {
        escreve("DESCRICAO_ENDERECO", {});
        escreve("ID_ENDERECO_ALMOXARIFADO", {});
        return;
    }
    try {
        const ConsultasItem::Endereco e =
            consultas().endereco(it.fieldByName(QStringLiteral("CODIGO_CAMARA")).value(), codigo);
        escreve("ID_ENDERECO_ALMOXARIFADO", e.id);
        escreve("DESCRICAO_ENDERECO", e.descricao);
    } catch (const RecusaItem& r) {
        // Here the typed code goes too, unlike in descreve: code, description and key are cleared
        // together so that the item cannot hold a code without its key.
        for (const char* campo : {"CODIGO_ENDERECO", "DESCRICAO_ENDERECO", "ID_ENDERECO_ALMOXARIFADO"})
            escreve(campo, {});
        recusa(r.message(), ui::MessageKind::Warning);
    }
}

// The slaughter date refreshes the traceability code; a code typed by hand is replaced only
// when the planner agrees.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaDataAbate() {
    db::DataSet& it = item();
    const QVariant abate = it.fieldByName(QStringLiteral("DATA_ABATE")).value();
    // No slaughter date means no traceability code, since the code is worked out from the SIF
    // number and that date.
    if (vazio(abate)) {
        escreve("RASTREABILIDADE", {});
    } else {
        // The new code is obtained before anything is asked, so a refusal ends the check with the
        // old code still in place.
        const QVariant codigo = mostrando([&] {
            return consultas().rastreabilidade(it.fieldByName(QStringLiteral("SIF")).value(), abate);
        });
        // The order of the tests matters: the question comes last and is asked only if a code
        // exists and the field is open. An empty code is filled, and a locked one is replaced,
        // without asking.
        if (vazio(it.fieldByName(QStringLiteral("RASTREABILIDADE")).value()) ||
            !DBEditRastreabilidade->isEnabled() ||
            ui::question(u8("Deseja atualizar o campo Rastreabilidade?")))
            escreve("RASTREABILIDADE", codigo);
    }
    // Done for an emptied date as well, because the validity may be counted from the slaughter
    // date.
    AtualizaValidade();
}

// Recalculates the date shown from the slaughter date, the label date and the days, on the basis
// CALCULA_VALIDADE_SOBRE gives. It writes nothing to the item, so it can also run while browsing.
// When no valid date results, the label is emptied and hidden.
void TF_ProgramacaoOrdemProducaoDetalheItem::AtualizaValidade() {
    db::DataSet& it = item();
    const QDate validade =
        ConsultasItem::validade(it.fieldByName(QStringLiteral("CALCULA_VALIDADE_SOBRE")).asString(),
                                it.fieldByName(QStringLiteral("DATA_ABATE")).value(),
                                it.fieldByName(QStringLiteral("DATA_ETIQUETA")).value(),
                                it.fieldByName(QStringLiteral("DIAS_VALIDADE")).value());
    lblDataValidade->setText(validade.isValid() ? validade.toString(QStringLiteral("dd/MM/yyyy"))
                                                : QString());
    lblDataValidade->setVisible(validade.isValid());
}

// The product's technical sheet, when the company shows it: a tree of its items with each
// component's own sheet under it.
void TF_ProgramacaoOrdemProducaoDetalheItem::CarregaFichaTecnica() {
    db::DataSet& it = item();
    // Not every data set must carry the field; an absent one is treated like an item without a
    // sheet.
    const QVariant ficha = it.fieldIndex(QStringLiteral("ID_FICHA_TECNICA")) >= 0
                               ? it.fieldByName(QStringLiteral("ID_FICHA_TECNICA")).value()
                               : QVariant();
    // Needs both the company's parameter and a sheet key other than 0. The local name hides the
    // method mostra within this function.
    const bool mostra = numero(parametro("EXIBIR_FATOR_FICHA")) == 1 && numero(ficha) != 0;
    PageControl1->setTabVisible(PageControl1->indexOf(TabFicha), mostra);
    // Cleared before the early return, so the tree of a former product does not remain when the
    // new one has no sheet.
    TreeFicha->clear();
    if (!mostra)
        return;
    // Holds the tree items in the order in which the nodes arrive, so that a node's position is
    // its number for the ones below it.
    QVector<QTreeWidgetItem*> nos;
    for (const NoFichaTecnica& no : consultas().fichaTecnica(ficha)) {
        const QStringList colunas{no.descricao,
                                  numero(no.quantidade) == 0 ? QString() : db::valueText(no.quantidade),
                                  QString(), no.unidade, no.cor};
        // A negative pai makes a top-level entry; otherwise it is an index into nos, so a parent
        // has to come before its children. Nodes with pai -1, 0 and 1 give a root, a child and a
        // grandchild.
        auto* n =
            no.pai < 0 ? new QTreeWidgetItem(TreeFicha, colunas) : new QTreeWidgetItem(nos[no.pai], colunas);
        // The node type is not shown in a column; it is kept with the first one for code that
        // handles the tree.
        n->setData(0, Qt::UserRole, no.tipo);
        nos.append(n);
    }
    TreeFicha->expandAll();
}

// The product typed: its register fills the item; a new item also takes its weight limits,
// pieces and language.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaProduto() {
    // Spans the whole check, including the nested ValidaOrdemVenda and ValidaDataAbate, which ask
    // for the order again.
    const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
    db::DataSet& it = item();
    // Blanks around the code are dropped for the lookup. An empty code ends the check with the
    // rest of the item untouched.
    const QString codigo = it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    if (codigo.isEmpty())
        return;
    db::Connection& c = it.connection();
    // Boning orders take products of a production origin offered by the product search.
    try {
        consultas().verificaFamiliaRendimento(codigo);
    } catch (const RecusaItem& r) {
        // The refused code and its name are removed before the message, so the product cannot stay
        // in the item and be saved.
        it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).clear();
        it.fieldByName(QStringLiteral("NOME_PRODUTO")).clear();
        apoio::interacao().recusa(r);
        throw db::Abort();
    }
    // Left joins keep the product row even when it has no line or no label language. A missing
    // line is then caught by the ORIGEM test below with a message of its own, instead of looking
    // like an unknown product.
    const db::ResultSet p = c.execute(
        QStringLiteral(
            "SELECT P.SEQUENCIAL_PRODUTO, P.DESCRICAO, P.RENDIMENTO_PADRAO, P.PESO_BRUTO, "
            "P.QUANTIDADE_MINIMA_PECAS, "
            "P.QUANTIDADE_MAXIMA_PECAS, P.FATOR_RASTREABILIDADE_DESOSSA, P.ID_IDIOMA_ETIQUETA, "
            "P.DIAS_VALIDADE, "
            "P.CALCULA_VALIDADE_SOBRE, P.REGISTRO_ROTULO, P.ID_FICHA_TECNICA, L.CODIGO_LINHA, L.ORIGEM, "
            "P.LIMITE_PESO_MINIMO, P.LIMITE_PESO_MAXIMO, P.FORMATO_PADRAO_DATA, "
            "ID.DESCRICAO AS "
            "DESCRICAO_IDIOMA "
            "FROM QELTA_VEN.PRODUTO P LEFT JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
            "LEFT JOIN QELTA_PCP.IDIOMA ID ON ID.ID_IDIOMA = P.ID_IDIOMA_ETIQUETA "
            "WHERE P.CODIGO_PRODUTO = :codigo"),
        {{QStringLiteral("codigo"), codigo}});
    if (p.empty()) {
        it.fieldByName(QStringLiteral("NOME_PRODUTO")).clear();
        recusa(u8("Produto não cadastrado. Informe um produto para inclusão da ordem de produção."));
    }
    auto v = [&](const char* column) { return p.value(0, QLatin1String(column)); };
    if (vazio(v("ORIGEM")))
        recusa(u8("Não existe origem linha cadastrado para linha: ") + db::valueText(v("CODIGO_LINHA")));
    auto set = [&](const char* field, const QVariant& value) {
        it.fieldByName(QLatin1String(field)) = value;
    };
    // Compared as text against the product last accepted, and it must be taken before
    // m_produtoAnterior is updated. Leaving the field again with the same code gives false, so the
    // sales order is not chosen again.
    const bool mudou = db::valueText(m_produtoAnterior) != codigo;
    set("NOME_PRODUTO", v("DESCRICAO"));
    set("SEQUENCIAL_PRODUTO", v("SEQUENCIAL_PRODUTO"));
    set("RENDIMENTO_PRODUTO", numero(v("RENDIMENTO_PADRAO")));
    set("CALCULA_VALIDADE_SOBRE",
        vazio(v("CALCULA_VALIDADE_SOBRE")) ? QVariant(QStringLiteral("E")) : v("CALCULA_VALIDADE_SOBRE"));
    // A new item keeps a label registration it already has, while an existing item takes the
    // register's value each time the product is checked.
    if (vazio(it.fieldByName(QStringLiteral("REGISTRO_ROTULO")).value()) ||
        it.state() == db::DataSet::State::Edit)
        set("REGISTRO_ROTULO", v("REGISTRO_ROTULO"));
    // These defaults are only for a new item; on an existing one they would overwrite limits, days
    // and language the planner has set.
    if (it.state() == db::DataSet::State::Insert) {
        // Limits: the product's own, else the gross weight give or take the company's weight
        // variation.
        const double variacao = numero(
            c.execute(QStringLiteral("SELECT PERCENTUAL_VARIACAO_PESO FROM QELTA_PCP.PARAMETROS "
                                     "WHERE CODIGO_EMPRESA = :e"),
                      {{QStringLiteral("e"), it.fieldByName(QStringLiteral("CODIGO_EMPRESA")).value()}})
                .scalar());
        // Each limit falls back separately. With a gross weight of 20 and a variation of 5 percent
        // the range is 19 to 21; with no variation set, both limits become 20. A limit in the
        // product's register is used as it is.
        const double bruto = numero(v("PESO_BRUTO"));
        set("PERCENTUAL_VARIACAO_EMBALAGEM", variacao);
        set("LIMITE_MINIMO_PESO", vazio(v("LIMITE_PESO_MINIMO")) ? QVariant(bruto - bruto * variacao / 100.0)
                                                                  : v("LIMITE_PESO_MINIMO"));
        set("LIMITE_MAXIMO_PESO", vazio(v("LIMITE_PESO_MAXIMO")) ? QVariant(bruto + bruto * variacao / 100.0)
                                                                  : v("LIMITE_PESO_MAXIMO"));
        // Where the order does not work with pieces, both limits are set to 1 instead of taking
        // the product's numbers.
        const EstadoOrdem ordem = estado();
        set("QTD_MINIMA_PECAS", ordem.informaPecas ? v("QUANTIDADE_MINIMA_PECAS") : QVariant(1));
        set("QTD_MAXIMA_PECAS", ordem.informaPecas ? v("QUANTIDADE_MAXIMA_PECAS") : QVariant(1));
        set("FATOR_RASTREABILIDADE_DESOSSA", v("FATOR_RASTREABILIDADE_DESOSSA"));
        set("DIAS_VALIDADE", v("DIAS_VALIDADE"));
        // The list is not bound, so field and list are both set here to keep them showing the same
        // format.
        if (!vazio(v("FORMATO_PADRAO_DATA"))) {
            set("FORMATO_DATA_ETIQUETA", v("FORMATO_PADRAO_DATA"));
            cmbFormato->setCurrentText(v("FORMATO_PADRAO_DATA").toString());
        }
        if (!vazio(v("ID_IDIOMA_ETIQUETA"))) {
            set("ID_IDIOMA", v("ID_IDIOMA_ETIQUETA"));
            set("DESCRICAO_IDIOMA", v("DESCRICAO_IDIOMA"));
        }
    }
    // A new product takes the next priority of that product in the order.
    if (mudou || numero(it.fieldByName(QStringLiteral("PRIORIDADE_PRODUCAO")).value()) == 0) {
        // The highest priority among the other items of the same product in this order, plus one:
        // with 3 as the highest the item gets 4. No such item gives null, which counts as 0, so
        // the first one gets 1.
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
    // A product of exactly one open sales order is made for it.
    if (mudou && DBEditOrdemVenda->isEnabled()) {
        // Tried only for a changed product and while the sales order may be edited, so a locked or
        // deliberately emptied order is not filled in again on the next exit.
        const QVariant unica = consultas().unicaOrdemVenda(
            v("SEQUENCIAL_PRODUTO"), numero(parametro("FILTRAR_ORDEM_VENDA_LINHA")) == 1);
        if (!vazio(unica)) {
            set("ID_ORDEM_VENDA", unica);
            // Called directly, as setting a field from code does not leave the edit. It reads
            // SEQUENCIAL_PRODUTO, which was written above for that reason.
            ValidaOrdemVenda();
        }
    }
    // Reached only when nothing before it refused. After a refusal the product therefore still
    // counts as changed, and the next exit goes through the priority and sales order steps again.
    m_produtoAnterior = codigo;
    // The sheet and the validity follow the product.
    if (it.fieldIndex(QStringLiteral("ID_FICHA_TECNICA")) >= 0)
        set("ID_FICHA_TECNICA", v("ID_FICHA_TECNICA"));
    // With "A" the validity depends on the slaughter date, so that whole check is run. It ends in
    // AtualizaValidade itself, which is why the other branch calls it only once more on its own.
    if (it.fieldByName(QStringLiteral("CALCULA_VALIDADE_SOBRE")).asString() == QLatin1String("A"))
        ValidaDataAbate();
    else
        AtualizaValidade();
    // Comes after the sheet key was written, since the tree is loaded from the item's field.
    CarregaFichaTecnica();
}

void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaLote() {
    db::DataSet& it = item();
    const QVariant numeroLote = it.fieldByName(QStringLiteral("NUMERO_LOTE")).value();
    // An emptied lot number also drops the description and the internal key, so the item does not
    // keep pointing to the former lot.
    if (vazio(numeroLote)) {
        it.fieldByName(QStringLiteral("DESCRICAO_LOTE")).clear();
        it.fieldByName(QStringLiteral("ID_PARAMETRO_LOTE")).clear();
        return;
    }
    const EstadoOrdem ordem = estado();
    // A number alone does not identify a lot: it is looked up for the company of the production
    // line and the order's kind of operation. Lots marked as production leftovers are left out,
    // and a null mark counts as not marked.
    const db::ResultSet lote = it.connection().execute(
        QStringLiteral(
            "SELECT ID_PARAMETRO_LOTE, DESCRICAO FROM QELTA_PCP.PARAMETRO_LOTE WHERE CODIGO_EMPRESA = :e "
            "AND NUMERO_LOTE = :n AND OPERACAO = :o AND COALESCE(SOBRA_PRODUCAO, 0) = 0"),
        {{QStringLiteral("e"), ordem.codigoEmpresaLinha},
         {QStringLiteral("n"), numeroLote},
         {QStringLiteral("o"), ordem.operacaoLote()}});
    // An unknown number is not refused here. The key and the description become null while the
    // number typed stays, so the empty description shows that no lot was found.
    it.fieldByName(QStringLiteral("ID_PARAMETRO_LOTE")) =
        lote.empty() ? QVariant() : lote.value(0, QStringLiteral("ID_PARAMETRO_LOTE"));
    it.fieldByName(QStringLiteral("DESCRICAO_LOTE")) =
        lote.empty() ? QVariant() : lote.value(0, QStringLiteral("DESCRICAO"));
}

// A box layout keeps what was typed; an inactive one is said at once.
void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaLayout(framework::TDBEdit* campo, const char* descricao) {
    db::DataSet& it = item();
    // The key is read through the edit's own data field, which lets one method serve the box,
    // reprocess and pallet layouts.
    const QVariant id = it.fieldByName(campo->dataField()).value();
    if (vazio(id)) {
        if (descricao)
            it.fieldByName(QLatin1String(descricao)).clear();
        return;
    }
    const db::ResultSet layout = it.connection().execute(
        QStringLiteral("SELECT DESCRICAO, ATIVO FROM QELTA_VEN.LAYOUT_EXP WHERE ID_LAYOUT_EXP = :l"),
        {{QStringLiteral("l"), id}});
    if (descricao)
        it.fieldByName(QLatin1String(descricao)) =
            layout.empty() ? QVariant() : layout.value(0, QStringLiteral("DESCRICAO"));
    // A layout that does not exist, or whose ATIVO is null, is treated like an inactive one and
    // gets the same message. Its key stays in the field.
    if (layout.empty() || numero(layout.value(0, QStringLiteral("ATIVO"))) != 1) {
        // Focus goes back first, because recusa throws and nothing after it would run.
        campo->setFocus();
        recusa(QStringLiteral("O Layout (%1) encontra-se inativo! Por favor, verifique! ")
                   .arg(db::valueText(id)));
    }
}

void TF_ProgramacaoOrdemProducaoDetalheItem::ValidaIdioma() {
    db::DataSet& it = item();
    const QVariant idioma = it.fieldByName(QStringLiteral("ID_IDIOMA")).value();
    // Zero and negative keys count as no language, just like an empty field.
    if (numero(idioma) <= 0) {
        it.fieldByName(QStringLiteral("DESCRICAO_IDIOMA")).clear();
        return;
    }
    // The language is checked against the product's own, so without a product there is nothing to
    // compare with.
    if (vazio(it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()))
        recusa(u8("É Necessário Informar o Produto!"), ui::MessageKind::Warning);
    // The language is accepted if it is linked to the product in PRODUTO_PCP or is the product's
    // label language; one of the two is enough. No row therefore means "not for this product" as
    // well as "does not exist".
    const db::ResultSet rs = it.connection().execute(
        QStringLiteral("SELECT ID.DESCRICAO FROM QELTA_PCP.IDIOMA ID WHERE ID.ID_IDIOMA = :i AND ("
                       "EXISTS (SELECT 1 FROM QELTA_VEN.PRODUTO_PCP PP WHERE PP.SEQUENCIAL_PRODUTO = :p "
                       "AND PP.ID_IDIOMA = ID.ID_IDIOMA) OR EXISTS (SELECT 1 FROM QELTA_VEN.PRODUTO P "
                       "WHERE P.SEQUENCIAL_PRODUTO = :p AND P.ID_IDIOMA_ETIQUETA = ID.ID_IDIOMA))"),
        {{QStringLiteral("i"), idioma},
         {QStringLiteral("p"), it.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value()}});
    if (rs.empty()) {
        // Key and description are cleared together before the refusal, leaving no language that
        // the product does not have.
        it.fieldByName(QStringLiteral("ID_IDIOMA")).clear();
        it.fieldByName(QStringLiteral("DESCRICAO_IDIOMA")).clear();
        recusa(u8("Idioma não cadastrado para este Produto! Verifique o Cadastro de Produtos."),
               ui::MessageKind::Warning);
    }
    it.fieldByName(QStringLiteral("DESCRICAO_IDIOMA")) = rs.scalar();
}

// The field checks still pending and the item rules of the post share one reading of the order.
void TF_ProgramacaoOrdemProducaoDetalheItem::B_GravaClick() {
    const EstadoNaAcao::Acao acao(m_aba.editor().estadoOrdem);
    // Has to come first: the checks may still fill or clear fields that the test below and the
    // save rely on. A check that refuses throws, and the item is then not saved.
    ExecutaOnExit();
    db::DataSet& it = item();
    const QVariant exportacao =
        it.connection()
            .execute(QStringLiteral("SELECT L.PRODUTO_EXPORTACAO FROM QELTA_VEN.PRODUTO P "
                                    "JOIN QELTA_VEN.LINHA L ON L.SEQUENCIAL_LINHA = P.SEQUENCIAL_LINHA "
                                    "WHERE P.CODIGO_PRODUTO = :c"),
                     {{QStringLiteral("c"), it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString()}})
            .scalar();
    // The inner join gives no row for a product without a line, which counts as not for export.
    // The sales order is taken from the text in the edit, where blanks alone count as not filled
    // in.
    if (numero(exportacao) == 1 && DBEditOrdemVenda->text().trimmed().isEmpty()) {
        DBEditOrdemVenda->setFocus();
        recusa(QStringLiteral("O Produto %1 pertence a uma linha de exportação, sendo obrigatório informar a "
                              "Ordem de Venda "
                              "para produção!")
                   .arg(it.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString()),
               ui::MessageKind::Warning);
    }
    // The base form carries out the save, and it is reached only when no check above has thrown.
    TF_DetailGrid5::B_GravaClick();
}

// The label of the item drawn with its standard layout: the latest box of the product when there
// is one (the label as it was printed), otherwise the item's own product, order and dates.
void TF_ProgramacaoOrdemProducaoDetalheItem::b_VisualizarClick() {
    db::DataSet& i = item();
    const QVariant layout = i.fieldByName(QStringLiteral("ID_LAYOUT_EXP")).value();
    // A layout key of 0 counts as none. This is a plain warning with a return, not a refusal,
    // because nothing is being saved.
    if (!layout.isValid() || layout.isNull() || layout.toDouble() == 0) {
        ui::warning(u8("Informe o Layout Testeira Padrão para visualizar a etiqueta."));
        return;
    }
    db::Connection& c = i.connection();
    const QVariant produto = i.fieldByName(QStringLiteral("SEQUENCIAL_PRODUTO")).value();
    // Only the first row is used, so the descending order yields the box with the highest key.
    // Cancelled boxes are skipped, and a null mark counts as not cancelled. No box gives an empty
    // text.
    const QString caixa =
        c.execute(
             QStringLiteral("SELECT NUMERO_CAIXA FROM QELTA_PCP.LOTE_ENTRADA WHERE SEQUENCIAL_PRODUTO = :p "
                            "AND COALESCE(CANCELADO, 0) = 0 ORDER BY ID_LOTE_ENTRADA DESC"),
             {{QStringLiteral("p"), produto}})
            .scalar()
            .toString();
    QString estacao;
    labels::LayoutRequest pedido;
    // If there is no box, or no request can be made from it, pedido stays at its defaults and
    // estacao stays empty. Otherwise the box supplies the starting values, which the lines below
    // partly replace.
    if (const auto daCaixa = caixa.isEmpty() ? std::nullopt : labels::pedidoDaCaixa(c, caixa, &estacao))
        pedido = *daCaixa;
    // Product, order and item are set from the record being edited even when a box was found, so
    // the label belongs to this item and not to the order the box came from.
    pedido.sequencialProduto = produto;
    pedido.codigoProduto = c.execute(QStringLiteral("SELECT CODIGO_PRODUTO FROM QELTA_VEN.PRODUTO "
                                                    "WHERE SEQUENCIAL_PRODUTO = :p"),
                                     {{QStringLiteral("p"), produto}})
                               .scalar();
    pedido.idTabelaPcp = i.fieldByName(QStringLiteral("ID_TABELA_PCP")).value();
    pedido.idItemTabelaPcp = i.fieldByName(QStringLiteral("ID_ITEM_TABELA_PCP")).value();
    // Pairs each date field with the member of the request it feeds; the label date goes to
    // dataImpressa. Only dates that are filled replace something, so for an empty one the box's
    // date, if there is a box, remains on the label.
    for (const auto& [campo, valor] :
         {std::pair{"DATA_PRODUCAO", &pedido.dataProducao}, std::pair{"DATA_ETIQUETA", &pedido.dataImpressa},
          std::pair{"DATA_ABATE", &pedido.dataAbate}}) {
        const QVariant v = i.fieldByName(QLatin1String(campo)).value();
        if (v.isValid() && !v.isNull())
            *valor = v;
    }
    framework::visualizaEtiqueta(c, layout.toDouble(), pedido, estacao, this);
}

} // namespace qelta::scheduling
