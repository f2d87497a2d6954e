// qelta-tool: support and scripting commands for the plant database.

#include "platform/db/DbError.h"
#include "platform/db/Location.h"
#include "platform/db/Schema.h"
#include "shell/TextRoutines.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

using namespace qelta;

namespace {

void out(const QString& text) { std::fprintf(stdout, "%s\n", text.toUtf8().constData()); }
void err(const QString& text) { std::fprintf(stderr, "qelta-tool: %s\n", text.toUtf8().constData()); }

int dbCommand(const db::Location& where, const QString& verb) {
    auto c = db::open(where);
    if (verb == QLatin1String("create") || verb == QLatin1String("upgrade")) {
        const int before = db::Schema::currentVersion(*c);
        if (verb == QLatin1String("create") && before > 0) {
            out(QStringLiteral("O banco já existe (versão %1): %2").arg(before).arg(where.describe()));
            return 0;
        }
        const QStringList applied = db::Schema::upgrade(*c);
        for (const QString& step : applied)
            out(QStringLiteral("aplicado: %1").arg(step));
        out(QStringLiteral("Banco na versão %1: %2").arg(db::Schema::currentVersion(*c)).arg(where.describe()));
        return 0;
    }
    if (verb == QLatin1String("version")) {
        out(QStringLiteral("versão do banco: %1; versão desta instalação: %2")
                .arg(db::Schema::currentVersion(*c))
                .arg(db::Schema::latestVersion()));
        return 0;
    }
    err(QStringLiteral("comando desconhecido: db %1 (use create, upgrade ou version)").arg(verb));
    return 2;
}

int demoCommand(const db::Location& where, const QString& verb) {
    if (verb != QLatin1String("load")) {
        err(QStringLiteral("comando desconhecido: demo %1 (use load)").arg(verb));
        return 2;
    }
    auto c = db::open(where);
    db::Schema::upgrade(*c);
    if (db::Schema::loadDemo(*c))
        out(QStringLiteral("Planta de demonstração carregada: %1").arg(where.describe()));
    else
        out(QStringLiteral("O banco já tem empresas; a demonstração não foi carregada: %1").arg(where.describe()));
    return 0;
}

// Switches blocks of an SQL text read from standard input and prints the result.
int sqlBlocksCommand(const QStringList& args) {
    if (args.size() < 3 || (args[1] != QLatin1String("on") && args[1] != QLatin1String("off"))) {
        err(QStringLiteral("uso: qelta-tool sql-blocks on|off NOME[,NOME...] < arquivo.sql"));
        return 2;
    }
    QStringList names;
    for (int i = 2; i < args.size(); ++i)
        names += args[i].split(QLatin1Char(','), Qt::SkipEmptyParts);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        err(QStringLiteral("não foi possível ler a entrada padrão"));
        return 1;
    }
    const QString sql = QString::fromUtf8(in.readAll());
    std::fputs(shell::AlternaBlocos(sql, names, args[1] == QLatin1String("on")).toUtf8().constData(), stdout);
    return 0;
}

int hexTextCommand(const QStringList& args) {
    if (args.size() != 2) {
        err(QStringLiteral("uso: qelta-tool hex-text DIGITOS_HEXADECIMAIS"));
        return 2;
    }
    out(shell::HexParaTexto(args[1]));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qelta-tool"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Ferramenta de suporte do módulo de produção.\n\n"
        "Comandos:\n"
        "  db create     cria o banco da planta (esquema completo)\n"
        "  db upgrade    atualiza o esquema para esta versão, sem perder dados\n"
        "  db version    mostra a versão do esquema\n"
        "  demo load     cria o banco quando falta e carrega a planta de demonstração\n"
        "  sql-blocks on|off NOMES < arquivo   liga ou desliga blocos de um SQL (saída padrão)\n"
        "  hex-text HEX  decodifica texto UTF-16 escrito em hexadecimal"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("data-dir"), QStringLiteral("Pasta do banco SQLite."), QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("pg"), QStringLiteral("Conexão PostgreSQL (libpq)."), QStringLiteral("CONNINFO")});
    parser.addPositionalArgument(QStringLiteral("comando"), QStringLiteral("db | demo | sql-blocks | hex-text"));
    parser.addPositionalArgument(QStringLiteral("ação"), QStringLiteral("create | upgrade | version | load"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (!args.isEmpty() && args[0] == QLatin1String("sql-blocks"))
        return sqlBlocksCommand(args);
    if (!args.isEmpty() && args[0] == QLatin1String("hex-text"))
        return hexTextCommand(args);
    if (args.size() < 2) {
        err(QStringLiteral("informe um comando, por exemplo: qelta-tool db create"));
        parser.showHelp(2);
    }
    const db::Location where =
        db::resolveLocation(parser.value(QStringLiteral("data-dir")), parser.value(QStringLiteral("pg")));
    try {
        if (args[0] == QLatin1String("db"))
            return dbCommand(where, args[1]);
        if (args[0] == QLatin1String("demo"))
            return demoCommand(where, args[1]);
        err(QStringLiteral("comando desconhecido: %1").arg(args[0]));
        return 2;
    } catch (const db::DbError& e) {
        err(QStringLiteral("erro do banco de dados (%1): %2").arg(where.describe(), e.serverMessage()));
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
    }
    return 1;
}
