/*
 * Edits a search statement as a list of lines. montaTextoPesquisa puts the caller's SELECT in a
 * sub-select and ends it with two SQL comment markers, one for the condition and one for the
 * order. aplicaPesquisa and aplicaOrdem find those markers and replace what follows each, so a
 * repeated search or sort does not pile up clauses.
 */
#include "framework/PesquisaTexto.h"

namespace qelta::framework {

namespace {
const QString kWhere = QStringLiteral("/* Clausula WHERE */");
const QString kOrder = QStringLiteral("/* Clausula ORDER BY */");

// Searches from the end because the caller's own SQL, which comes first, may contain the same
// marker.
int lastLineWith(const QStringList& lines, const QString& marker) {
    for (int i = int(lines.size()) - 1; i >= 0; --i)
        if (lines[i].contains(marker))
            return i;
    return -1;
}
} // namespace

const QStringList& operadoresPesquisa() {
    // Besides the names shown, this list decides which operators may be written into the SQL;
    // dialogs also choose by position, so the order matters.
    static const QStringList ops{"Iniciado", "Finalizado", "Contendo", "=", "<", "<=", ">", ">=", "<>"};
    return ops;
}

// Doubles inner quotes: a"b becomes "a""b".
QString identificador(const QString& column) {
    return QLatin1Char('"') + QString(column).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList montaTextoPesquisa(const QString& callerSql, const QString& orderField) {
    // PostgreSQL wants a name for a sub-select in FROM.
    QStringList lines{QStringLiteral("SELECT * FROM (")};
    lines += callerSql.split(QLatin1Char('\n'));
    lines << QStringLiteral(") PESQUISA") << kWhere << kOrder;
    if (!orderField.trimmed().isEmpty())
        lines << QStringLiteral("ORDER BY ") + identificador(orderField.trimmed());
    return lines;
}

// Returns the value for the caller to bind: "ana" on NOME with "Contendo", upper case and a plain
// "%1" gives UPPER("NOME") LIKE :valor_pesquisa and returns "%ANA%".
QString aplicaPesquisa(QStringList& lines, const QString& column, const QString& op, CaixaPesquisa caixa,
                       const QString& typed, const QString& asTextExpr) {
    const int where = lastLineWith(lines, kWhere);
    const int order = lastLineWith(lines, kOrder);
    // Without both markers in this order the lines stay untouched and the value is empty.
    if (where < 0 || order < where)
        return {};
    // Keeps the order marker and what follows it, and leaves where as the place to insert.
    lines.erase(lines.begin() + where, lines.begin() + order);
    // Numbers and dates are compared as text, in the form the grid shows them.
    const QString asText = QString(asTextExpr).replace(QLatin1String("%1"), identificador(column));
    QString expr = asText;
    QString value = typed.trimmed();
    if (caixa == CaixaPesquisa::Maiusculas) {
        expr = QStringLiteral("UPPER(%1)").arg(asText);
        value = value.toUpper();
    } else if (caixa == CaixaPesquisa::Minusculas) {
        expr = QStringLiteral("LOWER(%1)").arg(asText);
        value = value.toLower();
    }
    // Typed "%" and "_" are LIKE wildcards, as in the filter; a "\\" is matched as itself on
    // both backends (PostgreSQL would read it as LIKE's escape character).
    const QString like = QStringLiteral(" LIKE :valor_pesquisa ESCAPE '\\'");
    auto literal = [](QString v) { return v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")); };
    QString condition;
    if (op == QLatin1String("Iniciado")) {
        condition = like;
        value = literal(value) + QLatin1Char('%');
    } else if (op == QLatin1String("Finalizado")) {
        condition = like;
        value = QLatin1Char('%') + literal(value);
    } else if (op == QLatin1String("Contendo")) {
        condition = like;
        value = QLatin1Char('%') + literal(value) + QLatin1Char('%');
    } else if (operadoresPesquisa().contains(op)) {
        condition = QLatin1Char(' ') + op + QStringLiteral(" :valor_pesquisa");
    } else {
        condition = QStringLiteral(" = :valor_pesquisa");
    }
    lines.insert(where, kWhere);
    lines.insert(where + 1, QStringLiteral("WHERE ") + expr + condition);
    return value;
}

void aplicaOrdem(QStringList& lines, const QString& column) {
    const int order = lastLineWith(lines, kOrder);
    if (order >= 0)
        lines.erase(lines.begin() + order, lines.end());
    // The marker is written again, or the next sort would not find its place.
    lines << kOrder << QStringLiteral("ORDER BY ") + identificador(column);
}

} // namespace qelta::framework
