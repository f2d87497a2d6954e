// Label rendering against the box cycle it belongs to, on both backends.
//
// A template layout (a printer program of 30 lines with 16 <<COLUMN>> placeholders) and a record
// layout (25 fields over fixed and free records, number and date masks, texts) are rendered from
// one row of the box query: to memory (layout read, query, formatting) and as a whole print to a
// file port in a temporary folder (with the print file and the record of the layout's use). The
// box cycle stand-in is one sequence draw plus one INSERT of a box row, in a transaction.
// At the end the time of each label is set beside the box cycle.
//
// SQLite runs in a temporary folder; PostgreSQL when QELTA_TEST_PG names a server (the database
// qelta_bench_labels is created there).
#include "labels/LayoutParameters.h"
#include "labels/LayoutStore.h"
#include "labels/PrinterPort.h"
#include "labels/ParametrosEtiqueta.h"
#include "labels/RecordLayout.h"
#include "labels/TemplateLayout.h"
#include "BenchPlant.h"
#include "platform/db/Connection.h"
#include "platform/db/DateTime.h"
#include "platform/db/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

using namespace qelta;
using namespace qelta::labels;
using db::Backend;
using db::Connection;

namespace {

constexpr int kBoxes = 20000;         // boxes already in the table when the runs start
// Seeded ids run from 900000000 to 900019999. A double holds whole numbers of this size exactly.
constexpr double kFirstBoxId = 9e8;   // their ids, clear of the sequence's range
// The layout ids are also the base from which the record and field ids are computed in addLayouts.
constexpr double kTemplateLayout = 901;
constexpr double kRecordLayout = 902;

// Created on first use and removed at process exit. The port files, the print files and the
// permitted print-to-file folder share it, so the printing benchmarks stay inside what main
// allows.
QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}


// The box row and its product, as the label queries read them.
const char* const kBoxQuery =
    "SELECT L.NUMERO_CAIXA, L.PESO, L.TARA_CAIXA, L.TARA_EMBALAGEM, L.QUANTIDADE, L.DATA_PRODUCAO, "
    "L.DATA_VALIDADE, L.DATA_ABATE, L.CODIGO_SIF, L.SEXO, L.NOME_TERMINAL, P.CODIGO_PRODUTO, P.DESCRICAO, "
    "P.CODIGO_BARRA, P.REGISTRO_ROTULO, P.CODIGO_UNIDADE_MEDIDA "
    "FROM QELTA_PCP.LOTE_ENTRADA L JOIN QELTA_VEN.PRODUTO P ON P.SEQUENCIAL_PRODUTO = L.SEQUENCIAL_PRODUTO "
    "WHERE L.NUMERO_CAIXA = :NUMERO_CAIXA";

// A 203 dpi box label: header, product, weights, dates, inspection mark, bar code.
const char* const kTemplate = R"(^XA
^CI28
^PW812
^LL1218
^LH0,0
^FO30,30^GB750,1150,3^FS
^FO50,50^A0N,40,40^FD<<DESCRICAO>>^FS
^FO50,100^A0N,28,28^FDCODIGO: <<CODIGO_PRODUTO>>^FS
^FO50,140^A0N,28,28^FDREGISTRO: <<REGISTRO_ROTULO>>^FS
^FO30,180^GB750,0,3^FS
^FO50,200^A0N,30,30^FDPESO LIQUIDO^FS
^FO450,200^A0N,50,50^FD<<PESO>> <<CODIGO_UNIDADE_MEDIDA>>^FS
^FO50,270^A0N,26,26^FDTARA CAIXA: <<TARA_CAIXA>>^FS
^FO450,270^A0N,26,26^FDTARA EMB.: <<TARA_EMBALAGEM>>^FS
^FO50,310^A0N,26,26^FDPECAS: <<QUANTIDADE>>^FS
^FO30,350^GB750,0,3^FS
^FO50,370^A0N,26,26^FDPRODUCAO: <<DATA_PRODUCAO>>^FS
^FO50,410^A0N,26,26^FDVALIDADE: <<DATA_VALIDADE>>^FS
^FO50,450^A0N,26,26^FDABATE: <<DATA_ABATE>>^FS
^FO50,490^A0N,26,26^FDSEXO: <<SEXO>>^FS
^FO30,530^GB750,0,3^FS
^FO50,560^GB200,200,3^FS
^FO80,620^A0N,40,40^FDSIF <<CODIGO_SIF>>^FS
^FO300,560^A0N,24,24^FDTERMINAL: <<NOME_TERMINAL>>^FS
^FO300,600^A0N,24,24^FDCAIXA: <<NUMERO_CAIXA>>^FS
^FO30,800^GB750,0,3^FS
^BY3,3,120
^FO80,840^BCN,120,Y,N,N^FD<<CODIGO_BARRA>><<NUMERO_CAIXA>>^FS
^PQ1,0,1,Y
^XZ)";

