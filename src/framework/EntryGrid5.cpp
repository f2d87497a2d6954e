/*
 * Builds the list screen: a read-only grid over MainTable, with toolbar and menu actions for its
 * records. The grid's current row and the data set's current record are kept equal by two
 * connections, one in each direction. FormShow loads the permissions and then reruns the query;
 * Ativa_Desativa_Botoes derives the enabled buttons and entries from the permissions and the rows,
 * and runs again when the data set opens, changes its rows or returns to browsing. Filter criteria
 * live in Q_Criterio_Filtro2 between uses of the filter dialog, until the screen closes.
 */
#include "framework/EntryGrid5.h"

#include "framework/FiltroGlobal2.h"
#include "platform/db/DataSetModel.h"
#include "platform/db/Database.h"
#include "platform/ui/ErrorBoundary.h"
#include "shell/CommonRoutines.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qelta::framework {

TF_EntryGrid5::TF_EntryGrid5(QWidget* parent) : TF_Global_Form5(parent) {
    // Stated in full so that the screen is a window of its own with minimise and maximise buttons,
    // even when it has a parent.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(900, 560);
    enterEmTextoMultilinha = false;

    // When the database is not registered yet, the data set gets a function that looks the
    // connection up when called, so the screen can be built before the database exists.
    if (db::Database* database = db::Database::find(QStringLiteral("Data_Base")))
        MainTable = std::make_unique<db::DataSet>(*database, this);
    else
        MainTable = std::make_unique<db::DataSet>(
            []() -> db::Connection& { return db::Database::connectionOf(QStringLiteral("Data_Base")); }, this);
    // A post stays pending in the data set until applyUpdates is called, which lets TF_DetailGrid5
    // send it inside its own transaction.
    MainTable->applyOnPost = false;
    DS_MainTable = new db::DataSetModel(*MainTable, this);
    DS_MainTable->setReadOnly(true);
    DBGrid1 = new QTableView(ClientArea);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(DS_MainTable);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // Records are not edited in the cells; a double click goes to B_AlteraClick instead.
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setAlternatingRowColors(true);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);
    ClientLayout->addWidget(DBGrid1, 1);

    B_Novo = adicionaBotao(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("Cria um novo registro"));
    B_Altera = adicionaBotao(QStringLiteral("B_Altera"), QStringLiteral("&Altera"),
                             QStringLiteral("Altera o registro corrente"));
    B_Exclui = adicionaBotao(QStringLiteral("B_Exclui"), QStringLiteral("&Exclui"),
                             QStringLiteral("Exclui o registro corrente"));
    ToolBar1->addSeparator();
    B_Localiza = adicionaBotao(QStringLiteral("B_Localiza"), QStringLiteral("&Localiza"),
                               QStringLiteral("Localiza um registro"));
    B_Pesquisa_Principal = adicionaBotao(QStringLiteral("B_Pesquisa_Principal"), QStringLiteral("&Pesquisa"),
                                         QStringLiteral("Localiza um registro"));
    B_Filtro = adicionaBotao(QStringLiteral("B_Filtro"), QStringLiteral("&Filtro"), QStringLiteral("Filtra os dados"));
    B_Print = adicionaBotao(QStringLiteral("B_Print"), QStringLiteral("&Imprime"),
                            QStringLiteral("Imprime relatório de conferência"));
    ToolBar1->addSeparator();
    B_Sair = adicionaBotao(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));
    // Hidden here, though its click is connected below, so a screen that wants the button only has
    // to show it.
    mostraBotao(B_Pesquisa_Principal, false);

    Novo1 = adicionaMenu(QStringLiteral("&Novo"), Qt::Key_Insert);
    Altera1 = adicionaMenu(QStringLiteral("&Altera"), QKeySequence(Qt::ALT | Qt::Key_Return));
    Exclui1 = adicionaMenu(QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    Filtro1 = adicionaMenu(QStringLiteral("&Filtro"), QKeySequence(Qt::CTRL | Qt::Key_F));
    Imprime1 = adicionaMenu(QStringLiteral("&Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
    Sair1 = adicionaMenu(QStringLiteral("&Sair"), QKeySequence(Qt::ALT | Qt::Key_F4));

    // Joins a button and its optional menu entry to one handler. The entry checks the button when
    // triggered, so its shortcut obeys the button's state.
    const auto liga = [this](QToolButton* button, QAction* entry, void (TF_EntryGrid5::*handler)()) {
        connect(button, &QToolButton::clicked, this, ui::guard([this, handler] { (this->*handler)(); }));
        if (entry)
            connect(entry, &QAction::triggered, this, ui::guard([this, button, handler] {
                        if (button->isEnabled())
                            (this->*handler)();
                    }));
    };
    liga(B_Novo, Novo1, &TF_EntryGrid5::B_NovoClick);
    liga(B_Altera, Altera1, &TF_EntryGrid5::B_AlteraClick);
    liga(B_Exclui, Exclui1, &TF_EntryGrid5::B_ExcluiClick);
    liga(B_Localiza, nullptr, &TF_EntryGrid5::B_LocalizaClick);
    liga(B_Pesquisa_Principal, nullptr, &TF_EntryGrid5::B_Pesquisa_PrincipalClick);
    liga(B_Filtro, Filtro1, &TF_EntryGrid5::B_FiltroClick);
    liga(B_Print, Imprime1, &TF_EntryGrid5::B_PrintClick);
    liga(B_Sair, Sair1, &TF_EntryGrid5::B_SairClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, ui::guard([this] {
                if (B_Altera->isEnabled())
                    B_AlteraClick();
            }));
    // The grid's current row is the data set's current record.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // The record moves only while browsing, so selecting another row does not disturb
                // an insert or edit. The test against recNo ends the exchange with the connection
                // below: once both sides agree, neither moves the other. A row beyond recordCount
                // is ignored.
                if (current.isValid() && current.row() < MainTable->recordCount() &&
                    MainTable->state() == db::DataSet::State::Browse && current.row() != MainTable->recNo())
                    ui::guarded([&] { MainTable->moveTo(current.row()); });
            });
    connect(MainTable.get(), &db::DataSet::currentChanged, this, [this](int row) {
        // Keeps the column the user was in. With no current cell the column is -1, which max turns
        // into 0. A negative row means there is no record to select.
        if (row >= 0 && DBGrid1->currentIndex().row() != row)
            DBGrid1->setCurrentIndex(DS_MainTable->index(row, std::max(0, DBGrid1->currentIndex().column())));
    });

    // The toolbar follows every open, post and delete of the main query.
    connect(MainTable.get(), &db::DataSet::opened, this, [this] { Ativa_Desativa_Botoes(); });
    connect(MainTable.get(), &db::DataSet::rowsChanged, this, [this] { Ativa_Desativa_Botoes(); });
    // Entering insert or edit does not change which actions apply, so only the return to Browse
    // refreshes the buttons.
    connect(MainTable.get(), &db::DataSet::stateChanged, this, [this](db::DataSet::State s) {
        if (s == db::DataSet::State::Browse)
            Ativa_Desativa_Botoes();
    });

    Q_Criterio_Filtro2 = novoConjuntoCriterios(this);
    // The screens built on this template may write the audit trail.
    shell::MarcaTelaListaCriada();
    // The query is not open yet, so this leaves B_Altera, B_Print and B_Exclui disabled until rows
    // arrive.
    Ativa_Desativa_Botoes();
}

