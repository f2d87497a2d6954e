// The production order planner: how long it takes to take a board's orders and show them.
//
// Load/<n>: a planner is bound to an open set of n orders spread over the twelve weeks (the rows
// of a day stacked in their positions, as the board's query numbers them) with the board's tile
// rules, and its first picture is rendered offscreen into a 1366x700 image, as a planner opening
// the "Programadas" tab on a terminal. Repaint/<n>: one more picture of the same planner after a
// scroll to the next week (tiles already built).
//
// The sets live in memory: the time is the planner's, not the database's.
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DateTime.h"
#include "scheduling/screens/Planner.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

using namespace qelta;
using namespace qelta::scheduling;

namespace {

const QDate kFirstDay(2024, 3, 10);

struct Orders {
    QTemporaryDir dir;
    std::unique_ptr<db::Connection> conn;
    std::unique_ptr<db::DataSet> ds;
};

std::unique_ptr<Orders> orders(int n) {
    auto o = std::make_unique<Orders>();
    o->conn = db::Connection::openSqlite(o->dir.path(), QStringLiteral("OPERADOR"));
    o->ds = std::make_unique<db::DataSet>(*o->conn);
    o->ds->openLocal({{"ID_TABELA_PCP", db::FieldType::Number},
                      {"DATA_PROGRAMACAO", db::FieldType::DateTime},
                      {"CAMPO_RESOURCE", db::FieldType::Number},
                      {"NUMERO_DESCRICAO_OP", db::FieldType::Text},
                      {"TABELA_MAE", db::FieldType::Number},
                      {"LIBERADO", db::FieldType::Number},
                      {"PROCESSADO", db::FieldType::Number},
                      {"DATA_FECHAMENTO", db::FieldType::DateTime},
                      {"SITUACAO", db::FieldType::Text}});
    const int perDay = (n + TDBPlanner::kDays - 1) / TDBPlanner::kDays;
    for (int i = 0; i < n; ++i) {
        db::DataSet& ds = *o->ds;
        ds.append();
        ds.fieldByName("ID_TABELA_PCP").setValue(1001 + i);
        ds.fieldByName("DATA_PROGRAMACAO").setValue(db::naive(kFirstDay.addDays(i / perDay)));
        ds.fieldByName("CAMPO_RESOURCE").setValue(i % perDay);
        ds.fieldByName("NUMERO_DESCRICAO_OP")
            .setValue(
                QStringLiteral("OP: %1\r\nProcesso: Desossa\r\n\r\nPaleta suína sem osso resfriada, lote %2")
                    .arg(1001 + i)
                    .arg(i % 97));
        ds.fieldByName("TABELA_MAE").setValue(i % 25 == 0 ? 1 : 0);
        ds.fieldByName("LIBERADO").setValue(i % 3 == 0 ? 0 : 1);
        ds.fieldByName("PROCESSADO").setValue(i % 2);
        ds.fieldByName("SITUACAO").setValue(QString(QLatin1Char("ACP"[i % 3])));
        ds.post();
    }
    return o;
}

void BM_Load(benchmark::State& state) {
    const auto o = orders(int(state.range(0)));
    QImage image(1366, 700, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        TDBPlanner planner;
        planner.resize(image.size());
        planner.setTileStyle(estiloProgramacao);
        planner.setFirstVisibleDay(kFirstDay);
        planner.setDataSet(o->ds.get());
        planner.render(&image);
        benchmark::DoNotOptimize(image.bits());
        if (planner.tileCount() != state.range(0))
            state.SkipWithError("not every order became a tile");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Repaint(benchmark::State& state) {
    const auto o = orders(int(state.range(0)));
    QImage image(1366, 700, QImage::Format_ARGB32_Premultiplied);
    TDBPlanner planner;
    planner.resize(image.size());
    planner.setTileStyle(estiloProgramacao);
    planner.setFirstVisibleDay(kFirstDay);
    planner.setDataSet(o->ds.get());
    planner.render(&image);
    int week = 0;
    for (auto _ : state) {
        week = (week + 1) % 10;
        planner.scrollToDay(kFirstDay.addDays(7 * week));
        planner.render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
}

} // namespace

BENCHMARK(BM_Load)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Repaint)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
