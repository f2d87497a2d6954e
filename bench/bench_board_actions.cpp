// The board's actions on many orders: releasing 1,000 checked orders (each with its checks, the
// change and its history row, one transaction per order) and copying 100 orders with their
// items, raw material and inputs (one transaction), on both backends. SQLite runs in a temporary
// folder; PostgreSQL when QELTA_TEST_PG names a server (start it with fsync on for figures that
// include commits).
#include "BenchPlant.h"
#include "platform/db/DateTime.h"
#include "scheduling/rules/AcoesQuadro.h"
#include "scheduling/rules/CopiaOrdem.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace qelta;

namespace {

// Also the border between seeded orders and copies: BM_CopiaOrdens takes each order numbered above
// this for a copy.
constexpr int kOrdens = 1000;
constexpr int kCopias = 100;
constexpr int kItens = 3;

// Seeds one production line, three products and 1,000 unreleased orders, each with three items,
// one raw material row and one input row. Returns null when there is no server.
std::unique_ptr<db::Connection> plant(db::Backend b) {
    auto c = openBenchPlant(b, "board_actions");
    if (!c)
        return c;
    db::Transaction tx(*c);
    c->executeScript(
        "INSERT INTO QELTA_PCP.LINHA_PRODUCAO (ID_LINHA_PRODUCAO, CODIGO_EMPRESA, DESCRICAO, ATIVA, "
        "TIPO_PROCESSO) "
        "VALUES (1, 1, 'INDUSTRIALIZADOS', 1, 'I');"
        "INSERT INTO QELTA_VEN.LINHA (SEQUENCIAL_LINHA, CODIGO_LINHA, DESCRICAO, PRODUTO_EXPORTACAO) "
        "VALUES (1, 'MI', 'Mercado interno', 0);");
    for (int p = 1; p <= kItens; ++p)
        c->execute(
            "INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, SEQUENCIAL_LINHA) "
            "VALUES (:p, :c, :d, 1)",
            {{"p", p}, {"c", QString("P%1").arg(p)}, {"d", QString("Produto %1").arg(p)}});
    // Counts up before each insert, so order 1 gets items 100001 to 100003 and order 1000 gets
    // 102998 to 103000.
    int item = 100000; // above the numbers the copies take from the sequence
    for (int id = 1; id <= kOrdens; ++id) {
        c->execute(
            "INSERT INTO QELTA_PCP.TABELA_PCP (ID_TABELA_PCP, CODIGO_EMPRESA, ID_LINHA_PRODUCAO, DESCRICAO, "
            "DATA_PROGRAMACAO, PRIORIDADE, SITUACAO, ORIGEM, OPERACAO, LIBERADO) "
            "VALUES (:id, 1, 1, :d, :dt, :id, 'A', 'I', 'P', 0)",
            {{"id", id}, {"d", QString("ORDEM %1").arg(id)}, {"dt", db::naive(QDate(2024, 3, 15))}});
        for (int p = 1; p <= kItens; ++p)
            c->execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP (ID_ITEM_TABELA_PCP, ID_TABELA_PCP, "
                       "SEQUENCIAL_PRODUTO, "
                       "SITUACAO, QUANTIDADE_PRODUZIR) VALUES (:i, :op, :p, 'A', 100)",
                       {{"i", ++item}, {"op", id}, {"p", p}});
        // One row per order, so the order's number can serve as this row's key as well; the input
        // row below does the same.
        c->execute("INSERT INTO QELTA_PCP.ORDEM_PRODUCAO (ID_ORDEM_PRODUCAO, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, QUANTIDADE) "
                   "VALUES (:id, :id, 1, 500)",
                   {{"id", id}});
        c->execute("INSERT INTO QELTA_PCP.ITEM_TABELA_PCP_INSUMO (ID_ITEM_TABELA_PCP_INSUMO, ID_TABELA_PCP, "
                   "SEQUENCIAL_PRODUTO, CODIGO_MATERIAL, ORIGEM, CONSUMO_PREVISTO) VALUES (:id, :id, 1, 900, "
                   "'M', 3)",
                   {{"id", id}});
    }
    tx.commit();
    return c;
}

// Shared by both benchmarks, so what one leaves in the tables is there when the other starts.
std::unique_ptr<db::Connection> conns[2];

// Lends the backend's connection, building the plant on first use; conns keeps ownership. On null
// the run is already marked as skipped, and the caller just returns.
db::Connection* conexao(benchmark::State& state) {
    const auto backend = db::Backend(state.range(0));
    auto& conn = conns[int(backend)];
    if (!conn)
        conn = plant(backend);
    if (!conn)
        state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    return conn.get();
}

void BM_LiberaOrdensMarcadas(benchmark::State& state) {
    db::Connection* c = conexao(state);
    if (!c)
        return;
    QVector<double> ids;
    for (int id = 1; id <= kOrdens; ++id)
        ids << id;
    int liberadas = 0;
    for (auto _ : state) {
        // Each iteration must start from 1,000 unreleased orders; without this reset the second
        // one would meet the orders the first had released. The reset itself is not timed.
        state.PauseTiming();
        c->execute(
            "UPDATE QELTA_PCP.TABELA_PCP SET LIBERADO = 0, DATA_LIBERADO = NULL, USUARIO_LIBERADO = NULL");
        // Clearing the history keeps the table from growing by another batch with each iteration.
        c->execute("DELETE FROM QELTA_PCP.TABELA_PCP_LIBERACAO");
        state.ResumeTiming();
        // The release date is fixed rather than read from the clock, so iterations get identical
        // input. The counter takes the number of orders reported as changed.
        liberadas = int(scheduling::acoes_quadro::liberaOrdens(*c, ids, true, "PLANEJADOR", "BENCH",
                                                               db::naive(QDate(2024, 3, 15)))
                            .alteradas.size());
    }
    state.counters["orders"] = liberadas;
}

void BM_CopiaOrdens(benchmark::State& state) {
    db::Connection* c = conexao(state);
    if (!c)
        return;
    QVector<double> ids;
    for (int id = 1; id <= kCopias; ++id)
        ids << id;
    // copia receives no order numbers, so the selection made here, once, has to hold for all the
    // iterations.
    scheduling::copia_ordem::defineSelecao(*c, ids);
    int copias = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removes the previous iteration's copies and keeps the seeded orders. The rows that carry
        // an order's number go first and the order itself last, so none is left pointing at a
        // deleted order.
        for (const char* t : {"ITEM_TABELA_PCP_INSUMO", "ORDEM_PRODUCAO", "ITEM_TABELA_PCP", "TABELA_PCP"})
            c->execute(QString("DELETE FROM QELTA_PCP.%1 WHERE ID_TABELA_PCP > %2").arg(t).arg(kOrdens));
        state.ResumeTiming();
        scheduling::copia_ordem::Parametros p;
        p.idLinha = 1.0;
        p.dataProgramacao = QDate(2024, 4, 1);
        scheduling::copia_ordem::copia(*c, p);
        // The count is only a check, so it stays out of the timing. With 100 orders of three items
        // each, a complete copy gives 300.
        state.PauseTiming();
        copias = c->execute(QString("SELECT COUNT(*) FROM QELTA_PCP.ITEM_TABELA_PCP WHERE ID_TABELA_PCP > %1")
                                .arg(kOrdens))
                     .scalar()
                     .toInt();
        // The timer has to be running again here, because the next iteration, or the end of the
        // loop, pauses it once more.
        state.ResumeTiming();
    }
    state.counters["copied_items"] = copias;
}

} // namespace

// The fixed count replaces the library's own search for one: three iterations release 3,000 orders
// per backend.
BENCHMARK(BM_LiberaOrdensMarcadas)
    ->Arg(int(db::Backend::Sqlite))
    ->Arg(int(db::Backend::Postgres))
    ->ArgName("postgres")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Five iterations copy 500 orders per backend, with 100 at most on file at once.
BENCHMARK(BM_CopiaOrdens)
    ->Arg(int(db::Backend::Sqlite))
    ->Arg(int(db::Backend::Postgres))
    ->ArgName("postgres")
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the connections while the application object still exists, instead of leaving them to
    // static destruction after main.
    for (auto& c : conns)
        c.reset();
    return 0;
}
