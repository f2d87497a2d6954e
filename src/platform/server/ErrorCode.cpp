/*
 * Turns the raw text of a database error into a message for the user. The stored code entry hands
 * its first argument to mensagemErro, which tries the patterns of a fixed table from the top and
 * answers with the message of the first that matches. The table is constant and the connection is
 * not used.
 */
#include "platform/server/StoredCode.h"

#include <QRegularExpression>

namespace qelta::server {

namespace {

struct Translation {
    const char* pattern; // matched against the raw text, case-insensitive
    const char* message; // %1: the first capture, when the pattern has one
};

// The common database errors of both backends (and of the ERP's own server), in the user's words.
const Translation translations[] = {
    {R"(UNIQUE constraint failed|duplicate key value violates unique constraint|ORA-00001)",
     "Registro duplicado: já existe um registro com estes dados."},
    {R"(violates foreign key constraint .* on table|is still referenced from table|ORA-02292)",
     "Este registro não pode ser excluído ou alterado pois possui registros dependentes."},
    {R"(FOREIGN KEY constraint failed|violates foreign key constraint|is not present in table|ORA-02291)",
     "O registro relacionado não existe (verifique os códigos informados)."},
    {R"(NOT NULL constraint failed: (?:\w+\.)?(\w+))", "Campo obrigatório não informado: %1."},
    {R"(null value in column \"(\w+)\")", "Campo obrigatório não informado: %1."},
    {R"(ORA-01400)", "Campo obrigatório não informado."},
    {R"(CHECK constraint failed|violates check constraint|ORA-02290)", "Valor não permitido para este campo."},
    {R"(value too long for type|numeric field overflow|string or blob too big|ORA-12899|ORA-01438)",
     "Valor maior que o permitido para o campo."},
    {R"(deadlock detected|lock timeout|could not obtain lock|database is locked|database table is locked|ORA-00060|ORA-00054)",
     "O registro está em uso por outro usuário. Aguarde alguns instantes e tente novamente."},
    {R"(server closed the connection|connection to server .* lost|no connection to the server|could not connect|connection not open|terminating connection|ORA-03113|ORA-03114|ORA-12541)",
     "A conexão com o banco de dados foi perdida. Feche a tela e entre novamente no sistema."},
};

} // namespace

QString mensagemErro(const QString& raw) {
    // Order matters: PostgreSQL's refusal to delete a referenced row, "violates foreign key
    // constraint ... on table", also fits the broader foreign key pattern below it, and would be
    // told as a missing related record if that one came first.
    for (const Translation& t : translations) {
        const QRegularExpression re(QString::fromUtf8(t.pattern), QRegularExpression::CaseInsensitiveOption);
        const auto m = re.match(raw);
        if (!m.hasMatch())
            continue;
        QString message = QString::fromUtf8(t.message);
        // Only messages with %1 belong to patterns with a capture: "NOT NULL constraint failed:
        // CAIXA.peso" captures peso and ends in "não informado: PESO."
        if (message.contains(QLatin1String("%1")))
            message = message.arg(m.captured(1).toUpper());
        return message;
    }
    // An error without a translation reaches the user as it came.
    return raw;
}

void registerErrorCode(const Add& add) {
    add(QStringLiteral("QELTA.PKG_ERRO.MENSAGEM_ERRO"), [](db::Connection&, const QVariantList& args) {
        return QVariant(mensagemErro(args.isEmpty() ? QString() : args[0].toString()));
    });
}

} // namespace qelta::server
