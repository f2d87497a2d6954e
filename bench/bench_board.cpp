// Opening the production order board: the main query, the model and the first paint offscreen,
// for a line with 10,000 orders in the window around the base date and for one with 100, on both
// backends. SQLite runs in a temporary folder; PostgreSQL when QELTA_TEST_PG names a server.
#include "BenchPlant.h"
#include "platform/db/DateTime.h"
#include "qelta/host_handle.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"
#include "scheduling/screens/ProgramacaoOrdemProducao.h"
#include "shell/CommonRoutines.h"
#include "shell/DataModuleLibrary.h"
#include "shell/Library.h"

#include <QApplication>
#include <QDateEdit>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace qelta;

namespace {

constexpr int kBig = 10000;
constexpr int kSmall = 100;
const QDate kBase(2024, 3, 15);

// Line 1 holds kBig orders spread over the two months around the base date, line 2 kSmall.
std::unique_ptr<db::Connection> plant(db::Backend b) {
    auto c = openBenchPlant(b, "board");
    if (!c)
        return c;
    // All the seed rows go in under one commit instead of one per insert, which matters with over
    // 10,000 of them.
    db::Transaction tx(*c);
    c->executeScript(
        "INSERT INTO QELTA_FIS.EMPRESA (CODIGO_EMPRESA, RAZAO_SOCIAL) VALUES (1, 'Matriz');"
        "INSERT INTO QELTA.EMPRESAS_PERMITIDAS (CODIGO_EMPRESA) VALUES (1);"
        "INSERT INTO QELTA_PCP.PARAMETROS (ID_PARAMETROS, CODIGO_EMPRESA, USA_ORDEM_PRODUCAO_GENERICA) VALUES (1, 1, 0);"
        "INSERT INTO QELTA_PCP.FAMILIA (ID_FAMILIA, CODIGO_FAMILIA, DESCRICAO, PESO_MEDIO, RENDIMENTO_TOTAL) "
        "VALUES (1, 'BOI', 'Bovinos', 250, 60);"
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, TIPO_PROCESSO) "
        "VALUES (1, 1, 'GRANDE', 1, 'D');"
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, TIPO_PROCESSO) "
        "VALUES (2, 1, 'PEQUENA', 1, 'D');");
    // The name comes from the session itself, so the rows linking user and lines match whichever
    // user the backend reports.
    const QString user = c->execute("SELECT qelta_user()").scalar().toString();
    for (int line : {1, 2})
        c->execute("INSERT INTO QELTA_PCP.USUARIO_LINHA_PRODUCAO (ID_LINHA_PRODUCAO, USUARIO) VALUES (:l, :u)",
                   {{"l", line}, {"u", user}});
    int id = 0;
    for (const auto& [line, count] : {std::pair{1, kBig}, std::pair{2, kSmall}})
        for (int i = 0; i < count; ++i)
            c->execute("INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
                       "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, ORIGEM, ID_FAMILIA, QUANTIDADE, LIBERADO) "
                       "VALUES (:id, 1, :l, :d, :dt, :p, 'A', 'P', 1, 10, :lib)",
                       {{"id", ++id},
                        {"l", line},
                        {"d", QString("ORDEM DE PRODUÇÃO %1").arg(id)},
                        {"dt", db::naive(kBase.addDays(i % 58 - 29))},
                        {"p", i},
                        {"lib", i % 3 == 0 ? 1 : 0}});
    tx.commit();
    return c;
}

// Closed by main before the database layer's own statics go.
std::unique_ptr<db::Connection> conns[2];

void BM_AbreQuadro(benchmark::State& state) {
    const auto backend = db::Backend(state.range(0));
    const int line = int(state.range(1));
    // Indexing by the enum's value needs Sqlite and Postgres to be 0 and 1.
    auto& conn = conns[int(backend)];
    // The library may enter this function several times while it settles the iteration count; the
    // plant is built on the first entry and kept.
    if (!conn)
        conn = plant(backend);
    if (!conn) {
        // SkipWithError only marks the run, so the function has to return by itself.
        state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
        return;
    }
    shell::LibInit();
    // The handle stores a bare pointer into this array, so the array must live as long as the
    // handle is in use.
    const QByteArray info = conn->connectInfo().toUtf8();
    QeltaHostHandle handle{sizeof(QeltaHostHandle),
                           uint32_t(backend == db::Backend::Sqlite ? QELTA_DB_SQLITE : QELTA_DB_POSTGRESQL),
                           conn->nativeHandle(), info.constData()};
    shell::DBSync(&handle);
    // Built and shown before the loop, so the figures cover the search and the painting but not
    // the construction of the screen.
    scheduling::TF_ProgramacaoOrdemProducao board;
    board.resize(1366, 768);
    board.show();
    QImage image(board.size(), QImage::Format_ARGB32);
    board.cxDatePeriodo->setDate(kBase);
    board.selecionaLinha(line);
    int rows = 0;
    for (auto _ : state) {
        board.B_LocalizaClick();
        // Declared inside the loop so that it ends with each iteration: an image takes only one
        // active painter at a time.
        QPainter painter(&image);
        board.render(&painter);
        rows = board.MainTable->recordCount();
    }
    state.counters["orders"] = rows;
}

} // namespace

// Two backends times two lines give four runs. Wall-clock time is reported because PostgreSQL
// works in another process, whose CPU time this one does not see.
BENCHMARK(BM_AbreQuadro)
    ->ArgsProduct({{int(db::Backend::Sqlite), int(db::Backend::Postgres)}, {1, 2}})
    ->ArgNames({"postgres", "line"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The library lets go of the sessions before they close.
    shell::LibExit();
    for (auto& c : conns)
        c.reset();
    return 0;
}
