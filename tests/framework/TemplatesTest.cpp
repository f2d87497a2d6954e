/*
 * Drives a list screen and its modal editor through simulated clicks and keys, then checks the
 * result in the widgets, the dataset and the database. The fixture answers modal windows itself: a
 * click that opens the editor runs the script held in roteiro and returns once the editor is
 * hidden. A test therefore sets roteiro before the click and puts its checks on the outcome after
 * it. Error windows do not fail a test by themselves; their text gathers in erros, which the tests
 * inspect. Rows and restrictions are written by SQL directly, so this happens before a screen is
 * built or is followed by a refresh.
 */
#include "../shell/ShellFixture.h"
#include "WidgetDriving.h"
#include "ExampleScreens.h"
#include "platform/db/DbError.h"
#include "shell/CommonRoutines.h"
#include "shell/DataModuleLibrary.h"
#include "shell/Erro.h"
#include "shell/Library.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

using namespace qelta;
using test::digita;
using test::mostra;
using namespace qelta::framework;
using test::TF_FamiliaDetalhe;
using test::TF_Familias;

// Holds the state shared between a test body and the modal handler. The handler captures this, so
// script, collected errors and queued answers can be changed between two openings of the editor.
class TemplatesTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A skip raised in the base SetUp only returns from that function, so it has to be tested
        // here before going on with the setup.
        if (IsSkipped())
            return;
        // The editor runs the given script when shown; errors shown on top are collected.
        messages.onModal = [this](QWidget& w) {
            // Error windows must be sorted out first, because the cast below takes whatever
            // remains to be the family editor. A test that opens another kind of modal window
            // needs its own branch here.
            if (auto* e = dynamic_cast<shell::TF_Erro*>(&w)) {
                erros << e->Memo1->toPlainText();
                return 0;
            }
            auto& editor = static_cast<TF_FamiliaDetalhe&>(w);
            mostra(editor);
            // The script stays set until it is replaced, so it runs again at each opening.
            // Whatever it captures by reference must still be alive at that moment.
            if (roteiro)
                roteiro(editor);
            // A script may leave the editor open and rely on this click to close it. If the record
            // has unsaved changes the click raises the save question, so the script has to queue
            // the answer in messages.answers beforehand.
            if (editor.isVisible())
                editor.B_Sair->click();
            if (editor.isVisible())
                visivelAoFim = true;
            // Hides the editor even when it refused to close, so that one opening cannot leave a
            // window on screen for the next.
            editor.hide();
            return editor.result();
        };
    }
    void restringe(const char* column) {
        // A column name cannot be a bound parameter, so it is spliced into the text and must be a
        // fixed literal such as NO_DELETE; the user is bound normally. The tests call this before
        // building the list screen whose rights they check.
        conn().execute(QString("INSERT INTO QELTA.USUARIO_RESTRICAO (USUARIO, %1) VALUES (:u, 1)").arg(column),
                       {{"u", shell::UsuarioAtual()}});
    }
    // Counts in the database over the test's connection, not in the screen's dataset, so rows of a
    // transaction still open on that connection are included.
    int familias() { return conn().execute("SELECT COUNT(*) FROM QELTA_PCP.FAMILIA").scalar().toInt(); }
    // The caller picks the id, which must be unused in the table; the average weight is the same
    // 12.5 for each row.
    void insereFamilia(int id, const char* code, const char* name) {
        conn().execute("INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, PESO_MEDIO) "
                       "VALUES (:i, :c, :d, 12.5)",
                       {{"i", id}, {"c", code}, {"d", name}});
    }

    std::function<void(TF_FamiliaDetalhe&)> roteiro;
    QStringList erros;
    bool visivelAoFim = false;
};
// Value-parameterized tests need an instantiation to supply their parameter; here it is the
// backend that GetParam() returns.
QELTA_BOTH_BACKENDS(TemplatesTest);

