/*
 * Runs modal searches over a caller's SELECT and returns the value of the chosen row or rows. Open
 * hands the statement to Executa, which wraps it, opens it in a read-only grid and shows the
 * dialog; while that is up, each search or title click rewrites the lines of the current SQL and
 * reopens the query. The query stays open after the dialog ends, because Open still has to read
 * the chosen rows before closing it. The search value travels as the parameter valor_pesquisa,
 * which a sort has to carry over to the new statement.
 */
#include "framework/PesquisaGlobal5.h"

#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/ui/MessageService.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace qelta::framework {

TPesquisaBase::TPesquisaBase(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Pesquisa "));
    resize(720, 460);
    auto* layout = new QVBoxLayout(this);
    auto* toolbar = new QToolBar(this);
    toolbar->setStyleSheet(QStringLiteral("background: white;"));
    B_OK = new QPushButton(QStringLiteral("&OK"), toolbar);
    B_Cancela = new QPushButton(QStringLiteral("&Cancela"), toolbar);
    B_Localiza = new QPushButton(QStringLiteral("&Localizar"), toolbar);
    B_Localiza->setToolTip(QStringLiteral("Localiza um registro"));
    B_Localiza->setEnabled(false);
    toolbar->addWidget(B_OK);
    toolbar->addWidget(B_Cancela);
    toolbar->addSeparator();
    toolbar->addWidget(B_Localiza);
    layout->addWidget(toolbar);

    Panel1 = new QWidget(this);
    auto* panel = new QHBoxLayout(Panel1);
    Word_Search = new QLineEdit(Panel1);
    ComboBox1 = new QComboBox(Panel1);
    ComboBox2 = new QComboBox(Panel1);
    ComboBox2->addItems(operadoresPesquisa());
    RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
    RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
    RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
    RadioMaiuscula->setChecked(true);
    panel->addWidget(Word_Search, 2);
    panel->addWidget(ComboBox1, 1);
    panel->addWidget(ComboBox2);
    panel->addWidget(RadioMaiuscula);
    panel->addWidget(RadioMinuscula);
    panel->addWidget(RadioIdentico);
    layout->addWidget(Panel1);

    // The shared dialog exists before the data module: the connection is looked up at each open.
    m_query = std::make_unique<db::DataSet>(
        []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); });
    m_model = std::make_unique<db::DataSetModel>(*m_query);
    m_model->setReadOnly(true);
    DBGrid1 = new QTableView(this);
    DBGrid1->setModel(m_model.get());
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->horizontalHeader()->setSectionsClickable(true);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(DBGrid1, 1);

    MenuLocalizar = new QAction(QStringLiteral("&Localizar"), this);
    MenuLocalizar->setShortcut(Qt::Key_F3);
    auto* ok = new QAction(QStringLiteral("OK"), this);
    ok->setShortcut(Qt::Key_Return);
    auto* cancel = new QAction(QStringLiteral("Cancela"), this);
    cancel->setShortcut(Qt::Key_Escape);
    addActions({MenuLocalizar, ok, cancel});
    DBGrid1->addActions({MenuLocalizar, ok, cancel});
    DBGrid1->setContextMenuPolicy(Qt::ActionsContextMenu);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    // Return pressed in the search text means searching, so there it must not confirm the dialog.
    connect(ok, &QAction::triggered, this, [this] {
        if (!Word_Search->hasFocus())
            accept();
    });
    connect(B_Cancela, &QPushButton::clicked, this, &QDialog::reject);
    connect(cancel, &QAction::triggered, this, &QDialog::reject);
    connect(DBGrid1, &QTableView::doubleClicked, this, &QDialog::accept);
    connect(B_Localiza, &QPushButton::clicked, this, ui::guard([this] { B_LocalizaClick(); }));
    // The shortcut bypasses the button, so the button's enabled state, false while the text is
    // empty, is checked here.
    connect(MenuLocalizar, &QAction::triggered, this, ui::guard([this] {
                if (B_Localiza->isEnabled())
                    B_LocalizaClick();
            }));
    connect(Word_Search, &QLineEdit::returnPressed, this, ui::guard([this] {
                if (Word_Search->text().isEmpty())
                    return;
                B_LocalizaClick();
                // A search that finds one row accepts the dialog, so the focus moves to the grid
                // only if it is still showing.
                if (isVisible())
                    DBGrid1->setFocus();
            }));
    connect(Word_Search, &QLineEdit::textChanged, this,
            [this](const QString& text) { B_Localiza->setEnabled(!text.isEmpty()); });
    connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
            ui::guard([this](int column) { OrdenaPorColuna(column); }));
}

// Defined here because the header only forward-declares DataSetModel, which unique_ptr must see
// complete to delete. Members go in reverse order of declaration, so the model is gone before the
// query it was built on.
TPesquisaBase::~TPesquisaBase() = default;