// One row of LAYOUT_EXP_CAMPO. In the table below, T carries literal text and V the name of a
// column of the box query. An empty tamanho or a null formato is stored as SQL NULL.
struct FieldDef {
    // Runs from 1 to 5; addLayouts uses it as an array index and as part of the ids.
    int record;
    const char* tipo;
    const char* conteudo;
    QVariant tamanho;
    const char* formato;
    int elimina;
};

// Five records, fixed and free, 25 fields.
const FieldDef kFields[] = {
    {1, "T", "^XA^CI28^PW812^LL1218", {}, nullptr, 0},
    {1, "T", "^FO50,50^A0N,40,40^FD", {}, nullptr, 0},
    {1, "V", "DESCRICAO", 40, nullptr, 1},
    {1, "T", "^FS", {}, nullptr, 0},
    {2, "T", "^FO50,100^A0N,28,28^FD", 22, nullptr, 0},
    {2, "V", "CODIGO_PRODUTO", 10, nullptr, 0},
    {2, "V", "REGISTRO_ROTULO", 20, nullptr, 0},
    {2, "T", "^FS", 3, nullptr, 0},
    {3, "T", "^FO450,200^A0N,50,50^FD", {}, nullptr, 0},
    {3, "V", "PESO", {}, "FM999G990D000", 0},
    {3, "V", "CODIGO_UNIDADE_MEDIDA", {}, nullptr, 1},
    {3, "T", "^FS^FO50,270^A0N,26,26^FD", {}, nullptr, 0},
    {3, "V", "TARA_CAIXA", {}, "FM990D000", 0},
    {3, "V", "TARA_EMBALAGEM", {}, "FM990D000", 0},
    {3, "V", "QUANTIDADE", {}, "FM9990", 0},
    {4, "T", "^FO50,370^A0N,26,26^FD", 23, nullptr, 0},
    {4, "V", "DATA_PRODUCAO", 16, "DD/MM/YYYY HH24:MI", 0},
    {4, "V", "DATA_VALIDADE", 10, "DD/MM/YYYY", 0},
    {4, "V", "DATA_ABATE", 8, "DD/MM/YY", 0},
    {4, "V", "SEXO", 1, nullptr, 0},
    {5, "T", "^FO80,620^A0N,40,40^FDSIF ", {}, nullptr, 0},
    {5, "V", "CODIGO_SIF", {}, nullptr, 1},
    {5, "V", "NOME_TERMINAL", {}, nullptr, 1},
    {5, "V", "CODIGO_BARRA", {}, nullptr, 1},
    {5, "V", "NUMERO_CAIXA", {}, nullptr, 1},
};

// Pads to eight digits, so 7 becomes CX00000007. Filling and look-up both use this function, which
// is what makes the requested numbers match the stored ones.
QString boxNumber(int i) {
    return QStringLiteral("CX%1").arg(i, 8, 10, QLatin1Char('0'));
}

