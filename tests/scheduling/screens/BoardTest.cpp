/*
 * Drives the production scheduling board the way an operator does, with clicks, check boxes, drags
 * and dialogs, and compares the result with both the screen's data set and the stored rows. A test
 * first seeds orders, then opens the board on a line, sets the dates and runs the search, because
 * the board shows what it read at that moment. Message boxes and modal windows are answered
 * through the shared `messages` object, so its answers and its `onModal` handler must be set
 * before the click that opens them. The derived fixtures add data for bulk actions and weighing on
 * top of the same plant.
 */
#include "../../shell/ShellFixture.h"
#include "WidgetDriving.h"
#include "framework/Preview.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/ui/ErrorBoundary.h"
#include "platform/server/ServerCode.h"
#include "scheduling/screens/AbaFechamento.h"
#include "scheduling/screens/ControleProducaoMotivo.h"
#include "scheduling/screens/GradeIndustrializados.h"
#include "scheduling/screens/Planner.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoCopiar.h"
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalheMae.h"
#include <QLabel>
#include <QTableWidget>
#include "scheduling/screens/ProgramacaoOrdemProducaoDetalhe.h"
#include "shell/CommonRoutines.h"
#include "shell/Erro.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include "platform/db/DataSetModel.h"

using namespace qelta;
using scheduling::IndustrializadosModel;
using scheduling::TF_ProgramacaoOrdemProducao;

namespace {

// Seeded dates and expected dates both pass through here, so they compare equal without any
// conversion. The hour defaults to 0, and an order built without one is therefore stored at
// midnight of its day.
QDateTime dia(int y, int m, int d, int h = 0) {
    return db::naive(QDate(y, m, d), QTime(h, 0));
}

// Drags a tile to another day of its lane with the mouse.
void arrasta(scheduling::TDBPlanner& planner, int row, QDate day) {
    // The end point takes its x from the target day and its y from the tile, so the drag is purely
    // horizontal and the tile cannot land on another lane. Both rectangles are read before the
    // press, while nothing has moved yet.
    const QPoint from = planner.tileRect(row).center();
    const QPoint to(planner.dayRect(day).center().x(), from.y());
    QTest::mousePress(&planner, Qt::LeftButton, {}, from);
    // Stopping halfway gives the planner a movement with the button held before the pointer
    // reaches the target, as a real drag does, and not a single jump.
    QTest::mouseMove(&planner, (from + to) / 2);
    QTest::mouseMove(&planner, to);
    QTest::mouseRelease(&planner, Qt::LeftButton, {}, to);
}

} // namespace

// Base plant for the board tests: two companies, four lines and one family, with the helpers that
// insert orders and open the screen. Expected numbers in the tests come from these rows, so
// changing a weight, a sequence or a line type here changes results further down.
class BoardTest : public test::ShellTest {
protected:
    // A skip in the base SetUp only returns from that function, so it has to be asked for here
    // again. Without the check the inserts would run although the fixture was not prepared.
    void SetUp() override {
        ShellTest::SetUp();
        if (IsSkipped())
            return;
        // Lines are offered per user, so the assignments below must carry the same name the board
        // will look up for the running session.
        const QString user = shell::UsuarioAtual();
        conn().executeScript(
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
            "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (2, 'Filial');"
            "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1);"
            "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (2);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (1, 1, 'A DESOSSA', 1, 'D');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO, "
            "UTILIZA_TURNO_PRODUCAO) VALUES (2, 1, 'B INDUSTRIALIZADOS', 1, 'I', 1);"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (3, 1, 'C DESATIVADA', 0, 'D');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
            "TIPO_PROCESSO) "
            "VALUES (4, 1, 'D SEM USUARIO', 1, 'D');"
            "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA, FINALIZA_ORDEM_AUTOMATICO, "
            "USA_ORDEM_PRODUCAO_GENERICA) VALUES (1, 1, 1, 0);"
            "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, PESO_MEDIO, "
            "RENDIMENTO_TOTAL) "
            "VALUES (7, 'BOI', 'Bovinos', 250, 60);"
            "INSERT INTO QELTA_PCP.PROCESSO (ID_PROCESSO, DESCRICAO) VALUES (5, 'Cozimento');"
            "INSERT INTO QELTA_PCP.LINHA_PRODUCAO_PROCESSO (ID_LINHA_PRODUCAO_PROCESSO, ID_LINHA_PRODUCAO, "
            "ID_PROCESSO, "
            "SEQUENCIA) VALUES (1, 2, 5, 2);"
            "INSERT INTO QELTA_VEN.ENTIDADE (ID_ENTIDADE, NOME, CODIGO_ENTIDADE) VALUES (30, 'Fornecedor "
            "Sul', 300);"
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
            "ID_ENTIDADE_FORNECEDOR, "
            "CERTIFICADO_SANITARIO) VALUES (40, 1, 30, 'CERT-1');"
            "INSERT INTO QELTA_VEN.RECEPCAO_PRODUTO (ID_RECEPCAO_PRODUTO, CODIGO_EMPRESA, "
            "ID_ENTIDADE_FORNECEDOR) "
            "VALUES (41, 2, 30);");
        for (int line : {1, 2, 3})
            conn().execute(
                "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (:l, :u)",
                {{"l", line}, {"u", user}});
    }
    // Inserts straight into the table, past the board's defaults and checks, so a test can create
    // states the screen would refuse. Company 1, family 7, quantity 10 and situation A are fixed.
    // The number is repeated in the description, as in "ORDEM 1001", and an omitted `mae` is
    // stored as null, which leaves the order without a mother.
    void ordem(int id, int line, const QDateTime& date, const char* origem = "P", int liberado = 0,
               int prioridade = 1, QVariant mae = {}) {
        conn().execute(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, ORIGEM, ID_FAMILIA, QUANTIDADE, LIBERADO, "
            "ID_TABELA_PCP_MAE) VALUES (:id, 1, :l, :d, :dt, :p, 'A', :o, 7, 10, :lib, :mae)",
            {{"id", id},
             {"l", line},
             {"d", QString("ORDEM %1").arg(id)},
             {"dt", date},
             {"p", prioridade},
             {"o", origem},
             {"lib", liberado},
             {"mae", mae}});
    }
    // Mother orders live in their own table, so one may carry the same number as an ordinary
    // order. Some tests use this to prove that the two are told apart by TABELA_MAE and not by the
    // number alone.
    void mae(int id, int line, const QDateTime& date) {
        conn().execute("INSERT INTO QELTA_PCP.TABELA_PCP_MAE (ID_TABELA_PCP_MAE, CODIGO_EMPRESA, DESCRICAO, "
                       "ID_LINHA_PRODUCAO, DATA_PROGRAMACAO) VALUES (:id, 1, 'MAE', :l, :dt)",
                       {{"id", id}, {"l", line}, {"dt", date}});
    }
    // Shows the board and selects a line.
    std::unique_ptr<TF_ProgramacaoOrdemProducao> abre(int line) {
        // The pending events are run after show() so that the opening work of the screen is over
        // before a line is chosen. The line is checked with EXPECT because a fatal assertion
        // cannot be used in a function that returns a value; after a failure the board is still
        // returned.
        auto board = std::make_unique<TF_ProgramacaoOrdemProducao>();
        board->show();
        QApplication::processEvents();
        EXPECT_TRUE(board->selecionaLinha(line));
        return board;
    }
    // Reads by row index and leaves the current record where it is. The numbers come in the data
    // set's own order, so comparing the list checks the sorting as well as the content.
    QStringList ids(db::DataSet& ds) {
        QStringList out;
        for (int r = 0; r < ds.recordCount(); ++r)
            out << db::valueText(ds.value(r, ds.fieldIndex("ID_TABELA_PCP")));
        return out;
    }
};
QELTA_BOTH_BACKENDS(BoardTest);

TEST_P(BoardTest, LineListAndTabsFollowTheLineType) {
    auto board = abre(1);
    // Only active lines assigned to the user.
    EXPECT_EQ(board->Q_Empresa->recordCount(), 2);
    EXPECT_FALSE(board->selecionaLinha(3));
    EXPECT_FALSE(board->selecionaLinha(4));
    // Asks the tab bar and not the page: in a tab widget a page that is not the current one is
    // hidden too, so the page's own visibility would not tell whether its tab is offered.
    const auto visivel = [&](QWidget* tab) {
        return board->PageControl1->isTabVisible(board->PageControl1->indexOf(tab));
    };
    EXPECT_TRUE(visivel(board->TabProgramada));
    EXPECT_FALSE(visivel(board->TabIndustrializados));
    EXPECT_FALSE(visivel(board->TabGenerica));
    EXPECT_FALSE(board->botaoVisivel(board->B_Encerrar));
    EXPECT_FALSE(board->botaoVisivel(board->b_fechar));
    EXPECT_FALSE(board->botaoVisivel(board->btnLiberarOP));
    EXPECT_FALSE(board->botaoVisivel(board->SpeedButton1));

    // The same board changes line here, which shows that tabs and buttons are worked out again at
    // each selection and not just when the screen opens.
    ASSERT_TRUE(board->selecionaLinha(2));
    EXPECT_FALSE(visivel(board->TabProgramada));
    EXPECT_TRUE(visivel(board->TabIndustrializados));
    EXPECT_EQ(board->PageControl1->currentWidget(), board->TabIndustrializados);
    EXPECT_TRUE(board->botaoVisivel(board->B_Encerrar));
    EXPECT_TRUE(board->botaoVisivel(board->b_fechar));
    EXPECT_TRUE(board->botaoVisivel(board->btnLiberarOP));

    // A user without lines sees no orders at all.
    ordem(1001, 1, db::naive(shell::DataHoraServidor().date()));
    // The order inserted just before is on the server's current day, so it falls in the period of
    // a freshly opened board. The empty table can then only come from the missing line
    // assignments.
    conn().execute("DELETE FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO");
    TF_ProgramacaoOrdemProducao semLinhas;
    semLinhas.show();
    QApplication::processEvents();
    EXPECT_EQ(semLinhas.DBLookupComboBox1->count(), 0);
    EXPECT_TRUE(semLinhas.MainTable->isEmpty());
    conn().execute("INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (1, :u)",
                   {{"u", shell::UsuarioAtual()}});

    // Generic orders allowed by the company: the tab shows and opens first.
    conn().execute("UPDATE QELTA_PCP.PARAMETROS SET USA_ORDEM_PRODUCAO_GENERICA = 1");
    auto generic = abre(1);
    EXPECT_TRUE(generic->PageControl1->isTabVisible(0));
}

