/*
 * Drives the production order editor, its tabs and its dialogs as a user would, and checks the
 * messages shown, the state of the widgets and the rows left in the database. The fixture seeds
 * the tables and installs one handler for modal windows. A test stores a script, then opens the
 * editor from the board; the handler shows the window, runs the script inside the modal call and
 * closes what is still open. Scripts put their replies in messages.answers before the click that
 * asks. Error dialogs are collected in erros rather than failing at once, so the tests check that
 * list themselves, usually as their last step.
 */
#include "../../shell/ShellFixture.h"
#include "ImpressoraTeste.h"
#include "WidgetDriving.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/server/ServerCode.h"
#include "framework/PesquisaGlobal5.h"
#include "scheduling/screens/AbaBeneficiamento.h"
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/screens/AbaItens.h"
#include "scheduling/screens/AbaMateriaPrima.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheItem.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheTara.h"
#include "shell/CommonRoutines.h"
#include "shell/Erro.h"
#include "shell/TextRoutines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

using namespace qelta;
using scheduling::TF_ProgramacaoOrdemProducao;
using test::digita;
using test::mostra;
using Editor = scheduling::TF_ProgramacaoOrdemProducaoDetalhe;
using Permissao = scheduling::TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao;

namespace {

// Runs the editor's pending field-exit check directly. A refused value can end in db::Abort, which
// is swallowed here so the script can go on to look at the message and the cleared column; other
// exceptions still escape and fail the test.
void sai(Editor& e) {
    try {
        e.ExecutaOnExit();
    } catch (const db::Abort&) {
    }
}

// A widget added to a QToolBar is shown and hidden through the action that wraps it, so the
// action's visibility is the answer, not the button's own. A button that is not on the bar and one
// whose action is hidden both give false.
bool naBarra(QToolBar* bar, QWidget* button) {
    for (QAction* a : bar->actions())
        if (bar->widgetForAction(a) == button)
            return a->isVisible();
    return false;
}

} // namespace

// Shared ground for the editor tests: seed data, the handler that plays the user in modal windows,
// and helpers to store an order, open the board and read back columns. The handler reads roteiro,
// pesquisa, usuario and senha at the moment a window opens, so a test must set them before the
// click that opens it.
class EditorTest : public test::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A skip in the base set-up does not end this method by itself. Without the return, the
        // statements below would run on a fixture that was not prepared.
        if (IsSkipped())
            return;
        const QString user = shell::UsuarioAtual();
        conn().executeScript(
            "INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, UTILIZA_WF_PRODUCAO, VERSAO_CONTROLE_ESTOQUE) VALUES "
            "(1, 0, 2);"
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Filial');"
            "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, PESAGEM, "
            "OPERACAO_PRODUCAO, OPERACAO_REPROCESSO, OPERACAO_RECLASSIFICACAO) VALUES (1, 1, 'A DESOSSA', 1, "
            "'D', 1, 1, 1, 1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (3, 1, 'C DESATIVADA', 0, 'D');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (4, 1, 'D SEM USUARIO', 1, 'D');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, PESAGEM, "
            "OPERACAO_RECLASSIFICACAO) VALUES (5, 1, 'E RECLASSIFICA', 1, 'D', 1, 1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "OPERACAO_PRODUCAO) VALUES (6, 1, 'F TENDAL', 1, 'T', 1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "OPERACAO_PRODUCAO) VALUES (7, 1, 'G MIUDOS', 1, 'M', 1);"
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA, FINALIZA_ORDEM_AUTOMATICO, "
            "USA_ORDEM_PRODUCAO_GENERICA, CERTIFICADO_RECEPCAO_ETIQUETA) VALUES (1, 1, 1, 0, 1);"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, PESO_MEDIO, "
            "RENDIMENTO_TOTAL, ATIVO, "
            "TIPO_PROCESSO) VALUES (7, 'BOI', 'Bovinos', 250, 60, 1, 'D');"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO, TIPO_PROCESSO) "
            "VALUES (8, 'VEL', 'Vitelos', 0, 'D');"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, ATIVO, TIPO_PROCESSO) "
            "VALUES (9, 'MIU', 'Miudos', 1, 'M');"
            "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, NOME, CODIGO_ENTIDADE) VALUES (30, 'Fornecedor "
            "Sul', 300);"
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
            "ID_ENTIDADE_FORNECEDOR) "
            "VALUES (40, 1, 30);"
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
            "ID_ENTIDADE_FORNECEDOR) "
            "VALUES (41, 2, 30);"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('CHEFE', "
            "'L');"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('GERENTE', "
            "'A');"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('DESFAZ', "
            "'D');");
        for (int line : {1, 3, 5, 6, 7})
            conn().execute(
                "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (:l, :u)",
                {{"l", line}, {"u", user}});
        server::call(conn(), "QELTA.PKG_QELTA.SET_EMPRESA", {1});
        // Autentica is a static member, so replacing it affects each permission dialog opened
        // afterwards; the previous function is kept for TearDown. The replacement accepts any
        // non-empty user with the password "segredo", which leaves the stored permission type as
        // the thing that decides between the seeded users.
        autenticaAntes = Permissao::Autentica;
        Permissao::Autentica = [](const QString& u, const QString& p) {
            return !u.isEmpty() && p == "segredo";
        };
        // The handler's return value becomes the outcome of the modal call. The window types are
        // tried in turn and the editor comes last, cast by reference: a dialog that none of the
        // branches knows raises std::bad_cast instead of being taken for an editor. Tests that
        // open further dialogs put their own handler in front of this one.
        messages.onModal = [this](QWidget& w) {
            if (auto* e = dynamic_cast<shell::TF_Erro*>(&w)) {
                // The error text is kept and the dialog dismissed with 0, so the code under test
                // carries on. The failure only surfaces when the test checks that erros is empty.
                erros << e->Memo1->toPlainText();
                return 0;
            }
            if (auto* p = dynamic_cast<Permissao*>(&w)) {
                mostra(*p);
                // The credentials are read when the dialog opens, so a test can change usuario and
                // senha between two openings without touching the handler.
                p->Edit1->setText(usuario);
                p->Edit2->setText(senha);
                p->SpeedButton2Click();
                if (p->isVisible())
                    p->SpeedButton1Click(); // a refused password: the user gives up
                p->hide();
                return p->result();
            }
            if (auto* p = dynamic_cast<framework::TPesquisaBase*>(&w)) {
                mostra(*p);
                // With no pesquisa installed, the search is closed with whatever result the dialog
                // starts with, and nothing is chosen.
                if (pesquisa)
                    pesquisa(*p);
                p->hide();
                return p->result();
            }
            auto& editor = dynamic_cast<Editor&>(w);
            mostra(editor);
            // The script runs while the caller is still inside its modal call. roteiro is not
            // cleared afterwards, so another opening runs the same script again unless the test
            // replaces it first.
            if (roteiro)
                roteiro(editor);
            // A script that did not save and close leaves through the exit button, as a user
            // would. With unsaved changes this raises a question, which is why such scripts end by
            // queuing ui::No.
            if (editor.isVisible())
                editor.B_Sair->click();
            editor.hide();
            return editor.result();
        };
    }
    void TearDown() override {
        // When the base set-up was skipped, autenticaAntes was not filled, and writing it back
        // would replace Autentica with an empty function.
        if (!IsSkipped())
            Permissao::Autentica = autenticaAntes;
        ShellTest::TearDown();
    }
    // Stores an order for company 1 straight in the table, without the editor's rules: family 7,
    // quantity 10, origin 'P', dated by the server's clock. The description is built from the id,
    // so order 1002 is "ORDEM 1002", which tests use to prove that a row was not changed. By
    // default the order is active, not released and of operation 'P'.
    void ordem(int id, int line, const char* situacao = "A", int liberado = 0, const char* operacao = "P") {
        conn().execute(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, ORIGEM, ID_FAMILIA, QUANTIDADE, LIBERADO, OPERACAO) "
            "VALUES (:id, 1, :l, :d, :dt, 1, :s, 'P', 7, 10, :lib, :op)",
            {{"id", id},
             {"l", line},
             {"d", QString("ORDEM %1").arg(id)},
             {"dt", db::naive(shell::DataHoraServidor().date())},
             {"s", situacao},
             {"lib", liberado},
             {"op", operacao}});
    }
    // Returns a visible board placed on the given line; the caller owns it and must keep it alive
    // while editors are open. The check is an EXPECT because an ASSERT cannot be used in a
    // function that returns a value, so a failed selection is reported but the board is still
    // handed back.
    std::unique_ptr<TF_ProgramacaoOrdemProducao> abre(int line) {
        auto board = std::make_unique<TF_ProgramacaoOrdemProducao>();
        board->show();
        QApplication::processEvents();
        EXPECT_TRUE(board->selecionaLinha(line));
        return board;
    }
    // Opens the editor on a stored order from the board.
    void altera(TF_ProgramacaoOrdemProducao& board, int id, std::function<void(Editor&)> script) {
        // A missing order ends only this helper, not the calling test: the script does not run and
        // the test goes on to its next statement. After direct SQL changes the board has to be
        // reloaded before an order can be located here.
        ASSERT_TRUE(board.MainTable->locate("ID_TABELA_PCP", id));
        roteiro = std::move(script);
        // The click returns only after the handler has run the script and hidden the editor, so
        // callers can read the database on the next line.
        board.B_AlteraClick();
    }
    // Reads one column of a stored order through the connection, independent of the editor's
    // dataset. The column name is pasted into the SQL and must be a literal from the test; the id
    // is bound.
    QVariant coluna(int id, const char* column) {
        return conn()
            .execute(QString("SELECT %1 FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = :id").arg(column),
                     {{"id", id}})
            .scalar();
    }
    // Counts release-history rows of an order. The condition is pasted into the SQL after the id:
    // the default "1 = 1" counts them all, while "LIBERADO = 1" counts releases and "LIBERADO = 0"
    // undos.
    int historico(int id, const char* where = "1 = 1") {
        return conn()
            .execute(
                QString(
                    "SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO WHERE ID_TABELA_PCP = :id AND %1")
                    .arg(where),
                {{"id", id}})
            .scalar()
            .toInt();
    }
    // Looks only at the newest message. An older one still in the list would satisfy a check just
    // as well, so tests clear messages.shown where the same text could be left over from a
    // previous step.
    QString ultimaMensagem() const {
        return messages.shown.isEmpty() ? QString() : messages.shown.last().text;
    }

    // Usually captures the test's local variables by reference, so it must not run after the test
    // body has ended.
    std::function<void(Editor&)> roteiro;
    std::function<void(framework::TPesquisaBase&)> pesquisa; // answers the search dialogs
    // Text of each error dialog that came up, in order; an empty list means that no unexpected
    // error was reported.
    QStringList erros;
    // Typed into the permission dialog at its next opening.
    QString usuario, senha;
    std::function<bool(const QString&, const QString&)> autenticaAntes;
};
QELTA_BOTH_BACKENDS(EditorTest);