TEST_P(TemplatesTest, ButtonsFollowRowsAndPermissions) {
    for (const bool semExclusao : {false, true}) {
        // The second pass must start from an empty table again, otherwise the checks for disabled
        // buttons would meet the row saved by the first pass, and the count of 1 would become 2.
        conn().execute("DELETE FROM QELTA_PCP.FAMILIA");
        conn().execute("DELETE FROM QELTA.USUARIO_RESTRICAO");
        if (semExclusao)
            restringe("NO_DELETE");
        TF_Familias lista;
        mostra(lista);
        EXPECT_TRUE(lista.B_Novo->isEnabled());
        EXPECT_FALSE(lista.B_Altera->isEnabled());
        EXPECT_FALSE(lista.B_Exclui->isEnabled());
        EXPECT_FALSE(lista.B_Print->isEnabled());
        EXPECT_FALSE(lista.Altera1->isEnabled());
        EXPECT_FALSE(lista.botaoVisivel(lista.B_Pesquisa_Principal));

        roteiro = [](TF_FamiliaDetalhe& d) {
            digita(d.E_Codigo, "BOV");
            digita(d.E_Descricao, "Bovinos");
            // Typed with a dot for thousands and a comma for decimals: "1.234,5" has to reach the
            // database as 1234.5 and come back in the grid as "1.234,500", with three decimals.
            digita(d.E_Peso, "1.234,5");
            d.B_Grava->click();
        };
        lista.B_Novo->click();
        EXPECT_EQ(familias(), 1);
        EXPECT_EQ(conn().execute("SELECT PESO_MEDIO FROM QELTA_PCP.FAMILIA").scalar().toDouble(), 1234.5);
        EXPECT_TRUE(lista.B_Altera->isEnabled());
        EXPECT_TRUE(lista.B_Print->isEnabled());
        EXPECT_TRUE(lista.Imprime1->isEnabled());
        // Delete is the only button whose state differs between the passes: enabled once a row
        // exists in the first, still disabled under NO_DELETE in the second.
        EXPECT_EQ(lista.B_Exclui->isEnabled(), !semExclusao);
        EXPECT_EQ(lista.Exclui1->isEnabled(), !semExclusao);
        EXPECT_EQ(lista.DS_MainTable->index(0, 3).data().toString(), "1.234,500");
        EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
    }
}