// With 15 March as the base date the period runs from 15 February to 15 April, both days included.
// So 1001 on 14 February and 1005 on 16 April fall out, 1002 and 1004 sit on the limits, 1006
// belongs to another line, and the mother 2002 on 1 May is too late. Four rows remain, with mother
// 2001 ahead of 1003 on their common day.
TEST_P(BoardTest, MainQueryHoldsOneMonthAroundTheBaseDate) {
    ordem(1001, 1, dia(2024, 2, 14));
    ordem(1002, 1, dia(2024, 2, 15));
    ordem(1003, 1, dia(2024, 3, 15));
    ordem(1004, 1, dia(2024, 4, 15, 10)); // later on the last day still counts
    ordem(1005, 1, dia(2024, 4, 16));
    ordem(1006, 2, dia(2024, 3, 15)); // another line
    mae(2001, 1, dia(2024, 3, 15));
    mae(2002, 1, dia(2024, 5, 1));
    auto board = abre(1);
    // The size is fixed because the planner checks at the end compare day rectangles with the
    // viewport, and these depend on the width of the window.
    board->resize(1366, 768);
    board->cxDatePeriodo->setDate(QDate(2024, 3, 15));
    board->B_LocalizaClick();
    db::DataSet& m = *board->MainTable;
    EXPECT_EQ(ids(m), (QStringList{"1002", "2001", "1003", "1004"}));
    // Mother rows first on their day; positions count per day.
    m.locate("ID_TABELA_PCP", 1003);
    // Positions start at 0 on each day. On 15 March the mother 2001 takes 0, so 1003 gets 1.
    EXPECT_EQ(m.fieldByName("CAMPO_RESOURCE").asInteger(), 1);
    // The weights are derived from the family: quantity 10 times the average weight 250 gives 2500
    // in total, and the yield of 60 per cent leaves 1500 net.
    EXPECT_EQ(m.fieldByName("PESO_TOTAL").asFloat(), 2500);
    EXPECT_EQ(m.fieldByName("PESO_LIQUIDO").asFloat(), 1500);
    EXPECT_EQ(m.fieldByName("DESCRICAO_SITUACAO").asString(), "Ativa");
    EXPECT_EQ(m.fieldByName("NUMERO_DESCRICAO_OP").asString(),
              "OP: 1003\r\nProcesso: Desossa\r\n\r\nORDEM 1003");
    // Two different states are shown. DESCRICAO_SITUACAO translates the stored letter A, while
    // this one tells whether the weighing has begun; the order has no interval in the hours
    // history, so it has not started.
    EXPECT_EQ(m.fieldByName("SITUACAO_TABELA_PCP").asString(), QString::fromUtf8("Não Iniciada"));
    EXPECT_EQ(m.fieldByName("TABELA_MAE").asInteger(), 0);
    // The displayed text uses the Brazilian form, with a point for thousands, a comma for decimals
    // and three decimal places, while the value itself stays a plain number.
    EXPECT_EQ(m.displayText(m.recNo(), m.fieldIndex("PESO_TOTAL")), "2.500,000");
    m.locate("ID_TABELA_PCP", 2001);
    EXPECT_EQ(m.fieldByName("TABELA_MAE").asInteger(), 1);
    EXPECT_TRUE(
        m.fieldByName("NUMERO_DESCRICAO_OP").asString().startsWith(QString::fromUtf8("OP Mãe: 2001")));

    // The planner holds every order the query loaded, the month before the base date too, and
    // opens on the base date.
    scheduling::TDBPlanner& planner = *board->DBPlanner2;
    // One tile for each of the four rows in the data set, the mother row included.
    EXPECT_EQ(planner.tileCount(), 4);
    EXPECT_LE(planner.firstVisibleDay(), QDate(2024, 2, 15));
    // The left edge of the base day coincides with the left edge of the viewport, so the planner
    // opens scrolled to that day. The earlier days are loaded but off to the left until it is
    // scrolled back.
    EXPECT_EQ(planner.dayRect(QDate(2024, 3, 15)).left(), planner.viewportRect().left());
    planner.scrollToDay(QDate(2024, 2, 15));
    EXPECT_TRUE(planner.dayRect(QDate(2024, 2, 15)).isValid());
}

// The database holds a single order in this test, so the update and the later queries need no
// condition on the number.
TEST_P(BoardTest, ATileDraggedToAnotherDayIsStoredAtOnce) {
    ordem(1001, 1, dia(2024, 3, 11)); // a Monday
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 1");
    auto board = abre(1);
    board->resize(1366, 768);
    board->cxDatePeriodo->setDate(QDate(2024, 3, 11));
    board->B_LocalizaClick();
    scheduling::TDBPlanner& planner = *board->DBPlanner2;
    // Layout and painting must be finished before the drag, since it takes its start and end
    // points from the tile and day rectangles.
    QApplication::processEvents();
    ASSERT_EQ(planner.tileCount(), 1);
    // Two days to the right, from Monday 11 to Wednesday 13. The stored value must be midnight of
    // the new day, so the move changes the date without bringing in a time of day.
    arrasta(planner, 0, QDate(2024, 3, 13));
    EXPECT_EQ(conn().execute("SELECT DATA_PROGRAMACAO FROM QELTA_PCP.TABELA_PCP").scalar().toDateTime(),
              dia(2024, 3, 13));
    EXPECT_TRUE(messages.modalWindows.isEmpty()); // no editor
    // The data set can hold changes not yet written. Nothing may be left pending, otherwise the
    // new date would be in the table and still be sent a second time later.
    EXPECT_FALSE(board->MainTable->hasPendingUpdates());
    // Released orders are drawn on yellow.
    EXPECT_EQ(scheduling::estiloProgramacao(*board->MainTable, 0).background, QColor(0xFF, 0xFF, 0x80));
}

// Another terminal ended the order after this board read it: dragging its tile must not put
// it back to work; the move is refused with the message and the stored order stays as it is.
TEST_P(BoardTest, AnOrderChangedByAnotherTerminalIsNotSilentlyWrittenBack) {
    ordem(1001, 1, dia(2024, 3, 11));
    auto board = abre(1);
    board->resize(1366, 768);
    board->cxDatePeriodo->setDate(QDate(2024, 3, 11));
    board->B_LocalizaClick();
    QApplication::processEvents();
    scheduling::TDBPlanner& planner = *board->DBPlanner2;
    ASSERT_EQ(planner.tileCount(), 1);

    // A second connection writes the change, so it reaches the database without passing through
    // the session or the data set of the board, which still holds the row as first read.
    auto other = db().openAnother();
    other->execute(
        "UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C', DATA_ENCERRAMENTO = :d WHERE ID_TABELA_PCP = 1001",
        {{"d", dia(2024, 3, 12, 17)}});
    QString shown;
    // Runs in place of the user whenever a modal window opens. The text has to be copied here,
    // while the error window exists, because it cannot be read once the drag has returned.
    messages.onModal = [&](QWidget& w) {
        if (auto* e = dynamic_cast<shell::TF_Erro*>(&w))
            shown = e->Memo1->toPlainText();
        return 0;
    };
    arrasta(planner, 0, QDate(2024, 3, 13));
    EXPECT_EQ(shown, db::kRegistroAlterado);
    // Both columns matter: C proves that the other terminal's ending was not overwritten with the
    // A the board had read, and the date still at 11 March proves that no part of the move was
    // stored.
    const db::ResultSet stored = conn().execute(
        "SELECT SITUACAO, DATA_PROGRAMACAO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001");
    EXPECT_EQ(stored.value(0, "SITUACAO").toString(), "C");
    EXPECT_EQ(stored.value(0, "DATA_PROGRAMACAO").toDateTime(), dia(2024, 3, 11));
}

TEST_P(BoardTest, IndustrialisedOrdersShowTheirStateAndProcess) {
    ordem(1001, 2, dia(2024, 3, 15), "I", 1);
    ordem(1002, 2, dia(2024, 3, 16), "I", 0);
    conn().execute(
        "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
        "SITUACAO, ID_PROCESSO) VALUES (1, 1001, 1, 'A', 5)");
    // An interval of type E with a start and no end is an input weighing in progress. It is what
    // makes 1001 read "Ativa", while 1002, without a history row, reads "Não Iniciada".
    conn().execute(
        "INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, "
        "SITUACAO, DATA_INICIO) VALUES (1, 1001, 'E', :d)",
        {{"d", dia(2024, 3, 15, 8)}});
    auto board = abre(2);
    // For these orders the period is the pair of start and end dates, both inclusive, and not the
    // month on either side of the base date used for the other tab.
    board->edtDataInicio->setDate(QDate(2024, 3, 15));
    board->edtDataFinal->setDate(QDate(2024, 3, 16));
    board->B_LocalizaClick();
    db::DataSet& m = *board->MainTable;
    ASSERT_EQ(ids(m), (QStringList{"1001", "1002"}));
    m.first();
    EXPECT_EQ(m.fieldByName("SITUACAO_TABELA_PCP").asString(), "Ativa");
    // Built from the process's sequence on this line, 2, and its description, not from its number,
    // which is 5.
    EXPECT_EQ(m.fieldByName("PROCESSO").asString(), "2 - Cozimento");
    m.last();
    EXPECT_EQ(m.fieldByName("SITUACAO_TABELA_PCP").asString(), QString::fromUtf8("Não Iniciada"));
    // Grouped by mother order, then process.
    IndustrializadosModel& grid = *board->cxGrid2Model;
    // Neither order has a mother, so there is a single top group. Below it the order with process
    // 5 and the one without a process form two separate groups. The display order then lists data
    // set rows as they appear on the grid.
    ASSERT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.rowCount(grid.index(0, 0)), 2);
    EXPECT_EQ(grid.ordemExibicao(), (QVector<int>{0, 1}));
}