// Opens the current SQL anew; the statement and its parameters have to be set first. The hidden
// columns are worked out after each opening, since the columns are known only then.
void TPesquisaBase::reabre() {
    m_query->close();
    m_query->open();
    for (int c = 0; c < m_query->fieldCount(); ++c)
        DBGrid1->setColumnHidden(c, m_query->columns()[c].name.toUpper() == QLatin1String("ROWID"));
    // The first row becomes current; in the multiple dialog it is not marked by that.
    if (!m_query->isEmpty())
        DBGrid1->selectionModel()->setCurrentIndex(
            DBGrid1->model()->index(0, 0),
            DBGrid1->selectionMode() == QAbstractItemView::SingleSelection
                ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                : QItemSelectionModel::NoUpdate);
}

bool TPesquisaBase::Executa(const QString& sql, int defaultField, int defaultOperator, bool wordSearch,
                            const QString& orderField) {
    m_wordSearch = wordSearch;
    m_query->close();
    m_query->setSql(montaTextoPesquisa(sql));
    for (int i = 0; i < m_parametros.size(); ++i)
        m_query->setParam(m_parametros.at(i).name, m_parametros.at(i).value);
    // Opened before sorting, because fieldIndex needs the result's columns; a known orderField
    // therefore opens the query a second time. A name that is not found passes -1, which
    // OrdenaPorColuna ignores.
    reabre();
    // The initial ordering names a column as the caller wrote it; PostgreSQL reports unquoted
    // names in lower case, so the query's own spelling of that column is used.
    if (const int c = m_query->fieldIndex(orderField.trimmed()); !orderField.trimmed().isEmpty())
        OrdenaPorColuna(c >= 0 ? c : -1);
    B_Localiza->setVisible(wordSearch);
    Panel1->setVisible(wordSearch);
    MenuLocalizar->setEnabled(wordSearch);
    if (wordSearch) {
        ComboBox1->clear();
        for (const db::Column& c : m_query->columns())
            ComboBox1->addItem(c.name);
        // The 1-based position counts ROWID, which is taken out only afterwards: with ROWID,
        // CODIGO and NOME, a defaultField of 2 selects CODIGO, and it stays selected when item 0
        // goes.
        ComboBox1->setCurrentIndex(defaultField - 1);
        if (const int rowid = ComboBox1->findText(QStringLiteral("ROWID"), Qt::MatchFixedString); rowid >= 0)
            ComboBox1->removeItem(rowid);
        // A 1-based place in operadoresPesquisa: 3 selects "Contendo".
        ComboBox2->setCurrentIndex(defaultOperator - 1);
    }
    const int result = ui::messages().execModal(*this);
    return result == QDialog::Accepted;
}

void TPesquisaBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_wordSearch) {
        Word_Search->setFocus();
        // Executa does not clear the text of the last search; selecting all of it lets new typing
        // replace it.
        Word_Search->selectAll();
    } else {
        DBGrid1->setFocus();
    }
}

// Builds the condition from the panel, puts it in place of the previous one and reopens the query.
// An order already chosen stays, because only the lines between the two markers change.
void TPesquisaBase::B_LocalizaClick() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A local object restores the cursor on every way out, an exception from the query included.
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    QStringList lines = m_query->sql();
    const CaixaPesquisa caixa = RadioIdentico->isChecked()    ? CaixaPesquisa::Identico
                                : RadioMinuscula->isChecked() ? CaixaPesquisa::Minusculas
                                                              : CaixaPesquisa::Maiusculas;
    // Dates and numbers are compared in the form the grid shows them ("05/03/2026", "12,5").
    const QString coluna = ComboBox1->currentText();
    const int indice = m_query->fieldIndex(coluna);
    const db::FieldType tipo = indice >= 0 ? m_query->columns()[indice].type : db::FieldType::Text;
    // displayText is given "%1" in place of a column, and aplicaPesquisa puts the quoted name
    // there. A column not in the result is treated as text.
    const QString value =
        aplicaPesquisa(lines, coluna, ComboBox2->currentText(), caixa, Word_Search->text(),
                       m_query->connection().dialect().displayText(QStringLiteral("%1"), tipo));
    m_query->setSql(lines);
    // The parameter is missing when aplicaPesquisa found no markers and left the lines alone.
    if (m_query->params().find(QStringLiteral("valor_pesquisa")))
        m_query->setParam(QStringLiteral("valor_pesquisa"), value);
    reabre();
    // One hit goes to umaLinhaEncontrada, which in both dialogs accepts at once; no hits leave the
    // dialog open on an empty grid.
    if (m_query->recordCount() == 1)
        umaLinhaEncontrada();
    else if (m_query->recordCount() > 1)
        m_query->first();
}

