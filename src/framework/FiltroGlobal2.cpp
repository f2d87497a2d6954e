/*
 * Lets the user edit a list of criteria in a modal dialog and turns them into the WHERE part of a
 * list's query. Q_Criterio, an in-memory set, holds the truth: the handlers of the row controls
 * write into it, and its signals bring mostraCriterios back to repaint. The rows on screen are a
 * fixed window over the set, starting at m_topo, so a control's row plus m_topo gives the
 * criterion. Filtro drives the whole run: it loads the field names, keeps the parameter values,
 * shows the dialog, builds the lines, tries them on QryTeste and only then reopens the caller's
 * set.
 */
#include "framework/FiltroGlobal2.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace qelta::framework {

namespace {

// Shown for three failures: criteria that cannot be turned into text, a test statement that does
// not open, and a main query that fails on reopening.
const QString kErroCriterio = QStringLiteral("Erro no Critério de Seleção!");
const QString kDataInvalida = QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA");

// Widths of the grid's columns, shared by the captions and the rows so they line up.
constexpr int kLarguraConector = 62;
constexpr int kLarguraCampo = 200;
constexpr int kLarguraOperador = 132;
constexpr int kLarguraValor = 168;
constexpr int kEspaco = 6;
constexpr int kMargem = 6;

const QColor kFundoLinha(Qt::white);
const QColor kFundoAtual(0xd6, 0xe6, 0xf8);
// Painted as the grid's background; it shows through the one-pixel gaps between the white rows and
// so draws the lines.
const QColor kSeparador(0xe0, 0xe0, 0xe0);
const QColor kSomenteLeitura(0xf0, 0xf0, 0xf0);

db::Connection& dataBase() {
    return db::Database::connectionOf(QStringLiteral("Data_Base"));
}

// Reads by row number on a const set, so the current criterion does not move while the grid is
// painted.
QString texto(const db::DataSet& ds, int row, const char* field) {
    return ds.value(row, ds.fieldIndex(QLatin1String(field))).toString();
}

// Shows a value without writing it back: setCurrentIndex does not emit activated, the signal the
// handlers listen to. An empty or unknown value selects index -1, which leaves the box blank.
void mostraNaLista(QComboBox* combo, const QString& value) {
    // MatchFixedString ignores case, so " igual " is trimmed and still finds "IGUAL".
    const int i = value.isEmpty() ? -1 : combo->findText(value.trimmed(), Qt::MatchFixedString);
    if (combo->currentIndex() != i)
        combo->setCurrentIndex(i);
}

// Runs `work` so that a failure undoes only its own statements: inside an open transaction
// it runs in a savepoint, or PostgreSQL would refuse the rest of the caller's transaction.
template <typename F> bool isolado(db::Connection& c, F work) {
    try {
        db::Transaction tx(c);
        work();
        tx.commit();
        return true;
    } catch (const db::Abort&) {
        // An Abort is passed on rather than reported as a failed statement.
        throw;
    } catch (...) {
        // Every other exception becomes a plain false, and its text is dropped; the caller shows
        // its own message.
        return false;
    }
}

// Hands the events of the watched controls to a function.
class Observador : public QObject {
public:
    Observador(std::function<bool(QObject*, QEvent*)> f, QObject* parent)
        : QObject(parent), m_f(std::move(f)) {}
    // Returning true stops the event before the watched control sees it; false lets it through.
    bool eventFilter(QObject* watched, QEvent* event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_f;
};

// Pairs values with parameters by position and stops at the shorter list: with three parameters
// and two values, the third is left as it is. Call it after setSql, since the values belong to the
// statement then in place.
void daParametros(db::DataSet& ds, const QVector<QVariant>& values) {
    for (int i = 0; i < ds.params().size() && i < values.size(); ++i)
        ds.params().at(i).value = values[i];
}

} // namespace

// The order matters: copiaCriterios copies by position, so moving a column here would mix up
// fields with a set built in another order.
const QVector<db::Column>& colunasCriterio() {
    static const QVector<db::Column> columns{
        {QStringLiteral("CONECTOR"), db::FieldType::Text}, {QStringLiteral("CAMPO"), db::FieldType::Text},
        {QStringLiteral("OPERADOR"), db::FieldType::Text}, {QStringLiteral("VALOR1"), db::FieldType::Text},
        {QStringLiteral("VALOR2"), db::FieldType::Text},
    };
    return columns;
}

std::unique_ptr<db::DataSet> novoConjuntoCriterios(QObject* parent) {
    // The set never reaches the database; the connection is only named to build it.
    auto ds = std::make_unique<db::DataSet>([]() -> db::Connection& { return dataBase(); }, parent);
    ds->openLocal(colunasCriterio());
    return ds;
}

// A pending edit in the source is posted first, because the loop walks posted rows by number. The
// target keeps its own columns if it has some, and otherwise gets the standard ones.
void copiaCriterios(db::DataSet& from, db::DataSet& to) {
    if (from.state() == db::DataSet::State::Edit || from.state() == db::DataSet::State::Insert)
        from.post();
    // A copy: reopening clears the set's own columns.
    const QVector<db::Column> shape = to.active() && to.fieldCount() > 0 ? to.columns() : colunasCriterio();
    to.openLocal(shape);
    // Only the columns both sets have are copied: five in the source and three in the target
    // copies the first three.
    const int columns = std::min(from.fieldCount(), to.fieldCount());
    for (int r = 0; r < from.recordCount(); ++r) {
        to.append();
        // Runs after append, so the copied values, empty ones included, replace whatever defaults
        // a new record was given.
        for (int c = 0; c < columns; ++c)
            to.field(c).setValue(from.value(r, c));
        to.post();
    }
    to.first();
}

// The set is already open when its signals are connected, so the closing call to mostraCriterios
// paints the first state. montaLayout must come before that call, as it creates the rows to paint.
TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* parent) : TFilter5(parent) {
    setObjectName(QStringLiteral("F_FiltroGlobal2"));
    setWindowTitle(QStringLiteral("Filtro"));
    B_OK = SpeedButton2;
    B_Cancela = SpeedButton1;

    Q_Criterio = novoConjuntoCriterios();
    QryTeste = std::make_unique<db::DataSet>([]() -> db::Connection& { return dataBase(); });

    // A new criterion: "E", "IGUAL" and, while no field is chosen, the first field.
    Q_Criterio->onNewRecord = [this](db::DataSet& ds) {
        // CampoDefault is empty until Filtro has run, and until then a new criterion has no field.
        ds.fieldByName(QStringLiteral("CONECTOR")).setValue(QStringLiteral("E"));
        ds.fieldByName(QStringLiteral("OPERADOR")).setValue(QStringLiteral("IGUAL"));
        if (ds.fieldByName(QStringLiteral("CAMPO")).asString().isEmpty() && !CampoDefault.isEmpty())
            ds.fieldByName(QStringLiteral("CAMPO")).setValue(CampoDefault);
    };

    montaLayout();

    for (auto signal : {&db::DataSet::opened, &db::DataSet::closed, &db::DataSet::rowsChanged})
        connect(Q_Criterio.get(), signal, this, [this] { mostraCriterios(); });
    connect(Q_Criterio.get(), &db::DataSet::currentChanged, this, [this] { mostraCriterios(); });
    connect(Q_Criterio.get(), &db::DataSet::rowChanged, this, [this] { mostraCriterios(); });
    // mostraCriterios itself sets the bar's range and value; the m_mostrando test keeps those
    // changes from being taken for the user's scrolling.
    connect(BarraCriterios, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_mostrando)
            return;
        m_topo = value;
        mostraCriterios();
    });
    mostraCriterios();
}