// Takes one order through its life: created, saved, reopened with its key fields locked, and
// followed by a second order started from inside the editor.
TEST_P(EditorTest, NewOrderIsTypedSavedAndAlteredWithItsLineFixed) {
    auto board = abre(1);
    // Filled inside the script, because the key is assigned in the editor's dataset and the editor
    // is closed by the time the stored row is read.
    QVariant id;
    roteiro = [&](Editor& e) {
        EXPECT_EQ(e.windowTitle(), QString::fromUtf8("Detalhes Programação de Produção"));
        // A new order: operation, family and date are open; the line is the board's.
        EXPECT_TRUE(e.DBEdit6->isReadOnly());
        EXPECT_FALSE(e.b_linha->isEnabled());
        EXPECT_EQ(e.MainTable->fieldByName("ID_LINHA_PRODUCAO").value().toInt(), 1);
        EXPECT_TRUE(e.cxDBRadioGroup1->isEnabled());
        EXPECT_FALSE(e.DBEdit5->isReadOnly());
        EXPECT_EQ(e.MainTable->fieldByName("OPERACAO").asString(), "P"); // the first choice of the line
        EXPECT_EQ(e.cxDBRadioGroup1->count(), 3);
        EXPECT_TRUE(e.cxDBRadioGroup1->button(0)->isChecked());
        EXPECT_EQ(e.btnLiberarOP->text(), "&Liberar OP");
        EXPECT_FALSE(e.btnEncerrar->isEnabled());
        id = e.MainTable->fieldByName("ID_TABELA_PCP").value();
        digita(e.DBEdit3, "BOI");
        // Typed in lower case and expected in capitals, so this also covers the field's
        // conversion; the stored description is compared in capitals for the same reason.
        digita(e.DBEdit8, "ordem nova");
        EXPECT_EQ(e.DBEdit4->text(), "Bovinos");
        EXPECT_EQ(e.DBEdit8->text(), "ORDEM NOVA");
        e.B_Grava->click();
        EXPECT_FALSE(e.isVisible());
    };
    board->B_NovoClick();
    // Stops here when an error dialog came up, since id may then be unset and the column checks
    // below would only add noise. The collected texts are printed as the reason.
    ASSERT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
    const int op = id.toInt();
    EXPECT_EQ(coluna(op, "DESCRICAO").toString(), "ORDEM NOVA");
    EXPECT_EQ(coluna(op, "ID_FAMILIA").toDouble(), 7);
    EXPECT_EQ(coluna(op, "SITUACAO").toString(), "A");
    EXPECT_EQ(coluna(op, "OPERACAO").toString(), "P");
    // Opened now, by the server's clock.
    EXPECT_EQ(coluna(op, "DATA_ABERTURA").toDateTime().date(), shell::DataHoraServidor().date());

    altera(*board, op, [&](Editor& e) {
        // An existing order: its line, operation, date and (set) family are fixed.
        EXPECT_TRUE(e.DBEdit6->isReadOnly());
        EXPECT_FALSE(e.b_linha->isEnabled());
        EXPECT_FALSE(e.cxDBRadioGroup1->isEnabled());
        EXPECT_TRUE(e.DBEdit5->isReadOnly());
        EXPECT_TRUE(e.DBEdit3->isReadOnly());
        EXPECT_FALSE(e.b_familia->isEnabled());
        EXPECT_TRUE(e.btnEncerrar->isEnabled());
        digita(e.DBEdit8, "alterada");
        e.B_Grava->click();
    });
    // "alterada" was typed into the description, which stays open on an existing order while line,
    // operation, date and family are locked.
    EXPECT_EQ(coluna(op, "DESCRICAO").toString(), "ALTERADA");

    // "&Novo" in the editor saves and starts the next order on the same line; the operation
    // choice closes once an order is saved.
    roteiro = [&](Editor& e) {
        digita(e.DBEdit3, "BOI");
        digita(e.DBEdit8, "primeira");
        e.B_Novo->click();
        // Insert state right after the click shows that the first order has been posted and a new
        // record is already open, without leaving the editor.
        EXPECT_EQ(e.MainTable->state(), db::DataSet::State::Insert);
        EXPECT_TRUE(e.DBEdit6->isReadOnly());
        EXPECT_FALSE(e.b_linha->isEnabled());
        EXPECT_TRUE(e.cxDBRadioGroup1->isEnabled());
        // The field is set on the dataset and posted directly, not typed and saved with the
        // button, because saving with the button closes the editor and the locked state after the
        // post could not be seen.
        e.MainTable->fieldByName("CODIGO_FAMILIA") = "BOI";
        e.MainTable->post();
        EXPECT_FALSE(e.cxDBRadioGroup1->isEnabled());
        e.MainTable->edit();
        EXPECT_TRUE(e.DBEdit6->isReadOnly());
        EXPECT_FALSE(e.b_linha->isEnabled());
    };
    board->B_NovoClick();
    // Proves that the new-order button in the editor really stored the first order, and only once.
    EXPECT_EQ(conn()
                  .execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE DESCRICAO = 'PRIMEIRA'")
                  .scalar()
                  .toInt(),
              1);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// Types bad codes one after the other into the same unsaved order. Each must give its message and
// empty the column named in the table; after that, good codes must pass without any message.
TEST_P(EditorTest, HeaderChecksRefuseWithTheirMessages) {
    const struct Case {
        const char* field;
        const char* typed;
        const char* message;
        const char* cleared; // the column left empty
    } cases[] = {
        {"DBEdit3", "XYZ",
         "Atenção! Família de rendimento não cadastrada no Sistema, ou não pertence ao tipo de processo da "
         "linha de produção!",
         "ID_FAMILIA"},
        {"DBEdit3", "MIU", // a family of another process type
         "Atenção! Família de rendimento não cadastrada no Sistema, ou não pertence ao tipo de processo da "
         "linha de produção!",
         "CODIGO_FAMILIA"},
        {"DBEdit3", "VEL", "Atenção! Família Rendimento Inativa no sistema!", "CODIGO_FAMILIA"},
        {"DBEditRecepcao", "41",
         "Ordem de Recebimento não cadastrada ou não pertence a Empresa da Ordem de Produção!",
         "NOME_FORNECEDOR"},
    };
    auto board = abre(1);
    roteiro = [&](Editor& e) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.typed);
            // Puts valid values back before each case. Without this, a column emptied by the
            // previous case would still be null and the check for the cleared column would pass
            // even if the refusal did nothing.
            e.MainTable->fieldByName("ID_LINHA_PRODUCAO") = 1;
            e.MainTable->fieldByName("DESCRICAO_LINHA") = "A DESOSSA";
            e.MainTable->fieldByName("CODIGO_FAMILIA") = "BOI";
            e.MainTable->fieldByName("ID_FAMILIA") = 7;
            e.MainTable->fieldByName("NOME_FORNECEDOR") = "X";
            digita(e.findChild<QLineEdit*>(c.field), c.typed);
            sai(e);
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8(c.message));
            EXPECT_TRUE(e.MainTable->fieldByName(c.cleared).isNull());
        }
        // The reception refused keeps its number; one of the order's company names its supplier.
        EXPECT_EQ(e.MainTable->fieldByName("ID_RECEPCAO_PRODUTO").asFloat(), 41);
        // The message count is taken before the valid entries and compared after them: equal
        // counts mean that neither the reception nor the family raised a message.
        const int shown = int(messages.shown.size());
        digita(e.DBEditRecepcao, "40");
        sai(e);
        EXPECT_EQ(e.DBEditFornecedor->text(), "Fornecedor Sul");
        digita(e.DBEdit3, "BOI");
        sai(e);
        EXPECT_EQ(e.MainTable->fieldByName("ID_FAMILIA").asFloat(), 7);
        EXPECT_EQ(e.MainTable->fieldByName("PESO_TOTAL").asFloat(), 0); // no quantity yet
        EXPECT_EQ(messages.shown.size(), shown);
        // Answers the question asked on leaving, so the order is dropped; the count of zero below
        // shows that nothing typed here reached the table.
        messages.answers = {ui::No};
    };
    board->B_NovoClick();
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP").scalar().toInt(), 0);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// Follows one order through refused releases, a release, a refused and an accepted undo, a release
// from the board's button and two blocked undos. The history count is the thread: it grows by one
// with each change that succeeds and stays put on refusals.
TEST_P(EditorTest, ReleaseAndUndoNeedTheirPermissionAndLeaveAHistory) {
    ordem(1001, 1);
    auto board = abre(1);
    // Opens order 1001 and presses the release button with the given credentials and answer. It
    // clears the messages first, so what is in the list afterwards belongs to this attempt. The
    // answer is captured by value because the script stays in roteiro after this function has
    // returned.
    const auto libera = [&](const char* user, const char* password, int answer = ui::Yes) {
        usuario = user;
        senha = password;
        messages.shown.clear();
        altera(*board, 1001, [&, answer](Editor& e) {
            messages.answers = {answer};
            e.btnLiberarOP->click();
        });
    };
    // The last message tells how far each attempt got. With ui::No it is still the question
    // itself, so no password was judged. With a wrong password it is the editor's complaint after
    // the dialog was given up. DESFAZ has a good password but only permission 'D', so it is turned
    // away by type.
    const struct Case {
        const char* user;
        const char* password;
        int answer;
        const char* message;
    } refusals[] = {
        {"CHEFE", "segredo", ui::No,
         "Confirma a liberação da Programação dessa Ordem Produção para iniciar os processos de produção?"},
        {"CHEFE", "errada", ui::Yes, "ATENÇÃO! Informe usuário e senha corretamente!"},
        {"DESFAZ", "segredo", ui::Yes, "Usuário sem permissão para realizar a Liberação da Programação!"},
    };
    // libera clears the message list on each call, so the texts are gathered here to be searched
    // after the loop.
    QStringList mostradas;
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.message);
        libera(c.user, c.password, c.answer);
        mostradas << messages.texts();
        EXPECT_EQ(ultimaMensagem(), QString::fromUtf8(c.message));
        EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 0);
        EXPECT_EQ(historico(1001), 0);
    }
    // The dialog's own complaint about the wrong password comes before the editor's message, so it
    // is not the last one and has to be looked for among all the collected texts.
    EXPECT_TRUE(mostradas.contains(QString::fromUtf8("Senha e usuário não combinam !")));

    // Released: the order, its header and one history row.
    Editor* editor = board->F_ProgramacaoOrdemProducaoDetalhe;
    // Written in lower case although the permission row holds 'CHEFE': the release must be granted
    // all the same.
    usuario = "chefe";
    senha = "segredo";
    altera(*board, 1001, [&](Editor& e) {
        digita(e.DBEdit8, "liberada");
        e.btnLiberarOP->click();
        EXPECT_EQ(e.btnLiberarOP->text(), QString::fromUtf8("&Desfazer Liberação"));
        EXPECT_EQ(e.btnLiberarOP->toolTip(), QString::fromUtf8("Voltar OP para Digitação"));
        EXPECT_FALSE(e.B_Grava->isEnabled());
        EXPECT_TRUE(e.DBEdit8->isReadOnly());
        // The record stays in edit state although the fields are read-only and saving is disabled,
        // so the lock must be judged by the widgets and not by the dataset state.
        EXPECT_EQ(e.MainTable->state(), db::DataSet::State::Edit);
        EXPECT_EQ(e.MainTable->fieldByName("LIBERADO").asFloat(), 1);
    });
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 1);
    // The name stored is that of the signed-in user, not of "chefe", whose password allowed the
    // release. The history row below follows the same rule.
    EXPECT_EQ(coluna(1001, "USUARIO_LIBERADO").toString(), shell::UsuarioAtual());
    EXPECT_FALSE(coluna(1001, "DATA_LIBERADO").isNull());
    EXPECT_EQ(coluna(1001, "DESCRICAO").toString(), "LIBERADA"); // the header was saved with it
    EXPECT_EQ(historico(1001, "LIBERADO = 1"), 1);
    const auto row = conn().execute("SELECT USUARIO, ESTACAO_TRABALHO FROM QELTA_PCP.TABELA_PCP_LIBERACAO");
    EXPECT_EQ(row.value(0, "USUARIO").toString(), shell::UsuarioAtual());
    EXPECT_EQ(row.value(0, "ESTACAO_TRABALHO").toString(), shell::NomeComputador());

    // Undo: 'L' may not, 'A' may.
    libera("CHEFE", "segredo");
    EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("Usuário sem permissão para Desabilitar a Programação!"));
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 1);
    libera("GERENTE", "segredo");
    // The undo begins with its question, so the first message is checked here; the refused attempt
    // above is recognised by its last one.
    EXPECT_EQ(messages.shown.first().text,
              QString::fromUtf8("Confirma Desabilitar Programação dessa Ordem Produção?"));
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 0);
    EXPECT_TRUE(coluna(1001, "DATA_LIBERADO").isNull());
    EXPECT_TRUE(coluna(1001, "USUARIO_LIBERADO").isNull());
    // Undoing does not remove the release row; it adds one with LIBERADO = 0, which brings the
    // history to two rows.
    EXPECT_EQ(historico(1001, "LIBERADO = 0"), 1);

    // From the board's own button: no question and no permission dialog.
    messages.shown.clear();
    // Windows are recorded apart from messages, so both lists are cleared; otherwise the
    // permission dialogs opened earlier would still be listed and the check that none appeared
    // would fail.
    messages.modalWindows.clear();
    board->MainTable->locate("ID_TABELA_PCP", 1001);
    // The caption is set by hand before each direct call: "Liberar" here is followed by a release,
    // "Desfazer Liberação" in the loop below by an attempt to undo it.
    board->btnLiberarOP->setText("&Liberar OP");
    editor->btnLiberarOPClick(board->btnLiberarOP);
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_TRUE(messages.modalWindows.isEmpty());
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 1);
    // Three rows: the release, its undo and this second release.
    EXPECT_EQ(historico(1001), 3);

    // A closed or concluded order keeps its release.
    for (const char* change :
         {"DATA_FECHAMENTO = CURRENT_TIMESTAMP", "DATA_FECHAMENTO = NULL, SITUACAO = 'C'"}) {
        conn().execute(QString("UPDATE QELTA_PCP.TABELA_PCP SET %1").arg(change));
        // The row was changed behind the board's back, so it is searched again; the handler is
        // then given the order with its new state.
        board->B_LocalizaClick();
        board->MainTable->locate("ID_TABELA_PCP", 1001);
        board->btnLiberarOP->setText(QString::fromUtf8("&Desfazer Liberação"));
        editor->btnLiberarOPClick(board->btnLiberarOP);
        EXPECT_EQ(ultimaMensagem(),
                  QString::fromUtf8("Atenção! Operação não permitida a Ordem de Produção está ") +
                      (QString(change).contains("SITUACAO") ? "Encerrada" : "Fechada"));
        EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 1);
    }
    EXPECT_EQ(historico(1001), 3);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// An item without a sales order of its own produces for the order's: a slaughter destination
