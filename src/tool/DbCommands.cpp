// db create|upgrade|version|check|demo and the older "demo load".

#include "platform/db/DbError.h"
#include "platform/db/Schema.h"
#include "platform/db/SchemaCheck.h"
#include "tool/Commands.h"
#include "tool/DemoBoxes.h"

#include <QElapsedTimer>
#include <cstdio>

namespace qelta::tool {

namespace {

// Runs before inv.open() in each command, so a stray word such as "db check foo" ends in a usage
// error before the database is opened.
void noArguments(const Invocation& inv) {
    if (!inv.args.positional().isEmpty())
        throw UsageError(QStringLiteral("argumento inesperado: %1").arg(inv.args.positional().first()));
}

// Serves both "db create" and "db upgrade". With onlyWhenMissing set, a database that already has
// a version is reported and left as it is; otherwise the pending steps are applied.
int create(Invocation& inv, bool onlyWhenMissing) {
    noArguments(inv);
    auto c = inv.open();
    const int before = db::Schema::currentVersion(*c);
    // A version above 0 counts as an existing schema, whatever its age, so "db create" does not
    // bring an older one up to date.
    if (onlyWhenMissing && before > 0) {
        out(QStringLiteral("O banco já existe (versão %1): %2").arg(before).arg(inv.where.describe()));
        return kOk;
    }
    // upgrade has finished by the time the loop starts, so the lines list steps already applied.
    // If it throws, none of them is printed.
    for (const QString& step : db::Schema::upgrade(*c))
        out(QStringLiteral("aplicado: %1").arg(step));
    out(QStringLiteral("Banco na versão %1: %2")
            .arg(db::Schema::currentVersion(*c))
            .arg(inv.where.describe()));
    return kOk;
}

// Prints the database's version beside the one this build knows, and does not upgrade when they
// differ.
int version(Invocation& inv) {
    noArguments(inv);
    auto c = inv.open();
    out(QStringLiteral("versão do banco: %1; versão desta instalação: %2")
            .arg(db::Schema::currentVersion(*c))
            .arg(db::Schema::latestVersion()));
    return kOk;
}

// Compares against the schema of the version stored in the database, so an older but intact
// database can still pass.
int check(Invocation& inv) {
    noArguments(inv);
    auto c = inv.open();
    const QStringList differences = db::checkSchema(*c);
    for (const QString& d : differences)
        out(d);
    if (!differences.isEmpty()) {
        // The differences go through out and this summary through err; kFailed lets a script
        // detect the mismatch from the exit status.
        err(QStringLiteral("%1 diferença(s) entre o banco e a versão %2 do esquema: %3")
                .arg(differences.size())
                .arg(db::Schema::currentVersion(*c))
                .arg(inv.where.describe()));
        return kFailed;
    }
    out(QStringLiteral("O banco confere com a versão %1 do esquema: %2")
            .arg(db::Schema::currentVersion(*c))
            .arg(inv.where.describe()));
    return kOk;
}

// Works in three stages: upgrade the schema, load the demo plant, then write historical boxes if
// --boxes asks for them. Both options are read before the database is opened.
int demo(Invocation& inv) {
    noArguments(inv);
    const qint64 boxes = inv.args.number(QStringLiteral("--boxes"), 0, 0);
    const qint64 batch = inv.args.number(QStringLiteral("--batch"), 10000, 1);
    auto c = inv.open();
    // The demo data needs the current tables. The list of applied steps is dropped here, unlike in
    // create.
    db::Schema::upgrade(*c);
    // A false result is not an error: a database that already has companies keeps its data, and
    // the box stage below still runs on it.
    if (db::Schema::loadDemo(*c, QDate::currentDate()))
        out(QStringLiteral("Planta de demonstração carregada: %1").arg(inv.where.describe()));
    else
        out(QStringLiteral("O banco já tem empresas; a demonstração não foi carregada: %1")
                .arg(inv.where.describe()));
    if (boxes == 0)
        return kOk;
    // Started after the plant is loaded, so the reported seconds cover the boxes alone.
    QElapsedTimer clock;
    clock.start();
    DemoBoxOptions o;
    o.count = boxes;
    o.batch = int(batch);
    // Captures the clock by reference, which holds because addDemoBoxes calls it while this
    // function is still running. Progress goes to stderr to keep it apart from the command's
    // result.
    o.progress = [&](qint64 done, qint64 total) {
        std::fprintf(stderr, "caixas: %lld de %lld (%.1f s)\n", static_cast<long long>(done),
                     static_cast<long long>(total), double(clock.elapsed()) / 1000.0);
        std::fflush(stderr);
    };
    const qint64 written = addDemoBoxes(*c, o);
    out(QStringLiteral("%1 caixas históricas gravadas em %2 s: %3")
            .arg(written)
            .arg(double(clock.elapsed()) / 1000.0, 0, 'f', 1)
            .arg(inv.where.describe()));
    return kOk;
}

// Shared by "db demo" and "demo load", so the two help texts cannot drift apart.
const QString kDemoDetails = QStringLiteral(
    "Cria ou atualiza o esquema e carrega a planta de demonstração num banco sem empresas, com as\n"
    "ordens na semana de hoje. Com --boxes N grava ainda N caixas produzidas nos dias passados,\n"
    "distribuídas pelos itens das ordens, linhas e terminais, com os lotes de abate e segundas vias;\n"
    "grava em lotes de --batch caixas (10000), uma transação por lote, e mostra o andamento na saída\n"
    "de erros. Os números de caixa e os ids vêm das sequências da planta, que ficam adiante deles.\n"
    "Exemplo: qelta-tool --data-dir /tmp/planta db demo --boxes 100000");

} // namespace

// Each entry gives the command words, argument summary, short and long help, accepted options and
// the function to run. create needs lambdas because its extra flag tells the two commands apart;
// both demo entries run the same function.
QVector<Command> dbCommands() {
    const QStringList demoOptions{QStringLiteral("--boxes"), QStringLiteral("--batch")};
    return {
        {{QStringLiteral("db"), QStringLiteral("create")},
         {},
         QStringLiteral("cria o banco da planta (esquema completo)"),
         QStringLiteral(
             "Nada muda num banco que já tem esquema.\nExemplo: qelta-tool --data-dir /srv/planta db create"),
         {},
         {},
         [](Invocation& i) { return create(i, true); }},
        {{QStringLiteral("db"), QStringLiteral("upgrade")},
         {},
         QStringLiteral("atualiza o esquema para esta versão, sem perder dados"),
         QStringLiteral("Aplica os passos do esquema que faltam, cada um numa transação.\n"
                        "Exemplo: qelta-tool --pg \"host=127.0.0.1 dbname=planta\" db upgrade"),
         {},
         {},
         [](Invocation& i) { return create(i, false); }},
        {{QStringLiteral("db"), QStringLiteral("version")},
         {},
         QStringLiteral("mostra a versão do esquema"),
         QStringLiteral("Exemplo: qelta-tool db version"),
         {},
         {},
         version},
        {{QStringLiteral("db"), QStringLiteral("check")},
         {},
         QStringLiteral("compara o banco com o esquema da sua versão"),
         QStringLiteral(
             "Lista cada tabela, coluna, índice ou sequência que falta, sobra ou difere do que a versão\n"
             "gravada no banco deve ter; sai com 1 quando há diferença. Não altera o banco.\n"
             "Exemplo: qelta-tool --data-dir /srv/planta db check"),
         {},
         {},
         check},
        {{QStringLiteral("db"), QStringLiteral("demo")},
         QStringLiteral("[--boxes N] [--batch N]"),
         QStringLiteral("carrega a planta de demonstração (e N caixas históricas)"),
         kDemoDetails,
         demoOptions,
         {},
         demo},
        {{QStringLiteral("demo"), QStringLiteral("load")},
         QStringLiteral("[--boxes N] [--batch N]"),
         QStringLiteral("o mesmo que db demo"),
         kDemoDetails,
         demoOptions,
         {},
         demo},
    };
}

} // namespace qelta::tool