TF_FiltroGlobal2::~TF_FiltroGlobal2() {
    // The rows' controls outlive the members; they must not reach the criteria any more.
    Q_Criterio->disconnect(this);
    // As a child of the dialog it would otherwise live until the base destructors, still receiving
    // events from the row controls after Linhas is gone. Deleting a QObject also removes it as an
    // event filter.
    delete m_observador;
}

// Fills ClientLayout from top to bottom: title with navigator, captions, grid. The rows are made
// once here and reused for whichever criteria are in view.
void TF_FiltroGlobal2::montaLayout() {
    auto* titulo = new QHBoxLayout;
    lblTitulo = new QLabel(QStringLiteral("Critério de Seleção"), ClientArea);
    QFont bold = lblTitulo->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    lblTitulo->setFont(bold);
    titulo->addWidget(lblTitulo);
    titulo->addStretch(1);

    // The navigator: insert and delete only.
    auto* navegador = new QFrame(ClientArea);
    navegador->setObjectName(QStringLiteral("DBNavigator1"));
    navegador->setFrameShape(QFrame::StyledPanel);
    auto* nav = new QHBoxLayout(navegador);
    nav->setContentsMargins(1, 1, 1, 1);
    nav->setSpacing(0);
    auto botaoNavegador = [&](const char* name, const QString& glyph, const QString& hint) {
        auto* b = new QToolButton(navegador);
        b->setObjectName(QLatin1String(name));
        b->setText(glyph);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        // Without focus of their own, the buttons leave it in the field being edited when clicked.
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(30, 24);
        QFont f = b->font();
        f.setBold(true);
        f.setPointSizeF(f.pointSizeF() * 1.3);
        b->setFont(f);
        nav->addWidget(b);
        return b;
    };
    B_Insere = botaoNavegador("B_Insere", QStringLiteral("+"), QStringLiteral("Inserir critério"));
    B_Exclui = botaoNavegador("B_Exclui", QString(QChar(0x2212)), QStringLiteral("Excluir critério"));
    titulo->addWidget(navegador);
    ClientLayout->addLayout(titulo);
    ClientLayout->addSpacing(4);

    // Column captions, lined up with the rows below.
    auto* cabecalho = new QHBoxLayout;
    // The extra pixel matches the grid's own layout margin of 1, keeping captions above their
    // columns.
    cabecalho->setContentsMargins(kMargem + 1, 0, kMargem + 1, 0);
    cabecalho->setSpacing(kEspaco);
    auto legenda = [&](const QString& text, int width) {
        auto* l = new QLabel(text, ClientArea);
        l->setFixedWidth(width);
        cabecalho->addWidget(l);
    };
    legenda(QString(), kLarguraConector);
    legenda(QStringLiteral("Campo"), kLarguraCampo);
    legenda(QStringLiteral("Operador"), kLarguraOperador);
    // One caption spans both value boxes and the gap between them: 2 * 168 + 6 = 342.
    legenda(QStringLiteral("Valor"), 2 * kLarguraValor + kEspaco);
    cabecalho->addStretch(1);
    ClientLayout->addLayout(cabecalho);

    // The control grid: eight rows of controls over the criteria, with a scroll bar.
    DBCtrlGrid1 = new QFrame(ClientArea);
    DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
    DBCtrlGrid1->setFrameShape(QFrame::StyledPanel);
    DBCtrlGrid1->setFrameShadow(QFrame::Sunken);
    DBCtrlGrid1->setAutoFillBackground(true);
    QPalette gridPalette = DBCtrlGrid1->palette();
    gridPalette.setColor(QPalette::Window, kSeparador);
    DBCtrlGrid1->setPalette(gridPalette);
    auto* grade = new QHBoxLayout(DBCtrlGrid1);
    grade->setContentsMargins(1, 1, 1, 1);
    grade->setSpacing(0);
    auto* linhas = new QVBoxLayout;
    linhas->setSpacing(1);
    grade->addLayout(linhas);
    BarraCriterios = new QScrollBar(Qt::Vertical, DBCtrlGrid1);
    BarraCriterios->setFocusPolicy(Qt::NoFocus);
    grade->addWidget(BarraCriterios);

    // Must exist before the loop, which installs it on each row's controls.
    m_observador = new Observador([this](QObject* o, QEvent* e) { return observa(o, e); }, this);
    const QStringList conectores{QStringLiteral("E"), QStringLiteral("OU")};
    // The handlers capture the screen row i, not a criterion; the criterion is worked out when
    // they run. With m_topo at 5, row 2 writes criterion 7.
    for (int i = 0; i < kLinhasVisiveis; ++i) {
        LinhaCriterio l;
        l.painel = new QFrame(DBCtrlGrid1);
        l.painel->setObjectName(QStringLiteral("LinhaCriterio%1").arg(i + 1));
        l.painel->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(l.painel);
        row->setContentsMargins(kMargem, 3, kMargem, 3);
        row->setSpacing(kEspaco);
        auto lista = [&](int width, const QStringList& items) {
            auto* c = new QComboBox(l.painel);
            c->setEditable(false); // only its items
            c->addItems(items);
            c->setFixedWidth(width);
            c->setFocusPolicy(Qt::StrongFocus);
            row->addWidget(c);
            return c;
        };
        auto valor = [&] {
            auto* e = new QLineEdit(l.painel);
            e->setMaxLength(40);
            e->setFixedWidth(kLarguraValor);
            row->addWidget(e);
            return e;
        };
        l.cmbConector = lista(kLarguraConector, conectores);
        // Left empty here; Filtro fills it with the column names of the set being filtered.
        l.cmbCampo = lista(kLarguraCampo, {});
        l.cmbOperador = lista(kLarguraOperador, operadoresFiltro());
        l.edtValor1 = valor();
        l.edtValor2 = valor();
        row->addStretch(1);
        // Fixed while the controls are all shown, so a row without a criterion, whose controls are
        // hidden, keeps its height.
        l.painel->setFixedHeight(l.painel->sizeHint().height());
        linhas->addWidget(l.painel);

        // The handlers use activated and textEdited because these fire only for the user's own
        // actions. With currentIndexChanged or textChanged, each repaint would write back into the
        // set.
        connect(l.cmbConector, &QComboBox::activated, this, ui::guard([this, i, c = l.cmbConector] {
                    gravaCampo(i, QStringLiteral("CONECTOR"), c->currentText());
                }));
        connect(l.cmbCampo, &QComboBox::activated, this, ui::guard([this, i, c = l.cmbCampo] {
                    gravaCampo(i, QStringLiteral("CAMPO"), c->currentText());
                }));
        connect(l.cmbOperador, &QComboBox::activated, this,
                ui::guard([this, i, c = l.cmbOperador] { operadorEscolhido(i, c->currentText()); }));
        connect(l.edtValor1, &QLineEdit::textEdited, this,
                ui::guard([this, i](const QString& t) { gravaCampo(i, QStringLiteral("VALOR1"), t); }));
        connect(l.edtValor2, &QLineEdit::textEdited, this,
                ui::guard([this, i](const QString& t) { gravaCampo(i, QStringLiteral("VALOR2"), t); }));
        // The panel is watched too, so a click between the controls also selects the criterion.
        for (QObject* o : std::initializer_list<QObject*>{l.painel, l.cmbConector, l.cmbCampo, l.cmbOperador,
                                                          l.edtValor1, l.edtValor2})
            o->installEventFilter(m_observador);
        Linhas.append(l);
    }
    ClientLayout->addWidget(DBCtrlGrid1);

    connect(B_Insere, &QToolButton::clicked, this, ui::guard([this] { B_InsereClick(); }));
    connect(B_Exclui, &QToolButton::clicked, this, ui::guard([this] { B_ExcluiClick(); }));

    // Fixed border, sized to its content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// Gives the screen row, from 0 to 7, or -1 for an object that belongs to no row.
int TF_FiltroGlobal2::linhaDoControle(QObject* control) const {
    for (int i = 0; i < Linhas.size(); ++i) {
        const LinhaCriterio& l = Linhas[i];
        if (control == l.painel || control == l.cmbConector || control == l.cmbCampo ||
            control == l.cmbOperador || control == l.edtValor1 || control == l.edtValor2)
            return i;
    }
    return -1;
}

// Makes the criterion current as soon as one of its controls is touched. Only the wheel is
// swallowed; clicks and focus changes return false and still reach the control.
bool TF_FiltroGlobal2::observa(QObject* watched, QEvent* event) {
    const int linha = linhaDoControle(watched);
    if (linha >= 0) {
        switch (event->type()) {
        case QEvent::Wheel:
            // The wheel scrolls the grid; it never changes a list's choice by accident.
            QCoreApplication::sendEvent(BarraCriterios, event);
            return true;
        case QEvent::FocusIn:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            ui::guarded([&] {
                // From screen row to criterion: m_topo 3 and linha 2 give criterion 5.
                posicionaEm(m_topo + linha);
                ajustaValores(linha);
            });
            break;
        default:
            break;
        }
    }
    return false;
}

// Paints the window of criteria from the set and keeps scroll bar and current row in step.
// Changing the bar or the controls can lead back here, so a nested call returns at once.
void TF_FiltroGlobal2::mostraCriterios() {
    if (m_mostrando)
        return;
    // Restores the flag on every way out, exceptions included; a flag left true would stop all
    // later repaints.
    QScopedValueRollback<bool> mostrando(m_mostrando, true);
    db::DataSet& ds = *Q_Criterio;
    const bool inserindo = ds.state() == db::DataSet::State::Insert;
    // A record being inserted is not yet in recordCount, so it is added here and takes the number
    // after the last: with three posted rows, total is 4 and atual is 3.
    const int total = ds.active() ? ds.recordCount() + (inserindo ? 1 : 0) : 0;
    const int atual = inserindo ? ds.recordCount() : ds.recNo();
    // The current criterion stays in view.
    if (atual >= 0 && atual < m_topo)
        m_topo = atual;
    else if (atual >= m_topo + kLinhasVisiveis)
        m_topo = atual - kLinhasVisiveis + 1;
    // The last useful first row: 11 criteria give 3, and 5 give 0. If criterion 10 becomes current
    // with m_topo at 0, the step above has already set 10 - 8 + 1 = 3.
    const int maximo = std::max(0, total - kLinhasVisiveis);
    // Needed after a deletion: going from 9 criteria to 8 drops the limit to 0, and a window
    // starting at 1 must move back.
    m_topo = std::clamp(m_topo, 0, maximo);
    BarraCriterios->setRange(0, maximo);
    BarraCriterios->setPageStep(kLinhasVisiveis);
    BarraCriterios->setValue(m_topo);
    BarraCriterios->setEnabled(maximo > 0);

    for (int i = 0; i < Linhas.size(); ++i) {
        const LinhaCriterio& l = Linhas[i];
        const int row = m_topo + i;
        const bool existe = row < total;
        QPalette p = l.painel->palette();
        p.setColor(QPalette::Window, existe && row == atual ? kFundoAtual : kFundoLinha);
        l.painel->setPalette(p);
        for (QWidget* w : std::initializer_list<QWidget*>{l.cmbConector, l.cmbCampo, l.cmbOperador,
                                                          l.edtValor1, l.edtValor2})
            w->setVisible(existe);
        if (!existe)
            continue;
        // The first criterion's connector means nothing: it is shown, but dimmed.
        l.cmbConector->setEnabled(row > 0);
        mostraNaLista(l.cmbConector, texto(ds, row, "CONECTOR"));
        mostraNaLista(l.cmbCampo, texto(ds, row, "CAMPO"));
        mostraNaLista(l.cmbOperador, texto(ds, row, "OPERADOR"));
        for (auto [edit, field] : {std::pair{l.edtValor1, "VALOR1"}, std::pair{l.edtValor2, "VALOR2"}}) {
            // Each keystroke is stored and comes straight back here. Setting an unchanged text
            // would throw the cursor to the end, so only a different one is set.
            const QString v = texto(ds, row, field);
            if (edit->text() != v)
                edit->setText(v);
        }
        ajustaValores(i);
    }
}

// Expects a criterion number, not a screen row.
void TF_FiltroGlobal2::posicionaEm(int row) {
    db::DataSet& ds = *Q_Criterio;
    if (!ds.active())
        return;
    // The pending insert already is this row, and moving would leave it.
    if (ds.state() == db::DataSet::State::Insert && row == ds.recordCount())
        return;
    if (row != ds.recNo() || ds.state() != db::DataSet::State::Browse)
        ds.moveTo(row);
}

// Stores one field and posts at once, so typing leaves no open edit behind. A row equal to
// recordCount is let through because a pending insert has that number.
void TF_FiltroGlobal2::gravaCampo(int linha, const QString& campo, const QVariant& valor) {
    db::DataSet& ds = *Q_Criterio;
    const int row = m_topo + linha;
    if (!ds.active() || row > ds.recordCount())
        return;
    posicionaEm(row);
    ds.fieldByName(campo).setValue(valor);
    ds.post();
}

// Sets the operator and drops the values it cannot use in the same post. From "ENTRE" to "IGUAL"
// VALOR2 goes and VALOR1 stays; to "NULO" both go.
void TF_FiltroGlobal2::operadorEscolhido(int linha, const QString& operador) {
    db::DataSet& ds = *Q_Criterio;
    const int row = m_topo + linha;
    if (!ds.active() || row > ds.recordCount())
        return;
    posicionaEm(row);
    ds.fieldByName(QStringLiteral("OPERADOR")).setValue(operador);
    // "NULO" takes no value; only "ENTRE" takes a second one.
    if (operador == QLatin1String("NULO"))
        ds.fieldByName(QStringLiteral("VALOR1")).clear();
    if (operador != QLatin1String("ENTRE"))
        ds.fieldByName(QStringLiteral("VALOR2")).clear();
    ds.post();
}

// Uses read-only rather than disabled, so the boxes still take focus and clicks and can select
// their row. An empty operator leaves the first box open and the second locked.
void TF_FiltroGlobal2::ajustaValores(int linha) {
    const LinhaCriterio& l = Linhas[linha];
    const QString op = texto(*Q_Criterio, m_topo + linha, "OPERADOR").trimmed();
    auto somenteLeitura = [](QLineEdit* e, bool readOnly) {
        e->setReadOnly(readOnly);
        e->setCursor(readOnly ? Qt::ForbiddenCursor : Qt::IBeamCursor);
        QPalette p = e->palette();
        p.setColor(QPalette::Base, readOnly ? kSomenteLeitura : QColor(Qt::white));
        e->setPalette(p);
    };
    somenteLeitura(l.edtValor1, op == QLatin1String("NULO"));
    somenteLeitura(l.edtValor2, op != QLatin1String("ENTRE"));
}

void TF_FiltroGlobal2::B_InsereClick() {
    db::DataSet& ds = *Q_Criterio;
    if (!ds.active())
        ds.openLocal(colunasCriterio());
    ds.append();
    // Posted at once with the defaults from onNewRecord; the user then changes a stored row.
    ds.post();
    // Worked out only now, as the set's signals may have scrolled the window: adding a ninth
    // criterion gives recNo 8 and m_topo 1, so the focus goes to screen row 7.
    const int linha = ds.recNo() - m_topo;
    if (linha >= 0 && linha < Linhas.size())
        Linhas[linha].cmbCampo->setFocus(Qt::OtherFocusReason);
}

// A pending insert counts as something to delete even when no row is posted yet.
void TF_FiltroGlobal2::B_ExcluiClick() {
    db::DataSet& ds = *Q_Criterio;
    if (ds.active() && (ds.state() == db::DataSet::State::Insert || !ds.isEmpty()))
        ds.remove();
}

// Posts the open edit before the base class handles the confirmation, so the last change is among
// the criteria.
void TF_FiltroGlobal2::SpeedButton2Click() {
    if (Q_Criterio->state() == db::DataSet::State::Edit || Q_Criterio->state() == db::DataSet::State::Insert)
        Q_Criterio->post();
    TFilter5::SpeedButton2Click();
}

bool TF_FiltroGlobal2::testaFiltro(const QStringList& corpo, const QStringList& filtro) {
    // The criteria go in parentheses here, so that "AND 1 = 0" holds over an "OU" as well and
    // the test never reads a row. filtro is the marker, "WHERE " and the criteria.
    QStringList teste = corpo;
    // Without criteria the body is still tried, so the test runs in either case.
    if (filtro.isEmpty()) {
        teste << QStringLiteral("WHERE 1 = 0");
    } else {
        // The first two lines are the marker and "WHERE "; mid(2) skips both. Criteria A = 1 OR B
        // = 2 become WHERE ( A = 1 OR B = 2 ) AND 1 = 0. Since AND binds tighter than OR, without
        // the parentheses the rows with A = 1 would still qualify.
        teste << filtro[0] << QStringLiteral("WHERE (");
        teste += filtro.mid(2);
        teste << QStringLiteral(") AND 1 = 0");
    }
    QryTeste->close();
    QryTeste->setSql(teste);
    daParametros(*QryTeste, ParametersValues);
    // Runs on the connection of QryTeste, with the values saved from the main query. The ORDER
    // part is not in this test, so the reopening in Filtro is the first to run the full statement.
    const bool ok = isolado(QryTeste->connection(), [this] { QryTeste->open(); });
    QryTeste->close();
    return ok;
}

void TF_FiltroGlobal2::Filtro(db::DataSet& MTable) {
    // Whatever happens, the saved parameter values are forgotten at the end.
    struct Esquece {
        QVector<QVariant>& values;
        // Holds a reference and runs on each early return and on exceptions, so values from one
        // list cannot reach the next one filtered.
        ~Esquece() { values.clear(); }
    } esquece{ParametersValues};

    // Copied because MTable is closed and reopened below, while the names and types are needed to
    // build the criteria.
    const QVector<db::Column> campos = MTable.columns();
    QStringList nomes;
    for (const db::Column& c : campos)
        nomes << c.name;
    for (const LinhaCriterio& l : Linhas) {
        l.cmbCampo->clear();
        l.cmbCampo->addItems(nomes);
    }
    // value(0) gives an empty string when there are no columns, where an index would fail.
    CampoDefault = nomes.value(0);
    ParametersValues.clear();
    // Saved by position before the statement is replaced, for the test and for both ways of
    // reopening.
    for (int i = 0; i < MTable.params().size(); ++i)
        ParametersValues << MTable.params().at(i).value;

    const QStringList original = MTable.sql();
    if (!Q_Criterio->active())
        Q_Criterio->openLocal(colunasCriterio());
    Q_Criterio->first();
    // Cleared before the dialog opens, so cancelling or failing anywhere below leaves confirmado()
    // false.
    m_confirmado = false;
    // Refilling the field lists lost their selection; this shows each criterion's field again.
    mostraCriterios();
    const int result = ui::messages().execModal(*this);
    // Done on cancel as well, because the caller reads Q_Criterio afterwards. The controls write
    // straight into that set, so cancelling does not undo the edits; confirmado() tells the two
    // cases apart.
    if (Q_Criterio->state() == db::DataSet::State::Edit || Q_Criterio->state() == db::DataSet::State::Insert)
        Q_Criterio->post();
    if (result != QDialog::Accepted)
        return;

    QVector<Criterio> criterios;
    for (int r = 0; r < Q_Criterio->recordCount(); ++r)
        criterios.append({texto(*Q_Criterio, r, "CONECTOR"), texto(*Q_Criterio, r, "CAMPO"),
                          texto(*Q_Criterio, r, "OPERADOR"), texto(*Q_Criterio, r, "VALOR1"),
                          texto(*Q_Criterio, r, "VALOR2")});
    // The new criteria go between the two parts: corpo before them, ordem after.
    const PartesFiltro partes = separaFiltro(original);
    QStringList filtro;
    try {
        filtro = linhasFiltro(criterios, campos, MTable.connection().dialect());
    } catch (const FiltroInvalido& e) {
        // An invalid date gets the message with the expected format; any other reason gets the
        // general one. MTable has not been touched yet.
        ui::error(e.motivo() == FiltroInvalido::Data ? kDataInvalida : kErroCriterio);
        return;
    }
    const QStringList filtrado = partes.corpo + filtro;
    if (!testaFiltro(partes.corpo, filtro)) {
        ui::error(kErroCriterio);
        return;
    }

    const QVector<QVariant> valores = ParametersValues;
    // Closes, changes the statement, gives back the parameter values and opens, in that order. The
    // same steps serve the filtered statement and the return to the original.
    auto reabre = [&MTable, &valores](const QStringList& sql) {
        MTable.close();
        MTable.setSql(sql);
        daParametros(MTable, valores);
        MTable.open();
    };
    try {
        reabre(filtrado + partes.ordem);
    } catch (const db::Abort&) {
        throw;
    } catch (const std::exception&) {
        // The test passed but the statement failed on the rows themselves: the list goes back
        // to the statement it had.
        reabre(original);
        ui::error(kErroCriterio);
        return;
    }
    // Reached only once MTable is open with the new criteria.
    m_confirmado = true;
}

} // namespace qelta::framework
