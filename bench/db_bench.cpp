// Database layer costs on both backends: a sequence draw, a keyed look-up, a data set open.
// SQLite runs in a temporary folder; PostgreSQL when QELTA_TEST_PG names a server (the database
// qelta_bench is created there).
#include "BenchPlant.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Schema.h"
#include "platform/db/DateTime.h"
#include "shell/spreadsheet/Planilha.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace qelta::db;

namespace {


// Both connections are opened on the first call, whichever backend is asked for, and are then
// shared by the benchmarks until the process ends. A null result for PostgreSQL makes the caller
// skip its run.
Connection* plant(Backend b) {
    static std::unique_ptr<Connection> lite = openBenchPlant(Backend::Sqlite, "db");
    static std::unique_ptr<Connection> pg = openBenchPlant(Backend::Postgres, "db");
    return b == Backend::Sqlite ? lite.get() : pg.get();
}

// The library may call a benchmark function several times while it looks for an iteration count,
// so a flag per backend keeps the sequence, rows and index from being created twice.
void prepare(Connection& c) {
    static bool done[2] = {false, false};
    bool& d = done[c.backend() == Backend::Sqlite ? 0 : 1];
    if (d)
        return;
    d = true;
    // One DDL statement may translate into a list of statements for the backend, hence the loop.
    for (const QString& s : c.dialect().translateDdl("CREATE SEQUENCE QELTA.SQ_BENCH"))
        c.executeScript(s);
    // A single transaction spares a commit for each of the 10,000 rows.
    Transaction tx(c);
    // Keys run from 1 to 10000 without gaps; the keyed look-up depends on that range.
    for (int i = 1; i <= 10000; ++i)
        c.execute("INSERT INTO QELTA.CLAUSULA_IN (CHAVE, NUMERO, CARACTER) VALUES (:k, :n, :t)",
                  {{"k", i}, {"n", i * 1.5}, {"t", QString("linha %1").arg(i)}});
    for (const QString& s : c.dialect().translateDdl("CREATE INDEX IX_BENCH_NUMERO ON QELTA.CLAUSULA_IN (NUMERO)"))
        c.executeScript(s);
    tx.commit();
}

void BM_NextSequenceValue(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    prepare(*c);
    // The SQL text is built outside the loop, so only its execution is timed.
    const QString sql = c->dialect().nextValueSql();
    for (auto _ : state)
        benchmark::DoNotOptimize(c->execute(sql, {{"SEQ", "QELTA.SQ_BENCH"}}).scalar());
    state.SetItemsProcessed(state.iterations());
}

void BM_KeyedLookup(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    prepare(*c);
    int i = 0;
    // Keys cycle through the filled range: i = 0 asks for 1, i = 9999 for 10000 and i = 10000 for
    // 1 again, so each look-up finds a row.
    for (auto _ : state)
        benchmark::DoNotOptimize(
            c->execute("SELECT CARACTER FROM QELTA.CLAUSULA_IN WHERE CHAVE = :1", {{"1", (i++ % 10000) + 1}}).scalar());
    state.SetItemsProcessed(state.iterations());
}

void BM_OpenDataSet10k(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    prepare(*c);
    DataSet ds(*c);
    ds.setSql("SELECT CHAVE, NUMERO, DATA, CARACTER FROM QELTA.CLAUSULA_IN ORDER BY CHAVE");
    // Closing inside the loop makes each iteration open the data set anew.
    for (auto _ : state) {
        ds.open();
        benchmark::DoNotOptimize(ds.recordCount());
        ds.close();
    }
    // Items are rows here, so the reported rate is rows per second, not opens.
    state.SetItemsProcessed(state.iterations() * 10000);
}

// The grid export's file writing for 100,000 rows of five columns (text, numbers, a date).
void BM_ExportGrid100k(benchmark::State& state) {
    using namespace qelta::spreadsheet;
    // The sheet is filled before the timed loop, which therefore measures only the writing.
    Planilha sheet;
    sheet.colunas = {{"Caixa", Coluna::Tipo::Numero, "00000"},
                     {"Produto", Coluna::Tipo::Texto, {}},
                     {"Peso", Coluna::Tipo::Numero, ",0.000"},
                     {"Tara", Coluna::Tipo::Numero, ",0.000"},
                     {"Produção", Coluna::Tipo::Data, "dd/mm/yyyy hh:nn"}};
    const QDateTime start = naive(QDate(2026, 12, 1), QTime(6, 0));
    // Row i = 1234 holds box 1235, CORTE 34 and weight 18.234. Product texts repeat after 300
    // rows.
    for (int i = 0; i < 100000; ++i)
        sheet.linhas.append({double(i + 1), QString("CORTE %1").arg(i % 300), 18.0 + (i % 1000) / 1000.0, 0.85,
                             start.addSecs(i * 7)});
    static QTemporaryDir dir;
    // Argument 1 selects the xls writer, 0 the xlsx writer.
    const bool xls = state.range(0) == 1;
    for (auto _ : state) {
        if (xls)
            gravaXls(dir.filePath("grid.xls"), sheet);
        else
            gravaXlsx(dir.filePath("grid.xlsx"), sheet);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}

} // namespace

// A fixed count of three replaces the library's search for an iteration count, as one iteration
// already writes 100,000 rows.
BENCHMARK(BM_ExportGrid100k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NextSequenceValue)->Arg(int(Backend::Sqlite))->Arg(int(Backend::Postgres));
BENCHMARK(BM_KeyedLookup)->Arg(int(Backend::Sqlite))->Arg(int(Backend::Postgres));
BENCHMARK(BM_OpenDataSet10k)->Arg(int(Backend::Sqlite))->Arg(int(Backend::Postgres))->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Initialize takes the library's own flags out of argc and argv.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