TEST_P(TemplatesTest, NoInsertDisablesNewAndItsShortcut) {
    restringe("NO_INSERT");
    TF_Familias lista;
    mostra(lista);
    EXPECT_FALSE(lista.B_Novo->isEnabled());
    EXPECT_FALSE(lista.Novo1->isEnabled());
    lista.DBGrid1->setFocus();
    QTest::keyClick(lista.DBGrid1, Qt::Key_Insert);
    // An empty list of modal windows proves that the key opened nothing, which the disabled state
    // alone would not show.
    EXPECT_TRUE(messages.modalWindows.isEmpty());

    // With the right, the same key opens the editor.
    conn().execute("DELETE FROM QELTA.USUARIO_RESTRICAO");
    TF_Familias outra;
    mostra(outra);
    outra.DBGrid1->setFocus();
    QTest::keyClick(outra.DBGrid1, Qt::Key_Insert);
    // Compares the whole list, so it also confirms that the earlier key press on the restricted
    // screen added no window.
    EXPECT_EQ(messages.modalWindows, QStringList{"Família"});
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

TEST_P(TemplatesTest, ReadOnlyEditorWithoutUpdateRightAndItsUndo) {
    insereFamilia(1, "SUI", "Suínos");
    restringe("NO_UPDATE");
    TF_Familias lista;
    mostra(lista);
    EXPECT_TRUE(lista.B_Altera->isEnabled()); // the editor opens, read-only
    // Counts openings of the editor. It also guards the checks inside the script, which would pass
    // unnoticed if the editor never opened.
    int chamadasOnShow = 0;
    lista.Detalhe->OnShow = [&] { ++chamadasOnShow; };
    roteiro = [&](TF_FamiliaDetalhe& d) {
        EXPECT_FALSE(d.B_Novo->isEnabled());
        EXPECT_FALSE(d.B_Grava->isEnabled());
        EXPECT_FALSE(d.Grava1->isEnabled());
        EXPECT_FALSE(d.Adiciona1->isEnabled());
        EXPECT_TRUE(d.B_Sair->isEnabled());
        EXPECT_TRUE(d.Sair1->isEnabled());
        EXPECT_EQ(d.Itens->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(d.E_Descricao->text(), QString::fromUtf8("Suínos"));
        // Typing changes nothing and closing asks nothing.
        digita(d.E_Descricao, "Outro");
    };
    lista.B_Altera->click();
    EXPECT_EQ(chamadasOnShow, 1);
    // The handler clicks B_Sair after the script; no message may appear, since the typed text
    // never became a change.
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(conn().execute("SELECT DESCRICAO FROM QELTA_PCP.FAMILIA").scalar().toString(), QString::fromUtf8("Suínos"));
    EXPECT_EQ(lista.MainTable->state(), db::DataSet::State::Browse);

    // Twice in a row, then a new record: everything comes back as it was.
    lista.B_Altera->click();
    // NO_UPDATE limits existing records only. The same editor object was read-only a moment ago,
    // so this checks that buttons, menu actions and the grid's edit triggers are all restored for
    // a new record.
    roteiro = [&](TF_FamiliaDetalhe& d) {
        EXPECT_TRUE(d.B_Novo->isEnabled());
        EXPECT_TRUE(d.B_Grava->isEnabled());
        EXPECT_TRUE(d.Grava1->isEnabled());
        EXPECT_TRUE(d.Adiciona1->isEnabled());
        EXPECT_EQ(d.Itens->editTriggers(), QAbstractItemView::DoubleClicked);
    };
    lista.B_Novo->click();
    // One opening before, one repeated with the read-only script, and one for the new record: 1 +
    // 1 + 1 = 3.
    EXPECT_EQ(chamadasOnShow, 3);
    EXPECT_EQ(familias(), 1);
}

TEST_P(TemplatesTest, EnterMovesThroughFieldsAndGridColumns) {
    TF_Familias lista;
    mostra(lista);
    roteiro = [](TF_FamiliaDetalhe& d) {
        d.E_Codigo->setFocus();
        QTest::keyClick(d.E_Codigo, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), d.E_Descricao);
        // A multi-line text of an editor keeps its Enter.
        d.Observacao->setFocus();
        QTest::keyClicks(d.Observacao, "a");
        QTest::keyClick(d.Observacao, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), d.Observacao);
        EXPECT_EQ(d.Observacao->toPlainText(), "a\n");
    };
    lista.B_Novo->click();

    // On the list screen: the grid's last column goes back to the first one, same row.
    insereFamilia(1, "A", "Um");
    insereFamilia(2, "B", "Dois");
    // The rows were inserted by SQL behind the dataset's back, so the open list has to be
    // refreshed to show them.
    lista.MainTable->refresh();
    mostra(lista);
    QTableView* grid = lista.DBGrid1;
    grid->setFocus();
    // Starts at row 1, column 2: the first Enter goes to column 3, the last one, and the second
    // wraps to column 0 while staying on row 1.
    grid->setCurrentIndex(lista.DS_MainTable->index(1, 2));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex().column(), 3);
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_EQ(grid->currentIndex(), lista.DS_MainTable->index(1, 0));
}

