/*
 * Exercises the order planner's day grid, its drag and drop, the range of days it shows and the
 * colours of its tiles. The database tests build a small table of orders, bind it through a data
 * set with cached updates and act on the planner with simulated mouse events. They then compare
 * planner, data set and stored table, since a move has to succeed or be undone in all three. Tiles
 * are addressed by data set row, so rowOf first turns an order's id into a row. The other tests
 * use a bare planner or a data set filled in memory.
 */
#include "scheduling/screens/Planner.h"
#include "TestDb.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "platform/db/DbError.h"
#include "platform/ui/ErrorBoundary.h"

#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

// Texts and dates in failure messages as people read them.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
// GoogleTest finds PrintTo through the namespace of the argument's type, so these overloads stay
// global like the Qt types themselves.
inline void PrintTo(const QDate& d, std::ostream* os) {
    *os << d.toString("dd/MM/yyyy").toStdString();
}
inline void PrintTo(const QDateTime& d, std::ostream* os) {
    *os << d.toString("dd/MM/yyyy hh:mm:ss").toStdString();
}

using namespace qelta;
using namespace qelta::db;
using namespace qelta::scheduling;

namespace {

// A text that does not fit the pattern gives an invalid QDate and no error, so the literals have
// to be written with two-digit days and months.
QDate dia(const char* ddmmyyyy) {
    return QDate::fromString(QLatin1String(ddmmyyyy), QStringLiteral("dd/MM/yyyy"));
}

QString texto(int id, const char* processo, const char* descricao) {
    return QStringLiteral("OP: %1\r\nProcesso: %2\r\n\r\n%3")
        .arg(id)
        .arg(QString::fromUtf8(processo), QString::fromUtf8(descricao));
}

// Planner tiles are addressed by this zero-based row, which follows the set's sort order and not
// the id: order 6, the earliest, starts as row 0. Look the row up again after a refresh. The
// result is -1 when no row has the id.
int rowOf(const DataSet& ds, int id) {
    const int c = ds.fieldIndex("ID_TABELA_PCP");
    for (int r = 0; r < ds.recordCount(); ++r)
        if (ds.value(r, c).toInt() == id)
            return r;
    return -1;
}

// Records what reaches the error handler while it lives.
struct ErrosCapturados {
    QStringList mensagens;
    // The handler keeps a pointer to this object, so the object must not be moved or copied while
    // it is installed, and the destructor has to take the handler out.
    ErrosCapturados() {
        ui::setUnhandledHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                mensagens << QString::fromUtf8(ex.what());
            }
        });
    }
    // Installs an empty handler and does not bring back an earlier one, so the lifetimes of two
    // such objects must not overlap.
    ~ErrosCapturados() { ui::setUnhandledHandler({}); }
};

void mostra(TDBPlanner& planner) {
    planner.resize(1366, 600);
    planner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&planner));
}

// Presses on the tile of `row`, moves to the column of `day` on the same height and releases.
void arrasta(TDBPlanner& planner, int row, QDate day) {
    // Only the day can change, since the target keeps the height of the tile. The step through the
    // midpoint gives the planner a movement with the button held before it arrives.
    const QPoint from = planner.tileRect(row).center();
    const QPoint to(planner.dayRect(day).center().x(), from.y());
    QTest::mousePress(&planner, Qt::LeftButton, {}, from);
    QTest::mouseMove(&planner, (from + to) / 2);
    QTest::mouseMove(&planner, to);
    QTest::mouseRelease(&planner, Qt::LeftButton, {}, to);
}

} // namespace

