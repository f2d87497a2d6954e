/*
 * Runs database failures and raised exceptions through the error handling and checks what the user
 * ends up seeing. Raw messages are first translated directly with server::mensagemErro; the
 * fixture tests then provoke real failures on both backends and pass them to ui::handleUnhandled.
 * The scripted message service stands in for modal execution: its onModal callback receives each
 * window, so a test reads the window's contents there and returns the modal result. Errors that
 * mention CTB_ONLINE take another path and open the list of accounting inconsistencies. The
 * remaining tests cover that list's report and the standard message box.
 */
#include "ShellFixture.h"
#include "framework/Preview.h"
#include "platform/db/DbError.h"
#include "platform/server/StoredCode.h"
#include "platform/ui/ErrorBoundary.h"
#include "shell/Erro.h"
#include "shell/MensagemPadrao.h"
#include "shell/ProcessarContabilizacaoInconsistencia.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

using namespace qelta;

// Each pair holds a raw message and its translation, with SQLite and PostgreSQL wordings of the
// same failure leading to the same sentence. A column name is cut from its surroundings and
// upper-cased, so both "EMPRESA.RAZAO_SOCIAL" and "razao_social" give RAZAO_SOCIAL. PostgreSQL's
// text tells a parent still in use from a missing parent; SQLite's short foreign key message does
// not, and is reported as the missing parent. Text that matches no rule comes back unchanged, as
// the ORA-20001 case shows.
TEST(ErrorTranslation, CommonDatabaseErrorsInTheUsersWords) {
    const std::pair<const char*, const char*> cases[] = {
        {"UNIQUE constraint failed: EMPRESA.CODIGO_EMPRESA", "Registro duplicado: já existe um registro com estes dados."},
        {"ERROR:  duplicate key value violates unique constraint \"empresa_pkey\"",
         "Registro duplicado: já existe um registro com estes dados."},
        {"ERROR:  update or delete on table \"a\" violates foreign key constraint \"f\" on table \"b\"",
         "Este registro não pode ser excluído ou alterado pois possui registros dependentes."},
        {"ERROR:  insert or update on table \"b\" violates foreign key constraint \"f\"",
         "O registro relacionado não existe (verifique os códigos informados)."},
        {"FOREIGN KEY constraint failed", "O registro relacionado não existe (verifique os códigos informados)."},
        {"NOT NULL constraint failed: EMPRESA.RAZAO_SOCIAL", "Campo obrigatório não informado: RAZAO_SOCIAL."},
        {"ERROR:  null value in column \"razao_social\" of relation \"empresa\"",
         "Campo obrigatório não informado: RAZAO_SOCIAL."},
        {"ERROR:  value too long for type character varying(10)", "Valor maior que o permitido para o campo."},
        {"ERROR:  deadlock detected", "O registro está em uso por outro usuário. Aguarde alguns instantes e tente novamente."},
        {"database is locked", "O registro está em uso por outro usuário. Aguarde alguns instantes e tente novamente."},
        {"server closed the connection unexpectedly",
         "A conexão com o banco de dados foi perdida. Feche a tela e entre novamente no sistema."},
        {"ORA-20001: Produto sem grupo contábil", "ORA-20001: Produto sem grupo contábil"},
    };
    for (const auto& [raw, expected] : cases)
        EXPECT_EQ(server::mensagemErro(QString::fromUtf8(raw)), QString::fromUtf8(expected)) << raw;
}

class ErroTest : public test::ShellTest {
protected:
    // Raises what the database says for `sql` and hands it to the error dialog.
    QString shownFor(const QString& sql) {
        // Stays empty if the statement succeeds or no window opens, so a missing error fails the
        // caller's comparison.
        QString shown;
        messages.onModal = [&](QWidget& w) {
            // The cast is unchecked: it relies on the error dialog being the window that the
            // failing statement opens.
            shown = static_cast<shell::TF_Erro&>(w).Memo1->toPlainText();
            return 0;
        };
        try {
            conn().execute(sql);
        } catch (...) {
            // This has to run inside the catch block, because std::current_exception() gives a
            // null pointer once no exception is being handled.
            ui::handleUnhandled(std::current_exception());
        }
        return shown;
    }
};
QELTA_BOTH_BACKENDS(ErroTest);

