/*
 * Lets the user type weighings into the raw-material tab's own dataset, Q_PesagemManual, so every
 * change lands on the record the tab is holding. A lot or product enters by typing or by search,
 * and both paths end in ValidaLote or ValidaProduto, which either accept the value and remember it
 * for the next weighing or show a message and throw db::Abort. The rules come from the tab through
 * m_aba.regras(). The product step also draws the sequence number, but only while the record is
 * being inserted. Enter on the weight then hands over to B_Novo.
 */
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMateriaPrimaManual.h"

#include "framework/PesquisaGlobal5.h"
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
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

namespace qelta::scheduling {

namespace {

using apoio::u8;
using apoio::vazio;

// Switches an edit between writable and locked, with grey as the sign of a locked field. An empty
// style sheet removes the grey and gives back the default look.
void cor(QLineEdit* w, bool escreve) {
    w->setReadOnly(!escreve);
    w->setStyleSheet(escreve ? QString() : QStringLiteral("background-color: #d4d4d4;"));
}

} // namespace

// Binds each edit to a column of the tab's weighing dataset and wires the checks. The form keeps
// only a reference to the tab and the edits point at its dataset, so the tab must outlive the
// form.
TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual(
    AbaMateriaPrima& aba, QWidget* parent)
    : TF_DetailGrid5(parent), m_aba(aba) {
    setObjectName(QStringLiteral("F_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual"));
    setWindowTitle(u8("Matéria-Prima"));
    db::DataSet* ds = aba.Q_PesagemManual.get();
    const auto edit = [&](const char* name, const char* field, bool leitura = false) {
        return apoio::campo(ds, name, field, leitura);
    };
    // The button is taken as a reference to the pointer, so the member itself (b_lote, b_produto)
    // is filled in.
    const auto pesquisa = [&](QToolButton*& b, framework::TDBEdit* campo) {
        b = apoio::botaoPesquisa(campo);
    };
    DBEditLote = edit("DBEditLote", "NUMERO_LOTE");
    DBEditDescricaoLote = edit("DBEditDescricaoLote", "DESCRICAO_LOTE", true);
    DBEditProduto = edit("DBEditProduto", "CODIGO_PRODUTO");
    DBEditDescricaoProduto = edit("DBEditDescricaoProduto", "DESCRICAO_PRODUTO", true);
    DBEditNumero = edit("DBEditNumero", "NUMERO");
    DBEditNumero->setReadOnly(true);
    DBEditPeso = edit("DBEditPeso", "PESO");
    DBEditOrdem = edit("DBEditOrdem", "ID_TABELA_PCP", true);
    pesquisa(b_lote, DBEditLote);
    pesquisa(b_produto, DBEditProduto);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("OP")), 0, 0);
    g->addWidget(DBEditOrdem, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Lote")), 1, 0);
    g->addWidget(DBEditLote, 1, 1);
    g->addWidget(b_lote, 1, 2);
    g->addWidget(DBEditDescricaoLote, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Produto")), 2, 0);
    g->addWidget(DBEditProduto, 2, 1);
    g->addWidget(b_produto, 2, 2);
    g->addWidget(DBEditDescricaoProduto, 2, 3);
    g->addWidget(new QLabel(u8("Número(Sequencia)")), 3, 0);
    g->addWidget(DBEditNumero, 3, 1);
    g->addWidget(new QLabel(QStringLiteral("Peso")), 4, 0);
    g->addWidget(DBEditPeso, 4, 1);
    ClientLayout->addLayout(g);
    ClientLayout->addStretch(1);

    // Typed values are checked when the field is left. The search buttons write straight to the
    // dataset field, so they call the same step themselves.
    DBEditLote->OnExit = [this](QWidget*) { ValidaLote(); };
    DBEditProduto->OnExit = [this](QWidget*) { ValidaProduto(); };
    connect(
        b_lote, &QToolButton::clicked, this, ui::guard([this] {
            // The lots the user may use, of the order's family when yields are counted.
            const EstadoOrdem o = m_aba.regras().ordem();
            // The family condition is built first as its own text and then goes in as %2; without
            // yields %2 is empty and the company's lots are all listed. Both codes pass through a
            // number, so only digits reach the SQL: an empty company code becomes 0.
            const QVariant escolhido = shell::F_PesquisaGlobal5->Open(
                QStringLiteral(
                    "SELECT L.NUMERO_LOTE AS \"Número Lote\", L.DESCRICAO AS \"Descrição\", "
                    "L.CODIGO_EMPRESA AS \"Empresa\", L.ORIGEM AS \"Origem\", L.OPERACAO AS \"Operação\" "
                    "FROM QELTA_PCP.PARAMETRO_LOTE L WHERE L.CODIGO_EMPRESA = %1%2 ORDER BY L.NUMERO_LOTE")
                    .arg(QString::number(qint64(o.codigoEmpresa.toDouble())),
                         utiliza_rendimento == 1
                             ? QStringLiteral(
                                   " AND EXISTS (SELECT 1 FROM QELTA_PCP.FAMILIA_LOTE FL WHERE "
                                   "FL.ID_PARAMETRO_LOTE = L.ID_PARAMETRO_LOTE AND FL.ID_FAMILIA = %1)")
                                   .arg(QString::number(qint64(o.idFamilia.toDouble())))
                             : QString()),
                1, 2);
            // Nothing chosen leaves the weighing and its last accepted lot as they were.
            if (vazio(escolhido))
                return;
            pesagem().fieldByName(QStringLiteral("NUMERO_LOTE")) = escolhido;
            ValidaLote();
        }));
    connect(b_produto, &QToolButton::clicked, this, ui::guard([this] {
                const EstadoOrdem o = m_aba.regras().ordem();
                // Offers only products that are raw materials of this order. COALESCE makes a null
                // SOBRA count as 0, so such rows are listed and leftovers are not.
                const QVariant escolhido = shell::F_PesquisaGlobal5->Open(
                    QStringLiteral(
                        "SELECT P.CODIGO_PRODUTO AS \"Código\", P.DESCRICAO AS \"Descrição\" FROM "
                        "QELTA_VEN.PRODUTO P JOIN QELTA_PCP.ORDEM_PRODUCAO M ON M.SEQUENCIAL_PRODUTO = "
                        "P.SEQUENCIAL_PRODUTO WHERE M.ID_TABELA_PCP = %1 AND COALESCE(M.SOBRA, 0) = 0 "
                        "ORDER BY P.CODIGO_PRODUTO")
                        .arg(QString::number(qint64(o.idGravado().toDouble()))),
                    1, 2);
                if (vazio(escolhido))
                    return;
                pesagem().fieldByName(QStringLiteral("CODIGO_PRODUTO")) = escolhido;
                ValidaProduto();
            }));
    // Runs at each showing, because the start field and the locks depend on the record current at
    // that moment. A weighing that already has a product starts at the weight, otherwise at the
    // lot.
    OnShow = [this] {
        db::DataSet& p = pesagem();
        (vazio(p.fieldByName(QStringLiteral("CODIGO_PRODUTO")).value()) ? DBEditLote : DBEditPeso)
            ->setFocus();
        // MAX yields one row even when the table is empty; its null then turns into 0, and the lot
        // search is not narrowed by family.
        utiliza_rendimento = p.connection()
                                 .execute(QStringLiteral(
                                     "SELECT MAX(COALESCE(UTILIZA_RENDIMENTO, 0)) FROM QELTA.CONFIG_QELTA"))
                                 .scalar()
                                 .toInt();
        desabilitaEdicao();
    };
    enterEmTextoMultilinha = true;
    resize(560, 260);
}

db::DataSet& TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::pesagem() const {
    return *m_aba.Q_PesagemManual;
}

// Goes by the dataset state, so it must run again whenever the form moves to another weighing or
// the state changes.
void TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::desabilitaEdicao() {
    const bool novo = pesagem().state() == db::DataSet::State::Insert;
    cor(DBEditLote, novo);
    cor(DBEditProduto, novo);
    b_lote->setEnabled(novo);
    b_produto->setEnabled(novo);
    // The number is read-only in both cases, since ValidaProduto assigns it; only the colour tells
    // a new weighing from a stored one.
    DBEditNumero->setReadOnly(true);
    DBEditNumero->setStyleSheet(novo ? QString() : QStringLiteral("background-color: #d4d4d4;"));
}

// The lot goes first because ValidaProduto ends by moving the focus to the weight. A refused lot
// throws, so the product is then not applied.
void TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::reaplicaAnteriores() {
    db::DataSet& p = pesagem();
    if (!vazio(vLoteAnterior)) {
        p.fieldByName(QStringLiteral("NUMERO_LOTE")) = vLoteAnterior;
        ValidaLote();
    }
    if (!vazio(vProdutoAnterior)) {
        p.fieldByName(QStringLiteral("CODIGO_PRODUTO")) = vProdutoAnterior;
        ValidaProduto();
    }
}

// An empty lot is allowed here and only clears the description. The remembered lot stays, so
// clearing the field does not lose it for the next weighing.
void TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::ValidaLote() {
    db::DataSet& p = pesagem();
    const QVariant lote = p.fieldByName(QStringLiteral("NUMERO_LOTE")).value();
    if (vazio(lote)) {
        p.fieldByName(QStringLiteral("DESCRICAO_LOTE")).clear();
        return;
    }
    RegrasMateriaPrima r = m_aba.regras();
    QVariant descricao;
    try {
        descricao = r.descricaoLotePesagem(lote);
    } catch (const RecusaMateria& e) {
        // The refusal brings its own message kind and text. db::Abort then stops the caller, so
        // the lines that remember the lot and fill the description are not reached.
        apoio::interacao().mensagem(e.tipo, e.message());
        if (isVisible())
            DBEditLote->setFocus();
        throw db::Abort();
    }
    vLoteAnterior = lote;
    p.fieldByName(QStringLiteral("DESCRICAO_LOTE")) = descricao;
}

// Accepts the product only if the order has it as a raw material, then fills description and
// number. An empty code or "0" counts as no product and ends without a check.
void TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::ValidaProduto() {
    db::DataSet& p = pesagem();
    const QString codigo = p.fieldByName(QStringLiteral("CODIGO_PRODUTO")).asString().trimmed();
    if (codigo.isEmpty() || codigo == QLatin1String("0"))
        return;
    RegrasMateriaPrima r = m_aba.regras();
    const QVariant materia = r.materiaDoProduto(codigo);
    if (vazio(materia)) {
        p.fieldByName(QStringLiteral("DESCRICAO_PRODUTO")).clear();
        p.fieldByName(QStringLiteral("NUMERO")).clear();
        ui::messages().message(
            ui::MessageKind::Error,
            u8("Este Produto não está cadastrado como Matéria-Prima para esta Ordem de Produção! Verifique!"),
            ui::Ok);
        if (isVisible())
            DBEditProduto->setFocus();
        throw db::Abort();
    }
    p.fieldByName(QStringLiteral("DESCRICAO_PRODUTO")) =
        p.connection()
            .execute(QStringLiteral("SELECT DESCRICAO FROM QELTA_VEN.PRODUTO WHERE CODIGO_PRODUTO = :c"),
                     {{QStringLiteral("c"), codigo}})
            .scalar();
    // A stored weighing keeps its number when its product is checked again. During insert each
    // accepted check asks for the next number anew, after placing the tab's Q_OrdemProducao on the
    // matching raw material.
    if (p.state() == db::DataSet::State::Insert) {
        m_aba.Q_OrdemProducao->locate(QStringLiteral("ID_ORDEM_PRODUCAO"), materia);
        numero_carcaca = r.proximoNumeroPesagem(materia);
        p.fieldByName(QStringLiteral("NUMERO")) = numero_carcaca;
    }
    vProdutoAnterior = codigo;
    if (isVisible())
        DBEditPeso->setFocus();
}

// Enter on a weight greater than zero, with lot and product, saves and starts the next weighing.
bool TF_ProgramacaoOrdemProducaoDetalheMateriaPrimaManual::teclaPressionada(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && alvoDaTecla() == DBEditPeso) {
        bool numeroValido = false;
        // Reads the weight in Brazilian notation: "12,5" gives 12.5 and "1.250,5" gives 1250.5.
        // Text that is no number leaves numeroValido false, and the key goes to the base class.
        const double peso =
            QLocale(QLocale::Portuguese, QLocale::Brazil).toDouble(DBEditPeso->text(), &numeroValido);
        if (!DBEditLote->text().trimmed().isEmpty() && !DBEditProduto->text().trimmed().isEmpty() &&
            numeroValido && peso > 0) {
            // The focus is still in the weight at this point, so the typed text is written to the
            // field before B_Novo works on the record.
            DBEditPeso->gravaCampo();
            B_Novo->click();
            return true;
        }
    }
    return TF_DetailGrid5::teclaPressionada(event);
}

} // namespace qelta::scheduling
