// user add | passwd | list: the accounts of an embedded plant. The password is read from the
// terminal without echo (typed twice), or from the first line of standard input when that is
// not a terminal; never from the command line, never printed.

#include "platform/db/Accounts.h"
#include "tool/Commands.h"

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace qelta::tool {

namespace {

// One line of standard input without its line end; false at end of input.
bool readLine(std::string& line) {
    // A last line without a line end still counts: "abc" then end of input returns true, and so
    // does an empty line ended by "\n". False means that input ended before any character came.
    line.clear();
    int ch;
    while ((ch = std::fgetc(stdin)) != EOF) {
        if (ch == '\n')
            return true;
        line.push_back(char(ch));
    }
    return !line.empty();
}

// Overwrites the characters before clear(), which by itself just resets the length.
void wipe(std::string& s) {
    for (char& ch : s)
        ch = 0;
    s.clear();
}

// The prompt goes to standard error, which keeps standard output for results. Returns what
// readLine returned, so an empty password and the end of input stay distinct for the caller.
bool readPassword(const char* prompt, QString& password) {
    std::string line;
    bool ok;
    if (isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        termios before{};
        tcgetattr(STDIN_FILENO, &before);
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH throws away input typed but not yet read, so keys pressed before the prompt do
        // not become part of the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        ok = readLine(line);
        // Echo must come back whether or not a line was read, or the user's shell would stay
        // silent. The newline that follows stands in for the Enter that was not echoed.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::fprintf(stderr, "\n");
    } else {
        ok = readLine(line);
    }
    // Input with CRLF line ends leaves a "\r" behind: "abc\r\n" must give "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    password = QString::fromUtf8(line.data(), int(line.size()));
    wipe(line);
    return ok;
}

// Input that is not a terminal supplies a single line, so the repetition is asked for on a
// terminal alone.
QString newPassword() {
    QString password;
    if (!readPassword("Nova senha: ", password) || password.isEmpty())
        throw Failure(QStringLiteral("a senha não pode ser vazia"));
    if (isatty(STDIN_FILENO)) {
        QString again;
        if (!readPassword("Repita a senha: ", again) || again != password)
            throw Failure(QStringLiteral("as senhas não conferem"));
    }
    return password;
}

// Handlers call this before opening the database, so a wrong command line is reported without a
// connection.
QString nameOf(const Invocation& inv) {
    if (inv.args.positional().size() != 1)
        throw UsageError(
            QStringLiteral("informe só o nome do usuário (a senha é lida do terminal ou da entrada padrão)"));
    return inv.args.positional()[0];
}

int add(Invocation& inv) {
    const QString name = nameOf(inv);
    // Opened before the password is asked for, so a failure to open shows up before the user types
    // anything.
    auto c = inv.open();
    QString password = newPassword();
    db::accounts::addUser(*c, name, password);
    password.fill(QLatin1Char(' '));
    // The trimmed upper-case form is for the message; addUser receives the name as typed. For "
    // ana " the message says ANA.
    out(QStringLiteral("Usuário %1 criado.").arg(name.trimmed().toUpper()));
    return kOk;
}

// Same order as add: name, connection, password, change, then the password's characters
// overwritten with spaces.
int passwd(Invocation& inv) {
    const QString name = nameOf(inv);
    auto c = inv.open();
    QString password = newPassword();
    db::accounts::setPassword(*c, name, password);
    password.fill(QLatin1Char(' '));
    out(QStringLiteral("Senha do usuário %1 alterada.").arg(name.trimmed().toUpper()));
    return kOk;
}

int list(Invocation& inv) {
    if (!inv.args.positional().isEmpty())
        throw UsageError(QStringLiteral("user list não tem argumentos"));
    auto c = inv.open();
    for (const QString& name : db::accounts::listUsers(*c))
        out(name);
    return kOk;
}

} // namespace

QVector<Command> userCommands() {
    const QString senha =
        QStringLiteral("A senha é digitada no terminal (sem eco, duas vezes) ou lida da primeira linha da\n"
                       "entrada padrão; nunca da linha de comando.\n");
    return {
        {{QStringLiteral("user"), QStringLiteral("add")},
         QStringLiteral("NOME"),
         QStringLiteral("cria uma conta do banco SQLite (senha pelo terminal)"),
         senha + QStringLiteral("Exemplo: printf '%s\\n' \"$SENHA\" | qelta-tool user add OPERADOR2"),
         {},
         {},
         add},
        {{QStringLiteral("user"), QStringLiteral("passwd")},
         QStringLiteral("NOME"),
         QStringLiteral("troca a senha de uma conta do banco SQLite"),
         senha + QStringLiteral("Exemplo: qelta-tool user passwd ROOT"),
         {},
         {},
         passwd},
        {{QStringLiteral("user"), QStringLiteral("list")},
         {},
         QStringLiteral("lista as contas do banco SQLite"),
         QStringLiteral("Num banco PostgreSQL as contas são os papéis do servidor."),
         {},
         {},
         list},
    };
}

} // namespace qelta::tool