// that needs the slaughter date counts through either.
TEST_P(EditorTest, ReleaseWantsTheSlaughterDateAlsoThroughTheOrdersSalesOrder) {
    conn().executeScript("INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, DATA_ABATE) "
                         "VALUES (1, 'Exportação', 1);"
                         "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
                         "ID_DESTINO_ABATE) VALUES (50, 1, 1);");
    ordem(1001, 1);
    // The item carries no sales order while the order points to number 50, whose destination 1 has
    // DATA_ABATE = 1. The raw material row has no slaughter date, which is the one thing that
    // keeps the release from passing.
    conn().executeScript(
        "UPDATE QELTA_PCP.TABELA_PCP SET ID_ORDEM_VENDA = 50 WHERE ID_TABELA_PCP = 1001;"
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "SITUACAO) "
        "VALUES (1, 1001, 1, 'A');"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (1, 1001);");
    auto board = abre(1);
    usuario = "CHEFE";
    senha = "segredo";
    const auto libera = [&] {
        altera(*board, 1001, [&](Editor& e) {
            messages.answers = {ui::Yes};
            e.btnLiberarOP->click();
        });
    };
    libera();
    EXPECT_EQ(
        ultimaMensagem(),
        QString::fromUtf8(
            "Operação não realizada! Data Abate não foi informada na Matéria Prima. Por favor Verifique!"));
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 0);

    // Only the missing date is filled in between the two attempts, so the success of the second
    // one can be put down to it. The messages are cleared as well, to make the failure text show
    // just the second attempt.
    conn().execute("UPDATE QELTA_PCP.ORDEM_PRODUCAO SET DATA_ABATE = CURRENT_TIMESTAMP");
    messages.shown.clear();
    libera();
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 1) << messages.texts().join("\n").toStdString();
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// The destination of an item's sales order may count lots per order by weight: checked at the
// release whatever the answer to the question.
TEST_P(EditorTest, ReleaseChecksTheSalesOrderDestinationsOfTheItems) {
    conn().executeScript("INSERT INTO QELTA_PEC.DESTINO_ABATE (ID_DESTINO_ABATE, DESCRICAO, "
                         "CONTROLE_LOTE_POR_OP, QTDE_MAXIMA_KG_LOTE) "
                         "VALUES (2, 'Lote por OP', 1, 500);"
                         "INSERT INTO QELTA_VEN.ORDEM_VENDA (ID_ORDEM_VENDA, CODIGO_EMPRESA, "
                         "ID_DESTINO_ABATE) VALUES (60, 1, 2);");
    ordem(1001, 1);
    // The item is ordered in unit 'U', while the destination of sales order 60 limits lots by
    // weight; this mismatch is what the release must complain about.
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "SITUACAO, "
        "ID_ORDEM_VENDA, TIPO_UNIDADE_MEDIDA, QUANTIDADE_PRODUZIR) VALUES (1, 1001, 1, 'A', 60, 'U', 10)");
    auto board = abre(1);
    altera(*board, 1001, [&](Editor& e) {
        messages.answers = {ui::No};
        e.btnLiberarOP->click();
    });
    // The whole list is searched because the confirmation question may be among the messages too,
    // so the position of this one is not fixed.
    EXPECT_TRUE(messages.texts().contains(QString::fromUtf8(
        "Para esse Destino da Ordem de Venda, é necessário informar a quantidade a produzir por KG")));
    EXPECT_EQ(coluna(1001, "LIBERADO").toDouble(), 0);
}