// A week of orders of one line in a table of the test's own. Friday 15/03/2024 is a day the
// database refuses (a check constraint), to see a refused move.
class PlannerTest : public test::BothBackends {
protected:
    void SetUp() override {
        BothBackends::SetUp();
        if (IsSkipped())
            return;
        conn().execute(conn().dialect().translateDdl(
            "CREATE TABLE QELTA.PLANO_OP (ID_TABELA_PCP NUMERIC PRIMARY KEY, DESCRICAO VARCHAR(60) NOT NULL, "
            "DATA_PROGRAMACAO TIMESTAMP CHECK (DATA_PROGRAMACAO <> '2024-03-15 00:00:00'), CAMPO_RESOURCE "
            "NUMERIC, "
            "NUMERO_DESCRICAO_OP VARCHAR(200))")[0]);
        const struct {
            int id;
            const char* programacao;
            int posicao;
        } ordens[] = {
            {1, "2024-03-11 08:30:00", 0}, // Monday, with a time of day
            {2, "2024-03-11 00:00:00", 1}, {3, "2024-03-12 00:00:00", 5}, {4, "2024-03-13 00:00:00", 0},
            {5, "2024-03-13 00:00:00", 0}, // same position as 4: drawn in the next lane
            {6, "2024-01-02 00:00:00", 0}, // before the first day asked for: the range takes it in
        };
        for (const auto& o : ordens)
            conn().execute("INSERT INTO QELTA.PLANO_OP VALUES (:id, :d, :p, :r, :t)",
                           {{"id", o.id},
                            {"d", QStringLiteral("Ordem %1").arg(o.id)},
                            {"p", naive(fromDbText(QLatin1String(o.programacao)))},
                            {"r", o.posicao},
                            {"t", texto(o.id, "Desossa", "Paleta suína")}});
        ds = std::make_unique<DataSet>(conn());
        // Sorted by date, then position, then id, so order 6 of January opens as row 0 and orders
        // 1 to 5 as rows 1 to 5.
        ds->setSql(QStringList{
            "SELECT ID_TABELA_PCP, DESCRICAO, DATA_PROGRAMACAO, CAMPO_RESOURCE, NUMERO_DESCRICAO_OP",
            "FROM QELTA.PLANO_OP ORDER BY DATA_PROGRAMACAO, CAMPO_RESOURCE, ID_TABELA_PCP"});
        ds->applyOnPost = false; // cached updates, as the board's query
        ds->updateSql.modifySql = {
            "UPDATE QELTA.PLANO_OP SET DESCRICAO = :DESCRICAO, DATA_PROGRAMACAO = :DATA_PROGRAMACAO,",
            "CAMPO_RESOURCE = :CAMPO_RESOURCE WHERE ID_TABELA_PCP = :OLD_ID_TABELA_PCP"};
        ds->open();
        planner = std::make_unique<TDBPlanner>();
        // Set before the data set is bound, and not the final start of the range: the order of 2
        // January pulls that back to its own day.
        planner->setFirstVisibleDay(dia("10/03/2024"));
        planner->setDataSet(ds.get());
    }
    void TearDown() override {
        // The planner points at the data set and the data set uses the connection, so they go in
        // that order before the base class tears down.
        planner.reset();
        ds.reset();
        BothBackends::TearDown();
    }

    // The whole table as text, to see that nothing else changed.
    QStringList tabela() {
        // Ordered by id, so order n is at index n - 1. In the text a date at midnight appears
        // without a time, while order 1 reads 11/03/2024 08:30:00.
        QStringList out;
        const ResultSet rs = conn().execute(
            "SELECT ID_TABELA_PCP, DESCRICAO, DATA_PROGRAMACAO, CAMPO_RESOURCE, NUMERO_DESCRICAO_OP "
            "FROM QELTA.PLANO_OP ORDER BY ID_TABELA_PCP");
        for (const auto& row : rs.rows) {
            QStringList cells;
            for (const QVariant& v : row)
                cells << valueText(v);
            out << cells.join('|');
        }
        return out;
    }

    std::unique_ptr<DataSet> ds;
    std::unique_ptr<TDBPlanner> planner;
};
QELTA_BOTH_BACKENDS(PlannerTest);