// Stores both layouts over the same box query, so their timings differ by the way the label is
// built and not by the data read. The inserts belong to the transaction of the caller.
void addLayouts(Connection& c) {
    const QString insertLayout =
        "INSERT INTO QELTA_VEN.LAYOUT_EXP (ID_LAYOUT_EXP, DESCRICAO, CODIGO_EMPRESA, ATIVO, SQL, NOVO_LAYOUT, "
        "LAYOUT_ETIQUETA) VALUES (:id, :d, 1, 1, :s, :n, :m)";
    // This layout keeps its whole printer program in LAYOUT_ETIQUETA, with NOVO_LAYOUT set to 1.
    c.execute(insertLayout, {{"id", kTemplateLayout},
                             {"d", "Caixa 203 dpi"},
                             {"s", kBoxQuery},
                             {"n", 1},
                             {"m", QString::fromLatin1(kTemplate)}});
    // The record layout has no template text; its content comes from the record and field rows
    // inserted next.
    c.execute(insertLayout, {{"id", kRecordLayout}, {"d", "Caixa registros"}, {"s", kBoxQuery}, {"n", 0}, {"m", {}}});
    const bool fixed[] = {true, true, false, true, false}; // record 1 to 5
    // Record ids are the layout id times 100 plus the record number, 90201 to 90205.
    for (int r = 1; r <= 5; ++r)
        c.execute("INSERT INTO QELTA_VEN.LAYOUT_EXP_REGISTRO (ID_LAYOUT_EXP_REGISTRO, ID_LAYOUT_EXP, ORDEM, FIXO) "
                  "VALUES (:id, :l, :o, :f)",
                  {{"id", kRecordLayout * 100 + r}, {"l", kRecordLayout}, {"o", r}, {"f", fixed[r - 1] ? 1 : 0}});
    // Counts the fields of each record separately. Index 0 stays unused because records are
    // numbered from 1.
    int ordem[6] = {};
    // The position of a field within its record follows the order of kFields, so moving an entry
    // there changes the printed label.
    for (const FieldDef& f : kFields) {
        const int o = ++ordem[f.record];
        // The third field of record 1 gets id 9020103. The scheme keeps ids unique while a record
        // has fewer than 100 fields.
        c.execute("INSERT INTO QELTA_VEN.LAYOUT_EXP_CAMPO (ID_LAYOUT_EXP_CAMPO, ID_LAYOUT_EXP_REGISTRO, ORDEM, "
                  "TIPO, CONTEUDO, FORMATO, TAMANHO, ELIMINA_ESPACO_VAZIO) VALUES (:id, :r, :o, :t, :c, :f, :w, :e)",
                  {{"id", (kRecordLayout * 100 + f.record) * 100 + o},
                   {"r", kRecordLayout * 100 + f.record},
                   {"o", o},
                   {"t", f.tipo},
                   {"c", f.conteudo},
                   {"f", f.formato ? QVariant(QString::fromLatin1(f.formato)) : QVariant()},
                   {"w", f.tamanho},
                   {"e", f.elimina}});
    }
}

// The placeholder names must agree with the keys returned by boxRow. Seeding and the box cycle
// share this statement, so both write rows of the same shape.
const char* const kInsertBox =
    "INSERT INTO QELTA_PCP.LOTE_ENTRADA (ID_LOTE_ENTRADA, NUMERO_CAIXA, SEQUENCIAL_PRODUTO, PESO, "
    "TARA_EMBALAGEM, TARA_CAIXA, TARA_TOTAL, QUANTIDADE, DATA_PRODUCAO, DATA_IMPRESSA, DATA_VALIDADE, "
    "DATA_ABATE, DATA_ETIQUETA, TIPO_MOVIMENTO, ESPECIE_MOVIMENTO, NOME_TERMINAL, CODIGO_SIF, SEXO, PRODUCAO, "
    "USUARIO_CRIACAO) VALUES (:id, :numero, :produto, :peso, :tara_emb, :tara_cx, :tara, :qtd, :producao, "
    ":impressa, :validade, :abate, :etiqueta, 1, 'PRD', :terminal, :sif, :sexo, 1, 'BALANCA')";

// Builds the values from i alone, so each run sees the same data. The caller supplies the id and
// the box number, which have to be unique; the other values may repeat.
db::Params boxRow(double id, const QString& numero, int i) {
    // Boxes are three seconds apart: the last seeded one, i = 19999, falls at 22:39:57 on the same
    // day.
    const QDateTime producao = db::naive(QDate(2026, 12, 14), QTime(6, 0)).addSecs(i * 3);
    // The total tare counts twelve packages, matching the quantity of 12: 12 times 0.045 plus
    // 0.850 gives 1.390.
    const double taraEmb = 0.045, taraCx = 0.850;
    // Weights run from 18.000 to 18.996 and then start over.
    const double peso = 18 + (i % 997) / 1000.0;
    // The product number stays between 1 and 50, the range prepare inserts; a number outside it
    // would make the join of the box query return no row.
    return {{"id", id},
            {"numero", numero},
            {"produto", 1 + i % 50},
            {"peso", peso},
            {"tara_emb", taraEmb},
            {"tara_cx", taraCx},
            {"tara", taraEmb * 12 + taraCx},
            {"qtd", 12},
            {"producao", producao},
            {"impressa", producao},
            {"validade", producao.addDays(120)},
            {"abate", producao.addDays(-2)},
            {"etiqueta", producao},
            {"terminal", QString("DESOSSA-%1").arg(1 + i % 8, 2, 10, QLatin1Char('0'))},
            {"sif", "1234"},
            {"sexo", i % 2 ? "M" : "F"}};
}