// Checks what insert() fills in, first on a line with no orders and then with orders stored behind
// the board's back.
TEST_P(BoardTest, NewOrdersTakeTheLinesDefaults) {
    auto board = abre(1);
    db::DataSet& m = *board->MainTable;
    m.insert();
    EXPECT_EQ(m.fieldByName("PRIORIDADE").asFloat(), 1); // first order of the line
    EXPECT_EQ(m.fieldByName("CAMPO_RESOURCE").asInteger(), 0);
    EXPECT_EQ(m.fieldByName("SITUACAO").asString(), "A");
    EXPECT_EQ(m.fieldByName("FINALIZA_ORDEM_AUTOMATICO").asFloat(), 1);
    EXPECT_EQ(m.fieldByName("ID_LINHA_PRODUCAO").asFloat(), 1);
    // The first insert only serves to read the defaults. It is dropped so that the second one
    // starts from a data set without an unfinished row.
    m.cancel();

    const QDateTime hoje = db::naive(shell::DataHoraServidor().date());
    ordem(501, 1, hoje, "P", 0, 4);
    ordem(502, 2, hoje, "I", 0, 9);
    m.insert();
    EXPECT_EQ(m.fieldByName("PRIORIDADE").asFloat(), 5);       // highest of the line + 1
    EXPECT_EQ(m.fieldByName("CAMPO_RESOURCE").asInteger(), 2); // two orders stored on the day
    // The user types the family's code; saving must store the matching key, which is why
    // ID_FAMILIA is expected to be 7 below.
    m.fieldByName("CODIGO_FAMILIA") = "BOI";
    m.fieldByName("DESCRICAO") = "NOVA";
    m.post();
    const auto stored = conn().execute(
        "SELECT ID_FAMILIA, ORIGEM, PRIORIDADE FROM QELTA_PCP.TABELA_PCP WHERE DESCRICAO = 'NOVA'");
    ASSERT_EQ(stored.rows.size(), 1);
    EXPECT_EQ(stored.value(0, "ID_FAMILIA").toDouble(), 7);
    EXPECT_EQ(stored.value(0, "ORIGEM").toString(), "P");
    EXPECT_FALSE(m.hasPendingUpdates());
}

// Runs the checks made when a row is posted. Some throw with a message, one warns and corrects the
// value, and one shows a box and aborts, so each kind is caught in its own way.
TEST_P(BoardTest, ChecksBeforeAnOrderIsSaved) {
    ordem(1001, 1, db::naive(shell::DataHoraServidor().date()));
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET LOTE_ABATE_ETIQUETA = 1");
    // The slaughter lot hangs on a production order of 1001. That link is what later blocks the
    // clearing of the flag.
    conn().execute(
        "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP) VALUES (1, 1001)");
    conn().execute("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO_LOTE (ID_ORDEM_PRODUCAO_LOTE, ID_ORDEM_PRODUCAO, "
                   "ID_LOTE_ABATE) "
                   "VALUES (1, 1, 9)");
    auto board = abre(1);
    db::DataSet& m = *board->MainTable;
    // Makes the change, posts, and expects a refusal with exactly the given message. If the post
    // is accepted the failure is recorded, and any other kind of exception leaves the helper and
    // fails the test. The final cancel drops the refused row, so the following case starts clean.
    const auto recusa = [&](const std::function<void()>& change, const char* expected) {
        try {
            change();
            m.post();
            ADD_FAILURE() << "accepted: " << expected;
        } catch (const db::UserError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(expected));
        }
        m.cancel();
    };
    recusa([&] { m.insert(); }, "ATENÇÃO: É necessário informar a família !");
    recusa(
        [&] {
            m.insert();
            m.fieldByName("CODIGO_FAMILIA") = "BOI";
            m.fieldByName("ID_LINHA_PRODUCAO") = 3;
        },
        "ATENÇÃO: A linha de produção informada está desativada !");
    recusa(
        [&] {
            m.insert();
            m.fieldByName("CODIGO_FAMILIA") = "BOI";
            // A new row already carries a programming date, so it has to be cleared to bring the
            // refusal about.
            m.fieldByName("DATA_PROGRAMACAO").clear();
        },
        "ATENÇÃO: É necessário informar a data de programação !");

    // The slaughter-lot flag cannot be cleared once lots were given: it returns to 1.
    m.locate("ID_TABELA_PCP", 1001);
    // No edit call comes first: assigning a field on a stored row opens it for editing by itself.
    // The reception case below relies on the same behaviour.
    m.fieldByName("CODIGO_FAMILIA") = "BOI";
    m.fieldByName("LOTE_ABATE_ETIQUETA") = 0;
    m.post();
    EXPECT_EQ(messages.shown.last().kind, ui::MessageKind::Warning);
    EXPECT_TRUE(
        messages.shown.last().text.startsWith(QString::fromUtf8("Não é permitido alterar o parâmetro")));
    EXPECT_EQ(conn().execute("SELECT LOTE_ABATE_ETIQUETA FROM QELTA_PCP.TABELA_PCP").scalar().toDouble(), 1);

    // A reception of another company is refused with the "Atenção" box; one of its own is taken.
    m.fieldByName("ID_RECEPCAO_PRODUTO") = 41;
    // The box has already told the user what is wrong, so the exception carries no text for the
    // caller. The row stays in edit, with the rest of the input kept, and the next lines correct
    // just the reception and post again.
    EXPECT_THROW(m.post(), db::Abort);
    EXPECT_EQ(messages.shown.last().caption, QString::fromUtf8("Atenção"));
    EXPECT_EQ(messages.shown.last().text,
              QString::fromUtf8("Recepção não cadastrada ou não pertence a Empresa da Ordem de Produção!"));
    EXPECT_EQ(m.state(), db::DataSet::State::Edit);
    m.fieldByName("ID_RECEPCAO_PRODUTO") = 40;
    m.post();
    // Supplier and certificate are not typed; they follow from reception 40, which points to
    // entity 30 and holds CERT-1.
    EXPECT_EQ(m.fieldByName("NOME_FORNECEDOR").asString(), "Fornecedor Sul");
    EXPECT_EQ(m.fieldByName("CERTIFICADO_SANITARIO").asString(), "CERT-1");
    EXPECT_EQ(conn().execute("SELECT ID_RECEPCAO_PRODUTO FROM QELTA_PCP.TABELA_PCP").scalar().toDouble(), 40);
}

TEST_P(BoardTest, ReleaseCaptionFollowsTheCheckedOrders) {
    ordem(1001, 2, dia(2024, 3, 15), "I", 1);
    ordem(1002, 2, dia(2024, 3, 15), "I", 0);
    auto board = abre(2);
    board->edtDataInicio->setDate(QDate(2024, 3, 15));
    board->edtDataFinal->setDate(QDate(2024, 3, 15));
    board->B_LocalizaClick();
    IndustrializadosModel& grid = *board->cxGrid2Model;
    // Goes through the model with the check-state role, the same path as a click on the box, so
    // the side effects on the selection and on the button caption happen as in use.
    const auto marca = [&](int row, bool on) {
        EXPECT_TRUE(grid.setData(grid.indiceDe(row, IndustrializadosModel::Selecionado),
                                 on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole));
    };
    // The order of checking decides the caption. Released 1001 is checked first, so the button
    // offers the undo even though 1002 is not released; once 1001 is unchecked, 1002 leads the
    // selection and the button offers the release.
    marca(0, true);
    marca(1, true);
    EXPECT_EQ(board->btnLiberarOP->text(), QString::fromUtf8("&Desfazer Liberação"));
    marca(0, false);
    EXPECT_EQ(board->btnLiberarOP->text(), "&Liberar OP");
    EXPECT_EQ(board->OrdensSelecionadas, (QVector<double>{1002}));
    board->b_SelecionarTodosClick();
    EXPECT_EQ(board->OrdensSelecionadas, (QVector<double>{1001, 1002}));
    board->b_DesmarcarTodosClick();
    EXPECT_TRUE(board->OrdensSelecionadas.isEmpty());
    // The selection is the screen's own: nothing was written.
    EXPECT_FALSE(board->MainTable->hasPendingUpdates());
    // Printing, copying, releasing, mother orders, ending, closing and input consumption are there on
    // an order row.
    board->b_SelecionarTodosClick();
    for (QToolButton* b : {board->B_Print, board->b_copiar, board->btnLiberarOP, board->btnOPMae, board->B_Encerrar,
                           board->B_Insumos, board->b_fechar})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : {board->SpeedButton1}) {
        SCOPED_TRACE(b->objectName().toStdString());
        EXPECT_FALSE(b->isEnabled());
    }
}

// Mother and order both have number 1001. A deletion that went by number alone would remove the
// wrong row or both, so the test checks the two tables separately.
TEST_P(BoardTest, DeletingAMotherOrderAsksAndDetachesItsOrders) {
    mae(1001, 1, dia(2024, 3, 15));
    ordem(1001, 1, dia(2024, 3, 15), "P", 0, 1, 1001); // same number as the mother, other table
    auto board = abre(1);
    board->cxDatePeriodo->setDate(QDate(2024, 3, 15));
    board->B_LocalizaClick();
    db::DataSet& m = *board->MainTable;
    ASSERT_EQ(m.recordCount(), 2);
    // Mother rows sort first on their day, so the first record is the one to delete. The next line
    // confirms it before anything is clicked.
    m.first();
    ASSERT_EQ(m.fieldByName("TABELA_MAE").asInteger(), 1);
    // With No the table must still hold its row. The same click is then repeated with Yes, so the
    // answer alone makes the difference.
    messages.answers = {ui::No};
    board->B_ExcluiClick();
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Deseja excluir a OP Mãe 1001?"));
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_MAE").scalar().toInt(), 1);
    messages.answers = {ui::Yes};
    board->B_ExcluiClick();
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_MAE").scalar().toInt(), 0);
    // The order with the same number stays, detached.
    EXPECT_TRUE(conn()
                    .execute("SELECT ID_TABELA_PCP_MAE FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1001")
                    .scalar()
                    .isNull());
    // The board has read its rows again after the deletion: the mother is gone from the screen and
    // the detached order is still listed.
    EXPECT_EQ(ids(m), QStringList{"1001"});
}