TEST_P(PlannerTest, TilesSitOnTheirDayAndLaneAndFollowTheDataSet) {
    mostra(*planner);
    // The lane starts from CAMPO_RESOURCE, and gaps are kept: order 3, alone on its day, stays in
    // lane 5. Orders 4 and 5 both ask for lane 0 and get 0 and 1. Order 6 is looked at separately
    // further down.
    const struct {
        int id;
        const char* dia;
        int lane;
    } esperado[] = {{1, "11/03/2024", 0},
                    {2, "11/03/2024", 1},
                    {3, "12/03/2024", 5},
                    {4, "13/03/2024", 0},
                    {5, "13/03/2024", 1}};
    EXPECT_EQ(planner->tileCount(), 6);
    for (const auto& e : esperado) {
        SCOPED_TRACE(e.id);
        const int row = rowOf(*ds, e.id);
        EXPECT_EQ(planner->tileDay(row), dia(e.dia));
        EXPECT_EQ(planner->tileLane(row), e.lane);
        EXPECT_TRUE(planner->dayRect(dia(e.dia)).contains(planner->tileRect(row)));
        EXPECT_EQ(planner->rowAt(planner->tileRect(row).center()), row);
    }
    // An order before the first day asked for is in the range, to the left of the view.
    EXPECT_EQ(planner->firstVisibleDay(), dia("02/01/2024"));
    EXPECT_EQ(planner->tileDay(rowOf(*ds, 6)), dia("02/01/2024"));
    EXPECT_EQ(planner->dayRect(dia("10/03/2024")).left(), planner->viewportRect().left());

    // A click makes the row current; a double-click reports it.
    QSignalSpy selected(planner.get(), &TDBPlanner::tileSelected);
    QSignalSpy doubled(planner.get(), &TDBPlanner::tileDoubleClicked);
    const int row3 = rowOf(*ds, 3);
    QTest::mouseClick(planner.get(), Qt::LeftButton, {}, planner->tileRect(row3).center());
    EXPECT_EQ(ds->recNo(), row3);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected[0][0].toInt(), row3);
    QTest::mouseDClick(planner.get(), Qt::LeftButton, {}, planner->tileRect(row3).center());
    ASSERT_EQ(doubled.size(), 1);
    EXPECT_EQ(doubled[0][0].toInt(), row3);

    // Another session moves an order; the tiles are read again when the set is reopened.
    conn().execute(
        "UPDATE QELTA.PLANO_OP SET DATA_PROGRAMACAO = :d, CAMPO_RESOURCE = 2 WHERE ID_TABELA_PCP = 6",
        {{"d", naive(dia("16/03/2024"))}});
    // The update went round the data set, so the planner can learn of it only by this reopening.
    // Order 6 then sorts last and moves from row 0 to row 5, which is why rowOf is called again.
    ds->refresh();
    EXPECT_EQ(planner->tileCount(), 6);
    EXPECT_EQ(planner->tileDay(rowOf(*ds, 6)), dia("16/03/2024"));
    EXPECT_EQ(planner->tileLane(rowOf(*ds, 6)), 2);

    // Disconnected, the planner shows nothing and no longer follows the set.
    planner->setDataSet(nullptr);
    EXPECT_EQ(planner->tileCount(), 0);
    // A refresh would fill the tiles again if the planner were still listening to the set.
    ds->refresh();
    EXPECT_EQ(planner->tileCount(), 0);
}

TEST_P(PlannerTest, DragFromMondayToWednesdayStoresWednesdayOnly) {
    mostra(*planner);
    QSignalSpy moved(planner.get(), &TDBPlanner::tileMoved);
    ErrosCapturados erros;
    QStringList antes = tabela();
    const int row = rowOf(*ds, 1);

    arrasta(*planner, row, dia("13/03/2024"));

    EXPECT_TRUE(erros.mensagens.isEmpty()) << erros.mensagens.join('\n').toStdString();
    // The stored row has Wednesday at midnight and nothing else changed anywhere.
    antes[0] = antes[0].replace("11/03/2024 08:30:00", "13/03/2024");
    EXPECT_EQ(tabela(), antes);
    // Browse state and no pending updates mean that the drop both posted the row and applied the
    // cached update. The row keeps its place, because the set has not been read and sorted again.
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_FALSE(ds->hasPendingUpdates());
    EXPECT_EQ(ds->recNo(), row);
    EXPECT_EQ(ds->value(row, ds->fieldIndex("DATA_PROGRAMACAO")).toDateTime(), naive(dia("13/03/2024")));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0][0].toInt(), row);
    EXPECT_EQ(moved[0][1].toDate(), dia("13/03/2024"));
    // Wednesday's position 0 was taken by orders 4 and 5 already: all three are shown, one per lane.
    EXPECT_EQ(planner->tileDay(row), dia("13/03/2024"));
    // The lanes follow the rows: order 1 is row 1 and takes lane 0, while orders 4 and 5, in rows
    // 4 and 5, move down to lanes 1 and 2. Their stored positions stay 0.
    EXPECT_EQ(planner->tileLane(row), 0);
    EXPECT_EQ(planner->tileLane(rowOf(*ds, 4)), 1);
    EXPECT_EQ(planner->tileLane(rowOf(*ds, 5)), 2);
}