// Fills an empty plant with products, boxes and layouts in one transaction, which avoids some
// 20,000 single commits. It inserts fixed ids and has no check for earlier rows, so plant must
// call it once per connection.
void prepare(Connection& c) {
    db::Transaction tx(c);
    // Product 1 becomes code B1001, bar code 7891000001001 and registration 04401/2026.
    for (int p = 1; p <= 50; ++p)
        c.execute("INSERT INTO QELTA_VEN.PRODUTO (SEQUENCIAL_PRODUTO, CODIGO_PRODUTO, DESCRICAO, CODIGO_BARRA, "
                  "CODIGO_UNIDADE_MEDIDA, REGISTRO_ROTULO, PESO_LIQUIDO, DIAS_VALIDADE) "
                  "VALUES (:s, :c, :d, :b, 'KG', :r, 18, 120)",
                  {{"s", p},
                   {"c", QString("B%1").arg(1000 + p)},
                   {"d", QString::fromUtf8("CORTE BOVINO RESFRIADO %1 - PEÇA EMBALADA A VÁCUO").arg(p)},
                   {"b", QString("789100000%1").arg(1000 + p)},
                   {"r", QString("0%1/2026").arg(4400 + p)}});
    // Numbering starts at 0, so the valid box numbers are CX00000000 to CX00019999. The benchmarks
    // take their index modulo kBoxes to stay within them.
    for (int i = 0; i < kBoxes; ++i)
        c.execute(kInsertBox, boxRow(kFirstBoxId + i, boxNumber(i), i));
    addLayouts(c);
    tx.commit();
}

// Opens and fills both plants on the first call and hands out the same connections afterwards. The
// benchmarks call it before their timed loop, so the filling is not part of a measurement.
Connection* plant(Backend b) {
    // Without a server the null connection is passed on unfilled, and the benchmarks report the
    // run as skipped.
    static auto make = [](Backend backend) {
        auto c = openBenchPlant(backend, "labels");
        if (c)
            prepare(*c);
        return c;
    };
    static std::unique_ptr<Connection> lite = make(Backend::Sqlite);
    static std::unique_ptr<Connection> pg = make(Backend::Postgres);
    return b == Backend::Sqlite ? lite.get() : pg.get();
}

// A port file that never grows past a few megabytes.
struct FilePort {
    // The path lies in the scratch folder because main permits printing to files only there.
    explicit FilePort(const char* name) : path(scratch().filePath(QString::fromLatin1(name))) {}
    // Call once after each print. Every 5000th call deletes the file, so the next print has to
    // create it again. The deletion falls inside the timed loop, but its cost is spread over 5000
    // labels.
    void turn() {
        if (++count % 5000 == 0)
            QFile::remove(path);
    }
    QString path;
    int count = 0;
};