// Many orders at once from the industrialised grid: release, shifts, consumption, copy, sheet.
class BoardActionsTest : public BoardTest {
protected:
    // Adds what the bulk actions ask for. Product P2 belongs to an export line, which makes a
    // release without a sales order fail, and two users hold one permission each: LIBERA may
    // release and DESFAZ may undo. Theoretical consumption is off and is switched on by the one
    // test that needs it.
    void SetUp() override {
        BoardTest::SetUp();
        if (IsSkipped())
            return;
        conn().executeScript(
            "INSERT INTO QELTA.CONFIG_QELTA (ID_CONFIG, GERAR_CONSUMO_TEORICO) VALUES (1, 0);"
            "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO) "
            "VALUES (2, 'EXP', 'Exportação', 1);"
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
            "VALUES (2, 'P2', 'Alcatra exportação', 2);"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('LIBERA', "
            "'L');"
            "INSERT INTO QELTA_PCP.PARAMETRO_USUARIO_LIBERACAO (USUARIO, TIPO_PERMISSAO) VALUES ('DESFAZ', "
            "'D');");
        // Two shifts only, so that the grid has shift columns to show and a third one to hide.
        for (int id : {1, 2})
            conn().execute(
                "INSERT INTO QELTA_PCP.TURNO_PRODUCAO (ID_TURNO_PRODUCAO, DESCRICAO) VALUES (:id, :d)",
                {{"id", id}, {"d", QString("Turno %1").arg(id)}});
    }
    // Shows line 2 (industrialised) on the 15th of March 2024.
    std::unique_ptr<TF_ProgramacaoOrdemProducao> abreIndustrializados() {
        auto board = abre(2);
        board->edtDataInicio->setDate(QDate(2024, 3, 15));
        board->edtDataFinal->setDate(QDate(2024, 3, 15));
        board->B_LocalizaClick();
        return board;
    }
    // Matches the number and also requires TABELA_MAE to be 0, because a mother row may have the
    // same number. Gives -1 when the order is not among the loaded rows. Row positions change with
    // a reload, so callers ask again each time instead of keeping the result.
    int linhaDe(TF_ProgramacaoOrdemProducao& board, double id) {
        db::DataSet& m = *board.MainTable;
        for (int r = 0; r < m.recordCount(); ++r)
            if (m.value(r, m.fieldIndex("ID_TABELA_PCP")).toDouble() == id &&
                m.value(r, m.fieldIndex("TABELA_MAE")).toDouble() == 0)
                return r;
        return -1;
    }
    // Finds the order's row at the moment of the call and checks its box. The assertion ends this
    // helper alone; the calling test goes on with the failure recorded.
    void marca(TF_ProgramacaoOrdemProducao& board, double id) {
        IndustrializadosModel& grid = *board.cxGrid2Model;
        ASSERT_TRUE(grid.setData(grid.indiceDe(linhaDe(board, id), IndustrializadosModel::Selecionado),
                                 Qt::Checked, Qt::CheckStateRole));
    }
    // The permission dialog answers for `usuario` (empty: nobody signed in).
    void autoriza(const QString& usuario) {
        // The name is captured by value because the handler runs later, after the argument is
        // gone. The outcome is handed over in the dialog's own fields, Conectou and the user box,
        // which is why 0 can be returned. Windows of other kinds are left untouched.
        messages.onModal = [usuario](QWidget& w) {
            if (auto* d =
                    dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao*>(&w)) {
                d->Conectou = usuario.isEmpty() ? 0 : 1;
                d->Edit1->setText(usuario);
            }
            return 0;
        };
    }
    int liberadas() {
        return conn()
            .execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE LIBERADO = 1")
            .scalar()
            .toInt();
    }
    void salva(QWidget& w, const char* file) { test::foto(w, file); }
};
QELTA_BOTH_BACKENDS(BoardActionsTest);

// Three stopped attempts come first, then a release with a mixed selection, then the undo. Order
// 1001 starts released, so the count of released orders is 1 until the real release makes it 2.
TEST_P(BoardActionsTest, BulkReleaseReleasesTheCheckedOrdersAndNamesTheRefusedOne) {
    ordem(1001, 2, dia(2024, 3, 15), "I", 1); // already released: skipped
    ordem(1002, 2, dia(2024, 3, 15), "I");
    ordem(1003, 2, dia(2024, 3, 15), "I"); // an export product without a sales order
    ordem(1004, 2, dia(2024, 3, 15), "I"); // not checked
    conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, SITUACAO) "
                   "VALUES (1, 1003, 2, 'A')");
    auto board = abreIndustrializados();
    const QString liberacao =
        QString::fromUtf8("Confirma a liberação da Programação de todas as Ordens de Produção selecionadas "
                          "para iniciar os processos de produção?");
    // Stops before any order changes: a No, nobody signed in, a user without the permission.
    const struct {
        int resposta;
        QString usuario, mensagem;
    } paradas[] = {
        {ui::No, "LIBERA", ""},
        {ui::Yes, "", QString::fromUtf8("ATENÇÃO! Informe usuário e senha corretamente!")},
        {ui::Yes, "DESFAZ",
         QString::fromUtf8("Usuário sem permissão para realizar a Liberação da Programação!")},
    };
    for (const auto& p : paradas) {
        SCOPED_TRACE(p.usuario.toStdString());
        // Order 1002 is checked first and 1001 last, because the caption follows the first checked
        // order. With the released 1001 in front the button would offer the undo and the test
        // would take the other path.
        for (double id : {1002.0, 1003.0, 1001.0})
            marca(*board, id);
        ASSERT_EQ(board->btnLiberarOP->text(), "&Liberar OP");
        messages.shown.clear();
        messages.answers = {p.resposta};
        autoriza(p.usuario);
        board->btnLiberarOP->click();
        ASSERT_FALSE(messages.shown.isEmpty());
        EXPECT_EQ(messages.shown.first().text, liberacao);
        // Answering No leaves the question as the only message, so the expected text is empty. In
        // the other two rounds a refusal follows the question and is the last message.
        EXPECT_EQ(messages.shown.size() > 1 ? messages.shown.last().text : QString(), p.mensagem);
        EXPECT_EQ(liberadas(), 1);
        // After a No the checks are still there and must be cleared by hand before the next round.
        // The two refused attempts leave the selection empty by themselves.
        if (p.resposta == ui::No)
            board->b_DesmarcarTodosClick();
        else
            EXPECT_TRUE(board->OrdensSelecionadas.isEmpty());
    }

    for (double id : {1002.0, 1003.0, 1001.0})
        marca(*board, id);
    messages.shown.clear();
    messages.answers = {ui::Yes};
    autoriza("LIBERA");
    // One click, three outcomes: 1002 is released, 1003 is refused for its export product, and
    // 1001 is passed over as already released. Two orders are released afterwards, but just one
    // release record is written, and two messages appear: the question and the report naming 1003.
    board->btnLiberarOP->click();
    EXPECT_EQ(liberadas(), 2);
    EXPECT_EQ(conn()
                  .execute("SELECT LIBERADO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1002")
                  .scalar()
                  .toInt(),
              1);
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO").scalar().toInt(), 1);
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown.last().text.contains(
        QString::fromUtf8("Ordem de Produção 1003: O Produto P2 pertence a uma linha de exportação")));
    // Afterwards no order is checked and the grid shows what was stored.
    EXPECT_TRUE(board->OrdensSelecionadas.isEmpty());
    EXPECT_EQ(
        board->MainTable->value(linhaDe(*board, 1002), board->MainTable->fieldIndex("LIBERADO")).toInt(), 1);
    salva(*board, "quadro-liberacao-em-lote.png");

    // Undo from the board: the released ones go back.
    marca(*board, 1001);
    marca(*board, 1002);
    ASSERT_EQ(board->btnLiberarOP->text(), QString::fromUtf8("&Desfazer Liberação"));
    messages.shown.clear();
    messages.answers = {ui::Yes};
    autoriza("DESFAZ");
    board->btnLiberarOP->click();
    EXPECT_EQ(
        messages.shown.first().text,
        QString::fromUtf8("Confirma Desabilitar Programação de todas as Ordens de Produção selecionadas?"));
    // Both orders go back, including 1001, which was released by the seed and not by the board.
    // Each undo leaves its own record with LIBERADO at 0.
    EXPECT_EQ(liberadas(), 0);
    EXPECT_EQ(conn()
                  .execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP_LIBERACAO WHERE LIBERADO = 0")
                  .scalar()
                  .toInt(),
              2);
}