// Closes the query while the grid still exists. MainTable also has this screen as its QObject
// parent; the unique_ptr deletes it first, which removes it from the parent's children, so it is
// not deleted twice.
TF_EntryGrid5::~TF_EntryGrid5() {
    if (MainTable)
        MainTable->close();
}

// Makes the focused control run its leave handling before an action starts. A focus in another
// window is left alone.
void TF_EntryGrid5::limpaFoco() {
    if (QWidget* focused = QApplication::focusWidget(); focused && focused->window() == this)
        focused->clearFocus();
}

void TF_EntryGrid5::B_NovoClick() {}
void TF_EntryGrid5::B_AlteraClick() {}
void TF_EntryGrid5::B_ExcluiClick() {}
void TF_EntryGrid5::B_LocalizaClick() { limpaFoco(); }
void TF_EntryGrid5::B_Pesquisa_PrincipalClick() {}
void TF_EntryGrid5::B_PrintClick() { limpaFoco(); }

// The buttons are decided first and the menu entries copy them, so the two cannot differ. For
// example, an open query with rows and NO_Delete set enables B_Altera and B_Print but not
// B_Exclui.
void TF_EntryGrid5::Ativa_Desativa_Botoes() {
    B_Novo->setEnabled(!NO_Insert);
    const bool rows = MainTable->active() && !MainTable->isEmpty();
    // NO_Update is not tested here: TF_DetailGrid5 reads that permission itself and opens the
    // record read-only.
    B_Altera->setEnabled(rows);
    B_Print->setEnabled(rows);
    B_Exclui->setEnabled(rows && !NO_Delete);
    Novo1->setEnabled(B_Novo->isEnabled());
    Altera1->setEnabled(B_Altera->isEnabled());
    Exclui1->setEnabled(B_Exclui->isEnabled());
    Imprime1->setEnabled(B_Print->isEnabled());
}