// Times a template label in memory: each iteration reads the layout, runs its query and fills the
// placeholders, with no port or print file involved.
void BM_TemplateRender(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    TParametrosEtiquetaList params;
    // The reference points at the entry in the list, so setting valor in the loop changes the
    // value bound to the query without rebuilding the list.
    TParametrosEtiqueta& numero = params.Add("NUMERO_CAIXA", {}, TipoDados::Texto);
    int i = 0;
    qsizetype bytes = 0;
    for (auto _ : state) {
        numero.valor = boxNumber(i++ % kBoxes);
        // The layout is loaded again for every label on purpose of the measurement, as its reading
        // counts toward the label time. The result is used without a test, relying on the layout
        // stored by prepare.
        const std::optional<LayoutExp> layout = loadLayout(*c, kTemplateLayout, true);
        const QString modelo = layout->templateFor(QStringLiteral("1"));
        const db::ResultSet rs = c->execute(layout->sql, bindTemplateParams(layout->sql, params));
        // Each row returned gives a label of its own; a seeded box number matches a single row.
        for (int row = 0; row < rs.rows.size(); ++row) {
            const QString label = fillTemplate(modelo, rs, row);
            bytes += label.size();
            benchmark::DoNotOptimize(label.constData());
        }
    }
    state.SetItemsProcessed(state.iterations());
    // The average label length in characters. The lower bound of 1 avoids a division by zero when
    // no iteration ran.
    state.counters["chars/label"] = double(bytes) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

// Times the whole print of the same template layout, so the difference from BM_TemplateRender is
// the cost of the port, the print file and the record of use.
void BM_TemplatePrintToFile(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    // Each backend writes to its own file, so one run does not add to the file of the other.
    FilePort port(state.range(0) == 0 ? "modelo_sqlite.prn" : "modelo_pg.prn");
    TParametrosEtiquetaList params;
    TParametrosEtiqueta& numero = params.Add("NUMERO_CAIXA", {}, TipoDados::Texto);
    int i = 0;
    for (auto _ : state) {
        numero.valor = boxNumber(i++ % kBoxes);
        // A false result ends the run as an error, which keeps prints that produced nothing out of
        // the timings and the summary.
        if (!printTemplateLayout(*c, params, port.path, kTemplateLayout, QStringLiteral("1")))
            return state.SkipWithError("the template layout printed nothing");
        port.turn();
    }
    state.SetItemsProcessed(state.iterations());
}

// Wraps the index so that the box exists for any i of zero or more. The company is 1, the value
// both layouts are stored with.
LayoutRequest boxRequest(int i) {
    LayoutRequest r;
    r.numeroCaixa = boxNumber(i % kBoxes);
    r.codigoEmpresa = 1;
    return r;
}

// The record layout's counterpart to BM_TemplateRender: the label is built from its records and
// fields and stays in memory as lines.
void BM_RecordRender(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    int i = 0;
    qsizetype chars = 0;
    for (auto _ : state) {
        const RecordLabel label = renderRecordLayout(*c, kRecordLayout, boxRequest(i++));
        // Any other outcome stops the run with the renderer's own message, so a failed label is
        // not counted as a fast one.
        if (label.outcome != RecordLabel::Outcome::Rendered)
            return state.SkipWithError(label.message.toStdString().c_str());
        // Only the characters of the lines are added up, without line ends.
        for (const QString& line : label.lines)
            chars += line.size();
        benchmark::DoNotOptimize(label.lines.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["chars/label"] = double(chars) / double(std::max<benchmark::IterationCount>(1, state.iterations()));
}

void BM_RecordPrintToFile(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    FilePort port(state.range(0) == 0 ? "registro_sqlite.prn" : "registro_pg.prn");
    PrintFileNaming naming;
    // Print files go to a subfolder of the scratch directory, apart from the port files, and
    // disappear with it.
    naming.folder = scratch().filePath("spool");
    int i = 0;
    for (auto _ : state) {
        const LayoutRequest request = boxRequest(i++);
        // The box number is passed twice, inside the request for the query and as text for the
        // print.
        const RecordPrint p =
            printRecordLayout(*c, kRecordLayout, request, port.path, request.numeroCaixa.toString(), {}, naming);
        if (!p.impressa)
            return state.SkipWithError(p.message.toStdString().c_str());
        port.turn();
    }
    state.SetItemsProcessed(state.iterations());
}

// The box cycle stand-in: the box number drawn from the sequence and the box row written.
void BM_BoxCycle(benchmark::State& state) {
    Connection* c = plant(Backend(state.range(0)));
    if (!c)
        return state.SkipWithError("no PostgreSQL server (QELTA_TEST_PG)");
    const QString next = c->dialect().nextValueSql();
    int i = 0;
    for (auto _ : state) {
        // The transaction opens and commits inside the loop, so each iteration pays for a full
        // commit, as a single box would.
        db::Transaction tx(*c);
        // The id passes through a double, which is exact for whole numbers up to 2 to the power of
        // 53.
        const double id = c->execute(next, {{"SEQ", "QELTA_PCP.SQ_NUMERO_CAIXA"}}).scalar().toDouble();
        // The prefix BX keeps these numbers apart from the seeded CX ones. The counter i restarts
        // with each call of the function, which is harmless because it sets only the repeatable
        // values; uniqueness comes from the drawn id.
        c->execute(kInsertBox, boxRow(id, QStringLiteral("BX%1").arg(qint64(id)), i++));
        tx.commit();
    }
    state.SetItemsProcessed(state.iterations());
}

// Prints the usual console table and keeps the seconds per iteration of each run for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Called by the library as results arrive. Failed runs and aggregates such as means are left
    // out, so a skipped backend has no entry. If a benchmark is repeated, the last repetition
    // replaces the earlier ones.
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& run : reports)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                seconds[run.run_name.function_name][run.run_name.args] =
                    run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // The base class must still be called, or the usual table would not be printed.
        ConsoleReporter::ReportRuns(reports);
    }

    // Call it after the benchmarks have run, since it reads what ReportRuns collected. Without a
    // box cycle result, for instance when a filter excludes it, nothing is printed.
    void printSummary() const {
        const auto box = seconds.find("BM_BoxCycle");
        if (box == seconds.end())
            return;
        std::printf("\nLabels against the box cycle (sequence draw + box INSERT in one transaction)\n");
        std::printf("%-24s %-8s %12s %10s %12s %10s\n", "label", "backend", "labels/s", "ms/label",
                    "label/cycle", "share");
        // The key is the benchmark's argument as text, so 0 stands for SQLite here. Only backends
        // with a measured box cycle get lines.
        for (const auto& [backend, cycle] : box->second) {
            const char* name = backend == "0" ? "SQLite" : "PostgreSQL";
            std::printf("%-24s %-8s %12s %10.3f\n", "(box cycle)", name, "", cycle * 1e3);
            for (const char* kind : {"BM_TemplateRender", "BM_TemplatePrintToFile", "BM_RecordRender",
                                     "BM_RecordPrintToFile"}) {
                const auto k = seconds.find(kind);
                // A label benchmark that was filtered out or failed is left out of the table.
                if (k == seconds.end() || !k->second.count(backend))
                    continue;
                // Seconds per label. With a label of 0.5 ms and a cycle of 2 ms the line shows
                // 2000 labels/s, 0.25x and a share of 20%. The name is printed from its fourth
                // character on, which drops BM_.
                const double t = k->second.at(backend);
                // ratio: label time over the stand-in; share: the label's part of stand-in + label
                std::printf("%-24s %-8s %12.0f %10.3f %11.2fx %9.1f%%\n", kind + 3, name, 1 / t, t * 1e3,
                            t / cycle, 100 * t / (t + cycle));
            }
        }
    }

    // Function name, then argument text, then seconds per iteration. Name and argument are kept
    // apart so that a label and the box cycle can be matched by backend.
    std::map<std::string, std::map<std::string, double>> seconds;
};

} // namespace