// One click on a shift box is meant for the whole selection, so four orders separate the cases:
// 1001 and 1002 open and checked, 1003 checked but ended, 1004 not checked.
TEST_P(BoardActionsTest, ShiftBoxesGoToTheCheckedOpenOrders) {
    for (int id : {1001, 1002, 1003, 1004}) {
        // Each order gets one item with the same number, so the shift can be compared on the order
        // and on its item.
        ordem(id, 2, dia(2024, 3, 15), "I");
        conn().execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                       "SEQUENCIAL_PRODUTO, SITUACAO) "
                       "VALUES (:id, :id, 2, 'A')",
                       {{"id", id}});
    }
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET DATA_ENCERRAMENTO = :d WHERE ID_TABELA_PCP = 1003",
                   {{"d", dia(2024, 3, 15)}});
    auto board = abreIndustrializados();
    // Only the shifts that exist are shown.
    EXPECT_FALSE(board->cxGrid2->isColumnHidden(IndustrializadosModel::Turno2));
    EXPECT_TRUE(board->cxGrid2->isColumnHidden(IndustrializadosModel::Turno3));
    for (double id : {1001.0, 1002.0, 1003.0})
        marca(*board, id);
    IndustrializadosModel& grid = *board->cxGrid2Model;
    // A box of a row that is not checked stays as it was.
    EXPECT_FALSE(grid.setData(grid.indiceDe(linhaDe(*board, 1004), IndustrializadosModel::Turno2),
                              Qt::Checked, Qt::CheckStateRole));
    // The click is on 1002, yet 1001 must change as well. The model reports success even though
    // the ended order 1003 in the selection is passed over.
    EXPECT_TRUE(grid.setData(grid.indiceDe(linhaDe(*board, 1002), IndustrializadosModel::Turno2), Qt::Checked,
                             Qt::CheckStateRole));
    const db::ResultSet rs = conn().execute("SELECT T.ID_TABELA_PCP, T.TURNO2, I.TURNO2 AS ITEM FROM "
                                            "QELTA_PCP.TABELA_PCP T JOIN QELTA_PCP.ITEM_TABELA_PCP I "
                                            "ON I.ID_TABELA_PCP = T.ID_TABELA_PCP ORDER BY T.ID_TABELA_PCP");
    const int esperado[] = {1, 1, 0, 0}; // the ended and the unchecked order unchanged
    // The query sorts by order number, so row r matches `esperado[r]`. Three places are compared
    // for each order: the order row, its item, and the board's own copy, which must show the
    // stored value without a new search.
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rs.value(r, "TURNO2").toInt(), esperado[r]);
        EXPECT_EQ(rs.value(r, "ITEM").toInt(), esperado[r]);
        EXPECT_EQ(board->MainTable
                      ->value(linhaDe(*board, rs.value(r, "ID_TABELA_PCP").toDouble()),
                              board->MainTable->fieldIndex("TURNO2"))
                      .toInt(),
                  esperado[r]);
    }
    EXPECT_FALSE(board->MainTable->hasPendingUpdates());
    EXPECT_EQ(board->OrdensSelecionadas.size(), 3); // the checks stay
}

// The button depends on a configuration value that is read by a newly opened board, hence one
// board with the value at 0 and another after it is set to 1.
TEST_P(BoardActionsTest, TheoreticalConsumptionButton) {
    {
        auto board = abre(2);
        EXPECT_FALSE(board->botaoVisivel(board->SpeedButton1));
    }
    conn().execute("UPDATE QELTA.CONFIG_QELTA SET GERAR_CONSUMO_TEORICO = 1");
    QString empresa;
    QDate base;
    // Procedures are registered by name outside the fixture, so the current one is kept in order
    // to be put back at the end. The replacement writes to this test's local variables by
    // reference and must not stay registered once they are gone.
    const server::Procedure original = server::find("QELTA_PCP.PKG_FICHA_TECNICA.CONSUMO_TEORICO");
    server::define("QELTA_PCP.PKG_FICHA_TECNICA.CONSUMO_TEORICO",
                   [&](db::Connection&, const QVariantList& a) {
                       empresa = db::valueText(a.value(0));
                       base = db::normalized(a.value(1)).toDateTime().date();
                       return QVariant();
                   });
    auto board = abre(2);
    ASSERT_TRUE(board->botaoVisivel(board->SpeedButton1));
    board->cxDatePeriodo->setDate(QDate(2024, 3, 15));
    messages.answers = {ui::No};
    board->SpeedButton1Click();
    // The company is filled in only by the procedure, so an empty text shows that No stopped
    // before the call.
    EXPECT_TRUE(empresa.isEmpty());
    messages.answers = {ui::Yes};
    board->SpeedButton1Click();
    EXPECT_EQ(empresa, "1");
    EXPECT_EQ(base, QDate(2024, 3, 15));
    // The list also holds the question answered with No, so just the last two texts are compared:
    // the second question and the success message.
    EXPECT_EQ(messages.texts().mid(messages.texts().size() - 2),
              (QStringList{QString::fromUtf8("Deseja gerar o Consumo Teórico?"),
                           QString::fromUtf8("Consumo Teórico gerado com sucesso!")}));
    server::define("QELTA_PCP.PKG_FICHA_TECNICA.CONSUMO_TEORICO", original);
}

// Mother and order share number 501 so that a copy driven by number alone would be noticed. The
// first click has just the mother checked and the second has the mother's order and 502.
TEST_P(BoardActionsTest, CopyOfTheCheckedOrdersPassesMotherRowsOver) {
    // The copies take numbers from 1001 on.
    mae(501, 2, dia(2024, 3, 15));
    ordem(501, 2, dia(2024, 3, 15), "I", 0, 1, 501);
    ordem(502, 2, dia(2024, 3, 15), "I");
    auto board = abreIndustrializados();
    db::DataSet& m = *board->MainTable;
    // Only the mother row checked: nothing to copy.
    int linhaMae = -1;
    for (int r = 0; r < m.recordCount(); ++r)
        if (m.value(r, m.fieldIndex("TABELA_MAE")).toDouble() == 1)
            linhaMae = r;
    ASSERT_GE(linhaMae, 0);
    board->selecionaLinhaGrade(linhaMae, true);
    // The current row is put on an ordinary order while the mother is the one checked. The copy
    // must go by the checked rows and not fall back on the current one.
    m.moveTo(linhaDe(*board, 502));
    QStringList vistos;
    messages.onModal = [&](QWidget& w) {
        auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoCopiar*>(&w);
        if (!d)
            return 0;
        // The handler shows the dialog itself because the visibility checks need it: a child of a
        // window that is not shown counts as not visible, so the checks would pass for the wrong
        // reason.
        d->show();
        QApplication::processEvents();
        EXPECT_FALSE(d->EdOrdemOrigem->isVisible());
        EXPECT_EQ(d->EdLinhaProducao->text(), "2");
        EXPECT_TRUE(d->cbxCopiarMateriaPrima->isChecked());
        EXPECT_FALSE(d->edtQuantidade->isVisible());
        scheduling::TF_ProgramacaoOrdemProducaoCopiar::defineData(d->EdProgramacao, QDate(2024, 4, 1));
        // The quantity box is hidden until this option is ticked. Its value, 2, is the number of
        // copies made of each order.
        d->chkCopiarMaisDeUmaOP->setChecked(true);
        d->edtQuantidade->setValue(2);
        salva(*d, "copiar-ordem-producao.png");
        d->SpeedButton2Click();
        // The texts are copied before the handler returns, and value(0) below gives an empty
        // string if nothing was shown, so a missing message fails the comparison without a crash.
        vistos = messages.texts();
        return d->result();
    };
    board->b_copiar->click();
    EXPECT_EQ(vistos.value(0),
              QString::fromUtf8(
                  "Não foi selecionada nenhuma Ordem de Produção para ser copiada! Por favor, verifique!"));
    const int antes = conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP").scalar().toInt();
    // The mother row and two orders checked: the orders are copied, twice each.
    marca(*board, 501);
    marca(*board, 502);
    messages.shown.clear();
    board->b_copiar->click();
    EXPECT_EQ(vistos.value(0), QString::fromUtf8("Deseja copiar a(s) ordem(ns) de produção 501,502 ?"));
    // Two orders with two copies each make four new rows. The query after it finds the same four
    // on the new date without a mother, although 501 itself belongs to one: the link is not
    // copied.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP").scalar().toInt(), antes + 4);
    EXPECT_EQ(conn()
                  .execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE DATA_PROGRAMACAO = :d AND "
                           "ID_TABELA_PCP_MAE IS NULL",
                           {{"d", dia(2024, 4, 1)}})
                  .scalar()
                  .toInt(),
              4);
}

TEST_P(BoardActionsTest, ProgrammingSheetInThePreview) {
    ordem(1001, 1, dia(2024, 3, 15));
    conn().executeScript("INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, "
                         "SEQUENCIAL_LINHA, PESO_LIQUIDO) "
                         "VALUES (3, 'P3', 'Picanha', 2, 20);"
                         "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                         "SEQUENCIAL_PRODUTO, SITUACAO, "
                         "QUANTIDADE_PRODUZIR, TIPO_UNIDADE_MEDIDA) VALUES (1, 1001, 3, 'A', 1200, 'P');"
                         "INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, "
                         "SEQUENCIAL_PRODUTO, QUANTIDADE, PLACA) "
                         "VALUES (1, 1001, 3, 1500, 'ABC1234');");
    auto board = abre(1);
    board->cxDatePeriodo->setDate(QDate(2024, 3, 15));
    board->B_LocalizaClick();
    ASSERT_TRUE(board->B_Print->isEnabled());
    // Starts at 0 so that the test also fails when no preview opens at all. The page count is
    // taken inside the handler, after the preview has been shown and its events have run.
    int paginas = 0;
    messages.onModal = [&](QWidget& w) {
        if (auto* p = dynamic_cast<framework::TF_Preview*>(&w)) {
            p->resize(1366, 768);
            p->show();
            QApplication::processEvents();
            paginas = p->totalPaginas();
            salva(*p, "folha-programacao.png");
        }
        return 0;
    };
    board->B_PrintClick();
    EXPECT_EQ(paginas, 1);
}