void TF_EntryGrid5::showEvent(QShowEvent* event) {
    TF_Global_Form5::showEvent(event);
    // Restoring a minimised window is not a new showing.
    if (!event->spontaneous())
        ui::guarded([this] { FormShow(); });
}

void TF_EntryGrid5::FormShow() {
    // Opened again with its own columns when it is closed, so that B_FiltroClick has a set to copy
    // from and to.
    if (Q_Criterio_Filtro2 && !Q_Criterio_Filtro2->active())
        Q_Criterio_Filtro2->openLocal(Q_Criterio_Filtro2->columns());
    // Lets waiting events, such as the window's first paint, be handled before the query holds up
    // the interface.
    QCoreApplication::processEvents();
    const Permissoes p = LePermissoes();
    NO_Insert = p.NO_Insert;
    NO_Update = p.NO_Update;
    NO_Delete = p.NO_Delete;
    // A screen that has no SQL text yet is left closed. Otherwise closing and opening runs the
    // query again, so each new showing reads the current rows.
    if (!MainTable->sql().join(QString()).trimmed().isEmpty()) {
        MainTable->close();
        MainTable->open();
    }
    // Opening the query already refreshes the buttons through its signal; this call covers the
    // case without SQL, where only the permissions changed.
    Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::closeEvent(QCloseEvent* event) {
    TF_Global_Form5::closeEvent(event);
    // The base class may refuse the close; the screen then stays in use and its filter criteria
    // must survive.
    if (event->isAccepted() && Q_Criterio_Filtro2) {
        // Closed, but keeping its columns for the next showing.
        const QVector<db::Column> columns = Q_Criterio_Filtro2->columns();
        Q_Criterio_Filtro2->openLocal(columns);
    }
}

void TF_EntryGrid5::keyPressEvent(QKeyEvent* event) {
    // A list screen closes by "&Sair" (Alt+F4), not by Esc.
    if (event->key() == Qt::Key_Escape)
        return;
    TF_Global_Form5::keyPressEvent(event);
}

void TF_EntryGrid5::B_FiltroClick() {
    // The dialog goes when this ends, also when a step fails.
    std::unique_ptr<TF_FiltroGlobal2> dialog(new TF_FiltroGlobal2(this));
    F_FiltroGlobal2 = dialog.get();
    // The dialog works on a copy, starting from the criteria of the last confirmed filter. They
    // are copied back only on confirmation, so cancelling leaves the stored ones as they were.
    copiaCriterios(*Q_Criterio_Filtro2, *dialog->Q_Criterio);
    dialog->Filtro(*MainTable);
    if (dialog->confirmado())
        copiaCriterios(*dialog->Q_Criterio, *Q_Criterio_Filtro2);
}

} // namespace qelta::framework
