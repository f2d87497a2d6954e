/*
 * Drives the editor of a single production order, whose header row belongs to the board's main
 * data set and whose details live in tab widgets that keep their own lists. The constructor builds
 * the queries and the screen once; each showing runs AbreEditor, which loads the line, settles
 * tabs, buttons and captions from it and opens the lists last. The Decide, Regras and Habilita
 * methods run again when the operation, the date or the state changes, and later ones override
 * earlier ones, so their order matters. Shift changes and a release made while editing are written
 * inside the header's own save.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/rules/ProgramacaoSql.h"
#include "scheduling/screens/ApoioTelas.h"

#include "framework/PesquisaGlobal5.h"
#include "platform/db/Accounts.h"
#include "platform/db/Database.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"
#include "scheduling/rules/LiberacaoOrdem.h"
#include "scheduling/rules/RegrasFechamento.h"
#include "scheduling/rules/RegrasItem.h"
#include "scheduling/screens/AbaEscalaAbate.h"
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/screens/AbaInsumos.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/AbaMateriaPrima.h"
#include "scheduling/screens/AbaMixCorte.h"
#include "scheduling/screens/AbaBeneficiamento.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "shell/CommonRoutines.h"
#include "shell/Library.h"
#include "shell/TextRoutines.h"
#include "shell/WidgetRoutines.h"

#include <QAction>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::scheduling {

namespace {

// The caption doubles as state: btnLiberarOPClick compares the sender's text with kLiberar to
// choose between releasing and undoing. A button with any other text, even one differing only in
// the ampersand, is taken as an undo.
const QString kLiberar = QStringLiteral("&Liberar OP");
const QString kDesfazer = QString::fromUtf8("&Desfazer Liberação");

// Binds to the registered database when it is found now. Otherwise the data set gets a function
// that looks the connection up by name when called, so the editor can be built before "Data_Base"
// is registered.
db::DataSet* novoDataSet(QObject* parent) {
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        return new db::DataSet(*database, parent);
    return new db::DataSet(
        []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); }, parent);
}

// Text made only of spaces counts as empty, just like null or an invalid variant. A stored zero is
// a value and is not empty.
bool vazio(const QVariant& v) {
    return !v.isValid() || v.isNull() || db::valueText(v).trimmed().isEmpty();
}

// Reads the current row, and row 0 only when there is no current one. A closed or empty data set
// and an unknown column all give an invalid variant, which callers then read as 0 or as empty
// text.
QVariant primeiro(const db::DataSet& ds, const char* column) {
    const int c = ds.fieldIndex(QLatin1String(column));
    return !ds.active() || ds.isEmpty() || c < 0 ? QVariant() : ds.value(ds.recNo() < 0 ? 0 : ds.recNo(), c);
}

// Only exactly 1 is true: null, blank, 0 and 2 all give false, so an unset flag behaves like one
// switched off.
bool um(const QVariant& v) {
    return !vazio(v) && v.toDouble() == 1;
}

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The toolbar keeps hidden buttons out of its layout only through their actions.
void mostraNaBarra(QToolBar* bar, QWidget* button, bool visible) {
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button) {
            a->setVisible(visible);
            return;
        }
    // Reached only when no action of the bar holds the button; it is then an ordinary widget and
    // its own visibility decides.
    button->setVisible(visible);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Editor

TF_ProgramacaoOrdemProducaoDetalhe::TF_ProgramacaoOrdemProducaoDetalhe(TF_ProgramacaoOrdemProducao* board)
    : TF_DetailGrid5(board), m_board(board) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalhe"));
    setWindowTitle(u8("Detalhes Programação de Produção"));
    Q_Linha.reset(novoDataSet(this));
    Q_Parametros.reset(novoDataSet(this));
    Q_ParametroMateriais.reset(novoDataSet(this));
    Q_Turno.reset(novoDataSet(this));
    Q_Status.reset(novoDataSet(this));
    // Opened in AbreEditor with the header's line and read through linhaOrdem or primeiro. The
    // board's row carries line flags too, read through linhaQuadro, so check which of the two
    // sources a rule uses before changing it.
    Q_Linha->setSql(
        QStringList{"SELECT CODIGO_EMPRESA, TIPO_PROCESSO, LOTE_ABATE_ETIQUETA, LOTE_ABATE_ETIQUETA_OP, "
                    "LOTE_ABATE_ETIQUETA_OP_DEFAULT,",
                    "       INFORMAR_QTDE_PECAS, POSSUI_ETAPAS_PRODUCAO, GERA_MATERIA_PRIMA_PRODUTO, "
                    "UTILIZA_UN_MEDIDA_INSUMO_CONS,",
                    "       UTILIZA_TURNO_PRODUCAO, UTILIZA_MIX_CORTE, EDITAR_MODIFICAR_TARA, "
                    "CONTROLAR_INSUMO, PRODUCAO_CONJUNTA",
                    "FROM QELTA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO = :ID_LINHA_PRODUCAO"});
    Q_Parametros->setSql(QStringList{
        "SELECT FINALIZA_ORDEM_AUTOMATICO, USA_ORDEM_PRODUCAO_GENERICA, FILTRAR_ORDEM_VENDA_LINHA,",
        "       RELACIONA_RECEPCAO_COM_OP, EXIGE_PRODUTO_MATERIA_PRIMA_OP, IMPRIME_LOTE_ABATE_TESTEIRA,",
        "       CONTROLA_PRODUCAO_TERMINAL, LOCALIZA_MATERIA_PRIMA_DESOSSA, CERTIFICADO_RECEPCAO_ETIQUETA",
        "FROM QELTA_PCP.PARAMETROS WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA"});
    Q_ParametroMateriais->setSql(QStringList{"SELECT COALESCE(UTILIZA_NORMATIVA_BRC, 0) AS "
                                             "UTILIZA_NORMATIVA_BRC FROM QELTA_MAT.PARAMETRO_MATERIAIS",
                                             "WHERE CODIGO_EMPRESA = :CODIGO_EMPRESA"});
    Q_Turno->setSql(QStringList{
        "SELECT ID_TURNO_PRODUCAO, DESCRICAO FROM QELTA_PCP.TURNO_PRODUCAO ORDER BY ID_TURNO_PRODUCAO"});
    Q_Status->setSql(
        QStringList{"SELECT DATA_ENCERRAMENTO, DATA_FECHAMENTO, USUARIO_FECHAMENTO FROM QELTA_PCP.TABELA_PCP",
                    "WHERE ID_TABELA_PCP = :ID_TABELA_PCP"});
    montaTela();
    // The shift flags are cleared at each showing, before anything is read, so that a click left
    // unsaved on one order cannot be written to the items of the next.
    OnShow = [this] {
        m_turnoAlterado = {};
        AbreEditor();
    };
    // The shifts changed since the last save go to the items and raw material once: a later
    // save leaves shifts changed on them meanwhile alone. A save that fails keeps them pending.
    OnCommit = [this](bool deleting) {
        if (deleting)
            return;
        // Runs before the flags are cleared, so an error in these updates leaves m_turnoAlterado
        // as it was and the next save tries again.
        propagaTurnos();
        // Keeps a copy of what this save wrote in case the commit still fails. With shift 2
        // clicked, both arrays hold {0,1,0,0} here, and m_turnoAlterado becomes all false just
        // below. A failure lets OnCancel put the second flag back, while after a success the zero
        // timer drops the copy once control is back in the event loop.
        m_turnosGravando = m_turnoAlterado;
        // Forgotten once the save is over (a failing commit gives them back first).
        QTimer::singleShot(0, this, [this] { m_turnosGravando = {}; });
        // The exchange clears the flags and tests their old values in one step, so a save without
        // shift clicks rereads nothing. Only lists in Browse are opened again, because reopening
        // one that is being edited would disturb the row being typed.
        if (std::exchange(m_turnoAlterado, {}) != std::array<bool, 4>{}) {
            // The lists read again what the save wrote into their rows.
            if (abaItens->Q_ItemTabelaPCP->state() == db::DataSet::State::Browse)
                abaItens->abre();
            for (AbaMateriaPrima* aba : {abaMateriaPrima, abaSobras})
                if (aba->Q_OrdemProducao->state() == db::DataSet::State::Browse)
                    aba->abre();
        }
    };
    // The flags are combined with OR instead of being overwritten, so a shift clicked since the
    // failed save stays pending along with the ones that save was writing. A cancelled deletion
    // gives nothing back, as it never took any flag.
    OnCancel = [this](bool deleting) {
        if (!deleting)
            for (int i = 0; i < 4; ++i)
                m_turnoAlterado[i] = m_turnoAlterado[i] || m_turnosGravando[i];
        m_turnosGravando = {};
    };
    // The data set belongs to the board and changes state while this editor is hidden too;
    // aoMudarEstado ignores those signals by testing the visibility first.
    connect(m_board->MainTable.get(), &db::DataSet::stateChanged, this, [this] { aoMudarEstado(); });
}

TF_ProgramacaoOrdemProducaoDetalhe::~TF_ProgramacaoOrdemProducaoDetalhe() = default;

// Called once, from the constructor. Tab pages are created before the widgets that fill them, and
// the closing tab before btnEncerrar, which only points to that tab's button. Anything that
// depends on the order shown belongs in AbreEditor, since this method does not run again for the
// next order.
void TF_ProgramacaoOrdemProducaoDetalhe::montaTela() {
    db::DataSet* header = m_board->MainTable.get();

    B_Fechar =
        adicionaBotao(QStringLiteral("B_Fechar"), QStringLiteral("&Fechar"), u8("Fechar Ordem de Produção"));
    B_EncerrarProducao =
        adicionaBotao(QStringLiteral("B_EncerrarProducao"), u8("Encerrar Produção"), QString());
    btnLiberarOP =
        adicionaBotao(QStringLiteral("btnLiberarOP"), kLiberar, u8("Liberar a OP para a Produção"));
    B_Fechar->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    B_EncerrarProducao->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
    btnLiberarOP->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    connect(btnLiberarOP, &QToolButton::clicked, this,
            ui::guard([this] { btnLiberarOPClick(btnLiberarOP); }));
    // Passes the click to the closing tab's button, so ending an order has one implementation and
    // one enabled state. btnEncerrar is assigned further down in this method; the handler reads
    // the member when clicked, not when connected.
    connect(B_EncerrarProducao, &QToolButton::clicked, this, [this] {
        if (btnEncerrar->isEnabled())
            btnEncerrar->click();
    });

    const auto edit = [&](const char* name, const char* field, int width = 0) {
        auto* e = new framework::TDBEdit;
        e->setObjectName(QLatin1String(name));
        e->setDataField(header, QLatin1String(field));
        if (width)
            e->setFixedWidth(width);
        return e;
    };
    // The "fixo" property is what HabilitaDesabilitaControles looks for to make these fields
    // read-only again after it has enabled the whole panel. A display field that lacks it could
    // become typable as soon as the order is editable.
    const auto somenteLeitura = [](QLineEdit* e) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setProperty("fixo", true);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, QColor(0xF0, 0xF0, 0xF0));
        e->setPalette(p);
    };
    // With no focus policy, a click leaves the cursor in the field being searched, so pressing the
    // button does not by itself count as leaving the field.
    const auto botaoPesquisa = [&](const char* name) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(QStringLiteral("..."));
        b->setToolTip(QStringLiteral("Pesquisar (F3)"));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    const auto rotulo = [](const char* text) {
        auto* l = new QLabel(QString::fromUtf8(text));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };

    // Header.
    Panel_Cabecalho = new QFrame(ClientArea);
    Panel_Cabecalho->setObjectName(QStringLiteral("Panel_Cabecalho"));
    auto* g = new QGridLayout(Panel_Cabecalho);
    g->setContentsMargins(4, 2, 4, 2);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    DBEdit1 = edit("DBEdit1", "ID_TABELA_PCP", 90);
    somenteLeitura(DBEdit1);
    DBEdit2 = edit("DBEdit2", "DATA_ABERTURA", 140);
    somenteLeitura(DBEdit2);
    auto* r0 = new QHBoxLayout;
    r0->addWidget(DBEdit1);
    r0->addSpacing(12);
    r0->addWidget(rotulo("Data de Abertura"));
    r0->addWidget(DBEdit2);
    r0->addStretch(1);
    g->addWidget(rotulo("Ordem de Produção"), 0, 0);
    g->addLayout(r0, 0, 1, 1, 3);

    DBEdit6 = edit("DBEdit6", "ID_LINHA_PRODUCAO", 90);
    b_linha = botaoPesquisa("b_linha");
    DBEdit7 = edit("DBEdit7", "DESCRICAO_LINHA");
    somenteLeitura(DBEdit7);
    g->addWidget(rotulo("Linha"), 1, 0);
    g->addWidget(DBEdit6, 1, 1);
    g->addWidget(b_linha, 1, 2);
    g->addWidget(DBEdit7, 1, 3);

    DBEdit3 = edit("DBEdit3", "CODIGO_FAMILIA", 90);
    b_familia = botaoPesquisa("b_familia");
    DBEdit4 = edit("DBEdit4", "DESCRICAO_FAMILIA");
    somenteLeitura(DBEdit4);
    g->addWidget(rotulo("Família"), 2, 0);
    g->addWidget(DBEdit3, 2, 1);
    g->addWidget(b_familia, 2, 2);
    g->addWidget(DBEdit4, 2, 3);

    DBEdit8 = edit("DBEdit8", "DESCRICAO");
    DBEdit8->setMaxLength(200);
    // textEdited fires for typing but not for setText, so replacing the text here does not call
    // this handler again. The cursor position is saved because setText moves the cursor to the
    // end, which would make typing in the middle of the description jump.
    connect(DBEdit8, &QLineEdit::textEdited, this, [this](const QString& t) {
        if (t != t.toUpper()) {
            const int at = DBEdit8->cursorPosition();
            DBEdit8->setText(t.toUpper());
            DBEdit8->setCursorPosition(at);
        }
    });
    g->addWidget(rotulo("Descrição"), 3, 0);
    g->addWidget(DBEdit8, 3, 1, 1, 3);

    cxDBRadioGroup1 = new framework::TDBRadioGroup(u8("Operação"));
    cxDBRadioGroup1->setObjectName(QStringLiteral("cxDBRadioGroup1"));
    cxDBRadioGroup1->setColumns(3);
    cxDBRadioGroup1->setDataField(header, QStringLiteral("OPERACAO"));
    cxDBRadioGroup1->OnChange = [this](framework::TDBRadioGroup*) { RegrasOperacao(); };
    g->addWidget(cxDBRadioGroup1, 4, 1, 2, 3);

    // Right column: state, date, priority, end and closing, justification.
    lblSituacao = new QLabel;
    lblSituacao->setObjectName(QStringLiteral("lblSituacao"));
    lblSituacao->setAlignment(Qt::AlignCenter);
    lblSituacao->setMinimumHeight(24);
    QFont f = lblSituacao->font();
    f.setBold(true);
    lblSituacao->setFont(f);
    lblSituacao->setAutoFillBackground(true);
    g->addWidget(rotulo("Situação"), 0, 5);
    g->addWidget(lblSituacao, 0, 6, 1, 2);

    DBEdit5 = edit("DBEdit5", "DATA_PROGRAMACAO", 100);
    DBEdit5->setInputMask(QString());
    // The slaughter schedule is opened only when there is a programming date, so it is decided
    // again on leaving the field. With stock version 1 the raw-material rule is not run again, and
    // an order of type T needs nothing. In the other versions raw material is decided first,
    // because the schedule's rule may hide that tab.
    DBEdit5->OnExit = [this](QWidget*) {
        if (v_versao_controle_estoque == 1) {
            if (cab("TIPO_PROCESSO").toString() != QLatin1String("T"))
                DecideAbaEscalaAbate();
        } else {
            DecideAbaMateriaPrima();
            DecideAbaEscalaAbate();
        }
    };
    g->addWidget(rotulo("Programação"), 1, 5);
    g->addWidget(DBEdit5, 1, 6);

    lblPrioridade = rotulo("Prioridade");
    DBEdit9 = edit("DBEdit9", "PRIORIDADE", 100);
    g->addWidget(lblPrioridade, 2, 5);
    g->addWidget(DBEdit9, 2, 6);

    E_Encerramento = new QLineEdit;
    E_Encerramento->setObjectName(QStringLiteral("E_Encerramento"));
    E_Fechamento = new QLineEdit;
    E_Fechamento->setObjectName(QStringLiteral("E_Fechamento"));
    E_UsuarioFechamento = new QLineEdit;
    E_UsuarioFechamento->setObjectName(QStringLiteral("E_UsuarioFechamento"));
    for (QLineEdit* e : {E_Encerramento, E_Fechamento, E_UsuarioFechamento}) {
        somenteLeitura(e);
        e->setFixedWidth(140);
    }
    E_UsuarioFechamento->setFixedWidth(110);
    g->addWidget(rotulo("Encerramento"), 3, 5);
    g->addWidget(E_Encerramento, 3, 6);
    g->addWidget(rotulo("Fechamento"), 4, 5);
    g->addWidget(E_Fechamento, 4, 6);
    g->addWidget(E_UsuarioFechamento, 4, 7);

    lblJustificativa = rotulo("Justificativa");
    lblJustificativa->setAlignment(Qt::AlignRight | Qt::AlignTop);
    DBMemo1 = new framework::TDBMemo;
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setDataField(header, QStringLiteral("JUSTIFICATIVA_REPROCESSO"));
    DBMemo1->setFixedHeight(30);
    g->addWidget(lblJustificativa, 5, 5);
    g->addWidget(DBMemo1, 5, 6, 1, 2);

    g->setColumnStretch(3, 1);
    g->setColumnMinimumWidth(4, 16);
    Panel_Cabecalho->setFixedHeight(181);
    ClientLayout->addWidget(Panel_Cabecalho);

    // Slaughter lot, shifts and reception.
    auto* faixa = new QHBoxLayout;
    faixa->setSpacing(12);
    const auto painel = [&](const char* name) {
        auto* p = new QFrame(ClientArea);
        p->setObjectName(QLatin1String(name));
        p->setFrameShape(QFrame::StyledPanel);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(6, 2, 6, 2);
        faixa->addWidget(p);
        return p;
    };
    Panel_LoteAbate = painel("Panel_LoteAbate");
    cbLoteAbateEtiqueta =
        new framework::TDBCheckBox(u8("Obrigatório Lote Abate nas Etiquetas produzidas"), Panel_LoteAbate);
    cbLoteAbateEtiqueta->setObjectName(QStringLiteral("cbLoteAbateEtiqueta"));
    cbLoteAbateEtiqueta->setDataField(header, QStringLiteral("LOTE_ABATE_ETIQUETA"));
    Panel_LoteAbate->layout()->addWidget(cbLoteAbateEtiqueta);

    Panel_Turno = painel("Panel_Turno");
    Panel_Turno->layout()->addWidget(new QLabel(QStringLiteral("Turno"), Panel_Turno));
    const char* turnos[] = {"1o.", "2o.", "3o.", "4o."};
    for (int i = 0; i < 4; ++i) {
        cbTurno[i] = new framework::TDBCheckBox(QLatin1String(turnos[i]), Panel_Turno);
        cbTurno[i]->setObjectName(QStringLiteral("cbTurno%1").arg(i + 1));
        cbTurno[i]->setDataField(header, QStringLiteral("TURNO%1").arg(i + 1));
        // Array positions start at 0 and shifts at 1: box 0 is bound to TURNO1 and reports shift
        // 1. The index is captured by value, as the loop variable is gone by the time of the
        // click.
        cbTurno[i]->OnClick = [this, i](framework::TDBCheckBox*) { turnoClicado(i + 1); };
        Panel_Turno->layout()->addWidget(cbTurno[i]);
    }

    Panel_Recepcao = painel("Panel_Recepcao");
    Panel_Recepcao->layout()->addWidget(new QLabel(u8("Recepção Produto"), Panel_Recepcao));
    DBEditRecepcao = edit("DBEditRecepcao", "ID_RECEPCAO_PRODUTO", 90);
    b_recepcao = botaoPesquisa("b_recepcao");
    DBEditFornecedor = edit("DBEditFornecedor", "NOME_FORNECEDOR", 220);
    somenteLeitura(DBEditFornecedor);
    Panel_Recepcao->layout()->addWidget(DBEditRecepcao);
    Panel_Recepcao->layout()->addWidget(b_recepcao);
    Panel_Recepcao->layout()->addWidget(DBEditFornecedor);
    faixa->addStretch(1);
    ClientLayout->addLayout(faixa);

    // Detail tabs.
    PageControl1 = new QTabWidget(ClientArea);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Takes the member pointer by reference, so that one call creates the page and stores it.
    // m_abasOriginais records the creation order, which OrdenaAbas uses for the tabs its rules do
    // not name; a tab added without this helper would be missing from that ordering.
    const auto aba = [&](QWidget*& tab, const char* name, const char* caption) {
        tab = new QWidget;
        tab->setObjectName(QLatin1String(name));
        new QVBoxLayout(tab);
        PageControl1->addTab(tab, QString::fromUtf8(caption));
        m_abasOriginais.append(tab);
    };
    aba(TabMixCorte, "TabMixCorte", "Mix Corte ");
    aba(TabItens, "TabItens", "I&tens a Produzir");
    aba(TabMateriaPrima, "TabMateriaPrima", "&Matéria-Prima");
    aba(TabEscalaAbate, "TabEscalaAbate", "Esc&ala Abate");
    aba(TabInsumos, "TabInsumos", "&Outros Insumos");
    aba(TabInsumosConjunta, "TabInsumosConjunta", "Outros Insumos (Prod. Conjunta)");
    aba(TabFechamento, "TabFechamento", "Fe&chamento");
    aba(TabBeneficiamento, "TabBeneficiamento", "Beneficiamento Externo");
    aba(TabSobras, "TabSobras", "Sobras");
    abaItens = new AbaItens(*this, TabItens);
    TabItens->layout()->addWidget(abaItens);
    // Starts in the plain inputs tab. DecideAbasInsumos moves this same widget to the
    // joint-production tab when the line works that way, so code must not assume its parent.
    abaInsumos = new AbaInsumos(*this, TabInsumos);
    TabInsumos->layout()->addWidget(abaInsumos);
    abaFechamento = new AbaFechamento(*this, TabFechamento);
    TabFechamento->layout()->addWidget(abaFechamento);
    btnEncerrar = abaFechamento->btnEncerrar;
    connect(B_Fechar, &QToolButton::clicked, this, ui::guard([this] { abaFechamento->B_FecharClick(); }));
    // The items tab reads its list again after every item saved or deleted: the computed inputs
    // follow (not while the editor opens).
    connect(abaItens->Q_ItemTabelaPCP.get(), &db::DataSet::opened, this, ui::guard([this] {
                if (isVisible() && !m_abrindo &&
                    (tabEhVisivel(TabInsumos) || tabEhVisivel(TabInsumosConjunta)))
                    abaInsumos->recalcula(false);
            }));
    // Page changes made while the screen is hidden or the header is closed read nothing. On a
    // visible screen, selecting the closing tab loads it again, and selecting an inputs tab reads
    // its endings and then its list, but only while the endings panel is showing.
    connect(PageControl1, &QTabWidget::currentChanged, this, ui::guard([this] {
                if (!isVisible() || !MainTable || !MainTable->active())
                    return;
                QWidget* atual = PageControl1->currentWidget();
                if (atual == TabFechamento)
                    abaFechamento->carrega();
                else if ((atual == TabInsumos || atual == TabInsumosConjunta) &&
                         abaInsumos->Panel_Encerramento->isVisible()) {
                    abaInsumos->abreEncerramentos();
                    abaInsumos->abre();
                }
            }));
    // The same class serves raw material and leftovers, told apart by the flag: false here, true
    // for the leftovers below. A change in AbaMateriaPrima therefore reaches both tabs.
    abaMateriaPrima = new AbaMateriaPrima(*this, false, TabMateriaPrima);
    TabMateriaPrima->layout()->addWidget(abaMateriaPrima);
    abaSobras = new AbaMateriaPrima(*this, true, TabSobras);
    TabSobras->layout()->addWidget(abaSobras);
    abaEscalaAbate = new AbaEscalaAbate(*this, TabEscalaAbate);
    TabEscalaAbate->layout()->addWidget(abaEscalaAbate);
    abaMixCorte = new AbaMixCorte(*this, TabMixCorte);
    TabMixCorte->layout()->addWidget(abaMixCorte);
    abaBeneficiamento = new AbaBeneficiamento(*this, TabBeneficiamento);
    TabBeneficiamento->layout()->addWidget(abaBeneficiamento);
    // Every tab change reads the raw material (or the leftovers) again.
    connect(PageControl1, &QTabWidget::currentChanged, this, ui::guard([this] {
                if (!MainTable || !abaMateriaPrima->Q_OrdemProducao->active())
                    return;
                (PageControl1->currentWidget() == TabSobras ? abaSobras : abaMateriaPrima)->abre();
            }));
    ClientLayout->addWidget(PageControl1, 1);

    // Field checks and search buttons.
    DBEdit6->OnExit = [this](QWidget*) { ValidaLinha(); };
    DBEdit3->OnExit = [this](QWidget*) { ValidaFamilia(); };
    DBEditRecepcao->OnExit = [this](QWidget*) { ValidaRecepcao(); };
    connect(b_linha, &QToolButton::clicked, this, ui::guard([this] { b_linhaClick(); }));
    connect(b_familia, &QToolButton::clicked, this, ui::guard([this] { b_familiaClick(); }));
    connect(b_recepcao, &QToolButton::clicked, this, ui::guard([this] { b_recepcaoClick(); }));
    // F3 in a field runs its search button.
    const std::pair<QLineEdit*, QToolButton*> pesquisas[] = {
        {DBEdit6, b_linha}, {DBEdit3, b_familia}, {DBEditRecepcao, b_recepcao}};
    for (const auto& [field, button] : pesquisas) {
        auto* f3 = new QAction(field);
        f3->setShortcut(Qt::Key_F3);
        // Three fields carry an F3 action. Limiting each shortcut to its own widget makes the key
        // act for the focused field only; with a window-wide context the three would be ambiguous
        // and none would be triggered.
        f3->setShortcutContext(Qt::WidgetShortcut);
        field->addAction(f3);
        // The button is captured through an initializer because C++17 does not allow a structured
        // binding to be captured directly by name.
        connect(f3, &QAction::triggered, this, [button = button] {
            if (button->isEnabled())
                button->click();
        });
    }
    resize(1000, 681);
}

// ---------------------------------------------------------------------------------------------
// Helpers

bool TF_ProgramacaoOrdemProducaoDetalhe::editando() const {
    return MainTable && (MainTable->state() == db::DataSet::State::Edit ||
                         MainTable->state() == db::DataSet::State::Insert);
}

bool TF_ProgramacaoOrdemProducaoDetalhe::inserindoCabecalho() const {
    return MainTable && MainTable->state() == db::DataSet::State::Insert;
}

QVariant TF_ProgramacaoOrdemProducaoDetalhe::cab(const char* field) const {
    if (!MainTable || !MainTable->active() || MainTable->fieldIndex(QLatin1String(field)) < 0 ||
        (MainTable->isEmpty() && MainTable->state() != db::DataSet::State::Insert))
        return {};
    return MainTable->fieldByName(QLatin1String(field)).value();
}

// Writes only when emptiness or text differs. A field holding "A" that is given "A" is left alone,
// while a null field given 0 is written, since null is empty and 0 is not. Without this test, the
// rules that run at opening would mark the order as modified. An unknown column is silently
// skipped.
void TF_ProgramacaoOrdemProducaoDetalhe::defineCab(const char* field, const QVariant& value) {
    if (!MainTable || MainTable->fieldIndex(QLatin1String(field)) < 0)
        return;
    db::Field f = MainTable->fieldByName(QLatin1String(field));
    // Only real changes: an order merely opened stays unchanged.
    if (f.isNull() == vazio(value) && db::valueText(f.value()) == db::valueText(value))
        return;
    f = value;
}

QString TF_ProgramacaoOrdemProducaoDetalhe::utilizaWF() const {
    return db::valueText(shell::LeConfiguracao(QStringLiteral("UTILIZA_WF_PRODUCAO"))).trimmed();
}

// Reads the flag from the board's current row, unlike linhaOrdem, which reads the line row queried
// for this order and gives false until AbreEditor has opened Q_Linha.
bool TF_ProgramacaoOrdemProducaoDetalhe::linhaQuadro(const char* column) const {
    return um(m_board->linha(QLatin1String(column)));
}

bool TF_ProgramacaoOrdemProducaoDetalhe::linhaOrdem(const char* column) const {
    return um(primeiro(*Q_Linha, column));
}

// A hidden tab stays in the widget and keeps its index, so indexOf still finds it and OrdenaAbas
// can move hidden and visible tabs alike.
void TF_ProgramacaoOrdemProducaoDetalhe::tabVisivel(QWidget* tab, bool visible) {
    PageControl1->setTabVisible(PageControl1->indexOf(tab), visible);
}

bool TF_ProgramacaoOrdemProducaoDetalhe::tabEhVisivel(QWidget* tab) const {
    return PageControl1->isTabVisible(PageControl1->indexOf(tab));
}

// ---------------------------------------------------------------------------------------------
// Opening

void TF_ProgramacaoOrdemProducaoDetalhe::AbreEditor() {
    if (!MainTable || !MainTable->active())
        return;
    // The tabs and the close button read the stored order once.
    const EstadoNaAcao::Acao acao(estadoOrdem);
    // While this is set, the items list can open without making the inputs recalculate. The small
    // struct clears it on every way out, exceptions included; a flag left set would stop the
    // recalculation after each later item change.
    m_abrindo = true;
    struct Fim {
        bool& f;
        ~Fim() { f = false; }
    } fim{m_abrindo};
    const bool novo = inserindoCabecalho();
    // 1. The order's line, the operation choices.
    Q_Linha->close();
    Q_Linha->setParam(QStringLiteral("ID_LINHA_PRODUCAO"), cab("ID_LINHA_PRODUCAO"));
    Q_Linha->open();
    montaOperacoes();
    tabVisivel(TabMateriaPrima, true);
    // 2. Editor state.
    v_versao_controle_estoque = shell::LeConfiguracao(QStringLiteral("VERSAO_CONTROLE_ESTOQUE")).toDouble();
    alterou_Item = false;
    vFormaEntradaPadrao = cab("FORMA_ENTRADA_PADRAO").toString();
    habilitadoUE =
        um(shell::Data_Base()
               .execute(
                   QStringLiteral("SELECT HABILITADO_UE FROM QELTA_PEC.PARAMETROS WHERE CODIGO_EMPRESA = :e"),
                   {{QStringLiteral("e"), m_board->linha(QStringLiteral("CODIGO_EMPRESA"))}})
               .scalar());
    sender_insert = false;
    inserindo = false;
    vid_linha_producao = 0;
    if (novo)
        situacao_anterior = cab("SITUACAO").toString();
    // 3. The line check loads the line's attributes into the header.
    try {
        // An Abort from the check is swallowed, so an order whose line is refused still opens and
        // can be looked at. Other exceptions go on and stop the opening.
        ValidaLinha();
    } catch (const db::Abort&) {
    }
    // 4. Company parameters and the shifts.
    const double empresa = shell::EmpresaAtual();
    // These parameters belong to the current company, whereas the HABILITADO_UE query above uses
    // the company of the board's row.
    for (db::DataSet* q : {Q_Parametros.get(), Q_ParametroMateriais.get()}) {
        q->close();
        q->setParam(QStringLiteral("CODIGO_EMPRESA"), empresa);
        q->open();
    }
    Q_Turno->close();
    Q_Turno->open();
    // 5. Raw material and slaughter schedule.
    DecideAbaMateriaPrima();
    DecideAbaEscalaAbate();
    // 6.-7. Closing captions.
    const QString situacao = cab("SITUACAO").toString();
    if (situacao == QLatin1String("A") || situacao == QLatin1String("P"))
        btnEncerrar->setText(u8("&Encerrar Produção"));
    else if (situacao == QLatin1String("C"))
        btnEncerrar->setText(u8("&Reativar Produção"));
    if (m_board->b_fechar)
        B_Fechar->setText(m_board->b_fechar->text());
    habilitaBotaoEncerrar();
    // 8.-9. Header editing, enabling, reprocessing.
    HabilitaDesabilitaControles();
    RegrasReprocesso();
    distribuiProducaoOrdemVenda = 0;
    // Hidden as the starting point, because the screen may still show what an earlier order left;
    // layoutPorTipoProcesso, called next, shows it again for type B lines only.
    tabVisivel(TabBeneficiamento, false);
    // 10. Layout by the line's kind.
    layoutPorTipoProcesso();
    // 12.-13. Inputs and the slaughter lot.
    DecideAbasInsumos();
    // Must come after the raw-material tab is decided and after the controls are enabled: the
    // panel reads that tab's visibility, and takes the save button's state as permission to write
    // to the header.
    montaPainelLoteAbate();
    // 16.-17. Tool button of the closing, tabs, shifts.
    B_EncerrarProducao->setText(btnEncerrar->text());
    // The toolbar button stands in for the closing tab when the pages are hidden, which is the
    // case for type T under stock version 1. isHidden tells whether the pages themselves were
    // hidden, even while the window is not yet on screen.
    mostraNaBarra(ToolBar1, B_EncerrarProducao, PageControl1->isHidden());
    OrdenaAbas();
    Panel_Turno->setVisible(linhaQuadro("UTILIZA_TURNO_PRODUCAO"));
    ajustaTurnos();
    // 18.-20.
    corSituacao();
    RegrasOperacao();
    legendaLiberacao();
    // 21.-22.
    Panel_Recepcao->setVisible(um(primeiro(*Q_Parametros, "CERTIFICADO_RECEPCAO_ETIQUETA")));
    abreStatus();
    // The lists open only after the tabs and the enabling are settled. Items come before the
    // inputs, whose list is read once at the end instead of after each earlier step.
    abaItens->abre();
    abaMateriaPrima->abre();
    abaSobras->abre();
    abaMixCorte->abre();
    if (tabEhVisivel(TabBeneficiamento))
        abaBeneficiamento->abre();
    abaInsumos->abreEncerramentos();
    abaInsumos->abre();
    if (tabEhVisivel(TabFechamento))
        abaFechamento->carrega();
    // An order still being inserted has no stored state to read, so it keeps the caption copied
    // from the board's button. For a saved order the closing rules choose the caption.
    if (!inserindoCabecalho())
        B_Fechar->setText(RegrasFechamento(MainTable->connection(),
                                           estadoOrdem.le(MainTable->connection(), cab("ID_TABELA_PCP")))
                              .legendaBotaoFechar());
}

// Brings the screen in line after the order's state has changed. The state is read from the
// database again, not from the copy AbreEditor shares among the tabs. RegrasReprocesso comes last,
// because the enabling before it may have handed back controls that an approved reprocessing order
// must keep locked.
void TF_ProgramacaoOrdemProducaoDetalhe::atualizaEstado() {
    const QString situacao = cab("SITUACAO").toString();
    btnEncerrar->setText(situacao == QLatin1String("C") ? u8("&Reativar Produção")
                                                        : u8("&Encerrar Produção"));
    B_EncerrarProducao->setText(btnEncerrar->text());
    B_Fechar->setText(RegrasFechamento(MainTable->connection(),
                                       EstadoOrdem::le(MainTable->connection(), cab("ID_TABELA_PCP")))
                          .legendaBotaoFechar());
    habilitaBotaoEncerrar();
    abreStatus();
    corSituacao();
    legendaLiberacao();
    HabilitaDesabilitaControles();
    RegrasReprocesso();
}

// The choices come from the flags of the board's line. A new order takes the first one offered:
// with only reprocessing and reclassification allowed, it starts as 'R'. Here 'C' means
// reclassification; the 'C' in SITUACAO is a different code, the one that makes an order
// read-only.
void TF_ProgramacaoOrdemProducaoDetalhe::montaOperacoes() {
    QList<std::pair<QString, QVariant>> items;
    if (linhaQuadro("OPERACAO_PRODUCAO"))
        items.append({u8("Produção"), QStringLiteral("P")});
    if (linhaQuadro("OPERACAO_REPROCESSO"))
        items.append({QStringLiteral("Reprocesso"), QStringLiteral("R")});
    if (linhaQuadro("OPERACAO_RECLASSIFICACAO"))
        items.append({u8("Reclassificação"), QStringLiteral("C")});
    cxDBRadioGroup1->setItems(items);
    if (inserindoCabecalho() && !items.isEmpty())
        defineCab("OPERACAO", items.first().second);
}

void TF_ProgramacaoOrdemProducaoDetalhe::layoutPorTipoProcesso() {
    const QString tipo = primeiro(*Q_Linha, "TIPO_PROCESSO").toString();
    if (tipo != QLatin1String("T")) {
        PageControl1->show();
        tabVisivel(TabFechamento, true);
        Panel_Cabecalho->setFixedHeight(181);
        resize(width(), 681);
        lblPrioridade->show();
        DBEdit9->show();
    } else {
        tabVisivel(TabFechamento, true);
        if (v_versao_controle_estoque != 1) {
            PageControl1->show();
            Panel_Cabecalho->setFixedHeight(155);
            resize(width(), 640);
        } else {
            // The height must be read before hiding, as it is what the window gives up: pages 400
            // high leave a window of 681 - 400 = 281.
            const int pagina = PageControl1->height();
            PageControl1->hide();
            Panel_Cabecalho->setFixedHeight(181);
            resize(width(), 681 - pagina);
        }
        lblPrioridade->hide();
        DBEdit9->hide();
    }
    // Type B overrides what was set above: its operation cannot be chosen, and the external
    // processing tab takes the place of raw material.
    if (tipo == QLatin1String("B")) {
        cxDBRadioGroup1->setEnabled(false);
        tabVisivel(TabMateriaPrima, false);
        tabVisivel(TabBeneficiamento, true);
        PageControl1->setCurrentWidget(TabBeneficiamento);
    }
}

// Reads the dates and the closing user from the table itself, so they show what is stored even if
// the header row has not been refreshed. A new order without an id matches no row and leaves the
// three fields blank.
void TF_ProgramacaoOrdemProducaoDetalhe::abreStatus() {
    Q_Status->close();
    Q_Status->setParam(QStringLiteral("ID_TABELA_PCP"), cab("ID_TABELA_PCP"));
    Q_Status->open();
    const auto data = [&](const char* f) {
        const QVariant v = primeiro(*Q_Status, f);
        return vazio(v) ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    };
    E_Encerramento->setText(data("DATA_ENCERRAMENTO"));
    E_Fechamento->setText(data("DATA_FECHAMENTO"));
    E_UsuarioFechamento->setText(primeiro(*Q_Status, "USUARIO_FECHAMENTO").toString());
}

// ---------------------------------------------------------------------------------------------
// Enabling, tabs and the rules of the operation

void TF_ProgramacaoOrdemProducaoDetalhe::HabilitaDesabilitaControles() {
    const QString situacao = cab("SITUACAO").toString();
    const bool liberado = cab("LIBERADO").toDouble() == 1;
    const bool habilita = situacao != QLatin1String("C") && !liberado && situacao != QLatin1String("X");
    // Concluded, released and cancelled orders are read-only.
    for (QWidget* painel : {Panel_Cabecalho, Panel_Recepcao, Panel_Turno})
        shell::HabilitaControles(painel, habilita);
    cbLoteAbateEtiqueta->setEnabled(habilita);
    for (QWidget* w : {static_cast<QWidget*>(B_Novo), static_cast<QWidget*>(B_Grava)})
        w->setEnabled(habilita);
    Novo1->setEnabled(habilita);
    Grava1->setEnabled(habilita);
    for (QWidget* tab : {TabMixCorte, TabItens, TabMateriaPrima, TabInsumos, TabInsumosConjunta,
                         TabBeneficiamento, TabSobras})
        shell::HabilitaControles(tab, habilita);
    // These calls follow the general enabling of the tabs, which would otherwise overwrite the
    // finer rules that each tab applies to its own buttons.
    abaItens->habilita(habilita);
    abaInsumos->habilita(habilita);
    // The release does not count here: an order that is released and in state 'A' has read-only
    // data, yet its closing tab stays enabled so that production can be ended.
    abaFechamento->habilita(situacao != QLatin1String("X") && situacao != QLatin1String("C"));
    for (AbaMateriaPrima* aba : {abaMateriaPrima, abaSobras})
        aba->habilita(habilita);
    abaMixCorte->habilita(habilita);
    abaBeneficiamento->habilita(habilita);
    if (situacao == QLatin1String("X"))
        btnEncerrar->setEnabled(false);
    // Fields that are never typed in stay read-only.
    for (QLineEdit* e : findChildren<QLineEdit*>())
        if (e->property("fixo").toBool())
            e->setReadOnly(true);
    // A read-only order stops here, so the rules below, meant for orders still open to typing,
    // cannot give any control back.
    if (!habilita) {
        b_linha->setEnabled(false);
        b_familia->setEnabled(false);
        b_recepcao->setEnabled(false);
        return;
    }
    // What the order's state still fixes: the line is the board's (its operations and shifts
    // were checked there), the operation and the date are chosen when the order is created,
    // and the family only while it has none.
    const bool novo = inserindoCabecalho();
    DBEdit6->setReadOnly(true);
    b_linha->setEnabled(false);
    cxDBRadioGroup1->setEnabled(novo && primeiro(*Q_Linha, "TIPO_PROCESSO").toString() != QLatin1String("B"));
    DBEdit5->setReadOnly(!novo);
    // A saved order without a family can still receive one. Once the column is filled, the field
    // and its search button are locked the next time this method runs.
    const bool familia = novo || vazio(cab("CODIGO_FAMILIA"));
    DBEdit3->setReadOnly(!familia);
    b_familia->setEnabled(familia);
    for (QLineEdit* e : {static_cast<QLineEdit*>(DBEdit5)}) {
        QPalette p = e->palette();
        p.setColor(QPalette::Base, novo ? QColor(Qt::white) : QColor(0xF0, 0xF0, 0xF0));
        e->setPalette(p);
    }
    RegrasReprocesso();
    OrdenaAbas();
}

void TF_ProgramacaoOrdemProducaoDetalhe::aoMudarEstado() {
    if (!isVisible() || !MainTable)
        return;
    // The line is fixed once the editor is open; the operation is chosen while it is typed.
    const auto estado = MainTable->state();
    // The save button stands for "this order may be changed", because HabilitaDesabilitaControles
    // turns it off for concluded, released and cancelled orders. The Edit state is left untouched
    // on purpose of the rule: only Insert opens the operation, and the Browse that follows a save
    // locks it.
    const bool livre = B_Grava->isEnabled();
    if (estado == db::DataSet::State::Insert)
        cxDBRadioGroup1->setEnabled(livre);
    else if (estado == db::DataSet::State::Browse)
        cxDBRadioGroup1->setEnabled(false);
}

void TF_ProgramacaoOrdemProducaoDetalhe::OrdenaAbas() {
    const QString origem = cab("ORIGEM").toString();
    const QString operacao = cab("OPERACAO").toString();
    // Only one of the two inputs tabs takes the named place. The joint one is chosen when it alone
    // is visible; otherwise the plain one is, even if hidden.
    QWidget* insumos =
        !tabEhVisivel(TabInsumos) && tabEhVisivel(TabInsumosConjunta) ? TabInsumosConjunta : TabInsumos;
    QList<QWidget*> ordem;
    if (linhaOrdem("UTILIZA_MIX_CORTE")) {
        tabVisivel(TabMixCorte, true);
        tabVisivel(TabSobras, false);
        ordem = {TabMixCorte, TabMateriaPrima, TabItens, insumos, TabFechamento};
    } else {
        tabVisivel(TabMixCorte, false);
        tabVisivel(TabSobras, origem != QLatin1String("T"));
        if (origem == QLatin1String("M") && operacao == QLatin1String("P"))
            ordem = {TabEscalaAbate, TabSobras, TabItens, insumos, TabFechamento};
        else if (origem == QLatin1String("T"))
            ordem = {TabMateriaPrima, TabItens, insumos, TabFechamento};
        else if (origem == QLatin1String("I"))
            ordem = {TabItens, TabSobras, TabMateriaPrima, insumos, TabFechamento};
        else if (origem == QLatin1String("B"))
            ordem = {TabItens, TabSobras, TabBeneficiamento, insumos, TabFechamento};
        else
            ordem = {TabMateriaPrima, TabSobras, TabItens, insumos, TabFechamento};
    }
    // The named tabs first, in this order; the others keep theirs after them.
    for (QWidget* tab : m_abasOriginais)
        if (!ordem.contains(tab))
            ordem.append(tab);
    // Positions below i are already final, so each move affects only what lies to the right. From
    // the creation order with origin 'T', raw material goes from 2 to 0, which pushes the items to
    // 2, and the next pass takes them to 1. Moving the tab in the bar moves its page along with
    // it.
    for (int i = 0; i < ordem.size(); ++i) {
        const int at = PageControl1->indexOf(ordem[i]);
        if (at != i)
            PageControl1->tabBar()->moveTab(at, i);
    }
    // Ends by selecting the first visible tab, so every method that calls OrdenaAbas also takes
    // the user away from the tab being viewed.
    for (QWidget* tab : ordem)
        if (tabEhVisivel(tab)) {
            PageControl1->setCurrentWidget(tab);
            break;
        }
}

void TF_ProgramacaoOrdemProducaoDetalhe::RegrasOperacao() {
    // The default captions are restored first, because the user may be switching back from
    // reclassification, which renames both tabs further down.
    PageControl1->setTabText(PageControl1->indexOf(TabMateriaPrima), u8("&Matéria-Prima"));
    PageControl1->setTabText(PageControl1->indexOf(TabItens), QStringLiteral("I&tens a Produzir"));
    DecideAbaMateriaPrima();
    DecideAbaEscalaAbate();
    DecideAbasInsumos();
    const QString operacao = cab("OPERACAO").toString();
    // A new order starts in 'A', or waiting for approval when it reprocesses under the approval
    // workflow. The state of an existing order is never changed by opening it.
    if (inserindoCabecalho() && vazio(cab("DATA_ENCERRAMENTO")) && vazio(cab("DATA_FECHAMENTO"))) {
        // The state follows each change of operation while the order is new: choosing 'R' with the
        // workflow setting at "1" gives 'W', and going back to 'P' gives 'A' again.
        const bool aprovacao = operacao == QLatin1String("R") && utilizaWF() == QLatin1String("1");
        defineCab("SITUACAO", aprovacao ? QStringLiteral("W") : QStringLiteral("A"));
    }
    if (operacao == QLatin1String("C")) {
        PageControl1->setTabText(PageControl1->indexOf(TabMateriaPrima), QStringLiteral("Origem"));
        PageControl1->setTabText(PageControl1->indexOf(TabItens), QStringLiteral("Destino"));
    }
    RegrasReprocesso();
    OrdenaAbas();
}

void TF_ProgramacaoOrdemProducaoDetalhe::RegrasReprocesso() {
    const bool reprocesso = cab("OPERACAO").toString() == QLatin1String("R");
    lblJustificativa->setVisible(reprocesso);
    DBMemo1->setVisible(reprocesso);
    if (!reprocesso)
        return;
    const QString situacao = cab("SITUACAO").toString();
    // An approved reprocessing order keeps the justification it was approved with.
    const bool aprovada = QStringList{"A", "C", "P"}.contains(situacao) && utilizaWF() == QLatin1String("1");
    // With the workflow at "1", state 'A' counts as approved and locks the text, while 'W' is
    // still waiting and leaves it editable. Without the workflow only the save button decides.
    const bool habilita = B_Grava->isEnabled() && !aprovada;
    DBMemo1->setEnabled(habilita);
    QPalette p = DBMemo1->palette();
    p.setColor(QPalette::Base, habilita ? QColor(Qt::white) : palette().color(QPalette::Window));
    DBMemo1->setPalette(p);
    // It also keeps its items and raw material: nothing is added or deleted, no box tare changed.
    if (aprovada)
        for (QWidget* b : std::initializer_list<QWidget*>{abaItens->b_addItem, abaItens->b_AlterarTara,
                                                           abaItens->b_delItem, abaMateriaPrima->b_addMateria,
                                                           abaMateriaPrima->b_delMateria})
            b->setEnabled(false);
}

// Type T under stock version 2 always shows raw material. In every other combination the header's
// PESAGEM flag decides, and a null there hides the tab.
void TF_ProgramacaoOrdemProducaoDetalhe::DecideAbaMateriaPrima() {
    const QString tipo = cab("TIPO_PROCESSO").toString();
    if (tipo != QLatin1String("T") || v_versao_controle_estoque != 2)
        tabVisivel(TabMateriaPrima, um(cab("PESAGEM")));
    else
        tabVisivel(TabMateriaPrima, true);
}

// Hiding raw material works in one direction only: when the order stops being type M in operation
// 'P', nothing here shows that tab again. DecideAbaMateriaPrima must therefore run before this
// method wherever both apply. Without a programming date the schedule is closed, so it does not
// keep rows read for another date.
void TF_ProgramacaoOrdemProducaoDetalhe::DecideAbaEscalaAbate() {
    const bool escala = cab("TIPO_PROCESSO").toString() == QLatin1String("M") &&
                        cab("OPERACAO").toString() == QLatin1String("P");
    tabVisivel(TabEscalaAbate, escala);
    if (escala)
        tabVisivel(TabMateriaPrima, false);
    if (escala && !vazio(cab("DATA_PROGRAMACAO")))
        abaEscalaAbate->abre();
    else
        abaEscalaAbate->fecha();
}

void TF_ProgramacaoOrdemProducaoDetalhe::DecideAbasInsumos() {
    const bool controla = linhaOrdem("CONTROLAR_INSUMO");
    const bool conjunta = linhaOrdem("PRODUCAO_CONJUNTA");
    tabVisivel(TabInsumos, controla && !conjunta);
    tabVisivel(TabInsumosConjunta, controla && conjunta);
    // One list of inputs, shown in the tab the line uses.
    QWidget* aba = conjunta ? TabInsumosConjunta : TabInsumos;
    if (abaInsumos && abaInsumos->parentWidget() != aba) {
        // In Qt, setParent hides the widget, so it needs an explicit show once it is in the new
        // page's layout.
        abaInsumos->setParent(aba);
        aba->layout()->addWidget(abaInsumos);
        abaInsumos->show();
    }
}

void TF_ProgramacaoOrdemProducaoDetalhe::montaPainelLoteAbate() {
    const QVariant la = primeiro(*Q_Linha, "LOTE_ABATE_ETIQUETA");
    const QVariant op = primeiro(*Q_Linha, "LOTE_ABATE_ETIQUETA_OP");
    const bool livre = B_Grava->isEnabled();
    cbLoteAbateEtiqueta->setReadOnly(false);
    // When the line does not use the slaughter lot (null counts as 0) or raw material is hidden,
    // the flag is forced to 0 and the panel disappears. The header is written only while it is
    // being edited and saving is allowed, so viewing a locked order changes nothing.
    if (la.toDouble() == 0 || !tabEhVisivel(TabMateriaPrima)) {
        if (editando() && livre)
            defineCab("LOTE_ABATE_ETIQUETA", 0.0);
        Panel_LoteAbate->hide();
        return;
    }
    Panel_LoteAbate->show();
    if (la.toDouble() == 1 && op.toDouble() == 0) {
        // The line imposes the slaughter lot.
        if (editando() && livre)
            defineCab("LOTE_ABATE_ETIQUETA", 1.0);
        cbLoteAbateEtiqueta->setReadOnly(true);
    } else if (la.toDouble() == 1 && op.toDouble() == 1) {
        // A blank description is the sign that the order has not been filled in yet, and only then
        // is the line's default applied. Afterwards the user's own choice is kept when the editor
        // opens again.
        if (editando() && livre && vazio(cab("DESCRICAO")))
            defineCab("LOTE_ABATE_ETIQUETA", linhaOrdem("LOTE_ABATE_ETIQUETA_OP_DEFAULT") ? 1.0 : 0.0);
        // With a count of 0 the box can still be changed; from the first LOTE_ENTRADA row of this
        // order onwards it is read-only, so the rule cannot change halfway through.
        const int caixas =
            shell::Data_Base()
                .execute(
                    QStringLiteral("SELECT COUNT(*) FROM QELTA_PCP.LOTE_ENTRADA WHERE ID_TABELA_PCP = :op"),
                    {{QStringLiteral("op"), cab("ID_TABELA_PCP")}})
                .scalar()
                .toInt();
        cbLoteAbateEtiqueta->setReadOnly(caixas > 0);
    }
}

// All boxes are hidden first, then those whose shift is registered are shown: id 3 shows
// cbTurno[2]. Ids outside 1 to 4 are skipped, as there is no box or TURNO column for them here.
void TF_ProgramacaoOrdemProducaoDetalhe::ajustaTurnos() {
    for (auto* cb : cbTurno)
        cb->hide();
    if (!linhaQuadro("UTILIZA_TURNO_PRODUCAO"))
        return;
    for (int r = 0; r < Q_Turno->recordCount(); ++r) {
        const int id = Q_Turno->value(r, Q_Turno->fieldIndex(QStringLiteral("ID_TURNO_PRODUCAO"))).toInt();
        if (id >= 1 && id <= 4)
            cbTurno[id - 1]->show();
    }
}

// Records that the box was clicked, not that its value ended up different: ticking and unticking
// still sends the final value to the items and raw material at the next save. Clicks while the
// header is not being edited leave no mark.
void TF_ProgramacaoOrdemProducaoDetalhe::turnoClicado(int turno) {
    if (editando() && turno >= 1 && turno <= 4)
        m_turnoAlterado[turno - 1] = true;
}

// The order's shifts go to all its items and raw material with the header's save, in its
// transaction: an order left without saving leaves its items as they were.
void TF_ProgramacaoOrdemProducaoDetalhe::propagaTurnos() {
    db::Connection& c = MainTable->connection();
    for (int turno = 1; turno <= 4; ++turno) {
        if (!m_turnoAlterado[turno - 1])
            continue;
        const db::Params params{
            {QStringLiteral("v"), cab(qPrintable(QStringLiteral("TURNO%1").arg(turno))).toDouble()},
            {QStringLiteral("op"), cab("ID_TABELA_PCP")}};
        // A column name cannot be a bound parameter, so the shift number is placed in the text:
        // shift 2 gives SET TURNO2 = :v. Table names and numbers come from these loops alone,
        // while the value and the order id stay bound.
        for (const char* table : {"QELTA_PCP.ITEM_TABELA_PCP", "QELTA_PCP.ORDEM_PRODUCAO"})
            c.execute(QStringLiteral("UPDATE %1 SET TURNO%2 = :v WHERE ID_TABELA_PCP = :op")
                          .arg(QLatin1String(table))
                          .arg(turno),
                      params);
    }
}

// Colours follow the descriptive text, not the SITUACAO code, so a renamed description falls back
// to the dark default with white text. The background is visible only because montaTela turned on
// the label's automatic fill.
void TF_ProgramacaoOrdemProducaoDetalhe::corSituacao() {
    const QString s = cab("SITUACAO_TABELA_PCP").toString().trimmed();
    lblSituacao->setText(s);
    QColor fundo = QColor(0x5A, 0x62, 0x70);
    QColor texto = Qt::white;
    if (s == QLatin1String("Programada") || s == QLatin1String("Desativada")) {
        fundo = QColor(Qt::gray);
        texto = Qt::black;
    } else if (s == QLatin1String("Ativa")) {
        fundo = QColor(Qt::yellow);
        texto = Qt::black;
    } else if (s == QLatin1String("Encerrada") || s == QLatin1String("Fechada")) {
        fundo = QColor(0x2E, 0x9E, 0x48);
    } else if (s.isEmpty()) {
        fundo = palette().color(QPalette::Window);
    }
    QPalette p = lblSituacao->palette();
    p.setColor(QPalette::Window, fundo);
    p.setColor(QPalette::WindowText, texto);
    lblSituacao->setPalette(p);
}

// Has to run after every change of LIBERADO, since the next click reads this caption to decide
// what to do.
void TF_ProgramacaoOrdemProducaoDetalhe::legendaLiberacao() {
    const bool liberado = cab("LIBERADO").toDouble() != 0;
    btnLiberarOP->setText(liberado ? kDesfazer : kLiberar);
    btnLiberarOP->setToolTip(liberado ? u8("Voltar OP para Digitação") : u8("Liberar a OP para a Produção"));
}

// 'A' can be ended and 'C' reactivated; every other state, 'P' included, leaves the button off, as
// does an order not saved yet. The toolbar button copies the result so that the two never
// disagree.
void TF_ProgramacaoOrdemProducaoDetalhe::habilitaBotaoEncerrar() {
    const QString situacao = cab("SITUACAO").toString();
    btnEncerrar->setEnabled(!inserindoCabecalho() &&
                            (situacao == QLatin1String("A") || situacao == QLatin1String("C")));
    B_EncerrarProducao->setEnabled(btnEncerrar->isEnabled());
}

// ---------------------------------------------------------------------------------------------
// Release

TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao*
TF_ProgramacaoOrdemProducaoDetalhe::permissaoLiberacao() {
    // Created on first use and kept as a child of the editor, so the same dialog comes back each
    // time with its old contents; pedePermissao has to reset it before showing it.
    if (!m_permissao)
        m_permissao = new TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao(this);
    return m_permissao;
}

void TF_ProgramacaoOrdemProducaoDetalhe::pedePermissao(bool liberar) {
    auto* dialog = permissaoLiberacao();
    // Reset so that an earlier successful login does not count for this request. Cancelling and
    // failing to log in end the same way, with the warning and an Abort that stops the release.
    dialog->Conectou = 0;
    dialog->Edit1->setText(shell::UsuarioAtual().trimmed().toUpper());
    dialog->Edit2->clear();
    ui::messages().execModal(*dialog);
    if (dialog->Conectou != 1) {
        ui::warning(u8("ATENÇÃO! Informe usuário e senha corretamente!"));
        throw db::Abort();
    }
    // The permission checked is that of the user typed in the dialog, who may differ from the
    // current one; the release itself still records the current user.
    LiberacaoOrdem::verificaPermissao((MainTable ? MainTable.data() : m_board->MainTable.get())->connection(),
                                      dialog->Edit1->text(), liberar);
}

// The release and its undoing follow the button's caption; their rules are in LiberacaoOrdem, the
// editor asks, shows and keeps the header in step.
void TF_ProgramacaoOrdemProducaoDetalhe::btnLiberarOPClick(QAbstractButton* sender) {
    if (!MainTable)
        MainTable = m_board->MainTable.get();
    if (!MainTable->active() || (MainTable->isEmpty() && !inserindoCabecalho()))
        return;
    // Any button other than the editor's own is treated as the board's: the question and the
    // permission dialog here are skipped, but the checks in LiberacaoOrdem still run.
    const bool doQuadro = sender != btnLiberarOP;
    const bool liberar = sender->text() == kLiberar;
    const QVariant id = cab("ID_TABELA_PCP");
    db::Connection& c = MainTable->connection();
    LiberacaoOrdem liberacao(c, id);
    try {
        if (!liberar) {
            try {
                // A refusal to undo is shown and the method simply returns. Refusals caught by the
                // outer handler are shown and then raise Abort, so the caller also learns that
                // nothing was done.
                liberacao.verificaDesfazer();
            } catch (const RecusaItem& recusa) {
                ui::warning(recusa.message()); // and nothing more
                return;
            }
            if (!doQuadro && !ui::question(u8("Confirma Desabilitar Programação dessa Ordem Produção?"))) {
                HabilitaDesabilitaControles();
                return;
            }
            if (!doQuadro)
                pedePermissao(false);
        } else {
            const bool confirmou =
                doQuadro ||
                ui::question(
                    u8("Confirma a liberação da Programação dessa Ordem Produção para iniciar os processos "
                       "de produção?"));
            // These checks run whatever the answer.
            liberacao.verificaAntesDaConfirmacao(um(cab("OBRIGA_ORDEM_RECEBIMENTO_OP")));
            if (!confirmou) {
                HabilitaDesabilitaControles();
                return;
            }
            if (!doQuadro)
                pedePermissao(true);
            // Every check runs before anything is written, the header included.
            liberacao.verificaLiberacao();
        }
    } catch (const RecusaItem& recusa) {
        apoio::interacao().recusa(recusa);
        throw db::Abort();
    }

    // The change: the order row, its history row and (on release) the reception certificates, in
    // one transaction with the header when the editor saves it.
    const double liberado = liberar ? 1 : 0;
    // The server's time is taken once, so the header fields and the order's row carry the same
    // moment. Undoing leaves LIBERADO at 0 and clears the date and the user.
    const QDateTime quando = shell::DataHoraServidor();
    const QString usuario = shell::UsuarioAtual();
    const auto escreve = [&] { liberacao.grava(liberar, quando, usuario, shell::NomeComputador()); };
    const QVariant novos[] = {liberado, liberar ? QVariant(quando) : QVariant(),
                              liberar ? QVariant(usuario) : QVariant()};
    const char* campos[] = {"LIBERADO", "DATA_LIBERADO", "USUARIO_LIBERADO"};
    if (!doQuadro && editando()) {
        // The old values are kept because the header receives the new ones before the save; if the
        // save fails, the screen must not show a release that was never stored.
        QVariant antes[3];
        for (int i = 0; i < 3; ++i) {
            antes[i] = cab(campos[i]);
            defineCab(campos[i], novos[i]);
        }
        situacao_atual = cab("SITUACAO").toString();
        const auto hook = OnCommit;
        // The temporary hook runs the normal one first, shifts included, and then writes the
        // release in the same commit. It refers to local variables, so the original hook must be
        // put back on both the success and the failure path before this method ends.
        OnCommit = [&](bool deleting) {
            if (hook)
                hook(deleting);
            escreve();
        };
        try {
            Grava();
        } catch (...) {
            OnCommit = hook;
            if (editando())
                for (int i = 0; i < 3; ++i)
                    defineCab(campos[i], antes[i]);
            throw;
        }
        OnCommit = hook;
        // The header was being edited when the button was pressed, so it is put back in edit after
        // the save and the user can go on.
        MainTable->edit();
    } else {
        // With no header save to join, the release gets a transaction of its own. The header's
        // fields are updated only after the commit, and only if the board's row happens to be in
        // edit.
        db::Transaction tx(c);
        escreve();
        tx.commit();
        if (editando())
            for (int i = 0; i < 3; ++i)
                defineCab(campos[i], novos[i]);
    }
    legendaLiberacao();
    HabilitaDesabilitaControles();
    // Runs last because the enabling just above may open the operation choice; this call applies
    // the lock that belongs to the data set's current state.
    aoMudarEstado();
}

// ---------------------------------------------------------------------------------------------
// Save and close

void TF_ProgramacaoOrdemProducaoDetalhe::B_GravaClick() {
    situacao_atual = cab("SITUACAO").toString();
    TF_DetailGrid5::B_GravaClick();
}

void TF_ProgramacaoOrdemProducaoDetalhe::B_NovoClick() {
    // Read before the base call, because afterwards the header may stand on the new order instead
    // of the one being left. The ending button is then decided again, as an unsaved order cannot
    // be ended.
    situacao_atual = cab("SITUACAO").toString();
    TF_DetailGrid5::B_NovoClick();
    habilitaBotaoEncerrar();
}

void TF_ProgramacaoOrdemProducaoDetalhe::B_SairClick() {
    TF_DetailGrid5::B_SairClick();
}

// Moving the focus to the description makes the field being left run its exit check while the
// screen still exists. The description suits this because montaTela gives it no exit check of its
// own. Nothing is moved when it is hidden, disabled or already focused.
void TF_ProgramacaoOrdemProducaoDetalhe::done(int result) {
    // A field check still pending runs before the screen closes.
    if (DBEdit8->isVisible() && DBEdit8->isEnabled() && focusWidget() != DBEdit8)
        DBEdit8->setFocus();
    TF_DetailGrid5::done(result);
}

} // namespace qelta::scheduling