TEST_P(BoardActionsTest, MotherOrderEditorCreatesAndKeepsFamilyAndDateWhileOrdersAreLinked) {
    ordem(501, 2, dia(2024, 3, 15), "I");
    auto board = abreIndustrializados();
    using scheduling::TF_ProgramacaoOrdemProducaoDetalheMae;
    // Walks through the editor's checks in the order they are made: adding an order asks for the
    // date first and, once that is given, for the family. Each step repairs one omission, so the
    // following message can be reached.
    messages.onModal = [&](QWidget& w) {
        auto* m = dynamic_cast<TF_ProgramacaoOrdemProducaoDetalheMae*>(&w);
        if (!m)
            return 0;
        EXPECT_EQ(m->edLinha->text(), "2");
        EXPECT_TRUE(m->edFamilia->isEnabled());
        m->btnAddOP->click();
        EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("É necessário informar a data de programação!"));
        scheduling::TF_ProgramacaoOrdemProducaoCopiar::defineData(m->edProgramacao, QDate(2024, 3, 15));
        m->btnAddOP->click();
        EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("É necessário informar a Família!"));
        m->edFamilia->setText("XX");
        // Leaving the box with an unknown family is refused, and ui::guarded turns that refusal
        // into the message checked next. The later call with a known family is made without it,
        // since no refusal is expected.
        ui::guarded([&] { m->edFamiliaExit(); });
        EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Atenção! Família de rendimento não cadastrada no Sistema!"));
        EXPECT_TRUE(m->edFamilia->text().isEmpty());
        m->edFamilia->setText("BOI");
        m->edFamiliaExit();
        EXPECT_EQ(m->lbFamilia->text(), "Bovinos");
        m->edDescricao->setText("Cozidos do dia");
        m->SpeedButton2Click();
        return m->result();
    };
    board->btnOPMae->click();
    const db::ResultSet mae = conn().execute("SELECT ID_TABELA_PCP_MAE, ID_FAMILIA, DESCRICAO, ID_LINHA_PRODUCAO FROM QELTA_PCP.TABELA_PCP_MAE");
    ASSERT_EQ(mae.rows.size(), 1);
    EXPECT_EQ(mae.value(0, "ID_FAMILIA").toInt(), 7);
    EXPECT_EQ(mae.value(0, "ID_LINHA_PRODUCAO").toInt(), 2);
    EXPECT_EQ(mae.value(0, "DESCRICAO").toString(), "Cozidos do dia");
    const double idMae = mae.value(0, "ID_TABELA_PCP_MAE").toDouble();
    // There is a single order in the table, so it can be linked without a condition. The board
    // does not know of the link yet, which is why a new search follows.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ID_TABELA_PCP_MAE = :m", {{"m", idMae}});

    // Altering the mother row: with a related order its family and date stay; removing it frees them.
    board->B_LocalizaClick();
    db::DataSet& m = *board->MainTable;
    for (int r = 0; r < m.recordCount(); ++r)
        if (m.value(r, m.fieldIndex("TABELA_MAE")).toDouble() == 1)
            m.moveTo(r);
    ASSERT_EQ(m.fieldByName("TABELA_MAE").asInteger(), 1);
    // With one linked order family and date are locked; when the last one is removed they open
    // again. The handler returns 0 and never saves, yet the link is gone from the table
    // afterwards, so the removal button writes at once and does not wait for the editor to be
    // confirmed.
    messages.onModal = [&](QWidget& w) {
        auto* e = dynamic_cast<TF_ProgramacaoOrdemProducaoDetalheMae*>(&w);
        if (!e)
            return 0;
        e->show();
        QApplication::processEvents();
        EXPECT_EQ(e->gridOps->rowCount(), 1);
        EXPECT_FALSE(e->edFamilia->isEnabled());
        EXPECT_FALSE(e->edProgramacao->isEnabled());
        salva(*e, "op-mae.png");
        e->gridOps->setCurrentCell(0, 0);
        messages.answers = {ui::Yes};
        e->btnExcluiOP->click();
        EXPECT_EQ(e->gridOps->rowCount(), 0);
        EXPECT_TRUE(e->edFamilia->isEnabled());
        return 0;
    };
    board->B_AlteraClick();
    EXPECT_TRUE(conn().execute("SELECT ID_TABELA_PCP_MAE FROM QELTA_PCP.TABELA_PCP").scalar().isNull());
}

// Input and output weighing from the industrialised grid.
class WeighingTest : public BoardTest {
protected:
    // Product 1 is the one that ordemIndustrializada puts on each item, so it is stored before any
    // order is created.
    void SetUp() override {
        BoardTest::SetUp();
        if (IsSkipped())
            return;
        conn().execute("INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO) VALUES "
                       "(1, 'P1', 'Presunto')");
    }
    // A released industrialised order with one item on the line's process.
    void ordemIndustrializada(int id, const char* origem = "I", int liberado = 1) {
        ordem(id, 2, dia(2024, 3, 15), origem, liberado);
        conn().execute(
            "INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, SEQUENCIAL_PRODUTO, "
            "SITUACAO, ID_PROCESSO) VALUES (:id, :id, 1, 'A', 5)",
            {{"id", id}});
    }
    std::unique_ptr<TF_ProgramacaoOrdemProducao> abreIndustrializados() {
        auto board = abre(2);
        board->edtDataInicio->setDate(QDate(2024, 3, 15));
        board->edtDataFinal->setDate(QDate(2024, 3, 15));
        // Orders of another origin on the line are found around the base date.
        board->cxDatePeriodo->setDate(QDate(2024, 3, 15));
        board->B_LocalizaClick();
        return board;
    }
    // Returns whether the model took the change. Most callers ignore it, because a refused switch
    // is judged by its message and by the stored intervals.
    bool caixa(TF_ProgramacaoOrdemProducao& b, int row, IndustrializadosModel::Coluna c, bool on) {
        IndustrializadosModel& grid = *b.cxGrid2Model;
        return grid.setData(grid.indiceDe(row, c), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }
    // The condition is put into the statement as SQL text, so a caller can count by type, by
    // reason or by order, and "1 = 1" counts the whole table.
    int intervalos(const char* where) {
        return conn()
            .execute(QString("SELECT COUNT(*) FROM QELTA_PCP.HISTORICO_HORAS_TABELA_PCP WHERE %1").arg(where))
            .scalar()
            .toInt();
    }
    // Moves the board's current record to the order as a side effect. The tests use this and read
    // further fields of the same order right after the call.
    QString situacao(TF_ProgramacaoOrdemProducao& b, int id) {
        b.MainTable->locate("ID_TABELA_PCP", id);
        return b.MainTable->fieldByName("SITUACAO_TABELA_PCP").asString();
    }
};
QELTA_BOTH_BACKENDS(WeighingTest);

TEST_P(WeighingTest, InputSwitchesOnAndOffWithAStopReason) {
    ordemIndustrializada(1001);
    ordemIndustrializada(1002);
    auto board = abreIndustrializados();
    caixa(*board, 0, IndustrializadosModel::Selecionado, true);
    caixa(*board, 1, IndustrializadosModel::Selecionado, true);
    // A click on one row's box switches both checked orders, which gives two open intervals of
    // type E. The same click with the box off closes them further down.
    caixa(*board, 0, IndustrializadosModel::Entrada, true);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("\n").toStdString();
    EXPECT_EQ(intervalos("DATA_FIM IS NULL AND SITUACAO = 'E'"), 2);
    EXPECT_EQ(situacao(*board, 1001), "Ativa");
    EXPECT_EQ(board->MainTable->fieldByName("ATIVA_ENTRADA").asInteger(), 1);

    // Stopping asks once for the reason; it is written on both closed intervals.
    caixa(*board, 0, IndustrializadosModel::Selecionado, true);
    caixa(*board, 1, IndustrializadosModel::Selecionado, true);
    int dialogs = 0;
    messages.onModal = [&](QWidget& w) {
        ++dialogs;
        auto& d = static_cast<scheduling::TF_ControleProducaoMotivo&>(w);
        // Confirming without a choice shows a message and leaves the dialog open, so it can be
        // confirmed again with a reason. Index 2 is the maintenance stop looked for in the history
        // below. One dialog serves both orders.
        d.B_ConfirmarClick(); // nothing chosen yet
        d.ComboBox1->setCurrentIndex(2);
        d.B_ConfirmarClick();
        return d.result();
    };
    caixa(*board, 0, IndustrializadosModel::Entrada, false);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(messages.texts(), QStringList{"O Motivo precisa ser informado!"});
    EXPECT_EQ(intervalos("DATA_FIM IS NULL"), 0);
    EXPECT_EQ(intervalos(QString::fromUtf8("MOTIVO = 'Parada para Manutenção'").toUtf8().constData()), 2);
    EXPECT_EQ(situacao(*board, 1002), "Desativada");
}

// An order without items has no weighing to switch: the others of the selection are switched
// and the operator is told which one was not.
TEST_P(WeighingTest, AnOrderWithoutItemsIsNamedNotSilentlySkipped) {
    ordemIndustrializada(1001);
    ordem(1002, 2, dia(2024, 3, 15), "I", 1);
    auto board = abreIndustrializados();
    caixa(*board, 0, IndustrializadosModel::Selecionado, true);
    caixa(*board, 1, IndustrializadosModel::Selecionado, true);
    caixa(*board, 0, IndustrializadosModel::Entrada, true);
    EXPECT_EQ(intervalos("DATA_FIM IS NULL AND ID_TABELA_PCP = 1001"), 1);
    EXPECT_EQ(intervalos("ID_TABELA_PCP = 1002"), 0);
    EXPECT_EQ(messages.texts(),
              QStringList{QString::fromUtf8("A pesagem da Ordem de Produção 1002 não foi alterada: a "
                                            "ordem não possui itens a produzir ou está cancelada.")});
    // The row that was passed over must also read as off on the board, although its box was part
    // of the same selection.
    board->MainTable->locate("ID_TABELA_PCP", 1002);
    EXPECT_EQ(board->MainTable->fieldByName("ATIVA_ENTRADA").asInteger(), 0);
}

TEST_P(WeighingTest, RefusalsReloadTheGrid) {
    ordemIndustrializada(1001);
    ordemIndustrializada(1002, "I", 0);
    ordemIndustrializada(1003);
    // An open input interval makes 1003 an order that is already running, so it cannot be started
    // again.
    conn().execute(
        "INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, "
        "SITUACAO, DATA_INICIO) VALUES (1, 1003, 'E', :d)",
        {{"d", dia(2024, 3, 15, 8)}});
    auto board = abreIndustrializados();
    // Rows 0, 1 and 2 are orders 1001, 1002 and 1003. The first case starts an unreleased order,
    // the second clicks a row that is not checked, and the third mixes the idle 1001 with the
    // running 1003.
    struct Case {
        QVector<int> selected;
        int row;
        const char* message;
    } cases[] = {
        {{1}, 1, "Atenção! Não foi possível ativar, essa Ordem de Produção ainda não foi liberada!"},
        {{}, 0, "Atenção! Está OP não esta selecionada. Por favor, verifique!"},
        {{0, 2},
         0,
         "Atenção! Somente é possivel ativar a Entrada da Produção das OPs que estejam Programadas ou "
         "Desativadas!"},
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        for (int r : c.selected)
            caixa(*board, r, IndustrializadosModel::Selecionado, true);
        caixa(*board, c.row, IndustrializadosModel::Entrada, true);
        ASSERT_EQ(messages.shown.size(), 1) << c.message;
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(messages.shown[0].kind, ui::MessageKind::Error);
        EXPECT_TRUE(board->OrdensSelecionadas.isEmpty()); // the grid was read again
    }
    // The seeded interval is still the only one. In the third case 1001 could have started alone,
    // so one unfit order stops the whole selection and nothing is written for the others.
    EXPECT_EQ(intervalos("1 = 1"), 1);
}

TEST_P(WeighingTest, OutputStopAsksOnceAndCancellingKeepsBothRunning) {
    for (int id : {1001, 1002}) {
        ordemIndustrializada(id);
        conn().execute(
            "INSERT INTO QELTA_PCP.HISTORICO_HORAS_TABELA_PCP (ID_HISTORICO_HORAS_TABELA_PCP, ID_TABELA_PCP, "
            "SITUACAO, DATA_INICIO) VALUES (:id, :id, 'S', :d)",
            {{"id", id}, {"d", dia(2024, 3, 15, 8)}});
        // The flag and the open interval of type S describe the same state and are set together,
        // so the board shows the box as on and has something to stop.
        conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET ATIVA_SAIDA = 1 WHERE ID_TABELA_PCP = :id",
                       {{"id", id}});
    }
    auto board = abreIndustrializados();
    caixa(*board, 0, IndustrializadosModel::Selecionado, true);
    caixa(*board, 1, IndustrializadosModel::Selecionado, true);
    int dialogs = 0;
    messages.onModal = [&](QWidget& w) {
        ++dialogs;
        // Leaves the dialog without giving a reason. This cancels the stop for the whole
        // selection, and the dialog is not opened again for the second order.
        static_cast<scheduling::TF_ControleProducaoMotivo&>(w).B_Sair->click();
        return 0;
    };
    caixa(*board, 0, IndustrializadosModel::Saida, false);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(intervalos("DATA_FIM IS NULL AND SITUACAO = 'S'"), 2);
    // First and last are the two orders. Both boxes must be back on, or the screen would show a
    // stop that was never stored.
    board->MainTable->first();
    EXPECT_EQ(board->MainTable->fieldByName("ATIVA_SAIDA").asInteger(), 1);
    board->MainTable->last();
    EXPECT_EQ(board->MainTable->fieldByName("ATIVA_SAIDA").asInteger(), 1);
}