TEST_P(ErroTest, RealErrorsOfBothBackendsAreTranslated) {
    // Takes code 1, so that the next insert breaks the primary key and nothing else.
    conn().execute("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'A')");
    EXPECT_EQ(shownFor("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'B')"),
              QString::fromUtf8("Registro duplicado: já existe um registro com estes dados."));
    // Code 2 is free, which leaves the omitted RAZAO_SOCIAL as the one broken rule.
    EXPECT_EQ(shownFor("INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA) VALUES (2)"),
              QString::fromUtf8("Campo obrigatório não informado: RAZAO_SOCIAL."));
    // There is no parent row with ID_INTEGRACAO_API 99, so the foreign key rejects the insert.
    EXPECT_EQ(shownFor("INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, "
                       "NOME_RECURSO) VALUES (1, 99, 'X')"),
              QString::fromUtf8("O registro relacionado não existe (verifique os códigos informados)."));
    // The raw text stays for support staff, also when it was shown unchanged.
    EXPECT_EQ(shownFor("SELECT * FROM QELTA.TABELA_QUE_NAO_EXISTE"), shell::F_Erro->sMensagemTecnica);
    // The copied text has a fixed layout: a heading, the message as displayed, a blank line, a
    // second heading and finally the technical message. The two checks below pin its beginning and
    // its end.
    const QString info = shell::F_Erro->InformacoesTecnicas();
    EXPECT_TRUE(info.startsWith("****** Mensagem Exibida ******\n" + shell::F_Erro->Memo1->toPlainText() +
                                QString::fromUtf8("\n\n****** Mensagem Técnica ******\n")));
    EXPECT_TRUE(info.endsWith(shell::F_Erro->sMensagemTecnica));
    shell::F_Erro->CopiarInformacoesTecnicas();
    EXPECT_EQ(QApplication::clipboard()->text(), info);

    const int shownBefore = int(messages.modalWindows.size());
    ui::handleUnhandled(std::make_exception_ptr(db::Abort()));
    EXPECT_EQ(messages.modalWindows.size(), shownBefore); // the silent abort shows nothing
}

// A second error while the first is on screen waits for it and is shown next; none is lost and
// the one on screen keeps its text.
TEST_P(ErroTest, ErrorsRaisedWhileOneIsShownAreShownInTurn) {
    QStringList shown;
    int depth = 0;
    messages.onModal = [&](QWidget& w) {
        // Stands in for the dialog's own refusal. A nested attempt to show it returns before its
        // text is recorded, so an error handled that way would be missing from the list compared
        // at the end.
        if (depth > 0)
            return -1; // a dialog already on screen cannot be shown again (QDialog::exec refuses)
        ++depth;
        auto& erro = static_cast<shell::TF_Erro&>(w);
        shown << erro.Memo1->toPlainText();
        // New errors are raised during the first showing alone; raising them at each showing would
        // keep feeding the queue.
        if (shown.size() == 1) {
            ui::handleUnhandled(std::make_exception_ptr(db::UserError("segundo erro")));
            ui::handleUnhandled(std::make_exception_ptr(db::UserError("terceiro erro")));
            EXPECT_EQ(erro.Memo1->toPlainText(), "primeiro erro");
        }
        --depth;
        return 0;
    };
    ui::handleUnhandled(std::make_exception_ptr(db::UserError("primeiro erro")));
    EXPECT_EQ(shown, QStringList({"primeiro erro", "segundo erro", "terceiro erro"}));
    // Raised after the queue has drained, this shows that the handler is ready for a new error and
    // does not repeat the earlier ones.
    ui::handleUnhandled(std::make_exception_ptr(db::UserError("quarto erro")));
    EXPECT_EQ(shown.last(), "quarto erro");
}

