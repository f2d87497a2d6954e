// qelta-tool: support and scripting commands for the plant database, labels, printers and scales.
//
// Every command is an entry of one table (words, arguments, help, handler), filled by the
// command groups declared in Commands.h.

#include "platform/db/DbError.h"
#include "tool/Commands.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

using namespace qelta;
using namespace qelta::tool;

namespace {

// Built once, on first use, and constant afterwards, so the pointers findCommand returns stay
// valid until the program ends. The order of the groups is the order in which overview lists the
// commands.
const QVector<Command>& commandTable() {
    static const QVector<Command> table = [] {
        QVector<Command> all;
        for (const auto& group : {dbCommands, labelCommands, printCommands, scaleCommands, textCommands, userCommands})
            all += group();
        return all;
    }();
    return table;
}

QString overview() {
    QString text = QStringLiteral("Ferramenta de suporte do módulo de produção.\n\n"
                                  "uso: qelta-tool [--data-dir DIR | --pg CONNINFO] COMANDO [ARGUMENTOS]\n\n"
                                  "Banco: --data-dir DIR (SQLite) ou --pg CONNINFO (PostgreSQL); sem eles,\n"
                                  "QELTA_DATA_DIR ou QELTA_PG, e por fim a pasta de dados do usuário.\n\n"
                                  "Comandos:\n");
    // Names shorter than 14 characters are padded so the summaries line up; longer ones are not
    // cut.
    for (const Command& c : commandTable())
        text += QStringLiteral("  %1  %2\n").arg(c.name().leftJustified(14), c.summary);
    text += QStringLiteral("\nAjuda de um comando: qelta-tool COMANDO --help");
    return text;
}

// The command whose words begin the arguments (the longest match wins).
const Command* findCommand(const QStringList& words, int& used) {
    const Command* best = nullptr;
    used = 0;
    for (const Command& c : commandTable()) {
        // Skips entries longer than the input, which also keeps std::equal from reading past its
        // end, and entries no longer than the best match so far. With "user add ANA", the entry
        // "user add" matches, used becomes 2 and "ANA" is left for the command. Between equal
        // lengths the first entry stays.
        if (c.words.size() > words.size() || c.words.size() <= used)
            continue;
        if (std::equal(c.words.begin(), c.words.end(), words.begin())) {
            best = &c;
            used = int(c.words.size());
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing label pictures needs fonts, hence a GUI application (without a display when none).
    bool desenha = false;
    // Looks at the raw argv because the kind of application object has to be chosen before
    // QCoreApplication::arguments() can be used.
    for (int i = 1; i < argc; ++i)
        desenha = desenha || std::strcmp(argv[i], "--png") == 0;
    // Must be set before QGuiApplication is constructed, which loads the platform plugin. A
    // platform or display chosen by the user is left alone.
    if (desenha && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(desenha ? new QGuiApplication(argc, argv)
                                                  : new QCoreApplication(argc, argv));
    QCoreApplication::setApplicationName(QStringLiteral("qelta-tool"));

    // The database options may stand anywhere; everything else belongs to the command.
    QString dataDir, pg;
    QStringList rest;
    bool help = false;
    const QStringList all = QCoreApplication::arguments().mid(1);
    for (int i = 0; i < all.size(); ++i) {
        const QString& a = all[i];
        // Options meant for the command also end up in rest. As findCommand compares from the
        // first word, they have to come after the command's words, unlike the ones handled here.
        QString* target = a == QLatin1String("--data-dir") ? &dataDir
                          : a == QLatin1String("--pg")     ? &pg
                                                           : nullptr;
        if (target) {
            if (i + 1 >= all.size()) {
                err(QStringLiteral("a opção %1 precisa de um valor").arg(a));
                return kUsage;
            }
            *target = all[++i];
        } else if (a.startsWith(QLatin1String("--data-dir="))) {
            // 11 is the length of "--data-dir=", so "--data-dir=/x" gives "/x"; 5 below does the
            // same for "--pg=".
            dataDir = a.mid(11);
        } else if (a.startsWith(QLatin1String("--pg="))) {
            pg = a.mid(5);
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
        } else {
            rest << a;
        }
    }

    int used = 0;
    const Command* command = findCommand(rest, used);
    if (!command) {
        // Help asked for without a command is a success on standard output. A missing or unknown
        // command prints the same text on standard error and exits with 2.
        if (rest.isEmpty() && help) {
            out(overview());
            return kOk;
        }
        err(rest.isEmpty() ? QStringLiteral("informe um comando")
                           : QStringLiteral("comando desconhecido: %1").arg(rest.join(QLatin1Char(' '))));
        std::fprintf(stderr, "%s\n", overview().toUtf8().constData());
        return kUsage;
    }
    // Answered before the arguments are parsed and the database is located, so help works even
    // with wrong arguments.
    if (help) {
        out(command->usage() + QStringLiteral("\n\n") + command->summary + QStringLiteral(".\n\n") +
            command->details);
        return kOk;
    }

    Invocation inv;
    inv.where = db::resolveLocation(dataDir, pg);
    // The order of the handlers matters: UsageError and Failure derive from std::runtime_error, so
    // the std::exception handler has to come last or it would take them. UsageError returns its
    // own exit code; the others print and fall through to kFailed.
    try {
        // Drops the words that named the command, so parse sees just its own arguments.
        inv.args = command->parse(rest.mid(used));
        return command->run(inv);
    } catch (const UsageError& e) {
        err(e.message());
        std::fprintf(stderr, "%s\n(qelta-tool %s --help mostra a ajuda)\n",
                     command->usage().toUtf8().constData(), command->name().toUtf8().constData());
        return kUsage;
    } catch (const Failure& e) {
        err(e.message());
    } catch (const db::UserError& e) {
        err(e.message());
    } catch (const db::DbError& e) {
        err(QStringLiteral("erro do banco de dados (%1): %2").arg(inv.where.describe(), e.serverMessage()));
    } catch (const std::exception& e) {
        err(QString::fromUtf8(e.what()));
    }
    return kFailed;
}