// A move can fail at the database, when the cached update is applied, or earlier in beforePost.
// Either way one error is reported, no tileMoved is sent, and the tile is back on 11 March in lane
// 1.
TEST_P(PlannerTest, RefusedMoveLeavesRowAndDatabaseAsTheyWere) {
    mostra(*planner);
    const struct {
        const char* caso;
        const char* destino;
        bool validacaoRecusa;
    } casos[] = {
        {"the database refuses the day", "15/03/2024", false},
        {"a check before the post refuses", "14/03/2024", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        // 14 March passes the table's check constraint, so in this case the refusal can only come
        // from the hook.
        if (c.validacaoRecusa)
            ds->beforePost = [](DataSet&) { throw UserError("Dia bloqueado"); };
        QSignalSpy moved(planner.get(), &TDBPlanner::tileMoved);
        ErrosCapturados erros;
        const QStringList antes = tabela();
        const int row = rowOf(*ds, 2);

        arrasta(*planner, row, dia(c.destino));

        EXPECT_EQ(erros.mensagens.size(), 1);
        EXPECT_EQ(tabela(), antes);
        EXPECT_EQ(ds->state(), DataSet::State::Browse);
        EXPECT_FALSE(ds->hasPendingUpdates());
        EXPECT_EQ(ds->value(row, ds->fieldIndex("DATA_PROGRAMACAO")).toDateTime(), naive(dia("11/03/2024")));
        EXPECT_EQ(planner->tileDay(row), dia("11/03/2024"));
        EXPECT_EQ(planner->tileLane(row), 1);
        EXPECT_TRUE(moved.isEmpty());
        // Without this the drag after the loop would be refused as well.
        ds->beforePost = nullptr;
    }
    // The session is usable afterwards (no transaction left open).
    arrasta(*planner, rowOf(*ds, 2), dia("12/03/2024"));
    // Read from the table and not from the set, so a move that stayed in the cache would not pass.
    EXPECT_EQ(conn()
                  .execute("SELECT DATA_PROGRAMACAO FROM QELTA.PLANO_OP WHERE ID_TABELA_PCP = 2")
                  .scalar()
                  .toDateTime(),
              naive(dia("12/03/2024")));
}

// The board's base date: M is the month before it and wd the weekday of M's first day.
TEST(PlannerView, RepositionOpensTheTwelveWeeksOnTheBaseDate) {
    const struct {
        const char* base;
        const char* caso;
    } casos[] = {
        {"15/10/2024", "M = 09/2024 starts on a Sunday (wd 1)"},
        {"05/01/2025", "M = 12/2024 starts on a Sunday, across the year"},
        {"29/02/2024", "M = 01/2024 starts on a Monday (wd 2), leap day"},
        {"31/05/2024", "M = 04/2024 starts on a Monday, last day of a long month"},
        {"01/11/2024", "M = 10/2024 starts on a Tuesday (wd 3)"},
        {"15/03/2024", "M = 02/2024 starts on a Thursday (wd 5)"},
        {"31/07/2024", "M = 06/2024 starts on a Saturday (wd 7)"},
    };
    TDBPlanner planner;
    mostra(planner);
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        const QDate base = dia(c.base);
        // Scrolls away first, so that a view already standing on the right day cannot pass for a
        // working reposiciona.
        planner.scrollToDay(planner.lastVisibleDay());
        planner.reposiciona(base);
        // The range starts with the board's main query, a month back; twelve weeks lie ahead.
        EXPECT_EQ(planner.firstVisibleDay(), base.addMonths(-1));
        // Twelve weeks are 84 days with the base date as the first, hence 83 added: for 15/10/2024
        // the range runs from 15/09/2024 to 06/01/2025. addMonths falls back to the last day of a
        // shorter month, so 31/05/2024 starts at 30/04/2024.
        EXPECT_EQ(planner.lastVisibleDay(), base.addDays(83));
        // The base date is the leftmost column shown.
        const QRect coluna = planner.dayRect(base);
        EXPECT_EQ(coluna.left(), planner.viewportRect().left());
        EXPECT_EQ(coluna.width(), planner.dayWidth());
    }
}