TEST_P(TemplatesTest, DetailGridKeysRunTheSecondMenu) {
    TF_Familias lista;
    mostra(lista);
    roteiro = [](TF_FamiliaDetalhe& d) {
        d.Itens->setFocus();
        QTest::keyClick(d.Itens, Qt::Key_Insert); // the grid's "&Adiciona", not the screen's "&Novo"
        // Both menus react to the same key, so this counter is what tells them apart: it grows
        // only if the detail grid's action ran.
        EXPECT_EQ(d.adicionados, 1);
        EXPECT_EQ(d.MainTable->state(), db::DataSet::State::Insert);
    };
    lista.B_Novo->click();
    EXPECT_EQ(familias(), 0);
}

TEST_P(TemplatesTest, AFailedSaveKeepsTheEditorAndTheDatabase) {
    insereFamilia(1, "SUI", "Suínos");
    // The two cases fail on either side of the write: an empty description is refused by the
    // database itself, while the throwing OnCommit fails with the row already written, so that row
    // must be undone.
    struct Case {
        const char* name;
        const char* descricao;
        bool onCommitFalha;
    } cases[] = {
        {"refused by the database", "", false},
        {"a later step fails after the row was written", "Aves", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would keep the first case's error, making the count
        // of 1 below fail in the second.
        erros.clear();
        TF_Familias lista;
        mostra(lista);
        if (c.onCommitFalha)
            lista.Detalhe->OnCommit = [](bool) { throw db::UserError("Falha depois da gravação"); };
        roteiro = [&](TF_FamiliaDetalhe& d) {
            digita(d.E_Codigo, "AVE");
            digita(d.E_Descricao, c.descricao);
            d.B_Grava->click();
            EXPECT_TRUE(d.isVisible());
            // The record was opened as new, yet after the failed save the dataset is in Edit, with
            // the typed code kept in both the control and the field so the user can correct it and
            // try again.
            EXPECT_EQ(d.MainTable->state(), db::DataSet::State::Edit);
            EXPECT_EQ(d.E_Codigo->text(), "AVE");
            EXPECT_EQ(d.MainTable->fieldByName("CODIGO_FAMILIA").asString(), "AVE");
            EXPECT_FALSE(d.MainTable->connection().inTransaction());
            messages.answers = {ui::No}; // leave without saving
        };
        lista.B_Novo->click();
        EXPECT_EQ(erros.size(), 1);
        // Only the row inserted at the start may remain; the next checks require the list's
        // dataset to have dropped the abandoned record too, with nothing left waiting to be
        // written.
        EXPECT_EQ(familias(), 1);
        EXPECT_EQ(lista.MainTable->recordCount(), 1);
        EXPECT_FALSE(lista.MainTable->hasPendingUpdates());
    }
}

// An editor opened inside someone else's unit of work saves into it: its save never commits
// the caller's transaction, and the caller's rollback takes the editor's row with it.
TEST_P(TemplatesTest, AnEditorSavingInsideACallersTransactionLeavesItToTheCaller) {
    insereFamilia(1, "SUI", "Suínos");
    TF_Familias lista;
    mostra(lista);
    roteiro = [&](TF_FamiliaDetalhe& d) {
        digita(d.E_Codigo, "AVE");
        digita(d.E_Descricao, "Aves");
        d.B_Grava->click();
        EXPECT_TRUE(d.MainTable->connection().inTransaction()); // still the caller's
    };
    {
        db::Transaction caller(conn());
        // A change made by the caller before the editor opens. It must vanish together with the
        // editor's row, which shows that both belonged to one transaction.
        conn().execute("UPDATE QELTA_PCP.FAMILIA SET DESCRICAO = 'Mudada' WHERE ID_FAMILIA = 1");
        lista.B_Novo->click();
        EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
        // The count runs inside the open transaction and so sees the uncommitted row: 2 here, 1
        // again after the rollback.
        EXPECT_EQ(familias(), 2);
    } // the caller gives up
    EXPECT_EQ(familias(), 1);
    EXPECT_EQ(conn().execute("SELECT DESCRICAO FROM QELTA_PCP.FAMILIA").scalar().toString(), QString::fromUtf8("Suínos"));
}

TEST_P(TemplatesTest, ClosingAnEditedRecordAsksFirst) {
    insereFamilia(1, "SUI", "Suínos");
    TF_Familias lista;
    mostra(lista);
    // Opens the editor, changes the description, cancels the first close, answers the second with
    // resposta, and returns the description then stored in the database.
    const auto edita = [&](int resposta) {
        roteiro = [resposta, this](TF_FamiliaDetalhe& d) {
            digita(d.E_Descricao, "Suínos II");
            messages.answers = {ui::Cancel};
            d.B_Sair->click();
            EXPECT_TRUE(d.isVisible()); // Cancel keeps the editor and its changes
            EXPECT_EQ(d.E_Descricao->text(), QString::fromUtf8("Suínos II"));
            EXPECT_EQ(d.MainTable->state(), db::DataSet::State::Edit);
            messages.answers = {resposta};
            d.B_Sair->click();
            EXPECT_FALSE(d.isVisible());
        };
        // Each call raises two questions, one per close. Without clearing, the second call would
        // count four.
        messages.shown.clear();
        lista.B_Altera->click();
        EXPECT_EQ(messages.shown.size(), 2);
        EXPECT_EQ(messages.shown.value(0).text, "Dados alterados. Deseja gravar o registro?");
        EXPECT_EQ(messages.shown.value(0).buttons, ui::Yes | ui::No | ui::Cancel);
        return conn().execute("SELECT DESCRICAO FROM QELTA_PCP.FAMILIA").scalar().toString();
    };
    // The refusal has to come first: it leaves the stored text as it was, so the following call
    // again starts from a real change.
    EXPECT_EQ(edita(ui::No), QString::fromUtf8("Suínos"));
    EXPECT_EQ(lista.MainTable->fieldByName("DESCRICAO").asString(), QString::fromUtf8("Suínos"));
    EXPECT_EQ(edita(ui::Yes), QString::fromUtf8("Suínos II"));
    EXPECT_FALSE(lista.MainTable->hasPendingUpdates());
}

TEST_P(TemplatesTest, NewSavesAndStartsTheNextRecord) {
    TF_Familias lista;
    mostra(lista);
    roteiro = [](TF_FamiliaDetalhe& d) {
        digita(d.E_Codigo, "A");
        digita(d.E_Descricao, "Um");
        // New inside the editor first saves the current record and then starts an empty one. The
        // second record is saved through the menu action, so both routes to saving are covered.
        d.B_Novo->click();
        EXPECT_EQ(d.MainTable->state(), db::DataSet::State::Insert);
        EXPECT_EQ(d.E_Codigo->text(), "");
        digita(d.E_Codigo, "B");
        digita(d.E_Descricao, "Dois");
        d.Grava1->trigger();
    };
    lista.B_Novo->click();
    EXPECT_EQ(familias(), 2);
    EXPECT_EQ(lista.MainTable->recordCount(), 2);
}

TEST_P(TemplatesTest, DeleteAsksAndAFailureBringsTheRowBack) {
    insereFamilia(1, "A", "Um");
    insereFamilia(2, "B", "Dois");
    TF_Familias lista;
    mostra(lista);
    messages.answers = {ui::No};
    lista.B_Exclui->click();
    EXPECT_EQ(messages.shown.last().text, "Deseja excluir registro?");
    EXPECT_EQ(familias(), 2);

    // The hook receives whether the commit belongs to a deletion, and throws only in that case.
    lista.Detalhe->OnCommit = [](bool deleting) {
        if (deleting)
            throw db::UserError("Exclusão recusada");
    };
    lista.MainTable->first();
    // Calls the routine directly instead of clicking, so that the exception reaches the test. The
    // dataset was placed on the first row beforehand, which lets the checks below confirm that "A"
    // is back and current.
    EXPECT_THROW(lista.Detalhe->ExcluiRegistro(*lista.MainTable, false, ui::Yes), db::UserError);
    EXPECT_EQ(familias(), 2);
    EXPECT_EQ(lista.MainTable->recordCount(), 2);
    EXPECT_EQ(lista.MainTable->fieldByName("CODIGO_FAMILIA").asString(), "A");
    EXPECT_FALSE(conn().inTransaction());

    // With the hook removed the same call succeeds, showing that the earlier failure left the
    // dataset usable.
    lista.Detalhe->OnCommit = nullptr;
    EXPECT_TRUE(lista.Detalhe->ExcluiRegistro(*lista.MainTable, false, ui::Yes));
    EXPECT_EQ(familias(), 1);
    EXPECT_EQ(lista.MainTable->recordCount(), 1);
}

TEST_P(TemplatesTest, CaptionsFollowTheLanguageInOpenScreens) {
    TF_Familias lista;
    mostra(lista);
    auto& idioma = shell::DataModule_Library->siLangDispatcher_Main;
    const struct {
        int language;
        const char* novo;
        const char* localiza;
        const char* sair;
        const char* pergunta;
    } cases[] = {
        {3, "&New", "&Find", "E&xit", "Do you delete record?"},
        {2, "&Nuevo", "En&contra", "&Salir", "Desea borrar el registro?"},
        {1, "&Novo", "&Localiza", "&Sair", "Deseja excluir registro?"},
    };
    // The screen stays open while the language changes, so its captions must update in place; the
    // editor's must as well, although it has not been opened.
    for (const auto& c : cases) {
        idioma.setActive(c.language);
        EXPECT_EQ(lista.B_Novo->text(), QString::fromUtf8(c.novo));
        EXPECT_EQ(lista.Novo1->text(), QString::fromUtf8(c.novo));
        EXPECT_EQ(lista.B_Localiza->text(), QString::fromUtf8(c.localiza));
        EXPECT_EQ(lista.B_Sair->text(), QString::fromUtf8(c.sair));
        EXPECT_EQ(lista.Detalhe->B_Sair->text(), QString::fromUtf8(c.sair));
        EXPECT_EQ(lista.B_Pesquisa_Principal->text(), "&Pesquisa"); // no translation
        EXPECT_EQ(lista.B_Novo->toolTip(), "Cria um novo registro");  // hints stay Portuguese
        EXPECT_EQ(TF_FamiliaDetalhe::IDS_0(), QString::fromUtf8(c.pergunta));
    }
    // A screen opened later starts in the active language.
    idioma.setActive(3);
    // Never shown on purpose: the caption has to be right as soon as the screen is constructed.
    TF_Familias depois;
    EXPECT_EQ(depois.B_Filtro->text(), "&Filter");
    // The dispatcher is not local to this test, so the language is put back to 1. The checks above
    // are non-fatal, so this line runs even when one of them fails.
    idioma.setActive(1);
}

TEST_P(TemplatesTest, Screenshot) {
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "one picture is enough";
    const char* rows[][2] = {{"AVE", "Aves"}, {"BOV", "Bovinos"}, {"SUI", "Suínos"}, {"OVI", "Ovinos"}};
    int id = 0;
    for (const auto& r : rows)
        insereFamilia(++id, r[0], r[1]);
    // Saving a picture does not create missing folders, so the directory must exist first.
    QDir().mkpath(QELTA_SCREENSHOT_DIR);
    TF_Familias lista;
    lista.resize(760, 420);
    mostra(lista);
    lista.DBGrid1->resizeColumnsToContents();
    lista.DBGrid1->horizontalHeader()->setStretchLastSection(true);
    EXPECT_TRUE(lista.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/lista-familias.png"));
    roteiro = [](TF_FamiliaDetalhe& d) {
        // The picture is taken inside the script because the editor is visible only while the
        // handler runs.
        EXPECT_TRUE(d.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/detalhe-familia.png"));
    };
    lista.B_Altera->click();
}