// A shift ticked on the order reaches its items and raw material with the order's save, and
// only then: leaving without saving leaves them as they were.
TEST_P(EditorTest, ShiftsReachItemsAndRawMaterialWithTheSave) {
    conn().executeScript(
        "INSERT INTO QELTA_PCP.TURNO_PRODUCAO (ID_TURNO_PRODUCAO, DESCRICAO) VALUES (1, 'Manha');"
        "UPDATE QELTA_PCP.LINHA_PRODUCAO SET UTILIZA_TURNO_PRODUCAO = 1 WHERE ID_LINHA_PRODUCAO = 1;");
    ordem(1001, 1);
    conn().executeScript(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "SITUACAO) "
        "VALUES (1, 1001, 1, 'A');"
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (1, 1001);");
    // Adds the shift flag of the single item to that of the single raw material row: 0 means
    // neither has it, 2 both, 1 just one. Each inner select stands for one value, so the test must
    // keep exactly one row in each table.
    auto turnos = [&] {
        return conn()
            .execute("SELECT (SELECT COALESCE(TURNO1, 0) FROM QELTA_PCP.ITEM_TABELA_PCP) + "
                     "(SELECT COALESCE(TURNO1, 0) FROM QELTA_PCP.ORDEM_PRODUCAO)")
            .scalar()
            .toInt();
    };
    auto board = abre(1);
    altera(*board, 1001, [&](Editor& e) {
        ASSERT_TRUE(e.cbTurno[0]->isVisible());
        e.cbTurno[0]->click();
        EXPECT_EQ(turnos(), 0);      // nothing written before the save
        messages.answers = {ui::No}; // leave without saving
    });
    EXPECT_EQ(turnos(), 0);
    EXPECT_EQ(coluna(1001, "TURNO1").toInt(), 0);

    altera(*board, 1001, [&](Editor& e) {
        e.cbTurno[0]->click();
        e.Grava(); // as "Inclui Item" saves the header, the editor staying open
        EXPECT_EQ(turnos(), 2);
        // The items tab reads again what the save wrote.
        EXPECT_EQ(e.abaItens->Q_ItemTabelaPCP->fieldByName("TURNO1").asInteger(), 1);
        // Saved once: a later save of the header leaves the shifts of items and raw material
        // (changed meanwhile) alone.
        conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET TURNO1 = 0");
        // The save may leave the dataset browsing, and a field can be assigned only in edit or
        // insert state.
        if (e.MainTable->state() == db::DataSet::State::Browse)
            e.MainTable->edit();
        e.MainTable->fieldByName("DESCRICAO") = "OUTRA";
        e.B_Grava->click();
    });
    EXPECT_EQ(coluna(1001, "TURNO1").toInt(), 1);
    EXPECT_EQ(coluna(1001, "DESCRICAO").toString(), "OUTRA");
    // The item keeps the 0 written by hand and the raw material keeps its 1, so the sum is 1. A
    // sum of 2 would mean that the second save had written the shifts again.
    EXPECT_EQ(turnos(), 1);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

TEST_P(EditorTest, ReleasedConcludedAndCancelledOrdersAreReadOnly) {
    ordem(1001, 1, "A", 1);
    ordem(1002, 1, "C");
    ordem(1003, 1, "X");
    ordem(1004, 1, "P");
    // The closing button does not follow the editable flag. It is open for the released order 1001
    // and the concluded 1002, yet closed for the cancelled 1003 and also for the paused 1004,
    // which can otherwise be edited.
    const struct Case {
        int id;
        bool editable;
        bool closingButton;
    } cases[] = {{1001, false, true}, {1002, false, true}, {1003, false, false}, {1004, true, false}};
    auto board = abre(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        messages.shown.clear();
        altera(*board, c.id, [&](Editor& e) {
            EXPECT_EQ(e.B_Grava->isEnabled(), c.editable);
            EXPECT_EQ(e.B_Novo->isEnabled(), c.editable);
            EXPECT_EQ(e.DBEdit8->isReadOnly(), !c.editable);
            EXPECT_EQ(e.cbTurno[0]->isEnabled(), c.editable);
            EXPECT_EQ(e.DBEditRecepcao->isReadOnly(), !c.editable);
            EXPECT_FALSE(e.cxDBRadioGroup1->isEnabled());
            EXPECT_EQ(e.btnEncerrar->isEnabled(), c.closingButton);
            EXPECT_TRUE(e.btnLiberarOP->isEnabled());
            // Typed in all four cases: a read-only field must ignore it, while the paused order
            // takes it and so has a change to ask about on leaving.
            digita(e.DBEdit8, "mudou");
            // Needed by the paused order only; declining the save is what keeps its description at
            // "ORDEM 1004".
            messages.answers = {ui::No};
        });
        // A read-only order is left as it was and nothing is asked; a paused one stays paused.
        EXPECT_EQ(messages.shown.isEmpty(), !c.editable);
        EXPECT_EQ(coluna(c.id, "DESCRICAO").toString(), QString("ORDEM %1").arg(c.id));
    }
    EXPECT_EQ(coluna(1004, "SITUACAO").toString(), "P");
    // The button's caption is read after the last case, the paused order, whose window has already
    // been hidden.
    EXPECT_EQ(board->F_ProgramacaoOrdemProducaoDetalhe->btnEncerrar->text(),
              QString::fromUtf8("&Encerrar Produção"));
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// Reprocessing is 'R' in the operation column, and with the workflow switched on a new one starts
// in situation 'W' instead of 'A'. The test walks through all three operations in one editor, then
// compares a waiting order with an approved one, and finally turns the workflow off.
TEST_P(EditorTest, ReprocessingOrdersWaitForApproval) {
    conn().execute("UPDATE QELTA.CONFIG_QELTA SET UTILIZA_WF_PRODUCAO = 1");
    auto board = abre(1);
    QVariant id;
    roteiro = [&](Editor& e) {
        EXPECT_FALSE(e.DBMemo1->isVisible());
        e.cxDBRadioGroup1->button(1)->click(); // "Reprocesso"
        EXPECT_EQ(e.MainTable->fieldByName("SITUACAO").asString(), "W");
        EXPECT_TRUE(e.DBMemo1->isVisible());
        EXPECT_TRUE(e.DBMemo1->isEnabled());
        e.cxDBRadioGroup1->button(2)->click(); // "Reclassificação"
        EXPECT_EQ(e.MainTable->fieldByName("SITUACAO").asString(), "A");
        EXPECT_FALSE(e.DBMemo1->isVisible());
        const QTabWidget* tabs = e.PageControl1;
        EXPECT_EQ(tabs->tabText(tabs->indexOf(e.TabMateriaPrima)), "Origem");
        EXPECT_EQ(tabs->tabText(tabs->indexOf(e.TabItens)), "Destino");
        // Going back matters as much as going forward: the tab captions and the situation changed
        // by the other operations must return to those of production.
        e.cxDBRadioGroup1->button(0)->click(); // "Produção": a new production order is 'A'
        EXPECT_EQ(e.MainTable->fieldByName("SITUACAO").asString(), "A");
        EXPECT_EQ(tabs->tabText(tabs->indexOf(e.TabMateriaPrima)), QString::fromUtf8("&Matéria-Prima"));
        e.cxDBRadioGroup1->button(1)->click();
        e.DBMemo1->setFocus();
        e.DBMemo1->setPlainText("Produto devolvido");
        digita(e.DBEdit3, "BOI");
        id = e.MainTable->fieldByName("ID_TABELA_PCP").value();
        e.B_Grava->click();
    };
    board->B_NovoClick();
    ASSERT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
    EXPECT_EQ(coluna(id.toInt(), "SITUACAO").toString(), "W");
    EXPECT_EQ(coluna(id.toInt(), "OPERACAO").toString(), "R");
    EXPECT_EQ(coluna(id.toInt(), "JUSTIFICATIVA_REPROCESSO").toString(), "Produto devolvido");

    // Waiting, its justification can still change; once approved it is fixed. Opening an
    // order never changes its state.
    ordem(501, 1, "A", 0, "R");
    board->B_LocalizaClick();
    // The waiting order from above comes first and the approved one second. The flag is passed on
    // with an explicit capture, since names from a structured binding could not be captured
    // plainly before C++20.
    for (const auto& [op, editable] : {std::pair{id.toInt(), true}, std::pair{501, false}}) {
        altera(*board, op, [&, editable = editable](Editor& e) {
            EXPECT_TRUE(e.DBMemo1->isVisible());
            EXPECT_EQ(e.DBMemo1->isEnabled(), editable);
            // Approved, it also keeps its items and raw material.
            for (QWidget* b : std::initializer_list<QWidget*>{e.abaItens->b_addItem, e.abaItens->b_AlterarTara,
                                                               e.abaItens->b_delItem, e.abaMateriaPrima->b_addMateria,
                                                               e.abaMateriaPrima->b_delMateria})
                EXPECT_EQ(b->isEnabled(), editable) << b->objectName().toStdString();
            // Opening must not mark the record as changed; a situation rewritten while loading
            // would otherwise make leaving ask about a save and could send an approved order back
            // to waiting.
            EXPECT_FALSE(shell::RegistroAlterado(e.MainTable));
        });
    }
    EXPECT_EQ(coluna(id.toInt(), "SITUACAO").toString(), "W");

    // Without the workflow a new reprocessing order starts active.
    conn().execute("UPDATE QELTA.CONFIG_QELTA SET UTILIZA_WF_PRODUCAO = 0");
    roteiro = [&](Editor& e) {
        e.cxDBRadioGroup1->button(1)->click();
        EXPECT_EQ(e.MainTable->fieldByName("SITUACAO").asString(), "A");
        EXPECT_TRUE(e.DBMemo1->isEnabled());
        messages.answers = {ui::No};
    };
    board->B_NovoClick();

    // A line that offers reclassification only.
    ASSERT_TRUE(board->selecionaLinha(5));
    roteiro = [&](Editor& e) {
        EXPECT_EQ(e.cxDBRadioGroup1->count(), 1);
        EXPECT_EQ(e.MainTable->fieldByName("OPERACAO").asString(), "C");
        EXPECT_EQ(e.PageControl1->tabText(e.PageControl1->indexOf(e.TabItens)), "Destino");
        messages.answers = {ui::No};
    };
    board->B_NovoClick();
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

TEST_P(EditorTest, TabsFollowTheLineAndStockVersion) {
    conn().execute("UPDATE QELTA.CONFIG_QELTA SET VERSAO_CONTROLE_ESTOQUE = 1");
    const struct Case {
        int line;
        bool pages;
        const char* first; // the active tab
    } cases[] = {{1, true, "TabMateriaPrima"}, {6, false, nullptr}, {7, true, "TabEscalaAbate"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A new board for each line, so that no editor built for one process type is carried over
        // to the next.
        auto board = abre(c.line);
        roteiro = [&](Editor& e) {
            EXPECT_EQ(e.PageControl1->isVisible(), c.pages);
            // Without the page control the closing is reached from the toolbar.
            EXPECT_EQ(naBarra(e.ToolBar1, e.B_EncerrarProducao), !c.pages);
            EXPECT_EQ(e.DBEdit9->isVisible(), c.line != 6);
            if (c.first) {
                EXPECT_EQ(e.PageControl1->currentWidget()->objectName(), c.first);
                EXPECT_EQ(e.PageControl1->widget(0)->objectName(), c.first);
            }
            EXPECT_FALSE(e.PageControl1->isTabVisible(e.PageControl1->indexOf(e.TabMixCorte)));
            EXPECT_EQ(e.PageControl1->isTabVisible(e.PageControl1->indexOf(e.TabMateriaPrima)), c.line == 1);
            messages.answers = {ui::No};
        };
        board->B_NovoClick();
    }
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// The items tab lists the order's items, deletes the selected ones not produced yet, and
// writes one box tare to the selected ones.
TEST_P(EditorTest, ItemsTabListsDeletesAndChangesTheBoxTare) {
    conn().executeScript("INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) "
                         "VALUES (1, 'P1', 'Picanha');"
                         "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) "
                         "VALUES (2, 'P2', 'Alcatra');");
    ordem(1001, 1);
    // Items 1, 2 and 3 get products 1, 2 and 1 and quantities 100, 200 and 300. The priorities
    // equal the ids, and the single box inserted next belongs to item 1, which makes it the
    // produced one.
    for (int i = 1; i <= 3; ++i)
        conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                       "SEQUENCIAL_PRODUTO, SITUACAO, "
                       "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, PRIORIDADE_PRODUCAO) VALUES (:i, 1001, :p, "
                       "'A', :q, 'P', :i)",
                       {{"i", i}, {"p", i == 2 ? 2 : 1}, {"q", 100.0 * i}});
    conn().execute("INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                   "ID_TABELA_PCP, "
                   "ID_ITEM_TABELA_PCP, PESO, PRODUCAO) VALUES (1, '000000001', 1, 1001, 1, 21.5, 1)");
    // The fixture's handler is kept and called for the windows this one does not know. Without
    // that, the editor itself would no longer be shown or scripted.
    const auto anterior = messages.onModal;
    QString taraDigitada;
    messages.onModal = [&](QWidget& w) {
        if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheTara*>(&w)) {
            mostra(*d);
            d->edtTara->setText(taraDigitada);
            // Queued before the click because confirming ends in a message that is answered inside
            // that same click.
            messages.answers = {ui::Ok};
            d->B_Confirmar->click();
            return d->result();
        }
        return anterior(w);
    };
    // Clears the old selection and then relies on the grid adding each row to it; the counts of
    // two items checked below depend on both rows staying selected.
    const auto seleciona = [](scheduling::AbaItens& aba, std::initializer_list<int> rows) {
        aba.cxGridItens->clearSelection();
        for (int r : rows)
            aba.cxGridItens->selectRow(r);
    };
    auto board = abre(1);
    altera(*board, 1001, [&](Editor& e) {
        scheduling::AbaItens& aba = *e.abaItens;
        ASSERT_EQ(aba.Q_ItemTabelaPCP->recordCount(), 3);
        const db::DataSet& itens = *aba.Q_ItemTabelaPCP;
        EXPECT_EQ(aba.cxGridItens->model()
                      ->headerData(itens.fieldIndex("CODIGO_PRODUTO"), Qt::Horizontal)
                      .toString(),
                  "Produto");
        EXPECT_FALSE(aba.cxGridItens->isColumnHidden(itens.fieldIndex("SALDO_CONTRATO")));
        EXPECT_TRUE(aba.cxGridItens->isColumnHidden(itens.fieldIndex("ID_ITEM_TABELA_PCP")));
        EXPECT_TRUE(aba.b_addItem->isEnabled());
        EXPECT_TRUE(aba.b_ImprimeEtiqueta->isEnabled());
        EXPECT_TRUE(aba.b_delItem->isEnabled());

        aba.cxGridItens->clearSelection();
        aba.b_delItem->click();
        EXPECT_EQ(ultimaMensagem(),
                  QString::fromUtf8("É necessário selecionar o(s) item(s) a ser(em) excluídos!"));

        // A decimal comma as a user types it, stored as 0.35. Only rows 1 and 2 are selected, so
        // the first item keeps an empty tare, and that is checked at the end.
        taraDigitada = "0,350";
        seleciona(aba, {1, 2});
        aba.b_AlterarTara->click();
        EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("Processo de alteração da Tara Caixa Concluído!"));
        EXPECT_EQ(
            conn()
                .execute("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TARA_ORDEM_PRODUCAO = 0.35")
                .scalar()
                .toInt(),
            2);
        // A decimal point is a decimal point; text that is not a number, or no tare without
        // "Limpar Conteúdo", is refused in the dialog and no item changes.
        struct Caso {
            const char* digitado;
            const char* recusa; // nullptr: written
            double gravada;
        };
        // The cases must stay in this order. "0.250" stores 0.25, and the two refused entries then
        // expect that same 0.25 to be still there in both items. In "1.234,5" the comma is the
        // decimal mark and the point separates thousands, giving 1234.5.
        for (const Caso& caso : {Caso{"0.250", nullptr, 0.25}, Caso{"0,2x", "\"0,2x\" não é um número válido.", 0.25},
                                 Caso{"", "Informe a Tara da Caixa ou marque \"Limpar Conteúdo\".", 0.25},
                                 Caso{"1.234,5", nullptr, 1234.5}}) {
            SCOPED_TRACE(caso.digitado);
            taraDigitada = caso.digitado;
            messages.shown.clear();
            seleciona(aba, {1, 2});
            aba.b_AlterarTara->click();
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8(caso.recusa ? caso.recusa
                                                                      : "Processo de alteração da Tara Caixa Concluído!"));
            EXPECT_EQ(conn()
                          .execute("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE TARA_ORDEM_PRODUCAO = :t",
                                   {{"t", caso.gravada}})
                          .scalar()
                          .toInt(),
                      2);
        }
        // Saving a picture does not create missing directories, so the path is made first.
        QDir().mkpath(QELTA_SCREENSHOT_DIR);
        e.PageControl1->setCurrentWidget(e.TabItens);
        if (GetParam() == db::Backend::Sqlite) {
            EXPECT_TRUE(e.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/editor-itens.png"));
        }

        aba.b_SelecionarTodos->click();
        // The ids come back in list order, one for each of the three items, the produced one
        // included; refusing that one is left to the deletion itself.
        EXPECT_EQ(aba.selecionados(), (QVector<double>{1, 2, 3}));
        messages.answers = {ui::Yes};
        aba.b_delItem->click();
        // A partial result: items 2 and 3 are gone and item 1, which has a box, stays. The message
        // speaks of the items left behind, although the others were deleted.
        EXPECT_EQ(ultimaMensagem(),
                  QString::fromUtf8(" Algum(ns) item(ns) não foram excluído(s), pois já estão produzidos.!"));
        EXPECT_EQ(aba.Q_ItemTabelaPCP->recordCount(), 1); // the produced one stays
    });
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP").scalar().toInt(), 1);
    // The remaining item is the one left unselected in each tare change, so a value here would
    // mean that a change had reached more than the selected rows.
    EXPECT_TRUE(
        conn().execute("SELECT TARA_ORDEM_PRODUCAO FROM QELTA_PCP.ITEM_TABELA_PCP").scalar().isNull());
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// "Inclui Item" opens the item dialog: the product fills the item from its register, the save
// runs the item rules, and a refusal keeps the dialog open with what was typed.
TEST_P(EditorTest, ItemDialogTypesAnItemThroughTheRules) {
    // Product 1 has a gross weight of 20 and no limits of its own, while product 2 has 19.5 and
    // 21. Together with the 10 percent variation in the parameters, this lets the test tell
    // calculated limits from those of the register.
    conn().executeScript(
        "UPDATE QELTA_PCP.PARAMETROS SET PERCENTUAL_VARIACAO_PESO = 10;"
        "INSERT INTO QELTA_PCP.PARAMETRO_LOTE (ID_PARAMETRO_LOTE, CODIGO_EMPRESA, NUMERO_LOTE, DESCRICAO, "
        "OPERACAO) VALUES (1, 1, 5, 'Lote 5', 'PR');"
        "INSERT INTO QELTA_PCP.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (1, 'Português');"
        "INSERT INTO QELTA_PCP.IDIOMA (ID_IDIOMA, DESCRICAO) VALUES (2, 'Inglês');"
        "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, ORIGEM, PRODUTO_EXPORTACAO) "
        "VALUES (1, 'INT', 'Interno', 'P', 0);"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA, "
        "PESO_BRUTO, "
        "ID_IDIOMA_ETIQUETA) VALUES (1, 'P1', 'Picanha', 1, 20, 1);"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA, "
        "PESO_BRUTO, ID_IDIOMA_ETIQUETA, LIMITE_PESO_MINIMO, LIMITE_PESO_MAXIMO, FORMATO_PADRAO_DATA) VALUES (2, "
        "'P2', 'Alcatra', 1, 20, 1, 19.5, 21, 'DD/MM/YY');"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO) VALUES (60, "
        "'Interna secundaria', 1, 1);");
    ordem(1001, 1);
    const auto anterior = messages.onModal;
    // Replaced before each opening of the item dialog, so one handler serves three different
    // visits: a new item that is saved, a new one that is dropped, and a change that is dropped.
    std::function<void(scheduling::TF_ProgramacaoOrdemProducaoDetalheItem&)> noDialogo;
    messages.onModal = [&](QWidget& w) {
        if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheItem*>(&w)) {
            mostra(*d);
            noDialogo(*d);
            // Reached when the script did not save. The answer declines the changes, which is how
            // the second and third visits leave the table as it was.
            if (d->isVisible()) {
                messages.answers = {ui::No}; // leave without saving
                d->B_Sair->click();
            }
            d->hide();
            return d->result();
        }
        return anterior(w);
    };
    auto board = abre(1);
    altera(*board, 1001, [&](Editor& e) {
        scheduling::AbaItens& aba = *e.abaItens;
        ASSERT_TRUE(aba.b_addItem->isEnabled());
        noDialogo = [&](scheduling::TF_ProgramacaoOrdemProducaoDetalheItem& d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Itens Ordem de Produção"));
            digita(d.DBEditProduto, "P1");
            d.ExecutaOnExit();
            EXPECT_EQ(d.DBEditNomeProduto->text(), "Picanha");
            // Product 1 brings no limits, so they come from its gross weight: 20 minus 10 percent
            // is 18 and 20 plus 10 percent is 22.
            EXPECT_EQ(d.DBEditPesoMinimo->text(), "18");
            EXPECT_EQ(d.DBEditPesoMaximo->text(), "22");
            EXPECT_EQ(d.DBEditIdioma->text(), "1");
            EXPECT_EQ(d.DBEditPrioridade->text(), "1");
            if (GetParam() == db::Backend::Sqlite) {
                QDir().mkpath(QELTA_SCREENSHOT_DIR);
                EXPECT_TRUE(d.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/editor-item.png"));
                d.PageControl1->setCurrentIndex(1);
                EXPECT_TRUE(d.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/editor-item-parametros.png"));
                d.PageControl1->setCurrentIndex(0);
            }
            // A refusal of the rules: the dialog stays with what was typed.
            digita(d.DBEditPesoMaximo, "0");
            messages.shown.clear();
            d.B_Grava->click();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(
                ultimaMensagem(),
                QString::fromUtf8("Atenção! Limite Peso Máximo não informado na Aba Parâmetros Adicionais."));
            EXPECT_EQ(d.DBEditNomeProduto->text(), "Picanha");
            digita(d.DBEditPesoMaximo, "22,5");
            digita(d.DBEditDiasCongelamento, "90");
            digita(d.DBEditSexo, "M");
            digita(d.DBEditFatorRastreabilidade, "1,5");
            digita(d.DBEditLayoutInternaSec, "60");
            digita(d.DBEditQuantidade, "250");
            digita(d.DBEditLote, "5");
            d.B_Grava->click();
            EXPECT_FALSE(d.isVisible());
        };
        aba.b_addItem->click();
        ASSERT_EQ(aba.Q_ItemTabelaPCP->recordCount(), 1) << erros.join("\n").toStdString();

        // A product with weight limits of its own gives them to a new item.
        noDialogo = [&](scheduling::TF_ProgramacaoOrdemProducaoDetalheItem& d) {
            digita(d.DBEditProduto, "P2");
            d.ExecutaOnExit();
            EXPECT_EQ(d.DBEditPesoMinimo->text(), "19,5");
            EXPECT_EQ(d.DBEditPesoMaximo->text(), "21");
            EXPECT_EQ(d.cmbFormato->currentText(), "DD/MM/YY");
            // Read from the tab's own dataset while the dialog is open: the dialog works on the
            // record of Q_ItemTabelaPCP and not on a copy, so what is typed shows there before any
            // save.
            EXPECT_EQ(aba.Q_ItemTabelaPCP->fieldByName("FORMATO_DATA_ETIQUETA").asString(), "DD/MM/YY");
        };
        aba.b_addItem->click();
        // Still one item: the second one was typed but left without saving.
        ASSERT_EQ(aba.Q_ItemTabelaPCP->recordCount(), 1);

        // Changing it: a language the product does not have is refused on leaving the field.
        aba.cxGridItens->selectRow(0);
        noDialogo = [&](scheduling::TF_ProgramacaoOrdemProducaoDetalheItem& d) {
            EXPECT_EQ(d.DBEditProduto->text(), "P1");
            EXPECT_EQ(d.DBEditDiasCongelamento->text(), "90");
            EXPECT_EQ(d.DBEditSexo->text(), "M");
            EXPECT_EQ(d.DBEditFatorRastreabilidade->text(), "1,5");
            EXPECT_EQ(d.DBEditLayoutInternaSec->text(), "60");
            // No layout 777 was stored, so the code is refused and the field emptied. The visit
            // ends without a save, which is why the stored item still has layout 60 at the end.
            digita(d.DBEditLayoutInternaSec, "777");
            d.ExecutaOnExit();
            EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("Layout de etiqueta Inválido!"));
            EXPECT_EQ(d.DBEditLayoutInternaSec->text(), "");
            digita(d.DBEditIdioma, "2");
            d.ExecutaOnExit();
            EXPECT_EQ(ultimaMensagem(),
                      QString::fromUtf8("Idioma não cadastrado para este Produto! Verifique o Cadastro de "
                                        "Produtos."));
        };
        aba.b_altItem->click();
    });
    // Read past the editor to see what was really stored. The values come from three places: typed
    // by hand (quantity 250, maximum 22.5), taken from the product (language 1) and calculated
    // (minimum 18).
    const db::ResultSet item =
        conn().execute("SELECT SEQUENCIAL_PRODUTO, QUANTIDADE_PRODUZIR, LIMITE_MINIMO_PESO, "
                       "LIMITE_MAXIMO_PESO, ID_IDIOMA, PRIORIDADE_PRODUCAO, DIAS_CONGELAMENTO, SEXO, "
                       "FATOR_RASTREABILIDADE_DESOSSA, ID_LAYOUT_ETQ_INTERNA_SEC FROM QELTA_PCP.ITEM_TABELA_PCP");
    ASSERT_EQ(item.rows.size(), 1);
    EXPECT_EQ(item.value(0, "SEQUENCIAL_PRODUTO").toInt(), 1);
    EXPECT_EQ(item.value(0, "QUANTIDADE_PRODUZIR").toDouble(), 250);
    EXPECT_EQ(item.value(0, "LIMITE_MINIMO_PESO").toDouble(), 18);
    EXPECT_EQ(item.value(0, "LIMITE_MAXIMO_PESO").toDouble(), 22.5);
    EXPECT_EQ(item.value(0, "ID_IDIOMA").toInt(), 1);
    EXPECT_EQ(item.value(0, "DIAS_CONGELAMENTO").toInt(), 90);
    EXPECT_EQ(item.value(0, "SEXO").toString(), "M");
    EXPECT_EQ(item.value(0, "FATOR_RASTREABILIDADE_DESOSSA").toDouble(), 1.5);
    EXPECT_EQ(item.value(0, "ID_LAYOUT_ETQ_INTERNA_SEC").toInt(), 60);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// An item with boxes opens read-only: only "Sair" works, the layouts tab is closed.
TEST_P(EditorTest, AProducedItemOpensReadOnly) {
    conn().executeScript(
        "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, ORIGEM) VALUES (1, 'INT', "
        "'I', 'P');"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
        "VALUES (1, 'P1', 'Picanha', 1);");
    ordem(1001, 1);
    // Produced means boxes: the first item has a box, the second only a quantity typed on the
    // closing tab (a manual closing, no box).
    conn().executeScript("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                         "SEQUENCIAL_PRODUTO, SITUACAO, "
                         "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (1, 1001, 1, 'A', 300, 'P');"
                         "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                         "SEQUENCIAL_PRODUTO, SITUACAO, "
                         "QUANTIDADE_PRODUZIR, QUANTIDADE_PRODUZIDA, TIPO_UNIDADE_MEDIDA) VALUES (2, 1001, "
                         "1, 'A', 300, 12.5, 'P');"
                         "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, "
                         "ID_TABELA_PCP, ID_ITEM_TABELA_PCP, PESO, PRODUCAO) VALUES (1, '000000001', 1, 1001, 1, "
                         "21.5, 1);");
    const auto anterior = messages.onModal;
    // Set by the handler from the dialog's own flag and read after the click. The handler checks
    // that the widgets agree with the flag, and the script checks which of the two items should
    // have it.
    bool leitura = false;
    messages.onModal = [&](QWidget& w) {
        if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheItem*>(&w)) {
            mostra(*d);
            leitura = d->vDesabilitaTodosCamposParaEdicao;
            EXPECT_EQ(d->DBEditProduto->isEnabled(), !leitura);
            EXPECT_EQ(d->DBEditQuantidade->isEnabled(), !leitura);
            EXPECT_EQ(d->b_Camara->isEnabled(), !leitura);
            EXPECT_EQ(d->TabLayouts->isEnabled(), !leitura);
            EXPECT_EQ(d->B_Novo->isEnabled(), !leitura);
            EXPECT_TRUE(d->B_Sair->isEnabled());
            d->B_Sair->click();
            d->hide();
            return d->result();
        }
        return anterior(w);
    };
    auto board = abre(1);
    altera(*board, 1001, [&](Editor& e) {
        scheduling::AbaItens& aba = *e.abaItens;
        aba.cxGridItens->selectRow(0);
        aba.b_altItem->click();
        EXPECT_TRUE(leitura) << "the produced item";
        // Moves the dataset instead of selecting a grid row; the change button opens the current
        // record, which is now the item without boxes.
        aba.Q_ItemTabelaPCP->next();
        aba.b_altItem->click();
        EXPECT_FALSE(leitura) << "the item without boxes, its closing typed by hand";
    });
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// An external-processing order: the third party, its shipping invoice (which fixes the third party
// until it is deleted), a return whose items take raw material, and the end refused while a
// returned item has no consumption type.
TEST_P(EditorTest, ExternalProcessingTabLinksInvoicesAndGuardsTheEnd) {
    // Entity 50 is both customer 70 and supplier 80. Outgoing invoice 201 is addressed to the
    // customer and incoming invoice 301 comes from the supplier, so both belong to the same third
    // party. Each invoice has a single item.
    conn().executeScript(
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
        "TIPO_PROCESSO, OPERACAO_PRODUCAO) VALUES (8, 1, 'H BENEFICIAMENTO', 1, 'B', 1);"
        "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, CODIGO_ENTIDADE, NOME, NOME_FANTASIA) VALUES (50, 500, "
        "'Charcutaria Terceira Ltda', 'Terceira');"
        "INSERT INTO QELTA_FIN.CLIENTE (CODIGO_CLIENTE, RAZAO_SOCIAL, ID_ENTIDADE) VALUES (70, 'Charcutaria "
        "Terceira Ltda', 50);"
        "INSERT INTO QELTA_MAT.FORNECEDOR (CODIGO_FORNECEDOR, RAZAO_SOCIAL, ID_ENTIDADE) VALUES (80, "
        "'Charcutaria Terceira Ltda', 50);"
        "INSERT INTO QELTA_VEN.CATEGORIA_PEDIDO (SEQUENCIAL_CATEGORIA_PEDIDO, DESCRICAO, BENEFICIAMENTO_EXTERNO) "
        "VALUES (5, 'Remessa p/ industrializacao', 1);"
        "INSERT INTO QELTA_MAT.NOTA_SAIDA (SEQUENCIAL_NOTA_SAIDA, CODIGO_EMPRESA, ESPECIE, SERIE, NOTA_SAIDA, "
        "SITUACAO, SEQUENCIAL_CATEGORIA_PEDIDO, CODIGO_CLIENTE) VALUES (201, 1, 'NFE', '1', 1201, 'I', 5, 70);"
        "INSERT INTO QELTA_MAT.NOTA_ENTRADA (SEQUENCIAL_NOTA_ENTRADA, CODIGO_EMPRESA, ESPECIE, SERIE, "
        "NOTA_ENTRADA, SITUACAO, CODIGO_FORNECEDOR) VALUES (301, 1, 'NFE', '1', 7301, 'F', 80);"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (901, 'Carne suina');"
        "INSERT INTO QELTA_MAT.MATERIAL (CODIGO_MATERIAL, NOME) VALUES (902, 'Presunto');"
        "INSERT INTO QELTA_NFE.ITEM_NOTA (ID_ITEM_NOTA, SEQUENCIAL_NOTA_SAIDA, CODIGO_MATERIAL, QUANTIDADE, "
        "UNIDADE_MEDIDA, CFOP) VALUES (1, 201, 901, 500, 'KG', '5901');"
        "INSERT INTO QELTA_NFE.ITEM_NOTA (ID_ITEM_NOTA, SEQUENCIAL_NOTA_ENTRADA, CODIGO_MATERIAL, QUANTIDADE, "
        "UNIDADE_MEDIDA, CFOP) VALUES (2, 301, 902, 450, 'KG', '1902');");
    conn().execute("INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (8, :u)",
                   {{"u", shell::UsuarioAtual()}});
    ordem(8001, 8);
    // The helper stores orders with origin 'P'; this one is changed to 'B' before the board loads
    // it.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ORIGEM = 'B' WHERE ID_TABELA_PCP = 8001");
    const QString semTipo = QString::fromUtf8("Atenção! Exite(m) item(s) de retorno beneficiamento externo que "
                                              "não foi(ram) preenchido(s) o Tipo Consumo. Por favor verifique!");
    // Every search is answered with its first row for the text given.
    QString procura;
    pesquisa = [&](framework::TPesquisaBase& d) {
        // Entry 2 is the search column when the list has more than two entries, entry 1 otherwise.
        d.ComboBox1->setCurrentIndex(d.ComboBox1->count() > 2 ? 2 : 1);
        d.RadioIdentico->setChecked(true);
        d.Word_Search->setText(procura);
        d.B_LocalizaClick();
        // The search may accept by itself; only when it did not, and there is at least one row, is
        // the dialog accepted here. With no rows it stays refused and the caller gets nothing.
        if (d.result() != QDialog::Accepted && d.query().recordCount() > 0) {
            d.accept();
        }
    };
    auto board = abre(8);
    // Starts at a value no count can have, so the check after the editor has closed also fails if
    // the script stopped before reading the returned items.
    int linhasItensRetorno = -1;
    altera(*board, 8001, [&](Editor& e) {
        auto* aba = e.abaBeneficiamento;
        EXPECT_TRUE(e.PageControl1->isTabVisible(e.PageControl1->indexOf(e.TabBeneficiamento)));
        e.PageControl1->setCurrentWidget(e.TabBeneficiamento);
        aba->b_addRemessa->click();
        EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("É Necessário informar a entidade de terceiro!"));
        // The refusal must come before the insert: still browsing means that no half-made shipping
        // record was opened.
        EXPECT_EQ(aba->Q_Remessa->state(), db::DataSet::State::Browse);
        aba->b_addRetorno->click();
        EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("É Necessário Informar as Notas de Remessa!"));

        digita(aba->edtTerceiro, "999");
        aba->validaTerceiro();
        EXPECT_EQ(ultimaMensagem(), QString::fromUtf8("Entidade não cadastrada como Fornecedor ou Cliente!"));
        procura = "Terceira";
        aba->b_terceiro->click();
        EXPECT_EQ(aba->edtNomeTerceiro->text(), "Terceira");

        aba->b_addRemessa->click();
        ASSERT_EQ(aba->Q_Remessa->state(), db::DataSet::State::Insert);
        aba->b_notaRemessa->click();
        // Choosing the invoice posts the record at once, so there is no separate save step on this
        // tab. From here on the third party is locked, as the invoice was found for it.
        EXPECT_EQ(aba->Q_Remessa->state(), db::DataSet::State::Browse);
        EXPECT_EQ(aba->Q_ItensRemessa->recordCount(), 1);
        EXPECT_TRUE(aba->edtTerceiro->isReadOnly());
        EXPECT_FALSE(aba->b_terceiro->isEnabled());

        aba->b_addRetorno->click();
        aba->b_notaRetorno->click();
        aba->cmbTipoRetorno->setCurrentIndex(0);
        // Setting the index in code does not emit activated, which Qt sends only for a choice made
        // by the user, so the signal is emitted by hand to run the code attached to it.
        emit aba->cmbTipoRetorno->activated(0);
        EXPECT_EQ(aba->Q_Retorno->state(), db::DataSet::State::Browse);
        linhasItensRetorno = aba->Q_ItensRetorno->recordCount();
        EXPECT_EQ(aba->cmbTipoConsumo->currentData().toString(), "MP");
        if (GetParam() == db::Backend::Sqlite) {
            QDir().mkpath(QELTA_SCREENSHOT_DIR);
            EXPECT_TRUE(e.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/editor-beneficiamento.png"));
        }

        // The end waits for every returned item's type.
        conn().execute("UPDATE QELTA_NFE.ITEM_NOTA SET TIPO_RETORNO_PRODUCAO_EXTERNA = NULL WHERE ID_ITEM_NOTA = 2");
        messages.shown.clear();
        e.abaFechamento->btnEncerrar->click();
        EXPECT_EQ(ultimaMensagem(), semTipo);

        // Deleting the only shipping invoice opens the third party again, which shows that the
        // lock depends on the invoices and not on the third party having been chosen.
        aba->b_delRemessa->click();
        EXPECT_FALSE(aba->edtTerceiro->isReadOnly());
        EXPECT_TRUE(aba->b_terceiro->isEnabled());
    });
    EXPECT_EQ(linhasItensRetorno, 1);
    EXPECT_EQ(conn().execute("SELECT ID_ENTIDADE_TERCEIRA FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 8001")
                  .scalar()
                  .toInt(),
              50);
    // The first entry of the return type list is stored as 'A'.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_RET_BENEFICIAMENTO WHERE TIPO_RETORNO = 'A'")
                  .scalar()
                  .toInt(),
              1);
    // The refused closing must leave no end date; an absent value may arrive as null or as an
    // invalid variant, so either is accepted.
    EXPECT_TRUE(coluna(8001, "DATA_ENCERRAMENTO").isNull() || !coluna(8001, "DATA_ENCERRAMENTO").isValid());
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// Ctrl+I on the item list prints the identification label of each selected item's product at the
// workstation's label printer, one job per item, waiting between them without holding the screen.
TEST_P(EditorTest, IdentificationLabelsOfTheSelectedItemsReachThePrinter) {
    // The layout is built from three fields in order: fixed text, the value of column DESCRICAO,
    // and fixed text. For product P1 this gives "^XA^FD", "Picanha" and "^FS^XZ", printed as one
    // line. The layout's query takes the product code as its parameter.
    conn().executeScript(
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (1, 'P1', 'Picanha');"
        "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES (2, 'P2', 'Alcatra');"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL) VALUES (50, "
        "'Identificacao', 1, 1, 'SELECT CODIGO_PRODUTO, DESCRICAO FROM QELTA_VEN.PRODUTO WHERE CODIGO_PRODUTO = "
        ":codigo_produto');"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) VALUES "
        "(501, 50, 1, 0);"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, CONTEUDO) "
        "VALUES (1, 501, 1, 'T', '^XA^FD');"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, CONTEUDO) "
        "VALUES (2, 501, 2, 'V', 'DESCRICAO');"
        "INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, TIPO, CONTEUDO) "
        "VALUES (3, 501, 3, 'T', '^FS^XZ');"
        "UPDATE QELTA_PCP.PARAMETROS SET ID_LAYOUT_EXP = 50 WHERE CODIGO_EMPRESA = 1;");
    ordem(1001, 1);
    for (int i = 1; i <= 3; ++i)
        conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
                       "SITUACAO, QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA, PRIORIDADE_PRODUCAO) VALUES (:i, 1001, "
                       ":p, 'A', 100, 'P', :i)",
                       {{"i", i}, {"p", i == 2 ? 2 : 1}});
    test::Impressora impressora(true);
    const QString porta = impressora.porta;
    ASSERT_FALSE(porta.isEmpty());
    // Points label printing at the test printer for as long as the variable is set, so it has to
    // be in place before the print action is triggered.
    qputenv("QELTA_PRINTER_IDENTIFICATION_PORT", porta.toUtf8());
    auto board = abre(1);
    altera(*board, 1001, [&](Editor& e) {
        scheduling::AbaItens& aba = *e.abaItens;
        e.PageControl1->setCurrentWidget(e.TabItens);
        ASSERT_EQ(aba.Q_ItemTabelaPCP->recordCount(), 3);
        // The normal wait of 4000 ms is checked first and then cut to 300, so that the test does
        // not spend the whole pause.
        EXPECT_EQ(aba.tmEsperaEtiqueta->interval(), 4000);
        aba.tmEsperaEtiqueta->setInterval(300);
        aba.cxGridItens->clearSelection();
        aba.cxGridItens->selectRow(0);
        aba.cxGridItens->selectRow(1);
        aba.acImprimir->trigger();
        // The first label is out; the second waits on the timer while the screen goes on.
        EXPECT_TRUE(aba.tmEsperaEtiqueta->isActive());
        EXPECT_FALSE(aba.b_ImprimeEtiqueta->isEnabled());
        QElapsedTimer t;
        t.start();
        // The timer fires only while events are processed, so the loop keeps the event queue
        // running until the button opens again. The limit of 10 seconds keeps a job that does not
        // finish from hanging the test.
        while (!aba.b_ImprimeEtiqueta->isEnabled() && t.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(aba.b_ImprimeEtiqueta->isEnabled());
    });
    // The variable belongs to the whole process and would otherwise reach later tests. A failed
    // ASSERT inside the script leaves only the script, so this line still runs.
    qunsetenv("QELTA_PRINTER_IDENTIFICATION_PORT");
    // The list is sorted by process: rows 0 and 1 are items 1 and 2, Picanha and Alcatra.
    const QList<QByteArray> esperado = {"^XA^FDPicanha^FS^XZ\r\n", "^XA^FDAlcatra^FS^XZ\r\n"};
    // The end of printing in the editor does not mean that the bytes have arrived, so the jobs are
    // awaited before they are read. The comparison then demands the exact texts in selection
    // order, with no extra job.
    test::espera([&] { return impressora.trabalhos().size() >= esperado.size(); });
    const QList<QByteArray> recebido = impressora.trabalhos();
    EXPECT_EQ(recebido, esperado);
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

// Makes two pictures, a new order being typed and a released reprocessing order, with shifts and
// slaughter lots switched on so that the optional fields can be seen.
TEST_P(EditorTest, Screenshot) {
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "one picture is enough";
    QDir().mkpath(QELTA_SCREENSHOT_DIR);
    conn().execute("INSERT INTO QELTA_PCP.TURNO_PRODUCAO (ID_TURNO_PRODUCAO, DESCRICAO) VALUES (1, 'Manha')");
    conn().execute("INSERT INTO QELTA_PCP.TURNO_PRODUCAO (ID_TURNO_PRODUCAO, DESCRICAO) VALUES (2, 'Tarde')");
    conn().execute("UPDATE QELTA_PCP.LINHA_PRODUCAO SET UTILIZA_TURNO_PRODUCAO = 1, LOTE_ABATE_ETIQUETA = 1, "
                   "LOTE_ABATE_ETIQUETA_OP = 1");
    // Released and of operation 'R', so the picture shows the locked form together with the
    // justification filled in by the update below.
    ordem(1001, 1, "A", 1, "R");
    conn().execute(
        "UPDATE QELTA_PCP.TABELA_PCP SET JUSTIFICATIVA_REPROCESSO = 'Caixas devolvidas pelo cliente', "
        "ID_RECEPCAO_PRODUTO = 40, DATA_ABERTURA = DATA_PROGRAMACAO");
    auto board = abre(1);
    roteiro = [&](Editor& e) {
        digita(e.DBEdit3, "BOI");
        digita(e.DBEdit8, "desossa dianteiro");
        EXPECT_TRUE(e.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/editor-nova-ordem.png"));
        messages.answers = {ui::No};
    };
    board->B_NovoClick();
    // No answer is queued this time: the released order opens read-only and nothing is typed, so
    // there is no change to ask about on leaving.
    altera(*board, 1001, [&](Editor& e) {
        EXPECT_TRUE(e.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/editor-ordem-liberada.png"));
    });
    EXPECT_TRUE(erros.isEmpty()) << erros.join("\n").toStdString();
}