TEST(PlannerStyle, BoardRules) {
    test::TestDb db(Backend::Sqlite);
    DataSet ds(db.conn());
    // The set lives in memory and takes its rows in the order of casos, so the row number serves
    // as index into both.
    ds.openLocal({{"TABELA_MAE", FieldType::Number},
                  {"LIBERADO", FieldType::Number},
                  {"PROCESSADO", FieldType::Number},
                  {"DATA_FECHAMENTO", FieldType::DateTime},
                  {"SITUACAO", FieldType::Text}});
    // A default QColor is invalid and stands for no colour of its own, which leaves the tile its
    // default.
    const QColor nenhuma;
    const QColor amarelo(0xFF, 0xFF, 0x80), verdeClaro(0xCF, 0xFB, 0xC8);
    const QColor laranja(0xFF, 0x8F, 0x20), verde(0x00, 0x80, 0x00), azul(0x00, 0x00, 0xFF), preto(0, 0, 0),
        vermelho(0xFF, 0, 0), cinza(0x80, 0x80, 0x80);
    // For a row that is not a mother, LIBERADO other than 0 turns on the background and PROCESSADO
    // picks it: 0 gives yellow and bold, 1 light green and plain. A closing date outranks SITUACAO
    // for the text, so a closed row with 'P' is green and not red. With LIBERADO 0 the row is grey
    // even if processed and closed.
    const struct {
        const char* caso;
        int mae, liberado, processado;
        bool fechada;
        const char* situacao;
        QColor fundo, texto;
        bool negrito;
    } casos[] = {
        {"mother row", 1, 0, 0, false, "", nenhuma, laranja, true},
        {"released, not processed, active", 0, 1, 0, false, "A", amarelo, azul, true},
        {"released, processed, active", 0, 1, 1, false, "A", verdeClaro, azul, false},
        {"released, concluded", 0, 1, 0, false, "C", amarelo, preto, true},
        {"released, paused", 0, 1, 1, false, "P", verdeClaro, vermelho, false},
        {"released, awaiting approval keeps the default", 0, 1, 0, false, "W", amarelo, nenhuma, true},
        {"released and closed is green whatever its situation", 0, 1, 0, true, "P", amarelo, verde, true},
        {"any other released value", 0, 2, 0, false, "A", amarelo, azul, true},
        {"not released", 0, 0, 1, true, "A", nenhuma, cinza, true},
    };
    for (const auto& c : casos) {
        ds.append();
        ds.fieldByName("TABELA_MAE").setValue(c.mae);
        ds.fieldByName("LIBERADO").setValue(c.liberado);
        ds.fieldByName("PROCESSADO").setValue(c.processado);
        // Left null otherwise: the date being there is what marks a row as closed.
        if (c.fechada)
            ds.fieldByName("DATA_FECHAMENTO").setValue(naive(dia("01/03/2024")));
        ds.fieldByName("SITUACAO").setValue(QString::fromLatin1(c.situacao));
        ds.post();
    }
    for (int row = 0; row < ds.recordCount(); ++row) {
        const auto& c = casos[row];
        SCOPED_TRACE(c.caso);
        const TileStyle s = estiloProgramacao(ds, row);
        EXPECT_EQ(s.background, c.fundo);
        EXPECT_EQ(s.text, c.texto);
        EXPECT_EQ(s.bold, c.negrito);
        EXPECT_EQ(s.pointSize, 7);
    }
    // The board's 7 points stay legible on screen.
    EXPECT_GE(TDBPlanner::drawnPointSize(7), 9);
}