TEST_P(WeighingTest, OutputNeedsARunningDestinationOrder) {
    ordemIndustrializada(1001);
    conn().execute("UPDATE QELTA_PCP.ITEM_TABELA_PCP SET GERA_CONSUMO_AUTO_OP_DESTINO = 1, "
                   "ID_LINHA_PRODUCAO_DESTINO = 1, "
                   "ID_PROCESSO_DESTINO = 5");
    auto board = abreIndustrializados();
    caixa(*board, 0, IndustrializadosModel::Selecionado, true);
    caixa(*board, 0, IndustrializadosModel::Saida, true);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QString::fromUtf8(
        "Atenção! É preciso existir OP com Entrada ativada para a Linha de Produção: A DESOSSA e Processo: "
        "Cozimento na Data de Programação: 15/03/2024")));
    EXPECT_EQ(intervalos("1 = 1"), 0);
    EXPECT_EQ(board->MainTable->fieldByName("ATIVA_SAIDA").asInteger(), 0);
}

TEST_P(WeighingTest, CarcassOrdersSwitchBothWeighingsTogether) {
    ordemIndustrializada(1001, "T");
    auto board = abreIndustrializados();
    caixa(*board, 0, IndustrializadosModel::Selecionado, true);
    caixa(*board, 0, IndustrializadosModel::Entrada, true);
    EXPECT_TRUE(messages.shown.isEmpty()) << messages.texts().join("\n").toStdString();
    // Origin T gives one open interval of type A instead of separate ones of types E and S, and
    // both flags are set by the click on the input box alone.
    EXPECT_EQ(intervalos("DATA_FIM IS NULL AND SITUACAO = 'A'"), 1);
    const auto stored = conn().execute("SELECT ATIVA_ENTRADA, ATIVA_SAIDA FROM QELTA_PCP.TABELA_PCP");
    EXPECT_EQ(stored.value(0, "ATIVA_ENTRADA").toDouble(), 1);
    EXPECT_EQ(stored.value(0, "ATIVA_SAIDA").toDouble(), 1);
}

// Pictures of the board in its three tabs on the demo plant (build/screenshots).
class BoardPictures : public test::ShellTest {};
QELTA_BOTH_BACKENDS(BoardPictures);

TEST_P(BoardPictures, DemoPlant) {
    if (GetParam() != db::Backend::Sqlite)
        GTEST_SKIP() << "one set of pictures is enough";
    ASSERT_TRUE(db::Schema::loadDemo(conn()));
    // Gives the user the lines still missing. Those already assigned are left out by the subquery,
    // so no assignment is inserted twice.
    conn().execute(
        "INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) "
        "SELECT ID_LINHA_PRODUCAO, :u FROM QELTA_PCP.LINHA_PRODUCAO WHERE ID_LINHA_PRODUCAO NOT IN "
        "(SELECT ID_LINHA_PRODUCAO FROM QELTA_PCP.USUARIO_LINHA_PRODUCAO WHERE USUARIO = :u)",
        {{"u", shell::UsuarioAtual()}});
    // The demo orders sit around the middle of December 2026.
    const QDate base(2026, 12, 15);
    QDir().mkpath(QELTA_SCREENSHOT_DIR);
    // Pending events are run first so that the picture shows the finished layout and not the state
    // before the last change.
    const auto save = [](QWidget& w, const char* file) {
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QString(QELTA_SCREENSHOT_DIR) + "/" + file));
    };
    TF_ProgramacaoOrdemProducao board;
    board.resize(1366, 768);
    board.show();
    board.cxDatePeriodo->setDate(base);
    ASSERT_TRUE(board.selecionaLinha(1));
    board.PageControl1->setCurrentWidget(board.TabProgramada);
    EXPECT_GT(board.MainTable->recordCount(), 0);
    save(board, "quadro-programadas.png");

    // Seven days on either side of the base date, a range of 15 days. It is set before the line
    // changes because no search is clicked here: selecting the line loads the orders.
    board.edtDataInicio->setDate(base.addDays(-7));
    board.edtDataFinal->setDate(base.addDays(7));
    ASSERT_TRUE(board.selecionaLinha(5));
    save(board, "quadro-industrializados.png");

    conn().execute("UPDATE QELTA_PCP.PARAMETROS SET USA_ORDEM_PRODUCAO_GENERICA = 1");
    // A second board is opened because the parameter decides which tab comes first when the screen
    // opens.
    TF_ProgramacaoOrdemProducao generic;
    generic.resize(1366, 768);
    generic.show();
    ASSERT_EQ(generic.PageControl1->currentWidget(), generic.TabGenerica);
    save(generic, "quadro-genericas.png");
}

// Another user's release authorisation is never taken on trust (the password check itself is
// tested with the station's).
class ReleaseAuthorisation : public test::ShellTest {};
QELTA_BOTH_BACKENDS(ReleaseAuthorisation);

TEST_P(ReleaseAuthorisation, UnknownUsersAndEmbeddedPlantsAreRefused) {
    // Called without opening the dialog, since the check itself is a static function. The cases
    // are a missing password, a user who does not exist and, on Sqlite, the current user, who has
    // no account there.
    const auto& autentica = scheduling::TF_ProgramacaoOrdemProducaoDetalhePermissaoLiberacao::Autentica;
    EXPECT_FALSE(autentica("QUALQUER", ""));
    EXPECT_FALSE(autentica("USUARIO_QUE_NAO_EXISTE", "senha"));
    if (GetParam() == db::Backend::Sqlite) {
        EXPECT_FALSE(autentica(shell::UsuarioAtual(), "senha")); // a user without an account
    }
}

