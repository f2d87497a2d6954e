// sql-blocks and hex-text: the text routines of the library, from the command line.

#include "shell/TextRoutines.h"
#include "tool/Commands.h"

#include <QFile>
#include <cstdio>

namespace qelta::tool {

namespace {

// The first argument picks the state; the rest are block names, split at commas with empty pieces
// dropped, so "on A,B C" and "on A B C" both give A, B and C. Usage is checked before standard
// input is touched, so a wrong command line never waits for input.
int sqlBlocks(Invocation& inv) {
    const QStringList& p = inv.args.positional();
    if (p.size() < 2 || (p[0] != QLatin1String("on") && p[0] != QLatin1String("off")))
        throw UsageError(QStringLiteral("informe on ou off e os nomes dos blocos"));
    QStringList names;
    for (int i = 1; i < p.size(); ++i)
        names += p[i].split(QLatin1Char(','), Qt::SkipEmptyParts);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        throw Failure(QStringLiteral("não foi possível ler a entrada padrão"));
    const QString sql = QString::fromUtf8(in.readAll());
    // outRaw adds no line end, so the SQL leaves without an extra newline after it.
    outRaw(shell::AlternaBlocos(sql, names, p[0] == QLatin1String("on")).toUtf8());
    return kOk;
}

// Digits separated by unquoted spaces arrive as several arguments and are refused.
int hexText(Invocation& inv) {
    if (inv.args.positional().size() != 1)
        throw UsageError(QStringLiteral("informe um texto em hexadecimal"));
    out(shell::HexParaTexto(inv.args.positional()[0]));
    return kOk;
}

} // namespace

// With both option lists empty, Command::parse refuses an argument that starts with "--", except a
// lone "--", which it keeps as positional.
QVector<Command> textCommands() {
    return {
        {{QStringLiteral("sql-blocks")},
         QStringLiteral("on|off NOME[,NOME...] < arquivo.sql"),
         QStringLiteral("liga ou desliga blocos de um SQL lido da entrada padrão"),
         QStringLiteral(
             "Escreve na saída padrão o SQL com os blocos nomeados ligados (on) ou desligados (off).\n"
             "Exemplo: qelta-tool sql-blocks on FILTRO_LINHA < consulta.sql"),
         {},
         {},
         sqlBlocks},
        {{QStringLiteral("hex-text")},
         QStringLiteral("DIGITOS_HEXADECIMAIS"),
         QStringLiteral("decodifica texto UTF-16 escrito em hexadecimal"),
         QStringLiteral("Exemplo: qelta-tool hex-text 4F006C00E100"),
         {},
         {},
         hexText},
    };
}

} // namespace qelta::tool