// A fortnight of a boning line as the planners see it, written to the test run's pictures.
TEST(PlannerView, Screenshot) {
    test::TestDb db(Backend::Sqlite);
    DataSet ds(db.conn());
    ds.openLocal({{"ID_TABELA_PCP", FieldType::Number},
                  {"DATA_PROGRAMACAO", FieldType::DateTime},
                  {"CAMPO_RESOURCE", FieldType::Number},
                  {"NUMERO_DESCRICAO_OP", FieldType::Text},
                  {"TABELA_MAE", FieldType::Number},
                  {"LIBERADO", FieldType::Number},
                  {"PROCESSADO", FieldType::Number},
                  {"DATA_FECHAMENTO", FieldType::DateTime},
                  {"SITUACAO", FieldType::Text}});
    const struct {
        int id;
        const char* dia;
        int posicao, mae, liberado, processado;
        bool fechada;
        const char* situacao;
        const char* descricao;
    } ordens[] = {
        {501, "11/03/2024", 0, 1, 0, 0, false, "", "Desossa de dianteiro - lote semanal"},
        {1201, "11/03/2024", 1, 0, 1, 1, true, "C", "Paleta suína sem osso resfriada"},
        {1202, "11/03/2024", 2, 0, 1, 1, false, "A", "Pernil suíno com osso congelado"},
        {1203, "12/03/2024", 0, 0, 1, 0, false, "A", "Carré suíno fatiado bandeja 1 kg"},
        {1204, "12/03/2024", 1, 0, 1, 0, false, "P", "Costela suína em tiras"},
        {1205, "12/03/2024", 2, 0, 0, 0, false, "A", "Lombo suíno temperado"},
        {1206, "13/03/2024", 0, 0, 1, 1, false, "C", "Barriga suína sem pele"},
        {502, "13/03/2024", 1, 1, 0, 0, false, "", "Miúdos - fígado e coração"},
        {1207, "13/03/2024", 2, 0, 0, 0, false, "A", "Toucinho em cubos para embutidos"},
        {1208, "14/03/2024", 0, 0, 1, 0, false, "A", "Linguiça toscana 5 kg"},
        {1209, "14/03/2024", 1, 0, 1, 1, false, "A", "Copa lombo maturada"},
        {1210, "15/03/2024", 0, 0, 1, 0, false, "W", "Filé mignon suíno porcionado"},
        {1211, "15/03/2024", 1, 0, 0, 0, false, "A", "Pé e orelha salgados"},
        {1212, "18/03/2024", 0, 0, 1, 0, false, "A", "Paleta suína com osso - exportação"},
        {1213, "19/03/2024", 0, 0, 1, 1, false, "P", "Retalho suíno 80/20"},
    };
    for (const auto& o : ordens) {
        ds.append();
        ds.fieldByName("ID_TABELA_PCP").setValue(o.id);
        ds.fieldByName("DATA_PROGRAMACAO").setValue(naive(dia(o.dia)));
        ds.fieldByName("CAMPO_RESOURCE").setValue(o.posicao);
        ds.fieldByName("NUMERO_DESCRICAO_OP")
            .setValue(QStringLiteral("%1%2\r\nProcesso: Desossa\r\n\r\n%3")
                          .arg(o.mae ? "OP Mãe: " : "OP: ")
                          .arg(o.id)
                          .arg(QString::fromUtf8(o.descricao)));
        ds.fieldByName("TABELA_MAE").setValue(o.mae);
        ds.fieldByName("LIBERADO").setValue(o.liberado);
        ds.fieldByName("PROCESSADO").setValue(o.processado);
        if (o.fechada)
            ds.fieldByName("DATA_FECHAMENTO").setValue(naive(dia("11/03/2024")));
        ds.fieldByName("SITUACAO").setValue(QString::fromUtf8(o.situacao));
        ds.post();
    }
    TDBPlanner planner;
    planner.setTileStyle(estiloProgramacao);
    planner.setFirstVisibleDay(dia("10/03/2024"));
    planner.setDataSet(&ds);
    planner.resize(1366, 420);
    ds.moveTo(rowOf(ds, 1203));
    EXPECT_EQ(planner.tileCount(), 15);

    QImage image(planner.size(), QImage::Format_ARGB32);
    // render paints the widget into the image without showing a window, so the geometry read
    // afterwards belongs to the size set above.
    planner.render(&image);
    // Painted where the geometry says: a released, unprocessed order's corner is yellow.
    const QRect tile = planner.tileRect(rowOf(ds, 1208));
    // Order 1208 has LIBERADO 1 and PROCESSADO 0, hence the same yellow as in the style test. The
    // point lies 4 pixels in from the right edge and 3 up from the bottom, inside the tile.
    EXPECT_EQ(QColor(image.pixel(tile.right() - 4, tile.bottom() - 3)), QColor(0xFF, 0xFF, 0x80));

    QDir().mkpath(QStringLiteral(QELTA_SCREENSHOT_DIR));
    // The path is joined from adjacent string literals, so QELTA_SCREENSHOT_DIR has to be a
    // literal itself.
    EXPECT_TRUE(image.save(QStringLiteral(QELTA_SCREENSHOT_DIR "/planner.png")));
}