// "&Fechar" on the board: the checked ended order is closed through the server and announced to
// the webhooks (a real server on 127.0.0.1), the board says what it waits for meanwhile, and the
// integration log keeps the exchange; "&Reabrir" undoes it; a refused announcement leaves the
// order open with the console's message.
TEST_P(BoardActionsTest, CloseAndReopenFromTheBoardThroughTheWebhooks) {
    ordem(1101, 2, dia(2024, 3, 15), "I", 1);
    // Only an ended order can be closed, so it is put into situation C with an end date before the
    // board reads it.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C', OPERACAO = 'P', "
                   "DATA_ENCERRAMENTO = DATA_PROGRAMACAO WHERE ID_TABELA_PCP = 1101");
    // The server lives in the test's own thread. It can answer only while the board's wait lets
    // events run, so a wait that blocked the thread would never get its reply.
    QTcpServer servidor;
    // Port 0 lets the system choose a free one, which is then written into the address the
    // integration will call.
    ASSERT_TRUE(servidor.listen(QHostAddress::LocalHost, 0));
    conn().execute(QStringLiteral("INSERT INTO QELTA_MAT.INTEGRACAO_API (ID_INTEGRACAO_API, NOME, URL, USUARIO, SENHA) "
                                  "VALUES (1, 'OndaveriWebhooks', 'http://127.0.0.1:%1/', 'pcp', 'segredo')")
                       .arg(servidor.serverPort()));
    conn().execute("INSERT INTO QELTA_MAT.INTEGRACAO_RECURSO (ID_INTEGRACAO_RECURSO, ID_INTEGRACAO_API, "
                   "NOME_RECURSO, STORED_PROCEDURE) VALUES (1, 1, 'OrdemProducao', 'webhooks/ordem-producao')");
    auto board = abreIndustrializados();
    // One reply for each exchange, taken in order: the close and the reopening are accepted and
    // the second close is refused. A further request would find the list empty.
    QStringList respostas = {R"({"status":"OK","message":"Recebido"})", R"({"status":"OK","message":"Recebido"})",
                             R"({"status":"Erro","message":"Período fechado no ERP"})"};
    QStringList aguardando, documentos, esperas;
    QObject::connect(&servidor, &QTcpServer::newConnection, &servidor, [&] {
        QTcpSocket* s = servidor.nextPendingConnection();
        // The socket is captured by value because it is a local of the outer handler, which has
        // ended by the time the data arrives. The other names belong to the test and outlive the
        // server's calls.
        QObject::connect(s, &QTcpSocket::readyRead, s, [&, s] {
            const QByteArray pedido = s->readAll();
            if (!pedido.contains("\r\n\r\n{"))
                return; // the body comes with the headers for such small documents
            // The four characters skipped are the blank line between headers and body, so the
            // stored text is the JSON document alone. The list lengths also tell the handler which
            // exchange it is in.
            documentos << QString::fromUtf8(pedido.mid(pedido.indexOf("\r\n\r\n") + 4));
            aguardando << board->lblAguarde->text();
            // The board takes no input meanwhile: a modal wait says what it waits for.
            QWidget* modal = QApplication::activeModalWidget();
            QLabel* texto = modal ? modal->findChild<QLabel*>("lblEspera") : nullptr;
            esperas << (texto ? texto->text() : QString());
            if (aguardando.size() == 1)
                salva(*board, "quadro-fechando-ordem.png");
            // Another screen of the host writes on the shared session while the last close
            // waits (a station's timer): its row is its own, not undone with the refused close.
            if (respostas.size() == 1)
                conn().execute("INSERT INTO QELTA.CLAUSULA_IN (CHAVE, NUMERO) VALUES (77, 1101)");
            // Taken only after the size has been looked at above, since removing it changes the
            // count. It is converted to UTF-8 before its length is sent because the header counts
            // bytes: the accented letter in "Período" takes two.
            const QByteArray corpo = respostas.takeFirst().toUtf8();
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                     QByteArray::number(corpo.size()) + "\r\nConnection: close\r\n\r\n" + corpo);
            // Qt sends what is still waiting to be written before it closes the connection, so the
            // reply is not cut off.
            s->disconnectFromHost();
        });
    });
    const auto fechada = [&] {
        return !conn().execute("SELECT DATA_FECHAMENTO FROM QELTA_PCP.TABELA_PCP WHERE ID_TABELA_PCP = 1101").scalar().isNull();
    };
    // The caption follows the current row, so the record is moved to the order before the button
    // is read, and again after each reload.
    board->MainTable->moveTo(linhaDe(*board, 1101));
    EXPECT_EQ(board->b_fechar->text(), "&Fechar");
    EXPECT_TRUE(board->b_fechar->isEnabled());
    marca(*board, 1101);
    messages.answers = {ui::Yes};
    board->b_fechar->click();
    EXPECT_TRUE(fechada());
    ASSERT_EQ(aguardando.size(), 1);
    EXPECT_EQ(aguardando.first(), QString::fromUtf8("Fechando a Ordem de Produção 1101: aguardando o servidor e a integração..."));
    // The waiting text must be gone once the exchange is over, and below, the modal wait must have
    // closed, or the board would stay locked.
    EXPECT_TRUE(board->lblAguarde->text().isEmpty());
    EXPECT_EQ(esperas, aguardando);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(documentos.first().contains("\"operacao\":\"insert\"")) << documentos.first().toStdString();
    board->MainTable->moveTo(linhaDe(*board, 1101));
    EXPECT_EQ(board->b_fechar->text(), "&Reabrir");

    // Closing has read the grid again and left nothing checked, so the order is checked anew for
    // each of the next two actions.
    marca(*board, 1101);
    messages.answers = {ui::Yes};
    board->b_fechar->click();
    EXPECT_FALSE(fechada());
    EXPECT_TRUE(documentos.last().contains("\"operacao\":\"delete\""));

    marca(*board, 1101);
    messages.shown.clear();
    messages.answers = {ui::Yes};
    board->b_fechar->click();
    // The refusal arrives after the close has begun, so this shows that the closing date was taken
    // back. The row written meanwhile with key 77 must survive, which means that only the work of
    // the close is undone and not the whole session.
    EXPECT_FALSE(fechada());
    ASSERT_FALSE(messages.shown.isEmpty());
    EXPECT_EQ(messages.shown.last().text, QString::fromUtf8("Erro ao comunicar com o WebHooks \rPeríodo fechado no ERP"));
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA.CLAUSULA_IN WHERE CHAVE = 77").scalar().toInt(), 1);

    // The log of the three exchanges (the refusal once as the console answered and once as the
    // failure it is), as the integration console shows it.
    db::DataSet log([this]() -> db::Connection& { return conn(); });
    log.setSql("SELECT ID_INTEGRACAO_LOG, IDENTIFICADOR, CHAVE, SITUACAO, MENSAGEM_RETORNO, RESOLVE_INTEGRACAO "
               "FROM QELTA_MAT.INTEGRACAO_LOG ORDER BY ID_INTEGRACAO_LOG");
    log.open();
    // Three exchanges leave four rows: one for the close, one for the reopening and two for the
    // refused close. The last row, index 3, is the one marked as pending.
    ASSERT_EQ(log.recordCount(), 4);
    EXPECT_EQ(log.value(0, log.fieldIndex("IDENTIFICADOR")).toString(), QString::fromUtf8("INCLUSÃO"));
    EXPECT_EQ(log.value(1, log.fieldIndex("IDENTIFICADOR")).toString(), QString::fromUtf8("EXCLUSÃO"));
    EXPECT_EQ(log.value(3, log.fieldIndex("SITUACAO")).toString(), QString::fromUtf8("Integração Pendente (Cliente)"));
    QTableView tabela;
    db::DataSetModel modelo(log);
    tabela.setModel(&modelo);
    tabela.resize(980, 200);
    tabela.resizeColumnsToContents();
    tabela.show();
    salva(tabela, "log-integracao.png");
}

// "Encerrar" on the board: closed checked orders are named; otherwise the end-date dialog proposes
// the day and the checked orders end on the day confirmed.
TEST_P(BoardActionsTest, EndingTheCheckedOrders) {
    ordem(1201, 2, dia(2024, 3, 15), "I", 1);
    ordem(1202, 2, dia(2024, 3, 15), "I", 1);
    ordem(1203, 2, dia(2024, 3, 15), "I", 1);
    // Order 1203 is both ended and closed, which makes it the one that may not be ended again.
    conn().execute("UPDATE QELTA_PCP.TABELA_PCP SET SITUACAO = 'C', DATA_ENCERRAMENTO = DATA_PROGRAMACAO, "
                   "DATA_FECHAMENTO = DATA_PROGRAMACAO, USUARIO_FECHAMENTO = 'ANA' WHERE ID_TABELA_PCP = 1203");
    // Registers the session's own user as an employee allowed to end orders. The name is trimmed
    // and put in capitals, so the entry does not depend on how the database reports it.
    conn().execute("INSERT INTO QELTA_RH.FUNCIONARIO (ID_FUNCIONARIO, NOME, USERNAME, ENCERRAR_ORDEM_PRODUCAO) "
                   "SELECT 91, 'Planejador', UPPER(TRIM(qelta_user())), 1");
    auto board = abreIndustrializados();
    marca(*board, 1201);
    marca(*board, 1203);
    messages.shown.clear();
    board->B_Encerrar->click();
    // A single message means that the end-date dialog was not reached: one closed order in the
    // selection stops the action, and 1201 stays as it was.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown.first().text,
              QString::fromUtf8("Atenção! A(s) Ordem(ns) de Produção 1203 já esta(ão) fechada(s). Por favor, verifique!"));

    board->b_DesmarcarTodosClick();
    marca(*board, 1201);
    marca(*board, 1202);
    messages.shown.clear();
    messages.answers = {ui::Yes};
    QDate proposta;
    messages.onModal = [&](QWidget& w) {
        // The proposed day is read before confirming, as the dialog is gone afterwards.
        // Confirmation is carried by vConfirma and not by the return value, so 0 is returned in
        // both cases.
        if (auto* d = dynamic_cast<scheduling::TF_ProgramacaoOrdemProducaoDetalheEncerramento*>(&w)) {
            proposta = d->data();
            d->vConfirma = true;
        }
        return 0;
    };
    board->B_Encerrar->click();
    EXPECT_EQ(proposta, QDate(2024, 3, 15)); // no production yet: the programmed day
    // Both checked orders must end, not just the current one. The messages shown are added to the
    // failure text, since a refusal would explain a lower count.
    EXPECT_EQ(conn().execute("SELECT COUNT(*) FROM QELTA_PCP.TABELA_PCP WHERE SITUACAO = 'C' "
                             "AND ID_TABELA_PCP IN (1201, 1202)").scalar().toInt(), 2)
        << messages.texts().join(" | ").toStdString();
}