// An error whose text contains CTB_ONLINE opens the list of inconsistencies in place of the error
// dialog. The pending rows reach INCONSISTENCIA_CONTABILIZACAO, are shown from there, and the
// table is empty afterwards.
TEST_P(ErroTest, AccountingInconsistenciesAreListedOnceAndNeverTheMessage) {
    auto pending = [&](const char* doc) {
        conn().execute("INSERT INTO QELTA_FIS.INCONSISTENCIA_PENDENTE (CODIGO_EMPRESA, DATA, CHAVE, ESPECIE, DOCUMENTO, "
                       "DESCRICAO_ERRO) VALUES (1, qelta_sysdate(), 'K', 'NF', :d, 'Conta sem plano')",
                       {{"d", doc}});
    };
    pending("100");
    pending("101");
    int rowsShown = -1;
    QString footer;
    messages.onModal = [&](QWidget& w) {
        auto& screen = static_cast<shell::TF_ProcessarContabilizacaoInconsistencia&>(w);
        // Read while the screen is being shown, since the rows are deleted by the time
        // handleUnhandled returns.
        rowsShown = screen.Q_Inconsistencia->recordCount();
        footer = screen.Rodape->text();
        return 0;
    };
    ui::handleUnhandled(std::make_exception_ptr(db::DbError("ORA-20100: erro na contabilização CTB_ONLINE lote 5")));
    // Exactly one window, with this title, means the error dialog did not open as well.
    EXPECT_EQ(messages.modalWindows, QStringList{QString::fromUtf8("Inconsistências Contábeis")});
    EXPECT_EQ(rowsShown, 2);
    EXPECT_EQ(footer, "Total:2");
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO").scalar().toInt(), 0);

    // Nothing recorded: nothing shown, the table is still emptied.
    conn().execute("INSERT INTO QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DOCUMENTO) VALUES (1, 'velho')");
    // Nothing is pending now, yet the row inserted straight into the final table is enough to open
    // the screen, taking the window count from 1 to 2.
    ui::handleUnhandled(std::make_exception_ptr(db::DbError("CTB_ONLINE")));
    EXPECT_EQ(messages.modalWindows.size(), 2); // the old row was listed
    // The previous call emptied the table, so the count stays at 2. It also shows that documents
    // 100 and 101 do not come back from the pending table.
    ui::handleUnhandled(std::make_exception_ptr(db::DbError("falhou: CTB_ONLINE")));
    EXPECT_EQ(messages.modalWindows.size(), 2);
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO").scalar().toInt(), 0);
}

TEST_P(ErroTest, InconsistencyReportPrints) {
    conn().execute("INSERT INTO QELTA_FIS.INCONSISTENCIA_CONTABILIZACAO (CODIGO_EMPRESA, DATA, DOCUMENTO, DESCRICAO_ERRO) "
                   "VALUES (1, qelta_sysdate(), '7', 'Conta <sem> plano')");
    shell::TF_ProcessarContabilizacaoInconsistencia screen;
    // The screen is built directly here, without handleUnhandled, so the test opens the dataset
    // itself before printing.
    screen.Q_Inconsistencia->open();
    QTemporaryDir dir;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("relatorio.pdf"));
    screen.Relatorio(printer);
    // A lower bound in bytes is enough to tell a written report from an empty or absent file,
    // without depending on the exact PDF size.
    EXPECT_GT(QFileInfo(dir.filePath("relatorio.pdf")).size(), 500);

    // "&Imprime" shows the same report in the preview.
    int paginas = -1;
    messages.onModal = [&](QWidget& w) {
        // Any other window leaves paginas at -1, so the final check fails unless the preview
        // really opened.
        if (auto* preview = qobject_cast<framework::TF_Preview*>(&w)) {
            preview->mostraPagina(1);
            paginas = preview->totalPaginas();
        }
        return 0;
    };
    screen.B_Imprime->click();
    EXPECT_EQ(paginas, 1);
}

// Works without the database fixture, so it installs its own message service. Outer spaces and the
// last line break are trimmed, while the \r\n inside the text survives. The number 15 arrives as
// the label's font size in pixels.
TEST(MensagemPadrao, ShowsTheTrimmedTextWithOkOnly) {
    ui::ScriptedMessageService messages;
    ui::setMessageService(&messages);
    bool checked = false;
    messages.onModal = [&](QWidget& w) {
        auto& d = static_cast<shell::TF_MensagemPadrao&>(w);
        EXPECT_EQ(d.lblMsg->text(), "Pesagem\r\nRealizada");
        EXPECT_EQ(d.lblMsg->font().pixelSize(), 15);
        // isHidden() reports whether the button itself was hidden, which isVisible() could not
        // tell apart from a parent that is not on screen.
        EXPECT_TRUE(d.btnSim->isHidden());
        EXPECT_TRUE(d.btnNao->isHidden());
        EXPECT_FALSE(d.btnOk->isHidden());
        EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
        checked = true;
        return int(ui::Ok);
    };
    shell::ExibeMensagemPadrao("  Pesagem\r\nRealizada \n", 15, false);
    // Without this flag the test would pass even if the dialog never opened, as the checks above
    // sit in the callback.
    EXPECT_TRUE(checked);
    // The service is a local object, so it must be unregistered before it is destroyed.
    ui::setMessageService(nullptr);

    qputenv("QELTA_SOUND_ERRORFILE", "/nao/existe/erro.wav");
    EXPECT_EQ(shell::TF_MensagemPadrao::TocaSomErro(), ""); // the system beep
    qunsetenv("QELTA_SOUND_ERRORFILE");
}