// The order is ascending, so clicking the same title again gives the same order. A column outside
// the result is ignored.
void TPesquisaBase::OrdenaPorColuna(int column) {
    if (column < 0 || column >= m_query->fieldCount())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct RestoreCursor {
        ~RestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    // Copied before setSql replaces the statement and bound again after it, so the sort runs over
    // the rows of the last search.
    const QVariant value = m_query->params().find(QStringLiteral("valor_pesquisa"))
                               ? m_query->params().find(QStringLiteral("valor_pesquisa"))->value
                               : QVariant();
    QStringList lines = m_query->sql();
    aplicaOrdem(lines, m_query->columns()[column].name);
    m_query->setSql(lines);
    if (m_query->params().find(QStringLiteral("valor_pesquisa")))
        m_query->setParam(QStringLiteral("valor_pesquisa"), value);
    reabre();
}

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent) : TPesquisaBase(parent) {
    setObjectName(QStringLiteral("F_PesquisaGlobal5"));
}

QVariant TF_PesquisaGlobal5::Open(const QString& sql, int resultField, int defaultField, int defaultOperator,
                                  pgStyle style, const QString& orderField) {
    const bool ok = Executa(sql, defaultField, defaultOperator, style == pgWordSearch, orderField);
    QVariant result;
    // Falls back on the query's own position when the grid has no current row; the check below
    // rejects an empty result.
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : query().recNo();
    if (ok && row >= 0 && row < query().recordCount())
        result = query().value(row, resultField - 1);
    query().close();
    return result;
}

QVariant TF_PesquisaGlobal5::Open(const QString& sql, const db::Params& params, int resultField,
                                  int defaultField, int defaultOperator, pgStyle style,
                                  const QString& orderField) {
    // Executa reads the values from here, and they are cleared afterwards so that the next search
    // in this shared dialog does not receive them.
    m_parametros = params;
    const QVariant r = Open(sql, resultField, defaultField, defaultOperator, style, orderField);
    m_parametros.clear();
    return r;
}

TF_PesquisaMultiplaSelecao5::TF_PesquisaMultiplaSelecao5(QWidget* parent) : TPesquisaBase(parent) {
    setObjectName(QStringLiteral("F_PesquisaMultiplaSelecao5"));
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    DBGrid1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    B_SelecionarTudo = new QPushButton(QStringLiteral("Selecionar &Tudo"), B_OK->parentWidget());
    if (auto* bar = qobject_cast<QToolBar*>(B_OK->parentWidget()))
        bar->addWidget(B_SelecionarTudo);
    connect(B_SelecionarTudo, &QPushButton::clicked, this, [this] { B_SelecionarTudoClick(); });
    // A selected row reports an index for each of its cells, so the row is added only if absent.
    // Appending keeps marking order: row 4, then row 1 gives [4, 1].
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& selected, const QItemSelection& deselected) {
                for (const QModelIndex& i : deselected.indexes())
                    m_marked.removeAll(i.row());
                for (const QModelIndex& i : selected.indexes())
                    if (!m_marked.contains(i.row()))
                        m_marked.append(i.row());
            });
    // The marks are row numbers of one result and mean nothing in the next.
    connect(&query(), &db::DataSet::opened, this, [this] { m_marked.clear(); });
}

// Adds to the marks already there: with row 3 of five marked first, the order becomes 3, 0, 1, 2,
// 4.
void TF_PesquisaMultiplaSelecao5::B_SelecionarTudoClick() {
    for (int r = 0; r < query().recordCount(); ++r)
        DBGrid1->selectionModel()->select(DBGrid1->model()->index(r, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void TF_PesquisaMultiplaSelecao5::umaLinhaEncontrada() {
    // Clearing the selection empties m_marked, so this flag is what tells Open that a row was
    // confirmed; the current row survives the clearing.
    m_confirmedSingle = true;
    DBGrid1->clearSelection(); // the row confirmed this way counts as unmarked
    accept();
}

std::optional<QStringList> TF_PesquisaMultiplaSelecao5::Open(const QString& sql, int resultField,
                                                             int defaultField, int defaultOperator,
                                                             pgStyleMultiplaSelecao style,
                                                             const QString& orderField) {
    m_confirmedSingle = false;
    const bool ok =
        Executa(sql, defaultField, defaultOperator, style == pgWordSearchMultiplaSelecao, orderField);
    std::optional<QStringList> result;
    if (ok) {
        // From here an accepted dialog has a list, even an empty one; a cancelled one leaves the
        // optional without a value.
        result = QStringList();
        const int current = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row() : 0;
        // Nothing marked gives an empty list; one marked row is the current one; a search
        // that found a single row confirmed that row.
        if (m_marked.size() == 1 || m_confirmedSingle) {
            if (current < query().recordCount())
                result->append(db::valueText(query().value(current, resultField - 1)));
        } else {
            for (int row : m_marked)
                result->append(db::valueText(query().value(row, resultField - 1)));
        }
    }
    query().close();
    return result;
}

} // namespace qelta::framework