// Wall-clock time is used because PostgreSQL works in a process of its own, whose time the CPU
// clock of this process would miss.
BENCHMARK(BM_TemplateRender)->Arg(int(Backend::Sqlite))->Arg(int(Backend::Postgres))->UseRealTime()->Unit(benchmark::kMicrosecond);
// At least two seconds per run evens out the variation of file writes.
BENCHMARK(BM_TemplatePrintToFile)
    ->Arg(int(Backend::Sqlite))
    ->Arg(int(Backend::Postgres))
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordRender)->Arg(int(Backend::Sqlite))->Arg(int(Backend::Postgres))->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordPrintToFile)
    ->Arg(int(Backend::Sqlite))
    ->Arg(int(Backend::Postgres))
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);
// Registered last, so in the default order the label benchmarks read the table before this one
// adds rows to it.
BENCHMARK(BM_BoxCycle)
    ->Arg(int(Backend::Sqlite))
    ->Arg(int(Backend::Postgres))
    ->UseRealTime()
    ->MinTime(2)
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Printing to a file is allowed only into the print-to-file folder: the benchmark's own.
    setPrintToFileFolder(scratch().path());
    benchmark::Initialize(&argc, argv);
    // The summary needs the same reporter object that received the runs, so it is created here and
    // passed to the library.
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printSummary();
    benchmark::Shutdown();
    return 0;
}
