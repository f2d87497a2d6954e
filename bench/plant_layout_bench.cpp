// The embedded plant's file layout, old and new, measured side by side in one run with the same
// statements: one file per schema attached under its name with a rollback journal (the old
// layout), and one file holding every schema's tables in WAL mode (the plant today). Both commit
// with synchronous = FULL. A box-sized transaction touches three schemas and draws a sequence
// value; a sequence draw is one committed UPDATE ... RETURNING.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Takes several statements separated by semicolons. Any failure ends the process, so no timing is
// reported for a transaction that did not go through.
void run(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), err ? err : "");
        std::abort();
    }
}

struct Plant {
    sqlite3* db = nullptr;
    std::string pcp, ven, core; // how each schema's tables are named
    sqlite3_stmt* box = nullptr;
    sqlite3_stmt* lots = nullptr;
    sqlite3_stmt* seq = nullptr;

    explicit Plant(bool oneFile) {
        const fs::path dir =
            fs::temp_directory_path() / (oneFile ? "qelta-bench-onefile" : "qelta-bench-attached");
        // Each construction starts from an empty folder; leftover files would make CREATE TABLE
        // fail. The path depends on the layout alone, so two plants of the same layout must not be
        // alive together.
        fs::remove_all(dir);
        fs::create_directories(dir);
        sqlite3_open((dir / "plant.sqlite").string().c_str(), &db);
        sqlite3_busy_timeout(db, 10000);
        if (oneFile) {
            run(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL");
            pcp = "QELTA_PCP__";
            ven = "QELTA_VEN__";
            core = "QELTA__";
        } else {
            run(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
            // Synchronous is a setting of each attached database, so it is repeated under every
            // schema name. The main file holds no tables in this layout.
            for (const char* s : {"QELTA", "QELTA_PCP", "QELTA_VEN"}) {
                run(db, "ATTACH DATABASE '" + (dir / (std::string(s) + ".db")).string() + "' AS " + s);
                run(db,
                    std::string("PRAGMA ") + s + ".journal_mode=DELETE; PRAGMA " + s + ".synchronous=FULL");
            }
            pcp = "QELTA_PCP.";
            ven = "QELTA_VEN.";
            core = "QELTA.";
        }
        run(db, "CREATE TABLE " + pcp +
                    "LOTE_ENTRADA (ID NUMERIC PRIMARY KEY, NUMERO_CAIXA VARCHAR(20), PESO NUMERIC, "
                    "TARA NUMERIC, DATA TIMESTAMP, TERMINAL VARCHAR(60))");
        // SQLite does not accept a schema before the table name in CREATE INDEX and looks for the
        // table in the index's own schema. The attached layout therefore leaves the prefix off,
        // while in one file it is part of the table's name, as in QELTA_PCP__LOTE_ENTRADA.
        run(db, "CREATE INDEX " + pcp + "IX_CAIXA ON " + (oneFile ? pcp : std::string()) +
                    "LOTE_ENTRADA (NUMERO_CAIXA)");
        run(db, "CREATE TABLE " + ven + "LAYOUT_USO (ID NUMERIC, ID_LOTE NUMERIC, DATA TIMESTAMP)");
        run(db, "CREATE TABLE " + core + "DB_SEQUENCE (NAME VARCHAR(60) PRIMARY KEY, LAST_VALUE NUMERIC)");
        run(db, "INSERT INTO " + core + "DB_SEQUENCE VALUES ('QELTA_PCP.SQ_LOTE_ENTRADA', 1000)");
        // Preparing resolves table names, so the three statements come after the tables are
        // created.
        seq = prepare("UPDATE " + core +
                      "DB_SEQUENCE SET LAST_VALUE = LAST_VALUE + 1 "
                      "WHERE NAME = 'QELTA_PCP.SQ_LOTE_ENTRADA' RETURNING LAST_VALUE");
        box = prepare("INSERT INTO " + pcp +
                      "LOTE_ENTRADA VALUES (?1, ?2, 12.345, 0.5, datetime('now'), 'BALANCA-01')");
        lots = prepare("INSERT INTO " + ven + "LAYOUT_USO VALUES (7, ?1, datetime('now'))");
    }
    // Statements go first because sqlite3_close refuses to close a connection that still has
    // unfinalized ones.
    ~Plant() {
        for (sqlite3_stmt* s : {box, lots, seq})
            sqlite3_finalize(s);
        sqlite3_close(db);
    }
    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql.c_str(), sqlite3_errmsg(db));
            std::abort();
        }
        return s;
    }
    // The first step yields the row, and its value must be read before stepping again. The second
    // step runs the statement to its end, which commits it when no transaction is open; inside
    // BEGIN the change waits for COMMIT. Starting from the stored 1000, the first draw returns
    // 1001.
    sqlite3_int64 draw() {
        sqlite3_step(seq);
        const sqlite3_int64 v = sqlite3_column_int64(seq, 0);
        sqlite3_step(seq);
        sqlite3_reset(seq);
        return v;
    }
    // For statements that return no rows. Reset makes the statement ready to run again but keeps
    // its bound values, so callers bind every parameter anew.
    void step(sqlite3_stmt* s) {
        if (sqlite3_step(s) != SQLITE_DONE)
            std::abort();
        sqlite3_reset(s);
    }
};

// Argument 1 selects the single file, 0 the attached files. The plant is built before the loop, so
// its setup is not timed. The drawn id links both inserts, and all three writes become durable at
// the one COMMIT.
void BM_BoxTransaction(benchmark::State& state) {
    Plant plant(state.range(0) == 1);
    for (auto _ : state) {
        run(plant.db, "BEGIN IMMEDIATE");
        const sqlite3_int64 id = plant.draw();
        sqlite3_bind_int64(plant.box, 1, id);
        // The std::to_string temporary is gone once this call ends, so SQLITE_TRANSIENT makes
        // SQLite keep its own copy for the later step.
        sqlite3_bind_text(plant.box, 2, std::to_string(id).c_str(), -1, SQLITE_TRANSIENT);
        plant.step(plant.box);
        sqlite3_bind_int64(plant.lots, 1, id);
        plant.step(plant.lots);
        run(plant.db, "COMMIT");
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "one file, WAL" : "file per schema, rollback journal");
}

// No transaction is opened here, so each draw commits by itself and the time includes that
// commit's sync to disk.
void BM_SequenceDraw(benchmark::State& state) {
    Plant plant(state.range(0) == 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(plant.draw());
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) == 1 ? "one file, WAL" : "file per schema, rollback journal");
}

} // namespace

BENCHMARK(BM_BoxTransaction)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SequenceDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
